// The noise lookup texture.
#include "scene/scene.h"

const int perm[256] = {};
const int grad4[32][4] = {};
GLuint gradTextureID = 0;

void initGradTexture(GLuint*)
{
    // Lands with the scene work.
}
