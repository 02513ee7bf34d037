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

// A frame whose drawing is not done when it has taken this many times the
// limit is refused without waiting for its end (a frame of a shader gone
// wrong can take minutes): the check then says "more than". Never later than
// this after its drawing started, so that the check's own time is seldom
// what ends it.
static const double waitedLimits = 3.0;
static const double longestWait = 8.0;

// Ends the process from its own thread when the frame's drawing has not
// finished in time: the drawing thread is inside the driver and cannot be
// asked to stop. The time is counted from when the frame's GL calls have
// returned, since the driver's compile before that is what the check's own
// time limit is for.
struct FrameWatchdog {
    enum Stage { Calling, Drawing, Done };
    std::mutex mutex;
    std::condition_variable moved;
    Stage stage = Calling;
    std::thread thread;

    explicit FrameWatchdog(const FrameCheckDesc& desc)
    {
        if (desc.limit <= 0)
            return;
        double wait = std::min(desc.limit * waitedLimits, std::max(desc.limit, longestWait));
        thread = std::thread([this, desc, wait] {
            std::unique_lock<std::mutex> lock(mutex);
            moved.wait(lock, [this] { return stage != Calling; });
            if (moved.wait_for(lock, std::chrono::duration<double>(wait), [this] { return stage == Done; }))
                return;
            platformErrorLine(frameTooSlowLine(desc, "more than " + frameSecondsText(wait)).c_str());
            std::_Exit(1);
        });
    }
    void reach(Stage next)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stage = next;
        }
        moved.notify_all();
    }
    ~FrameWatchdog()
    {
        reach(Done);
        if (thread.joinable())
            thread.join();
    }
};

bool checkFrame(const GlContext& gl, ShaderProgram* program, Scene* scene, const FrameCheckDesc& desc)
{
    setFixedGLState();
    initGradTexture(&scene->gradTextureID);
    initSphereList(&scene->sphereList, sphereRadius);
    RenderTarget target;
    if (!framebufferTarget(gl, desc.width, desc.height, &target))
        return false;

    // The first frame, timed whole (what the window pays once), and its
    // drawing alone, from its GL calls' return to its end (what every frame
    // costs): llvmpipe compiles a new program inside the first draw call.
    double first = 0, drawing = 0;
    {
        FrameWatchdog watchdog(desc);
        SteadyClock::time_point start = SteadyClock::now();
        drawFrameAt(target, ClockStart{}, 0.0, program, scene);
        SteadyClock::time_point called = SteadyClock::now();
        watchdog.reach(FrameWatchdog::Drawing);
        glFinish();
        SteadyClock::time_point end = SteadyClock::now();
        first = std::chrono::duration<double>(end - start).count();
        drawing = std::chrono::duration<double>(end - called).count();
    }
    if (desc.limit > 0 && drawing > desc.limit) {
        platformErrorLine(frameTooSlowLine(desc, frameSecondsText(drawing)).c_str());
        return false;
    }
    std::string line = "a frame takes " + frameSecondsText(drawing) + " s at " + std::to_string(desc.width) +
                       "x" + std::to_string(desc.height) + "; the first " + frameSecondsText(first) +
                       " s, the driver's compile included\n";
    std::string reason;
    if (!platformOutput(line.c_str(), &reason)) {
        platformErrorLine(("noisesphere: cannot write to standard output: " + reason).c_str());
        return false;
    }
    return true;
}
