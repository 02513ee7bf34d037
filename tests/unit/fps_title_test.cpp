// The frame-rate title, driven by an exact clock and read back from the
// real window as the window manager sees it.
#include <gtest/gtest.h>

#include "glwindow.h"
#include "files.h"
#include "shell/shell.h"
#include "xwindows.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {

std::string title(const char* rate)
{
    return std::string("GLSL Perlin noise (") + rate + " FPS)";
}

class FpsTitle : public testing::Test {
protected:
    FrameRateTitle fps;  // fresh for each case, as main makes it
    void SetUp() override { glfwSetWindowTitle(window, "untouched"); }

    std::string shownTitle()
    {
        std::string title;
        eventually(2.0, [&] { return (title = windowTitle(glfwGetX11Window(window))) == fps.titlestring; });
        return title;
    }

    // One frame's call of showFPS at clock time `t`.
    void frameAt(double t) { showFPS(&fps, window, t); }
};

TEST_F(FpsTitle, FirstFrameShowsZeroAndStartsTheInterval)
{
    frameAt(7.25);
    EXPECT_EQ(shownTitle(), title("0.0"));
    EXPECT_EQ(fps.t0, 7.25);
    EXPECT_EQ(fps.frames, 1);
}

TEST_F(FpsTitle, UpdatesOnlyStrictlyAfterOneSecond)
{
    frameAt(2.0);
    frameAt(2.5);
    frameAt(3.0);  // exactly 1.0 s after the update: no update
    EXPECT_EQ(shownTitle(), title("0.0"));
    EXPECT_EQ(fps.frames, 3);
    frameAt(3.0625);  // 3 frames began in [2.0, 3.0625)
    EXPECT_EQ(shownTitle(), title("2.8"));
    EXPECT_EQ(fps.t0, 3.0625);
    EXPECT_EQ(fps.frames, 1);
}

TEST_F(FpsTitle, SteadyFiftyFramesPerSecondShowsFifty)
{
    frameAt(10.0);
    int updates = 0, framesSinceUpdate = 0;
    for (int k = 1; k <= 400; k++) {
        double before = fps.t0;
        framesSinceUpdate++;
        frameAt(10.0 + 0.02 * k);
        if (fps.t0 != before) {
            updates++;
            EXPECT_TRUE(framesSinceUpdate == 50 || framesSinceUpdate == 51) << framesSinceUpdate;
            EXPECT_STREQ(fps.titlestring, title("50.0").c_str());
            framesSinceUpdate = 0;
        }
        ASSERT_LE(fps.frames, 52);  // the counter never grows past a second's worth
    }
    EXPECT_GE(updates, 7);
    EXPECT_EQ(shownTitle(), title("50.0"));
}

TEST_F(FpsTitle, OneLongFrameShowsItsOwnRate)
{
    frameAt(4.0);
    frameAt(6.5);
    EXPECT_EQ(shownTitle(), title("0.4"));
    EXPECT_EQ(fps.frames, 1);
}

TEST_F(FpsTitle, RateKeepsItsFullStopInAnyLocale)
{
    // Make a locale whose decimal separator is a comma, as a library might
    // install with setlocale behind the program's back.
    TempFolder locales;
    std::string cmd = "localedef -i de_DE -f UTF-8 " + (locales / "de_DE.UTF-8") + " >/dev/null 2>&1";
    // localedef ends non-zero on a mere warning: setlocale says whether it built.
    int built = std::system(cmd.c_str());
    (void)built;
    setenv("LOCPATH", locales.path.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "localedef could not build de_DE";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");  // the locale is really in force

    frameAt(1.0);
    frameAt(3.5);
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(shownTitle(), title("0.4"));
}

TEST_F(FpsTitle, HugeRatesFitTheTitle)
{
    frameAt(1.0);
    fps.frames = 2000000000;
    frameAt(2.0000001);
    EXPECT_EQ(std::string(fps.titlestring).rfind("GLSL Perlin noise (1999999", 0), 0u) << fps.titlestring;
    EXPECT_EQ(std::string(fps.titlestring).substr(std::string(fps.titlestring).size() - 5), " FPS)");
}

}  // namespace
