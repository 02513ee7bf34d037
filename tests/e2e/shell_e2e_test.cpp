// The real noisesphere binary under a private X server: its title, how it
// ends, what it draws behind the sphere, how it takes window changes, full
// screen, and what a minimised window costs.
#include <gtest/gtest.h>

#include "programclock.h"
#include "files.h"
#include "launched.h"
#include "titles.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The program, started from the shader pair's folder, with its window found.
class Program : public LaunchedProgram {
protected:
    void startFocused(const std::map<std::string, std::string>& env = {},
                      const std::vector<std::string>& args = {})
    {
        launch(linuxBuild(args), NOISESPHERE_DATA_DIR, env);
        if (win)
            focusWindow(win);
    }
    // Waits for the first title in the frame-rate format.
    std::string firstTitle()
    {
        std::string title;
        eventually(20.0, [&] { return isRateTitle(title = windowTitle(win)); });
        return title;
    }
};

TEST_F(Program, TitleShowsZeroFirstThenTheMeasuredRate)
{
    startFocused();
    std::string first = firstTitle();
    EXPECT_EQ(first, "GLSL Perlin noise (0.0 FPS)");
    std::string later;
    EXPECT_TRUE(eventually(10.0, [&] { return shownRate(later = windowTitle(win)) > 0; })) << later;
    EXPECT_TRUE(isRateTitle(later)) << later;
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(Program, EscapeAtStartUpEndsAfterTheFirstFrame)
{
    // ESC goes down while the program is still starting up, before its first
    // event processing: that first frame is drawn and the program ends.
    launch(linuxBuild(), NOISESPHERE_DATA_DIR);
    ASSERT_NE(win, 0u);
    // The window outlives its first title by one frame only, too briefly for
    // a polled read: each title is read the moment the server reports it (and
    // once now, should the first frame have come already).
    Display* dpy = testDisplay();
    XSelectInput(dpy, win, PropertyChangeMask);
    Atom netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    XSync(dpy, False);
    std::string lastTitle = windowTitle(win);
    focusWindow(win);
    pressKeysym(XK_Escape, true);
    int status = -1;
    for (double waited = 0; waited < 20.0 && status < 0; waited += 0.001) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == PropertyNotify && ev.xproperty.window == win && ev.xproperty.atom == netWmName &&
                ev.xproperty.state == PropertyNewValue) {
                std::string t = windowTitle(win);
                if (!t.empty())
                    lastTitle = t;
            }
        }
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid)
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
        else
            sleepSeconds(0.001);
    }
    pressKeysym(XK_Escape, false);
    pid = 0;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lastTitle, "GLSL Perlin noise (0.0 FPS)");  // no second title update came
}

TEST_F(Program, EscapeWhileRunningExitsWithZero)
{
    startFocused();
    firstTitle();
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(Program, CloseRequestFromTheWindowManagerExitsWithZero)
{
    startFocused();
    firstTitle();
    sendCloseRequest(win);
    EXPECT_EQ(waitForEnd(20.0), 0);
}

TEST_F(Program, BackgroundIsTheDarkBlue)
{
    startFocused();
    firstTitle();
    Screenshot p;
    eventually(10.0, [&] {
        p = capture(win);
        return p.width == 640 && p.at(0, 0) != 0;
    });
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}}) {
        std::uint32_t px = p.at(x, y);
        EXPECT_EQ(px >> 16, 0u) << x << "," << y;
        EXPECT_EQ((px >> 8) & 0xFF, 26u) << x << "," << y;
        EXPECT_GE(px & 0xFF, 76u) << x << "," << y;
        EXPECT_LE(px & 0xFF, 77u) << x << "," << y;
    }
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(Program, KeepsRunningWhenTinyOrHidden)
{
    startFocused();
    firstTitle();
    Display* dpy = testDisplay();
    // The title moves on while the window is one pixel high (the least X
    // allows) and while it is unmapped, as a window manager does to minimise.
    auto titleStillMoves = [&] {
        std::string before = windowTitle(win);
        return eventually(6.0, [&] { return windowTitle(win) != before; });
    };
    XResizeWindow(dpy, win, 640, 1);
    XSync(dpy, False);
    EXPECT_TRUE(titleStillMoves());
    XUnmapWindow(dpy, win);
    XSync(dpy, False);
    EXPECT_TRUE(titleStillMoves());
    EXPECT_EQ(kill(pid, 0), 0);
    XMapWindow(dpy, win);
    XResizeWindow(dpy, win, 640, 480);
    XSync(dpy, False);
    focusWindow(win);
    sleepSeconds(0.2);
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(Program, FullScreenFillsThePrimaryMonitor)
{
    startFocused({}, {"--fullscreen"});
    firstTitle();
    Display* dpy = testDisplay();
    Screenshot p;
    EXPECT_TRUE(eventually(10.0,
                           [&] {
                               p = capture(win);
                               return p.width == DisplayWidth(dpy, DefaultScreen(dpy)) &&
                                      p.height == DisplayHeight(dpy, DefaultScreen(dpy));
                           }))
        << p.width << "x" << p.height;
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// CPU seconds the process has used, all its threads (the GL driver's) counted.
double cpuSeconds(pid_t pid)
{
    std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; i++)
        if (i >= 14)
            ticks += std::stoull(field);  // utime, stime
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

// The CPU time the process uses in a second of wall time.
double cpuShare(pid_t pid)
{
    double before = cpuSeconds(pid);
    sleepSeconds(1.0);
    return cpuSeconds(pid) - before;
}

TEST_F(Program, MinimisedDrawsNothingAndGoesOnOnceRestored)
{
    ProgramClock clock(2.0);
    startFocused({{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}});
    ASSERT_TRUE(clock.waitFrames(5));
    double running = cpuShare(pid);

    // Minimised as a window manager does it: no frame is shown, and the
    // program sleeps.
    setIconified(win, true);
    std::uint64_t shown = clock.framesShown();
    ASSERT_TRUE(eventually(10.0, [&] {
        std::uint64_t now = clock.framesShown();
        sleepSeconds(0.2);
        return (shown = clock.framesShown()) == now;
    })) << "frames went on while minimised";
    double minimised = cpuShare(pid);
    EXPECT_EQ(clock.framesShown(), shown) << "a frame was shown while minimised";
    std::printf("CPU time per second: %.3f s drawing, %.3f s minimised\n", running, minimised);
    EXPECT_GT(running, 0.2);
    EXPECT_LT(minimised * 20, running);

    // Restored, the clock, the switches and the title go on: the picture is
    // the one drawn at the clock's new time, and the title shows a new rate.
    std::string title = windowTitle(win);
    setIconified(win, false);
    clock.set(4.0);
    EXPECT_TRUE(clock.waitFrames(5)) << "no frame after the window was restored";
    EXPECT_TRUE(eventually(10.0, [&] { return windowTitle(win) != title; })) << "the title stayed " << title;
    TempFolder dir;
    std::string restored = dir / "restored.png";
    ProgramRun shot = runProgram(linuxBuild({"--screenshot", restored, "--time", "4"}), NOISESPHERE_DATA_DIR);
    ASSERT_EQ(shot.status, 0) << shot.err;
    Screenshot expected = readPng(restored);
    EXPECT_TRUE(eventually(10.0, [&] { return capture(win).pixels == expected.pixels; }))
        << "the restored window does not show the frame at the new time";
    focusWindow(win);
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(Program, MinimisedBenchmarkStopsAndSaysWhy)
{
    TempFolder dir;
    launch(linuxBuild({"--benchmark", "30"}), NOISESPHERE_DATA_DIR, {}, dir / "out", dir / "err");
    ASSERT_NE(win, 0u);
    firstTitle();
    setIconified(win, true);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(waitForEnd(10.0), 1);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("the minimised benchmark ended %.2f s after the window was minimised\n", took);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(fileText(dir / "err"), "noisesphere: the window was minimised; the benchmark stopped "
                                     "(--offscreen measures without a window)\n");
    EXPECT_EQ(fileText(dir / "out"), "") << "a report of the minimised benchmark";
}

}  // namespace
