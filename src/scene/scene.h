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

// Where the clocks start: the scene's clock (--time), and the time fed to
// the shaders and the animation clock, which start with it unless set apart
// (--shader-time, --animation-time), so that a moment after S or X (the
// noise frozen at one time, the spin at another) can be drawn again.
struct ClockStart {
    double scene = 0.0;
    double shaders = 0.0;
    double animation = 0.0;
};

// One frame's input: the scene's clock and the run-time switches (keys A/S
// and Z/X). The noise is drawn at shaderStart + clock and the animation at
// animationStart + clock, the two reduced apart (see renderScene). The
// window's loop hands its clock (seconds since the window library started)
// after the starts asked for; a picture drawn off screen is handed its exact
// times as the starts, and a clock of 0.
struct FrameInput {
    double clockStart = 0.0;            // where the scene's clock starts (--time)
    double shaderStart = 0.0;           // where the shaders' time starts
    double animationStart = 0.0;        // where the animation clock starts
    double clock = 0.0;                 // seconds on it since then
    GLboolean updateTime = GL_TRUE;     // feed the clock to the shaders' "time"
    GLboolean animateObject = GL_TRUE;  // advance the spin and the light's orbit
};

// Noise tables, fixed at build time.
extern const int perm[256];     // a permutation of 0..255
extern const int grad4[32][4];  // 4D gradient directions, components -1, 0, +1

// The scene, made by main and drawn by every frame: the GL names made at
// start-up and kept to the end, and what the frame keeps from one frame to
// the next.
struct Scene {
    GLuint gradTextureID = 0;  // the lookup texture, bound on texture unit 0
    GLuint sphereList = 0;     // the sphere's display list
    // The animation clock: where the spin and the orbit stand, reduced to
    // animationPeriod. It follows the scene's clock while the animation runs
    // and stays put while it is off.
    float animationClock = 0.0f;
    // The time last handed to the shaders' "time": kept while the feed is
    // off, and handed once to a program new since the last frame.
    float timeFed = 0.0f;
    // The sphere sent vertex by vertex rather than called from its list: a
    // context drawing beside the window's, since a driver may hold the lock
    // of the lists the two share for as long as a list's draw takes (Mesa
    // does, its compile at a first draw included).
    bool sphereSentDirectly = false;
};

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
void drawScene(const Scene& scene, float t);
// The scene pass of one frame: light 0, the sphere, the program in use and
// its two uniforms, at `input`'s clock.
struct ShaderProgram;
void renderScene(const FrameInput& input, ShaderProgram* program, Scene* scene);
