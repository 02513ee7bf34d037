// Live editing as an author does it on a desktop: the real binary under a
// window manager (openbox), an editor's window beside it holding the focus,
// and a broken save of the real shader pair. Nothing of the program's may take
// the focus or hold its frames up; the failure shows on standard error and in
// the panel, and the mended save gives the good frame back exactly.
#include <gtest/gtest.h>

#include "programclock.h"
#include "shaderfixtures.h"
#include "files.h"
#include "pictures.h"
#include "launched.h"
#include "xwindows.h"
#include "xserver.h"

// Xlib's macros (None, Bool, Status) last, once the test framework is in.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The windows the window manager manages (their clients, not its frames).
std::vector<Window> managedWindows()
{
    Display* dpy = testDisplay();
    Atom actual;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_CLIENT_LIST", False), 0, 1024,
                           False, XA_WINDOW, &actual, &format, &count, &after, &data) == Success &&
        data) {
        for (unsigned long i = 0; i < count; i++)
            out.push_back(reinterpret_cast<unsigned long*>(data)[i]);
        XFree(data);
    }
    return out;
}

Window focusedWindow()
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(testDisplay(), &focus, &revert);
    return focus;
}

// A plain window standing for the author's editor, at the screen's right
// edge, clear of the program's window.
Window openEditorWindow()
{
    Display* dpy = testDisplay();
    ::Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 700, 400, 300, 300, 0, 0, 0xFFFFFF);
    XSizeHints hints = {};
    hints.flags = USPosition | USSize;
    hints.x = 700;
    hints.y = 400;
    hints.width = hints.height = 300;
    XSetWMNormalHints(dpy, w, &hints);
    XStoreName(dpy, w, "editor");
    XSelectInput(dpy, w, KeyPressMask | FocusChangeMask);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    return w;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

// The program on openbox's desktop: its window is the frame openbox puts
// around it, and it takes the keyboard as a user gives it.
class LiveEditOnADesktop : public LaunchedProgram {
protected:
    void focusProgram() override
    {
        activateWindow(win);
        eventually(10.0, [&] { return focusedWindow() == win; });
    }
};

TEST_F(LiveEditOnADesktop, ABrokenSaveLeavesTheFocusAndTheFramesAndShowsThePanel)
{
    startWindowManager();
    WorkingDirectory dir;
    copyShaderPair(dir.path);
    std::string fragment = dir.path + "/" + fragmentHere;
    std::string goodText = fileText(fragment);

    double now = 10.0;
    ProgramClock clock(now);
    std::string errors = dir.path + "/stderr.txt";
    start(linuxBuild(), dir.path, {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}},
          "/dev/null", errors);
    ASSERT_TRUE(eventually(20.0, [&] {
        for (Window w : managedWindows())
            if (windowPid(w) == pid)
                win = w;
        return win != 0;
    })) << "no window of the program's was managed";
    ASSERT_TRUE(clock.waitFrames(3));

    // The picture at a fixed clock, the clock then put back where it was.
    auto pictureAt = [&](double seconds) { return captureAtClock(win, clock, seconds, now); };
    // Lets the program's clock run in steps of 50 ms, frames passing at each,
    // until `done` holds or a second of its time has gone.
    auto withinASecond = [&](auto done) {
        for (int step = 0; step <= 20; step++, now += 0.05) {
            if (done())
                return true;
            EXPECT_TRUE(waitForShaderChecks(pid)) << "a check of the pair ran for 30 s";
            clock.set(now);
            if (!clock.waitFrames(3, 10.0)) {
                ADD_FAILURE() << "the frames stopped";
                return done();
            }
        }
        return false;
    };

    Window editor = openEditorWindow();
    activateWindow(editor);
    ASSERT_TRUE(eventually(10.0, [&] { return focusedWindow() == editor; }))
        << "the editor never had the focus";
    double goodAt = now;
    Screenshot good = pictureAt(goodAt);
    std::vector<Window> managed = managedWindows();

    // The save: line 235 no longer ends where the compiler expects.
    std::string broken = std::regex_replace(goodText, std::regex("vec3 N = normalize\\(eyeNormal\\);"),
                                            "vec3 N = normalize(eyeNormal) oops;");
    ASSERT_NE(broken, goodText);
    int brokenLine = 1;
    for (size_t at = broken.find("oops"); at > 0 && at != std::string::npos; at--)
        if (broken[at - 1] == '\n')
            brokenLine++;
    writeFile(fragment, broken);
    ASSERT_TRUE(withinASecond([&] { return !lines(fileText(errors)).empty(); }))
        << "no failure on standard error: " << fileText(errors);

    // One mistake, one error: the link and the uniforms that fail with it
    // are left out.
    std::vector<std::string> written = lines(fileText(errors));
    EXPECT_EQ(written.size(), 1u) << fileText(errors);
    EXPECT_TRUE(std::regex_match(
        written[0], std::regex(fragmentHere + ":" + std::to_string(brokenLine) + ":\\d+: error: .+")))
        << written[0];
    EXPECT_EQ(focusedWindow(), editor) << "the broken save took the focus";
    EXPECT_EQ(managedWindows(), managed) << "a window came up for the broken save";
    std::uint64_t shown = clock.framesShown();
    EXPECT_TRUE(clock.waitFrames(30)) << "the frames stopped after the broken save";
    EXPECT_GE(clock.framesShown(), shown + 30);

    // The panel, over the top third only.
    Screenshot withPanel = pictureAt(goodAt);
    int lowest = lowestChangedRow(withPanel, good);
    EXPECT_GE(lowest, 0) << "no panel over the picture";
    EXPECT_LT(lowest, withPanel.height / 3) << "the picture changed below the panel";

    // Mended: the good frame again, pixel for pixel, and the focus where it was.
    writeFile(fragment, goodText);
    ASSERT_TRUE(withinASecond([&] { return isBackground(capture(win).at(2, 2)); })) << "the panel stayed";
    EXPECT_TRUE(pictureAt(goodAt).pixels == good.pixels) << "the mended frame is not the good one";
    EXPECT_EQ(focusedWindow(), editor);

    EXPECT_EQ(pressEscapeAndWait(), 0);
}

}  // namespace
