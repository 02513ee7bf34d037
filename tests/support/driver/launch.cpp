#include "launch.h"

#include "files.h"
#include "waiting.h"
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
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
        // Mesa's shader cache writes, and is joined at the program's end, by
        // a thread at the lowest priority (SCHED_BATCH, nice 19), which a
        // loaded machine starves: the process then outlives the program by
        // up to seconds (the window long gone), and Wine's server, which
        // waits half a second for a process whose last thread has ended,
        // kills it (status 137). Off unless a test, or the environment the tests
        // run in, asks for it: the program's end is what the tests wait for,
        // not the cache's.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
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

// Whether the child `pid` has ended within `seconds`, left unreaped, told the
// moment it ends: its process descriptor becomes readable then, so the wait
// does not run on to a next poll. (Through syscall: glibc 2.36 declares
// pidfd_open without C linkage.)
static bool endsWithin(pid_t pid, double seconds)
{
    auto ended = [pid] {
        siginfo_t info = {};
        return waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == pid;
    };
    int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return eventually(seconds, ended);
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pollfd readable = {fd, POLLIN, 0};
    int ready;
    do {
        double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        ready = poll(&readable, 1, left > 0 ? int(std::ceil(left * 1000)) : 0);
    } while (ready < 0 && errno == EINTR);
    close(fd);
    return ready > 0 || ended();
}

int waitForExit(pid_t pid, double seconds)
{
    int status = 0;
    bool ended = endsWithin(pid, seconds) && waitpid(pid, &status, 0) == pid;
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
