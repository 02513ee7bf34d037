// The per-frame scene pass: light 0 on its orbit, the spinning sphere, the
// shader program and its two uniforms, at the frame input it is handed;
// and the fixed GL state it expects.
#include "scene/scene.h"
#include "shaders/shaders.h"

#include <cmath>

void setFixedGLState()
{
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glEnable(GL_TEXTURE_1D);  // no 1D texture is ever made; enabled all the same
    glEnable(GL_TEXTURE_2D);
}

void drawScene(const Scene& scene, float t)
{
    // The tilt. It stays on the modelview for the rest of the frame.
    glRotatef(tiltDegrees, 1.0f, 0.0f, 0.0f);

    // Light 0 on its orbit.
    glPushMatrix();
    glRotatef(orbitDegreesPerSecond * t, 0.0f, 0.0f, 1.0f);
    glTranslatef(lightRadius, 0.0f, 0.0f);
    GLfloat lightpos0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightpos0);
    glPopMatrix();

    // The sphere, spinning about its own axis.
    glPushMatrix();
    glRotatef(spinDegreesPerSecond * t, 0.0f, 0.0f, 1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    if (scene.sphereSentDirectly)
        drawTexturedSphere(static_cast<float>(sphereRadius), sphereSegments);
    else
        glCallList(scene.sphereList);
    glPopMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}

void renderScene(const FrameInput& input, ShaderProgram* program, Scene* scene)
{
    // The animation clock: follows the clock while the animation runs, stays
    // put while it is off, and jumps to the current time when it resumes.
    // The spin and the orbit both come round every animationPeriod, so the
    // clock is reduced to that period while still a double: their angles
    // stay exact after days, where a float of the raw clock would round them
    // to whole degrees and more. The start and the clock are reduced apart,
    // so that a start far out (1e17 s, where a double keeps only multiples of
    // 16) still spins smoothly.
    if (input.animateObject)
        scene->animationClock = static_cast<float>(std::fmod(
            std::fmod(input.animationStart, animationPeriod) + std::fmod(input.clock, animationPeriod),
            animationPeriod));
    // The time the shaders are fed follows the clock while the feed is on,
    // with or without a program that reads it, so that a picture's record of
    // it is what a program would have been handed.
    if (input.updateTime)
        scene->timeFed = static_cast<float>(input.shaderStart + input.clock);

    // Without a usable program no shader entry point is called at all, and
    // the sphere is drawn by the fixed-function pipeline, lit by light 0.
    if (program->programObj != 0) {
        glfn::glUseProgramObjectARB(program->programObj);
        // Uniforms act on the program in use. The clock is fed to "time";
        // while the feed is off the program keeps the last value, and a
        // program new since the last frame is handed that value once, so that
        // the noise stays where it stood.
        bool newProgram = takeNewProgram(program);
        if (program->location_time != -1 && (input.updateTime || newProgram))
            glfn::glUniform1fARB(program->location_time, scene->timeFed);
        if (program->location_gradTexture != -1)
            glfn::glUniform1iARB(program->location_gradTexture, 0);  // the lookup texture's unit
    }
    drawScene(*scene, scene->animationClock);
    if (program->programObj != 0)
        glfn::glUseProgramObjectARB(0);
}
