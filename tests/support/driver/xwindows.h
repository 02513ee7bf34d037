// Drives X windows as a user would: real key events through XTEST, the
// window manager's close request, the title, and screenshots.
#pragma once

#include "files.h"
#include "waiting.h"

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

// X windows are plain ids here, so this header does not bring Xlib's macros
// into the tests.
using Window = unsigned long;
struct _XDisplay;

// A connection of the test's own to the private X server.
_XDisplay* testDisplay();

// Real key events through XTEST. Keys are named by the keysym they type in the
// active layout (XK_a types a), or given as a raw keycode.
void pressKeysym(unsigned long keysym, bool down);
void pressKeycode(unsigned keycode, bool down);
unsigned keycodeOf(unsigned long keysym);

// Holds the keys (keysyms) down together for `seconds`, long enough for many
// frames to read them as held, releases them and waits `after` seconds.
void holdKeys(std::initializer_list<unsigned long> keysyms, double seconds = 0.3, double after = 0.2);

// Gives `w` the keyboard focus and puts the pointer over it.
void focusWindow(Window w);

// The title as the window manager sees it (_NET_WM_NAME, or WM_NAME), on the
// test's display unless another connection is given.
std::string windowTitle(Window w, _XDisplay* on = nullptr);

// The process that owns `w` by its _NET_WM_PID, or -1 when it names none.
long windowPid(Window w, _XDisplay* on = nullptr);

// The top-level window whose _NET_WM_PID is `pid`, or 0 when none appears
// within `seconds`.
Window waitForWindowOfPid(pid_t pid, double seconds);

// Every mapped top-level window whose name is exactly `name` (UTF-8 aware).
std::vector<Window> windowsNamed(const std::string& name);

// Every mapped top-level window.
std::vector<Window> topLevelWindows();

// The first mapped top-level window other than `except` to appear within
// `seconds`, or 0. A message box, when only the program's window is up.
Window waitForOtherWindow(Window except, double seconds);

// Answers a message box as a user would: gives it the focus, then presses
// and releases Return.
void pressReturnIn(Window box);

// A click of the first button at (x, y) inside `w`, through XTEST.
void clickAt(Window w, int x, int y);

// What a window manager sends when the user clicks the close button.
void sendCloseRequest(Window w);

// What a pager or a click asks of a window manager: make `w` the active window.
void activateWindow(Window w);

// The window's pixels.
Screenshot capture(Window w);
// Minimises or restores `w` as a window manager does: unmapped and marked
// iconic in WM_STATE, or marked normal and mapped again.
void setIconified(Window w, bool iconified);
// What a window manager records on a window it has mapped: WM_STATE
// NormalState. Wine waits up to 2 s for it before it takes a window down,
// and on an X server without a window manager nobody else writes it.
void markMapped(Window w);
