// The real warning box, shown beside the program's GLFW window and answered
// as a user would answer it: what it shows, that it blocks, and that the
// window, its keys and the process locale are as they were afterwards.
#include <gtest/gtest.h>

#include "glwindow.h"
#include "platform/platform.h"
#include "shaders/shaders.h"
#include "shell/shell.h"
#include "files.h"
#include "xwindows.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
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
    int top = 0;           // its top edge on the screen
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
        // Painted once text shows and two looks a moment apart agree.
        eventually(5.0, [&] {
            Screenshot first = capture(box);
            sleepSeconds(0.05);
            seen.picture = capture(box);
            return hasTextPixels(seen.picture) && seen.picture.pixels == first.pixels;
        });
        seen.caption = windowTitle(box);
        Window owner = 0, child = 0;
        seen.owned = XGetTransientForHint(dpy, box, &owner) != 0;
        int left = 0;
        XTranslateCoordinates(dpy, box, DefaultRootWindow(dpy), 0, 0, &left, &seen.top, &child);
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

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, WarningBoxUtf8,
    testing::Values(Utf8Case{"Latin1Byte", "caf\xE9", "caf\xEF\xBF\xBD"},
                    Utf8Case{"WellFormedKept", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                             "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                    Utf8Case{"StrayContinuation", "\x80x", "\xEF\xBF\xBDx"},
                    Utf8Case{"Overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80",
                             "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                    Utf8Case{"CutAtTheEnd", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.name; });
// clang-format on

TEST(WarningBox, TextWithInvalidUtf8IsShownWhole)
{
    Screenshot raw = showAndAnswer("log", "0:1(1): preprocessor error: #error caf\xE9 au lait").picture;
    Screenshot replaced =
        showAndAnswer("log", "0:1(1): preprocessor error: #error caf\xEF\xBF\xBD au lait").picture;
    Screenshot dropped = showAndAnswer("log", "0:1(1): preprocessor error: #error caf au lait").picture;
    ASSERT_TRUE(hasTextPixels(raw));
    EXPECT_EQ(raw.pixels, replaced.pixels);
    EXPECT_NE(raw.pixels, dropped.pixels);
}

// Lines of the width a compile log's lines have, numbered from 1.
std::string logLines(int count)
{
    std::string text;
    char line[80];
    for (int i = 1; i <= count; i++) {
        std::snprintf(line, sizeof line, "0:%04d(1): error: syntax error, unexpected IDENTIFIER\n", i);
        text += line;
    }
    return text;
}

// A log far longer than the screen: the box fits on it, OK button included,
// and begins as a box of the log's first lines alone does.
TEST(WarningBox, LongTextFitsOnTheScreenFirstLinesFirst)
{
    AnsweredBox full = showAndAnswer("long log", logLines(500).c_str());
    AnsweredBox head = showAndAnswer("long log", logLines(3).c_str());
    Display* dpy = testDisplay();
    int screenHeight = DisplayHeight(dpy, DefaultScreen(dpy));

    EXPECT_GE(full.top, 0);
    EXPECT_LE(full.top + full.picture.height, screenHeight);
    EXPECT_GT(full.picture.height, screenHeight / 2) << "cut to fewer lines than fit";
    ASSERT_TRUE(hasTextPixels(full.picture));

    ASSERT_EQ(full.picture.width, head.picture.width);
    const int rows = 40;  // the first two lines and the margin above them
    ASSERT_GE(head.picture.height, rows);
    Screenshot headTop = head.picture;
    headTop.pixels.resize(size_t(rows) * headTop.width);
    ASSERT_TRUE(hasTextPixels(headTop)) << "the rows compared hold no text";
    EXPECT_TRUE(std::equal(full.picture.pixels.begin(),
                           full.picture.pixels.begin() + rows * full.picture.width,
                           head.picture.pixels.begin()));
}

struct FitCase {
    const char* name;
    const char* text;
    int maxLines;
    const char* shown;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitLines : public testing::TestWithParam<FitCase> {};

TEST_P(FitLines, KeepsTheFirstLinesAndCountsTheRest)
{
    EXPECT_EQ(fitLines(GetParam().text, GetParam().maxLines), GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FitLines,
    testing::Values(FitCase{"Fits", "a\nb\nc", 3, "a\nb\nc"},
                    FitCase{"FinalNewlineOpensNoLine", "a\nb\nc\n", 3, "a\nb\nc\n"},
                    FitCase{"OneLineTooMany", "a\nb\nc\nd", 3, "a\nb\n(2 more lines not shown)"},
                    FitCase{"ManyTooMany", "a\nb\nc\nd\ne\nf\n", 3, "a\nb\n(4 more lines not shown)"},
                    FitCase{"EmptyLinesCount", "\n\n\n\n", 2, "\n(3 more lines not shown)"},
                    FitCase{"Empty", "", 1, ""}, FitCase{"RoomUnknown", "a\nb\nc", 0, "a\nb\nc"}),
    [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
