// The moment a picture shows, drawn again: every PNG the real binary writes
// (a screenshot, a captured frame, P's picture in the window) carries its
// moment as PNG text, and the command it names, run by a shell, draws the same
// file, and the same moment larger at another --size. In the window the
// moment is one after S or X, on a clock the test sets (the exact clock,
// preloaded). And the pair by its files' names (--vertex, --fragment).
#include <gtest/gtest.h>

#include "programclock.h"
#include "shaderfixtures.h"
#include "files.h"
#include "launched.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string dataDir = NOISESPHERE_DATA_DIR;

// `command` as a picture's text gives it, run by the shell in `dir`, its
// first word the program under test.
ProgramRun runPictureCommand(const std::string& command, const std::string& dir)
{
    const std::string program = "noisesphere ";
    EXPECT_EQ(command.rfind(program, 0), 0u) << command;
    std::string line = "'" + linuxBuild()[0] + "' " + command.substr(program.size());
    return runProgram({"/bin/sh", "-c", line}, dir);
}

// The command with its --size swapped for `size`.
std::string atSize(const std::string& command, const std::string& size)
{
    return std::regex_replace(command, std::regex("--size [0-9]+x[0-9]+"), "--size " + size);
}

// What a picture's texts must say of its moment.
void expectMoment(const std::map<std::string, std::string>& texts, const std::string& clock,
                  const std::string& shaderTime, const std::string& animationTime)
{
    EXPECT_EQ(texts.at("Software"), "noisesphere " NOISESPHERE_VERSION);
    EXPECT_EQ(texts.at("noisesphere:size"), "640x480");
    EXPECT_EQ(texts.at("noisesphere:vertex"), dataDir + "/Tessaglowtest5.vert");
    EXPECT_EQ(texts.at("noisesphere:fragment"), dataDir + "/Tessaglowtest5.frag");
    const std::regex hash("[0-9a-f]{16}");
    EXPECT_TRUE(std::regex_match(texts.at("noisesphere:vertex-hash"), hash));
    EXPECT_TRUE(std::regex_match(texts.at("noisesphere:fragment-hash"), hash));
    EXPECT_NE(texts.at("noisesphere:vertex-hash"), texts.at("noisesphere:fragment-hash"));
    EXPECT_EQ(texts.at("noisesphere:clock"), clock);
    EXPECT_EQ(texts.at("noisesphere:shader-time"), shaderTime);
    EXPECT_EQ(texts.at("noisesphere:animation-time"), animationTime);
}

// The picture's command, run in a folder of its own, draws the same file;
// at twice the size, the same moment larger.
void expectDrawnAgain(const std::string& picture)
{
    std::map<std::string, std::string> texts = pngTexts(picture);
    ASSERT_EQ(texts.count("noisesphere:command"), 1u) << picture << " names no command";
    const std::string& command = texts["noisesphere:command"];
    TempFolder again;
    ProgramRun run = runPictureCommand(command, again.path);
    ASSERT_EQ(run.status, 0) << command << "\n" << run.err;
    EXPECT_TRUE(fileText(again / "moment.png") == fileText(picture))
        << command << " does not draw " << picture << " again";

    TempFolder larger;
    run = runPictureCommand(atSize(command, "1280x960"), larger.path);
    ASSERT_EQ(run.status, 0) << run.err;
    Screenshot big = readPng(larger / "moment.png");
    EXPECT_EQ(big.width, 1280);
    EXPECT_EQ(big.height, 960);
    std::map<std::string, std::string> bigTexts = pngTexts(larger / "moment.png");
    for (const char* key : {"noisesphere:clock", "noisesphere:shader-time", "noisesphere:animation-time"})
        EXPECT_EQ(bigTexts[key], texts[key]) << key << " at 1280x960";
}

// Pictures drawn off screen, each with the clocks it was asked for.
struct OffScreenCase {
    const char* name;
    std::vector<std::string> args;
    std::string picture;  // the file to look at
    std::string clock, shaderTime, animationTime;
};

void PrintTo(const OffScreenCase& c, std::ostream* os)
{
    *os << c.name;
}

class OffScreenMoment : public testing::TestWithParam<OffScreenCase> {};

TEST_P(OffScreenMoment, IsCarriedAndItsCommandDrawsTheSameFile)
{
    const OffScreenCase& c = GetParam();
    startPrivateXServer();
    TempFolder dir;
    std::vector<std::string> args = {"--shaders", dataDir};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runProgram(linuxBuild(args), dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    expectMoment(pngTexts(dir / c.picture), c.clock, c.shaderTime, c.animationTime);
    expectDrawnAgain(dir / c.picture);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, OffScreenMoment, testing::Values(
    OffScreenCase{"Screenshot", {"--screenshot", "shot.png", "--time", "3.3"}, "shot.png", "3.3", "3.3", "3.3"},
    // The animation clock is the scene's reduced to its period of 24 s.
    OffScreenCase{"ScreenshotLate", {"--screenshot", "shot.png", "--time", "30"}, "shot.png", "30", "30", "6"},
    OffScreenCase{"ClocksApart", {"--screenshot", "shot.png", "--time", "11", "--shader-time", "6",
                                  "--animation-time", "9"}, "shot.png", "11", "6", "9"},
    // A captured frame names its own time.
    OffScreenCase{"CaptureFrame", {"--capture", "frames", "--frames", "3", "--fps", "4", "--time", "2"},
                  "frames/frame-00002.png", "2.5", "2.5", "2.5"},
    OffScreenCase{"CaptureFrameClocksApart", {"--capture", "frames", "--frames", "2", "--fps", "4",
                                              "--shader-time", "1"}, "frames/frame-00001.png", "0.25", "1.25",
                  "0.25"}),
    [](const testing::TestParamInfo<OffScreenCase>& info) { return info.param.name; });
// clang-format on

// The clocks set apart draw another picture than --time alone, and each apart
// from the other: the noise follows --shader-time, the spin --animation-time.
TEST(ClocksApart, EachMovesItsOwnPartOfThePicture)
{
    startPrivateXServer();
    TempFolder dir;
    auto pixels = [&](const char* time, std::vector<std::string> args) {
        args.insert(args.begin(), {"--shaders", dataDir, "--screenshot", "shot.png", "--time", time});
        ProgramRun run = runProgram(linuxBuild(args), dir.path);
        EXPECT_EQ(run.status, 0) << run.err;
        return readPng(dir / "shot.png").pixels;
    };
    auto both = pixels("4", {});
    ASSERT_FALSE(both.empty());
    EXPECT_EQ(pixels("4", {"--shader-time", "4", "--animation-time", "4"}), both);
    auto noise = pixels("4", {"--shader-time", "5"});
    auto spin = pixels("4", {"--animation-time", "5"});
    EXPECT_NE(noise, both);
    EXPECT_NE(spin, both);
    EXPECT_NE(noise, spin);
    EXPECT_EQ(pixels("4", {"--shader-time", "5", "--animation-time", "5"}), pixels("5", {}));
}

// The window on the exact clock: S or X pressed at one time, P at another.
struct WindowCase {
    const char* name;
    std::vector<KeySym> keys;  // pressed at 6 s, the clock then moved on to 9 s and 11 s
    std::string shaderTime, animationTime;
};

void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowMoment : public LaunchedProgramWithParam<WindowCase> {
protected:
    TempFolder dir;
    ProgramClock clock{6.0};

    void tap(KeySym key)
    {
        pressKeysym(key, true);
        ASSERT_TRUE(clock.waitFrames(4));
        pressKeysym(key, false);
        ASSERT_TRUE(clock.waitFrames(4));
    }
    void TearDown() override
    {
        for (KeySym key : {XK_s, XK_x, XK_p})
            pressKeysym(key, false);
        LaunchedProgram::TearDown();
    }
};

TEST_P(WindowMoment, PsPictureIsDrawnAgainByTheCommandItNames)
{
    const WindowCase& c = GetParam();
    launch(linuxBuild({"--shaders", dataDir}), dir.path,
           {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}}, "/dev/null",
           dir / "stderr.txt");
    ASSERT_NE(win, 0u);
    focusWindow(win);
    ASSERT_TRUE(clock.waitFrames(4));
    for (KeySym key : c.keys)
        tap(key);
    clock.set(9.0);
    ASSERT_TRUE(clock.waitFrames(4));
    clock.set(11.0);
    ASSERT_TRUE(clock.waitFrames(4));
    tap(XK_p);
    EXPECT_EQ(pressEscapeAndWait(), 0);

    std::smatch said;
    std::string err = fileText(dir / "stderr.txt");
    ASSERT_TRUE(std::regex_search(
        err, said,
        std::regex(R"(noisesphere: saved (noisesphere-[0-9-]+\.png)\nnoisesphere: drawn again by: (.*)\n)")))
        << err;
    std::string picture = dir / said[1].str();
    std::map<std::string, std::string> texts = pngTexts(picture);
    expectMoment(texts, "11", c.shaderTime, c.animationTime);
    EXPECT_EQ(texts["noisesphere:command"], said[2].str())
        << "P wrote another command than its picture names";
    expectDrawnAgain(picture);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WindowMoment, testing::Values(
    WindowCase{"AfterS", {XK_s}, "6", "11"},
    WindowCase{"AfterX", {XK_x}, "11", "6"},
    WindowCase{"AfterSAndX", {XK_s, XK_x}, "6", "6"}),
    [](const testing::TestParamInfo<WindowCase>& info) { return info.param.name; });
// clang-format on

// Either file by name: a vertex file in a folder of its own and a fragment
// file of another name draw the pair's picture, and the texts and the
// command name them as given.
TEST(FilesByName, DrawThePairAndAreNamedAsGiven)
{
    startPrivateXServer();
    TempFolder dir;
    fs::create_directory(dir / "variants");
    fs::copy_file(dataDir + "/Tessaglowtest5.vert", dir / "variants/plain.vert");
    fs::copy_file(dataDir + "/Tessaglowtest5.frag", dir / "lava.frag");
    ProgramRun named = runProgram(linuxBuild({"--vertex", "variants/plain.vert", "--fragment", "lava.frag",
                                              "--screenshot", "named.png", "--time", "2"}),
                                  dir.path);
    ASSERT_EQ(named.status, 0) << named.err;
    ProgramRun pair =
        runProgram(linuxBuild({"--shaders", dataDir, "--screenshot", "pair.png", "--time", "2"}), dir.path);
    ASSERT_EQ(pair.status, 0) << pair.err;
    EXPECT_EQ(readPng(dir / "named.png").pixels, readPng(dir / "pair.png").pixels);

    std::map<std::string, std::string> texts = pngTexts(dir / "named.png"),
                                       pairTexts = pngTexts(dir / "pair.png");
    EXPECT_EQ(texts["noisesphere:vertex"], "variants/plain.vert");
    EXPECT_EQ(texts["noisesphere:fragment"], "lava.frag");
    EXPECT_EQ(texts["noisesphere:fragment-hash"], pairTexts["noisesphere:fragment-hash"]);
    EXPECT_NE(texts["noisesphere:command"].find("--vertex variants/plain.vert --fragment lava.frag"),
              std::string::npos)
        << texts["noisesphere:command"];
    ProgramRun again = runPictureCommand(texts["noisesphere:command"], dir.path);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(fileText(dir / "moment.png") == fileText(dir / "named.png"));

    // Only the fragment file named: the vertex file keeps its place in the
    // folder; a mistake in the named file is reported by its name as given.
    writeFile(dir / "lava.frag", "void main()\n{\n    gl_FragColor = vec4(1.0) +;\n}\n");
    ProgramRun broken =
        runProgram(linuxBuild({"--shaders", dataDir, "--fragment", "lava.frag", "--check"}), dir.path);
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(std::regex_search(broken.err, std::regex(R"((^|\n)lava\.frag:3:\d+: error: )")))
        << broken.err;
    EXPECT_EQ(broken.err.find("Tessaglowtest5.frag"), std::string::npos) << broken.err;
}

}  // namespace
