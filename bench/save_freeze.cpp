// How long the running window stops drawing while a save that is slow to
// build reaches it: the real program on a private Xvfb with the repository's
// pair, its frames counted by the exact clock, then a fragment stage that
// llvmpipe takes seconds to turn into machine code (2,000 statements behind
// a branch never taken) renamed over it. From the rename until the new pair
// is on screen it runs the program's clock on with the real one and records
// the longest time in which no frame was shown: with Mesa's shader cache
// (empty at the start, as at a user's first save of a new pair) and without
// it, in one run, `rounds` times each, alternating.
//
//   save_freeze [rounds, default 3]
#include "files.h"
#include "launch.h"
#include "programclock.h"
#include "stages.h"
#include "waiting.h"
#include "xserver.h"
#include "xwindows.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Freeze {
    bool drawn = false;       // the new pair reached the screen
    double longest = 0.0;     // seconds without a frame, from the save on
    double untilDrawn = 0.0;  // seconds from the save to the new pair on screen
};

// One save into a program of its own.
Freeze measure(bool shaderCache, const std::string& slow)
{
    TempFolder dir, cache;
    writeFile(dir / "Tessaglowtest5.vert", fileText(NOISESPHERE_DATA_DIR "/Tessaglowtest5.vert"));
    writeFile(dir / "Tessaglowtest5.frag", fileText(NOISESPHERE_DATA_DIR "/Tessaglowtest5.frag"));
    ProgramClock clock(1.0);
    std::map<std::string, std::string> env = {{"LD_PRELOAD", clock.preload()},
                                              {"EXACT_CLOCK_FILE", clock.path}};
    if (shaderCache)
        env.insert({{"MESA_SHADER_CACHE_DISABLE", "false"}, {"MESA_SHADER_CACHE_DIR", cache.path}});
    pid_t pid = launchProgram(linuxBuild(), dir.path, env, "/dev/null", dir / "stderr.txt");
    Freeze freeze;
    Window win = 0;
    eventually(60.0, [&] {
        for (Window w : topLevelWindows())
            if (windowPid(w) == pid)
                win = w;
        return win != 0;
    });
    const std::uint32_t red = 0xFF0000;  // the slow pair's sphere
    if (win && clock.waitFrames(10) && capture(win).at(320, 240) != red) {
        writeFile(dir / "save.tmp", slow);
        Clock::time_point saved = Clock::now();
        std::filesystem::rename(dir / "save.tmp", dir / "Tessaglowtest5.frag");
        std::uint64_t frames = clock.framesShown();
        Clock::time_point lastFrame = saved, lookedAt = saved;
        while (std::chrono::duration<double>(Clock::now() - saved).count() < 60.0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Clock::time_point now = Clock::now();
            // The program's clock runs, as its watch needs.
            clock.set(1.0 + std::chrono::duration<double>(now - saved).count());
            std::uint64_t shown = clock.framesShown();
            if (shown != frames) {
                frames = shown;
                lastFrame = now;
            }
            freeze.longest = std::max(freeze.longest, std::chrono::duration<double>(now - lastFrame).count());
            // The picture, a few times a second: a screenshot holds no frame up.
            if (now - lookedAt > std::chrono::milliseconds(200)) {
                lookedAt = now;
                if (capture(win).at(320, 240) == red) {
                    freeze.drawn = true;
                    freeze.untilDrawn = std::chrono::duration<double>(now - saved).count();
                    break;
                }
            }
        }
    }
    kill(pid, SIGTERM);
    waitForExit(pid, 20.0);
    if (!freeze.drawn)
        std::printf("%s", fileText(dir / "stderr.txt").c_str());
    return freeze;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (argc > 2 || rounds <= 0) {
        std::fprintf(stderr, "usage: save_freeze [rounds]\n");
        return 2;
    }
    startPrivateXServer();
    std::string slow = slowToBuildFragment(2000);
    bool all = true;
    for (int round = 1; round <= rounds; round++)
        for (bool shaderCache : {true, false}) {
            Freeze f = measure(shaderCache, slow);
            all = all && f.drawn;
            std::printf("round %d, shader cache %s: %s, longest without a frame %.3f s\n", round,
                        shaderCache ? "on " : "off", f.drawn ? "new pair drawn" : "new pair NOT drawn",
                        f.longest);
            if (f.drawn)
                std::printf("    new pair on screen %.2f s after the save\n", f.untilDrawn);
            std::fflush(stdout);
        }
    return all ? 0 : 1;
}
