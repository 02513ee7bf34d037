// Scene: the noise lookup texture, the sphere, the camera and the per-frame pass.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

// Noise tables, fixed at build time.
extern const int perm[256];      // a permutation of 0..255
extern const int grad4[32][4];   // 4D gradient directions, components -1, 0, +1

// GL names made at start-up and kept to the end.
extern GLuint gradTextureID;     // the lookup texture, bound on texture unit 0
extern GLuint sphereList;        // the sphere's display list

void initGradTexture(GLuint* texID);
void drawTexturedSphere(float r, int segs);
void initSphereList(GLuint* listID, GLdouble scale);

void setupCamera();
void drawScene(float t);
void renderScene();
