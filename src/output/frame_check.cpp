// --check's drawn frame: the pair that built is drawn once off screen at the
// size asked for and timed, since a driver such as llvmpipe turns a shader
// into machine code only at its first draw, and what it costs then (time,
// memory, a crash) is what the window would pay too.
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "output/output.h"

#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

using SteadyClock = std::chrono::steady_clock;

// Seconds in two significant figures ("0.043", "1.9"), whole from 10 up.
std::string frameSecondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, seconds >= 10.0 ? "%.0f" : "%.2g", seconds);
    return text;
}

std::string frameTooSlowLine(const FrameCheckDesc& desc, const std::string& took)
{
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", desc.limit);
    return desc.file + ": a frame takes " + took + " s at " + std::to_string(desc.width) + "x" +
           std::to_string(desc.height) + ", over the " + limit + " s limit";
}

// A frame that is not done when it has taken this many times the limit is
// refused without waiting for its end (a frame of a shader gone wrong can
// take minutes): the check then says "more than". Never later than this
// after the frame started, so that the check's own time is seldom what ends
// it.
static const double waitedLimits = 3.0;
static const double longestWait = 8.0;

// Ends the process from its own thread when the frame has not finished in
// time: the drawing thread is inside the driver and cannot be asked to stop.
struct FrameWatchdog {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;

    explicit FrameWatchdog(const FrameCheckDesc& desc)
    {
        if (desc.limit <= 0)
            return;
        double wait = std::min(desc.limit * waitedLimits, std::max(desc.limit, longestWait));
        thread = std::thread([this, desc, wait] {
            std::unique_lock<std::mutex> lock(mutex);
            if (finished.wait_for(lock, std::chrono::duration<double>(wait), [this] { return done; }))
                return;
            platformErrorLine(frameTooSlowLine(desc, "more than " + frameSecondsText(wait)).c_str());
            std::_Exit(1);
        });
    }
    ~FrameWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
        if (thread.joinable())
            thread.join();
    }
};

bool checkFrame(const FrameCheckDesc& desc)
{
    setFixedGLState();
    initGradTexture(&gradTextureID);
    initSphereList(&sphereList, sphereRadius);
    RenderTarget target;
    if (!framebufferTarget(desc.width, desc.height, &target))
        return false;

    double seconds = 0;
    {
        FrameWatchdog watchdog(desc);
        SteadyClock::time_point start = SteadyClock::now();
        drawFrameAt(target, 0.0);
        glFinish();
        seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
    }
    if (desc.limit > 0 && seconds > desc.limit) {
        platformErrorLine(frameTooSlowLine(desc, frameSecondsText(seconds)).c_str());
        return false;
    }
    std::string line = "a frame takes " + frameSecondsText(seconds) + " s at " + std::to_string(desc.width) +
                       "x" + std::to_string(desc.height) + "\n";
    std::string reason;
    if (!platformOutput(line.c_str(), &reason)) {
        platformErrorLine(("noisesphere: cannot write to standard output: " + reason).c_str());
        return false;
    }
    return true;
}
