// noisesphere: a sphere shaded with animated 4D Perlin noise.
//
// main decides the order of everything: the command line, start-up, the frame
// loop (or the frames drawn off screen), shutdown.
#include "platform/platform.h"
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

#include "platform/platform.h"

// What each part is handed from the command line.
static WindowDesc windowDesc()
{
    WindowDesc desc;
    desc.width = options.width;
    desc.height = options.height;
    desc.fullScreen = options.fullScreen;
    desc.hidden = offScreen() || options.check;
    return desc;
}

static BenchmarkDesc benchmarkDesc(int swapInterval)
{
    BenchmarkDesc desc;
    desc.seconds = options.benchmarkSeconds;
    desc.resultsFile = options.resultsFile;
    desc.swapInterval = swapInterval;
    desc.width = options.width;
    desc.height = options.height;
    desc.fullScreen = options.fullScreen;
    desc.startSeconds = options.startSeconds;
    return desc;
}

static PictureDesc pictureDesc()
{
    PictureDesc desc;
    desc.screenshotFile = options.screenshotFile;
    desc.captureFolder = options.captureFolder;
    desc.frames = options.captureFrames;
    desc.rate = options.captureRate;
    desc.startSeconds = options.startSeconds;
    desc.first = options.captureFirst;
    desc.last = options.captureLast;
    desc.resume = options.captureResume;
    desc.overwrite = options.captureOverwrite;
    return desc;
}

// The longest a checked frame may take: --frame-limit, else 1 s for the
// window and --check, and no limit in the other modes meant for scripts.
static double frameLimit()
{
    if (options.frameLimit >= 0)
        return options.frameLimit;
    return forScripts() && !options.check ? 0.0 : 1.0;
}

// The start-up's check of the pair, drawn at `width` x `height`: in the modes
// meant for scripts without a limit, at a small size, which still meets what
// the driver does at the first draw without paying for a large frame.
static void startStartUpCheck(int width, int height)
{
    checkFrameLimit = frameLimit();
    bool small = forScripts() && checkFrameLimit == 0;
    checkWidth = small ? 64 : width;
    checkHeight = small ? 48 : height;
    noteShaderFiles();
    startShaderCheck(fragmentShaderFile);
}

int main(int argc, char** argv)
{
    // Standard streams first: a closed one would be taken by the window
    // system's connection.
    platformKeepStandardStreams();

    // The command line: help, the version and a bad command line end the
    // program here, before any window is opened; so does a file or folder
    // that cannot be written.
    if (std::optional<int> status = readCommandLine(argc, argv))
        return *status;
    if (!outputsWritable(options))
        return 1;
    // The shader pair: from the folder asked for, or else the working
    // directory, or else (with neither file there) the program's own
    // installed pair.
    if (!options.shaderFolder.empty())
        setShaderFolder(options.shaderFolder);
    else
        useInstalledPairWhenNoneHere(platformInstalledPairFolder());
    // With --time the scene's clock starts there (pictures drawn off screen
    // are handed their times whole).
    if (!offScreen())
        clockStart = options.startSeconds;
    // The pair is checked in a process of its own before it is built here,
    // since a driver may crash, hang or eat the memory on it: begun before
    // the window opens, so that the two overlap.
    if (!options.check && !options.fullScreen)
        startStartUpCheck(options.width, options.height);

    // Start-up: window and context. Without them, the window library's reason
    // is said and the program ends; but the modes drawn off screen draw
    // without any window system instead, as they do with --headless, and
    // then the window library takes no further part. So does --check.
    HeadlessContext headless;
    RenderTarget target;
    bool windowed = !options.headless && startWindowLibrary() && openWindow(windowDesc());
    if (!windowed) {
        if (!options.headless && !offScreen() && !options.check) {
            reportNoWindow();
            endShaderCheck();
            glfwTerminate();
            removeFoldersMadeForNothing();
            return 1;
        }
        if (!options.headless)
            glfwTerminate();
        if (!openHeadlessContext(&headless)) {
            endShaderCheck();
            removeFoldersMadeForNothing();
            return 1;
        }
    }
    // A run that fails leaves no folder it made for its outputs behind.
    auto finish = [windowed](int status) {
        endShaderCheck();
        if (status != 0)
            removeFoldersMadeForNothing();
        if (windowed)
            glfwTerminate();
        return status;
    };

    // Start-up: shaders, fixed GL state, lookup texture, sphere. In the modes
    // meant for scripts no box waits for a person: every failure goes to
    // standard error, and a failed build ends the program before it draws.
    failuresToStandardError = forScripts();
    loadExtensions();
    if (options.check) {
        // Whether the pair builds and draws one frame in time is all that is
        // asked: a missing uniform, said on standard error, does not count.
        bool built =
            checkShaders() && checkFrame({options.width, options.height, frameLimit(), fragmentShaderFile});
        return finish(built ? 0 : 1);
    }
    if (options.fullScreen) {
        target = windowTarget(window);
        startStartUpCheck(target.width, target.height);
    }
    // A pair the check refused is not built here: the modes meant for scripts
    // end, the window draws the sphere without shaders and watches the pair.
    if (startUpCheckRefused()) {
        if (forScripts())
            return finish(1);
        noteShaderFiles();
    } else {
        createShaders();
    }
    if (forScripts() && failuresReported > 0)
        return finish(1);
    checkFrameLimit = frameLimit();
    setFixedGLState();
    initGradTexture(&gradTextureID);
    int swapInterval = options.vsync ? 1 : 0;
    if (windowed)
        glfwSwapInterval(swapInterval);
    initSphereList(&sphereList, sphereRadius);

    // Where the frames go, decided once: the modes drawn off screen draw into
    // a framebuffer object at exactly the size asked for, the rest into the
    // window.
    if (offScreen()) {
        if (!framebufferTarget(options.width, options.height, &target))
            return finish(1);
    } else {
        target = windowTarget(window);
    }
    BenchmarkDesc benchmark = benchmarkDesc(swapInterval);
    if (options.benchmarkOffScreen)
        return finish(benchmarkOffScreen(target, benchmark) ? 0 : 1);
    if (offScreen())
        return finish(drawOffScreen(target, pictureDesc()) ? 0 : 1);

    // Frame loop.
    BenchmarkRun run;
    bool benchmarking = options.benchmarkSeconds > 0;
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

        showFPS();
        followWindowSize(&target);
        renderFrame(target);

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
            showNote(said, failed, readClock());
        }
        pictureKeyDown = pictureKey;
        drawNote(target, readClock());

        if (windowOpen()) {
            glfwSwapBuffers(window);
            if (benchmarking)
                timeFrame(&run);
        }

        // Keys are read as held, in this order, so S wins over A and X over Z.
        if (letterKeyDown('A'))
            updateTime = GL_TRUE;
        if (letterKeyDown('S'))
            updateTime = GL_FALSE;
        if (letterKeyDown('Z'))
            animateObject = GL_TRUE;
        if (letterKeyDown('X'))
            animateObject = GL_FALSE;
        running =
            !keyDown(GLFW_KEY_ESCAPE) && windowOpen() && !(benchmarking && benchmarkOver(run, benchmark));

        // Live editing: a changed shader pair is rebuilt, and the next frame
        // draws with it.
        if (running) {
            if (target.width > 0 && target.height > 0) {
                checkWidth = target.width;
                checkHeight = target.height;
            }
            watchShaders(readClock());
        }
    }

    // Shutdown: every GL object goes with the context, which the benchmark's
    // report still reads.
    if (minimisedBenchmark)
        platformErrorLine(
            "noisesphere: the window was minimised; the benchmark stopped (--offscreen measures "
            "without a window)");
    // The report gives the window's drawing area at the end.
    followWindowSize(&target);
    bool reported = !benchmarking || (!minimisedBenchmark && reportBenchmark(run, benchmark, target));
    endShaderCheck();
    return finish(reported ? 0 : 1);
}
