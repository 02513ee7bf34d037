// Application shell: the command line, the window, start-up's fixed GL state,
// the keys, the frame-rate title, the benchmark and the pictures.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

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
    double captureRate = 60.0;  // frames a second of the capture's clock
};
extern Options options;

// Reads the command line into `options`. When it ends the program (help, the
// version, a bad command line: said on standard output or error), the status
// to exit with; otherwise nothing, and the program runs.
std::optional<int> readCommandLine(int argc, char** argv);

// `text` as a message shows it: each control character as its C escape
// ("\n", "\x1b"), so that a value echoed cannot move the terminal's cursor.
std::string shownText(const std::string& text);

// Checks, before any window opens, that every file and folder the command
// line names can be written: a file can be made beside each file, and each
// folder is there or can be made. Whatever the check made is removed again.
// False, with the path and the system's reason on standard error, when one
// cannot.
bool outputsWritable(const Options& asked);

// A benchmark, screenshot or capture: a mode meant for scripts, in which no
// box waits for a person.
bool forScripts();
// A screenshot or capture: drawn off screen, in a window that never shows.
bool offScreen();

// The one window and its GL context, open from start-up to exit.
extern GLFWwindow* window;

// Initialises the window library, which from then on keeps its last error's
// text for reportNoWindow. False when it cannot start (no display).
bool startWindowLibrary();

// Opens the window with its GL context as `options` ask (640x480 by default,
// full screen, or hidden when drawing off screen) and makes the context
// current. False when no window could be opened (no display, no usable GL).
bool openWindow();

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

// Start-up's fixed GL state, set once after the shaders are built: back faces
// culled, depth test on, the dark blue clear colour, texturing on.
void setFixedGLState();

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

// The benchmark: each buffer swap timed, from the first one on.
void timeSwap();
bool benchmarkOver();  // the asked-for seconds have been measured
// Writes the results file when one is asked for, then prints the report on
// standard output. False, said on standard error, when the benchmark was cut
// short or the file or the report could not be written. Needs the GL context.
bool reportBenchmark();

// Pictures. The current framebuffer's colour (the window's back buffer, or
// the framebuffer object drawn into), RGB; its rows from the top, or for a
// picture drawn upside down (bottomUp false) as GL keeps them.
std::vector<unsigned char> readPicture(int width, int height, bool bottomUp);
// Whether a picture's name says a format it is saved in: it ends in .png,
// .jpg or .jpeg, in any case; and which.
bool pictureName(const std::string& path);
bool jpegName(const std::string& path);
// Saves RGB rows as JPEG when the name says so, else as PNG, whole or not at
// all: false, with the file and the system's reason on standard error, when
// it cannot be written.
bool savePicture(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height);
// The P key: the picture about to be shown, saved as
// noisesphere-YYYYMMDD-HHMMSS-mmm.png in the working directory.
void saveWindowPicture();
// Writes `bytes` to `path` whole or not at all, as savePicture does.
bool saveFile(const std::string& path, const std::string& bytes);

// Draws the screenshot's or the capture's frames off screen at the asked-for
// size and saves them. False, said on standard error, when one could not be
// drawn or saved.
bool drawOffScreen();
