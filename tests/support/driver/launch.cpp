#include "launch.h"

#include "files.h"
#include "waiting.h"
#include "xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

std::vector<std::string> linuxBuild(const std::vector<std::string>& args)
{
    std::vector<std::string> command = {NOISESPHERE_BIN};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

pid_t launchProgram(std::vector<std::string> command, const std::string& workdir,
                    const std::map<std::string, std::string>& env, const std::string& stdoutPath,
                    const std::string& stderrPath)
{
    startPrivateXServer();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(workdir.c_str()) != 0)
            _exit(126);
        for (const auto& [key, value] : env) {
            if (value.empty() && (key == "DISPLAY" || key == "WAYLAND_DISPLAY"))
                unsetenv(key.c_str());
            else
                setenv(key.c_str(), value.c_str(), 1);
        }
        int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        std::vector<char*> argv;
        for (std::string& arg : command)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int waitForExit(pid_t pid, double seconds)
{
    int status = 0;
    bool ended = eventually(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramRun runProgram(const std::vector<std::string>& command, const std::string& workdir,
                      const std::map<std::string, std::string>& env, double seconds)
{
    TempFolder streams;
    ProgramRun run;
    pid_t pid = launchProgram(command, workdir, env, streams / "out", streams / "err");
    run.status = waitForExit(pid, seconds);
    run.out = fileText(streams / "out");
    run.err = fileText(streams / "err");
    return run;
}
