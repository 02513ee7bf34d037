// The real binary's command line: help, the version and bad command lines
// (none of which opens a window), a window that cannot open, the benchmark's
// report and its JSON, the modes for scripts stopping at a pair that does not
// build, and a shader folder read and watched.
#include <gtest/gtest.h>

#include "programclock.h"
#include "shaderfixtures.h"
#include "files.h"
#include "launched.h"
#include "titles.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/keysym.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Without a display, a program that tried to open a window would end with
// status 1 and say so: a status of 0 or 2 shows that it never tried.
const std::map<std::string, std::string> noDisplay{{"DISPLAY", ""}};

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
    bad("UnknownOption", {"--speed"}, "The following argument was not expected: --speed"),
    bad("StrayArgument", {"shot.png"}, "The following argument was not expected: shot.png"),
    bad("MissingValue", {"--size"}, "--size: .*missing"),
    bad("SizeWithoutHeight", {"--size", "640"}, "--size: expected WIDTHxHEIGHT .*'640'"),
    bad("SizeZero", {"--size", "0x480"}, "--size: expected WIDTHxHEIGHT .*'0x480'"),
    bad("SizeNegative", {"--size", "640x-480"}, "--size: expected WIDTHxHEIGHT .*'640x-480'"),
    bad("SizeNotANumber", {"--size", "wide"}, "--size: expected WIDTHxHEIGHT .*'wide'"),
    bad("SizeTooLarge", {"--size", "40000x480"}, "--size: expected WIDTHxHEIGHT .*'40000x480'"),
    bad("TimeNegative", {"--time", "-1"}, "--time: expected seconds from 0 up, not '-1'"),
    bad("TimeNotANumber", {"--time", "nan"}, "--time: expected seconds from 0 up, not 'nan'"),
    bad("BenchmarkZero", {"--benchmark", "0"}, "--benchmark: expected seconds above 0, not '0'"),
    bad("BenchmarkNegative", {"--benchmark", "-5"}, "--benchmark: expected seconds above 0, not '-5'"),
    bad("BenchmarkNotANumber", {"--benchmark", "long"}, "--benchmark: expected seconds above 0, not 'long'"),
    bad("FramesZero", {"--capture", "out", "--frames", "0"}, "--frames: expected a number of frames above 0, .*"),
    bad("FramesNotWhole", {"--capture", "out", "--frames", "2.5"}, ".*--frames.*2\\.5.*"),
    bad("RateZero", {"--capture", "out", "--frames", "2", "--fps", "0"}, "--fps: expected .* above 0, not '0'"),
    bad("RateNegative", {"--capture", "out", "--frames", "2", "--fps", "-30"}, "--fps: expected .*, not '-30'"),
    bad("CaptureWithoutFrames", {"--capture", "out"}, "--capture requires --frames"),
    bad("FramesWithoutCapture", {"--frames", "3"}, "--frames requires --capture"),
    bad("ResultsWithoutBenchmark", {"--results", "r.json"}, "--results requires --benchmark"),
    bad("TwoModes", {"--benchmark", "1", "--screenshot", "a.png"}, "--(benchmark|screenshot) excludes --.*"),
    bad("FullScreenWithSize", {"--fullscreen", "--size", "800x600"}, "--(size|fullscreen) excludes --.*"),
    bad("OptionTwice", {"--time", "1", "--time", "2"}, "--time: .*"),
    bad("ShadersFolderMissing", {"--shaders", "no/such/folder"}, "--shaders: .*no/such/folder")),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });
// clang-format on

// What --help must show: every option, and an example of each but help and
// version themselves.
TEST(Help, NamesEveryOptionWithAnExample)
{
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild({"--help"}), dir.path, noDisplay);
    ASSERT_EQ(run.status, 0);
    for (const char* option :
         {"--help", "--version", "--shaders", "--size", "--fullscreen", "--vsync", "--time", "--benchmark",
          "--results", "--screenshot", "--capture", "--frames", "--fps"}) {
        EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("\n +(-h,)?") + option + "[ \n]")))
            << option << " is not listed";
        if (std::string(option) != "--help" && std::string(option) != "--version") {
            EXPECT_TRUE(std::regex_search(
                run.out, std::regex(std::string("\n +noisesphere [^\n]*") + option + "[ \n]")))
                << option << " has no example";
        }
    }
    for (const char* key : {"renderer", "swap interval", "frames", "fps", "frame ms", "p99"})
        EXPECT_NE(run.out.find(key), std::string::npos) << "the report's " << key << " is not explained";
}

// No window: the window library's reason, on one line, and status 1, before
// any shader file is read; in a mode for scripts too.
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
    NoWindowCase{"NoDisplayForAScreenshot", noDisplay, {"--screenshot", "shot.png"}, missingDisplay},
    // The library starts, but no GL context can be made: Mesa says why on its
    // own lines first.
    NoWindowCase{"NoGLDriver", {{"LIBGL_DRIVERS_PATH", "/nonexistent"}}, {},
                 "(libGL[^\n]*\n)*noisesphere: cannot open a window: GLX: [^\n]+\n"}),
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

TEST(Benchmark, ReportsItsKeysAndTheSameAsJson)
{
    startPrivateXServer();
    TempFolder dir;
    ProgramRun run =
        runProgram(linuxBuild({"--benchmark", "1", "--results", dir / "results.json"}), NOISESPHERE_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = reportLines(run.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : lines)
        keys.push_back(key);
    ASSERT_EQ(keys, (std::vector<std::string>{"renderer", "version", "size", "swap interval", "frames",
                                              "seconds", "fps", "frame ms"}))
        << run.out;
    std::map<std::string, std::string> report(lines.begin(), lines.end());
    EXPECT_EQ(report["size"], "640x480");
    EXPECT_EQ(report["swap interval"], "0");
    EXPECT_TRUE(std::regex_match(report["frames"], std::regex("[1-9][0-9]*"))) << report["frames"];
    EXPECT_TRUE(std::regex_match(report["seconds"], std::regex(R"([0-9]+\.[0-9]{2})"))) << report["seconds"];
    EXPECT_TRUE(std::regex_match(report["fps"], std::regex(R"([0-9]+\.[0-9])"))) << report["fps"];
    std::smatch ms;
    ASSERT_TRUE(std::regex_match(report["frame ms"], ms,
                                 std::regex(R"(min ([0-9.]+) median ([0-9.]+) p99 ([0-9.]+) max ([0-9.]+))")))
        << report["frame ms"];

    nlohmann::json results = nlohmann::json::parse(fileText(dir / "results.json"));
    std::vector<std::string> jsonKeys;
    for (const auto& item : results.items())
        jsonKeys.push_back(item.key());
    std::sort(jsonKeys.begin(), jsonKeys.end());
    EXPECT_EQ(jsonKeys, (std::vector<std::string>{"fps", "frame_ms", "frames", "height", "renderer",
                                                  "seconds", "swap_interval", "vendor", "version", "width"}));
    EXPECT_EQ(results["renderer"], report["renderer"]);
    EXPECT_EQ(results["version"], report["version"]);
    EXPECT_NE(results["vendor"].get<std::string>(), "");
    EXPECT_EQ(results["width"], 640);
    EXPECT_EQ(results["height"], 480);
    EXPECT_EQ(results["swap_interval"], 0);
    int frames = results["frames"];
    double seconds = results["seconds"], fps = results["fps"];
    EXPECT_EQ(std::to_string(frames), report["frames"]);
    EXPECT_EQ(fixed(seconds, 2), report["seconds"]);
    EXPECT_EQ(fixed(fps, 1), report["fps"]);
    const nlohmann::json& frameMs = results["frame_ms"];
    double min = frameMs["min"], median = frameMs["median"], p99 = frameMs["p99"], max = frameMs["max"];
    EXPECT_EQ(fixed(min, 2), ms[1].str());
    EXPECT_EQ(fixed(median, 2), ms[2].str());
    EXPECT_EQ(fixed(p99, 2), ms[3].str());
    EXPECT_EQ(fixed(max, 2), ms[4].str());

    // The figures hang together: the asked-for second at least, fps as
    // frames over seconds, and frames timed from swap to swap, so that they
    // add up to the seconds.
    EXPECT_GE(seconds, 1.0);
    EXPECT_DOUBLE_EQ(fps, frames / seconds);
    EXPECT_LE(min, median);
    EXPECT_LE(median, p99);
    EXPECT_LE(p99, max);
    EXPECT_LE(frames * min, seconds * 1000.0 + 1e-6);
    EXPECT_GE(frames * max, seconds * 1000.0 - 1e-6);
}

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
    EXPECT_EQ(report["swap interval"], "1");
    nlohmann::json results = nlohmann::json::parse(fileText(dir / "results.json"));
    EXPECT_EQ(results["width"], 320);
    EXPECT_EQ(results["height"], 240);
    EXPECT_EQ(results["swap_interval"], 1);
}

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

TEST(Benchmark, AResultsFileThatCannotBeWrittenIsNamed)
{
    startPrivateXServer();
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild({"--shaders", NOISESPHERE_DATA_DIR, "--benchmark", "0.2",
                                            "--results", "missing/results.json"}),
                                dir.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(reportLines(run.out).size(), 8u) << run.out;
    EXPECT_EQ(run.err, "noisesphere: cannot write missing/results.json: No such file or directory\n");
    EXPECT_TRUE(fs::is_empty(dir.path));
}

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

}  // namespace
