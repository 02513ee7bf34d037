// The benchmark: frames timed from swap to swap on the system's steady clock
// (not the scene's clock, which --time moves and tests may set), or off
// screen from one finished frame to the next, then a report of key: value
// lines and, when asked for, the same as JSON.
#include "scene/scene.h"
#include "output/output.h"

#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using SteadyClock = std::chrono::steady_clock;

// The first frame's end (its swap, or off screen its glFinish) starts the
// clock: the first frame, in which the driver may still be compiling, is not
// counted. Each later one ends one frame, and the one that gives a round its
// seconds ends that round and starts the next.
void timeFrame(BenchmarkRun* run, const BenchmarkDesc& desc)
{
    SteadyClock::time_point now = SteadyClock::now();
    if (run->started)
        run->frameSeconds.push_back(std::chrono::duration<double>(now - run->lastEnd).count());
    else {
        run->firstEnd = now;
        run->startedAt = std::chrono::system_clock::now();
        platformCpuTimes(&run->userStart, &run->systemStart);
    }
    run->started = true;
    run->lastEnd = now;
    double seconds = std::chrono::duration<double>(now - run->firstEnd).count();
    if (seconds >= desc.seconds && int(run->rounds.size()) < desc.rounds) {
        BenchmarkRound round{seconds, std::move(run->frameSeconds), 0.0, 0.0};
        double user = 0.0, system = 0.0;
        platformCpuTimes(&user, &system);
        round.userSeconds = user - run->userStart;
        round.systemSeconds = system - run->systemStart;
        run->rounds.push_back(std::move(round));
        run->frameSeconds.clear();
        run->firstEnd = now;
        run->userStart = user;
        run->systemStart = system;
    }
}

static double measuredSeconds(const BenchmarkRun& run)
{
    double seconds = run.started ? std::chrono::duration<double>(run.lastEnd - run.firstEnd).count() : 0.0;
    for (const BenchmarkRound& round : run.rounds)
        seconds += round.seconds;
    return seconds;
}

bool benchmarkOver(const BenchmarkRun& run, const BenchmarkDesc& desc)
{
    return int(run.rounds.size()) >= desc.rounds;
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

// A time as UTC in ISO 8601, to the second: 2027-01-03T07:22:10Z.
static std::string utcText(std::chrono::system_clock::time_point when)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&seconds));
    return text;
}

// The command line as a POSIX shell would take it back: an argument with
// anything but letters, digits and a few safe marks in it single-quoted,
// and control characters shown as escapes, so that it stays one line.
static std::string commandLineText(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args) {
        bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./=:,+@%", c);
        });
        std::string quoted = "'";
        for (char c : arg)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        line += (line.empty() ? "" : " ") + shownText(plain ? arg : quoted);
    }
    return line;
}

static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// What the report says of frames measured together: one round, or all.
struct Measured {
    int frames = 0;
    double seconds = 0.0, fps = 0.0;
    FrameTimes ms{};
    double userMs = 0.0, systemMs = 0.0;  // CPU time a frame
};

static Measured measured(const std::vector<const BenchmarkRound*>& rounds)
{
    Measured m;
    std::vector<double> frameSeconds;
    double user = 0.0, system = 0.0;
    for (const BenchmarkRound* round : rounds) {
        frameSeconds.insert(frameSeconds.end(), round->frameSeconds.begin(), round->frameSeconds.end());
        m.seconds += round->seconds;
        user += round->userSeconds;
        system += round->systemSeconds;
    }
    m.frames = int(frameSeconds.size());
    m.fps = m.frames / m.seconds;
    m.ms = frameTimes(frameSeconds);
    m.userMs = user * 1000.0 / m.frames;
    m.systemMs = system * 1000.0 / m.frames;
    return m;
}

static nlohmann::ordered_json measuredJson(const Measured& m)
{
    return {
        {"frames", m.frames},
        {"seconds", m.seconds},
        {"fps", m.fps},
        {"frame_ms", {{"min", m.ms.min}, {"median", m.ms.median}, {"p99", m.ms.p99}, {"max", m.ms.max}}},
        {"cpu_ms_per_frame", {{"user", m.userMs}, {"system", m.systemMs}}},
    };
}

// With --vsync, whether the frames came at the display's refresh at most: a
// mean frame under half the refresh interval shows the swap interval was
// not honoured (Xvfb, or a driver told to ignore it). A display whose rate
// is not known is taken as refreshing at 60 Hz.
static bool vsyncHonoured(const Measured& all, const BenchmarkSetting& setting, double* refreshMs)
{
    *refreshMs = 1000.0 / (setting.refreshRate > 0.0 ? setting.refreshRate : 60.0);
    return all.seconds * 1000.0 / all.frames >= *refreshMs / 2.0;
}

bool reportBenchmark(const BenchmarkRun& run, const BenchmarkDesc& desc, const WindowDesc& window,
                     const BenchmarkSetting& setting, const RenderTarget& target)
{
    double seconds = measuredSeconds(run);
    if (run.rounds.empty() || int(run.rounds.size()) < desc.rounds) {
        platformErrorLine(("noisesphere: the benchmark was stopped after " + fixed(seconds, 2) + " of " +
                           fixed(desc.seconds * desc.rounds, 2) + " seconds: no report")
                              .c_str());
        return false;
    }

    reportWindowSize(window, target);
    int width = target.width, height = target.height;
    const char* drawnInto = target.window ? "window" : "off-screen";
    int swapInterval = window.vsync ? 1 : 0;
    std::vector<const BenchmarkRound*> all;
    std::vector<Measured> rounds;
    std::vector<double> roundFps;
    for (const BenchmarkRound& round : run.rounds) {
        all.push_back(&round);
        rounds.push_back(measured({&round}));
        roundFps.push_back(rounds.back().fps);
    }
    Measured total = measured(all);
    double medianFps = median(roundFps);
    FrameTimes ms = total.ms;
    std::string vertexName = setting.vertexShader, fragmentName = setting.fragmentShader;
    std::string pairHash = shaderPairHash(vertexName, fragmentName);
    std::string date = utcText(run.startedAt);
    double refreshMs = 0.0;
    bool asked = swapInterval != 0;
    bool honoured = asked && vsyncHonoured(total, setting, &refreshMs);

    std::string report =
        "program: noisesphere " NOISESPHERE_VERSION "\n"
        "date: " +
        date + "\n" + "command line: " + commandLineText(setting.commandLine) + "\n" +
        "context: " + setting.context + "\n" + "renderer: " + glText(GL_RENDERER) + "\n" +
        "gl version: " + glText(GL_VERSION) + "\n" + "vendor: " + glText(GL_VENDOR) + "\n" +
        "vertex shader: " + shownText(vertexName) + "\n" + "fragment shader: " + shownText(fragmentName) +
        "\n" + "shader pair: " + pairHash + "\n" + "build ms: " + fixed(setting.buildSeconds * 1000.0, 2) +
        "\n" + "size: " + std::to_string(width) + "x" + std::to_string(height) + "\n" +
        "target: " + drawnInto + "\n" + "swap interval: " + std::to_string(swapInterval) + "\n";
    if (asked)
        report += std::string("vsync: ") + (honoured ? "honoured" : "not honoured") + " (mean frame " +
                  fixed(total.seconds * 1000.0 / total.frames, 2) + " ms, the display's refresh " +
                  fixed(refreshMs, 2) + " ms)\n";
    report += "rounds: " + std::to_string(rounds.size()) + "\n";
    for (size_t i = 0; i < rounds.size(); i++)
        report += "round " + std::to_string(i + 1) + ": frames " + std::to_string(rounds[i].frames) +
                  " seconds " + fixed(rounds[i].seconds, 2) + " fps " + fixed(rounds[i].fps, 1) +
                  " median ms " + fixed(rounds[i].ms.median, 2) + "\n";
    report += "median fps: " + fixed(medianFps, 1) + "\n" + "frames: " + std::to_string(total.frames) + "\n" +
              "seconds: " + fixed(total.seconds, 2) + "\n" + "fps: " + fixed(total.fps, 1) + "\n" +
              "frame ms: min " + fixed(ms.min, 2) + " median " + fixed(ms.median, 2) + " p99 " +
              fixed(ms.p99, 2) + " max " + fixed(ms.max, 2) + "\n" + "cpu ms per frame: user " +
              fixed(total.userMs, 2) + " system " + fixed(total.systemMs, 2) + "\n";

    // "version" is the program's, as in a capture's description; "format"
    // counts changes to what the file holds (2: GL's version as
    // "gl_version", the rounds, the pair, the context).
    nlohmann::ordered_json results = {
        {"format", 2},
        {"program", "noisesphere"},
        {"version", NOISESPHERE_VERSION},
        {"date", date},
        {"command_line", setting.commandLine},
        {"context", setting.context},
        {"renderer", glText(GL_RENDERER)},
        {"vendor", glText(GL_VENDOR)},
        {"gl_version", glText(GL_VERSION)},
        {"vertex_shader", vertexName},
        {"fragment_shader", fragmentName},
        {"shaders", pairHash},
        {"build_ms", setting.buildSeconds * 1000.0},
        {"width", width},
        {"height", height},
        {"target", drawnInto},
        {"swap_interval", swapInterval},
        {"vsync_honoured", asked ? nlohmann::ordered_json(honoured) : nlohmann::ordered_json()},
    };
    nlohmann::ordered_json totals = measuredJson(total);
    for (const auto& item : totals.items())
        results[item.key()] = item.value();
    results["rounds"] = nlohmann::ordered_json::array();
    for (const Measured& round : rounds)
        results["rounds"].push_back(measuredJson(round));
    results["median_fps"] = medianFps;
    // A driver's strings and a file's name are not promised to be UTF-8: a
    // stray byte becomes U+FFFD, and the file stays valid JSON. The file is
    // written first: a report to a reader that has gone must not cost it.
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
                        const BenchmarkDesc& desc, const WindowDesc& window, const BenchmarkSetting& setting,
                        const ClockStart& start)
{
    // The scene's clock off screen: the system's steady clock from the first
    // frame, from the starts asked for, since no window library may be there
    // to ask.
    SteadyClock::time_point sceneStart = SteadyClock::now();
    FrameInput input;
    input.clockStart = start.scene;
    input.shaderStart = start.shaders;
    input.animationStart = start.animation;
    // No swap ends a frame here: glFinish waits until GL has drawn it.
    BenchmarkRun run;
    while (!benchmarkOver(run, desc)) {
        input.clock = std::chrono::duration<double>(SteadyClock::now() - sceneStart).count();
        renderFrame(target, input, program, scene);
        glFinish();
        timeFrame(&run, desc);
    }
    return reportBenchmark(run, desc, window, setting, target);
}
