// The real warning box, shown beside the program's GLFW window and answered
// as a user would answer it: what it shows, that it blocks, and that the
// window, its keys and the process locale are as they were afterwards.
#include <gtest/gtest.h>

#include "shaders/shaders.h"
#include "shell/shell.h"
#include "xdriver.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct AnsweredBox {
    std::string caption;   // the box window's name
    bool blocked = false;  // printError had not returned when the box was answered
    bool owned = true;     // the box named an owner window
    Screenshot picture;
};

bool hasTextPixels(const Screenshot& p)
{
    // SDL draws its text in (209, 207, 205).
    return std::count(p.pixels.begin(), p.pixels.end(), 0xD1CFCDu) > 0;
}

// Calls printError on this thread while another thread waits for the box,
// looks at it, and answers it.
AnsweredBox showAndAnswer(const char* caption, const char* text)
{
    AnsweredBox seen;
    std::atomic<bool> returned{false};
    std::thread user([&] {
        Window box = waitForOtherWindow(glfwGetX11Window(window), 10.0);
        if (!box)
            return;
        Display* dpy = testDisplay();
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 0, 0);  // off the button
        XSync(dpy, False);
        eventually(5.0, [&] { return hasTextPixels(seen.picture = capture(box)); });
        seen.caption = windowTitle(box);
        Window owner = 0;
        seen.owned = XGetTransientForHint(dpy, box, &owner) != 0;
        seen.blocked = !returned;
        pressReturnIn(box);
        // The next box is looked for only once this one is gone.
        eventually(5.0, [&] {
            std::vector<Window> up = topLevelWindows();
            return std::find(up.begin(), up.end(), box) == up.end();
        });
    });
    printError(caption, text);
    returned = true;
    user.join();
    return seen;
}

TEST(WarningBox, BlocksUntilAnsweredAndLeavesWindowKeysAndLocaleAlone)
{
    // A library that called setlocale(LC_ALL, "") would now switch the process
    // to C.UTF-8.
    setenv("LC_ALL", "C.UTF-8", 1);
    std::string localeBefore = std::setlocale(LC_ALL, nullptr);
    std::string titleBefore = windowTitle(glfwGetX11Window(window));

    AnsweredBox seen = showAndAnswer("Vertex shader compile error", "0:1(1): error: syntax error\n");
    unsetenv("LC_ALL");

    EXPECT_EQ(seen.caption, "Vertex shader compile error");
    EXPECT_TRUE(hasTextPixels(seen.picture));
    EXPECT_TRUE(seen.blocked);
    EXPECT_FALSE(seen.owned);
    EXPECT_TRUE(windowsNamed("Vertex shader compile error").empty());
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
    EXPECT_EQ(windowTitle(glfwGetX11Window(window)), titleBefore);

    // The program's window still takes keys.
    focusWindow(glfwGetX11Window(window));
    auto keyReads = [](int state) {
        return eventually(3.0, [&] {
            glfwPollEvents();
            return glfwGetKey(window, GLFW_KEY_ESCAPE) == state;
        });
    };
    pressKeysym(XK_Escape, true);
    EXPECT_TRUE(keyReads(GLFW_PRESS));
    pressKeysym(XK_Escape, false);
    EXPECT_TRUE(keyReads(GLFW_RELEASE));
}

struct Utf8Case {
    const char* name;
    const char* bytes;
    const char* shown;
};

void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

class WarningBoxUtf8 : public testing::TestWithParam<Utf8Case> {};

// GL's log holds whatever bytes the shader source held. Each byte that is not
// part of well-formed UTF-8 is shown as U+FFFD; read back from the caption.
TEST_P(WarningBoxUtf8, CaptionShowsEveryByte)
{
    EXPECT_EQ(showAndAnswer(GetParam().bytes, "text").caption, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, WarningBoxUtf8, testing::Values(
    Utf8Case{"Latin1Byte", "caf\xE9", "caf\xEF\xBF\xBD"},
    Utf8Case{"WellFormedKept", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    Utf8Case{"StrayContinuation", "\x80x", "\xEF\xBF\xBDx"},
    Utf8Case{"Overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    Utf8Case{"Surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    Utf8Case{"CutAtTheEnd", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });

TEST(WarningBox, TextWithInvalidUtf8IsShownWhole)
{
    Screenshot raw = showAndAnswer("log", "0:1(1): preprocessor error: #error caf\xE9 au lait").picture;
    Screenshot replaced = showAndAnswer("log", "0:1(1): preprocessor error: #error caf\xEF\xBF\xBD au lait").picture;
    Screenshot dropped = showAndAnswer("log", "0:1(1): preprocessor error: #error caf au lait").picture;
    ASSERT_TRUE(hasTextPixels(raw));
    EXPECT_EQ(raw.pixels, replaced.pixels);
    EXPECT_NE(raw.pixels, dropped.pixels);
}

}  // namespace
