// Keys by the letter they type: real key events through XTEST, delivered to
// the real GLFW window, under the US and the French layout.
#include <gtest/gtest.h>

#include "glwindow.h"
#include "shell/shell.h"
#include "xwindows.h"
#include "xserver.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/keysym.h>

namespace {

// US keycodes of the keys whose legends read A, Q, S, W, Z, X, and one that
// never types a letter.
constexpr unsigned kcA = 38, kcQ = 24, kcS = 39, kcW = 25, kcZ = 52, kcX = 53;

void settle()
{
    for (int i = 0; i < 5; i++) {
        XSync(testDisplay(), False);
        glfwPollEvents();
        sleepSeconds(0.01);
    }
}

class LetterKeys : public testing::Test {
protected:
    void SetUp() override
    {
        setKeyboardLayout("us");
        focusWindow(glfwGetX11Window(window));
        ASSERT_TRUE(eventually(3.0, [] {
            glfwPollEvents();
            return glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
        }));
    }
    void TearDown() override
    {
        setKeyboardLayout("us");
        settle();
    }

    // Holds the key at `keycode` down across a few event processings and
    // reports which of the letters in `letters` read as down meanwhile.
    std::string lettersDownWhileHeld(unsigned keycode, const char* letters = "ASZXQW")
    {
        pressKeycode(keycode, true);
        settle();
        std::string down;
        for (const char* l = letters; *l; l++)
            if (letterKeyDown(programWindow, *l))
                down += *l;
        pressKeycode(keycode, false);
        settle();
        return down;
    }
};

struct LayoutCase {
    const char* layout;
    unsigned keycode;
    const char* expectDown;
};

class LetterKeysByLayout : public LetterKeys, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LetterKeysByLayout, TheKeyThatTypesTheLetterActs)
{
    const LayoutCase& c = GetParam();
    setKeyboardLayout(c.layout);
    settle();
    EXPECT_EQ(lettersDownWhileHeld(c.keycode), c.expectDown) << c.layout << " keycode " << c.keycode;
}

// On the French layout the US A and Q keys swap, and so do W and Z; S and X stay.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Layouts, LetterKeysByLayout,
                         testing::Values(LayoutCase{"us", kcA, "A"}, LayoutCase{"us", kcS, "S"},
                                         LayoutCase{"us", kcZ, "Z"}, LayoutCase{"us", kcX, "X"},
                                         LayoutCase{"us", kcQ, "Q"}, LayoutCase{"us", kcW, "W"},
                                         LayoutCase{"fr", kcQ, "A"}, LayoutCase{"fr", kcA, "Q"},
                                         LayoutCase{"fr", kcW, "Z"}, LayoutCase{"fr", kcZ, "W"},
                                         LayoutCase{"fr", kcS, "S"}, LayoutCase{"fr", kcX, "X"}));
// clang-format on

TEST_F(LetterKeys, LayoutChangedWhileRunningIsFollowed)
{
    EXPECT_EQ(lettersDownWhileHeld(kcA, "AQ"), "A");
    setKeyboardLayout("fr");
    settle();
    EXPECT_EQ(lettersDownWhileHeld(kcA, "AQ"), "Q");
    EXPECT_EQ(lettersDownWhileHeld(kcQ, "AQ"), "A");
    setKeyboardLayout("us");
    settle();
    EXPECT_EQ(lettersDownWhileHeld(kcA, "AQ"), "A");
}

TEST_F(LetterKeys, ShiftAndCapsLockMakeNoDifference)
{
    unsigned shift = keycodeOf(XK_Shift_L), caps = keycodeOf(XK_Caps_Lock);
    pressKeycode(shift, true);
    EXPECT_EQ(lettersDownWhileHeld(kcA, "A"), "A");
    pressKeycode(shift, false);
    pressKeycode(caps, true);  // Caps Lock on
    pressKeycode(caps, false);
    settle();
    EXPECT_EQ(lettersDownWhileHeld(kcA, "A"), "A");
    pressKeycode(caps, true);  // and off again
    pressKeycode(caps, false);
    settle();
}

TEST_F(LetterKeys, TapBetweenTwoEventProcessingsLeavesNoTrace)
{
    settle();
    pressKeycode(kcA, true);
    pressKeycode(kcA, false);
    glfwPollEvents();
    EXPECT_FALSE(letterKeyDown(programWindow, 'A'));
}

TEST_F(LetterKeys, LosingTheFocusReleasesEveryKey)
{
    pressKeycode(kcA, true);
    settle();
    ASSERT_TRUE(letterKeyDown(programWindow, 'A'));
    Display* dpy = testDisplay();
    Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(dpy, other);
    XSync(dpy, False);
    focusWindow(other);
    EXPECT_TRUE(eventually(3.0, [] {
        glfwPollEvents();
        return glfwGetWindowAttrib(window, GLFW_FOCUSED) == 0;
    }));
    EXPECT_FALSE(letterKeyDown(programWindow, 'A'));
    pressKeycode(kcA, false);
    XDestroyWindow(dpy, other);
    XSync(dpy, False);
}

TEST_F(LetterKeys, SpecialKeysAndNonLettersAreReadAsGiven)
{
    unsigned esc = keycodeOf(XK_Escape);
    pressKeycode(esc, true);
    settle();
    EXPECT_TRUE(keyDown(programWindow, GLFW_KEY_ESCAPE));
    pressKeycode(esc, false);
    settle();
    EXPECT_FALSE(keyDown(programWindow, GLFW_KEY_ESCAPE));
    EXPECT_FALSE(letterKeyDown(programWindow, '1'));
}

}  // namespace
