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

// A key as one frame reads it: held now, and whether it went down since the
// window's loop last took the keys pressed (a press shorter than a frame is
// seen so, once). A letter's key is the one that types it, as letterKeyDown's.
struct KeyRead {
    bool held = false;
    bool pressed = false;
};
KeyRead readKey(const ProgramWindow& window, int key);
KeyRead readLetterKey(const ProgramWindow& window, char letter);
// A switch the key sets: held now, or pressed since the last frame.
inline bool acts(KeyRead key)
{
    return key.held || key.pressed;
}
// An act once a press: pressed since the last frame, or held now and up at the
// last frame; `wasDown`, kept from frame to frame, is then updated. A key held
// stays one act.
bool actsOnce(KeyRead key, bool* wasDown);
// Takes the keys pressed, once every key of the frame has been read.
void takeKeysPressed(ProgramWindow* window);

// One frame of a capture at its default rate: what Right and Left step.
inline constexpr double frameStepSeconds = 1.0 / 60.0;

// The window's scene clock, under the author's hand: seconds since the start
// (FrameInput's clockStart, --time), which follow the real clock less the time
// spent paused, plus the steps taken while paused. Never paused, it is the
// real clock itself.
struct SceneClock {
    bool paused = false;
    double behind = 0.0;    // seconds behind the real clock: those paused, less the steps
    double pausedAt = 0.0;  // while paused, where it stands
};
// Where the scene clock stands when the real clock reads `now`.
double sceneClock(const SceneClock& clock, double now);

// The time keys' state at the last frame, so that a key held acts once.
struct TimeKeys {
    bool pauseDown = false, forwardDown = false, backDown = false, homeDown = false;
};
// The time keys, read once a frame: Space pauses the scene clock where the
// frame just drawn (`input`'s clock) stands, and resumes it from there with no
// jump; while paused, Right and Left step it frameStepSeconds forward and
// back; Home takes it to 0, with the starts the command line gave (input's
// clockStart, shaderStart, animationStart): the frames of --time 0.
void followTimeKeys(const ProgramWindow& window, TimeKeys* keys, SceneClock* clock, FrameInput* input,
                    double now);
