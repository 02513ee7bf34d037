// Loaded into the real program with LD_PRELOAD, it hands the program a clock
// that a test sets, and counts the frames shown, through the file named by
// EXACT_CLOCK_FILE, mapped shared (its layout in exact_clock.h): glfwGetTime
// returns the seconds it holds, and each buffer swap adds one to its count.
// Without the file, the window library's own clock.
#include "exact_clock.h"

#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using Shared = ExactClockFile;

Shared* mapShared()
{
    const char* path = std::getenv(exactClockFileVariable);
    int fd = path ? open(path, O_RDWR) : -1;
    if (fd < 0)
        return nullptr;
    struct stat info;
    void* p = MAP_FAILED;
    if (fstat(fd, &info) == 0 && info.st_size >= off_t(sizeof(Shared)))
        p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<Shared*>(p);
}

Shared* shared()
{
    static Shared* s = mapShared();
    return s;
}

template <class F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" double glfwGetTime()
{
    static auto real = next<double (*)()>("glfwGetTime");
    Shared* s = shared();
    return s ? *static_cast<volatile double*>(&s->seconds) : real();
}

extern "C" void glfwSwapBuffers(GLFWwindow* window)
{
    static auto real = next<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    real(window);
    if (Shared* s = shared())
        s->swaps.fetch_add(1);
}
