// How long ESC takes to end the real program, as a user ends it: the program
// started on a private Xvfb, its frame-rate title awaited, ESC pressed and
// held, and the times from the press to the window going away and to the
// process's exit measured, run after run. Prints each run and the median and
// 99th percentile (nearest rank) of each time.
//
//   escape_timing [--shader-cache | --fresh-cache] [runs, default 20]
//
// The program runs as the tests run it, without Mesa's shader cache (see
// launchProgram), unless --shader-cache gives it the user's cache, or
// --fresh-cache an empty cache of its own each run, as a first start after a
// driver or shader change has: the driver then compiles, and writes the
// cache, while the program runs.
//
// With NOISESPHERE_WINDOWS_EXE set (and WINEPREFIX), the Windows build runs
// under Wine instead, focused by a click as Wine wants.
#include "files.h"
#include "launch.h"
#include "titles.h"
#include "waiting.h"
#include "xwindows.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Run {
    pid_t pid = 0;
    int status = -1;
    double gone = -1, exited = -1;  // ms after the press
};

Window programWindow(pid_t pid)
{
    Window found = 0;
    eventually(60.0, [&] {
        for (Window w : topLevelWindows())
            if (windowPid(w) == pid && isRateTitle(windowTitle(w)))
                found = w;
        return found != 0;
    });
    return found;
}

Run timeEscape(const std::vector<std::string>& command, const std::string& workdir, bool underWine,
               const std::string& cacheMode)
{
    Run run;
    TempFolder cache;
    std::map<std::string, std::string> env;
    if (cacheMode != "")
        env["MESA_SHADER_CACHE_DISABLE"] = "false";
    if (cacheMode == "--fresh-cache")
        env["MESA_SHADER_CACHE_DIR"] = cache.path;
    pid_t pid = run.pid = launchProgram(command, workdir, env);
    Window win = programWindow(pid);
    if (!win) {
        std::fprintf(stderr, "escape_timing: no window with the frame-rate title\n");
        waitForExit(pid, 0.0);
        return run;
    }
    // A second of frames first, as a user would see them.
    eventually(30.0, [&] { return shownRate(windowTitle(win)) > 0; });
    Display* dpy = testDisplay();
    XSelectInput(dpy, win, StructureNotifyMask);
    if (underWine) {
        markMapped(win);  // as the Windows tests do: see windowsprogram.h
        clickAt(win, 320, 240);
    } else
        focusWindow(win);
    XSync(dpy, True);  // events before the press are of no interest
    pressKeysym(XK_Escape, true);
    Clock::time_point pressed = Clock::now();
    int status = 0;
    while (run.exited < 0 && msSince(pressed) < 30000) {
        while (run.gone < 0 && XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == UnmapNotify || ev.type == DestroyNotify)
                run.gone = msSince(pressed);
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            run.exited = msSince(pressed);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else {
            usleep(500);
        }
    }
    pressKeysym(XK_Escape, false);
    if (run.exited < 0)
        waitForExit(pid, 0.0);
    return run;
}

// The nearest-rank percentile of `ms` (p in 0..100); -1 when empty.
double percentile(std::vector<double> ms, double p)
{
    ms.erase(std::remove(ms.begin(), ms.end(), -1.0), ms.end());
    if (ms.empty())
        return -1;
    std::sort(ms.begin(), ms.end());
    size_t rank = size_t(std::max(1.0, std::ceil(p / 100.0 * double(ms.size()))));
    return ms[rank - 1];
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    std::string cacheMode;
    if (argc > 1 && (std::string(argv[1]) == "--shader-cache" || std::string(argv[1]) == "--fresh-cache"))
        cacheMode = argv[first++];
    int runs = argc > first ? std::atoi(argv[first]) : 20;
    if (runs < 1 || argc > first + 1) {
        std::fprintf(stderr, "usage: escape_timing [--shader-cache | --fresh-cache] [runs]\n");
        return 2;
    }
    const char* exe = std::getenv("NOISESPHERE_WINDOWS_EXE");
    bool underWine = exe && *exe;
    TempFolder dir;
    for (const char* name : {"Tessaglowtest5.vert", "Tessaglowtest5.frag"})
        std::filesystem::copy_file(std::filesystem::path(NOISESPHERE_DATA_DIR) / name,
                                   std::filesystem::path(dir.path) / name);
    std::vector<std::string> command = underWine ? std::vector<std::string>{"wine", exe} : linuxBuild();

    std::vector<double> gone, exited;
    int failed = 0;
    for (int i = 0; i < runs; i++) {
        Run r = timeEscape(command, dir.path, underWine, cacheMode);
        std::printf("run %d (pid %d): status %d, window gone %.1f ms, exited %.1f ms\n", i + 1, int(r.pid),
                    r.status, r.gone, r.exited);
        std::fflush(stdout);
        failed += r.status != 0;
        gone.push_back(r.gone);
        exited.push_back(r.exited);
    }
    std::printf("window gone: p50 %.1f ms, p99 %.1f ms\n", percentile(gone, 50), percentile(gone, 99));
    std::printf("exited: p50 %.1f ms, p99 %.1f ms\n", percentile(exited, 50), percentile(exited, 99));
    std::printf("%d passed, %d failed\n", runs - failed, failed);
    return failed ? 1 : 0;
}
