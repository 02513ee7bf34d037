/*
 * Finds, reads and drives windows on the private X server, by default through one connection
 * shared by the whole process. Windows are found among the viewable children of the root and told
 * apart by their properties. Keys, clicks and pointer moves are made with XTEST, which the server
 * treats as input from a device, while closing and activating go as client messages. The functions
 * that act call XSync, so the server has handled their requests on return, though the program may
 * not have reacted yet.
 */
#include <X11/Xlib.h>

#include "xwindows.h"
#include "xserver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>

// Windows come and go under the test's feet (a program exits between two
// queries): a failed request is an empty answer, not the end of the test.
static int ignoreXError(Display*, XErrorEvent*)
{
    // Xlib ignores this value; its default handler would end the process.
    return 0;
}

// Connects on first use and keeps the connection open. The error handler holds for the whole
// process, so it covers other connections as well.
Display* testDisplay()
{
    static Display* dpy = nullptr;
    if (!dpy) {
        XSetErrorHandler(ignoreXError);
        dpy = XOpenDisplay(startPrivateXServer().c_str());
        if (!dpy)
            throw std::runtime_error("cannot connect to the private X server");
    }
    return dpy;
}

// Gives 0 when the layout has no key for the keysym. Shift is not accounted for: on usual layouts
// XK_a and XK_A give the same keycode.
unsigned keycodeOf(unsigned long keysym)
{
    return XKeysymToKeycode(testDisplay(), keysym);
}

// The key goes to whichever window has the focus, and stays down until a second call with `down`
// false.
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
    // With the pointer inside the window, a focus that follows the pointer settles on it too.
    XWarpPointer(dpy, None, w, 0, 0, 0, 0, attrs.width / 2, attrs.height / 2);
    XSetInputFocus(dpy, w, RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
}

// Gives "" when the property is absent, of another type or not made of bytes. The length asked for
// counts 32-bit units, so 4096 reads up to 16384 bytes.
static std::string textProperty(Display* dpy, Window w, const char* atomName, Atom type)
{
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, atomName, False), 0, 4096, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (actual == type && format == 8)
            out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

// WM_NAME is read only when the UTF-8 name is missing or empty. A window's id means something only
// on its own server, so one on another server needs `on`.
std::string windowTitle(Window w, Display* on)
{
    Display* dpy = on ? on : testDisplay();
    std::string name = textProperty(dpy, w, "_NET_WM_NAME", XInternAtom(dpy, "UTF8_STRING", False));
    return name.empty() ? textProperty(dpy, w, "WM_NAME", XA_STRING) : name;
}

std::vector<Window> topLevelWindows()
{
    Display* dpy = testDisplay();
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    // The children come in stacking order, the lowest first, and the result keeps that order.
    if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; i++) {
            XWindowAttributes attrs;
            // A window destroyed since the listing fails this query and is left out.
            if (XGetWindowAttributes(dpy, children[i], &attrs) && attrs.map_state == IsViewable)
                out.push_back(children[i]);
        }
        XFree(children);
    }
    return out;
}

long windowPid(Window w, Display* on)
{
    Display* dpy = on ? on : testDisplay();
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &actual,
                           &format, &count, &after, &data) == Success &&
        data) {
        // Xlib hands over 32-bit items as unsigned longs, even where a long has eight bytes.
        if (count == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// Relies on the process id the window itself declares. When several match, the last and so topmost
// is taken; 0 means none came in time.
Window waitForWindowOfPid(pid_t pid, double seconds)
{
    Window found = 0;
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

// Any viewable top-level window but `except` will do, the topmost if there are several; 0 when
// none came in time.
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

void holdKeys(std::initializer_list<unsigned long> keysyms, double seconds, double after)
{
    // All keys go down before the wait, so a modifier given first applies to those after it.
    for (unsigned long k : keysyms)
        pressKeysym(k, true);
    sleepSeconds(seconds);
    for (unsigned long k : keysyms)
        pressKeysym(k, false);
    sleepSeconds(after);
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
    // XTEST takes positions on the screen: (10, 20) in a window whose origin is at (100, 50)
    // becomes (110, 70).
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
}

// A client message of 32-bit data about `w`, sent to `to` with `mask`.
static void sendClientMessage(Window to, Window w, const char* type, long first, long mask)
{
    Display* dpy = testDisplay();
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, type, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = first;
    // Both kinds of message sent from here carry a time in their second item.
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, to, False, mask, &ev);
    XSync(dpy, False);
}

// Asks the program to close, as a window manager's close button does. With an empty event mask the
// message goes to the client that created the window.
void sendCloseRequest(Window w)
{
    long deleteWindow = static_cast<long>(XInternAtom(testDisplay(), "WM_DELETE_WINDOW", False));
    sendClientMessage(w, w, "WM_PROTOCOLS", deleteWindow, NoEventMask);
}

// Sent to the root window, where a window manager listens by these two masks; with none running,
// nothing answers.
void activateWindow(Window w)
{
    // 2: from a pager, the user's own choice.
    sendClientMessage(DefaultRootWindow(testDisplay()), w, "_NET_ACTIVE_WINDOW", 2,
                      SubstructureRedirectMask | SubstructureNotifyMask);
}

Screenshot capture(Window w)
{
    Display* dpy = testDisplay();
    XWindowAttributes attrs;
    Screenshot p;
    if (!XGetWindowAttributes(dpy, w, &attrs))
        return p;
    // The server refuses this for a window that is not viewable or lies partly off the screen. The
    // error handler lets that pass, and the null image becomes an empty picture.
    XImage* img = XGetImage(dpy, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!img)
        return p;
    p.width = attrs.width;
    p.height = attrs.height;
    p.pixels.resize(size_t(p.width) * p.height);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            p.pixels[size_t(y) * p.width + x] = XGetPixel(img, x, y) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
}

// WM_STATE as a window manager writes it: the ICCCM state and no icon window.
static void writeWmState(Display* dpy, Window w, long iconicOrNormal)
{
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    // Items of format 32 are passed as longs whatever a long's size, and counted as items, not
    // bytes.
    long state[2] = {iconicOrNormal, None};
    XChangeProperty(dpy, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state),
                    2);
}

// Does a window manager's part. The state is written before the window is mapped, so a program
// that reads it on being mapped finds NormalState already there.
void setIconified(Window w, bool iconified)
{
    Display* dpy = testDisplay();
    if (iconified)
        XUnmapWindow(dpy, w);
    writeWmState(dpy, w, iconified ? IconicState : NormalState);
    if (!iconified)
        XMapWindow(dpy, w);
    XSync(dpy, False);
}

// Only the property is written; the window's mapping is left as it is.
void markMapped(Window w)
{
    Display* dpy = testDisplay();
    writeWmState(dpy, w, NormalState);
    XSync(dpy, False);
}
