// Linux and macOS: the warning box, SDL2's simple message box.
#include "platform/platform.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <SDL.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <pthread.h>
#include <sys/prctl.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

// Length of the well-formed UTF-8 sequence at `s`, or 0 when the byte there
// does not start one (no overlong forms, no surrogates, nothing above U+10FFFF).
static int utf8SequenceLength(const unsigned char* s)
{
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(s[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return s[1] >= lo && s[1] <= hi && cont(s[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return s[1] >= lo && s[1] <= hi && cont(s[2]) && cont(s[3]) ? 4 : 0;
    }
    return 0;
}

// SDL's box takes UTF-8 and silently drops what is not, while GL's info log
// holds whatever bytes the shader source held. Each byte that is not part of
// a well-formed sequence is shown as U+FFFD, so the rest of the text survives
// and the spot stays visible.
static std::string utf8Text(const char* bytes)
{
    std::string out;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes); *s;) {
        int n = utf8SequenceLength(s);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            s++;
        } else {
            out.append(reinterpret_cast<const char*>(s), n);
            s += n;
        }
    }
    return out;
}

// SDL's box grows with its text and is centred on the screen: a long log would
// run off both ends, OK button and all. Where an X display opens, SDL draws the
// box itself on it (in a Wayland session too, through Xwayland), and it is
// measured there; only where none opens does SDL run zenity, which draws on
// Wayland. Each is fitted by what it was measured to draw. SDL's box, with the
// X core fonts: 15 pixels a line, and 82 for its margins and button.
static const int boxLineHeight = 15;
static const int boxFrameHeight = 82;

// The lines that fit in `height` pixels of screen, or 0 when it is not known.
static int linesWithin(int height, int frameHeight, int lineHeight)
{
    int lines = height > 0 ? (height - frameHeight) / lineHeight : 0;
    return lines > 0 ? lines : 0;
}

// Whether SDL's video starts, on X alone where X is what the box is drawn on;
// `height` is then the usable height of its first display, or 0 when it
// cannot tell.
static bool sdlDisplayHeight(int* height)
{
    // SDL would turn SIGINT and SIGTERM into events no one reads for as long
    // as its video is up; they must still end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef __linux__
    // X alone, where the box is drawn: SDL's Wayland video crashes on a
    // compositor that offers no seat, and measures a screen the box is not on.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_Rect usable;
    *height = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? usable.h : 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

#ifdef __linux__
// zenity's box, with GTK's default theme and Debian's fonts: 18 pixels a line,
// and 161 for its title bar, icon, margins, button and the shadow around it,
// which the compositor places as part of the window. Wayland tells a client
// nothing of the room a panel takes: weston's, at the top, is 32 pixels high.
static const int zenityLineHeight = 18;
static const int zenityFrameHeight = 161;
static const int waylandPanelHeight = 32;

// The height of the smallest output the window library knows, in the units
// the compositor lays windows out in (its pixels over the output's scale), or
// 0 when it knows none. The compositor chooses the output zenity's box lands on.
static int smallestOutputHeight()
{
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    int smallest = 0;
    for (int i = 0; i < count; i++) {
        int x, y, width, height;
        float xscale = 1, yscale = 1;
        glfwGetMonitorWorkarea(monitors[i], &x, &y, &width, &height);
        glfwGetMonitorContentScale(monitors[i], &xscale, &yscale);
        if (yscale > 0)
            height = static_cast<int>(height / yscale);
        if (height > 0 && (smallest == 0 || height < smallest))
            smallest = height;
    }
    return smallest;
}
#endif

// How many lines of text the box SDL is about to show can hold within the
// screen it appears on, or 0 when that cannot be told.
static int boxLinesThatFit()
{
    int height = 0;
    if (sdlDisplayHeight(&height))
        return linesWithin(height, boxFrameHeight, boxLineHeight);
#ifdef __linux__
    return linesWithin(smallestOutputHeight() - waylandPanelHeight, zenityFrameHeight, zenityLineHeight);
#else
    return 0;
#endif
}

// On X11 SDL shows the box from a child process that it forks and waits for.
// Should the program end meanwhile (a signal, a kill), that child would stay
// and keep up both the box and, through the X connection it inherited, the
// dead program's window. While `on`, a child forked by this thread is killed by
// the kernel when its parent ends; a parent that ended before the request
// took hold is caught by the check that follows it.
#ifdef __linux__
static thread_local bool showingBox = false;
static pid_t boxParent = 0;

static void boxChildDiesWithParent()
{
    if (!showingBox)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != boxParent)
        _exit(1);
}

static void tieBoxChildren(bool on)
{
    static const bool forkHandled = pthread_atfork(nullptr, nullptr, boxChildDiesWithParent) == 0;
    (void)forkHandled;
    boxParent = getpid();
    showingBox = on;
}
#else
// macOS shows the box within the program's own process.
static void tieBoxChildren(bool) {}
#endif

void platformMessageBox(const char* caption, const char* text)
{
    std::string shown = fitLines(utf8Text(text), boxLinesThatFit());

    // SDL draws its own dialog and needs no SDL_Init for it; the text is shown
    // as it is, with no markup or shell in between. On X11 the dialog runs in a
    // child process of SDL's, so the locale it sets and the display it opens
    // do not touch the program or its GLFW window.
    tieBoxChildren(true);
    int result =
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, utf8Text(caption).c_str(), shown.c_str(), nullptr);
    tieBoxChildren(false);
    if (result != 0)
        platformErrorLines(std::string(caption) + ": " + text);
}
