// noisesphere: a sphere shaded with animated 4D Perlin noise.
//
// main decides the order of everything: the command line, start-up, the frame
// loop (or the frames drawn off screen), shutdown.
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
    if (std::optional<int> status = readCommandLine(argc, argv))
        return *status;
    if (!outputsWritable(options))
        return 1;
    if (!options.shaderFolder.empty())
        setShaderFolder(options.shaderFolder);
    // With --time the scene's clock starts there (pictures drawn off screen
    // are handed their times whole).
    if (!offScreen())
        clockStart = options.startSeconds;

    // Start-up: window and context; without them, the window library's reason
    // is said and the program ends.
    if (!startWindowLibrary() || !openWindow()) {
        reportNoWindow();
        glfwTerminate();
        return 1;
    }

    // Start-up: shaders, fixed GL state, lookup texture, sphere. In the modes
    // meant for scripts no box waits for a person: every failure goes to
    // standard error, and a failed build ends the program before it draws.
    failuresToStandardError = forScripts();
    loadExtensions();
    createShaders();
    if (forScripts() && failuresReported > 0) {
        glfwTerminate();
        return 1;
    }
    setFixedGLState();
    initGradTexture(&gradTextureID);
    glfwSwapInterval(options.vsync ? 1 : 0);
    initSphereList(&sphereList, 1.0);

    if (offScreen()) {
        bool saved = drawOffScreen();
        glfwTerminate();
        return saved ? 0 : 1;
    }

    // Frame loop.
    bool benchmarking = options.benchmarkSeconds > 0;
    bool pictureKeyDown = false;
    int running = GL_TRUE;
    while (running) {
        // A minimised window shows nothing: no frame is drawn until it is
        // restored (or closed), and the loop sleeps in the window library.
        while (windowIconified && windowOpen())
            glfwWaitEvents();
        if (!windowOpen())
            break;

        showFPS();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setupCamera();
        renderScene();
        drawFailurePanel();

        // Events are processed once per frame, right before the swap. A close
        // request only raises a flag in GLFW 3: from then on the window counts
        // as closed, and the frame it arrived in is not shown.
        glfwPollEvents();

        // P saves the frame about to be shown, once per press.
        bool pictureKey = letterKeyDown('P');
        if (pictureKey && !pictureKeyDown)
            saveWindowPicture();
        pictureKeyDown = pictureKey;

        if (windowOpen()) {
            glfwSwapBuffers(window);
            if (benchmarking)
                timeSwap();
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
        running = !keyDown(GLFW_KEY_ESCAPE) && windowOpen() && !(benchmarking && benchmarkOver());

        // Live editing: a changed shader pair is rebuilt, and the next frame
        // draws with it.
        if (running)
            watchShaders(readClock());
    }

    // Shutdown: every GL object goes with the context, which the benchmark's
    // report still reads.
    bool reported = !benchmarking || reportBenchmark();
    glfwTerminate();
    return reported ? 0 : 1;
}
