// The real program started as a child process, and its end waited for.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// The program's Linux build with `args`: the command to launch unless a test
// names another (`wine noisesphere.exe`, or a shell that limits it first).
std::vector<std::string> linuxBuild(const std::vector<std::string>& args = {});

// `command` (its first word looked for on PATH), started in `workdir` with
// `env` added to ours (DISPLAY or WAYLAND_DISPLAY given as "" is removed),
// its standard input /dev/null and its output and errors written to the files
// named; without Mesa's shader cache unless `env` or ours sets
// MESA_SHADER_CACHE_DISABLE.
pid_t launchProgram(std::vector<std::string> command, const std::string& workdir,
                    const std::map<std::string, std::string>& env = {},
                    const std::string& stdoutPath = "/dev/null", const std::string& stderrPath = "/dev/null");

// Waits for it to end: its exit status, or -1 when it still runs after
// `seconds` (it is then killed).
int waitForExit(pid_t pid, double seconds);

// The command run to its end in `workdir`: its exit status (-1 when it still
// ran after `seconds`), and all it wrote to standard output and error.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};
ProgramRun runProgram(const std::vector<std::string>& command, const std::string& workdir,
                      const std::map<std::string, std::string>& env = {}, double seconds = 60.0);
