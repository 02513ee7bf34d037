// The Windows build under Wine, by what it draws and says: a frozen frame and
// a screenshot against the Linux build's at the same time, the command line
// and the benchmark's report, a live edit's panel and the frame it gives
// back, and keys by the letter they type.
//
// Run by scripts/test-windows.sh (see windowsprogram.h).
#include <gtest/gtest.h>

#include "windowsprogram.h"
#include "programclock.h"
#include "shaderfixtures.h"
#include "files.h"
#include "pictures.h"
#include "launched.h"
#include "winetrace.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/keysym.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// How far apart two pictures of the same size are.
struct Difference {
    int differing = 0;  // pixels with any channel off
    int beyondTwo = 0;  // pixels with a channel off by more than 2 of 255
    int largest = 0;    // the largest channel difference
};

Difference difference(const Screenshot& a, const Screenshot& b)
{
    Difference d;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); i++) {
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst = std::max(worst,
                             std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF)));
        d.differing += worst > 0;
        d.beyondTwo += worst > 2;
        d.largest = std::max(d.largest, worst);
    }
    return d;
}

// Both builds draw with Mesa's llvmpipe, so the same pair in the same state
// gives the same picture. The Windows build's clock cannot be set: it is
// frozen with S and X, and the spin and the time it froze at are read from
// Wine's GL trace. The Linux build, on an exact clock, is then frozen at the
// same two.
TEST_F(WindowsProgram, FrozenFrameMatchesTheLinuxBuildsAtTheSameTime)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    startExe(dir.path, {{"WINEDEBUG", "-all,+opengl"}});
    waitForRate();
    Screenshot windows = freeze();
    ASSERT_FALSE(windows.pixels.empty()) << "S and X did not freeze the picture";
    std::string trace = fileText(err);
    EXPECT_EQ(pressEscapeAndWait(30.0), 0);

    Traced frozen = lastTraced(trace);
    double seconds = frozen.time;
    ASSERT_GT(seconds, 0) << "no time sent in the trace";
    ASSERT_GE(frozen.spin, 0) << "no spin in the trace";

    // The Linux build is brought to the same state with the same keys: the
    // spin frozen at the Windows build's animation time, then the time feed
    // frozen at the time it last sent.
    ProgramClock clock(frozen.spin / 45.0);
    launch(linuxBuild(), dir.path, {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}});
    ASSERT_NE(win, 0u);
    Window linuxWin = win;
    ASSERT_TRUE(eventually(20.0, [&] { return sphereDrawn(capture(linuxWin)) > 20000; }))
        << "no sphere from the Linux build";
    focusWindow(linuxWin);
    holdKeys({XK_x}, 0.2, 0.1);
    clock.set(seconds);
    sleepSeconds(0.2);
    holdKeys({XK_s}, 0.2, 0.1);
    Screenshot linux = capture(linuxWin);
    // A control: both switched on again 10 ms later, about three of the
    // Windows build's frames.
    clock.set(seconds + 0.01);
    holdKeys({XK_a, XK_z}, 0.2, 0.1);
    Screenshot later = capture(linuxWin);
    endNow();

    ASSERT_EQ(windows.width, linux.width);
    ASSERT_EQ(windows.height, linux.height);
    ASSERT_GT(sphereDrawn(windows), 20000) << "no sphere from the Windows build";
    ASSERT_GT(sphereDrawn(linux), 20000) << "no sphere from the Linux build";
    Difference d = difference(windows, linux), control = difference(later, linux);
    std::printf("At %.6f s: %d of %zu pixels differ, %d by more than 2, largest channel difference %d; "
                "10 ms later: %d, %d by more than 2\n",
                seconds, d.differing, linux.pixels.size(), d.beyondTwo, d.largest, control.differing,
                control.beyondTwo);
    // The two builds' times agree to the trace's six decimals: rounding
    // moves a channel by one here and there, and more in a few pixels where
    // the noise is steep. Ten milliseconds apart moves far more.
    const int limit = int(linux.pixels.size() / 10000);  // 0.01 % of the frame
    if (d.beyondTwo > limit) {
        savePng(windows, keptForALook("noisesphere_windows_frame.png"));
        savePng(linux, keptForALook("noisesphere_linux_frame.png"));
    }
    EXPECT_LE(d.beyondTwo, limit);
    EXPECT_LT(d.differing, int(linux.pixels.size() / 20));
    EXPECT_GT(control.beyondTwo, 10 * limit) << "the comparison cannot tell 10 ms apart";
}

// The Windows build run to its end under Wine, with `args`, in `dir`.
ProgramRun runWindowsProgram(const fs::path& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"wine", windowsExe};
    command.insert(command.end(), args.begin(), args.end());
    ProgramRun run =
        runProgram(command, dir.string(), {{"WINEDEBUG", "-all"}, {"TMPDIR", wineTemporaryFolder()}}, 120.0);
    // The runtime writes text with Windows line ends.
    for (std::string* text : {&run.out, &run.err})
        *text = std::regex_replace(*text, std::regex("\r\n"), "\n");
    return run;
}

TEST_F(WindowsProgram, CommandLineVersionAndABadOne)
{
    TempFolder dir;
    ProgramRun version = runWindowsProgram(dir.path, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "noisesphere " NOISESPHERE_VERSION "\n");
    ProgramRun bad = runWindowsProgram(dir.path, {"--size", "0x480"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(
        bad.err,
        "noisesphere: --size: expected WIDTHxHEIGHT in pixels, each from 1 to 32767, or 720p, 1080p, 1440p, "
        "2160p or 4k, not '0x480'\n"
        "Try 'noisesphere --help' for more information.\n");
}

// A screenshot needs no frozen state: both builds draw the frame at exactly
// the time asked for, with the same llvmpipe, so the pictures are the same
// to the last bit; 10 ms later differs in tens of thousands of pixels.
TEST_F(WindowsProgram, ScreenshotMatchesTheLinuxBuildsAtTheSameTime)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    ProgramRun windowsRun = runWindowsProgram(dir.path, {"--screenshot", "windows.png", "--time", "3.5"});
    ASSERT_EQ(windowsRun.status, 0) << windowsRun.err;
    ProgramRun linuxRun = runProgram(linuxBuild({"--screenshot", "linux.png", "--time", "3.5"}), dir.path);
    ASSERT_EQ(linuxRun.status, 0) << linuxRun.err;
    ProgramRun laterRun = runProgram(linuxBuild({"--screenshot", "later.png", "--time", "3.51"}), dir.path);
    ASSERT_EQ(laterRun.status, 0) << laterRun.err;

    Screenshot windows = readPng(dir / "windows.png");
    Screenshot linux = readPng(dir / "linux.png");
    Screenshot later = readPng(dir / "later.png");
    ASSERT_EQ(windows.width, 640);
    ASSERT_EQ(windows.height, 480);
    ASSERT_GT(sphereDrawn(windows), 20000) << "no sphere from the Windows build";
    Difference d = difference(windows, linux), control = difference(later, linux);
    std::printf("Screenshots at 3.5 s: %d of %zu pixels differ, largest channel difference %d; "
                "10 ms later: %d\n",
                d.differing, linux.pixels.size(), d.largest, control.differing);
    EXPECT_EQ(d.differing, 0);
    EXPECT_GT(control.differing, 1000) << "the comparison cannot tell 10 ms apart";
}

// An output replaces a file whole through a temporary that does not stay, is
// written directly to a device, and refuses a folder.
TEST_F(WindowsProgram, ScreenshotReplacesAFileWritesNulAndRefusesAFolder)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    std::vector<std::string> pair;
    for (const auto& entry : fs::directory_iterator(dir.path))
        pair.push_back(entry.path().filename().string());
    writeFile(dir / "shot.png", "an old picture");

    ProgramRun replaced = runWindowsProgram(dir.path, {"--screenshot", "shot.png", "--time", "3.5"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(readPng(dir / "shot.png").width, 640) << "shot.png is no whole picture";
    ProgramRun discarded = runWindowsProgram(dir.path, {"--screenshot", "NUL", "--time", "3.5"});
    EXPECT_EQ(discarded.status, 0) << discarded.err;
    ProgramRun folder = runWindowsProgram(dir.path, {"--screenshot", ".", "--time", "3.5"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "noisesphere: cannot write .: Is a directory\n");

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path))
        left.push_back(entry.path().filename().string());
    pair.push_back("shot.png");
    std::sort(pair.begin(), pair.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, pair) << "a temporary, or a file named NUL, was left";
}

// A capture in two parts, one after the other into one folder (the second
// finds the first's description and checks it), gives the files of one run;
// and the Windows build refuses a folder of another capture.
TEST_F(WindowsProgram, CaptureInTwoPartsEqualsOneRun)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    std::vector<std::string> capture = {"--size", "320x240", "--frames", "8", "--fps", "12", "--time", "2"};
    auto run = [&](const std::string& folder, std::vector<std::string> more) {
        std::vector<std::string> args = {"--capture", folder};
        args.insert(args.end(), capture.begin(), capture.end());
        args.insert(args.end(), more.begin(), more.end());
        return runWindowsProgram(dir.path, args);
    };
    ProgramRun one = run("one", {});
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* range : {"0-4", "5-7"}) {
        ProgramRun part = run("parts", {"--frame-range", range});
        ASSERT_EQ(part.status, 0) << range << ": " << part.err;
        EXPECT_EQ(part.err, "") << range;
    }
    std::map<std::string, std::string> parts = filesUnder(dir / "parts"), whole = filesUnder(dir / "one");
    EXPECT_EQ(parts.size(), 9u);
    EXPECT_TRUE(parts == whole) << "the two parts' folder differs from one run's";

    ProgramRun other = runWindowsProgram(dir.path, {"--capture", "one", "--frames", "8"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err,
              "noisesphere: one holds frames of another capture (size 320x240, not 640x480; time 2.0, not "
              "0.0; fps 12.0, not 60.0); --overwrite replaces them\n");
}

TEST_F(WindowsProgram, BenchmarkReportsOnARedirectedStandardOutput)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    ProgramRun run = runWindowsProgram(dir.path, {"--benchmark", "1", "--results", "results.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    static const std::regex report("program: noisesphere [^\n]+\n"
                                   "date: [0-9-]+T[0-9:]+Z\n"
                                   "command line: [^\n]+ --benchmark 1 --results results\\.json\n"
                                   "context: window\n"
                                   "renderer: (.+)\n"
                                   "gl version: .+\n"
                                   "vendor: .+\n"
                                   "vertex shader: Tessaglowtest5\\.vert\n"
                                   "fragment shader: Tessaglowtest5\\.frag\n"
                                   "shader pair: [0-9a-f]{16}\n"
                                   "build ms: [0-9]+\\.[0-9]{2}\n"
                                   "size: 640x480\n"
                                   "target: window\n"
                                   "swap interval: 0\n"
                                   "rounds: 1\n"
                                   "round 1: frames [0-9]+ seconds [0-9.]+ fps [0-9.]+ median ms [0-9.]+\n"
                                   "median fps: [0-9.]+\n"
                                   "frames: ([1-9][0-9]*)\n"
                                   "seconds: [0-9]+\\.[0-9]{2}\n"
                                   "fps: [0-9]+\\.[0-9]\n"
                                   "frame ms: min [0-9.]+ median [0-9.]+ p99 [0-9.]+ max [0-9.]+\n"
                                   "cpu ms per frame: user ([0-9.]+) system [0-9.]+\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(run.out, m, report)) << run.out;
    nlohmann::json results = nlohmann::json::parse(fileText(dir / "results.json"));
    EXPECT_EQ(results["renderer"], m[1].str());
    EXPECT_EQ(results["frames"], std::stoi(m[2].str()));
    EXPECT_EQ(results["width"], 640);
    // GetProcessTimes counts the drawing's CPU time.
    EXPECT_GT(std::stod(m[3].str()), 0.0) << run.out;
}

// Off screen, the Windows build draws with its hidden window into a
// framebuffer object at exactly the size asked for.
TEST_F(WindowsProgram, OffScreenBenchmarkDrawsAtTheSizeAskedFor)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    ProgramRun run = runWindowsProgram(dir.path, {"--benchmark", "1", "--offscreen", "--size", "320x240"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\nsize: 320x240\ntarget: off-screen\n"))) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\nframes: [1-9][0-9]*\n"))) << run.out;
}

// Live editing in the Windows build: a broken save shows no box, writes the
// compiler-form lines to the standard error it was started with, and puts the
// panel over the top of the frozen picture; the mended save gives the same
// picture back, pixel for pixel.
TEST_F(WindowsProgram, ABrokenSaveShowsThePanelAndTheMendedOneTheSameFrame)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    fs::path fragment = dir / "Tessaglowtest5.frag";
    std::string goodText = fileText(fragment.string());
    startExe(dir.path, {{"WINEDEBUG", "-all"}});
    waitForRate();
    Screenshot good = freeze();
    ASSERT_FALSE(good.pixels.empty()) << "S and X did not freeze the picture";

    std::string broken = std::regex_replace(goodText, std::regex("vec3 N = normalize\\(eyeNormal\\);"),
                                            "vec3 N = normalize(eyeNormal) oops;");
    ASSERT_NE(broken, goodText);
    std::ofstream(fragment, std::ios::binary) << broken;
    // One mistake, one error: the compile log's line, and nothing of the
    // link and uniforms that fail with it.
    const std::regex compileError(R"((^|\n)Tessaglowtest5\.frag:\d+:\d+: error: )");
    ASSERT_TRUE(eventually(20.0, [&] { return std::regex_search(fileText(err), compileError); }))
        << "no failure on standard error: " << fileText(err);
    EXPECT_EQ(fileText(err).find("Binding error"), std::string::npos) << fileText(err);
    EXPECT_EQ(windowsOf(pid).size(), 1u) << "a box came up for the broken save";

    // The panel, over the top third only.
    Screenshot withPanel;
    ASSERT_TRUE(eventually(10.0, [&] { return (withPanel = capture(win)).pixels != good.pixels; }))
        << "no panel over the picture";
    int lowest = lowestChangedRow(withPanel, good);
    EXPECT_LT(lowest, withPanel.height / 3) << "the picture changed below the panel";

    std::ofstream(fragment, std::ios::binary) << goodText;
    EXPECT_TRUE(eventually(20.0, [&] { return capture(win).pixels == good.pixels; }))
        << "the mended save did not give the same picture back";
    EXPECT_EQ(windowsOf(pid).size(), 1u);
    EXPECT_EQ(pressEscapeAndWait(30.0), 0);
}

// Under a French layout the letters sit elsewhere: a where US has q, z where
// US has w (s and x stay). Each key acts by the letter it types, which shows
// in the picture: frozen while both switches are off, moving once one is on.
TEST_F(WindowsProgram, KeysActByTheLetterTheyTypeUnderAFrenchLayout)
{
    setKeyboardLayout("fr");
    struct ResetLayout {
        ~ResetLayout() { setKeyboardLayout("us"); }
    } resetLayout;
    TempFolder dir;
    copyShaderPair(dir.path);
    startExe(dir.path);
    waitForRate();
    focusProgram();

    auto frozen = [&] {
        Screenshot before = capture(win);
        sleepSeconds(0.3);
        return capture(win).pixels == before.pixels;
    };

    holdKeys({XK_s});
    holdKeys({XK_x});
    EXPECT_TRUE(frozen()) << "s and x did not freeze the picture";
    holdKeys({XK_q});  // on the key where US has a
    holdKeys({XK_w});  // on the key where US has z
    EXPECT_TRUE(frozen()) << "a key acted by its place, not its letter";
    holdKeys({XK_a});
    EXPECT_FALSE(frozen()) << "a did not switch the time feed on";
    holdKeys({XK_s});
    EXPECT_TRUE(frozen());
    holdKeys({XK_z});
    EXPECT_FALSE(frozen()) << "z did not switch the animation on";
    EXPECT_EQ(pressEscapeAndWait(30.0), 0);
}

}  // namespace
