#include "xserver.h"

#include "files.h"

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

static pid_t serverPid = 0;
static std::string displayName;

static void stopServer()
{
    if (serverPid > 0) {
        kill(serverPid, SIGTERM);
        waitpid(serverPid, nullptr, 0);
        serverPid = 0;
    }
}

// Starts one Xvfb and waits for it to name its display; true once a client
// can connect to that display.
static bool launchServer()
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    serverPid = fork();
    if (serverPid == 0) {
        // A test binary that crashes runs no atexit handler: the server goes
        // with it all the same.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-noreset",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the number and the newline separately, and dies if the
    // pipe is gone before the newline: read up to it, never close early.
    char buf[32] = {};
    size_t n = 0;
    while (n < sizeof buf - 1 && (n == 0 || buf[n - 1] != '\n')) {
        ssize_t got = read(fds[0], buf + n, sizeof buf - 1 - n);
        if (got <= 0)
            break;
        n += size_t(got);
    }
    close(fds[0]);
    if (n == 0 || buf[n - 1] != '\n')
        return false;
    displayName = ":" + std::to_string(std::atoi(buf));
    Display* dpy = XOpenDisplay(displayName.c_str());
    if (!dpy)
        return false;
    XCloseDisplay(dpy);
    return true;
}

const std::string& startPrivateXServer()
{
    if (serverPid > 0)
        return displayName;
    // Servers starting side by side can pick the same display number; the
    // loser names it and dies. Such a server is dropped and another started.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; attempt++) {
        started = launchServer();
        if (!started)
            stopServer();
    }
    if (!started)
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    setenv("DISPLAY", displayName.c_str(), 1);
    std::atexit(stopServer);
    return displayName;
}

void setKeyboardLayout(const char* layout)
{
    std::string cmd = "setxkbmap -display " + startPrivateXServer() + " " + layout;
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("setxkbmap failed: " + cmd);
}

static pid_t managerPid = 0;
// openbox writes its log in XDG_CACHE_HOME (else ~/.cache): a folder of its
// own, removed once it has ended.
static std::unique_ptr<TempFolder> managerCache;

static void stopWindowManager()
{
    if (managerPid > 0) {
        kill(managerPid, SIGTERM);
        waitpid(managerPid, nullptr, 0);
        managerPid = 0;
    }
    managerCache.reset();
}

// A window manager announces itself by a check window named on the root.
static bool windowManagerRunning(Display* dpy)
{
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, AnyPropertyType, &actual,
                                    &format, &count, &after, &data) == Success &&
                 data && count == 1;
    if (data)
        XFree(data);
    return found;
}

void startWindowManager()
{
    if (managerPid > 0)
        return;
    const std::string& display = startPrivateXServer();
    managerCache = std::make_unique<TempFolder>();
    managerPid = fork();
    if (managerPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("XDG_CACHE_HOME", managerCache->path.c_str(), 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* dpy = XOpenDisplay(display.c_str());
    bool running = false;
    for (int i = 0; i < 500 && !running && dpy; i++) {
        running = windowManagerRunning(dpy);
        if (!running)
            usleep(20000);
    }
    if (dpy)
        XCloseDisplay(dpy);
    if (!running) {
        stopWindowManager();
        throw std::runtime_error("openbox did not start (is the openbox package installed?)");
    }
    std::atexit(stopWindowManager);
}
