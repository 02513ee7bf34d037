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

void drawOffScreenFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setupView(options.width, options.height);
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

// One frame at `seconds`, as the frame loop draws it, saved to `path`.
static bool drawFrame(double seconds, const std::string& path)
{
    frameTime = seconds;
    drawOffScreenFrame();
    return savePicture(path, readPicture(options.width, options.height, false), options.width,
                       options.height);
}

bool drawOffScreen()
{
    if (!bindFramebuffer(options.width, options.height))
        return false;
    readClock = exactClock;

    if (!options.screenshotFile.empty())
        return drawFrame(options.startSeconds, options.screenshotFile);

    std::filesystem::path folder(options.captureFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        platformErrorLine(
            ("noisesphere: cannot make " + options.captureFolder + ": " + error.message()).c_str());
        return false;
    }
    for (int i = 0; i < options.captureFrames; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", i);
        if (!drawFrame(options.startSeconds + i / options.captureRate, (folder / name).string()))
            return false;
    }
    return true;
}
