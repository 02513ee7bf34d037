// Linux: whether the X display answers, asked of Xlib on a thread of its own
// so that a server that never answers holds up only that thread.
#include "platform/platform.h"

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

// What the connecting thread and the waiting one share; the thread keeps it
// alive after a wait that gave up on it.
struct DisplayAnswer {
    std::mutex lock;
    std::condition_variable ended;
    bool connected = false;  // the attempt has ended, refused or not
    bool abandoned = false;  // the wait gave up: the thread closes what it opened
    Display* opened = nullptr;
};

// Xlib's own connection, as the window library's will be made (the same
// DISPLAY, socket and authority). Whether it was refused does not matter
// here, only that the attempt ended. A server that never answers leaves this
// thread waiting until the program ends.
static void connectOnce(std::shared_ptr<DisplayAnswer> answer)
{
    Display* display = XOpenDisplay(nullptr);
    std::lock_guard<std::mutex> hold(answer->lock);
    if (answer->abandoned && display)
        XCloseDisplay(display);
    else
        answer->opened = display;
    answer->connected = true;
    answer->ended.notify_one();
}

bool platformDisplayAnswers(double seconds, void** connection)
{
    *connection = nullptr;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!x11 || !*x11 || (wayland && *wayland))
        return true;
    auto answer = std::make_shared<DisplayAnswer>();
    std::thread(connectOnce, answer).detach();
    std::unique_lock<std::mutex> hold(answer->lock);
    if (!answer->ended.wait_for(hold, std::chrono::duration<double>(seconds),
                                [&] { return answer->connected; })) {
        answer->abandoned = true;
        return false;
    }
    *connection = answer->opened;
    return true;
}

void platformCloseDisplayConnection(void* connection)
{
    if (connection)
        XCloseDisplay(static_cast<Display*>(connection));
}
