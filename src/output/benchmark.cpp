// The benchmark: frames timed from swap to swap on the system's steady clock
// (not the scene's clock, which --time moves and tests may set), or off
// screen from one finished frame to the next, then a report of key: value
// lines and, when asked for, the same as JSON.
#include "scene/scene.h"
#include "output/output.h"

#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

// The first frame's end (its swap, or off screen its glFinish) starts the
// clock: the first frame, in which the driver may still be compiling, is not
// counted. Each later one ends one frame.
void timeFrame(BenchmarkRun* run)
{
    SteadyClock::time_point now = SteadyClock::now();
    if (run->started)
        run->frameSeconds.push_back(std::chrono::duration<double>(now - run->lastEnd).count());
    else
        run->firstEnd = now;
    run->started = true;
    run->lastEnd = now;
}

static double measuredSeconds(const BenchmarkRun& run)
{
    return run.started ? std::chrono::duration<double>(run.lastEnd - run.firstEnd).count() : 0.0;
}

bool benchmarkOver(const BenchmarkRun& run, const BenchmarkDesc& desc)
{
    return measuredSeconds(run) >= desc.seconds;
}

// A number with `digits` after the full stop, whatever the locale.
static std::string fixed(double value, int digits)
{
    char text[64];
    std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    return std::string(text, end.ptr);
}

static std::string glText(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

struct FrameTimes {
    double min, median, p99, max;  // milliseconds
};

// The median of an even count is the mean of the middle two; p99 is the
// smallest time that 99 % of the frames do not exceed (nearest rank).
static FrameTimes frameTimes(const std::vector<double>& frameSeconds)
{
    std::vector<double> ms;
    for (double s : frameSeconds)
        ms.push_back(s * 1000.0);
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    size_t p99 = size_t(std::ceil(0.99 * double(n))) - 1;
    return {ms.front(), n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0, ms[p99], ms.back()};
}

// A window is made at the size asked for, but a window manager may fit it
// to the screen (less its panels and frame): said once, since a report of
// another size than asked for is easily compared with the wrong one.
static void reportWindowSize(const WindowDesc& desc, const RenderTarget& target)
{
    if (!target.window || desc.fullScreen || (target.width == desc.width && target.height == desc.height))
        return;
    platformErrorLine(("noisesphere: the window is " + std::to_string(target.width) + "x" +
                       std::to_string(target.height) + ", not the " + std::to_string(desc.width) + "x" +
                       std::to_string(desc.height) + " asked for; --offscreen draws at exactly that size")
                          .c_str());
}

bool reportBenchmark(const BenchmarkRun& run, const BenchmarkDesc& desc, const WindowDesc& window,
                     const RenderTarget& target)
{
    double seconds = measuredSeconds(run);
    if (run.frameSeconds.empty() || seconds < desc.seconds) {
        platformErrorLine(("noisesphere: the benchmark was stopped after " + fixed(seconds, 2) + " of " +
                           fixed(desc.seconds, 2) + " seconds: no report")
                              .c_str());
        return false;
    }

    reportWindowSize(window, target);
    int width = target.width, height = target.height;
    const char* drawnInto = target.window ? "window" : "off-screen";
    int swapInterval = window.vsync ? 1 : 0;
    int frames = int(run.frameSeconds.size());
    double fps = frames / seconds;
    FrameTimes ms = frameTimes(run.frameSeconds);

    std::string report = "renderer: " + glText(GL_RENDERER) + "\n" + "version: " + glText(GL_VERSION) + "\n" +
                         "size: " + std::to_string(width) + "x" + std::to_string(height) + "\n" +
                         "target: " + drawnInto + "\n" + "swap interval: " + std::to_string(swapInterval) +
                         "\n" + "frames: " + std::to_string(frames) + "\n" + "seconds: " + fixed(seconds, 2) +
                         "\n" + "fps: " + fixed(fps, 1) + "\n" + "frame ms: min " + fixed(ms.min, 2) +
                         " median " + fixed(ms.median, 2) + " p99 " + fixed(ms.p99, 2) + " max " +
                         fixed(ms.max, 2) + "\n";

    nlohmann::ordered_json results = {
        {"renderer", glText(GL_RENDERER)},
        {"vendor", glText(GL_VENDOR)},
        {"version", glText(GL_VERSION)},
        {"width", width},
        {"height", height},
        {"target", drawnInto},
        {"swap_interval", swapInterval},
        {"frames", frames},
        {"seconds", seconds},
        {"fps", fps},
        {"frame_ms", {{"min", ms.min}, {"median", ms.median}, {"p99", ms.p99}, {"max", ms.max}}},
    };
    // A driver's strings are not promised to be UTF-8: a stray byte becomes
    // U+FFFD, and the file stays valid JSON. The file is written first: a
    // report to a reader that has gone must not cost it.
    std::string text = results.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (!desc.resultsFile.empty() && !saveFile(desc.resultsFile, text))
        return false;
    std::string reason;
    if (platformOutput(report.c_str(), &reason))
        return true;
    platformErrorLine(("noisesphere: cannot write the report to standard output: " + reason).c_str());
    return false;
}

bool benchmarkOffScreen(const RenderTarget& target, ShaderProgram* program, Scene* scene,
                        const BenchmarkDesc& desc, const WindowDesc& window, double startSeconds)
{
    // The scene's clock off screen: the system's steady clock from the first
    // frame, moved on by --time, since no window library may be there to ask.
    SteadyClock::time_point sceneStart = SteadyClock::now();
    FrameInput input;
    // No swap ends a frame here: glFinish waits until GL has drawn it.
    BenchmarkRun run;
    while (!benchmarkOver(run, desc)) {
        input.clock = std::chrono::duration<double>(SteadyClock::now() - sceneStart).count() + startSeconds;
        renderFrame(target, input, program, scene);
        glFinish();
        timeFrame(&run);
    }
    return reportBenchmark(run, desc, window, target);
}
