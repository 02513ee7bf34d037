// Signals from outside the real binary while it writes: SIGINT, SIGTERM and
// SIGHUP caught in the middle of a large screenshot's write, in the middle
// of a capture's frames written on several threads, and while ffmpeg writes
// a film, leave no temporary behind, no partial picture under a final name, and end the
// program as the signal ends any (status 128 + the signal).
#include <gtest/gtest.h>

#include "files.h"
#include "launch.h"
#include "waiting.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

bool temporaryName(const std::string& name)
{
    return name.rfind(".noisesphere-", 0) == 0;
}

std::vector<std::string> temporariesIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : filesIn(folder))
        if (temporaryName(name))
            found.push_back(name);
    return found;
}

// Watches `folder` for the program's temporaries being written: the moment
// one of them is written to (not merely made, as the start-up check of the
// folder makes and removes one) is the moment to signal.
struct TemporaryWatch {
    int fd = -1;
    explicit TemporaryWatch(const std::string& folder)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd, folder.c_str(), IN_MODIFY);
    }
    ~TemporaryWatch() { close(fd); }

    // Whether a temporary was written to within `seconds`.
    bool written(double seconds)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        alignas(inotify_event) char buffer[4096];
        while (std::chrono::steady_clock::now() < until) {
            pollfd readable = {fd, POLLIN, 0};
            if (poll(&readable, 1, 50) <= 0)
                continue;
            ssize_t n = read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                if (event->len > 0 && temporaryName(event->name))
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }
};

struct SignalCase {
    int sig;
    const char* name;
};

class SignalDuringWrite : public testing::TestWithParam<SignalCase> {};

// An 8192x8192 screenshot is some 17 MB, written and synced over tens of
// milliseconds: signalled the moment its temporary is written to, the program
// is caught in the write almost every time. A run whose signal came after the
// rename (the picture is there, whole) is tried again, so that the case
// counts only when the write itself was interrupted.
TEST_P(SignalDuringWrite, ScreenshotLeavesNoTemporary)
{
    const SignalCase& c = GetParam();
    int interrupted = 0;
    for (int attempt = 0; attempt < 5 && interrupted == 0; attempt++) {
        TempFolder dir;
        TemporaryWatch watch(dir.path);
        pid_t pid = launchProgram(
            linuxBuild({"--shaders", NOISESPHERE_DATA_DIR, "--screenshot", "big.png", "--size", "8192x8192"}),
            dir.path);
        ASSERT_TRUE(watch.written(60)) << "no temporary was written";
        kill(pid, c.sig);
        EXPECT_EQ(waitForExit(pid, 20), 128 + c.sig) << c.name;
        EXPECT_EQ(temporariesIn(dir.path), std::vector<std::string>{}) << c.name;
        if (filesIn(dir.path).empty()) {
            interrupted++;
        } else {
            EXPECT_EQ(readPng(dir / "big.png").width, 8192) << "a partial picture under its final name";
        }
    }
    EXPECT_EQ(interrupted, 1) << c.name << " never landed in the write";
}

// A capture writes frames on several worker threads at once: signalled while
// they write, none of their temporaries is left, and every frame there is
// whole. Three times, since a frame's write is short and a signal may fall
// between two.
TEST_P(SignalDuringWrite, CaptureLeavesNoTemporary)
{
    const SignalCase& c = GetParam();
    for (int attempt = 0; attempt < 3; attempt++) {
        TempFolder dir;
        std::string frames = dir / "frames";
        ASSERT_EQ(mkdir(frames.c_str(), 0755), 0);
        TemporaryWatch watch(frames);
        pid_t pid = launchProgram(linuxBuild({"--shaders", NOISESPHERE_DATA_DIR, "--capture", frames,
                                              "--frames", "400", "--size", "1024x768"}),
                                  dir.path);
        // Well into the frames, with several in flight.
        ASSERT_TRUE(eventually(60, [&] { return filesIn(frames).size() > 4; })) << "no frame was written";
        ASSERT_TRUE(watch.written(10));
        kill(pid, c.sig);
        EXPECT_EQ(waitForExit(pid, 20), 128 + c.sig) << c.name;
        EXPECT_EQ(temporariesIn(frames), std::vector<std::string>{}) << c.name;
        std::vector<std::string> left = filesIn(frames);
        EXPECT_LT(left.size(), 401u) << "the capture ran to its end before the signal";
        for (const std::string& name : left) {
            if (name != "capture.json") {
                EXPECT_EQ(readPng(frames + "/" + name).width, 1024) << name << " is not whole";
            }
        }
    }
}

// A film is written by ffmpeg under the program's temporary name: signalled
// while ffmpeg encodes, the program removes it, and ffmpeg goes with the
// program.
TEST_P(SignalDuringWrite, FilmLeavesNoTemporary)
{
    const SignalCase& c = GetParam();
    TempFolder dir;
    std::string films = dir / "films";
    ASSERT_EQ(mkdir(films.c_str(), 0755), 0);
    TemporaryWatch watch(films);
    pid_t pid = launchProgram(linuxBuild({"--shaders", NOISESPHERE_DATA_DIR, "--capture", films + "/film.mp4",
                                          "--frames", "100000", "--size", "320x240"}),
                              dir.path);
    ASSERT_TRUE(watch.written(60)) << "ffmpeg wrote nothing";
    kill(pid, c.sig);
    EXPECT_EQ(waitForExit(pid, 20), 128 + c.sig) << c.name;
    // ffmpeg, killed as the program ends, writes into nothing that has a name.
    EXPECT_TRUE(eventually(5, [&] { return filesIn(films).empty(); })) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringWrite,
                         testing::Values(SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGTERM, "SIGTERM"},
                                         SignalCase{SIGHUP, "SIGHUP"}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

}  // namespace
