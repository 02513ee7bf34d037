// The real program under weston: the fixture that starts the Linux build
// Wayland-native, against GLFW's Wayland build (loaded in place of the
// machine's GLFW, same soname), on a weston of the test's own; where its
// drawing shows on the output, the zenity boxes it runs, and the titles it
// sets.
//
// The tests that use it are run by scripts/test-wayland.sh, which unpacks
// GLFW's Wayland build and names its folder in NOISESPHERE_WAYLAND_GLFW.
#pragma once

#include <gtest/gtest.h>

#include "weston.h"
#include "files.h"
#include "launched.h"
#include "xwindows.h"
#include "xserver.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline const std::string waylandGlfw = [] {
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

inline Drawn clearColour(const Screenshot& s)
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
inline std::vector<std::uint32_t> within(const Screenshot& s, const Drawn& area)
{
    std::vector<std::uint32_t> out;
    for (int y = area.top; y <= area.bottom && y < s.height; y++)
        for (int x = area.left; x <= area.right && x < s.width; x++)
            out.push_back(s.at(x, y));
    return out;
}

// The program's children (SDL runs zenity as one).
inline std::vector<pid_t> childrenOf(pid_t pid)
{
    std::istringstream in(
        fileText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    std::vector<pid_t> out;
    for (pid_t child; in >> child;)
        out.push_back(child);
    return out;
}

inline std::vector<std::string> commandLine(pid_t pid)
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

inline ZenityBox zenityBoxOf(pid_t program)
{
    ZenityBox box;
    for (pid_t child : childrenOf(program)) {
        std::vector<std::string> args = commandLine(child);
        if (args.empty() || std::filesystem::path(args[0]).filename() != "zenity")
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
inline std::vector<std::string> titlesSet(const std::string& trace)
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

inline bool mapsFile(pid_t pid, const std::string& path)
{
    return fileText("/proc/" + std::to_string(pid) + "/maps").find(path) != std::string::npos;
}

// The boxes a program without its pair shows, in order, and their texts.
inline const std::vector<std::pair<std::string, std::string>> boxesWithoutThePair = {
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
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(waylandGlfw) / "libglfw.so.3"))
            << waylandGlfw;
        testDisplay();
    }

    // The Linux build against GLFW's Wayland build, connected to `weston`
    // only (no X display).
    void startNative(const Weston& weston, const TempFolder& dir, std::map<std::string, std::string> env = {})
    {
        std::map<std::string, std::string> all = weston.clientEnv();
        all["DISPLAY"] = "";
        all["LD_LIBRARY_PATH"] = std::filesystem::canonical(waylandGlfw).string();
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
        EXPECT_TRUE(mapsFile(
            pid, std::filesystem::canonical(std::filesystem::path(waylandGlfw) / "libglfw.so.3").string()))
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
