// The command line: options read with CLI11, before any window is opened.
#include "shell/shell.h"

#include "platform/platform.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <regex>
#include <string>

Options options;

bool forScripts()
{
    return options.benchmarkSeconds > 0 || offScreen() || options.check;
}

bool offScreen()
{
    return !options.screenshotFile.empty() || !options.captureFolder.empty() || options.benchmarkOffScreen;
}

// Each side of --size: what a window system and GL take, with room to spare.
static const int largestSide = 32767;

// WxH in whole pixels, each side from 1 to largestSide; false for anything else.
static bool readSize(const std::string& text, int* width, int* height)
{
    static const std::regex form(R"(([0-9]{1,9})x([0-9]{1,9}))");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return false;
    *width = std::stoi(m[1].str());
    *height = std::stoi(m[2].str());
    return *width >= 1 && *height >= 1 && *width <= largestSide && *height <= largestSide;
}

// FIRST-LAST, two frame indices with 0 <= FIRST <= LAST < frames; false for
// anything else.
static bool readFrameRange(const std::string& text, int frames, int* first, int* last)
{
    static const std::regex form(R"(([0-9]{1,9})-([0-9]{1,9}))");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return false;
    *first = std::stoi(m[1].str());
    *last = std::stoi(m[2].str());
    return *first <= *last && *last < frames;
}

static const CLI::Validator sizeForm(
    [](std::string& text) {
        int width, height;
        return readSize(text, &width, &height) ? std::string()
                                               : "expected WIDTHxHEIGHT in pixels, each from 1 to " +
                                                     std::to_string(largestSide) + ", not '" + text + "'";
    },
    "");

// A finite number above 0 (or, for a start time, not below it).
static CLI::Validator number(const char* what, bool zeroAllowed)
{
    return CLI::Validator(
        [what, zeroAllowed](std::string& text) {
            double value = 0;
            if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value) || value < 0 ||
                (value == 0 && !zeroAllowed))
                return std::string("expected ") + what + (zeroAllowed ? " from 0 up" : " above 0") +
                       ", not '" + text + "'";
            return std::string();
        },
        "");
}

static const char* const footer =
    R"(--screenshot and --capture draw off screen at --size (any size, larger than the
screen too) in a window that never shows; a capture's frame i is drawn at
--time + i / --fps seconds, and DIR is made if missing. --benchmark with
--offscreen draws into a framebuffer object at exactly --size, no window
shown, each frame timed to its end (glFinish). Where no window can be opened
(no X or Wayland display), these three draw without a window system (EGL), as
they do with --headless, display or not. With --benchmark, --screenshot or
--capture, failures go to standard error, not to a box, and a shader pair
that does not build ends the program with status 1. --check builds the pair
as start-up does, without a window, and ends: status 0 when it compiles and
links (a missing uniform is said but does not count), else 1.

A capture writes DIR/capture.json beside its frames: size, --time, --fps,
--frames, a hash of the shader pair and the version. A folder holding frames
of another capture is refused before anything is drawn (status 1, nothing
touched); --overwrite removes them first. --resume draws only the frames
missing or not whole. --frame-range draws part of the capture, so that parts
run side by side (on one machine or many, into one folder) make the same files
as one run. On a terminal, a capture shows its progress on one line.

Examples:
  noisesphere                                 the window, 640x480, shaders from here
  noisesphere --shaders data                  the pair in data/, watched for changes there
  noisesphere --size 1280x720 --vsync         a larger window, held to the display's refresh
  noisesphere --fullscreen                    the primary monitor, at its current mode
  noisesphere --time 12.5                     the clock starts at 12.5 s
  noisesphere --benchmark 10 --results r.json draw for 10 s, report, and save it as JSON
  noisesphere --screenshot shot.png --time 3  the frame at 3 s, off screen
  noisesphere --check --shaders data          does the pair in data/ build?
  noisesphere --screenshot big.png --size 3840x2160
                                              any size, larger than the screen too
  noisesphere --capture frames --frames 120 --fps 30
                                              frames/frame-00000.png ... frame-00119.png,
                                              at 0, 1/30, 2/30 ... seconds
  noisesphere --benchmark 10 --offscreen --size 1920x1080
                                              draw at exactly 1920x1080, no window shown
  noisesphere --headless --screenshot shot.png
                                              no X or Wayland used, display or not
  noisesphere --capture frames --frames 120 --resume
                                              the frames missing, after a capture was cut short
  noisesphere --capture frames --frames 120 --overwrite
                                              frames/ replaced, whatever capture it held
  noisesphere --capture frames --frames 120 --frame-range 0-59
                                              frames 0 to 59 of 120; another run draws 60-119

The benchmark's report, one item a line on standard output:
  renderer, version  the GL driver's own GL_RENDERER and GL_VERSION
  size               the drawing area in pixels
  target             window, or off-screen with --offscreen
  swap interval      0, or 1 with --vsync (held to the display's refresh rate)
  frames, seconds    frames shown, and the time they took from the first
                     frame's swap (the first frame itself is not counted)
  fps                frames / seconds
  frame ms           the time from one swap to the next, in milliseconds:
                     min, median, p99 (99 in 100 frames took no longer), max
                     (off screen: from the end of one frame to the next's)

Keys: A/S time feed on/off, Z/X animation on/off, P saves the picture as
noisesphere-YYYYMMDD-HHMMSS-mmm.png here, ESC quits.)";

std::optional<int> readCommandLine(int argc, char** argv)
{
    CLI::App app("A sphere shaded with animated 4D Perlin noise, drawn by a GLSL shader pair.",
                 "noisesphere");
    app.footer(footer);
    app.set_version_flag("--version", "noisesphere " NOISESPHERE_VERSION, "Print the version");

    std::string size;
    app.add_option("--shaders", options.shaderFolder,
                   "The folder of the shader pair, watched for changes (default: here)")
        ->type_name("DIR")
        ->check(CLI::Validator(CLI::ExistingDirectory).description(""));
    CLI::Option* sizeOption = app.add_option("--size", size, "The drawing area in pixels (default 640x480)")
                                  ->type_name("WxH")
                                  ->check(sizeForm);
    CLI::Option* fullScreen =
        app.add_flag("--fullscreen", options.fullScreen, "Full screen on the primary monitor, at its mode");
    CLI::Option* vsync =
        app.add_flag("--vsync", options.vsync, "Swap interval 1: held to the display's refresh");
    app.add_option("--time", options.startSeconds, "Where the clock starts (default 0)")
        ->type_name("SECONDS")
        ->check(number("seconds", true));

    CLI::Option* benchmark =
        app.add_option("--benchmark", options.benchmarkSeconds, "Draw that long, then print the report below")
            ->type_name("SECONDS")
            ->check(number("seconds", false));
    app.add_option("--results", options.resultsFile, "The report as JSON too")
        ->type_name("FILE")
        ->needs(benchmark);
    CLI::Option* screenshot =
        app.add_option("--screenshot", options.screenshotFile, "Save the frame at --time as PNG")
            ->type_name("FILE");
    CLI::Option* capture =
        app.add_option("--capture", options.captureFolder, "Save --frames frames as DIR/frame-00000.png ...")
            ->type_name("DIR");
    CLI::Option* frames = app.add_option("--frames", options.captureFrames, "How many frames to capture")
                              ->type_name("N")
                              ->check(number("a number of frames", false))
                              ->needs(capture);
    app.add_option("--fps", options.captureRate, "Capture's frames a second (default 60)")
        ->type_name("F")
        ->check(number("frames a second", false))
        ->needs(capture);
    capture->needs(frames);
    CLI::Option* check = app.add_flag(
        "--check", options.check, "Build the shader pair, say what fails; status 0 when it builds, else 1");

    // A capture's folder, and a capture split over many runs.
    std::string range;
    CLI::Option* frameRange =
        app.add_option("--frame-range", range, "Draw only frames FIRST to LAST of the capture")
            ->type_name("FIRST-LAST")
            ->needs(capture);
    CLI::Option* resume =
        app.add_flag("--resume", options.captureResume, "Draw only the frames missing from DIR or not whole")
            ->needs(capture);
    CLI::Option* overwrite =
        app.add_flag("--overwrite", options.captureOverwrite, "Replace another capture's frames in DIR")
            ->needs(capture);
    resume->excludes(overwrite);

    benchmark->excludes(screenshot)->excludes(capture)->excludes(check);
    check->excludes(screenshot)->excludes(capture)->excludes(fullScreen);
    screenshot->excludes(capture);
    fullScreen->excludes(sizeOption)->excludes(screenshot)->excludes(capture);

    // Where the off-screen modes draw: the benchmark into a framebuffer
    // object (there is no swap, so no swap interval), and any of them without
    // a window system. --headless is checked once the line is read.
    app.add_flag("--offscreen", options.benchmarkOffScreen,
                 "With --benchmark: draw at exactly --size, no window shown")
        ->needs(benchmark)
        ->excludes(fullScreen)
        ->excludes(vsync);
    app.add_flag("--headless", options.headless,
                 "Draw off screen without X or Wayland (EGL), display or not");

    try {
        app.parse(argc, argv);
        if (options.headless && !offScreen() && !options.check)
            throw CLI::ValidationError(
                "--headless", "needs --screenshot, --capture, --check or --benchmark with --offscreen");
    } catch (const CLI::CallForHelp&) {
        platformOutput(app.help().c_str());
        return 0;
    } catch (const CLI::CallForVersion& version) {
        platformOutput((std::string(version.what()) + "\n").c_str());
        return 0;
    } catch (const CLI::ParseError& error) {
        platformErrorLine(("noisesphere: " + std::string(error.what())).c_str());
        platformErrorLine("Try 'noisesphere --help' for more information.");
        return 2;
    }
    if (!size.empty())
        readSize(size, &options.width, &options.height);
    options.captureLast = options.captureFrames - 1;
    if (frameRange->count() > 0 &&
        !readFrameRange(range, options.captureFrames, &options.captureFirst, &options.captureLast)) {
        platformErrorLine(("noisesphere: --frame-range: expected FIRST-LAST, frames from 0 to " +
                           std::to_string(options.captureFrames - 1) + ", not '" + range + "'")
                              .c_str());
        platformErrorLine("Try 'noisesphere --help' for more information.");
        return 2;
    }
    return std::nullopt;
}
