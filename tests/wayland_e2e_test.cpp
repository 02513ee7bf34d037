// The real program under weston: Wayland-native, against GLFW's Wayland build
// (loaded in place of the machine's GLFW, same soname), on weston's x11
// backend nested in the private Xvfb (a seat: keys and pointer through XTEST)
// and on its headless backend (no seat: no keyboard ever); and the X11 build
// through weston's Xwayland.
//
// Run by scripts/test-wayland.sh, which unpacks GLFW's Wayland build and names
// its folder in NOISESPHERE_WAYLAND_GLFW.
#include <gtest/gtest.h>

#include "weston.h"
#include "boxcaptions.h"
#include "files.h"
#include "launched.h"
#include "shaderfixtures.h"
#include "titles.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string waylandGlfw = [] {
    const char* dir = std::getenv("NOISESPHERE_WAYLAND_GLFW");
    return dir ? std::string(dir) : std::string();
}();

// Where the program's drawing area is in a picture of the whole output: the
// pixels of its clear colour (0, 0.1, 0.3), (0, 26, 76 or 77), and their
// bounding box.
struct Drawn {
    int pixels = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
    int centreX() const { return (left + right) / 2; }
    int centreY() const { return (top + bottom) / 2; }
};

Drawn clearColour(const Screenshot& s)
{
    Drawn d;
    d.left = s.width;
    d.top = s.height;
    for (int y = 0; y < s.height; y++)
        for (int x = 0; x < s.width; x++) {
            std::uint32_t px = s.at(x, y);
            if ((px >> 8) == 0x001A && ((px & 0xFF) == 76 || (px & 0xFF) == 77)) {
                d.pixels++;
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
                d.top = std::min(d.top, y);
                d.bottom = std::max(d.bottom, y);
            }
        }
    return d;
}

// The pixels within the drawing area found in an earlier picture.
std::vector<std::uint32_t> within(const Screenshot& s, const Drawn& area)
{
    std::vector<std::uint32_t> out;
    for (int y = area.top; y <= area.bottom && y < s.height; y++)
        for (int x = area.left; x <= area.right && x < s.width; x++)
            out.push_back(s.at(x, y));
    return out;
}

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

// The program's children (SDL runs zenity as one).
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::istringstream in(
        fileText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    std::vector<pid_t> out;
    for (pid_t child; in >> child;)
        out.push_back(child);
    return out;
}

std::vector<std::string> commandLine(pid_t pid)
{
    std::string raw = fileText("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    std::string arg;
    for (char c : raw) {
        if (c == '\0') {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += c;
        }
    }
    return args;
}

// A box as zenity is asked to show it.
struct ZenityBox {
    pid_t pid = 0;
    std::string caption, text;
};

ZenityBox zenityBoxOf(pid_t program)
{
    ZenityBox box;
    for (pid_t child : childrenOf(program)) {
        std::vector<std::string> args = commandLine(child);
        if (args.empty() || fs::path(args[0]).filename() != "zenity")
            continue;
        box.pid = child;
        for (size_t i = 0; i + 1 < args.size(); i++) {
            if (args[i] == "--title")
                box.caption = args[i + 1];
            if (args[i] == "--text")
                box.text = args[i + 1];
        }
    }
    return box;
}

// The titles the program set, in order, from its WAYLAND_DEBUG=client trace.
std::vector<std::string> titlesSet(const std::string& trace)
{
    static const std::regex setTitle(R"re(-> xdg_toplevel@\d+\.set_title\("(.*)"\)\s*$)re");
    std::vector<std::string> out;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, setTitle))
            out.push_back(m[1]);
    }
    return out;
}

bool mapsFile(pid_t pid, const std::string& path)
{
    return fileText("/proc/" + std::to_string(pid) + "/maps").find(path) != std::string::npos;
}

// The boxes a program without its pair shows, in order, and their texts.
const std::vector<std::pair<std::string, std::string>> boxesWithoutThePair = {
    {"ERROR", "Cannot open shader file!"},
    {"ERROR", "Cannot open shader file!"},
    {"Program object linking error", ".+"},  // GL's own words
    {"Binding error", "Failed to locate uniform variable 'gradTexture'\\."},
    {"Binding error", "Failed to locate uniform variable 'time'\\."},
};

class WaylandProgram : public LaunchedProgram {
protected:
    int status = -1;  // the program's exit status once it has ended
    std::string err;

    // Whether the program has ended (it is then reaped, its status kept).
    bool ended()
    {
        int st = 0;
        if (pid > 0 && waitpid(pid, &st, WNOHANG) == pid) {
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            pid = 0;
        }
        return pid == 0;
    }

    static void SetUpTestSuite()
    {
        ASSERT_FALSE(waylandGlfw.empty())
            << "NOISESPHERE_WAYLAND_GLFW names no folder: run scripts/test-wayland.sh";
        ASSERT_TRUE(fs::exists(fs::path(waylandGlfw) / "libglfw.so.3")) << waylandGlfw;
        testDisplay();
    }

    // The Linux build against GLFW's Wayland build, connected to `weston`
    // only (no X display).
    void startNative(const Weston& weston, const TempFolder& dir, std::map<std::string, std::string> env = {})
    {
        std::map<std::string, std::string> all = weston.clientEnv();
        all["DISPLAY"] = "";
        all["LD_LIBRARY_PATH"] = fs::canonical(waylandGlfw).string();
        for (const auto& [key, value] : env)
            all[key] = value;
        err = (dir / "stderr.txt");
        start(linuxBuild(), dir.path, all, "/dev/null", err);
    }

    // The program's drawing area, once it shows on the output; none when the
    // program has ended first.
    Drawn waitForDrawing(const Weston& weston, double seconds = 30.0)
    {
        Drawn d;
        eventually(seconds, [&] { return ended() || (d = clearColour(weston.screenshot())).pixels > 20000; });
        return ended() ? Drawn() : d;
    }

    // The box the program shows, once zenity runs it; none when the program
    // has ended first.
    ZenityBox waitForBox(double seconds = 30.0)
    {
        ZenityBox box;
        eventually(seconds, [&] { return ended() || (box = zenityBoxOf(pid)).pid != 0; });
        return ended() ? ZenityBox() : box;
    }

    // What to say when the program did not do what was expected of it.
    std::string why()
    {
        return "exit status " + std::to_string(status) + ", standard error:\n" +
               fileText(err).substr(0, 4000);
    }

    void expectWaylandGlfw()
    {
        EXPECT_TRUE(mapsFile(pid, fs::canonical(fs::path(waylandGlfw) / "libglfw.so.3").string()))
            << "the program did not load GLFW's Wayland build";
    }

    // Ends a program that still runs, and gives its status.
    int endWith(int signal)
    {
        if (ended())
            return -1;
        kill(pid, signal);
        return status = waitForEnd(20.0);
    }
};

// --- weston's x11 backend: a seat, keys and pointer ---------------------------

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

    static void hold(std::initializer_list<unsigned long> keys)
    {
        for (unsigned long k : keys)
            pressKeysym(k, true);
        sleepSeconds(0.3);  // a good many frames read them
        for (unsigned long k : keys)
            pressKeysym(k, false);
        sleepSeconds(0.2);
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
    hold({XK_s, XK_x});
    EXPECT_TRUE(frozen(weston, area)) << "S and X did not freeze the picture";
    hold({XK_a});
    EXPECT_FALSE(frozen(weston, area)) << "A did not switch the time feed on";
    hold({XK_s});
    EXPECT_TRUE(frozen(weston, area));
    hold({XK_z});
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
    EXPECT_EQ(fileText(err).find("Cannot open shader file!"), std::string::npos)
        << "a text went to standard error though its box was shown";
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
    Screenshot shot;
    ASSERT_TRUE(eventually(10.0, [&] { return warningIconPixels(shot = weston.screenshot()) > 100; }));
    sleepSeconds(0.3);  // laid out and painted whole
    shot = weston.screenshot();
    auto [top, bottom] = boxRows(shot);
    ASSERT_GE(top, 0) << "no box on the output";
    EXPECT_LT(bottom, shot.height - 1) << "the box runs off the bottom of the output";
    EXPECT_GT(bottom - top, shot.height / 2) << "cut to fewer lines than fit";
    EXPECT_EQ(endWith(SIGTERM), 128 + SIGTERM);
}

// --- weston's headless backend: no seat, so no keyboard ever ----------------

using Headless = WaylandProgram;

TEST_F(Headless, RunsWithThePairWithoutAKeyboard)
{
    Weston weston("headless", 1024, 640);
    TempFolder dir;
    copyShaderPair(dir.path);
    startNative(weston, dir, {{"WAYLAND_DEBUG", "client"}});
    ASSERT_GT(waitForDrawing(weston).pixels, 20000) << "the program drew nothing; " << why();
    expectWaylandGlfw();
    std::vector<std::string> titles;
    EXPECT_TRUE(eventually(20.0, [&] {
        titles = titlesSet(fileText(err));
        return !titles.empty() && shownRate(titles.back()) > 0;
    })) << "no frame-rate title with a rate";
    EXPECT_EQ(fileText(err).find("\"wl_seat\""), std::string::npos) << "the compositor offered a seat";
    // Frames for a second and more, and it still runs: ended as any program is.
    EXPECT_EQ(endWith(SIGTERM), 128 + SIGTERM);
}

// With no zenity to show them, the five texts go to standard error in order,
// and the frame loop runs.
TEST_F(Headless, WithoutThePairOrZenityTheTextsGoToStandardError)
{
    Weston weston("headless", 1024, 640);
    TempFolder dir;
    fs::create_directory(dir / "empty");
    startNative(weston, dir, {{"PATH", (dir / "empty")}});
    Drawn area = waitForDrawing(weston);
    ASSERT_GT(area.pixels, 20000) << "the frame loop did not run; " << why();
    expectWaylandGlfw();
    std::string text = fileText(err);
    size_t at = 0;
    for (const auto& [caption, message] : boxesWithoutThePair) {
        std::smatch m;
        std::string rest = text.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, std::regex("(^|\n)" + caption + ": " + message)))
            << caption << " not on standard error after offset " << at << ":\n"
            << text;
        at += size_t(m.position(0) + m.length(0));
    }
    std::vector<std::uint32_t> before = within(weston.screenshot(), area);
    EXPECT_TRUE(eventually(10.0, [&] { return within(weston.screenshot(), area) != before; }))
        << "the picture does not move";
    EXPECT_EQ(endWith(SIGTERM), 128 + SIGTERM);
}

// zenity shows the first box there, though nothing can answer it; it goes
// with the program.
TEST_F(Headless, WithoutThePairZenityShowsTheBox)
{
    Weston weston("headless", 1024, 640);
    TempFolder dir;
    startNative(weston, dir);
    ZenityBox box = waitForBox();
    ASSERT_NE(box.pid, 0) << why();
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.text, "Cannot open shader file!");
    EXPECT_TRUE(eventually(20.0, [&] { return warningIconPixels(weston.screenshot()) > 100; }))
        << "no box on the output";
    expectWaylandGlfw();
    EXPECT_EQ(endWith(SIGTERM), 128 + SIGTERM);
    EXPECT_TRUE(eventually(10.0, [&] { return kill(box.pid, 0) != 0; })) << "the box outlived the program";
}

// --- the X11 build through weston's Xwayland --------------------------------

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
