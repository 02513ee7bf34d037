#include "launched.h"

#include "files.h"
#include "titles.h"
#include "waiting.h"

#include <filesystem>
#include <fstream>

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
    ASSERT_NE(win, 0u) << "no window of " << command[0] << " appeared";
}

int LaunchedProgram::pressEscapeAndWait(double seconds)
{
    if (pid <= 0)
        return -1;
    focusProgram();
    pressKeysym(XK_Escape, true);
    int status = waitForEnd(seconds);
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

std::vector<pid_t> shaderChecksOf(pid_t parent)
{
    std::vector<pid_t> found;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state;
        pid_t ppid = 0;
        stat >> pid >> comm >> state >> ppid;
        std::string cmdline = fileText((entry.path() / "cmdline").string());
        if (ppid == parent && cmdline.find("--check") != std::string::npos)
            found.push_back(pid_t(std::stoi(name)));
    }
    return found;
}

bool waitForShaderChecks(pid_t parent, double seconds)
{
    return eventually(seconds, [&] { return shaderChecksOf(parent).empty(); });
}
