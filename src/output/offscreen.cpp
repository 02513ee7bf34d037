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

// One frame at `start`, as the frame loop draws it, saved to `path` with
// its moment. A mirrored picture's rows are read as GL keeps them, which is
// top first.
static bool drawFrame(const RenderTarget& target, ShaderProgram* program, Scene* scene,
                      const ClockStart& start, const std::string& path)
{
    FrameInput drawn = drawFrameAt(target, start, 0.0, program, scene);
    PictureMoment moment =
        frameMoment(target, drawn, *scene, *program, shaderFileHash(program->vertexShaderFile),
                    shaderFileHash(program->fragmentShaderFile));
    return savePicture(path, readPicture(target.width, target.height, !target.mirrored), target.width,
                       target.height, nullptr, momentTexts(moment));
}

bool drawOffScreen(const RenderTarget& target, ShaderProgram* program, Scene* scene, const PictureDesc& desc,
                   const ClockStart& start)
{
    if (!desc.screenshotFile.empty())
        return drawFrame(target, program, scene, start, desc.screenshotFile);

    CaptureRequest r;
    r.picture = desc;
    r.folder = desc.captureFolder;
    r.width = target.width;
    r.height = target.height;
    r.start = start;
    r.progress = platformErrorIsTerminal();
    r.vertexShader = program->vertexShaderFile;
    r.fragmentShader = program->fragmentShaderFile;
    r.vertexHash = shaderFileHash(r.vertexShader);
    r.fragmentHash = shaderFileHash(r.fragmentShader);
    if (captureKind(desc.captureFolder) != CaptureKind::Folder)
        return captureFilm(target, program, scene, r);
    return captureFrames(target, program, scene, r);
}
