// The one window and its GL context.
#include "shell/shell.h"

#include "platform/platform.h"

#include <cstdio>
#include <string>

GLFWwindow* window = nullptr;
bool windowIconified = false;

// The window library's last error, kept for the one line that says why no
// window opened. A fixed buffer: errors can come in the middle of a frame (a
// key without a name), which allocates nothing.
static char windowLibraryError[512];

static void keepWindowLibraryError(int, const char* description)
{
    std::snprintf(windowLibraryError, sizeof windowLibraryError, "%s", description);
}

// GLFW keeps no minimised state that is cheap to ask for on every frame (on
// X11 each question is a round trip to the server): it is told instead.
static void keepIconified(GLFWwindow*, int iconified)
{
    windowIconified = iconified != 0;
}

bool startWindowLibrary()
{
    glfwSetErrorCallback(keepWindowLibraryError);
    return glfwInit() == GLFW_TRUE;
}

bool openWindow()
{
    // 8 bits for each of red, green, blue and alpha, 32 for depth, no stencil:
    // a request, met by the closest format the system offers. The window is
    // resizable, as GLFW's windows are unless told otherwise.
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 32);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    if (offScreen()) {
        // Only its context is used: the frames go to a framebuffer object.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(640, 480, "noisesphere", nullptr, nullptr);
    } else if (options.fullScreen) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            if (!monitor)
                keepWindowLibraryError(0, "no monitor to fill");
            return false;
        }
        // The monitor's current mode, so that full screen changes none.
        glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
        window = glfwCreateWindow(mode->width, mode->height, "noisesphere", monitor, nullptr);
    } else {
        window = glfwCreateWindow(options.width, options.height, "noisesphere", nullptr, nullptr);
    }
    if (!window)
        return false;
    glfwSetWindowIconifyCallback(window, keepIconified);
    glfwMakeContextCurrent(window);
    return true;
}

void reportNoWindow()
{
    std::string line = "noisesphere: cannot open a window";
    if (windowLibraryError[0])
        line += std::string(": ") + windowLibraryError;
    platformErrorLine(line.c_str());
    if (!forScripts())
        platformBoxWithoutConsole("noisesphere", line.c_str());
}

void setFixedGLState()
{
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.1f, 0.3f, 1.0f);
    glEnable(GL_TEXTURE_1D);  // no 1D texture is ever made; enabled all the same
    glEnable(GL_TEXTURE_2D);
}

bool windowOpen()
{
    return window && !glfwWindowShouldClose(window);
}
