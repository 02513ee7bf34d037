// The one frame, and the targets it is drawn into: the window, or a
// framebuffer object of a fixed size.
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "output/output.h"

#include "platform/platform.h"

#include <string>

RenderTarget windowTarget(GLFWwindow* window)
{
    RenderTarget target;
    target.window = window;
    followWindowSize(&target);
    return target;
}

void followWindowSize(RenderTarget* target)
{
    // Pixels, not screen units: the two differ on high-density displays.
    if (target->window)
        glfwGetFramebufferSize(target->window, &target->width, &target->height);
}

static bool offScreenFailure(const std::string& text)
{
    platformErrorLine(("noisesphere: cannot draw off screen: " + text).c_str());
    return false;
}

bool framebufferTarget(const GlContext& gl, int width, int height, RenderTarget* target)
{
    if (!loadFramebufferEntryPoints(gl))
        return offScreenFailure("this GL has no framebuffer objects");

    std::string tooLarge = tooLargeToDraw(width, height, true);
    if (!tooLarge.empty())
        return offScreenFailure(tooLarge);
    if (!makeFramebuffer({width, height, GL_RGBA8, true}))
        return offScreenFailure("no framebuffer object of " + std::to_string(width) + "x" +
                                std::to_string(height) + " could be made (out of memory?)");
    // Drawn upside down. Mesa's drivers keep a window's rows top first and a
    // framebuffer object's bottom first, and rasterise in that order: drawn
    // the right way up, the noise would be rounded otherwise in a few hundred
    // pixels. Mirrored, the picture is the window's to the last bit.
    *target = {width, height, true, nullptr};
    return true;
}

void renderFrame(const RenderTarget& target, const FrameInput& input, ShaderProgram* program, Scene* scene)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setupView(target.width, target.height);
    // A mirrored picture's front faces wind the other way.
    if (target.mirrored) {
        glMatrixMode(GL_PROJECTION);
        glScalef(1.0f, -1.0f, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glFrontFace(GL_CW);
    }
    renderScene(input, program, scene);
    if (target.mirrored)
        glFrontFace(GL_CCW);
}

FrameInput drawFrameAt(const RenderTarget& target, const ClockStart& start, double seconds,
                       ShaderProgram* program, Scene* scene)
{
    // Each clock at its exact time, with no clock added: a frame at a start
    // and the one at that start plus seconds, found as a start of its own
    // (a screenshot at the capture frame's time), are drawn from the same
    // numbers.
    FrameInput input;
    input.clockStart = start.scene + seconds;
    input.shaderStart = start.shaders + seconds;
    input.animationStart = start.animation + seconds;
    renderFrame(target, input, program, scene);
    return input;
}
