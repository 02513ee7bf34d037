// How long a save takes to reach the running window, as an author meets it:
// the real program started on a private Xvfb with the repository's pair, its
// time and spin stopped (S, X) so that the picture stands still, then saves
// of its fragment stage, each written beside it and renamed over it as
// editors save: a good one that tints the picture, timed from the rename to
// the first screenshot of the window that differs from the one before, and
// a broken one, timed to its error line on standard error. The two kinds
// alternate, `saves` of each; prints each, then the median and the range of
// each kind, and the machine's load.
//
//   save_latency [--shader-cache] [saves of each, default 20]
//
// The program runs without Mesa's shader cache, as the tests run it, unless
// --shader-cache gives it an empty cache of its own, as a user's first run
// after a driver update has: then the check writes the new pair's machine
// code there, and the window's own build finds it.
#include "files.h"
#include "launch.h"
#include "titles.h"
#include "waiting.h"
#include "xserver.h"
#include "xwindows.h"

#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// The repository's fragment stage with its picture's red scaled by `red`.
std::string tinted(const std::string& fragment, double red)
{
    const std::string last = "gl_FragColor = vec4(lit * (1.0 - core) + glow, 1.0);";
    std::string text = fragment;
    std::size_t at = text.find(last);
    if (at == std::string::npos)
        return "";
    char tint[64];
    std::snprintf(tint, sizeof tint, " gl_FragColor.r *= %.2f;", red);
    return text.insert(at + last.size(), tint);
}

// Saved as editors save: a new file beside it, renamed over it.
Clock::time_point save(const std::string& dir, const std::string& text)
{
    writeFile(dir + "/save.tmp", text);
    Clock::time_point saved = Clock::now();
    std::filesystem::rename(dir + "/save.tmp", dir + "/Tessaglowtest5.frag");
    return saved;
}

std::size_t lineCount(const std::string& path)
{
    std::string text = fileText(path);
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

void summarise(const char* what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%s: none measured\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::size_t n = ms.size();
    double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("%s: median %.0f ms (%.0f to %.0f), %zu saves\n", what, median, ms.front(), ms.back(), n);
}

}  // namespace

int main(int argc, char** argv)
{
    bool shaderCache = false;
    int saves = 20;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--shader-cache")
            shaderCache = true;
        else if ((saves = std::atoi(argv[i])) <= 0) {
            std::fprintf(stderr, "usage: save_latency [--shader-cache] [saves of each]\n");
            return 2;
        }
    }
    startPrivateXServer();
    TempFolder dir, cache;
    std::string fragment = fileText(NOISESPHERE_DATA_DIR "/Tessaglowtest5.frag");
    writeFile(dir / "Tessaglowtest5.vert", fileText(NOISESPHERE_DATA_DIR "/Tessaglowtest5.vert"));
    writeFile(dir / "Tessaglowtest5.frag", fragment);
    if (tinted(fragment, 0.5).empty()) {
        std::fprintf(stderr, "save_latency: the pair's last line is not the one this tints\n");
        return 1;
    }
    std::map<std::string, std::string> env;
    if (shaderCache)
        env = {{"MESA_SHADER_CACHE_DISABLE", "false"}, {"MESA_SHADER_CACHE_DIR", cache.path}};
    std::string err = dir / "stderr.txt";
    pid_t pid = launchProgram(linuxBuild(), dir.path, env, "/dev/null", err);
    Window win = 0;
    eventually(60.0, [&] {
        for (Window w : topLevelWindows())
            if (windowPid(w) == pid && isRateTitle(windowTitle(w)))
                win = w;
        return win != 0;
    });
    if (!win) {
        std::fprintf(stderr, "save_latency: no window with the frame-rate title\n");
        waitForExit(pid, 0.0);
        return 1;
    }
    focusWindow(win);
    holdKeys({XK_s, XK_x});

    std::vector<double> shown, said;
    const double timeout = 10.0;
    for (int i = 0; i < saves; i++) {
        Screenshot before = capture(win);
        Clock::time_point saved = save(dir.path, tinted(fragment, i % 2 ? 1.0 : 0.5));
        bool changed = eventually(timeout, [&] { return capture(win).pixels != before.pixels; });
        double ms = msSince(saved);
        // The picture may be taken between the rebuild and the frame that
        // draws with it: the next frames are let through before the next save.
        sleepSeconds(0.3);
        if (changed)
            shown.push_back(ms);
        std::size_t lines = lineCount(err);
        saved = save(dir.path, "void main() { gl_FragColor = vec4(1.0) +; }\n");
        bool reported = eventually(timeout, [&] { return lineCount(err) > lines; });
        double lineMs = msSince(saved);
        if (reported)
            said.push_back(lineMs);
        std::printf("save %2d: picture %s %.0f ms, error line %s %.0f ms\n", i + 1, changed ? "in" : "NOT in",
                    ms, reported ? "in" : "NOT in", lineMs);
        std::fflush(stdout);
        sleepSeconds(0.3);
    }
    kill(pid, SIGTERM);
    waitForExit(pid, 10.0);

    double load[3] = {};
    FILE* loadavg = std::fopen("/proc/loadavg", "r");
    if (loadavg) {
        if (std::fscanf(loadavg, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3)
            load[0] = load[1] = load[2] = -1;
        std::fclose(loadavg);
    }
    std::printf("shader cache: %s\n", shaderCache ? "on (empty at the start)" : "off");
    summarise("save to new picture on screen", shown);
    summarise("failing save to its error line", said);
    std::printf("load average %.2f %.2f %.2f on %ld CPUs\n", load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
    return shown.size() == std::size_t(saves) && said.size() == std::size_t(saves) ? 0 : 1;
}
