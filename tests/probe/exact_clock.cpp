// Loaded into the real program with LD_PRELOAD, it hands the program a clock
// that a test sets: glfwGetTime returns the double held in the 8-byte file
// named by EXACT_CLOCK_FILE, mapped shared, so that a value the test writes is
// what the next read returns. Without the file, the window library's clock.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace {

const volatile double* mapClock()
{
    const char* path = std::getenv("EXACT_CLOCK_FILE");
    int fd = path ? open(path, O_RDONLY) : -1;
    if (fd < 0)
        return nullptr;
    void* p = mmap(nullptr, sizeof(double), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<const volatile double*>(p);
}

}  // namespace

extern "C" double glfwGetTime()
{
    static const volatile double* clock = mapClock();
    static auto real = reinterpret_cast<double (*)()>(dlsym(RTLD_NEXT, "glfwGetTime"));
    return clock ? *clock : real();
}
