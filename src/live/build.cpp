// A checked pair built off the drawing thread. The check has shown that the
// pair builds and draws within its limits, but building it again here still
// takes what the check took: a pair of thousands of statements takes seconds
// in the compiler, and llvmpipe compiles again inside the first draw, for
// the state it is drawn with. Both happen on a context that shares the
// window's objects, in a hidden window of the window's format with the
// scene's state. llvmpipe makes its machine code for each context apart, so
// the window's own first draw finds it only in Mesa's shader cache: where
// that cache is turned off, the first frame is left to the window, since
// drawn here too the pair would be compiled twice, one after the other,
// before it is on screen.
#include "live/live.h"

#include "output/output.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

struct PairBuild {
    ShaderProgram built;
    FailureReport report;  // the build's own, taken into the window's at its end
    bool usable = false;
    double milliseconds = 0.0;
    std::atomic<bool> done{false};
    std::thread thread;

    ~PairBuild()
    {
        if (thread.joinable())
            thread.join();
    }
};

bool driverShaderCacheOff()
{
    // Mesa reads the variable as a boolean: 1, true, y or yes, in any case.
    const char* value = std::getenv("MESA_SHADER_CACHE_DISABLE");
    std::string word = value ? value : "";
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word == "1" || word == "true" || word == "y" || word == "yes";
}

// The build's thread: the context is current here alone from start to end.
static void buildOnSharedContext(PairBuild* build, GLFWwindow* context, Scene scene, int width, int height,
                                 bool firstFrame)
{
    glfwMakeContextCurrent(context);
    auto started = std::chrono::steady_clock::now();
    build->usable = buildShadersApart(&build->built, &build->report);
    if (build->usable && firstFrame) {
        setFixedGLState();
        glBindTexture(GL_TEXTURE_2D, scene.gradTextureID);
        scene.sphereSentDirectly = true;
        drawFrameAt(RenderTarget{width, height, false, context}, ClockStart{}, 0.0, &build->built, &scene);
        build->built.isNew = true;
    }
    // Done in the driver before the window's context uses it.
    glFinish();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    build->milliseconds = took.count();
    glfwMakeContextCurrent(nullptr);
    build->done.store(true, std::memory_order_release);
}

bool startPairBuild(LiveEdit* live, const ShaderProgram& program, const FailureReport& report)
{
    if (!live->sharedWith || live->build)
        return false;
    if (!live->buildContext)
        live->buildContext = openSharedContext(live->sharedWith);
    if (!live->buildContext)
        return false;
    PairBuild* build = new PairBuild;
    build->built.vertexShaderFile = program.vertexShaderFile;
    build->built.fragmentShaderFile = program.fragmentShaderFile;
    build->report.failuresToStandardError = report.failuresToStandardError;
    build->report.rebuilding = true;
    build->thread = std::thread(buildOnSharedContext, build, live->buildContext, live->scene,
                                live->checkWidth, live->checkHeight, live->buildFirstFrame);
    live->build = build;
    return true;
}

bool takePairBuild(LiveEdit* live, ShaderProgram* program, FailureReport* report)
{
    PairBuild* build = live->build;
    if (!build || !build->done.load(std::memory_order_acquire))
        return false;
    build->thread.join();
    report->failuresReported += build->report.failuresReported;
    report->warningsReported += build->report.warningsReported;
    report->rebuildFailures = build->report.rebuildFailures;
    endRebuildReport(report, build->built, build->usable, build->milliseconds);
    if (build->usable)
        takeBuiltShaders(program, build->built);
    else
        deleteBuiltShaders(build->built);
    delete build;
    live->build = nullptr;
    return true;
}

void endPairBuild(LiveEdit* live)
{
    // A build inside the driver cannot be stopped, and the window's objects
    // must outlive it: the window goes at once, the program once it ends.
    if (live->build && !live->build->done.load(std::memory_order_acquire) && live->sharedWith)
        glfwHideWindow(live->sharedWith);
    delete live->build;
    live->build = nullptr;
    closeSharedContext(live->buildContext);
    live->buildContext = nullptr;
}
