// Screenshots and captures: frames drawn into a framebuffer object of the
// asked-for size, so that any size works, larger than the screen too, and the
// window they are drawn with (if any) never shows. Each picture is drawn at
// an exact time.
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "output/output.h"

#include "platform/platform.h"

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

void drawFrameAt(const RenderTarget& target, double seconds)
{
    frameTime = seconds;
    readClock = exactClock;
    renderFrame(target);
}

// One frame at `seconds`, as the frame loop draws it, saved to `path`. A
// mirrored picture's rows are read as GL keeps them, which is top first.
static bool drawFrame(const RenderTarget& target, double seconds, const std::string& path)
{
    drawFrameAt(target, seconds);
    return savePicture(path, readPicture(target.width, target.height, !target.mirrored), target.width,
                       target.height);
}

bool drawOffScreen(const RenderTarget& target, const PictureDesc& desc)
{
    if (!desc.screenshotFile.empty())
        return drawFrame(target, desc.startSeconds, desc.screenshotFile);

    CaptureRequest r;
    r.folder = desc.captureFolder;
    r.folderName = desc.captureFolder;
    r.width = target.width;
    r.height = target.height;
    r.startSeconds = desc.startSeconds;
    r.rate = desc.rate;
    r.frames = desc.frames;
    r.first = desc.first;
    r.last = desc.last;
    r.resume = desc.resume;
    r.overwrite = desc.overwrite;
    r.progress = platformErrorIsTerminal();
    r.vertexShader = vertexShaderFile;
    r.fragmentShader = fragmentShaderFile;
    if (captureKind(desc.captureFolder) != CaptureKind::Folder)
        return captureFilm(target, r);
    return captureFrames(target, r);
}
