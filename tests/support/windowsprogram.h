// The Windows build, noisesphere.exe, under Wine on the private X server: the
// fixture that starts it in a folder of the test's own, finds its window,
// freezes its picture with S and X and answers its warning boxes.
//
// The tests that use it are run by scripts/test-windows.sh, which builds the
// .exe and the Wine prefix and names them in NOISESPHERE_WINDOWS_EXE and
// WINEPREFIX.
#pragma once

#include <gtest/gtest.h>

#include "boxcaptions.h"
#include "files.h"
#include "launched.h"
#include "titles.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

inline const std::string windowsExe = [] {
    const char* exe = std::getenv("NOISESPHERE_WINDOWS_EXE");
    return exe ? std::string(exe) : std::string();
}();

// The program's windows that are up: its own and the boxes it shows.
inline std::vector<Window> windowsOf(pid_t pid)
{
    std::vector<Window> out;
    for (Window w : topLevelWindows())
        if (windowPid(w) == pid)
            out.push_back(w);
    return out;
}

inline bool isUp(Window w)
{
    std::vector<Window> up = topLevelWindows();
    return std::find(up.begin(), up.end(), w) != up.end();
}

// Pixels other than the clear colour (0, 0.1, 0.3): (0, 26, 76 or 77).
inline int sphereDrawn(const Screenshot& s)
{
    return int(std::count_if(s.pixels.begin(), s.pixels.end(),
                             [](std::uint32_t px) { return (px >> 8) != 0x001A; }));
}

// The Windows program under Wine, started in a folder, with its window found.
class WindowsProgram : public LaunchedProgram {
protected:
    std::string err;

    static void SetUpTestSuite()
    {
        ASSERT_FALSE(windowsExe.empty())
            << "NOISESPHERE_WINDOWS_EXE names no program: run scripts/test-windows.sh";
        ASSERT_TRUE(std::filesystem::exists(windowsExe)) << windowsExe;
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr) << "no Wine prefix of the test's own";
        // One Wine server for the whole suite. Left to itself it shuts down
        // 3 s after its last program has ended, and a program started as it
        // does (after a pause of the test's own, running the Linux build)
        // has its connection reset, or never shows a window.
        ASSERT_EQ(std::system("wineserver -k 2>/dev/null; wineserver -w && wineserver -p"), 0)
            << "no Wine server";
    }

    static void TearDownTestSuite() { std::system("wineserver -k 2>/dev/null; wineserver -w"); }

    void startExe(const std::filesystem::path& dir, std::map<std::string, std::string> env = {})
    {
        env.emplace("WINEDEBUG", "-all,+msgbox");  // the boxes' texts, in order
        err = (dir / "stderr.txt").string();
        launch({"wine", windowsExe}, dir.string(), env, "/dev/null", err, 60.0);
        // Wine takes a window down only once a window manager has said it
        // is up, or after 2 s: the test says it, as there is none.
        if (win)
            markMapped(win);
    }

    std::string waitForRate(double seconds = 30.0)
    {
        std::string title;
        eventually(seconds, [&] { return shownRate(title = windowTitle(win)) > 0; });
        return title;
    }

    // Wine gives the focus to a window that is clicked.
    void focusProgram() override { clickAt(win, 320, 240); }

    // Holds S and X, which switch the time feed and the animation off, until
    // the picture stops changing: the program reads keys as held, once a
    // frame, and a hold of fixed length goes unseen when a loaded machine
    // draws a frame that takes longer. That picture, or none.
    Screenshot freeze()
    {
        focusProgram();
        pressKeysym(XK_s, true);
        pressKeysym(XK_x, true);
        Screenshot frozen;
        bool still = eventually(10.0, [&] {
            frozen = capture(win);
            sleepSeconds(0.2);
            return capture(win).pixels == frozen.pixels;
        });
        pressKeysym(XK_s, false);
        pressKeysym(XK_x, false);
        return still ? frozen : Screenshot{};
    }

    // Answers every box of the program, in turn, by clicking its OK button
    // (centred, near the box's bottom edge); returns their captions.
    std::vector<std::string> answerBoxes(int expected)
    {
        std::vector<std::string> captions;
        for (int i = 0; i < expected; i++) {
            Window box = 0;
            eventually(30.0, [&] {
                for (Window w : windowsOf(pid))
                    if (w != win)
                        box = w;
                return box != 0;
            });
            if (!box)
                break;
            EXPECT_EQ(windowsOf(pid).size(), 2u) << "one box at a time, beside the program";
            EXPECT_EQ(windowTitle(win), "noisesphere") << "a frame was drawn while a box was up";
            // A box just mapped may not be painted yet.
            Screenshot shot;
            EXPECT_TRUE(eventually(10.0, [&] { return warningIconPixels(shot = capture(box)) > 100; }))
                << windowTitle(box) << ": no warning icon";
            captions.push_back(windowTitle(box));
            markMapped(box);
            clickAt(box, shot.width / 2, shot.height - 20);
            EXPECT_TRUE(eventually(20.0, [&] { return !isUp(box); }))
                << captions.back() << " stayed up after a click on OK";
        }
        return captions;
    }
};
