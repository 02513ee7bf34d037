// Application shell: the command line, the keys and the frame-rate title.
// What the program draws and writes is in output/, the window in gl/.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include "live/live.h"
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
bool keyDown(const ProgramWindow& window, int key);  // a special key, by its GLFW_KEY_ code
bool letterKeyDown(const ProgramWindow& window,
                   char letter);  // the key that types `letter` in the active layout
