// A private weston compositor for one test, so that the program can be run
// Wayland-native: nested in the private Xvfb (weston's x11 backend, whose
// output is a window there and whose seat is fed by that server's keyboard
// and pointer, so XTEST drives it), or headless (no seat at all: no keyboard,
// no pointer), with Xwayland for X clients if asked.
#pragma once

#include "files.h"
#include "xwindows.h"

#include <sys/types.h>

#include <map>
#include <string>

struct Weston {
    TempFolder runtime;  // XDG_RUNTIME_DIR of its own, mode 700 as mkdtemp makes it
    std::string socket;  // WAYLAND_DISPLAY, in runtime
    std::string log;     // weston's log
    int width, height;   // of its one output
    pid_t pid = 0;
    Window output = 0;  // x11 backend: the output's window in the Xvfb

    // Starts weston with "x11" or "headless" and waits until clients can
    // connect (and, nested, its output window is up). Throws, with weston's
    // log, when it does not start. Nested, the output must be lower than the
    // Xvfb's screen.
    Weston(const std::string& backend, int width, int height, bool xwayland = false);
    ~Weston();
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // What a client needs in its environment to connect.
    std::map<std::string, std::string> clientEnv() const;

    // The X display of its Xwayland (started on the first X client), or ""
    // when it has none.
    std::string xwaylandDisplay() const;

    // The whole output as the compositor shows it: the output window's
    // pixels when nested, else weston's screenshooter.
    Screenshot screenshot() const;
};
