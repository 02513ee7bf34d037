// The Wayland build on weston's x11 backend, nested in the private Xvfb: a
// seat, so keys and pointer through XTEST. Its drawing, titles and keys, and
// its zenity boxes in order, answered, and cut to fit the output.
//
// Run by scripts/test-wayland.sh (see waylandprogram.h).
#include <gtest/gtest.h>

#include "waylandprogram.h"
#include "boxcaptions.h"
#include "shaderfixtures.h"
#include "titles.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// zenity's box (GTK's default theme): its background, a warm light grey
// from (244, 243, 242) without the keyboard focus to (246, 245, 244) with it,
// and the warning icon's orange.
bool boxBackground(std::uint32_t px)
{
    int r = px >> 16 & 0xFF, g = px >> 8 & 0xFF, b = px & 0xFF;
    return r >= 244 && r <= 246 && g == r - 1 && b == r - 2;
}

// The rows from the first to the last that hold the box's background.
std::pair<int, int> boxRows(const Screenshot& s)
{
    int first = -1, last = -1;
    for (int y = 0; y < s.height; y++) {
        int n = 0;
        for (int x = 0; x < s.width; x++)
            n += boxBackground(s.at(x, y));
        if (n > 50) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    return {first, last};
}

class Nested : public WaylandProgram {
protected:
    // The output window has the X focus, so the seat's keyboard is the
    // Xvfb's; a click gives the Wayland window under it the keyboard focus.
    void clickAndLeave(const Weston& weston, int x, int y)
    {
        focusWindow(weston.output);
        clickAt(weston.output, x, y);
        Display* dpy = testDisplay();
        XTestFakeMotionEvent(dpy, -1, 0, weston.height - 1, CurrentTime);  // off the drawing
        XSync(dpy, False);
    }

    static bool frozen(const Weston& weston, const Drawn& area)
    {
        std::vector<std::uint32_t> before = within(weston.screenshot(), area);
        sleepSeconds(0.3);
        return within(weston.screenshot(), area) == before;
    }

    // The keyboard goes to the program with a click (clickAndLeave).
    void focusProgram() override {}

    int pressEscapeAndWait()
    {
        if (ended())
            return -1;
        return status = LaunchedProgram::pressEscapeAndWait();
    }
};

TEST_F(Nested, DrawsTitlesAndTakesTheKeys)
{
    Weston weston("x11", 1024, 700);
    TempFolder dir;
    copyShaderPair(dir.path);
    startNative(weston, dir, {{"WAYLAND_DEBUG", "client"}});
    Drawn area = waitForDrawing(weston);
    ASSERT_GT(area.pixels, 20000) << "the program drew nothing on weston; " << why();
    expectWaylandGlfw();
    clickAndLeave(weston, area.centreX(), area.centreY());

    EXPECT_FALSE(frozen(weston, area)) << "the picture does not move";
    holdKeys({XK_s, XK_x});
    EXPECT_TRUE(frozen(weston, area)) << "S and X did not freeze the picture";
    holdKeys({XK_a});
    EXPECT_FALSE(frozen(weston, area)) << "A did not switch the time feed on";
    holdKeys({XK_s});
    EXPECT_TRUE(frozen(weston, area));
    holdKeys({XK_z});
    EXPECT_FALSE(frozen(weston, area)) << "Z did not switch the animation on";

    std::vector<std::string> titles;
    EXPECT_TRUE(eventually(10.0, [&] {
        titles = titlesSet(fileText(err));
        return titles.size() >= 3 && shownRate(titles.back()) > 0;
    })) << "no frame-rate title with a rate";
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "noisesphere");
    EXPECT_EQ(titles.at(1), "GLSL Perlin noise (0.0 FPS)");
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(Nested, BoxesWithoutThePairComeInOrderAndAreAnswered)
{
    Weston weston("x11", 1024, 700);
    TempFolder dir;
    startNative(weston, dir);
    for (const auto& [caption, text] : boxesWithoutThePair) {
        ZenityBox box = waitForBox();
        ASSERT_NE(box.pid, 0) << "no box for " << caption << "; " << why();
        EXPECT_EQ(box.caption, caption);
        EXPECT_TRUE(std::regex_match(box.text, std::regex(text))) << box.text;
        EXPECT_EQ(childrenOf(pid).size(), 1u) << "one box at a time";
        // Drawn, and holding the program up: no frame of its own is shown.
        Screenshot shot;
        EXPECT_TRUE(eventually(10.0, [&] { return warningIconPixels(shot = weston.screenshot()) > 100; }))
            << caption << ": no box on the output";
        EXPECT_EQ(clearColour(shot).pixels, 0) << "a frame was shown while a box was up";
        // A new box has the keyboard focus once it is up: Return answers
        // it, and is pressed again should the box have been too new for it.
        focusWindow(weston.output);
        int polls = 0;
        EXPECT_TRUE(eventually(30.0,
                               [&] {
                                   if (zenityBoxOf(pid).pid != box.pid)
                                       return true;
                                   if (polls++ % 100 == 0) {
                                       pressKeysym(XK_Return, true);
                                       pressKeysym(XK_Return, false);
                                   }
                                   return false;
                               }))
            << caption << " stayed up after Return";
    }
    Drawn area = waitForDrawing(weston);
    ASSERT_GT(area.pixels, 20000) << "the frame loop did not run after the boxes; " << why();
    expectWaylandGlfw();
    EXPECT_EQ(zenityBoxOf(pid).pid, 0) << "a box came after the last one expected";
    // Each box's text is on standard error too, the file named, for a user
    // at a terminal.
    EXPECT_NE(fileText(err).find("Tessaglowtest5.vert: ERROR: Cannot open shader file!"), std::string::npos)
        << fileText(err);
    clickAndLeave(weston, area.centreX(), area.centreY());
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// A log far longer than the output: zenity's box is cut to fit it, below
// weston's panel, its bottom edge and OK button on the output.
TEST_F(Nested, LongLogBoxFitsTheOutput)
{
    Weston weston("x11", 1024, 640);
    TempFolder dir;
    copyShaderPair(dir.path);
    {
        std::ofstream vert((dir / "Tessaglowtest5.vert"), std::ios::trunc);
        vert << "void main() {\n";
        for (int i = 0; i < 120; i++)
            vert << "    undeclared" << i << " = 1.0;\n";
        vert << "    gl_Position = ftransform();\n}\n";
    }
    startNative(weston, dir);
    ZenityBox box = waitForBox();
    ASSERT_NE(box.pid, 0) << why();
    EXPECT_EQ(box.caption, "Vertex shader compile error");
    EXPECT_TRUE(std::regex_search(box.text, std::regex(R"(\n\(\d+ more lines not shown\)$)"))) << box.text;
    // The box is painted in steps: its icon first, then its frame, which is
    // looked for until it is there (a loaded machine paints slowly).
    Screenshot shot;
    int top = -1, bottom = -1;
    ASSERT_TRUE(eventually(10.0, [&] {
        shot = weston.screenshot();
        std::tie(top, bottom) = boxRows(shot);
        return warningIconPixels(shot) > 100 && top >= 0;
    })) << "no box on the output";
    EXPECT_LT(bottom, shot.height - 1) << "the box runs off the bottom of the output";
    EXPECT_GT(bottom - top, shot.height / 2) << "cut to fewer lines than fit";
    EXPECT_EQ(endWith(SIGTERM), 128 + SIGTERM);
}

}  // namespace
