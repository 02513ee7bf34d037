// A debug pair, one that links without the uniforms the program feeds (a
// constant colour, or the time and no lookup texture), in every mode meant
// for scripts, through the real binary: drawn, its missing uniforms written
// as the warnings a rebuild writes, status 0.
#include <gtest/gtest.h>

#include "files.h"
#include "launched.h"
#include "pictures.h"
#include "xwindows.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const plainVertex = "void main() { gl_Position = ftransform(); }\n";

struct DebugPair {
    const char* name;
    const char* fragment;
    std::vector<const char*> missing;  // the uniforms it lacks, in the order they are looked for
};

const std::vector<DebugPair> debugPairs{
    {"ConstantColour", "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n", {"gradTexture", "time"}},
    {"TimeWithoutTexture",
     "uniform float time;\n"
     "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0) + vec4(step(time, -1.0)); }\n",
     {"gradTexture"}},
};

// What standard error holds for it: each missing uniform's warning, and
// nothing else.
std::string warningsFor(const DebugPair& pair)
{
    std::string text;
    for (const char* uniform : pair.missing)
        text += std::string("noisesphere: warning: Binding error: Failed to locate uniform variable '") +
                uniform + "'.\n";
    return text;
}

const std::uint32_t green = 0x00FF00;

// The sphere in the middle of the picture, the background at its corner.
void expectSphereInGreen(const Screenshot& picture, const std::string& what)
{
    ASSERT_GT(picture.width, 0) << what << " is no picture";
    EXPECT_EQ(picture.at(picture.width / 2, picture.height / 2), green) << what;
    EXPECT_TRUE(isBackground(picture.at(1, 1))) << what;
}

struct ModeCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> pictures;  // what the run writes, in its folder
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DebugPairIn : public testing::TestWithParam<ModeCase> {};

TEST_P(DebugPairIn, IsDrawnWithItsWarningsAndStatusZero)
{
    const ModeCase& c = GetParam();
    for (const DebugPair& pair : debugPairs) {
        TempFolder dir, shaders;
        writeFile(shaders / "Tessaglowtest5.vert", plainVertex);
        writeFile(shaders / "Tessaglowtest5.frag", pair.fragment);
        std::vector<std::string> args{"--shaders", shaders.path, "--size", "160x120"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runProgram(linuxBuild(args), dir.path, {}, 60.0);
        EXPECT_EQ(run.status, 0) << pair.name << ": " << run.err;
        EXPECT_EQ(run.err, warningsFor(pair)) << pair.name;
        for (const std::string& picture : c.pictures)
            expectSphereInGreen(readPng(dir / picture), std::string(pair.name) + ": " + picture);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, DebugPairIn, testing::Values(
    ModeCase{"Screenshot", {"--screenshot", "shot.png"}, {"shot.png"}},
    ModeCase{"ScreenshotHeadless", {"--screenshot", "shot.png", "--headless"}, {"shot.png"}},
    ModeCase{"Capture", {"--capture", "frames", "--frames", "2"}, {"frames/frame-00000.png", "frames/frame-00001.png"}},
    ModeCase{"CaptureHeadless", {"--capture", "frames", "--frames", "2", "--headless"}, {"frames/frame-00001.png"}},
    ModeCase{"BenchmarkOffScreen", {"--benchmark", "0.2", "--offscreen"}, {}},
    ModeCase{"BenchmarkHeadless", {"--benchmark", "0.2", "--offscreen", "--headless"}, {}}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });
// clang-format on

// The benchmark in the window: the window shows the pair while it measures.
class WindowedBenchmark : public LaunchedProgram {};

TEST_F(WindowedBenchmark, DrawsTheDebugPairInTheWindow)
{
    for (const DebugPair& pair : debugPairs) {
        TempFolder dir, shaders;
        writeFile(shaders / "Tessaglowtest5.vert", plainVertex);
        writeFile(shaders / "Tessaglowtest5.frag", pair.fragment);
        launch(linuxBuild({"--shaders", shaders.path, "--benchmark", "2"}), dir.path, {}, dir / "stdout.txt",
               dir / "stderr.txt");
        ASSERT_NE(win, 0u) << pair.name;
        EXPECT_TRUE(eventually(10.0, [&] { return capture(win).at(320, 240) == green; }))
            << pair.name << ": the window does not show the pair";
        EXPECT_EQ(waitForEnd(30.0), 0) << pair.name << ": " << fileText(dir / "stderr.txt");
        EXPECT_EQ(fileText(dir / "stderr.txt"), warningsFor(pair)) << pair.name;
        EXPECT_NE(fileText(dir / "stdout.txt").find("fps"), std::string::npos) << "no report";
    }
}

}  // namespace
