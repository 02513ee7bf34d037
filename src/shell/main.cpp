// noisesphere: a sphere shaded with animated 4D Perlin noise.
//
// main decides the order of everything: the command line, start-up, then
// the check, the frames drawn off screen or the window's frame loop, and
// shutdown. It makes each part's state and hands it down.
#include "gl/gl.h"
#include "live/live.h"
#include "output/output.h"
#include "overlay/overlay.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

#include <chrono>

// What start-up makes and every mode draws with, owned by main until the
// program ends.
struct Run {
    Options options;
    bool windowed = false;  // the window library's window and context
    ProgramWindow window;
    HeadlessContext headless;  // or a context without any window system
    GlContext gl;              // whichever it is
    FailureReport report;
    ShaderProgram program;
    LiveEdit live;
    Scene scene;
    RenderTarget target;
    BenchmarkSetting benchmark;  // what the benchmark's report says it drew with
};

// The shader pair: from the folder asked for, or else the working directory,
// or else (with neither file there) the program's own installed pair; and
// either file named on its own in place of its own name there.
static void choosePair(Run* run)
{
    const LiveEditDesc& asked = run->options.liveEdit;
    bool bothNamed = !asked.vertexShaderFile.empty() && !asked.fragmentShaderFile.empty();
    if (!asked.shaderFolder.empty())
        setShaderFolder(&run->program, asked.shaderFolder);
    else if (!bothNamed)
        useInstalledPairWhenNoneHere(&run->program, platformInstalledPairFolder());
    if (!asked.vertexShaderFile.empty())
        run->program.vertexShaderFile = asked.vertexShaderFile;
    if (!asked.fragmentShaderFile.empty())
        run->program.fragmentShaderFile = asked.fragmentShaderFile;
}

// The longest a checked frame may take: --frame-limit, else 1 s for the
// window and --check, and no limit in the other modes meant for scripts.
static double frameLimit(const Options& options)
{
    if (options.liveEdit.frameLimit >= 0)
        return options.liveEdit.frameLimit;
    return forScripts(options) && !options.check ? 0.0 : 1.0;
}

// The start-up's check of the pair, drawn at `width` x `height`: in the modes
// meant for scripts without a limit, at a small size, which still meets what
// the driver does at the first draw without paying for a large frame. The
// limit stays the live edit's for the window's later checks.
static void startStartUpCheck(Run* run, int width, int height)
{
    LiveEdit& live = run->live;
    live.checkFrameLimit = frameLimit(run->options);
    bool small = forScripts(run->options) && live.checkFrameLimit == 0;
    live.checkWidth = small ? 64 : width;
    live.checkHeight = small ? 48 : height;
    noteShaderFiles(&live, run->program);
    startShaderCheck(&live, run->program, run->program.fragmentShaderFile.c_str());
}

// Start-up: window and context. Without them, the window library's reason is
// said and the program ends; but the modes drawn off screen draw without any
// window system instead, as they do with --headless, and then the window
// library takes no further part. So does --check.
static bool openContext(Run* run)
{
    const Options& options = run->options;
    WindowDesc asked = options.window;
    asked.hidden = offScreen(options) || options.check;
    run->windowed = !options.headless && startWindowLibrary() && openWindow(asked, &run->window, &run->gl);
    if (run->windowed)
        return true;
    if (!options.headless && !offScreen(options) && !options.check) {
        reportNoWindow(!forScripts(options));
        glfwTerminate();
        return false;
    }
    if (!options.headless)
        glfwTerminate();
    if (!openHeadlessContext(&run->headless))
        return false;
    run->gl = run->headless.gl;
    return true;
}

// Start-up's build of the pair, once its check has passed (a full screen's
// check starts only now, at the size the screen gave). A pair the check
// refused is not built here: the modes meant for scripts end (false), the
// window draws the sphere without shaders and watches the pair.
static bool buildCheckedPair(Run* run)
{
    const Options& options = run->options;
    if (options.window.fullScreen && run->windowed) {
        RenderTarget screen = windowTarget(run->window.window);
        startStartUpCheck(run, screen.width, screen.height);
    }
    bool refused = startUpCheckRefused(&run->live, run->program, &run->report);
    if (refused && forScripts(options))
        return false;
    // The files' status stays the one the check was made for: a change since
    // is the watch's to check and build.
    auto buildStart = std::chrono::steady_clock::now();
    if (!refused)
        createShaders(&run->program, &run->report);
    run->benchmark.buildSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count();
    return !(forScripts(options) && run->report.failuresReported > 0);
}

// Start-up: shaders, fixed GL state, lookup texture, sphere, and where the
// frames go, decided once: the modes drawn off screen draw into a
// framebuffer object at exactly the size asked for, the rest into the
// window. In the modes meant for scripts a failed build ends the program
// before it draws.
static bool startUp(Run* run)
{
    const Options& options = run->options;
    if (!buildCheckedPair(run))
        return false;
    setFixedGLState();
    initGradTexture(&run->scene.gradTextureID);
    if (run->windowed)
        glfwSwapInterval(options.window.vsync ? 1 : 0);
    initSphereList(&run->scene.sphereList, sphereRadius);
    if (!offScreen(options)) {
        run->target = windowTarget(run->window.window);
        return true;
    }
    return framebufferTarget(run->gl, options.window.width, options.window.height, &run->target);
}

// The monitor's refresh rate, against which the benchmark judges --vsync;
// 0 where the window library does not know it.
static double refreshRate(bool windowed)
{
    GLFWmonitor* monitor = windowed ? glfwGetPrimaryMonitor() : nullptr;
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode ? double(mode->refreshRate) : 0.0;
}

// What the benchmark drew with, for its report, once the context is open.
static void noteBenchmarkSetting(Run* run, int argc, char** argv)
{
    BenchmarkSetting& setting = run->benchmark;
    setting.commandLine.assign(argv, argv + argc);
    setting.context = !run->windowed            ? run->headless.platform
                      : offScreen(run->options) ? "hidden window"
                                                : "window";
    setting.vertexShader = run->program.vertexShaderFile;
    setting.fragmentShader = run->program.fragmentShaderFile;
    setting.refreshRate = refreshRate(run->windowed);
}

// The benchmark with --offscreen, or the screenshot or the capture.
static bool drawOffScreenModes(Run* run)
{
    const Options& options = run->options;
    if (options.benchmark.offScreen)
        return benchmarkOffScreen(run->target, &run->program, &run->scene, options.benchmark, options.window,
                                  run->benchmark, clockStart(options));
    return drawOffScreen(run->target, &run->program, &run->scene, options.picture, clockStart(options));
}

// What the window's loop keeps from one frame to the next.
struct WindowLoop {
    FrameInput input;
    FrameRateTitle title;
    BenchmarkRun benchmark;
    bool benchmarking = false;
    bool pictureKeyDown = false;
    SceneClock clock;  // the scene's, under Space, the arrows and Home
    TimeKeys timeKeys;
    bool minimisedBenchmark = false;
    bool panelKeyDown = false;
    FailurePanel panel;  // over each frame while the last rebuild failed
    PictureNote note;    // what P saved, for two seconds
    // The hashes of the files the program in use was built from, taken at
    // the first frame it draws, for P's pictures.
    GLhandleARB hashedProgram = 0;
    std::string vertexHash, fragmentHash;
};

// Takes the pair's hashes when the program in use is new since they were
// taken: a save that did not build leaves them naming what draws.
static void hashPairInUse(const ShaderProgram& program, WindowLoop* loop)
{
    if (program.programObj == loop->hashedProgram && !loop->vertexHash.empty())
        return;
    loop->hashedProgram = program.programObj;
    loop->vertexHash = shaderFileHash(program.vertexShaderFile);
    loop->fragmentHash = shaderFileHash(program.fragmentShaderFile);
}

// P saves the frame about to be shown, once per press, with its moment, and
// says so in a note. Called before the overlays are drawn: the picture holds
// the scene alone.
static void savePictureOnP(const Run& run, WindowLoop* loop)
{
    const ProgramWindow& window = run.window;
    const RenderTarget& target = run.target;
    if (actsOnce(readLetterKey(window, 'P'), &loop->pictureKeyDown)) {
        bool failed = false;
        std::string said = saveWindowPicture(
            target, &failed,
            frameMoment(target, loop->input, run.scene, run.program, loop->vertexHash, loop->fragmentHash));
        showNote(&loop->note, said, failed, glfwGetTime());
    }
}

// Over the scene, once P has read it: the failure panel, and P's note. F1
// puts the panel away and brings it back, once per press; a rebuild that
// reports anything new brings it back too.
static void drawOverlays(Run* run, WindowLoop* loop)
{
    int reported = run->report.failuresReported + run->report.warningsReported;
    if (actsOnce(readKey(run->window, GLFW_KEY_F1), &loop->panelKeyDown))
        loop->panel.hiddenAt = loop->panel.hiddenAt == reported ? -1 : reported;
    const RenderTarget& target = run->target;
    if (loop->panel.hiddenAt != reported)
        drawFailurePanel(&loop->panel, run->report, target.width, target.height);
    drawNote(&loop->note, target.width, target.height, glfwGetTime());
}

// Keys are read as held (or pressed since the last frame), in this order,
// so S wins over A and X over Z.
static void readSwitches(const ProgramWindow& window, FrameInput* input)
{
    if (acts(readLetterKey(window, 'A')))
        input->updateTime = GL_TRUE;
    if (acts(readLetterKey(window, 'S')))
        input->updateTime = GL_FALSE;
    if (acts(readLetterKey(window, 'Z')))
        input->animateObject = GL_TRUE;
    if (acts(readLetterKey(window, 'X')))
        input->animateObject = GL_FALSE;
}

// The rest of the frame's keys, once P has been read: the switches, the time
// keys, and ESC, which ends the loop (false). Then the keys pressed are
// taken, each having acted once.
static bool readKeys(ProgramWindow* window, WindowLoop* loop)
{
    readSwitches(*window, &loop->input);
    followTimeKeys(*window, &loop->timeKeys, &loop->clock, &loop->input, glfwGetTime());
    bool escape = acts(readKey(*window, GLFW_KEY_ESCAPE));
    takeKeysPressed(window);
    return !escape;
}

// One frame of the window's loop; false once the loop ends.
static bool windowFrame(Run* run, WindowLoop* loop)
{
    // A minimised window draws nothing, so a benchmark could only count the
    // wait: it stops, and says why.
    const ProgramWindow& window = run->window;
    if (loop->benchmarking && window.iconified && windowOpen(window)) {
        loop->minimisedBenchmark = true;
        return false;
    }
    // A minimised window shows nothing: no frame is drawn until it is
    // restored (or closed), and the loop sleeps in the window library.
    while (window.iconified && windowOpen(window))
        glfwWaitEvents();
    if (!windowOpen(window))
        return false;

    showFPS(&loop->title, window.window, glfwGetTime());
    followWindowSize(&run->target);
    loop->input.clock = sceneClock(loop->clock, glfwGetTime());
    hashPairInUse(run->program, loop);
    renderFrame(run->target, loop->input, &run->program, &run->scene);

    // Events are processed once per frame, right before the swap. A close
    // request only raises a flag in GLFW 3: from then on the window counts as
    // closed, and the frame it arrived in is not shown.
    glfwPollEvents();
    savePictureOnP(*run, loop);
    drawOverlays(run, loop);
    if (windowOpen(window)) {
        glfwSwapBuffers(window.window);
        if (loop->benchmarking)
            timeFrame(&loop->benchmark, run->options.benchmark);
    }
    bool running = readKeys(&run->window, loop) && windowOpen(window) &&
                   !(loop->benchmarking && benchmarkOver(loop->benchmark, run->options.benchmark));

    // Live editing: a changed shader pair is rebuilt, and the next frame
    // draws with it; its check draws a frame at the window's size.
    if (running) {
        if (run->target.width > 0 && run->target.height > 0) {
            run->live.checkWidth = run->target.width;
            run->live.checkHeight = run->target.height;
        }
        watchShaders(&run->live, &run->program, &run->report, glfwGetTime());
    }
    return running;
}

// The window's frame loop, then its benchmark's report. Every GL object goes
// with the context, which the report still reads.
static bool runWindow(Run* run)
{
    WindowLoop loop;
    ClockStart start = clockStart(run->options);
    loop.input.clockStart = start.scene;  // --time
    loop.input.shaderStart = start.shaders;
    loop.input.animationStart = start.animation;
    loop.benchmarking = run->options.benchmark.seconds > 0;
    // A saved pair is built on a context of its own, sharing the window's.
    run->live.sharedWith = run->window.window;
    run->live.scene = run->scene;
    run->live.buildFirstFrame = !driverShaderCacheOff();
    while (windowFrame(run, &loop)) {
    }
    if (loop.minimisedBenchmark)
        platformErrorLine(
            "noisesphere: the window was minimised; the benchmark stopped (--offscreen measures "
            "without a window)");
    // The report gives the window's drawing area at the end.
    followWindowSize(&run->target);
    bool reported = !loop.benchmarking || (!loop.minimisedBenchmark &&
                                           reportBenchmark(loop.benchmark, run->options.benchmark,
                                                           run->options.window, run->benchmark, run->target));
    return reported;
}

// After start-up, the one mode asked for: whether it succeeded.
static bool runMode(Run* run)
{
    // In the modes meant for scripts no box waits for a person: every
    // failure goes to standard error.
    run->report.failuresToStandardError = forScripts(run->options);
    loadExtensions(run->gl, &run->report);
    // --check: whether the pair builds and draws one frame in time is all
    // that is asked; a missing uniform, said on standard error, does not
    // count.
    const Options& options = run->options;
    if (options.check)
        return checkShaders(&run->program, &run->report) &&
               checkFrame(run->gl, &run->program, &run->scene,
                          {options.window.width, options.window.height, frameLimit(options),
                           run->program.fragmentShaderFile});
    if (!startUp(run))
        return false;
    if (offScreen(run->options))
        return drawOffScreenModes(run);
    return runWindow(run);
}

int main(int argc, char** argv)
{
    // Standard streams first: a closed one would be taken by the window
    // system's connection.
    platformKeepStandardStreams();
    // A signal removes the temporaries of the files being written.
    platformRemoveTemporariesOnSignals();

    // The command line: help, the version and a bad command line end the
    // program here, before any window is opened; so does a file or folder
    // that cannot be written.
    Run run;
    if (std::optional<int> status = readCommandLine(argc, argv, &run.options))
        return *status;
    if (!outputsWritable(run.options) || !filmToolFound(run.options.picture.captureFolder))
        return 1;
    choosePair(&run);
    // The pair is checked in a process of its own before it is built here,
    // since a driver may crash, hang or eat the memory on it: begun before
    // the window opens, so that the two overlap.
    if (!run.options.check && !run.options.window.fullScreen)
        startStartUpCheck(&run, run.options.window.width, run.options.window.height);

    // A run that fails leaves no folder it made for its outputs behind.
    bool opened = openContext(&run);
    if (opened)
        noteBenchmarkSetting(&run, argc, argv);
    bool succeeded = opened && runMode(&run);
    endLiveEdit(&run.live);
    if (!succeeded)
        removeFoldersMadeForNothing();
    if (run.windowed)
        glfwTerminate();
    return succeeded ? 0 : 1;
}
