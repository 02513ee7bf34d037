// The benchmark: frames timed from swap to swap on the system's steady clock
// (not the scene's clock, which --time moves and tests may set), then a
// report of key: value lines and, when asked for, the same as JSON.
#include "shell/shell.h"

#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

// The first swap starts the clock: the first frame, in which the driver may
// still be compiling, is not counted. Each later swap ends one frame.
static bool started = false;
static SteadyClock::time_point firstSwap, lastSwap;
static std::vector<double> frameSeconds;

void timeSwap()
{
    SteadyClock::time_point now = SteadyClock::now();
    if (started)
        frameSeconds.push_back(std::chrono::duration<double>(now - lastSwap).count());
    else
        firstSwap = now;
    started = true;
    lastSwap = now;
}

static double measuredSeconds()
{
    return started ? std::chrono::duration<double>(lastSwap - firstSwap).count() : 0.0;
}

bool benchmarkOver()
{
    return measuredSeconds() >= options.benchmarkSeconds;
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
static FrameTimes frameTimes()
{
    std::vector<double> ms;
    for (double s : frameSeconds)
        ms.push_back(s * 1000.0);
    std::sort(ms.begin(), ms.end());
    size_t n = ms.size();
    size_t p99 = size_t(std::ceil(0.99 * double(n))) - 1;
    return {ms.front(), n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2.0, ms[p99], ms.back()};
}

bool reportBenchmark()
{
    double seconds = measuredSeconds();
    if (frameSeconds.empty() || seconds < options.benchmarkSeconds) {
        platformErrorLine(("noisesphere: the benchmark was stopped after " + fixed(seconds, 2) + " of " +
                           fixed(options.benchmarkSeconds, 2) + " seconds: no report")
                              .c_str());
        return false;
    }

    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    int swapInterval = options.vsync ? 1 : 0;
    int frames = int(frameSeconds.size());
    double fps = frames / seconds;
    FrameTimes ms = frameTimes();

    std::string report = "renderer: " + glText(GL_RENDERER) + "\n" + "version: " + glText(GL_VERSION) + "\n" +
                         "size: " + std::to_string(width) + "x" + std::to_string(height) + "\n" +
                         "swap interval: " + std::to_string(swapInterval) + "\n" +
                         "frames: " + std::to_string(frames) + "\n" + "seconds: " + fixed(seconds, 2) + "\n" +
                         "fps: " + fixed(fps, 1) + "\n" + "frame ms: min " + fixed(ms.min, 2) + " median " +
                         fixed(ms.median, 2) + " p99 " + fixed(ms.p99, 2) + " max " + fixed(ms.max, 2) + "\n";

    nlohmann::ordered_json results = {
        {"renderer", glText(GL_RENDERER)},
        {"vendor", glText(GL_VENDOR)},
        {"version", glText(GL_VERSION)},
        {"width", width},
        {"height", height},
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
    if (!options.resultsFile.empty() && !saveFile(options.resultsFile, text))
        return false;
    std::string reason;
    if (platformOutput(report.c_str(), &reason))
        return true;
    platformErrorLine(("noisesphere: cannot write the report to standard output: " + reason).c_str());
    return false;
}
