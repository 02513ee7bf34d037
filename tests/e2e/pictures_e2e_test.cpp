// Pictures from the real binary: screenshots and captures drawn off screen at
// exact times, compared byte for byte with each other and pixel for pixel with
// the frame the running program shows at that clock (the exact clock,
// preloaded); the same bytes drawn without a window system; sizes, larger than
// the screen too; the P key; the time keys (Space, the arrows, Home); and
// files that cannot be written.
#include <gtest/gtest.h>

#include "programclock.h"
#include "shaderfixtures.h"
#include "files.h"
#include "pictures.h"
#include "launched.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A screenshot of the pair in data/, made in `dir`; its PNG file's bytes.
std::string screenshot(const TempFolder& dir, const std::string& name, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--shaders", NOISESPHERE_DATA_DIR, "--screenshot", name});
    ProgramRun run = runProgram(linuxBuild(args), dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return fileText(dir / name);
}

// The running program in a folder of its own, drawing data/'s pair on a clock
// the test sets.
class RunningProgram : public LaunchedProgram {
protected:
    TempFolder dir;
    ProgramClock clock{0.0};

    void startAt(double seconds, std::vector<std::string> args = {})
    {
        clock.set(seconds);
        args.insert(args.begin(), {"--shaders", NOISESPHERE_DATA_DIR});
        launch(linuxBuild(args), dir.path,
               {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}}, "/dev/null",
               dir / "stderr.txt");
        if (win)
            focusWindow(win);
    }
    // Whether the window shows `expected` within a good many frames.
    bool shows(const Screenshot& expected, const char* what)
    {
        Screenshot now;
        for (int k = 0; k < 50; k++) {
            clock.waitFrames(2);
            if ((now = capture(win)).pixels == expected.pixels)
                return true;
        }
        savePng(expected, keptForALook(std::string("pictures_") + what + "_expected.png"));
        savePng(now, keptForALook(std::string("pictures_") + what + "_shown.png"));
        return false;
    }
    void TearDown() override
    {
        pressKeysym(XK_p, false);
        LaunchedProgram::TearDown();
    }
};

TEST_F(RunningProgram, ScreenshotsAtOneTimeAreTheSameBytesAndTheFrameShownAtThatClock)
{
    TempFolder shots;
    std::string first = screenshot(shots, "first.png", {"--time", "4.5"});
    std::string second = screenshot(shots, "second.png", {"--time", "4.5"});
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second) << "two screenshots at the same time differ";
    Screenshot expected = readPng(shots / "first.png");
    ASSERT_EQ(expected.width, 640);
    ASSERT_EQ(expected.height, 480);
    EXPECT_NE(screenshot(shots, "later.png", {"--time", "4.6"}), first)
        << "the picture does not follow the time";

    startAt(4.5);
    EXPECT_TRUE(shows(expected, "at_4_5")) << "the running program shows another frame at 4.5 s";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(RunningProgram, TimeStartsTheRunningProgramsClockThere)
{
    TempFolder shots;
    screenshot(shots, "shot.png", {"--time", "7.25"});
    Screenshot expected = readPng(shots / "shot.png");
    ASSERT_EQ(expected.width, 640);

    startAt(0.0, {"--time", "7.25"});  // the window library's clock stays at 0
    EXPECT_TRUE(shows(expected, "time_7_25")) << "--time 7.25 did not start the clock at 7.25 s";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(RunningProgram, AWindowOfTheAskedForSizeShowsTheScreenshotOfThatSize)
{
    TempFolder shots;
    screenshot(shots, "small.png", {"--time", "3", "--size", "320x240"});
    Screenshot expected = readPng(shots / "small.png");
    ASSERT_EQ(expected.width, 320);
    ASSERT_EQ(expected.height, 240);

    startAt(3.0, {"--size", "320x240"});
    EXPECT_TRUE(shows(expected, "size_320x240"));
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(RunningProgram, PictureKeySavesTheFrameShownOncePerPress)
{
    TempFolder shots;
    std::string expected = screenshot(shots, "shot.png", {"--time", "6"});
    startAt(6.0);
    ASSERT_TRUE(shows(readPng(shots / "shot.png"), "before_p"));

    const std::regex pictureName(R"(noisesphere-[0-9]{8}-[0-9]{6}-[0-9]{3}\.png)");
    auto saved = [&] {
        std::vector<std::string> names;
        for (const std::string& name : filesIn(dir.path))
            if (std::regex_match(name, pictureName))
                names.push_back(name);
        return names;
    };
    auto press = [&] {
        pressKeysym(XK_p, true);
        clock.waitFrames(10);  // held for many frames: still one press
        pressKeysym(XK_p, false);
        clock.waitFrames(3);
    };

    press();
    std::vector<std::string> names = saved();
    ASSERT_EQ(names.size(), 1u) << "held for ten frames, P did not save exactly one picture";
    EXPECT_EQ(fileText(dir / names[0]), expected) << "the saved picture is not the frame shown";
    EXPECT_NE(fileText(dir / "stderr.txt").find("noisesphere: saved " + names[0] + "\n"), std::string::npos)
        << fileText(dir / "stderr.txt");

    press();
    EXPECT_EQ(saved().size(), 2u) << "a second press did not save a second picture";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// The pixels where `a` and `b` differ: how many, and the topmost row.
struct Difference {
    int pixels = 0, top = -1;
};

Difference difference(const Screenshot& a, const Screenshot& b)
{
    Difference d;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            if (a.at(x, y) != b.at(x, y)) {
                d.pixels++;
                if (d.top < 0)
                    d.top = y;
            }
    return d;
}

// The note's band: its 12-pixel line and 4 pixels of margin above and below.
const int noteBand = 20;

// P says what it saved in a note along the bottom edge, drawn after the
// picture was read, so not in it, and gone after some two seconds.
TEST_F(RunningProgram, PictureKeyShowsANoteAlongTheBottomThatIsNotInThePicture)
{
    TempFolder shots;
    std::string expected = screenshot(shots, "shot.png", {"--time", "6"});
    screenshot(shots, "later.png", {"--time", "7.5"});
    screenshot(shots, "gone.png", {"--time", "9"});
    startAt(6.0);
    ASSERT_TRUE(shows(readPng(shots / "shot.png"), "before_note"));

    pressKeysym(XK_p, true);
    clock.waitFrames(3);
    pressKeysym(XK_p, false);
    clock.waitFrames(3);
    Difference note = difference(capture(win), readPng(shots / "shot.png"));
    EXPECT_GT(note.pixels, 200) << "no note after P";
    EXPECT_GE(note.top, 480 - noteBand) << "the note reaches above the bottom band";
    std::vector<std::string> saved;
    for (const std::string& name : filesIn(dir.path))
        if (name.rfind("noisesphere-", 0) == 0)
            saved.push_back(name);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(fileText(dir / saved[0]), expected) << "the note is in the saved picture";

    // Still there at 1.5 s, gone at 3 s: the frame then is the screenshot's.
    clock.set(7.5);
    clock.waitFrames(3);
    Difference later = difference(capture(win), readPng(shots / "later.png"));
    EXPECT_GT(later.pixels, 200) << "the note went within 1.5 s";
    EXPECT_GE(later.top, 480 - noteBand);
    clock.set(9.0);
    EXPECT_TRUE(shows(readPng(shots / "gone.png"), "note_gone")) << "the note stayed for 3 s";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// A picture that cannot be saved says why in the same place, in the failure
// colour: here the working folder is gone.
TEST_F(RunningProgram, PictureKeyThatCannotSaveShowsWhyAlongTheBottom)
{
    TempFolder shots;
    screenshot(shots, "shot.png", {"--time", "6"});
    Screenshot frame = readPng(shots / "shot.png");
    clock.set(6.0);
    launch(linuxBuild({"--shaders", NOISESPHERE_DATA_DIR}), dir.path,
           {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}}, "/dev/null",
           shots / "stderr.txt");
    focusWindow(win);
    ASSERT_TRUE(shows(frame, "before_failed_save"));
    fs::remove_all(dir.path);

    pressKeysym(XK_p, true);
    clock.waitFrames(3);
    pressKeysym(XK_p, false);
    clock.waitFrames(3);
    Screenshot shown = capture(win);
    Difference note = difference(shown, frame);
    EXPECT_GT(note.pixels, 200) << "no note after a failed save";
    EXPECT_GE(note.top, 480 - noteBand);
    int orange = 0;
    for (int y = 480 - noteBand; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            std::uint32_t px = shown.at(x, y);
            orange +=
                (px >> 16) > 200 && (px >> 8 & 0xFF) > 120 && (px >> 8 & 0xFF) < 200 && (px & 0xFF) < 100;
        }
    EXPECT_GT(orange, 50) << "the note is not in the failure colour";
    EXPECT_TRUE(std::regex_search(
        fileText(shots / "stderr.txt"),
        std::regex(R"(noisesphere: cannot write noisesphere-[0-9-]+\.png: No such file or directory)")))
        << fileText(shots / "stderr.txt");
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// The time keys, against screenshots at exact times: a double given in full,
// so that the screenshot's clock is the window's to the last bit.
std::string exactly(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", seconds);
    return text;
}

// The running program and screenshots of data/'s pair at exact times.
class TimeKeys : public RunningProgram {
protected:
    TempFolder shots;
    int taken = 0;

    Screenshot at(double seconds)
    {
        std::string name = "at_" + std::to_string(taken++) + ".png";
        screenshot(shots, name, {"--time", exactly(seconds)});
        return readPng(shots / name);
    }
    // Whether the window shows `expected` a few frames from now, when a key's
    // act is done: then, not merely at some moment since.
    bool showsNow(const Screenshot& expected)
    {
        clock.waitFrames(3);
        return capture(win).pixels == expected.pixels;
    }
};

// Space, held for many frames, pauses once: the picture stays while the real
// clock runs on, and resumes from there with no jump.
TEST_F(TimeKeys, SpacePausesTheClockAndResumesItWithoutAJump)
{
    Screenshot two = at(2.0), three = at(3.0);
    startAt(2.0);
    ASSERT_TRUE(shows(two, "before_pause"));
    holdKeys({XK_space});
    clock.set(5.0);
    EXPECT_TRUE(showsNow(two)) << "the clock ran on while paused";
    clock.set(9.0);
    EXPECT_TRUE(showsNow(two)) << "two paused frames differ";

    clock.set(5.0);
    holdKeys({XK_space});
    EXPECT_TRUE(showsNow(two)) << "the clock jumped when it resumed";
    clock.set(6.0);
    EXPECT_TRUE(showsNow(three)) << "resumed, the clock does not run from where it stood";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// While paused, Right and Left step one frame (1/60 s), a held key once;
// running, they do nothing.
TEST_F(TimeKeys, WhilePausedTheArrowsStepOneFrame)
{
    const double step = 1.0 / 60.0;
    Screenshot two = at(2.0), forward = at(2.0 + step), back = at(2.0 + step - step - step);
    startAt(2.0);
    ASSERT_TRUE(shows(two, "before_step"));
    holdKeys({XK_Right});
    EXPECT_TRUE(showsNow(two)) << "Right moved the running clock";

    holdKeys({XK_space});
    clock.set(4.0);
    holdKeys({XK_Right});
    EXPECT_TRUE(showsNow(forward)) << "Right did not step one frame";
    holdKeys({XK_Left});
    holdKeys({XK_Left});
    EXPECT_TRUE(showsNow(back)) << "Left did not step one frame back each press";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// Home takes the clock to 0, --time's start too: from there on the frames
// are those of --time 0, running or paused.
TEST_F(TimeKeys, HomeTakesTheClockToZero)
{
    Screenshot started = at(10.25), zero = at(0.0), half = at(0.5);
    startAt(3.0, {"--time", "7.25"});
    ASSERT_TRUE(shows(started, "before_home"));
    holdKeys({XK_Home});
    EXPECT_TRUE(showsNow(zero)) << "Home did not take the running clock to 0";
    clock.set(3.5);
    EXPECT_TRUE(showsNow(half)) << "after Home the clock does not run from 0";

    holdKeys({XK_space});
    clock.set(8.0);
    holdKeys({XK_Home});
    EXPECT_TRUE(showsNow(zero)) << "Home did not take the paused clock to 0";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST(Capture, FrameIIsTheScreenshotAtTPlusIOverF)
{
    startPrivateXServer();
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild({"--shaders", NOISESPHERE_DATA_DIR, "--capture", "out/run",
                                            "--frames", "3", "--fps", "4", "--time", "2"}),
                                dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(filesIn(dir / "out/run"), (std::vector<std::string>{"capture.json", "frame-00000.png",
                                                                  "frame-00001.png", "frame-00002.png"}));
    const char* times[] = {"2", "2.25", "2.5"};
    for (int i = 0; i < 3; i++) {
        std::string shot = screenshot(dir, "shot" + std::to_string(i) + ".png", {"--time", times[i]});
        EXPECT_EQ(fileText(dir / ("out/run/frame-0000" + std::to_string(i) + ".png")), shot)
            << "frame " << i << " is not the screenshot at " << times[i] << " s";
    }
    EXPECT_NE(fileText(dir / "out/run/frame-00000.png"), fileText(dir / "out/run/frame-00001.png"));
}

// Without a window system: where no display can be reached, or with
// --headless, display or not, the pictures are drawn through EGL; they are the
// same bytes as the ones drawn through the hidden window on this Xvfb, and
// with --headless the window library is not even started.
struct WithoutWindowsCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;  // the mode, as the hidden window's run has it too
    bool headless;                  // with --headless added
};

void PrintTo(const WithoutWindowsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Whether the program called glfwInit, from the dynamic linker's record of
// the calls it bound (lazily, at their first call).
// Whether the program that ran with initRecord's variables started the window
// library.
bool calledGlfwInit(const TempFolder& record)
{
    return fileText(record / "init").find("glfwInit") != std::string::npos;
}

std::map<std::string, std::string> initRecord(const TempFolder& record)
{
    return {{"LD_PRELOAD", INIT_RECORD}, {"GLFW_INIT_RECORD", record / "init"}};
}

class WithoutWindows : public testing::TestWithParam<WithoutWindowsCase> {};

TEST_P(WithoutWindows, DrawTheSameBytesAsTheHiddenWindow)
{
    const WithoutWindowsCase& c = GetParam();
    startPrivateXServer();
    TempFolder windowed, headless, windowedBindings, headlessBindings;
    std::vector<std::string> args = {"--shaders", NOISESPHERE_DATA_DIR, "--time", "3.25"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun reference = runProgram(linuxBuild(args), windowed.path, initRecord(windowedBindings));
    ASSERT_EQ(reference.status, 0) << reference.err;

    if (c.headless)
        args.push_back("--headless");
    std::map<std::string, std::string> env = c.env;
    env.merge(initRecord(headlessBindings));
    ProgramRun run = runProgram(linuxBuild(args), headless.path, env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::map<std::string, std::string> expected = filesUnder(windowed.path),
                                       drawn = filesUnder(headless.path);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(drawn.size(), expected.size());
    for (const auto& [name, bytes] : expected)
        EXPECT_TRUE(drawn[name] == bytes) << name << " is not the hidden window's picture";
    EXPECT_TRUE(calledGlfwInit(windowedBindings)) << "the record of calls shows nothing";
    if (c.headless) {
        EXPECT_FALSE(calledGlfwInit(headlessBindings)) << "--headless started the window library";
    }
}

const std::map<std::string, std::string> noDisplay{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
const std::vector<std::string> shot = {"--screenshot", "shot.png"};
const std::vector<std::string> frames = {"--capture", "frames", "--frames", "3",
                                         "--fps",     "8",      "--size",   "320x240"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WithoutWindows, testing::Values(
    WithoutWindowsCase{"ScreenshotWithoutADisplay", noDisplay, shot, false},
    WithoutWindowsCase{"CaptureWithoutADisplay", noDisplay, frames, false},
    WithoutWindowsCase{"ScreenshotWithAnUnreachableDisplay", {{"DISPLAY", ":9999"}}, shot, false},
    WithoutWindowsCase{"ScreenshotHeadlessWithADisplay", {}, shot, true},
    WithoutWindowsCase{"CaptureHeadlessWithADisplay", {}, frames, true},
    WithoutWindowsCase{"LargeScreenshotHeadless", noDisplay, {"--screenshot", "large.png", "--size", "2500x1500"},
                       true}),
    [](const testing::TestParamInfo<WithoutWindowsCase>& info) { return info.param.name; });
// clang-format on

// A name ending in .jpg or .jpeg, in any case, gives JPEG: the same picture
// as the PNG but for JPEG's own rounding, at the size asked for.
TEST(Screenshot, IsJpegWhenItsNameSaysSo)
{
    startPrivateXServer();
    TempFolder dir;
    screenshot(dir, "shot.png", {"--time", "3", "--size", "320x240"});
    Screenshot png = readPng(dir / "shot.png");
    ASSERT_EQ(png.width, 320);
    for (const char* name : {"shot.jpg", "shot.JPEG"}) {
        std::string bytes = screenshot(dir, name, {"--time", "3", "--size", "320x240"});
        ASSERT_GE(bytes.size(), 3u) << name;
        EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF") << name << " is no JPEG file";
        Screenshot jpeg = readPng(dir / name);  // stb_image reads both
        ASSERT_EQ(jpeg.width, 320) << name;
        ASSERT_EQ(jpeg.height, 240) << name;
        double error = 0;
        for (size_t i = 0; i < png.pixels.size(); i++)
            for (int shift : {0, 8, 16})
                error += std::abs(int(png.pixels[i] >> shift & 255) - int(jpeg.pixels[i] >> shift & 255));
        EXPECT_LT(error / (png.pixels.size() * 3), 2.0) << name << " is another picture";
    }
}

// Numbers are decimal: a leading 0 is no octal.
TEST(Capture, ReadsTheFrameCountInDecimal)
{
    startPrivateXServer();
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild({"--shaders", NOISESPHERE_DATA_DIR, "--capture", "out", "--frames",
                                            "010", "--size", "16x16"}),
                                dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> names = filesIn(dir / "out");
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("frame-", 0) == 0; }),
              10);
}

// The sphere's pixels and the middle of their bounding box.
struct SphereExtent {
    long pixels = 0;
    double centreX = 0, centreY = 0;
};

SphereExtent sphereExtent(const Screenshot& p)
{
    SphereExtent e;
    int left = p.width, right = -1, top = p.height, bottom = -1;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            if (!isBackground(p.at(x, y))) {
                e.pixels++;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    e.centreX = (left + right) / 2.0;
    e.centreY = (top + bottom) / 2.0;
    return e;
}

TEST(Screenshot, LargerThanTheScreenIsDrawnWhole)
{
    startPrivateXServer();
    Display* dpy = testDisplay();
    int screenWidth = DisplayWidth(dpy, DefaultScreen(dpy)),
        screenHeight = DisplayHeight(dpy, DefaultScreen(dpy));
    int width = 2 * screenWidth, height = 2 * screenHeight;
    std::string large = std::to_string(width) + "x" + std::to_string(height);
    std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);

    TempFolder dir;
    screenshot(dir, "large.png", {"--time", "3", "--size", large});
    screenshot(dir, "screen.png", {"--time", "3", "--size", screen});
    Screenshot big = readPng(dir / "large.png"), small = readPng(dir / "screen.png");
    ASSERT_EQ(big.width, width);
    ASSERT_EQ(big.height, height);
    ASSERT_EQ(small.width, screenWidth);

    // The same picture at twice the size: the sphere in the middle, four
    // times the pixels, the corners background.
    for (auto [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}})
        EXPECT_TRUE(isBackground(big.at(x, y))) << x << "," << y;
    SphereExtent b = sphereExtent(big), s = sphereExtent(small);
    ASSERT_GT(s.pixels, 10000);
    EXPECT_NEAR(double(b.pixels) / s.pixels, 4.0, 0.05);
    EXPECT_NEAR(b.centreX, width / 2.0, 2.0);
    EXPECT_NEAR(b.centreY, height / 2.0, 2.0);
}

// A name that is not a regular file is not replaced: a link leads to its
// target, which gets the picture; a FIFO and standard output get its bytes,
// in order.
TEST(Screenshot, GoesWhereTheNameLeads)
{
    startPrivateXServer();
    TempFolder dir;
    std::string expected = screenshot(dir, "expected.png", {"--time", "3"});
    ASSERT_FALSE(expected.empty());
    auto shoot = [&](const std::string& name) {
        return runProgram(
            linuxBuild({"--shaders", NOISESPHERE_DATA_DIR, "--screenshot", name, "--time", "3"}), dir.path);
    };

    fs::create_directory(dir / "real");
    fs::create_symlink("real/target.png", dir / "link.png");
    ProgramRun linked = shoot("link.png");
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.png")) << "the link was replaced";
    EXPECT_EQ(fileText(dir / "real/target.png"), expected) << "the link's target did not get the picture";

    // Held open for writing too until the program has ended, so that the
    // reader's open never waits and its read ends however the program fares.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    int held = open((dir / "fifo").c_str(), O_RDWR);
    std::string fromFifo;
    std::thread reader([&] { fromFifo = fileText(dir / "fifo"); });
    ProgramRun piped = shoot("fifo");
    close(held);
    reader.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(fromFifo, expected) << "the FIFO's reader did not get the picture";
    EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo) << "the FIFO was replaced";

    // Through a link of the test's own, so that nothing of the machine's
    // could be replaced should this go wrong.
    fs::create_symlink("/dev/stdout", dir / "stdout");
    ProgramRun output = shoot("stdout");
    EXPECT_EQ(output.status, 0) << output.err;
    EXPECT_TRUE(output.out == expected) << "standard output got " << output.out.size() << " bytes, not the "
                                        << expected.size() << " of the picture";
    EXPECT_EQ(fs::read_symlink(dir / "stdout"), "/dev/stdout");
    EXPECT_EQ(filesIn(dir.path),
              (std::vector<std::string>{"expected.png", "fifo", "link.png", "real", "stdout"}));
}

// Files that cannot be written are named with the system's reason, status 1,
// and nothing half-written is left under the final name. Run as root, so a
// missing permission cannot be shown: a full disk is a file size limit.
struct WriteCase {
    const char* name;
    std::function<void(const TempFolder&)> before;
    std::vector<std::string> args;
    bool fileSizeLimit;  // 16 KiB, with SIGXFSZ ignored: writes fail with EFBIG
    int status;
    std::string err;
    std::vector<std::string> left;  // the folder's files afterwards
    std::string shot;               // what shot.png holds afterwards ("" for a picture)
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class Writing : public testing::TestWithParam<WriteCase> {};

TEST_P(Writing, WholeOrNotAtAll)
{
    const WriteCase& c = GetParam();
    startPrivateXServer();
    TempFolder dir;
    c.before(dir);
    std::vector<std::string> args = {"--shaders", NOISESPHERE_DATA_DIR};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> command = linuxBuild(args);
    if (c.fileSizeLimit)
        command.insert(command.begin(), {"bash", "-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\""});
    ProgramRun run = runProgram(command, dir.path);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(filesIn(dir.path), c.left);
    if (!c.shot.empty()) {
        EXPECT_EQ(fileText(dir / "shot.png"), c.shot);
    } else if (fs::is_regular_file(dir / "shot.png")) {
        EXPECT_EQ(readPng(dir / "shot.png").width, 640) << "shot.png is no whole picture";
    }
}

void nothing(const TempFolder&) {}
void oldShot(const TempFolder& dir)
{
    writeFile(dir / "shot.png", "an old picture");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Writing, testing::Values(
    WriteCase{"ReplacesAnOldFile", oldShot, {"--screenshot", "shot.png"}, false, 0, "", {"shot.png"}, ""},
    WriteCase{"MissingFolder", nothing, {"--screenshot", "missing/shot.png"}, false, 1,
              "noisesphere: cannot write missing/shot.png: No such file or directory\n", {}, ""},
    WriteCase{"FolderInTheWay", [](const TempFolder& dir) { fs::create_directory(dir / "shot.png"); },
              {"--screenshot", "shot.png"}, false, 1, "noisesphere: cannot write shot.png: Is a directory\n",
              {"shot.png"}, ""},
    WriteCase{"DiskFull", oldShot, {"--screenshot", "shot.png"}, true, 1,
              "noisesphere: cannot write shot.png: File too large\n", {"shot.png"}, "an old picture"},
    WriteCase{"DiskFullInACapture", nothing, {"--capture", ".", "--frames", "2"}, true, 1,
              "noisesphere: cannot write ./frame-00000.png: File too large\n", {"capture.json"}, ""},
    WriteCase{"CaptureFolderCannotBeMade", [](const TempFolder& dir) { writeFile(dir / "frames", ""); },
              {"--capture", "frames/run", "--frames", "1"}, false, 1,
              "noisesphere: cannot make frames/run: Not a directory\n", {"frames"}, ""}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });
// clang-format on

// --size by a video format's name, in either case, or with a capital X.
TEST(Screenshot, SizeByNameOrWithACapitalX)
{
    startPrivateXServer();
    TempFolder dir;
    const struct {
        const char* size;
        int width, height;
    } sizes[] = {{"720p", 1280, 720},   {"1080p", 1920, 1080}, {"1440P", 2560, 1440},
                 {"2160p", 3840, 2160}, {"4k", 3840, 2160},    {"96X64", 96, 64}};
    for (const auto& s : sizes) {
        std::string shot = screenshot(dir, "shot.png", {"--size", s.size});
        // The PNG header's width and height, each 4 bytes big-endian.
        ASSERT_GT(shot.size(), 24u) << s.size;
        auto at = [&shot](size_t i) {
            return int(std::uint32_t((unsigned char)shot[i]) << 24 | (unsigned char)shot[i + 1] << 16 |
                       (unsigned char)shot[i + 2] << 8 | (unsigned char)shot[i + 3]);
        };
        EXPECT_EQ(at(16), s.width) << s.size;
        EXPECT_EQ(at(20), s.height) << s.size;
    }
}

}  // namespace
