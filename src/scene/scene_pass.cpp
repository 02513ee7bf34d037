// The per-frame scene pass: light 0 on its orbit, the spinning sphere, the
// shader program and its two uniforms; the switches and the clock it reads.
#include "scene/scene.h"
#include "shaders/shaders.h"

#include <cmath>

GLboolean updateTime = GL_TRUE;
GLboolean animateObject = GL_TRUE;
double (*readClock)() = glfwGetTime;
double clockStart = 0.0;

void drawScene(float t)
{
    // The tilt: the camera sees the sphere's equator plane from 30 degrees
    // above. It stays on the modelview for the rest of the frame.
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);

    // Light 0: a point light circling at radius 5, 30 degrees per second.
    glPushMatrix();
    glRotatef(30.0f * t, 0.0f, 0.0f, 1.0f);
    glTranslatef(5.0f, 0.0f, 0.0f);
    GLfloat lightpos0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightpos0);
    glPopMatrix();

    // The sphere, spinning 45 degrees per second about its own axis.
    glPushMatrix();
    glRotatef(45.0f * t, 0.0f, 0.0f, 1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glCallList(sphereList);
    glPopMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
}

void renderScene()
{
    // The animation clock: follows the clock while the animation runs, stays
    // put while it is off, and jumps to the current time when it resumes.
    // The spin (45 degrees a second) and the orbit (30) both come round
    // every 24 s, so the clock is reduced to that period while still a
    // double: their angles stay exact after days, where a float of the raw
    // clock would round them to whole degrees and more. The start and the
    // clock are reduced apart, so that a start far out (1e17 s, where a
    // double keeps only multiples of 16) still spins smoothly.
    static float t = 0.0f;
    if (animateObject)
        t = static_cast<float>(std::fmod(std::fmod(clockStart, 24.0) + std::fmod(readClock(), 24.0), 24.0));

    // Without a usable program no shader entry point is called at all, and
    // the sphere is drawn by the fixed-function pipeline, lit by light 0.
    if (programObj != 0) {
        glfn::glUseProgramObjectARB(programObj);
        // Uniforms act on the program in use. The clock is read afresh for
        // "time"; while the feed is off the program keeps the last value, and
        // a program new since the last frame is handed that value once, so
        // that the noise stays where it stood.
        static float timeFed = 0.0f;
        bool newProgram = takeNewProgram();
        if (location_time != -1 && (updateTime || newProgram)) {
            if (updateTime)
                timeFed = static_cast<float>(clockStart + readClock());
            glfn::glUniform1fARB(location_time, timeFed);
        }
        if (location_gradTexture != -1)
            glfn::glUniform1iARB(location_gradTexture, 0);  // the lookup texture's unit
    }
    drawScene(t);
    if (programObj != 0)
        glfn::glUseProgramObjectARB(0);
}
