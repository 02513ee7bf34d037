// The X11 build on a Wayland session: through weston's Xwayland, with its
// title and Escape, and without Xwayland, where it ends with status 1 and
// says why.
//
// Run by scripts/test-wayland.sh (see waylandprogram.h).
#include <gtest/gtest.h>

#include "waylandprogram.h"
#include "shaderfixtures.h"
#include "titles.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <map>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

class ThroughXwayland : public WaylandProgram {};

// The X11 window of `pid` on `dpy`, wherever the window manager has put it.
Window windowOfPid(Display* dpy, Window parent, pid_t pid)
{
    Window root, up, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(dpy, parent, &root, &up, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; i++)
        found = windowPid(children[i], dpy) == pid ? children[i] : windowOfPid(dpy, children[i], pid);
    if (children)
        XFree(children);
    return found;
}

TEST_F(ThroughXwayland, X11BuildRunsWithItsTitleAndEscapeEndsIt)
{
    Weston weston("x11", 1024, 700, true);
    std::string display = weston.xwaylandDisplay();
    ASSERT_FALSE(display.empty()) << "weston started no Xwayland:\n" << fileText(weston.log);
    TempFolder dir;
    copyShaderPair(dir.path);
    std::map<std::string, std::string> env = weston.clientEnv();
    env["DISPLAY"] = display;
    err = (dir / "stderr.txt");
    start(linuxBuild(), dir.path, env, "/dev/null", err);

    Display* xwayland = nullptr;
    ASSERT_TRUE(eventually(30.0, [&] { return (xwayland = XOpenDisplay(display.c_str())) != nullptr; }))
        << "Xwayland did not start";
    struct Closer {
        Display* dpy;
        ~Closer() { XCloseDisplay(dpy); }
    } closer{xwayland};
    ASSERT_TRUE(eventually(
        30.0, [&] { return (win = windowOfPid(xwayland, DefaultRootWindow(xwayland), pid)) != 0; }))
        << "no window of the program on Xwayland: " << fileText(err);
    EXPECT_FALSE(mapsFile(pid, fs::canonical(waylandGlfw).string()))
        << "the X11 build loaded the Wayland GLFW";
    std::string title;
    EXPECT_TRUE(eventually(20.0, [&] { return shownRate(title = windowTitle(win, xwayland)) > 0; })) << title;

    // Xwayland's screen is weston's output: the window's place there is its
    // place in the output window.
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(xwayland, win, &attrs));
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(xwayland, win, DefaultRootWindow(xwayland), attrs.width / 2, attrs.height / 2, &x,
                          &y, &child);
    focusWindow(weston.output);
    clickAt(weston.output, x, y);
    pressKeysym(XK_Escape, true);
    EXPECT_EQ(waitForEnd(20.0), 0);
    pressKeysym(XK_Escape, false);
}

// An X11 build on a Wayland session without Xwayland cannot open its window,
// and says why, naming the Wayland session.
TEST_F(ThroughXwayland, X11BuildWithoutXwaylandEndsWithStatusOne)
{
    Weston weston("headless", 1024, 640);
    TempFolder dir;
    copyShaderPair(dir.path);
    std::map<std::string, std::string> env = weston.clientEnv();
    env["DISPLAY"] = "";
    err = (dir / "stderr.txt");
    start(linuxBuild(), dir.path, env, "/dev/null", err);
    EXPECT_EQ(waitForEnd(20.0), 1);
    EXPECT_TRUE(std::regex_match(fileText(err), std::regex("noisesphere: cannot open a window: X11: .*; this "
                                                           "is a Wayland session without Xwayland .*\n")))
        << fileText(err);
}

}  // namespace
