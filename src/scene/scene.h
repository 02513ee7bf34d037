// Scene: the noise lookup texture, the sphere, the camera and the per-frame pass.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

// What the scene pass consumes, set by the frame loop: the run-time switches
// (keys A/S and Z/X) and the clock.
extern GLboolean updateTime;     // feed the clock to the shaders' "time"
extern GLboolean animateObject;  // advance the spin and the light's orbit

// Seconds since the window library started: glfwGetTime, unless a picture is
// drawn at an exact time or a test needs exact times. The frame-rate title and
// live editing read it too.
extern double (*readClock)();
// Where the scene's clock starts (--time): the animation and the noise are
// drawn at clockStart + readClock(), the title and live editing stay on
// readClock alone. 0 unless the frame loop sets it.
extern double clockStart;

// Noise tables, fixed at build time.
extern const int perm[256];     // a permutation of 0..255
extern const int grad4[32][4];  // 4D gradient directions, components -1, 0, +1

// GL names made at start-up and kept to the end.
extern GLuint gradTextureID;  // the lookup texture, bound on texture unit 0
extern GLuint sphereList;     // the sphere's display list

void initGradTexture(GLuint* texID);
void drawTexturedSphere(float r, int segs);
// Compiles the sphere into a display list; `scale` is its radius (1.0 at
// start-up), the name the program's design gives it.
void initSphereList(GLuint* listID, GLdouble scale);

// Viewport and projection for a drawing area of width x height pixels; a
// height of 0 or less counts as 1, the width is taken as it is.
void fitViewport(int width, int height);
// Viewport, projection and the fixed view for a drawing area of width x
// height pixels; setupCamera does it for the current window's.
void setupView(int width, int height);
void setupCamera();
void drawScene(float t);
void renderScene();
