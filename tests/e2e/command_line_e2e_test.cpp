// The real binary's command line: help, the version and bad command lines
// (none of which opens a window), a window that cannot open and GL that cannot
// draw off screen, the benchmark's report and its JSON, in the window and off
// screen, the modes for scripts stopping at a pair that does not build, and a
// shader folder read and watched.
#include <gtest/gtest.h>

#include "programclock.h"
#include "shaderfixtures.h"
#include "files.h"
#include "launched.h"
#include "titles.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Without a display, a program that tried to open a window would end with
// status 1 and say so: a status of 0 or 2 shows that it never tried.
const std::map<std::string, std::string> noDisplay{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

const std::string helpLine = "Try 'noisesphere --help' for more information\\.\n";

struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // how standard output starts, as a regular expression
    std::string err;  // standard error, matched as a whole
};

void PrintTo(const CommandLineCase& c, std::ostream* os)
{
    *os << c.name;
}

// A bad command line: its first line, then how to get help.
CommandLineCase bad(const char* name, std::vector<std::string> args, const std::string& what)
{
    return {name, std::move(args), 2, "$", "noisesphere: " + what + "\n" + helpLine};
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, EndsBeforeAnyWindowWithItsStatusAndMessage)
{
    const CommandLineCase& c = GetParam();
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild(c.args), dir.path, noDisplay);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Searched for from the start, not matched: the help is long, and the
    // regular expression library recurses once a character.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("^" + c.out))) << "standard output:\n" << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << "standard error:\n" << run.err;
    EXPECT_TRUE(fs::is_empty(dir.path)) << "a file or folder was made";
}

const std::string usage = R"(A sphere shaded [^\n]*\nUsage: noisesphere \[OPTIONS\]\n)";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, testing::Values(
    CommandLineCase{"Help", {"--help"}, 0, usage, ""},
    CommandLineCase{"ShortHelp", {"-h"}, 0, usage, ""},
    CommandLineCase{"Version", {"--version"}, 0, "noisesphere " NOISESPHERE_VERSION "\n$", ""},
    // Answered first, wherever they stand: after a bad value, in a value's
    // place, after an unknown option.
    CommandLineCase{"HelpAfterABadValue", {"--size", "0x0", "--help"}, 0, usage, ""},
    CommandLineCase{"HelpInAValuesPlace", {"--screenshot", "--help"}, 0, usage, ""},
    CommandLineCase{"VersionAfterAnUnknownOption", {"--speed", "--version"}, 0, "noisesphere " NOISESPHERE_VERSION "\n$", ""},
    bad("UnknownOption", {"--speed"}, "--speed: unknown option"),
    bad("UnknownOptionByCase", {"--Size", "640x480"}, "--Size: unknown option"),
    bad("UnknownOptionWithValue", {"--speed=3"}, "--speed: unknown option"),
    bad("StrayArgument", {"shot.png"}, "'shot\\.png': unexpected argument \\(each value follows its option\\)"),
    bad("MissingValue", {"--size"}, "--size: expected WxH after it"),
    bad("EmptyValue", {"--screenshot", ""}, "--screenshot: expected FILE, not an empty value"),
    bad("EmptyValueAfterEquals", {"--shaders="}, "--shaders: expected DIR, not an empty value"),
    bad("OptionAsValue", {"--benchmark", "1", "--results", "--vsync"}, "--results: expected FILE, not the option '--vsync'"),
    bad("OptionAsNumber", {"--benchmark", "-x"}, "--benchmark: expected SECONDS, not the option '-x'"),
    bad("FlagWithValue", {"--vsync=1"}, "--vsync: takes no value"),
    bad("SizeWithoutHeight", {"--size", "640"}, "--size: expected WIDTHxHEIGHT .*'640'"),
    bad("SizeZero", {"--size", "0x480"},
        "--size: expected WIDTHxHEIGHT in pixels, each from 1 to 32767, or 720p, 1080p, 1440p, 2160p or 4k, not '0x480'"),
    bad("SizeNegative", {"--size", "640x-480"}, "--size: expected WIDTHxHEIGHT .*'640x-480'"),
    bad("SizeNotANumber", {"--size", "wide"}, "--size: expected WIDTHxHEIGHT .*'wide'"),
    bad("SizeTooLarge", {"--size", "40000x480"}, "--size: expected WIDTHxHEIGHT .*'40000x480'"),
    bad("SizeOfNoKnownName", {"--size", "8k"}, "--size: expected WIDTHxHEIGHT .*, not '8k'"),
    bad("SizeNameWithoutP", {"--size", "1080"}, "--size: expected WIDTHxHEIGHT .*, not '1080'"),
    // Each side fits X11, but the window's frames would not (xcb aborts).
    bad("WindowTooLarge", {"--size", "32767X32767"},
        "--size: a window of 32767x32767 is larger than the window system takes \\(1069547520 pixels at most\\)"),
    bad("ControlCharactersShownEscaped", {"--size", "\x1b[2J\n1"},
        "--size: expected WIDTHxHEIGHT .*, not '\\\\x1b\\[2J\\\\n1'"),
    bad("TimeNegative", {"--time", "-1"}, "--time: expected seconds from 0 up, not '-1'"),
    bad("TimeNotANumber", {"--time", "nan"}, "--time: expected seconds from 0 up, not 'nan'"),
    bad("TimeInfinite", {"--time", "1e400"}, "--time: expected seconds from 0 up, not '1e400'"),
    bad("TimeHexadecimal", {"--time", "0x10"}, "--time: expected seconds from 0 up, not '0x10'"),
    bad("BenchmarkZero", {"--benchmark", "0"}, "--benchmark: expected seconds above 0, not '0'"),
    bad("BenchmarkNegative", {"--benchmark", "-5"}, "--benchmark: expected seconds above 0, not '-5'"),
    bad("BenchmarkNotANumber", {"--benchmark", "long"}, "--benchmark: expected seconds above 0, not 'long'"),
    bad("BenchmarkHexadecimal", {"--benchmark", "0x1p3"}, "--benchmark: expected seconds above 0, not '0x1p3'"),
    bad("FramesZero", {"--capture", "out", "--frames", "0"}, "--frames: expected a whole number of frames above 0, at most 2147483647, not '0'"),
    bad("FramesNotWhole", {"--capture", "out", "--frames", "2.5"}, "--frames: expected a whole number .*, not '2\\.5'"),
    bad("FramesHexadecimal", {"--capture", "out", "--frames", "0x10"}, "--frames: expected a whole number .*, not '0x10'"),
    bad("FramesTooMany", {"--capture", "out", "--frames", "4294967297"}, "--frames: expected a whole number .*, not '4294967297'"),
    bad("RateZero", {"--capture", "out", "--frames", "2", "--fps", "0"}, "--fps: expected frames a second above 0, not '0'"),
    bad("RateNegative", {"--capture", "out", "--frames", "2", "--fps", "-30"}, "--fps: expected .*, not '-30'"),
    bad("FrameRangeOutside", {"--capture", "out", "--frames", "6", "--frame-range", "2-6"},
        "--frame-range: frame 6 is beyond the capture's last, 5, in '2-6'"),
    bad("FrameRangeOpenFromOutside", {"--capture", "out", "--frames", "6", "--frame-range", "0,6-"},
        "--frame-range: frame 6 is beyond the capture's last, 5, in '0,6-'"),
    bad("FrameRangeBackwards", {"--capture", "out", "--frames", "6", "--frame-range", "4-2"},
        "--frame-range: 4-2 ends before it starts, in '4-2'"),
    bad("FrameRangeOverlap", {"--capture", "out", "--frames", "300", "--frame-range", "200-,0-99,50-150"},
        "--frame-range: 0-99 and 50-150 overlap, in '200-,0-99,50-150'"),
    bad("FrameRangeEmptyItem", {"--capture", "out", "--frames", "6", "--frame-range", "1,,3"},
        "--frame-range: expected frames as A, A-B or A-, or a list of them \\(0-99,200-299\\), not '1,,3'"),
    bad("FrameRangeNegative", {"--capture", "out", "--frames", "6", "--frame-range", "-1-3"},
        "--frame-range: expected LIST, not the option '-1-3'"),
    bad("FrameRangeWithoutCapture", {"--frame-range", "0-1"}, "--frame-range: with --capture only"),
    bad("ResumeAndOverwrite", {"--capture", "out", "--frames", "2", "--resume", "--overwrite"},
        "--overwrite: not with --resume"),
    bad("HeadlessAlone", {"--headless"},
        "--headless: needs --screenshot, --capture, --check or --benchmark with --offscreen"),
    bad("HeadlessWindowedBenchmark", {"--headless", "--benchmark", "1"},
        "--headless: needs --screenshot, --capture, --check or --benchmark with --offscreen"),
    bad("OffScreenWithoutBenchmark", {"--offscreen", "--screenshot", "a.png"}, "--offscreen: with --benchmark only"),
    bad("OffScreenWithVsync", {"--benchmark", "1", "--offscreen", "--vsync"}, "--vsync: not with --offscreen"),
    bad("OffScreenFullScreen", {"--benchmark", "1", "--offscreen", "--fullscreen"},
        "--fullscreen: not with --(offscreen|benchmark)"),
    bad("RateHexadecimal", {"--capture", "out", "--frames", "2", "--fps", "0x1e"}, "--fps: expected .*, not '0x1e'"),
    bad("PictureOfNoKnownFormat", {"--screenshot", "shot.bmp"},
        "--screenshot: expected a name ending in \\.png, \\.jpg or \\.jpeg, not 'shot\\.bmp'"),
    bad("PictureWithoutEnding", {"--screenshot", "shot"}, "--screenshot: expected a name ending in .*, not 'shot'"),
    bad("PictureEndingOnlyLikeJpeg", {"--screenshot", "shot.jpgx"}, "--screenshot: expected a name ending in .*, not 'shot\\.jpgx'"),
    bad("CaptureWithoutFrames", {"--capture", "out"}, "--capture: needs --frames or --duration"),
    bad("DurationAndFrames", {"--capture", "out", "--frames", "3", "--duration", "1"}, "--duration: not with --frames"),
    bad("FramesAndDuration", {"--capture", "out", "--duration", "1", "--frames", "3"}, "--frames: not with --duration"),
    bad("DurationWithoutCapture", {"--duration", "1"}, "--duration: with --capture only"),
    bad("DurationZero", {"--capture", "out", "--duration", "0"}, "--duration: expected seconds above 0, not '0'"),
    bad("DurationOfNoFrame", {"--capture", "out", "--duration", "0.01", "--fps", "24"},
        "--duration: expected seconds that make 1 to 2147483647 frames at 24 frames a second, not '0\\.01'"),
    bad("DurationOfTooManyFrames", {"--capture", "out", "--duration", "4e7"},
        "--duration: expected seconds that make 1 to 2147483647 frames at 60 frames a second, not '4e7'"),
    bad("FramesWithoutCapture", {"--frames", "3"}, "--frames: with --capture only"),
    bad("ResultsWithoutBenchmark", {"--results", "r.json"}, "--results: with --benchmark only"),
    bad("RoundsWithoutBenchmark", {"--rounds", "3"}, "--rounds: with --benchmark only"),
    bad("RoundsZero", {"--benchmark", "1", "--rounds", "0"}, "--rounds: expected a whole number of rounds above 0, at most 2147483647, not '0'"),
    bad("RoundsFractional", {"--benchmark", "1", "--rounds", "1.5"}, "--rounds: expected a whole number of rounds above 0, at most 2147483647, not '1\\.5'"),
    bad("TwoModes", {"--benchmark", "1", "--screenshot", "a.png"}, "--screenshot: not with --benchmark"),
    bad("FullScreenWithSize", {"--fullscreen", "--size", "800x600"}, "--size: not with --fullscreen"),
    bad("OptionTwice", {"--time", "1", "--time", "2"}, "--time: given twice"),
    bad("FrameRangeOfAFilm", {"--capture", "a.mp4", "--frames", "6", "--frame-range", "0-2"},
        "--frame-range: not with a film \\(it is made in one run; a capture into a folder is split\\)"),
    bad("ResumeOfTheStream", {"--capture", "-", "--frames", "6", "--resume"},
        "--resume: not with the stream \\(it is made in one run; a capture into a folder is resumed\\)"),
    bad("OverwriteOfAFilm", {"--capture", "a.webm", "--frames", "6", "--overwrite"},
        "--overwrite: not with a film \\(it replaces the file of its name\\)"),
    bad("OddSizeOfAnH264Film", {"--capture", "a.mkv", "--frames", "6", "--size", "161x120"},
        "--size: 'a\\.mkv' is encoded in yuv420p, which needs an even width and height, not 161x120"),
    bad("StandardOutputForAnotherOption", {"--screenshot", "-"}, "--screenshot: expected FILE, not the option '-'"),
    bad("ShadersFolderMissing", {"--shaders", "no/such/folder"}, "--shaders: no folder 'no/such/folder'")),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });
// clang-format on

// What --help must show: every option, and an example of each but help and
// version themselves (the report's keys are the manual page's).
TEST(Help, NamesEveryOptionWithAnExample)
{
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild({"--help"}), dir.path, noDisplay);
    ASSERT_EQ(run.status, 0);
    for (const char* option :
         {"--help",      "--version",     "--shaders", "--size",       "--fullscreen", "--vsync",   "--time",
          "--benchmark", "--results",     "--rounds",  "--screenshot", "--capture",    "--frames",  "--fps",
          "--duration",  "--frame-range", "--resume",  "--overwrite",  "--offscreen",  "--headless"}) {
        EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\n +(-h, )?") + option + "[ \n]")))
            << option << " is not listed";
        if (std::string(option) != "--help" && std::string(option) != "--version") {
            EXPECT_TRUE(std::regex_search(
                run.out, std::regex(std::string("\n +noisesphere [^\n]*") + option + "[ \n]")))
                << option << " has no example";
        }
    }
}

// Each option's constraints in words, on lines of their own under it; and no
// line wider than a terminal's 80 columns.
TEST(Help, SaysEachConstraintOnALineOfItsOwnWithin80Columns)
{
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild({"--help"}), dir.path, noDisplay);
    ASSERT_EQ(run.status, 0);
    for (const char* constraint :
         {"--size WxH [^\n]*\n( +[^\n]*\n)? +not with --fullscreen\n",
          "--fullscreen [^\n]*\n +not with --size, --screenshot, --capture, --check,\n +--offscreen\n",
          "--results FILE [^\n]*\n +with --benchmark only\n",
          "--capture DIR\\|FILM\\|- [^\n]*\n +needs --frames or --duration\n +not with --fullscreen, "
          "--benchmark, "
          "--screenshot,\n +--check\n",
          "--duration SECONDS [^\n]*\n +with --capture only\n +not with --frames\n",
          "--frames N [^\n]*\n +with --capture only\n", "--fps F [^\n]*\n +with --capture only\n"})
        EXPECT_TRUE(std::regex_search(run.out, std::regex(constraint))) << constraint;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;
}

// No window: the window library's reason, on one line, and status 1, before
// any shader file is read; in the windowed benchmark too. The modes drawn off
// screen draw without a window system instead, and without any usable GL say
// EGL's reason.
struct NoWindowCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    std::string err;  // matched as a whole
};

void PrintTo(const NoWindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoWindow : public testing::TestWithParam<NoWindowCase> {};

TEST_P(NoWindow, SaysWhyAndEndsWithStatusOne)
{
    const NoWindowCase& c = GetParam();
    startPrivateXServer();
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild(c.args), dir.path, c.env);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
    EXPECT_TRUE(fs::is_empty(dir.path));
}

const std::string missingDisplay =
    "noisesphere: cannot open a window: X11: The DISPLAY environment variable is missing\n";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, NoWindow, testing::Values(
    NoWindowCase{"NoDisplay", noDisplay, {}, missingDisplay},
    NoWindowCase{"NoDisplayForAWindowedBenchmark", noDisplay, {"--benchmark", "1"}, missingDisplay},
    // The library starts, but no GL context can be made: Mesa says why on its
    // own lines first.
    // A window larger than its GL draws: known once the context is made,
    // before the window shows.
    NoWindowCase{"LargerThanTheGLDraws", {}, {"--size", "20000x100"},
                 "noisesphere: --size: a window of 20000x100 is larger than this GL draws \\(16384x16384 pixels\\)\n"},
    NoWindowCase{"NoGLDriver", {{"LIBGL_DRIVERS_PATH", "/nonexistent"}}, {},
                 "(libGL[^\n]*\n)*noisesphere: cannot open a window: GLX: [^\n]+\n"}),
    [](const testing::TestParamInfo<NoWindowCase>& info) { return info.param.name; });

// No usable GL off screen: glvnd finds no EGL vendor, or Mesa no driver (and
// says so on lines of its own, with blank ones between).
const std::map<std::string, std::string> noEglVendor{
    {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent"}};
const std::string noPlatform = "noisesphere: cannot draw off screen: EGL offers no platform without a "
                               "window system \\(neither EGL_MESA_platform_surfaceless nor "
                               "EGL_EXT_platform_device\\)\n";
INSTANTIATE_TEST_SUITE_P(OffScreen, NoWindow, testing::Values(
    NoWindowCase{"NoEglVendorForAScreenshot", noEglVendor, {"--screenshot", "shot.png"}, noPlatform},
    NoWindowCase{"NoEglVendorForACapture", noEglVendor, {"--capture", "frames", "--frames", "2"}, noPlatform},
    NoWindowCase{"NoEglVendorForAnOffScreenBenchmark", noEglVendor, {"--benchmark", "1", "--offscreen"},
                 noPlatform},
    NoWindowCase{"NoEglVendorHeadlessWithADisplay", {{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent"}},
                 {"--headless", "--screenshot", "shot.png"}, noPlatform},
    NoWindowCase{"NoGLDriverWithoutADisplay",
                 {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"LIBGL_DRIVERS_PATH", "/nonexistent"}},
                 {"--screenshot", "shot.png"},
                 "((libEGL[^\n]*)?\n)*noisesphere: cannot draw off screen: surfaceless platform: "
                 "eglInitialize failed \\(EGL_NOT_INITIALIZED\\)[^\n]*\n"}),
    [](const testing::TestParamInfo<NoWindowCase>& info) { return info.param.name; });
// clang-format on

// The report's lines by key, in order; the values as written.
std::vector<std::pair<std::string, std::string>> reportLines(const std::string& out)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t colon = line.find(": ");
        lines.emplace_back(line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    return lines;
}

std::string fixed(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

// The report's keys, in order, and the results file's.
const std::vector<std::string> reportKeys = {
    "program", "date",          "command line",    "context",         "renderer",   "gl version",
    "vendor",  "vertex shader", "fragment shader", "shader pair",     "build ms",   "size",
    "target",  "swap interval", "rounds",          "round 1",         "median fps", "frames",
    "seconds", "fps",           "frame ms",        "cpu ms per frame"};
const std::vector<std::string> resultsKeys = {
    "format",    "program", "version",    "date",          "command_line",     "context",
    "renderer",  "vendor",  "gl_version", "vertex_shader", "fragment_shader",  "shaders",
    "build_ms",  "width",   "height",     "target",        "swap_interval",    "vsync_honoured",
    "frames",    "seconds", "fps",        "frame_ms",      "cpu_ms_per_frame", "rounds",
    "median_fps"};

std::vector<std::string> keysOf(const std::vector<std::pair<std::string, std::string>>& lines)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : lines)
        keys.push_back(key);
    return keys;
}

std::vector<std::string> keysOf(const nlohmann::ordered_json& results)
{
    std::vector<std::string> keys;
    for (const auto& item : results.items())
        keys.push_back(item.key());
    return keys;
}

TEST(Benchmark, ReportsItsKeysAndTheSameAsJson)
{
    startPrivateXServer();
    TempFolder dir;
    std::vector<std::string> command = linuxBuild({"--benchmark", "1", "--results", dir / "results.json"});
    auto before = std::chrono::system_clock::now();
    ProgramRun run = runProgram(command, NOISESPHERE_DATA_DIR);
    auto after = std::chrono::system_clock::now();
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = reportLines(run.out);
    ASSERT_EQ(keysOf(lines), reportKeys) << run.out;
    std::map<std::string, std::string> report(lines.begin(), lines.end());
    EXPECT_EQ(report["program"], "noisesphere " NOISESPHERE_VERSION);
    EXPECT_EQ(report["context"], "window");
    EXPECT_EQ(report["size"], "640x480");
    EXPECT_EQ(report["target"], "window");
    EXPECT_EQ(report["swap interval"], "0");
    EXPECT_EQ(report["vertex shader"], "Tessaglowtest5.vert");
    EXPECT_EQ(report["fragment shader"], "Tessaglowtest5.frag");
    EXPECT_TRUE(std::regex_match(report["shader pair"], std::regex("[0-9a-f]{16}"))) << report["shader pair"];
    EXPECT_TRUE(std::regex_match(report["build ms"], std::regex(R"([0-9]+\.[0-9]{2})")))
        << report["build ms"];
    EXPECT_TRUE(std::regex_match(report["frames"], std::regex("[1-9][0-9]*"))) << report["frames"];
    EXPECT_TRUE(std::regex_match(report["seconds"], std::regex(R"([0-9]+\.[0-9]{2})"))) << report["seconds"];
    EXPECT_TRUE(std::regex_match(report["fps"], std::regex(R"([0-9]+\.[0-9])"))) << report["fps"];
    EXPECT_EQ(report["rounds"], "1");
    EXPECT_EQ(report["median fps"], report["fps"]) << "one round: its rate is the median";
    EXPECT_EQ(report["round 1"],
              "frames " + report["frames"] + " seconds " + report["seconds"] + " fps " + report["fps"] +
                  " median ms " +
                  std::regex_replace(report["frame ms"], std::regex(".* median ([0-9.]+) .*"), "$1"));
    std::smatch ms;
    ASSERT_TRUE(std::regex_match(report["frame ms"], ms,
                                 std::regex(R"(min ([0-9.]+) median ([0-9.]+) p99 ([0-9.]+) max ([0-9.]+))")))
        << report["frame ms"];
    std::smatch cpu;
    ASSERT_TRUE(
        std::regex_match(report["cpu ms per frame"], cpu, std::regex(R"(user ([0-9.]+) system ([0-9.]+))")))
        << report["cpu ms per frame"];

    // The command line as a shell takes it back: the test's arguments hold
    // no character that needs quoting.
    std::string line;
    for (const std::string& arg : command)
        line += (line.empty() ? "" : " ") + arg;
    EXPECT_EQ(report["command line"], line);
    // The date is when the run measured, in UTC, to the second.
    auto second = [](std::chrono::system_clock::time_point t) {
        std::time_t seconds = std::chrono::system_clock::to_time_t(t);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&seconds));
        return std::string(text);
    };
    EXPECT_TRUE(std::regex_match(report["date"], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
        << report["date"];
    EXPECT_GE(report["date"], second(before));
    EXPECT_LE(report["date"], second(after));

    nlohmann::ordered_json results = nlohmann::ordered_json::parse(fileText(dir / "results.json"));
    EXPECT_EQ(keysOf(results), resultsKeys);
    EXPECT_EQ(results["format"], 2);
    EXPECT_EQ(results["program"], "noisesphere");
    EXPECT_EQ(results["version"], NOISESPHERE_VERSION);
    EXPECT_EQ(results["date"], report["date"]);
    EXPECT_EQ(results["command_line"], command);
    EXPECT_EQ(results["context"], "window");
    EXPECT_EQ(results["target"], "window");
    EXPECT_EQ(results["renderer"], report["renderer"]);
    EXPECT_EQ(results["gl_version"], report["gl version"]);
    EXPECT_EQ(results["vendor"], report["vendor"]);
    EXPECT_NE(results["vendor"].get<std::string>(), "");
    EXPECT_EQ(results["vertex_shader"], "Tessaglowtest5.vert");
    EXPECT_EQ(results["fragment_shader"], "Tessaglowtest5.frag");
    EXPECT_EQ(results["shaders"], report["shader pair"]);
    EXPECT_EQ(fixed(results["build_ms"], 2), report["build ms"]);
    EXPECT_GT(results["build_ms"].get<double>(), 0.0);
    EXPECT_EQ(results["width"], 640);
    EXPECT_EQ(results["height"], 480);
    EXPECT_EQ(results["swap_interval"], 0);
    EXPECT_TRUE(results["vsync_honoured"].is_null()) << "no --vsync, nothing to judge";
    int frames = results["frames"];
    double seconds = results["seconds"], fps = results["fps"];
    EXPECT_EQ(std::to_string(frames), report["frames"]);
    EXPECT_EQ(fixed(seconds, 2), report["seconds"]);
    EXPECT_EQ(fixed(fps, 1), report["fps"]);
    const nlohmann::ordered_json& frameMs = results["frame_ms"];
    double min = frameMs["min"], median = frameMs["median"], p99 = frameMs["p99"], max = frameMs["max"];
    EXPECT_EQ(fixed(min, 2), ms[1].str());
    EXPECT_EQ(fixed(median, 2), ms[2].str());
    EXPECT_EQ(fixed(p99, 2), ms[3].str());
    EXPECT_EQ(fixed(max, 2), ms[4].str());
    double user = results["cpu_ms_per_frame"]["user"], system = results["cpu_ms_per_frame"]["system"];
    EXPECT_EQ(fixed(user, 2), cpu[1].str());
    EXPECT_EQ(fixed(system, 2), cpu[2].str());
    ASSERT_EQ(results["rounds"].size(), 1u);
    EXPECT_EQ(results["rounds"][0]["frames"], frames);
    EXPECT_EQ(results["rounds"][0]["frame_ms"], frameMs);
    EXPECT_EQ(results["median_fps"], fps);

    // The figures hang together: the asked-for second at least, fps as
    // frames over seconds, and frames timed from swap to swap, so that they
    // add up to the seconds. Drawing takes CPU time (llvmpipe draws on the
    // CPU), at most every core's over the seconds measured.
    EXPECT_GE(seconds, 1.0);
    EXPECT_DOUBLE_EQ(fps, frames / seconds);
    EXPECT_LE(min, median);
    EXPECT_LE(median, p99);
    EXPECT_LE(p99, max);
    EXPECT_LE(frames * min, seconds * 1000.0 + 1e-6);
    EXPECT_GE(frames * max, seconds * 1000.0 - 1e-6);
    EXPECT_GT(user, 0.0);
    EXPECT_GE(system, 0.0);
    EXPECT_LE((user + system) * frames, std::thread::hardware_concurrency() * seconds * 1000.0 * 1.05 + 20.0);
}

// With --vsync on Xvfb, which has no refresh to wait for, frames come far
// faster than a display refreshes: the report says the driver did not
// honour it.
TEST(Benchmark, ReportsTheSizeAndSwapIntervalAskedFor)
{
    startPrivateXServer();
    TempFolder dir;
    ProgramRun run = runProgram(
        linuxBuild({"--benchmark", "0.3", "--vsync", "--size", "320x240", "--results", dir / "results.json"}),
        NOISESPHERE_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> report;
    for (const auto& [key, value] : reportLines(run.out))
        report[key] = value;
    EXPECT_EQ(report["size"], "320x240");
    EXPECT_EQ(report["target"], "window");
    EXPECT_EQ(report["swap interval"], "1");
    EXPECT_TRUE(std::regex_match(
        report["vsync"],
        std::regex(R"(not honoured \(mean frame [0-9.]+ ms, the display's refresh [0-9.]+ ms\))")))
        << run.out;
    EXPECT_EQ(run.err, "") << "the window came out at the size asked for: nothing to say";
    nlohmann::json results = nlohmann::json::parse(fileText(dir / "results.json"));
    EXPECT_EQ(results["width"], 320);
    EXPECT_EQ(results["height"], 240);
    EXPECT_EQ(results["swap_interval"], 1);
    EXPECT_EQ(results["vsync_honoured"], false);
}

// --rounds: the measured run again and again, each round reported, the
// median of their rates, and the totals over all of them.
TEST(Benchmark, RoundsAreEachReportedWithTheirMedian)
{
    TempFolder dir;
    ProgramRun run =
        runProgram(linuxBuild({"--benchmark", "0.3", "--rounds", "4", "--offscreen", "--headless", "--size",
                               "160x120", "--results", dir / "results.json"}),
                   NOISESPHERE_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = reportLines(run.out);
    std::map<std::string, std::string> report(lines.begin(), lines.end());
    EXPECT_EQ(report["rounds"], "4");
    nlohmann::ordered_json results = nlohmann::ordered_json::parse(fileText(dir / "results.json"));
    ASSERT_EQ(results["rounds"].size(), 4u);
    int frames = 0;
    double seconds = 0.0;
    std::vector<double> fps;
    for (size_t i = 0; i < 4; i++) {
        const nlohmann::ordered_json& round = results["rounds"][i];
        EXPECT_GE(round["seconds"].get<double>(), 0.3);
        EXPECT_LT(round["seconds"].get<double>(),
                  0.3 + round["frame_ms"]["max"].get<double>() / 1000.0 + 1e-6)
            << "a round ends at the first frame that gives it its seconds";
        EXPECT_DOUBLE_EQ(round["fps"], round["frames"].get<int>() / round["seconds"].get<double>());
        EXPECT_EQ(report["round " + std::to_string(i + 1)],
                  "frames " + std::to_string(round["frames"].get<int>()) + " seconds " +
                      fixed(round["seconds"], 2) + " fps " + fixed(round["fps"], 1) + " median ms " +
                      fixed(round["frame_ms"]["median"], 2));
        frames += round["frames"].get<int>();
        seconds += round["seconds"].get<double>();
        fps.push_back(round["fps"]);
    }
    EXPECT_EQ(results["frames"], frames);
    EXPECT_NEAR(results["seconds"].get<double>(), seconds, 1e-9);
    std::sort(fps.begin(), fps.end());
    EXPECT_DOUBLE_EQ(results["median_fps"], (fps[1] + fps[2]) / 2.0);
    EXPECT_EQ(report["median fps"], fixed(results["median_fps"], 1));
}

// The report's command line, handed back to a POSIX shell, gives the very
// arguments, however they are spelled.
TEST(Benchmark, TheCommandLineIsQuotedAsAShellTakesItBack)
{
    TempFolder dir;
    std::vector<std::string> command =
        linuxBuild({"--benchmark", "0.1", "--offscreen", "--headless", "--size", "32x24", "--results",
                    dir / "it's a $HOME `x` \\ \"r\".json"});
    ProgramRun run = runProgram(command, NOISESPHERE_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> report;
    for (const auto& [key, value] : reportLines(run.out))
        report[key] = value;
    std::ofstream(dir / "line.sh") << "for a in " << report["command line"]
                                   << "; do printf '%s\\n' \"$a\"; done\n";
    ProgramRun shell = runProgram({"/bin/sh", dir / "line.sh"}, dir.path);
    ASSERT_EQ(shell.status, 0) << shell.err;
    std::string expected;
    for (const std::string& arg : command)
        expected += arg + "\n";
    EXPECT_EQ(shell.out, expected) << report["command line"];
}

// A capture's description and the benchmark's results say the program's
// version by the same key, and the same pair by the same hash.
TEST(Benchmark, ResultsAndACapturesDescriptionAgree)
{
    TempFolder dir;
    ProgramRun bench = runProgram(linuxBuild({"--benchmark", "0.2", "--offscreen", "--headless", "--size",
                                              "64x48", "--results", dir / "results.json"}),
                                  NOISESPHERE_DATA_DIR);
    ASSERT_EQ(bench.status, 0) << bench.err;
    ProgramRun capture = runProgram(
        linuxBuild({"--capture", dir / "frames", "--frames", "1", "--size", "64x48", "--headless"}),
        NOISESPHERE_DATA_DIR);
    ASSERT_EQ(capture.status, 0) << capture.err;
    nlohmann::json results = nlohmann::json::parse(fileText(dir / "results.json"));
    nlohmann::json description = nlohmann::json::parse(fileText(dir / "frames/capture.json"));
    EXPECT_EQ(description["format"], 2);
    EXPECT_EQ(results["format"], 2);
    EXPECT_EQ(description["version"], NOISESPHERE_VERSION);
    EXPECT_EQ(results["version"], description["version"]);
    EXPECT_EQ(results["shaders"], description["shaders"]);
}

// The benchmark with --offscreen: drawn into a framebuffer object at exactly
// the size asked for, through a hidden window or without any window system,
// and no window of its own shown while it runs.
struct OffScreenBenchmarkCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;  // besides the benchmark's own
    const char* context;            // what the report says it drew through
};

void PrintTo(const OffScreenBenchmarkCase& c, std::ostream* os)
{
    *os << c.name;
}

class OffScreenBenchmark : public LaunchedProgramWithParam<OffScreenBenchmarkCase> {};

TEST_P(OffScreenBenchmark, DrawsAtExactlyTheSizeAskedForAndSaysSo)
{
    const OffScreenBenchmarkCase& c = GetParam();
    TempFolder dir;
    std::vector<std::string> args = {"--benchmark", "0.5",       "--offscreen",       "--size",
                                     "333x222",     "--results", dir / "results.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    start(linuxBuild(args), NOISESPHERE_DATA_DIR, c.env, dir / "out", dir / "err");
    // Until its report comes, no window of its own shows on the display.
    bool shown = false;
    eventually(30.0, [&] {
        for (Window w : topLevelWindows())
            shown = shown || windowPid(w) == pid;
        return !fileText(dir / "out").empty();
    });
    EXPECT_EQ(waitForEnd(20.0), 0) << fileText(dir / "err");
    EXPECT_FALSE(shown) << "a window showed";
    EXPECT_EQ(fileText(dir / "err"), "");

    auto lines = reportLines(fileText(dir / "out"));
    ASSERT_EQ(keysOf(lines), reportKeys);
    std::map<std::string, std::string> report(lines.begin(), lines.end());
    EXPECT_EQ(report["context"], c.context);
    EXPECT_EQ(report["size"], "333x222");
    EXPECT_EQ(report["target"], "off-screen");
    EXPECT_EQ(report["swap interval"], "0");

    nlohmann::ordered_json results = nlohmann::ordered_json::parse(fileText(dir / "results.json"));
    EXPECT_EQ(results["width"], 333);
    EXPECT_EQ(results["height"], 222);
    EXPECT_EQ(results["target"], "off-screen");
    EXPECT_EQ(results["context"], c.context);
    EXPECT_EQ(keysOf(results), resultsKeys);
    // Frames timed from the end of one to the end of the next add up to the
    // seconds measured.
    int frames = results["frames"];
    double seconds = results["seconds"], min = results["frame_ms"]["min"], max = results["frame_ms"]["max"];
    EXPECT_GE(seconds, 0.5);
    EXPECT_GT(frames, 1);
    EXPECT_LE(frames * min, seconds * 1000.0 + 1e-6);
    EXPECT_GE(frames * max, seconds * 1000.0 - 1e-6);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, OffScreenBenchmark, testing::Values(
    OffScreenBenchmarkCase{"ThroughAHiddenWindow", {}, {}, "hidden window"},
    OffScreenBenchmarkCase{"WithoutADisplay", noDisplay, {}, "EGL surfaceless"},
    OffScreenBenchmarkCase{"HeadlessWithADisplay", {}, {"--headless"}, "EGL surfaceless"}),
    [](const testing::TestParamInfo<OffScreenBenchmarkCase>& info) { return info.param.name; });
// clang-format on

// The benchmark's window, closed before it has finished.
using BenchmarkWindow = LaunchedProgram;

TEST_F(BenchmarkWindow, CutShortByAClosedWindowGivesNoReport)
{
    TempFolder dir;
    launch(linuxBuild({"--benchmark", "60"}), NOISESPHERE_DATA_DIR, {}, dir / "out", dir / "err");
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(eventually(20.0, [&] { return isRateTitle(windowTitle(win)); }));
    sendCloseRequest(win);
    EXPECT_EQ(waitForEnd(20.0), 1);
    EXPECT_EQ(fileText(dir / "out"), "");
    EXPECT_TRUE(std::regex_match(
        fileText(dir / "err"),
        std::regex(R"(noisesphere: the benchmark was stopped after [0-9.]+ of 60\.00 seconds: no report\n)")))
        << fileText(dir / "err");
}

// Every file and folder named is checked before any window opens: a run that
// could not save its work ends at once with the path and the system's reason,
// status 1, and leaves the folder as it found it. (The screenshots are large,
// and the benchmark long, so that doing the work first would take seconds.)
struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    std::string err;  // as a whole
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedBeforeTheWork : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBeforeTheWork, EndsAtOnceWithTheReasonAndLeavesNothing)
{
    const RefusedCase& c = GetParam();
    startPrivateXServer();
    TempFolder dir;
    writeFile(dir / "file", "");
    fs::create_directory(dir / "folder.png");
    std::vector<std::string> args = {"--shaders", NOISESPHERE_DATA_DIR};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto start = std::chrono::steady_clock::now();
    ProgramRun run = runProgram(linuxBuild(args), dir.path);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_LT(seconds, 1.0) << "the work started before the check";
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"file", "folder.png"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RefusedBeforeTheWork, testing::Values(
    RefusedCase{"ResultsInAMissingFolder", {"--benchmark", "30", "--results", "nodir/r.json"},
                "noisesphere: cannot write nodir/r.json: No such file or directory\n"},
    RefusedCase{"ResultsUnderAFile", {"--benchmark", "30", "--results", "file/r.json"},
                "noisesphere: cannot write file/r.json: Not a directory\n"},
    RefusedCase{"ScreenshotInAMissingFolder", {"--screenshot", "nodir/s.png", "--size", "8000x8000"},
                "noisesphere: cannot write nodir/s.png: No such file or directory\n"},
    RefusedCase{"ScreenshotOverAFolder", {"--screenshot", "folder.png", "--size", "8000x8000"},
                "noisesphere: cannot write folder.png: Is a directory\n"},
    RefusedCase{"CaptureUnderAFile", {"--capture", "file/frames", "--frames", "2"},
                "noisesphere: cannot make file/frames: Not a directory\n"},
    RefusedCase{"CaptureFolderIsAFile", {"--capture", "file", "--frames", "2"},
                "noisesphere: cannot make file: Not a directory\n"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });
// clang-format on

// Standard streams: a closed one is pointed at the null device before the
// window system's connection could take its number (which made the program
// hang at its end), and a failed write to standard output (a full disk, a
// pipe whose reader is gone) ends with status 1 and a line, the results file
// written first all the same.
struct StreamCase {
    const char* name;
    const char* shell;  // runs the program as "$0" "$@"
    std::vector<std::string> args;
    bool brokenPair;
    int status;
    std::string err;      // as a whole
    const char* written;  // the file that must be there and whole, or ""
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class Streams : public testing::TestWithParam<StreamCase> {};

TEST_P(Streams, EndWellWhenClosedOrFailing)
{
    const StreamCase& c = GetParam();
    startPrivateXServer();
    TempFolder shaders, dir;
    copyShaderPair(shaders.path);
    if (c.brokenPair)
        writeFile(shaders / "Tessaglowtest5.frag", badFragment);
    std::vector<std::string> args = {"--shaders", shaders.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> command = linuxBuild(args);
    command.insert(command.begin(), {"bash", "-c", c.shell});

    ProgramRun run = runProgram(command, dir.path, {}, 30.0);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    std::string file = c.written;
    if (file == "r.json") {
        EXPECT_NO_THROW(nlohmann::json::parse(fileText(dir / file))) << "no whole results file";
    } else if (!file.empty()) {
        EXPECT_EQ(readPng(dir / file).width, 640) << "no whole picture";
    }
}

const char* const outputClosed = R"(exec "$0" "$@" >&-)";
const char* const errorClosed = R"(exec "$0" "$@" 2>&-)";
const char* const inputClosed = R"(exec "$0" "$@" <&-)";
const char* const outputFull = R"(exec "$0" "$@" >/dev/full)";
const char* const readerGone = R"("$0" "$@" | true; exit "${PIPESTATUS[0]}")";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Streams, testing::Values(
    StreamCase{"BenchmarkWithOutputClosed", outputClosed, {"--benchmark", "0.5", "--results", "r.json"}, false, 0, "", "r.json"},
    StreamCase{"ScreenshotWithErrorClosed", errorClosed, {"--screenshot", "/nonexist/s.png"}, false, 1, "", ""},
    StreamCase{"BrokenPairWithErrorClosed", errorClosed, {"--screenshot", "s.png"}, true, 1, "", ""},
    StreamCase{"ScreenshotWithAllClosed", R"(exec "$0" "$@" <&- >&- 2>&-)", {"--screenshot", "s.png"}, false, 0, "", "s.png"},
    StreamCase{"ScreenshotWithInputClosed", inputClosed, {"--screenshot", "s.png"}, false, 0, "", "s.png"},
    StreamCase{"HelpToAFullDisk", outputFull, {"--help"}, false, 1,
               "noisesphere: cannot write to standard output: No space left on device\n", ""},
    StreamCase{"VersionToAFullDisk", outputFull, {"--version"}, false, 1,
               "noisesphere: cannot write to standard output: No space left on device\n", ""},
    StreamCase{"ReportToAFullDisk", outputFull, {"--benchmark", "0.3", "--results", "r.json"}, false, 1,
               "noisesphere: cannot write the report to standard output: No space left on device\n", "r.json"},
    StreamCase{"ReportToAPipeWithoutReader", readerGone, {"--benchmark", "0.3", "--results", "r.json"}, false, 1,
               "noisesphere: cannot write the report to standard output: Broken pipe\n", "r.json"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });
// clang-format on

// With --benchmark, --screenshot or --capture, no box waits for a person: a
// pair that does not build is said on standard error, in the compiler's form
// for a compile log, and the program ends with status 1 before it draws a
// frame or saves a picture.
struct ScriptCase {
    const char* name;
    std::vector<std::string> args;
    bool brokenFragment;  // else the pair as in data/
    std::map<std::string, std::string> env;
    std::string err;  // searched for, as a regular expression
};

void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptMode : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptMode, AFailedStartUpBuildEndsWithStatusOneBeforeDrawing)
{
    const ScriptCase& c = GetParam();
    startPrivateXServer();
    TempFolder shaders, dir;
    copyShaderPair(shaders.path);
    if (c.brokenFragment)
        writeFile(shaders / "Tessaglowtest5.frag", badFragment);
    ProgramClock clock(1.0);
    std::map<std::string, std::string> env = c.env;
    env["LD_PRELOAD"] = clock.preload();
    env["EXACT_CLOCK_FILE"] = clock.path;
    std::vector<std::string> args = {"--shaders", shaders.path};
    args.insert(args.end(), c.args.begin(), c.args.end());

    ProgramRun run = runProgram(linuxBuild(args), dir.path, env, 30.0);
    EXPECT_EQ(run.status, 1) << "a box would have held it up: " << run.err;
    std::string err = std::regex_replace(c.err, std::regex("DIR"), shaders.path);
    EXPECT_TRUE(std::regex_search(run.err, std::regex(err))) << run.err;
    EXPECT_EQ(run.out.find("renderer:"), std::string::npos) << "a benchmark report came";
    EXPECT_EQ(clock.framesShown(), 0u) << "a frame was shown";
    EXPECT_TRUE(fs::is_empty(dir.path)) << "a picture was saved";
}

const std::string compileError = "(^|\n)DIR/Tessaglowtest5\\.frag:3:[0-9]+: error: [^\n]+\n"
                                 "([^\n]*\n)*Program object linking error: ";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ScriptMode, testing::Values(
    ScriptCase{"Benchmark", {"--benchmark", "5"}, true, {}, compileError},
    ScriptCase{"Screenshot", {"--screenshot", "shot.png"}, true, {}, compileError},
    ScriptCase{"Capture", {"--capture", "frames", "--frames", "2"}, true, {}, compileError},
    ScriptCase{"ShaderObjectsWithdrawn", {"--screenshot", "shot.png"}, false,
               {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_shader_objects"}},
               "^GL init error: GL_ARB_[a-z_0-9]+ extension was not found\n$"}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });
// clang-format on

// --shaders: the pair is read from the folder, wherever the program runs, and
// live editing watches the files there, naming them as opened.
using ShadersFolder = LaunchedProgram;

TEST_F(ShadersFolder, IsReadAndWatched)
{
    TempFolder shaders, dir;
    copyShaderPair(shaders.path);
    ProgramClock clock(1.0);
    launch(linuxBuild({"--shaders", shaders.path}), dir.path,
           {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}}, "/dev/null", dir / "err");
    ASSERT_NE(win, 0u);

    // The sphere as the folder's pair draws it at that time.
    ASSERT_EQ(runProgram(linuxBuild({"--shaders", shaders.path, "--screenshot", shaders / "shot.png",
                                     "--time", "1"}),
                         dir.path)
                  .status,
              0);
    Screenshot expected = readPng(shaders / "shot.png");
    ASSERT_EQ(expected.width, 640);
    EXPECT_TRUE(eventually(20.0, [&] { return capture(win).pixels == expected.pixels; }))
        << "the window does not show the folder's pair";

    writeFile(shaders / "Tessaglowtest5.frag", badFragment);
    const std::regex named("(^|\n)" + shaders.path + "/Tessaglowtest5\\.frag:3:[0-9]+: error: ");
    double now = 1.0;
    bool noticed = false;
    for (int step = 0; step < 40 && !noticed; step++) {
        clock.set(now += 0.05);
        clock.waitFrames(3);
        noticed = std::regex_search(fileText(dir / "err"), named);
    }
    EXPECT_TRUE(noticed) << "the change in the folder was not built, or not named as opened:\n"
                         << fileText(dir / "err");
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// A start far from zero (where a double keeps only multiples of 16 s) moves
// the scene's clock alone: the title's rate and live editing go on by the
// real clock, within their usual second or so.
using FarStart = LaunchedProgram;

TEST_F(FarStart, KeepsTheTitleAndLiveEditingOnTheRealClock)
{
    TempFolder shaders, dir;
    copyShaderPair(shaders.path);
    launch(linuxBuild({"--shaders", shaders.path, "--time", "1e17"}), dir.path, {}, "/dev/null", dir / "err");
    ASSERT_NE(win, 0u);
    std::string title;
    EXPECT_TRUE(eventually(5.0, [&] { return shownRate(title = windowTitle(win)) > 0; })) << title;

    writeFile(shaders / "Tessaglowtest5.frag", badFragment);
    const std::regex named("(^|\n)" + shaders.path + "/Tessaglowtest5\\.frag:3:[0-9]+: error: ");
    EXPECT_TRUE(eventually(5.0, [&] { return std::regex_search(fileText(dir / "err"), named); }))
        << "the changed pair was not rebuilt:\n"
        << fileText(dir / "err");
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// A window resized beyond what the GL draws (16384 pixels a side with
// llvmpipe) is drawn in its lower left corner, as large as the GL draws, the
// rest clear; the program goes on.
using ResizedWindow = LaunchedProgram;

// The window's pixels from (x, y), `width` x `height` of them, the window
// moved so that they are on the screen; none when they cannot be read.
Screenshot shownArea(Window w, int x, int y, int width, int height)
{
    Display* dpy = testDisplay();
    XMoveWindow(dpy, w, -x, -y);
    XSync(dpy, False);
    Screenshot area;
    if (XImage* img = XGetImage(dpy, w, x, y, width, height, AllPlanes, ZPixmap)) {
        area.width = width;
        area.height = height;
        for (int j = 0; j < height; j++)
            for (int i = 0; i < width; i++)
                area.pixels.push_back(XGetPixel(img, i, j) & 0xFFFFFF);
        XDestroyImage(img);
    }
    return area;
}

TEST_F(ResizedWindow, BeyondTheGLsLimitIsDrawnClipped)
{
    launch(linuxBuild({"--shaders", NOISESPHERE_DATA_DIR}), NOISESPHERE_DATA_DIR);
    ASSERT_NE(win, 0u);
    const int width = 20000, height = 200, drawn = 16384;
    XResizeWindow(testDisplay(), win, width, height);
    XSync(testDisplay(), False);
    auto background = [](std::uint32_t px) { return (px >> 8) == 0x001A; };

    // The sphere in the middle of the part drawn, and round: the projection
    // is the drawn part's, not the window's.
    Screenshot middle;
    auto sphereShown = [&] {
        middle = shownArea(win, drawn / 2 - 150, 0, 300, height);
        return middle.width == 300 && !background(middle.at(150, height / 2)) && background(middle.at(0, 0));
    };
    ASSERT_TRUE(eventually(20.0, sphereShown)) << "no sphere in the middle of the drawn part";
    int across = 0, down = 0;
    for (int x = 0; x < 300; x++)
        across += !background(middle.at(x, height / 2));
    for (int y = 0; y < height; y++)
        down += !background(middle.at(150, y));
    EXPECT_NEAR(across, down, 0.05 * down) << "the sphere is not round";

    // Beyond the drawn part, the clear colour (a part not drawn at all would
    // be black).
    for (int x : {drawn - 100, width - 300})
        EXPECT_TRUE(eventually(5.0, [&] {
            Screenshot beyond = shownArea(win, x, 0, 300, height);
            return beyond.width == 300 && std::all_of(beyond.pixels.begin(), beyond.pixels.end(), background);
        })) << x;
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

}  // namespace
