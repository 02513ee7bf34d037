/*
 * Starts programs on a private X server, finds their windows, feeds them input and reads back what
 * they show. The X calls share the one connection that testDisplay() opens on first use, and those
 * that change something end in XSync, so the server has handled the request before the test goes
 * on. A usual run is launchProgram, then waitForWindowOfPid for the window id, then the input,
 * title and capture functions, and last waitForExit, which reaps the child. runProgram joins both
 * ends for a program that exits by itself. The waiting functions poll through eventually() and
 * give 0 or -1 when time runs out.
 */
#include <X11/Xlib.h>

#include "xdriver.h"
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Windows come and go under the test's feet (a program exits between two
// queries): a failed request is an empty answer, not the end of the test.
static int ignoreXError(Display*, XErrorEvent*)
{
    // Xlib ignores this value. What matters is returning at all, since the default handler ends
    // the process.
    return 0;
}

Display* testDisplay()
{
    static Display* dpy = nullptr;
    if (!dpy) {
        // The handler belongs to the whole process, not to a connection, so it can be set before
        // there is one. When the connection fails, dpy stays null and the next call tries again.
        XSetErrorHandler(ignoreXError);
        dpy = XOpenDisplay(startPrivateXServer().c_str());
        if (!dpy)
            throw std::runtime_error("cannot connect to the private X server");
    }
    return dpy;
}

unsigned keycodeOf(unsigned long keysym)
{
    // Gives the key alone, not the modifiers: on a usual layout XK_A and XK_a share a keycode, and
    // a capital needs Shift pressed separately. A keysym that no key types gives 0.
    return XKeysymToKeycode(testDisplay(), keysym);
}

void pressKeycode(unsigned keycode, bool down)
{
    XTestFakeKeyEvent(testDisplay(), keycode, down ? True : False, CurrentTime);
    XSync(testDisplay(), False);
}

void pressKeysym(unsigned long keysym, bool down)
{
    pressKeycode(keycodeOf(keysym), down);
}

void focusWindow(Window w)
{
    Display* dpy = testDisplay();
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, w, &attrs);
    XRaiseWindow(dpy, w);
    // With None as the source the pointer moves from wherever it is. The target counts from the
    // window's own corner, so an 800 by 600 window gets it at (400, 300).
    XWarpPointer(dpy, None, w, 0, 0, 0, 0, attrs.width / 2, attrs.height / 2);
    // The server refuses focus to a window that is not viewable; ignoreXError swallows that error,
    // so the window must be mapped before this call.
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
}

static std::string textProperty(Window w, const char* atomName, Atom type)
{
    Display* dpy = testDisplay();
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    // The length counts 32-bit units, so up to 16384 bytes of text are read.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, atomName, False), 0, 4096, False, type,
                           &actual, &format, &count, &after, &data) == Success && data) {
        // When the property has another type, the request still succeeds but reports the real type
        // and no items, so success alone does not prove there is text.
        if (actual == type && format == 8)
            out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

std::string windowTitle(Window w)
{
    std::string name = textProperty(w, "_NET_WM_NAME", XInternAtom(testDisplay(), "UTF8_STRING", False));
    return name.empty() ? textProperty(w, "WM_NAME", XA_STRING) : name;
}

std::vector<Window> topLevelWindows()
{
    Display* dpy = testDisplay();
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    // The children come in stacking order, lowest first, and the result keeps that order.
    if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; i++) {
            XWindowAttributes attrs;
            // A window destroyed since the query fails here and is skipped. So is an unmapped one,
            // such as a window that setIconified has minimised.
            if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable)
                out.push_back(children[i]);
        }
        XFree(children);
    }
    return out;
}

long windowPid(Window w)
{
    Display* dpy = testDisplay();
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &actual, &format, &count, &after, &data) == Success && data) {
        // Xlib hands 32-bit properties back as an array of longs, even where a long has 64 bits,
        // hence the cast to unsigned long.
        if (count == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

Window waitForWindowOfPid(pid_t pid, double seconds)
{
    Window found = 0;
    // The loop does not stop at a match, so with several windows of one process the last listed,
    // the topmost, wins.
    eventually(seconds, [&] {
        for (Window w : topLevelWindows())
            if (windowPid(w) == pid)
                found = w;
        return found != 0;
    });
    return found;
}

std::vector<Window> windowsNamed(const std::string& name)
{
    std::vector<Window> out;
    for (Window w : topLevelWindows())
        if (windowTitle(w) == name)
            out.push_back(w);
    return out;
}

Window waitForOtherWindow(Window except, double seconds)
{
    Window found = 0;
    eventually(seconds, [&] {
        for (Window w : topLevelWindows())
            if (w != except)
                found = w;
        return found != 0;
    });
    return found;
}

void pressReturnIn(Window box)
{
    focusWindow(box);
    pressKeysym(XK_Return, true);
    pressKeysym(XK_Return, false);
}

void clickAt(Window w, int x, int y)
{
    Display* dpy = testDisplay();
    Window child;
    int rootX = 0, rootY = 0;
    // XTEST moves the pointer in root coordinates. For a borderless window at (100, 50), the point
    // (10, 20) inside it becomes (110, 70).
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
}

void sendCloseRequest(Window w)
{
    Display* dpy = testDisplay();
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XSync(dpy, False);
}

Screenshot capture(Window w)
{
    Display* dpy = testDisplay();
    XWindowAttributes attrs;
    Screenshot p;
    if (!XGetWindowAttributes(dpy, w, &attrs))
        return p;
    // The server refuses this for a window that is unmapped or partly off the screen. The null
    // image then yields the same empty 0 by 0 picture as a vanished window.
    XImage* img = XGetImage(dpy, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!img)
        return p;
    p.width = attrs.width;
    p.height = attrs.height;
    p.pixels.resize(size_t(p.width) * p.height);
    // The mask drops any padding or alpha byte, so pictures compare by colour alone. At width 640,
    // pixel (3, 2) lands at index 2 * 640 + 3 = 1283.
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            p.pixels[size_t(y) * p.width + x] = XGetPixel(img, x, y) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
}

void savePng(const Screenshot& p, const std::string& path)
{
    // Raw RGB input has no header, so the size and depth must be given on the command line.
    std::string cmd = "convert -size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                      " -depth 8 rgb:- " + path;
    FILE* out = popen(cmd.c_str(), "w");
    if (!out)
        return;
    for (std::uint32_t px : p.pixels) {
        // 0x123456 is written as the bytes 0x12, 0x34, 0x56.
        unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16), static_cast<unsigned char>(px >> 8),
                                static_cast<unsigned char>(px)};
        fwrite(rgb, 1, 3, out);
    }
    // Waits for the converter to end, so it has finished with the file when this returns.
    pclose(out);
}

void setIconified(Window w, bool iconified)
{
    Display* dpy = testDisplay();
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    // Format 32 data is passed as longs. The second value is the icon window, and there is none.
    long state[2] = {iconified ? IconicState : NormalState, None};
    if (iconified)
        XUnmapWindow(dpy, w);
    XChangeProperty(dpy, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state), 2);
    if (!iconified)
        XMapWindow(dpy, w);
    XSync(dpy, False);
}

std::vector<std::string> programCommand = {NOISESPHERE_BIN};

pid_t launchProgram(const std::string& workdir, const std::map<std::string, std::string>& env,
                    const std::string& stdoutPath, const std::string& stderrPath,
                    const std::vector<std::string>& args)
{
    std::vector<std::string> command = programCommand;
    command.insert(command.end(), args.begin(), args.end());
    // Called before the fork, so the server is started by the test process and the child inherits
    // the environment as it stands afterwards.
    startPrivateXServer();
    pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be written twice.
        if (chdir(workdir.c_str()) != 0)
            _exit(126);
        for (const auto& [key, value] : env) {
            // An empty DISPLAY means no DISPLAY at all; any other variable with an empty value is
            // set to the empty string.
            if (value.empty() && key == "DISPLAY")
                unsetenv("DISPLAY");
            else
                setenv(key.c_str(), value.c_str(), 1);
        }
        // Opened after the chdir, so relative paths count from workdir.
        int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        std::vector<char*> argv;
        // argv points into the strings of command, which must stay unchanged until execvp.
        for (std::string& arg : command)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; 127 is the shell's status for a command not found.
        _exit(127);
    }
    return pid;
}

int waitForExit(pid_t pid, double seconds)
{
    int status = 0;
    // WNOHANG gives 0 while the child runs and its pid once, when it has ended. That call also
    // reaps it, so a pid must not be waited for twice.
    bool ended = eventually(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // A normal exit with 3 gives 3; a death by SIGSEGV, signal 11, gives 128 + 11 = 139, as a
    // shell reports it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramRun runProgram(const std::string& workdir, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, double seconds)
{
    // Files, unlike pipes, cannot fill up and block the program while nobody reads. The folder
    // goes when this function returns, so both texts are read before that.
    TempFolder streams;
    ProgramRun run;
    pid_t pid = launchProgram(workdir, env, streams / "out", streams / "err", args);
    run.status = waitForExit(pid, seconds);
    run.out = fileText(streams / "out");
    run.err = fileText(streams / "err");
    return run;
}

TempFolder::TempFolder()
{
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "noisesphere_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempFolder::~TempFolder()
{
    std::filesystem::remove_all(path);
}

// Exactly one decimal is accepted: "59.9 FPS" gives the groups 59 and 9, while "59.95 FPS" does
// not match.
static const std::regex rateTitle(R"(GLSL Perlin noise \((\d+)\.(\d) FPS\))");

bool isRateTitle(const std::string& title)
{
    return std::regex_match(title, rateTitle);
}

double shownRate(const std::string& title)
{
    std::smatch m;
    if (!std::regex_match(title, m, rateTitle))
        return -1;
    return std::stod(m[1].str() + "." + m[2].str());
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
