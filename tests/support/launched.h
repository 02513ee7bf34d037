// End-to-end tests' fixture: the real program launched as a user starts it,
// its window found, ended with ESC as a user ends it, and whatever is left of
// it killed when the test ends.
#pragma once

#include "launch.h"
#include "xwindows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

class LaunchedProgram : public testing::Test {
protected:
    pid_t pid = 0;
    Window win = 0;

    // Starts `command` (linuxBuild(...), or the Windows build under Wine) in
    // `workdir`, without waiting for a window.
    void start(const std::vector<std::string>& command, const std::string& workdir,
               const std::map<std::string, std::string>& env = {},
               const std::string& stdoutPath = "/dev/null", const std::string& stderrPath = "/dev/null");

    // Starts it and waits up to `seconds` for its window: the top-level
    // window of its process titled by the window library or by the frame
    // loop, not one of its warning boxes.
    void launch(const std::vector<std::string>& command, const std::string& workdir,
                const std::map<std::string, std::string>& env = {},
                const std::string& stdoutPath = "/dev/null", const std::string& stderrPath = "/dev/null",
                double seconds = 20.0);

    // Gives the program's window the keyboard, as a user does: a test of a
    // build whose window takes the focus otherwise (a click, under Wine) says
    // how here.
    virtual void focusProgram() { focusWindow(win); }

    // Presses ESC in the program's window and waits for its exit status (-1
    // when it still runs after `seconds`, and is then killed, or when it has
    // ended already).
    int pressEscapeAndWait(double seconds = 20.0);

    // Waits for the program to end by itself: its exit status, or -1 as
    // above.
    int waitForEnd(double seconds);

    // Kills whatever is left of it.
    void endNow();

    void TearDown() override { endNow(); }
};

// The checks of its shader pair that the program `parent` runs now (child
// processes started as `--check`), found by their command line.
std::vector<pid_t> shaderChecksOf(pid_t parent);

// Waits up to `seconds` of real time for them to end: a test that moves the
// program's clock itself holds it still meanwhile, as if the driver had
// built the pair at once. False when one still runs.
bool waitForShaderChecks(pid_t parent, double seconds = 30.0);

// The same, for a test that runs through a table of cases.
template <class Case>
class LaunchedProgramWithParam : public LaunchedProgram, public testing::WithParamInterface<Case> {};
