// Drives X windows as a user would: real key events through XTEST, the
// window manager's close request, the title, and screenshots.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// X windows are plain ids here, so this header does not bring Xlib's macros
// into the tests.
using Window = unsigned long;
struct _XDisplay;

// A connection of the test's own to the private X server.
_XDisplay* testDisplay();

// Real key events through XTEST. Keys are named by the keysym they type in the
// active layout (XK_a types a), or given as a raw keycode.
void pressKeysym(unsigned long keysym, bool down);
void pressKeycode(unsigned keycode, bool down);
unsigned keycodeOf(unsigned long keysym);

// Gives `w` the keyboard focus and puts the pointer over it.
void focusWindow(Window w);

// The title as the window manager sees it (_NET_WM_NAME, or WM_NAME).
std::string windowTitle(Window w);

// Whether `title` is the frame-rate title, "GLSL Perlin noise (N.N FPS)", and
// the rate it shows (-1 for any other title).
bool isRateTitle(const std::string& title);
double shownRate(const std::string& title);

// The whole of a file ("" when it cannot be read): what a program wrote.
std::string fileText(const std::string& path);

// The process that owns `w` by its _NET_WM_PID, or -1 when it names none.
long windowPid(Window w);

// The top-level window whose _NET_WM_PID is `pid`, or 0 when none appears
// within `seconds`.
Window waitForWindowOfPid(pid_t pid, double seconds);

// Every mapped top-level window whose name is exactly `name` (UTF-8 aware).
std::vector<Window> windowsNamed(const std::string& name);

// Every mapped top-level window.
std::vector<Window> topLevelWindows();

// The first mapped top-level window other than `except` to appear within
// `seconds`, or 0. A message box, when only the program's window is up.
Window waitForOtherWindow(Window except, double seconds);

// Answers a message box as a user would: gives it the focus, then presses
// and releases Return.
void pressReturnIn(Window box);

// A click of the first button at (x, y) inside `w`, through XTEST.
void clickAt(Window w, int x, int y);

// What a window manager sends when the user clicks the close button.
void sendCloseRequest(Window w);

// The window's pixels, row by row from the top, as 0xRRGGBB.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
Screenshot capture(Window w);
void savePng(const Screenshot& p, const std::string& path);  // through ImageMagick
// A PNG file's pixels (stb_image); an empty picture when it cannot be read.
Screenshot readPng(const std::string& path);

// Minimises or restores `w` as a window manager does: unmapped and marked
// iconic in WM_STATE, or marked normal and mapped again.
void setIconified(Window w, bool iconified);

// The command that launchProgram runs: the program's Linux build unless a
// test puts another here (`wine noisesphere.exe` for the Windows build).
extern std::vector<std::string> programCommand;

// The real program, started in `workdir` with `env` added to ours and `args`
// after programCommand.
pid_t launchProgram(const std::string& workdir,
                    const std::map<std::string, std::string>& env = {},
                    const std::string& stdoutPath = "/dev/null",
                    const std::string& stderrPath = "/dev/null",
                    const std::vector<std::string>& args = {});

// Waits for it to end: its exit status, or -1 when it still runs after
// `seconds` (it is then killed).
int waitForExit(pid_t pid, double seconds);

// The program run to its end in `workdir`: its exit status (-1 when it still
// ran after `seconds`), and all it wrote to standard output and error.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};
ProgramRun runProgram(const std::string& workdir, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}, double seconds = 60.0);

// A fresh, empty folder of the test's own, removed with all it holds.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Polls `done` every 20 ms until it holds or `seconds` have passed.
template <class F> bool eventually(double seconds, F done);

void sleepSeconds(double s);

template <class F> bool eventually(double seconds, F done)
{
    for (double waited = 0; waited < seconds; waited += 0.02) {
        if (done())
            return true;
        sleepSeconds(0.02);
    }
    return done();
}
