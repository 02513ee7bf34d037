// Camera and the per-frame scene pass.
#include "scene/scene.h"

void setupCamera() {}
void drawScene(float) {}

void renderScene()
{
    // Lands with the scene work.
}
