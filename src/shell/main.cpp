// noisesphere: a sphere shaded with animated 4D Perlin noise.
//
// main decides the order of everything: the command line, start-up, then
// the check, the frames drawn off screen or the window's frame loop, and
// shutdown. It makes each part's state and hands it down.
#include "platform/platform.h"
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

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
};

// The shader pair: from the folder asked for, or else the working directory,
// or else (with neither file there) the program's own installed pair.
static void choosePair(Run* run)
{
    if (!run->options.liveEdit.shaderFolder.empty())
        setShaderFolder(&run->program, run->options.liveEdit.shaderFolder);
    else
        useInstalledPairWhenNoneHere(&run->program, platformInstalledPairFolder());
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

// Start-up: shaders, fixed GL state, lookup texture, sphere, and where the
// frames go, decided once: the modes drawn off screen draw into a
// framebuffer object at exactly the size asked for, the rest into the
// window. In the modes meant for scripts a failed build ends the program
// before it draws.
static bool startUp(Run* run)
{
    const Options& options = run->options;
    noteShaderFiles(&run->live, run->program);
    createShaders(&run->program, &run->report);
    if (forScripts(options) && run->report.failuresReported > 0)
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

// The benchmark with --offscreen, or the screenshot or the capture.
static bool drawOffScreenModes(Run* run)
{
    const Options& options = run->options;
    if (options.benchmark.offScreen)
        return benchmarkOffScreen(run->target, &run->program, &run->scene, options.benchmark, options.window,
                                  options.startSeconds);
    return drawOffScreen(run->gl, run->target, &run->program, &run->scene, options.picture,
                         options.startSeconds);
}

// What the window's loop keeps from one frame to the next.
struct WindowLoop {
    FrameInput input;
    FrameRateTitle title;
    BenchmarkRun benchmark;
    bool benchmarking = false;
    bool pictureKeyDown = false;
    bool minimisedBenchmark = false;
};

// P saves the frame about to be shown, once per press, and says so in a note
// drawn after the picture was read, so never in it.
static void savePictureOnP(const ProgramWindow& window, const RenderTarget& target, WindowLoop* loop)
{
    bool pictureKey = letterKeyDown(window, 'P');
    if (pictureKey && !loop->pictureKeyDown) {
        bool failed = false;
        std::string said = saveWindowPicture(target, &failed);
        showNote(said, failed, glfwGetTime());
    }
    loop->pictureKeyDown = pictureKey;
    drawNote(target, glfwGetTime());
}

// Keys are read as held, in this order, so S wins over A and X over Z.
static void readSwitches(const ProgramWindow& window, FrameInput* input)
{
    if (letterKeyDown(window, 'A'))
        input->updateTime = GL_TRUE;
    if (letterKeyDown(window, 'S'))
        input->updateTime = GL_FALSE;
    if (letterKeyDown(window, 'Z'))
        input->animateObject = GL_TRUE;
    if (letterKeyDown(window, 'X'))
        input->animateObject = GL_FALSE;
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
    loop->input.clock = glfwGetTime();
    renderFrame(run->target, loop->input, &run->program, &run->scene);
    drawFailurePanel(&run->report);

    // Events are processed once per frame, right before the swap. A close
    // request only raises a flag in GLFW 3: from then on the window counts as
    // closed, and the frame it arrived in is not shown.
    glfwPollEvents();
    savePictureOnP(window, run->target, loop);
    if (windowOpen(window)) {
        glfwSwapBuffers(window.window);
        if (loop->benchmarking)
            timeFrame(&loop->benchmark);
    }
    readSwitches(window, &loop->input);
    bool running = !keyDown(window, GLFW_KEY_ESCAPE) && windowOpen(window) &&
                   !(loop->benchmarking && benchmarkOver(loop->benchmark, run->options.benchmark));

    // Live editing: a changed shader pair is rebuilt, and the next frame
    // draws with it.
    if (running)
        watchShaders(&run->live, &run->program, &run->report, glfwGetTime());
    return running;
}

// The window's frame loop, then its benchmark's report. Every GL object goes
// with the context, which the report still reads.
static bool runWindow(Run* run)
{
    WindowLoop loop;
    loop.input.clockStart = run->options.startSeconds;  // --time
    loop.benchmarking = run->options.benchmark.seconds > 0;
    while (windowFrame(run, &loop)) {
    }
    if (loop.minimisedBenchmark)
        platformErrorLine(
            "noisesphere: the window was minimised; the benchmark stopped (--offscreen measures "
            "without a window)");
    // The report gives the window's drawing area at the end.
    followWindowSize(&run->target);
    bool reported = !loop.benchmarking ||
                    (!loop.minimisedBenchmark && reportBenchmark(loop.benchmark, run->options.benchmark,
                                                                 run->options.window, run->target));
    endShaderCheck(&run->live);
    return reported;
}

// After start-up, the one mode asked for: whether it succeeded.
static bool runMode(Run* run)
{
    // In the modes meant for scripts no box waits for a person: every
    // failure goes to standard error.
    run->report.failuresToStandardError = forScripts(run->options);
    loadExtensions(run->gl, &run->report);
    // --check: whether the pair builds is all that is asked; a missing
    // uniform, said on standard error, does not count.
    if (run->options.check)
        return checkShaders(&run->program, &run->report);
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
    if (!outputsWritable(run.options))
        return 1;
    choosePair(&run);

    // A run that fails leaves no folder it made for its outputs behind.
    bool succeeded = openContext(&run) && runMode(&run);
    if (!succeeded)
        removeFoldersMadeForNothing();
    if (run.windowed)
        glfwTerminate();
    return succeeded ? 0 : 1;
}
