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

// What the command line asked for; without arguments, the program as it
// always runs: a 640x480 window, the shader pair from the working directory.
struct Options {
    std::string shaderFolder;       // "" for the working directory
    int width = 640, height = 480;  // the drawing area, in pixels
    bool fullScreen = false;        // the primary monitor at its current mode
    bool vsync = false;             // swap interval 1 instead of 0
    double startSeconds = 0.0;      // where the clock starts
    double benchmarkSeconds = 0.0;  // above 0: draw that long, then report
    std::string resultsFile;        // the benchmark's report as JSON too
    std::string screenshotFile;     // one frame off screen, as PNG or JPEG by its name
    std::string captureFolder;      // captureFrames frames off screen, as PNGs
    int captureFrames = 0;
    double captureRate = 60.0;        // frames a second of the capture's clock
    int captureFirst = 0;             // the frames this run draws, by index:
    int captureLast = -1;             // all of them, 0 to captureFrames - 1, by default
    bool captureResume = false;       // only the frames missing or not whole
    bool captureOverwrite = false;    // another capture's frames removed first
    bool benchmarkOffScreen = false;  // the benchmark into a framebuffer object
    bool headless = false;            // off screen without any window system
    bool check = false;               // build the pair, say whether it builds, end
    double frameLimit = -1.0;         // the longest a checked frame may take; -1 unset, 0 none
};
extern Options options;

// Reads the command line into `options`. When it ends the program (help, the
// version, a bad command line: said on standard output or error), the status
// to exit with; otherwise nothing, and the program runs.
std::optional<int> readCommandLine(int argc, char** argv);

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
bool forScripts();
// A screenshot, a capture or a benchmark with --offscreen: drawn off screen,
// in a window that never shows, or with no window system at all.
bool offScreen();

// The one window and its GL context, open from start-up to exit.
extern GLFWwindow* window;

// Initialises the window library, which from then on keeps its last error's
// text for reportNoWindow. False when it cannot start (no display).
bool startWindowLibrary();

// The window asked for: its drawing area, or the primary monitor, or a window
// that never shows (its frames go to a framebuffer object, or none are drawn).
struct WindowDesc {
    int width = 640, height = 480;  // in pixels
    bool fullScreen = false;        // the primary monitor at its current mode
    bool hidden = false;            // never shown
};

// Opens the window with its GL context as `desc` asks (without one, the
// 640x480 window) and makes the context current. False when no window could
// be opened (no display, no usable GL).
bool openWindow(const WindowDesc& desc = {});

// Says on standard error that no window could be opened, with the window
// library's reason; on Windows, outside the modes for scripts, in a warning
// box too.
void reportNoWindow();

// True while the window is minimised, as the window library last reported.
extern bool windowIconified;

// The most bytes a window's frame may take, at 4 a pixel: X11 carries a
// frame to the server in requests whose length is counted in 32 bits of
// 4-byte words, and the program is aborted or crashes (xcb, the driver) on a
// frame of 4 GiB less a request of 16 MiB: 32767x32767 is one. Off screen no
// frame goes to the server.
const long long largestWindowBytes = (1LL << 32) - (1LL << 24);

// Frame-rate title.
extern double t0;   // time of the last title update
extern int frames;  // frames counted since then, that one included
extern char titlestring[200];
void showFPS();

// Keys, read as their current state after the last event processing.
// A closed window reads every key as released.
bool windowOpen();
bool keyDown(int key);            // a special key, by its GLFW_KEY_ code
bool letterKeyDown(char letter);  // the key that types `letter` in the active layout

// A note along the bottom edge of the window, for two seconds of the clock
// `now` is read from: `text`, in the failure colour where it `failed`. Drawn
// by drawNote over the finished frame in `target` until then; "" takes it
// away.
void showNote(const std::string& text, bool failed, double now);
void drawNote(const RenderTarget& target, double now);
