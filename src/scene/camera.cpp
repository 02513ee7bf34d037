// Camera: viewport, projection and the fixed view.
#include "scene/scene.h"
#include "shaders/shaders.h"

#include "platform/glu.h"

void fitViewport(int width, int height)
{
    // A minimised window may report no height at all.
    if (height <= 0)
        height = 1;
    // A window resized beyond what the GL draws is drawn in its lower left
    // corner, as large as the GL allows, the rest left clear.
    DrawingArea largest = largestDrawn(false);
    if (largest.width > 0 && largest.height > 0) {
        width = width < largest.width ? width : largest.width;
        height = height < largest.height ? height : largest.height;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfViewDegrees, static_cast<double>(width) / height, nearPlane, farPlane);
}

void setupView(int width, int height)
{
    fitViewport(width, height);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eyePosition[0], eyePosition[1], eyePosition[2], lookAtPoint[0], lookAtPoint[1], lookAtPoint[2],
              upDirection[0], upDirection[1], upDirection[2]);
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
