// The sphere mesh.
#include "scene/scene.h"

GLuint sphereList = 0;

void drawTexturedSphere(float, int) {}

void initSphereList(GLuint*, GLdouble)
{
    // Lands with the scene work.
}
