// Camera and the per-frame scene pass: viewport, projection and the fixed
// view; light 0 on its orbit; the spinning sphere; the shader program and its
// two uniforms.
#include "scene/scene.h"
#include "shaders/shaders.h"

#include "platform/glu.h"

#include <cmath>

GLboolean updateTime = GL_TRUE;
GLboolean animateObject = GL_TRUE;
double (*readClock)() = glfwGetTime;

void fitViewport(int width, int height)
{
    // A minimised window may report no height at all.
    if (height <= 0)
        height = 1;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / height, 1.0, 100.0);
}

void setupView(int width, int height)
{
    fitViewport(width, height);

    // The eye 4 units out on -y, looking at the origin, +z up.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, -4.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0);
}

void setupCamera()
{
    // The drawing area in pixels of the window whose context is current,
    // fetched afresh every frame, so a resized window is followed from the
    // next frame on. Pixels, not screen units: the two differ on high-density
    // displays.
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    setupView(width, height);
}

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
    // clock would round them to whole degrees and more.
    static float t = 0.0f;
    if (animateObject)
        t = static_cast<float>(std::fmod(readClock(), 24.0));

    // Without a usable program no shader entry point is called at all, and
    // the sphere is drawn by the fixed-function pipeline, lit by light 0.
    if (programObj != 0) {
        glfn::glUseProgramObjectARB(programObj);
        // Uniforms act on the program in use. The clock is read afresh for
        // "time"; while the feed is off the program keeps the last value, and
        // a program rebuilt meanwhile is handed that value once, so that the
        // noise stays where it stood. A rebuilt program never has the name of
        // the one it replaced: that one still exists when it is made.
        static float timeFed = 0.0f;
        static GLhandleARB programFed = 0;
        if (location_time != -1 && (updateTime || programObj != programFed)) {
            if (updateTime)
                timeFed = static_cast<float>(readClock());
            glfn::glUniform1fARB(location_time, timeFed);
            programFed = programObj;
        }
        if (location_gradTexture != -1)
            glfn::glUniform1iARB(location_gradTexture, 0);  // the lookup texture's unit
    }
    drawScene(t);
    if (programObj != 0)
        glfn::glUseProgramObjectARB(0);
}
