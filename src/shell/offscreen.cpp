// Screenshots, captures and the off-screen benchmark: frames drawn into a
// framebuffer object of the asked-for size, so that any size works, larger
// than the screen too, and the window they are drawn with (if any) never
// shows. Each picture is drawn at an exact time.
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The time the scene is drawn at, which readClock hands it.
static double frameTime = 0.0;

static double exactClock()
{
    return frameTime;
}

static bool offScreenFailure(const std::string& text)
{
    platformErrorLine(("noisesphere: cannot draw off screen: " + text).c_str());
    return false;
}

bool bindFramebuffer(int width, int height)
{
    if (!loadFramebufferEntryPoints())
        return offScreenFailure("this GL has no framebuffer objects");

    GLint largest = 0, viewport[2] = {};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    if (width > largest || height > largest || width > viewport[0] || height > viewport[1]) {
        int most = std::min(largest, std::min(viewport[0], viewport[1]));
        return offScreenFailure(std::to_string(width) + "x" + std::to_string(height) +
                                " is larger than this GL draws (" + std::to_string(most) + " pixels a side)");
    }
    if (!makeFramebuffer({width, height, GL_RGBA8, true}))
        return offScreenFailure("no framebuffer object of " + std::to_string(width) + "x" +
                                std::to_string(height) + " could be made (out of memory?)");
    return true;
}

void drawOffScreenFrame(double seconds, int width, int height)
{
    frameTime = seconds;
    readClock = exactClock;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setupView(width, height);
    // Drawn upside down. Mesa's drivers keep a window's rows top first and a
    // framebuffer object's bottom first, and rasterise in that order: drawn
    // the right way up, the noise would be rounded otherwise in a few hundred
    // pixels. Mirrored, the picture is the window's to the last bit, and
    // front faces wind the other way.
    glMatrixMode(GL_PROJECTION);
    glScalef(1.0f, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glFrontFace(GL_CW);
    renderScene();
    glFrontFace(GL_CCW);
}

bool drawOffScreen()
{
    if (!bindFramebuffer(options.width, options.height))
        return false;
    readClock = exactClock;

    if (!options.screenshotFile.empty()) {
        drawOffScreenFrame(options.startSeconds, options.width, options.height);
        return savePicture(options.screenshotFile, readPicture(options.width, options.height, false),
                           options.width, options.height);
    }

    CaptureRequest r;
    r.folder = options.captureFolder;
    r.folderName = options.captureFolder;
    r.width = options.width;
    r.height = options.height;
    r.startSeconds = options.startSeconds;
    r.rate = options.captureRate;
    r.frames = options.captureFrames;
    r.first = options.captureFirst;
    r.last = options.captureLast;
    r.resume = options.captureResume;
    r.overwrite = options.captureOverwrite;
    r.progress = platformErrorIsTerminal();
    r.vertexShader = vertexShaderFile;
    r.fragmentShader = fragmentShaderFile;
    return captureFrames(r);
}
