// Application shell: the command line, the window, the keys, the frame-rate
// title and P's note. What the program draws and writes is in output/.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include "output/output.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the command line asked for, written by it straight into the
// descriptions of the parts; without arguments, the program as it always
// runs: a 640x480 window, the shader pair from the working directory.
struct Options {
    WindowDesc window;          // --size, --fullscreen, --vsync
    double startSeconds = 0.0;  // --time: where the scene's clock starts
    BenchmarkDesc benchmark;    // --benchmark, --results, --offscreen
    PictureDesc picture;        // --screenshot, --capture and the capture's options
    LiveEditDesc liveEdit;      // --shaders, --vertex, --fragment, --frame-limit
    bool headless = false;      // off screen without any window system
    bool check = false;         // build the pair, say whether it builds, end

    // --shader-time and --animation-time: where the shaders' time and the
    // animation clock start apart from the scene's; -1, with it.
    double shaderSeconds = -1.0, animationSeconds = -1.0;
};
// Where the clocks start, as the command line set them.
ClockStart clockStart(const Options& options);

// Reads the command line into `options`. When it ends the program (help, the
// version, a bad command line: said on standard output or error), the status
// to exit with; otherwise nothing, and the program runs.
std::optional<int> readCommandLine(int argc, char** argv, Options* options);

// Checks, before any window opens, that every file and folder the command
// line names can be written: a file can be made beside each file, and each
// folder is there or can be made. Whatever the check made is removed again.
// False, with the path and the system's reason on standard error, when one
// cannot.
bool outputsWritable(const Options& asked);
// Removes the folders outputsWritable made when they are still empty: the
// run that asked for them failed before it wrote anything there.
void removeFoldersMadeForNothing();

// A benchmark, screenshot, capture or check: a mode meant for scripts, in
// which no box waits for a person.
bool forScripts(const Options& options);
// A screenshot, a capture or a benchmark with --offscreen: drawn off screen,
// in a window that never shows, or with no window system at all.
bool offScreen(const Options& options);

// The one window, made by main and open from start-up to exit: the window
// library's window with its GL context, and whether it is minimised, as the
// window library last reported (it is told, not asked: on X11 each question
// is a round trip to the server).
struct ProgramWindow {
    GLFWwindow* window = nullptr;
    bool iconified = false;
};

// Initialises the window library, which from then on keeps its last error's
// text for reportNoWindow. False when it cannot start (no display).
bool startWindowLibrary();

// Opens the window with its GL context as `desc` asks into `window` and makes
// the context current, its lookups (the window library's) given in `gl`.
// False when no window could be opened (no display, no usable GL).
bool openWindow(const WindowDesc& desc, ProgramWindow* window, GlContext* gl);

// Says on standard error that no window could be opened, with the window
// library's reason; on Windows, outside the modes for scripts (`inBox`), in a
// warning box too.
void reportNoWindow(bool inBox);

// The most bytes a window's frame may take, at 4 a pixel: X11 carries a
// frame to the server in requests whose length is counted in 32 bits of
// 4-byte words, and the program is aborted or crashes (xcb, the driver) on a
// frame of 4 GiB less a request of 16 MiB: 32767x32767 is one. Off screen no
// frame goes to the server.
const long long largestWindowBytes = (1LL << 32) - (1LL << 24);

// The frame-rate title, made by main: counts frames and shows their mean
// rate in the window's title about once a second of the clock `now` is read
// from.
struct FrameRateTitle {
    double t0 = 0.0;  // time of the last title update
    int frames = 0;   // frames counted since then, that one included
    char titlestring[200] = {};
};
void showFPS(FrameRateTitle* title, GLFWwindow* window, double now);

// Keys, read as their current state after the last event processing.
// A closed window reads every key as released.
bool windowOpen(const ProgramWindow& window);
bool keyDown(const ProgramWindow& window, int key);  // a special key, by its GLFW_KEY_ code
bool letterKeyDown(const ProgramWindow& window,
                   char letter);  // the key that types `letter` in the active layout

// A note along the bottom edge of the window, for two seconds of the clock
// `now` is read from: `text`, in the failure colour where it `failed`. Drawn
// by drawNote over the finished frame in `target` until then; "" takes it
// away.
void showNote(const std::string& text, bool failed, double now);
void drawNote(const RenderTarget& target, double now);
