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

// One frame at `seconds`, as the frame loop draws it, saved to `path`. A
// mirrored picture's rows are read as GL keeps them, which is top first.
static bool drawFrame(const RenderTarget& target, ShaderProgram* program, Scene* scene, double seconds,
                      const std::string& path)
{
    drawFrameAt(target, seconds, program, scene);
    return savePicture(path, readPicture(target.width, target.height, !target.mirrored), target.width,
                       target.height);
}

bool drawOffScreen(const RenderTarget& target, ShaderProgram* program, Scene* scene, const PictureDesc& desc,
                   double startSeconds)
{
    if (!desc.screenshotFile.empty())
        return drawFrame(target, program, scene, startSeconds, desc.screenshotFile);

    CaptureRequest r;
    r.picture = desc;
    r.folder = desc.captureFolder;
    r.width = target.width;
    r.height = target.height;
    r.startSeconds = startSeconds;
    r.progress = platformErrorIsTerminal();
    r.vertexShader = program->vertexShaderFile;
    r.fragmentShader = program->fragmentShaderFile;
    if (captureKind(desc.captureFolder) != CaptureKind::Folder)
        return captureFilm(target, program, scene, r);
    return captureFrames(target, program, scene, r);
}
