// The build of the one program object from the shader pair.
#include "shaders/shaders.h"

GLhandleARB programObj = 0;
GLint location_gradTexture = -1;
GLint location_time = -1;

unsigned char* readShaderFile(const char*)
{
    return nullptr;  // lands with the shader-support work
}

void createShaders()
{
    // Lands with the shader-support work.
}
