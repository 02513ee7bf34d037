// Loaded into the real program with LD_PRELOAD, it records that the program
// started the window library: glfwInit appends one line to the file named by
// GLFW_INIT_RECORD, then starts it as usual.
#include <GLFW/glfw3.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" int glfwInit()
{
    static auto real = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, "glfwInit"));
    if (const char* path = std::getenv("GLFW_INIT_RECORD")) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fputs("glfwInit\n", f);
            std::fclose(f);
        }
    }
    return real();
}
