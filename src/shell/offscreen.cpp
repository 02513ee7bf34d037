// Screenshots and captures: frames drawn into a framebuffer object of the
// asked-for size, so that any size works, larger than the screen too, and the
// window they are drawn with (if any) never shows. Each picture is drawn at
// an exact time.
#include "scene/scene.h"
#include "shell/shell.h"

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

// One frame at `seconds`, as the frame loop draws it, saved to `path`. A
// mirrored picture's rows are read as GL keeps them, which is top first.
static bool drawFrame(const RenderTarget& target, double seconds, const std::string& path)
{
    frameTime = seconds;
    renderFrame(target);
    return savePicture(path, readPicture(target.width, target.height, !target.mirrored), target.width,
                       target.height);
}

bool drawOffScreen(const RenderTarget& target, const PictureDesc& desc)
{
    readClock = exactClock;

    if (!desc.screenshotFile.empty())
        return drawFrame(target, desc.startSeconds, desc.screenshotFile);

    std::filesystem::path folder(desc.captureFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        platformErrorLine(
            ("noisesphere: cannot make " + desc.captureFolder + ": " + error.message()).c_str());
        return false;
    }
    for (int i = 0; i < desc.frames; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", i);
        if (!drawFrame(target, desc.startSeconds + i / desc.rate, (folder / name).string()))
            return false;
    }
    return true;
}
