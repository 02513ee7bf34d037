// noisesphere: a sphere shaded with animated 4D Perlin noise.
//
// main decides the order of everything: the command line, start-up, the frame
// loop (or the frames drawn off screen), shutdown.
#include "platform/platform.h"
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

#include "platform/platform.h"

int main(int argc, char** argv)
{
    // Standard streams first: a closed one would be taken by the window
    // system's connection.
    platformKeepStandardStreams();

    // The command line: help, the version and a bad command line end the
    // program here, before any window is opened; so does a file or folder
    // that cannot be written.
    Options options;
    if (std::optional<int> status = readCommandLine(argc, argv, &options))
        return *status;
    if (!outputsWritable(options))
        return 1;
    // The shader pair: from the folder asked for, or else the working
    // directory, or else (with neither file there) the program's own
    // installed pair.
    ShaderProgram program;
    if (!options.liveEdit.shaderFolder.empty())
        setShaderFolder(&program, options.liveEdit.shaderFolder);
    else
        useInstalledPairWhenNoneHere(&program, platformInstalledPairFolder());

    // Start-up: window and context. Without them, the window library's reason
    // is said and the program ends; but the modes drawn off screen draw
    // without any window system instead, as they do with --headless, and
    // then the window library takes no further part. So does --check.
    HeadlessContext headless;
    GlContext gl;
    WindowDesc windowDesc = options.window;
    windowDesc.hidden = offScreen(options) || options.check;
    bool windowed = !options.headless && startWindowLibrary() && openWindow(windowDesc, &gl);
    if (!windowed) {
        if (!options.headless && !offScreen(options) && !options.check) {
            reportNoWindow(!forScripts(options));
            glfwTerminate();
            removeFoldersMadeForNothing();
            return 1;
        }
        if (!options.headless)
            glfwTerminate();
        if (!openHeadlessContext(&headless)) {
            removeFoldersMadeForNothing();
            return 1;
        }
        gl = headless.gl;
    }
    // A run that fails leaves no folder it made for its outputs behind.
    auto finish = [windowed](int status) {
        if (status != 0)
            removeFoldersMadeForNothing();
        if (windowed)
            glfwTerminate();
        return status;
    };

    // Start-up: shaders, fixed GL state, lookup texture, sphere. In the modes
    // meant for scripts no box waits for a person: every failure goes to
    // standard error, and a failed build ends the program before it draws.
    FailureReport report;
    report.failuresToStandardError = forScripts(options);
    loadExtensions(gl, &report);
    if (options.check) {
        // Whether the pair builds is all that is asked: a missing uniform,
        // said on standard error, does not count.
        return finish(checkShaders(&program, &report) ? 0 : 1);
    }
    LiveEdit live;
    noteShaderFiles(&live, program);
    createShaders(&program, &report);
    if (forScripts(options) && report.failuresReported > 0)
        return finish(1);
    setFixedGLState();
    Scene scene;
    initGradTexture(&scene.gradTextureID);
    if (windowed)
        glfwSwapInterval(options.window.vsync ? 1 : 0);
    initSphereList(&scene.sphereList, sphereRadius);

    // Where the frames go, decided once: the modes drawn off screen draw into
    // a framebuffer object at exactly the size asked for, the rest into the
    // window.
    RenderTarget target;
    if (offScreen(options)) {
        if (!framebufferTarget(gl, options.window.width, options.window.height, &target))
            return finish(1);
    } else {
        target = windowTarget(window);
    }
    const BenchmarkDesc& benchmark = options.benchmark;
    if (benchmark.offScreen)
        return finish(
            benchmarkOffScreen(target, &program, &scene, benchmark, options.window, options.startSeconds)
                ? 0
                : 1);
    if (offScreen(options))
        return finish(drawOffScreen(gl, target, &program, &scene, options.picture, options.startSeconds) ? 0
                                                                                                         : 1);

    // Frame loop. With --time the scene's clock starts there.
    FrameInput input;
    input.clockStart = options.startSeconds;
    FrameRateTitle title;
    BenchmarkRun run;
    bool benchmarking = benchmark.seconds > 0;
    bool pictureKeyDown = false;
    bool minimisedBenchmark = false;
    int running = GL_TRUE;
    while (running) {
        // A minimised window draws nothing, so a benchmark could only count
        // the wait: it stops, and says why.
        if (benchmarking && windowIconified && windowOpen()) {
            minimisedBenchmark = true;
            break;
        }

        // A minimised window shows nothing: no frame is drawn until it is
        // restored (or closed), and the loop sleeps in the window library.
        while (windowIconified && windowOpen())
            glfwWaitEvents();
        if (!windowOpen())
            break;

        showFPS(&title, window, glfwGetTime());
        followWindowSize(&target);
        input.clock = glfwGetTime();
        renderFrame(target, input, &program, &scene);
        drawFailurePanel(report);

        // Events are processed once per frame, right before the swap. A close
        // request only raises a flag in GLFW 3: from then on the window counts
        // as closed, and the frame it arrived in is not shown.
        glfwPollEvents();

        // P saves the frame about to be shown, once per press, and says so
        // in a note drawn after the picture was read, so never in it.
        bool pictureKey = letterKeyDown('P');
        if (pictureKey && !pictureKeyDown) {
            bool failed = false;
            std::string said = saveWindowPicture(target, &failed);
            showNote(said, failed, glfwGetTime());
        }
        pictureKeyDown = pictureKey;
        drawNote(target, glfwGetTime());

        if (windowOpen()) {
            glfwSwapBuffers(window);
            if (benchmarking)
                timeFrame(&run);
        }

        // Keys are read as held, in this order, so S wins over A and X over Z.
        if (letterKeyDown('A'))
            input.updateTime = GL_TRUE;
        if (letterKeyDown('S'))
            input.updateTime = GL_FALSE;
        if (letterKeyDown('Z'))
            input.animateObject = GL_TRUE;
        if (letterKeyDown('X'))
            input.animateObject = GL_FALSE;
        running =
            !keyDown(GLFW_KEY_ESCAPE) && windowOpen() && !(benchmarking && benchmarkOver(run, benchmark));

        // Live editing: a changed shader pair is rebuilt, and the next frame
        // draws with it.
        if (running)
            watchShaders(&live, &program, &report, glfwGetTime());
    }

    // Shutdown: every GL object goes with the context, which the benchmark's
    // report still reads.
    if (minimisedBenchmark)
        platformErrorLine(
            "noisesphere: the window was minimised; the benchmark stopped (--offscreen measures "
            "without a window)");
    // The report gives the window's drawing area at the end.
    followWindowSize(&target);
    bool reported =
        !benchmarking || (!minimisedBenchmark && reportBenchmark(run, benchmark, options.window, target));
    endShaderCheck(&live);
    return finish(reported ? 0 : 1);
}
