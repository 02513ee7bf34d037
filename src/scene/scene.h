// Scene: the noise lookup texture, the sphere, the camera and the per-frame pass.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

// The scene's numbers. The camera: the eye 4 units out on -y, looking at the
// origin with +z up, through a vertical field of view of 45 degrees, depth
// from 1 to 100.
inline constexpr double eyePosition[3] = {0.0, -4.0, 0.0};
inline constexpr double lookAtPoint[3] = {0.0, 0.0, 0.0};
inline constexpr double upDirection[3] = {0.0, 0.0, 1.0};
inline constexpr double fieldOfViewDegrees = 45.0;
inline constexpr double nearPlane = 1.0, farPlane = 100.0;

// The camera sees the sphere's equator plane from this far above.
inline constexpr float tiltDegrees = 30.0f;
// The sphere spins about its own axis (z), and light 0, a point light,
// circles it in the equator plane at lightRadius.
inline constexpr float spinDegreesPerSecond = 45.0f;
inline constexpr float orbitDegreesPerSecond = 30.0f;
inline constexpr float lightRadius = 5.0f;
// Both come round in this many seconds: the animation clock is reduced to it.
inline constexpr double animationPeriod = 24.0;
static_assert(int(animationPeriod * spinDegreesPerSecond) % 360 == 0 &&
                  int(animationPeriod * orbitDegreesPerSecond) % 360 == 0,
              "the spin and the orbit each come round in animationPeriod");

// The sphere's radius and its steps from pole to pole.
inline constexpr double sphereRadius = 1.0;
inline constexpr int sphereSegments = 20;

// The dark blue behind the sphere.
inline constexpr GLfloat clearColour[4] = {0.0f, 0.1f, 0.3f, 1.0f};

// Start-up's fixed GL state, set once after the shaders are built: back faces
// culled, depth test on, the clear colour, texturing on.
void setFixedGLState();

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
// Compiles the sphere into a display list of sphereSegments steps; `scale` is
// its radius (sphereRadius at start-up), the name the program's design gives it.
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
