// The one window and its GL context.
#include "gl/gl.h"

#include "platform/platform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// The window library's last error, kept for the one line that says why no
// window opened. A fixed buffer: errors can come in the middle of a frame (a
// key without a name), which allocates nothing.
static char windowLibraryError[512];

static void keepWindowLibraryError(int, const char* description)
{
    std::snprintf(windowLibraryError, sizeof windowLibraryError, "%s", description);
}

// GLFW keeps no minimised state that is cheap to ask for on every frame (on
// X11 each question is a round trip to the server): it is told instead, in
// the ProgramWindow the window's user pointer names.
static void keepIconified(GLFWwindow* window, int iconified)
{
    static_cast<ProgramWindow*>(glfwGetWindowUserPointer(window))->iconified = iconified != 0;
}

// Each key that goes down, however briefly, into the ProgramWindow's record
// (a key the window library has no code for is not kept).
static void keepKeyPressed(GLFWwindow* window, int key, int, int action, int)
{
    if (action == GLFW_PRESS && key >= 0 && key <= GLFW_KEY_LAST)
        static_cast<ProgramWindow*>(glfwGetWindowUserPointer(window))->keysPressed.set(size_t(key));
}

// How long an X display is given to answer before the program goes on
// without it: a server on the same machine answers in milliseconds, one
// across a slow network in well under a second.
static const double displayAnswerSeconds = 5.0;

bool startWindowLibrary()
{
    glfwSetErrorCallback(keepWindowLibraryError);
    void* probe = nullptr;
    if (!platformDisplayAnswers(displayAnswerSeconds, &probe)) {
        // Named as the window library names a display it cannot open.
        std::string silent = std::string("X11: the display ") + std::getenv("DISPLAY") +
                             " did not answer within " + std::to_string(int(displayAnswerSeconds)) +
                             " seconds";
        keepWindowLibraryError(0, silent.c_str());
        return false;
    }
    bool started = glfwInit() == GLFW_TRUE;
    platformCloseDisplayConnection(probe);
    return started;
}

// A context with nothing to show: its frames go to a framebuffer object, or
// none are drawn at all (the check). The window never appears, at the
// default size whatever was asked for.
static GLFWwindow* openHiddenWindow()
{
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    return glfwCreateWindow(WindowDesc{}.width, WindowDesc{}.height, "noisesphere", nullptr, nullptr);
}

// Said instead of the window library's error when the window opened but is
// larger than its GL draws.
static std::string windowTooLarge;

static bool defaultSize(const WindowDesc& desc)
{
    return desc.width == WindowDesc{}.width && desc.height == WindowDesc{}.height;
}

// Whether the current context's GL draws a viewport of width x height; if
// not, the reason is kept for reportNoWindow.
static bool drawsWindowOfSize(int width, int height)
{
    std::string tooLarge = tooLargeToDraw(width, height, false);
    if (tooLarge.empty())
        return true;
    windowTooLarge = "noisesphere: --size: a window of " + tooLarge;
    return false;
}

// 8 bits for each of red, green, blue and alpha, 32 for depth, no stencil:
// a request, met by the closest format the system offers.
static void askWindowFormat()
{
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 32);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
}

bool openWindow(const WindowDesc& desc, ProgramWindow* opened, GlContext* gl)
{
    GLFWwindow*& window = opened->window;
    // The window is resizable, as GLFW's windows are unless told otherwise.
    askWindowFormat();
    if (desc.hidden) {
        window = openHiddenWindow();
    } else if (desc.fullScreen) {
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
        // A size other than the default is shown only once its context has
        // said that the GL draws that much.
        if (!defaultSize(desc))
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(desc.width, desc.height, "noisesphere", nullptr, nullptr);
    }
    if (!window)
        return false;
    glfwSetWindowUserPointer(window, opened);
    glfwSetWindowIconifyCallback(window, keepIconified);
    glfwSetKeyCallback(window, keepKeyPressed);
    // A window manager resizes the window no larger than the window system
    // carries (the driver would crash at the next frame): the largest square
    // within largestWindowBytes.
    int largestSide = int(std::sqrt(double(largestWindowBytes / 4))) - 1;
    glfwSetWindowSizeLimits(window, GLFW_DONT_CARE, GLFW_DONT_CARE, largestSide, largestSide);
    glfwMakeContextCurrent(window);
    *gl = {glfwGetProcAddress, glfwExtensionSupported};
    if (desc.hidden || desc.fullScreen || defaultSize(desc))
        return true;
    if (!drawsWindowOfSize(desc.width, desc.height))
        return false;
    glfwShowWindow(window);
    return true;
}

GLFWwindow* openSharedContext(GLFWwindow* window)
{
    glfwDefaultWindowHints();
    askWindowFormat();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* context =
        glfwCreateWindow(WindowDesc{}.width, WindowDesc{}.height, "noisesphere", nullptr, window);
    glfwDefaultWindowHints();
    return context;
}

void closeSharedContext(GLFWwindow* context)
{
    if (context)
        glfwDestroyWindow(context);
}

// Where the window library speaks one window system and the session is of
// the other, its own words ("The DISPLAY environment variable is missing")
// leave the user guessing: the reason is said in full.
static std::string sessionReason(const std::string& error)
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    bool waylandSession = wayland && *wayland, x11Session = x11 && *x11;
    if (error.rfind("X11:", 0) == 0 && waylandSession && !x11Session)
        return "; this is a Wayland session without Xwayland (DISPLAY is not set), and this build's "
               "window library speaks X11 only: start Xwayland, or use the window library's Wayland "
               "build (Debian: libglfw3-wayland)";
    if (error.rfind("Wayland:", 0) == 0 && x11Session && !waylandSession)
        return "; this is an X11 session (WAYLAND_DISPLAY is not set), and this build's window library "
               "speaks Wayland only: use its X11 build (Debian: libglfw3)";
    return "";
}

void reportNoWindow(bool inBox)
{
    std::string line = "noisesphere: cannot open a window";
    if (!windowTooLarge.empty())
        line = windowTooLarge;
    else if (windowLibraryError[0])
        line += std::string(": ") + windowLibraryError + sessionReason(windowLibraryError);
    platformErrorLine(line.c_str());
    if (inBox)
        platformBoxWithoutConsole("noisesphere", line.c_str());
}

bool windowOpen(const ProgramWindow& window)
{
    return window.window && !glfwWindowShouldClose(window.window);
}
