// Rebuilds checked in a child process, with the real binary: `--check` on
// pairs good and bad, and pairs that crash the driver, take it more than the
// check's time or more than its memory saved over the running pair. The
// window must go on drawing and answering ESC while the check runs, and each
// such pair is reported once, the last good picture staying.
#include <gtest/gtest.h>

#include "files.h"
#include "launched.h"
#include "programclock.h"
#include "shaderfixtures.h"
#include "stages.h"
#include "xserver.h"
#include "xwindows.h"

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A chain of defines, each twice the one before joined by '+': its 65,536
// terms overflow the stack of this Mesa's compiler (a SIGSEGV within 0.3 s,
// every time). Without the '+', as "A1 A0 A0", 20 steps only give a syntax
// error here.
std::string defineChain(int steps, const char* join)
{
    std::string text = "#define A0 x\n";
    for (int i = 1; i <= steps; i++)
        text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + join + "A" +
                std::to_string(i - 1) + "\n";
    return text + "void main()\n{\n    float x = 1.0;\n    gl_FragColor = vec4(A" + std::to_string(steps) +
           ");\n}\n";
}
// 100,000 undeclared names: this driver takes some 85 s over them.
std::string hundredThousandErrors()
{
    std::string text = "void main()\n{\n";
    for (int i = 0; i < 100000; i++)
        text += "    e" + std::to_string(i) + " = 1.0;\n";
    return text + "    gl_FragColor = vec4(1.0);\n}\n";
}

// A fragment stage that costs `iterations` steps of a loop at every pixel:
// cheap to compile, slow to draw (20,000 take this machine's llvmpipe 0.6 to
// 1.7 s a frame at 640x480 on 15 CPUs, by the load).
std::string slowFragment(int iterations)
{
    return "uniform float time;\n"
           "uniform sampler2D gradTexture;\n"
           "void main()\n"
           "{\n"
           "    float x = min(texture2D(gradTexture, vec2(0.5)).a, 0.0);\n"
           "    for (int i = 0; i < " +
           std::to_string(iterations) +
           "; i++)\n"
           "        x += sin(x + float(i) * time + gl_FragCoord.x);\n"
           "    gl_FragColor = vec4(x);\n"
           "}\n";
}
// An array of 40 MB in every invocation: it compiles and links, and the
// driver asks for gigabytes once it turns it into machine code, at the first
// draw.
std::string largeArrayFragment()
{
    return "uniform float time;\n"
           "uniform sampler2D gradTexture;\n"
           "void main()\n"
           "{\n"
           "    float big[10000000];\n"
           "    for (int i = 0; i < 10000000; i++)\n"
           "        big[i] = float(i) * time;\n"
           "    gl_FragColor = vec4(big[int(gl_FragCoord.x)] + min(texture2D(gradTexture, vec2(0.5)).a, "
           "0.0));\n"
           "}\n";
}

// What --check writes on standard output for a pair it drew in time at
// `size`.
std::string frameTimeLine(const std::string& size)
{
    return R"(a frame takes [0-9.e-]+ s at )" + size +
           R"(; the first [0-9.e-]+ s, the driver's compile included\n)";
}

// --check: the status, and standard error line by line.
struct CheckCase {
    const char* name;
    bool vertex, fragment;  // which files of the pair are there
    std::string fragmentText;
    int status;
    std::vector<std::string> lines;  // patterns, in order
    std::vector<std::string> args = {};
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class CheckCommand : public testing::TestWithParam<CheckCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pairs, CheckCommand, testing::Values(
    CheckCase{"Good", true, true, "", 0, {}},
    CheckCase{"GoodAtASize", true, true, "", 0, {}, {"--size", "320x240"}},
    CheckCase{"WithoutUniforms", true, true, "void main() { gl_FragColor = vec4(1.0); }\n", 0,
              {"noisesphere: warning: Binding error: Failed to locate uniform variable 'gradTexture'\\.",
               "noisesphere: warning: Binding error: Failed to locate uniform variable 'time'\\."}},
    // Each mistake once: the link and the uniforms that fail with a stage
    // that does not compile, or cannot be read, are not reported.
    CheckCase{"Broken", true, true, badFragment, 1, {R"(.*/Tessaglowtest5\.frag:3:\d+: error: .*)"}},
    CheckCase{"Missing", false, false, "", 1,
              {R"(.*/Tessaglowtest5\.vert: ERROR: Cannot open shader file!)",
               R"(.*/Tessaglowtest5\.frag: ERROR: Cannot open shader file!)"}},
    // Drawn, and refused over the limit: at its end, or when it has taken
    // three times the limit without ending.
    CheckCase{"TooSlowToDraw", true, true, slowFragment(20000), 1,
              {R"(.*/Tessaglowtest5\.frag: a frame takes (more than )?[0-9.]+ s at 640x480, over the 0\.05 s limit)"},
              {"--frame-limit", "0.05"}},
    CheckCase{"SlowWithoutALimit", true, true, slowFragment(20000), 0, {}, {"--frame-limit", "0"}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });
// clang-format on

TEST_P(CheckCommand, SaysWhetherThePairBuilds)
{
    const CheckCase& c = GetParam();
    startPrivateXServer();
    TempFolder dir;
    copyShaderPair(dir.path);
    if (!c.vertex)
        fs::remove(dir / "Tessaglowtest5.vert");
    if (!c.fragment)
        fs::remove(dir / "Tessaglowtest5.frag");
    if (!c.fragmentText.empty())
        writeFile(dir / "Tessaglowtest5.frag", c.fragmentText);

    std::vector<std::string> args{"--check", "--shaders", dir.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runProgram(linuxBuild(args), dir.path);
    EXPECT_EQ(run.status, c.status) << run.err;
    std::string size = c.args.size() == 2 && c.args[0] == "--size" ? c.args[1] : "640x480";
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.status == 0 ? frameTimeLine(size) : ""))) << run.out;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.err.substr(start, end - start));
    ASSERT_EQ(lines.size(), c.lines.size()) << run.err;
    for (std::size_t i = 0; i < c.lines.size(); i++)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i]))) << lines[i];
}

TEST(CheckCommand, ExcludesTheOtherModes)
{
    TempFolder dir;
    for (std::vector<std::string> args : {std::vector<std::string>{"--check", "--benchmark", "1"},
                                          {"--check", "--screenshot", "a.png"},
                                          {"--check", "--capture", "f", "--frames", "2"}}) {
        ProgramRun run = runProgram(linuxBuild(args), dir.path, {{"DISPLAY", ""}});
        EXPECT_EQ(run.status, 2) << args[1] << ": " << run.err;
        EXPECT_NE(run.err.find("not with --check"), std::string::npos) << run.err;
    }
}

// The start-up's build checked first, in the modes meant for scripts: a pair
// that crashes the driver, or draws too slowly for the limit asked for, is
// one line and status 1, nothing written and no folder left that the run
// made; a folder that was there stays as it was.
struct StartUpCase {
    const char* name;
    std::vector<std::string> args;
    std::string (*fragment)();
    std::string line;  // a pattern
};

void PrintTo(const StartUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartUpCheck : public testing::TestWithParam<StartUpCase> {};

const char* const crashLine =
    R"(.*/Tessaglowtest5\.frag: the GL driver crashed building or drawing this pair \(signal 11\))";
const char* const slowLine =
    R"(.*/Tessaglowtest5\.frag: a frame takes (more than )?[0-9.]+ s at 640x480, over the 0\.05 s limit)";
std::string crashingChain()
{
    return defineChain(16, "+");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, StartUpCheck, testing::Values(
    StartUpCase{"Screenshot", {"--screenshot", "shot.png"}, crashingChain, crashLine},
    StartUpCase{"CaptureIntoANewFolder", {"--capture", "frames", "--frames", "2"}, crashingChain, crashLine},
    StartUpCase{"CaptureIntoAFolderThatWasThere", {"--capture", "there", "--frames", "2"}, crashingChain,
                crashLine},
    StartUpCase{"BenchmarkOffScreen", {"--benchmark", "1", "--offscreen"}, crashingChain, crashLine},
    StartUpCase{"HeadlessScreenshot", {"--headless", "--screenshot", "shot.png"}, crashingChain, crashLine},
    StartUpCase{"SlowScreenshotOverItsLimit", {"--screenshot", "shot.png", "--frame-limit", "0.05"},
                [] { return slowFragment(20000); }, slowLine},
    StartUpCase{"SlowCaptureOverItsLimit", {"--capture", "frames", "--frames", "2", "--frame-limit", "0.05"},
                [] { return slowFragment(20000); }, slowLine},
    StartUpCase{"SlowBenchmarkOverItsLimit", {"--benchmark", "1", "--offscreen", "--frame-limit", "0.05"},
                [] { return slowFragment(20000); }, slowLine}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return info.param.name; });
// clang-format on

TEST_P(StartUpCheck, RefusesThePairInOneLine)
{
    const StartUpCase& c = GetParam();
    startPrivateXServer();
    TempFolder dir;
    copyShaderPair(dir.path);
    writeFile(dir / "Tessaglowtest5.frag", c.fragment());
    fs::create_directory(dir / "there");
    writeFile(dir / "there/notes.txt", "mine");
    std::map<std::string, std::string> before = filesUnder(dir.path);

    std::vector<std::string> args{"--shaders", dir.path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runProgram(linuxBuild(args), dir.path, {}, 30.0);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.line + "\n"))) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(filesUnder(dir.path), before) << "the run left something behind";
    EXPECT_FALSE(fs::exists(dir / "frames"));
}

// The window's start-up: the crash in one box and one line, then the sphere
// drawn without shaders, the pair watched.
class StartUpWindow : public LaunchedProgram {};

TEST_F(StartUpWindow, APairThatCrashesTheDriverIsOneBoxAndTheWindowGoesOn)
{
    WorkingDirectory dir;
    copyShaderPair(dir.path);
    writeFile(dir.path + "/Tessaglowtest5.frag", crashingChain());
    std::string err = dir.path + "/stderr.txt";
    launch(linuxBuild(), dir.path, {}, "/dev/null", err);
    ASSERT_NE(win, Window(0));
    Window box = waitForOtherWindow(win, 20.0);
    ASSERT_NE(box, Window(0)) << "no box";
    EXPECT_EQ(windowTitle(box), "Tessaglowtest5.frag");
    pressReturnIn(box);
    EXPECT_TRUE(eventually(20.0, [&] { return windowTitle(win).rfind("GLSL Perlin noise (", 0) == 0; }))
        << "no frame drawn after the box";
    EXPECT_EQ(topLevelWindows().size(), 1u) << "a second box";
    EXPECT_EQ(fileText(err),
              "Tessaglowtest5.frag: the GL driver crashed building or drawing this pair (signal 11); the "
              "sphere is drawn without shaders\n");

    // A good pair saved over it is built and drawn.
    writeFile(dir.path + "/Tessaglowtest5.frag",
              "void main()\n{\n    gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n");
    EXPECT_TRUE(eventually(20.0, [&] { return capture(win).at(320, 240) == 0x00FF00u; }))
        << "the good pair saved after it was not drawn";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// A good yellow pair running on the test's clock, then a harmful fragment
// stage saved over it.
struct HarmfulCase {
    const char* name;
    std::string (*fragment)();
    std::string line;  // the one line reported, a pattern
};

void PrintTo(const HarmfulCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunningPair : public LaunchedProgram {
protected:
    WorkingDirectory dir;
    ProgramClock clock{1.0};
    double now = 1.0;
    std::map<std::string, std::string> env;  // a case's own, beside the clock's
    bool realPair = false;                   // the program's own pair running, not a yellow one

    void SetUp() override
    {
        if (realPair)
            copyShaderPair(dir.path);
        else
            writeYellowPair();
        env["LD_PRELOAD"] = clock.preload();
        env["EXACT_CLOCK_FILE"] = clock.path;
        launch(linuxBuild(), dir.path, env, "/dev/null", dir.path + "/stderr.txt");
        ASSERT_NE(win, Window(0));
        ASSERT_TRUE(clock.waitFrames(3));
    }
    std::uint32_t centre() { return captureAtClock(win, clock, now, now).at(320, 240); }
    void writeYellowPair()
    {
        writeFile(dir.path + "/Tessaglowtest5.vert",
                  "uniform float time;\n"
                  "void main()\n"
                  "{\n"
                  "    gl_FrontColor = vec4(1.0, 1.0, step(time, -1.0), 1.0);\n"
                  "    gl_Position = ftransform();\n"
                  "}\n");
        writeFile(dir.path + "/Tessaglowtest5.frag",
                  "uniform sampler2D gradTexture;\n"
                  "void main()\n"
                  "{\n"
                  "    gl_FragColor = gl_Color + vec4(min(texture2D(gradTexture, vec2(0.5)).a, 0.0));\n"
                  "}\n");
    }

    // Moves the program's clock on, 50 ms a step, until `done` holds or
    // `seconds` of real time have passed; every step must be drawn within a
    // second. The longest wait for a step's frames, in seconds.
    template <class F> double drawnUntil(F done, double seconds, bool* held)
    {
        double longest = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!(*held = done()) && std::chrono::steady_clock::now() < until) {
            clock.set(now += 0.05);
            auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(clock.waitFrames(2, 1.0)) << "no frame drawn for a second at the clock " << now;
            longest = std::max(
                longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return longest;
    }
};

class HarmfulSave : public RunningPair, public testing::WithParamInterface<HarmfulCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pairs, HarmfulSave, testing::Values(
    HarmfulCase{"DefineChainThatCrashesTheDriver", [] { return defineChain(16, "+"); },
                R"(Tessaglowtest5\.frag: the GL driver crashed building or drawing this pair \(signal 11\); the last good picture stays)"},
    HarmfulCase{"DefineChainThatTakesGigabytes", [] { return defineChain(22, " "); },
                R"(Tessaglowtest5\.frag: the GL driver ran out of memory \(1 GiB\) building or drawing this pair \(signal \d+\); the last good picture stays)"},
    HarmfulCase{"HundredThousandErrors", hundredThousandErrors,
                R"(Tessaglowtest5\.frag: the GL driver took more than 10 s building and drawing this pair; the last good picture stays)"},
    // What the driver does only at the first draw: some seconds a frame at
    // the window's size, and gigabytes for one array.
    HarmfulCase{"SlowToDraw", [] { return slowFragment(200000); },
                R"(Tessaglowtest5\.frag: a frame takes (more than )?[0-9.]+ s at 640x480, over the 1 s limit; the last good picture stays)"},
    // Out of memory, or, on a loaded machine, past three times the limit
    // before the memory ran out.
    HarmfulCase{"LargeArrayDrawn", largeArrayFragment,
                R"(Tessaglowtest5\.frag: (the GL driver ran out of memory \(1 GiB\) building or drawing this pair \(signal \d+\)|a frame takes more than [0-9.]+ s at 640x480, over the 1 s limit); the last good picture stays)"}),
    [](const testing::TestParamInfo<HarmfulCase>& info) { return info.param.name; });
// clang-format on

TEST_P(HarmfulSave, IsReportedOnceWhileTheWindowGoesOnDrawing)
{
    const std::uint32_t yellow = 0xFFFF00;
    ASSERT_EQ(centre(), yellow);
    writeFile(dir.path + "/Tessaglowtest5.frag", GetParam().fragment());

    bool reported = false;
    auto stderrText = [&] { return fileText(dir.path + "/stderr.txt"); };
    double longest = drawnUntil([&] { return !stderrText().empty(); }, 30.0, &reported);
    ASSERT_TRUE(reported) << "nothing reported within 30 s";
    std::printf("longest wait for a frame while the check ran: %.3f s\n", longest);

    // One line, and no more of it; the last good picture stays, under the panel.
    drawnUntil([] { return false; }, 1.0, &reported);
    std::string err = stderrText();
    EXPECT_TRUE(std::regex_match(err, std::regex(GetParam().line + "\n"))) << err;
    EXPECT_EQ(centre(), yellow);
    EXPECT_NE(captureAtClock(win, clock, now, now).at(2, 2) >> 8, 0x001Au) << "no failure panel";
    EXPECT_TRUE(shaderChecksOf(pid).empty()) << "a check outlived its report";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// With Mesa's shader cache, as a user has it.
class RunningPairWithCache : public RunningPair {
protected:
    TempFolder cache;
    RunningPairWithCache()
    {
        realPair = true;
        env["MESA_SHADER_CACHE_DISABLE"] = "false";
        env["MESA_SHADER_CACHE_DIR"] = cache.path;
    }
};

// A pair that passed its check is built, and its first frame drawn, beside
// the window, which goes on drawing the last good pair until the new one is
// in use.
TEST_F(RunningPairWithCache, ASlowBuildHoldsNoFrame)
{
    const std::uint32_t red = 0xFF0000;
    ASSERT_NE(centre(), red);
    writeFile(dir.path + "/Tessaglowtest5.frag", slowToBuildFragment(1200));

    bool inUse = false;
    double longest = drawnUntil([&] { return centre() == red; }, 40.0, &inUse);
    ASSERT_TRUE(inUse) << "the new pair not drawn within 40 s: " << fileText(dir.path + "/stderr.txt");
    std::printf("longest wait for a frame before the new pair was in use: %.3f s\n", longest);
    EXPECT_LT(longest, 0.5);
    EXPECT_TRUE(std::regex_match(fileText(dir.path + "/stderr.txt"),
                                 std::regex("noisesphere: rebuilt \\S+, \\S+ in \\d+ ms\n")))
        << fileText(dir.path + "/stderr.txt");
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// ESC while a check runs ends the program at once, and the check with it.
TEST_F(RunningPair, EscapeDuringACheckEndsTheProgramAndTheCheck)
{
    writeFile(dir.path + "/Tessaglowtest5.frag", hundredThousandErrors());
    std::vector<pid_t> checks;
    bool started = false;
    drawnUntil([&] { return !(checks = shaderChecksOf(pid)).empty(); }, 10.0, &started);
    ASSERT_TRUE(started) << "no check started";
    drawnUntil([] { return false; }, 1.0, &started);  // well into the driver's minutes

    auto pressed = std::chrono::steady_clock::now();
    EXPECT_EQ(pressEscapeAndWait(), 0);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    std::printf("ESC during a check: the program ended after %.3f s\n", took);
    EXPECT_LT(took, 2.0);
    for (pid_t check : checks)
        EXPECT_NE(kill(check, 0), 0) << "the check " << check << " outlived the program";
    EXPECT_EQ(fileText(dir.path + "/stderr.txt"), "");
}

}  // namespace
