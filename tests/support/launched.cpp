/*
 * Keeps one process id per fixture: starting a program stores it, and the waits hand it to
 * waitForExit and set it back to 0. Zero therefore means nothing is left to wait for, so the
 * teardown can follow a wait without touching the process again.
 */
#include "launched.h"

#include "files.h"
#include "titles.h"

#include <X11/keysym.h>

void LaunchedProgram::start(const std::vector<std::string>& command, const std::string& workdir,
                            const std::map<std::string, std::string>& env, const std::string& stdoutPath,
                            const std::string& stderrPath)
{
    pid = launchProgram(command, workdir, env, stdoutPath, stderrPath);
    win = 0;
}

void LaunchedProgram::launch(const std::vector<std::string>& command, const std::string& workdir,
                             const std::map<std::string, std::string>& env, const std::string& stdoutPath,
                             const std::string& stderrPath, double seconds)
{
    start(command, workdir, env, stdoutPath, stderrPath);
    eventually(seconds, [&] {
        for (Window w : topLevelWindows()) {
            if (windowPid(w) != pid)
                continue;
            std::string title = windowTitle(w);
            if (title == "noisesphere" || isRateTitle(title))
                win = w;
        }
        return win != 0;
    });
    // A fatal failure returns from launch() only: the calling test runs on with win at 0 unless it
    // checks.
    ASSERT_NE(win, 0u) << "no window of " << command[0] << " appeared; its standard error:\n"
                       << fileText(stderrPath);
}

int LaunchedProgram::pressEscapeAndWait(double seconds)
{
    if (pid <= 0)
        return -1;
    focusProgram();
    pressKeysym(XK_Escape, true);
    int status = waitForEnd(seconds);
    // Released only after the wait, so a program that samples keys once a frame cannot miss it;
    // the X server would otherwise keep it down.
    pressKeysym(XK_Escape, false);
    return status;
}

int LaunchedProgram::waitForEnd(double seconds)
{
    if (pid <= 0)
        return -1;
    int status = waitForExit(pid, seconds);
    pid = 0;
    return status;
}

void LaunchedProgram::endNow()
{
    if (pid > 0)
        waitForExit(pid, 0.0);  // kills what is left
    pid = 0;
}
