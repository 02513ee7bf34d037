// Live editing with the real binary: shader files changed while it runs, the
// sphere watched through screenshots and every warning box a real one,
// answered with Return.
#include <gtest/gtest.h>

#include "shaderfixtures.h"
#include "xdriver.h"
#include "xserver.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A pair that paints the sphere one colour, set by the vertex file alone. Both
// uniforms are used, in ways that leave the colour as it is but that the
// compiler cannot see through, so that neither is dropped.
std::string colourVertex(const char* rgb)
{
    return std::string("uniform float time;\n"
                       "varying vec4 colour;\n"
                       "void main()\n"
                       "{\n"
                       "    colour = vec4(") + rgb + ", 1.0) + vec4(step(time, -1.0));\n"
                       "    gl_Position = ftransform();\n"
                       "}\n";
}
const char* const colourFragment =
    "uniform sampler2D gradTexture;\n"
    "varying vec4 colour;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = colour + vec4(min(texture2D(gradTexture, vec2(0.5)).a, 0.0));\n"
    "}\n";
const char* const badFragment = "void main()\n{\n    gl_FragColor = vec4(1.0) +;\n}\n";

const std::uint32_t yellow = 0xFFFF00, green = 0x00FF00, blue = 0x0000FF, red = 0xFF0000;

const std::vector<std::string> fragmentBoxes{"Fragment shader compile error", "Program object linking error",
                                             "Binding error", "Binding error"};
const std::vector<std::string> openBoxes{"ERROR", "Program object linking error", "Binding error",
                                         "Binding error"};

double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class LiveEdit : public testing::Test {
protected:
    WorkingDirectory dir;
    pid_t pid = 0;
    Window win = 0;

    void TearDown() override
    {
        if (pid > 0)
            waitForExit(pid, 0.0);  // kills what is left
    }
    void launch()
    {
        pid = launchProgram(dir.path, {}, "/dev/null", dir.path + "/stderr.txt");
        win = waitForWindowOfPid(pid, 20.0);
        ASSERT_NE(win, 0u) << "no window appeared";
    }
    std::uint32_t centre() { return capture(win).at(320, 240); }

    // Seconds until the middle of the sphere shows `colour`, or -1 when it
    // has not within `seconds`.
    double secondsUntil(std::uint32_t colour, double seconds)
    {
        double start = wallSeconds();
        if (!eventually(seconds, [&] { return centre() == colour; }))
            return -1;
        return wallSeconds() - start;
    }

    // Answers the boxes that come up, one at a time, until none has come for
    // `quiet` seconds; their captions in order.
    std::vector<std::string> answerBoxes(double quiet)
    {
        std::vector<std::string> seen;
        for (Window box; (box = waitForOtherWindow(win, quiet)) != 0;) {
            seen.push_back(windowTitle(box));
            pressReturnIn(box);
            bool gone = eventually(10.0, [&] {
                std::vector<Window> up = topLevelWindows();
                return std::find(up.begin(), up.end(), box) == up.end();
            });
            if (!gone) {
                ADD_FAILURE() << seen.back() << " stayed up after Return";
                break;
            }
        }
        return seen;
    }

    void quit()
    {
        focusWindow(win);
        pressKeysym(XK_Escape, true);
        EXPECT_EQ(waitForExit(pid, 20.0), 0);
        pressKeysym(XK_Escape, false);
        pid = 0;
    }
};

// One run through the ways an editor changes a file. Each good change must
// show within a second; each broken one shows its boxes once, and the last
// good picture stays.
TEST_F(LiveEdit, EditsRenamesAndADeletedFileAreEachPickedUp)
{
    writeFile(dir.path + "/" + fragmentShaderFile, colourFragment);
    writeFile(dir.path + "/" + vertexShaderFile, colourVertex("1.0, 1.0, 0.0"));
    launch();
    ASSERT_TRUE(eventually(20.0, [&] { return centre() == yellow; })) << "no yellow sphere at start-up";

    // Written in place: another colour.
    writeFile(dir.path + "/" + vertexShaderFile, colourVertex("0.0, 1.0, 0.0"));
    double shown = secondsUntil(green, 1.0);
    EXPECT_GE(shown, 0) << "an edit did not show within a second";
    std::printf("in-place edit shown after %.2f s\n", shown);
    EXPECT_TRUE(answerBoxes(0.5).empty());

    // A broken edit: its boxes once, and the green sphere stays.
    writeFile(dir.path + "/" + fragmentShaderFile, badFragment);
    ASSERT_TRUE(waitForOtherWindow(win, 2.0) != 0) << "no box for a broken edit";
    EXPECT_EQ(answerBoxes(1.5), fragmentBoxes);
    EXPECT_EQ(centre(), green) << "the last good picture did not stay";

    // The fix is built.
    writeFile(dir.path + "/" + fragmentShaderFile, colourFragment);
    sleepSeconds(1.0);
    EXPECT_TRUE(answerBoxes(0.1).empty());

    // A new file renamed over the old one, as many editors save.
    writeFile(dir.path + "/new.tmp", colourVertex("0.0, 0.0, 1.0"));
    ASSERT_EQ(std::rename((dir.path + "/new.tmp").c_str(), (dir.path + "/" + vertexShaderFile).c_str()), 0);
    shown = secondsUntil(blue, 1.0);
    EXPECT_GE(shown, 0) << "a file renamed over the old one did not show within a second";
    std::printf("rename shown after %.2f s\n", shown);

    // Deleted: the missing file is reported once, the blue sphere stays.
    ASSERT_EQ(std::remove((dir.path + "/" + vertexShaderFile).c_str()), 0);
    ASSERT_TRUE(waitForOtherWindow(win, 2.0) != 0) << "no box for a deleted file";
    EXPECT_EQ(answerBoxes(1.5), openBoxes);
    EXPECT_EQ(centre(), blue);

    // Put back, with another colour.
    writeFile(dir.path + "/" + vertexShaderFile, colourVertex("1.0, 0.0, 0.0"));
    EXPECT_GE(secondsUntil(red, 1.0), 0) << "a file put back was not picked up";
    EXPECT_TRUE(answerBoxes(0.5).empty());

    quit();
}

// With no pair at start-up the sphere is drawn without shaders; a good pair
// that appears later is built and takes over.
TEST_F(LiveEdit, APairMissingAtStartUpTakesOverOnceItAppears)
{
    launch();
    std::vector<std::string> startUp{"ERROR", "ERROR", "Program object linking error", "Binding error",
                                     "Binding error"};
    ASSERT_TRUE(waitForOtherWindow(win, 20.0) != 0) << "no start-up box";
    EXPECT_EQ(answerBoxes(1.0), startUp);
    std::uint32_t unshaded = 0;
    ASSERT_TRUE(eventually(5.0, [&] { return (unshaded = centre()) != 0x001A4C && unshaded != 0x001A4D; }))
        << "no sphere drawn without shaders";

    // Two files written one after the other: built once both have settled.
    writeFile(dir.path + "/" + fragmentShaderFile, colourFragment);
    writeFile(dir.path + "/" + vertexShaderFile, colourVertex("0.0, 1.0, 0.0"));
    double shown = secondsUntil(green, 2.0);
    EXPECT_GE(shown, 0) << "the pair that appeared did not take over";
    std::printf("pair that appeared shown after %.2f s\n", shown);
    EXPECT_TRUE(answerBoxes(0.5).empty());
    quit();
}

}  // namespace
