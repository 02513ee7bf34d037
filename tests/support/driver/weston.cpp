/*
 * Runs weston as a child process in a temporary runtime folder and takes pictures of its output.
 * The constructor writes the configuration, spawns the compositor and polls until its socket
 * exists and, with the x11 backend, its output window is found. Whether that window was found then
 * decides how a screenshot is taken. The destructor ends the process while the runtime folder
 * still exists, since members are destroyed after its body.
 */
#include "weston.h"

#include "xserver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs `argv` in `workdir` with `env` added and its output in `outPath`;
// the child is ended by the kernel should the test process die.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& workdir, const std::string& outPath)
{
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (chdir(workdir.c_str()) != 0)
            _exit(126);
        for (const auto& [key, value] : env)
            setenv(key.c_str(), value.c_str(), 1);
        // Output and errors share this one open file, so they land in it in the order written.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the atexit handlers inherited from the test
        // process, one of which would stop its X server.
        _exit(127);
    }
    return pid;
}

// Zero from waitpid means the child has not ended. A child that has ended is reaped by this very
// call, and later calls then get -1, which also counts as not running.
bool running(pid_t pid)
{
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

}  // namespace

Weston::Weston(const std::string& backend, int width_, int height_, bool xwayland)
    : width(width_), height(height_)
{
    socket = "wayland-test";
    log = runtime / "weston.log";
    // No idle blanking and a plain background; weston's panel stays, as a
    // desktop's would.
    std::ofstream(runtime / "weston.ini") << "[core]\nidle-time=0\n[shell]\nbackground-color=0xff303030\n";

    std::vector<std::string> argv = {"weston",
                                     "--backend=" + backend + "-backend.so",
                                     "--socket=" + socket,
                                     "--config=" + runtime / "weston.ini",
                                     "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height),
                                     "--use-pixman",
                                     "--debug",
                                     "--log=" + log};
    if (xwayland)
        argv.push_back("--xwayland");
    std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", runtime.path}};
    if (backend == "x11")
        env["DISPLAY"] = startPrivateXServer();
    pid = spawn(argv, env, runtime.path, runtime / "weston.out");

    // An early death ends the wait too, so a failed start is reported at once and not after 20
    // seconds. The test after the wait tells it from success.
    bool up = eventually(20.0, [&] {
        if (!running(pid))
            return true;
        if (!fs::exists(runtime / socket))
            return false;
        if (backend != "x11")
            return true;
        for (Window w : windowsNamed("Weston Compositor - screen0"))
            output = w;
        return output != 0;
    });
    if (!up || !running(pid)) {
        // A constructor that throws gets no destructor call, so the process must be ended here.
        // The logs are read first, because unwinding removes the runtime folder that holds them.
        std::string why = fileText(log) + fileText(runtime / "weston.out");
        if (running(pid))
            kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
        throw std::runtime_error("weston (" + backend + " backend) did not start:\n" + why);
    }
    if (output) {
        // The seat's pointer follows the X pointer only from the moment it
        // enters the output window, which may have opened under it: it goes
        // out below the window and back in.
        Display* dpy = testDisplay();
        XTestFakeMotionEvent(dpy, -1, width / 2, DisplayHeight(dpy, DefaultScreen(dpy)) - 1, CurrentTime);
        // Sent before the pause, so that leaving and entering reach the server as two separate
        // motions.
        XSync(dpy, False);
        sleepSeconds(0.1);
        XTestFakeMotionEvent(dpy, -1, width / 2, height / 2, CurrentTime);
        XSync(dpy, False);
    }
}

Weston::~Weston()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        // The poll reaps the child when it ends, so a waitpid is needed only after the kill.
        if (!eventually(10.0, [&] { return !running(pid); })) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

std::map<std::string, std::string> Weston::clientEnv() const
{
    return {{"XDG_RUNTIME_DIR", runtime.path}, {"WAYLAND_DISPLAY", socket}};
}

// The log is read anew on each call, so a line written since the last one is found. The group
// keeps the colon, as in ":1".
std::string Weston::xwaylandDisplay() const
{
    static const std::regex listening(R"(xserver listening on display (:\d+))");
    std::smatch m;
    std::string text = fileText(log);
    return std::regex_search(text, m, listening) ? m[1].str() : std::string();
}

Screenshot Weston::screenshot() const
{
    if (output)
        return capture(output);
    // The screenshooter (weston's --debug) writes one PNG into its working
    // folder.
    std::string dir = runtime / "shot";
    // Emptied first, so that a picture from an earlier call cannot be taken for this one.
    fs::remove_all(dir);
    fs::create_directory(dir);
    std::map<std::string, std::string> env = clientEnv();
    pid_t shooter = spawn({"weston-screenshooter"}, env, dir, runtime / "screenshooter.out");
    int status = 0;
    bool done = eventually(20.0, [&] { return waitpid(shooter, &status, WNOHANG) == shooter; });
    if (!done) {
        kill(shooter, SIGKILL);
        waitpid(shooter, nullptr, 0);
    }
    // The file is found by its extension, not its name; with no PNG there the picture returned is
    // empty.
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".png")
            return readPng(e.path().string());
    return Screenshot();
}
