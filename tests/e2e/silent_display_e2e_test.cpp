// An X display that accepts connections and never answers, as a hung or
// stopped X server does: the real binary gives up on it within seconds, draws
// its screenshot without any window system instead, and says that its window
// cannot open.
#include <gtest/gtest.h>

#include "files.h"
#include "launch.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// A TCP display on the loopback, 127.0.0.1:N listening on port 6000 + N, as
// Xlib looks for it: every connection accepted and kept, and never a byte
// written back.
class SilentDisplay : public testing::Test {
protected:
    int listener = -1;
    std::string display;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<int> accepted;        // the acceptor's own until it is joined
    std::atomic<int> connections{0};  // how many it has accepted

    void SetUp() override
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A display number of the test's own: the first free port from one
        // that differs from process to process.
        for (int n = 100 + getpid() % 800, tries = 0; tries < 800 && display.empty();
             n = 100 + (n + 1) % 800, tries++) {
            address.sin_port = htons(uint16_t(6000 + n));
            if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                display = "127.0.0.1:" + std::to_string(n);
        }
        ASSERT_FALSE(display.empty()) << "no free port for a display";
        ASSERT_EQ(listen(listener, 16), 0);
        acceptor = std::thread([this] {
            while (!stopping) {
                pollfd readable = {listener, POLLIN, 0};
                if (poll(&readable, 1, 50) > 0) {
                    int fd = accept(listener, nullptr, nullptr);
                    if (fd >= 0) {
                        accepted.push_back(fd);
                        connections++;
                    }
                }
            }
        });
    }

    void TearDown() override
    {
        stopping = true;
        if (acceptor.joinable())
            acceptor.join();
        for (int fd : accepted)
            close(fd);
        if (listener >= 0)
            close(listener);
    }

    ProgramRun run(std::vector<std::string> args, const TempFolder& dir, double seconds = 15)
    {
        args.insert(args.begin(), {"--shaders", NOISESPHERE_DATA_DIR});
        return runProgram(linuxBuild(args), dir.path, {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}},
                          seconds);
    }
};

// The screenshot is drawn as with no display at all: the same bytes as one
// drawn with --headless, within the few seconds given to the display and the
// time to draw.
TEST_F(SilentDisplay, ScreenshotIsDrawnWithoutIt)
{
    TempFolder dir;
    auto start = std::chrono::steady_clock::now();
    ProgramRun silent = run({"--screenshot", "silent.png", "--size", "320x240"}, dir);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(silent.status, 0) << silent.err;
    EXPECT_EQ(silent.err, "");
    EXPECT_LT(seconds, 12.0);
    EXPECT_GT(connections.load(), 0) << "the program never asked the display";

    ProgramRun headless = runProgram(linuxBuild({"--shaders", NOISESPHERE_DATA_DIR, "--headless",
                                                 "--screenshot", "headless.png", "--size", "320x240"}),
                                     dir.path, {{"DISPLAY", ""}});
    ASSERT_EQ(headless.status, 0) << headless.err;
    EXPECT_EQ(readPng(dir / "silent.png").width, 320);
    EXPECT_EQ(fileText(dir / "silent.png"), fileText(dir / "headless.png"));
}

// The window cannot open: the one line that says so and why, status 1.
TEST_F(SilentDisplay, WindowSaysItCannotOpen)
{
    TempFolder dir;
    ProgramRun window = run({}, dir);
    EXPECT_EQ(window.status, 1);
    EXPECT_EQ(window.err, "noisesphere: cannot open a window: X11: the display " + display +
                              " did not answer within 5 seconds\n");
}

}  // namespace
