// The camera and the per-frame scene pass, in the real window and context,
// with an exact clock. What the pass leaves in the GL (matrices, light,
// enables, the program's uniforms) is read back from it. The modelview in
// force at the sphere's list call is caught by a probe list put in the
// sphere's place: it places four further lights at the origin and the three
// unit points, which the GL transforms by the modelview of the moment.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

const double pi = 3.14159265358979323846;
const double deg = pi / 180.0;
const double s30 = 0.5, c30 = std::cos(30 * deg);

// --- The exact clock --------------------------------------------------------

double now = 0.0;
double exactClock()
{
    return now;
}

// --- Reading the GL ---------------------------------------------------------

using Vec4 = std::array<double, 4>;
using Mat4 = std::array<double, 16>;  // column-major, as GL gives it

Mat4 getMatrix(GLenum which)
{
    Mat4 m{};
    glGetDoublev(which, m.data());
    return m;
}

Vec4 lightPosition(GLenum light)
{
    std::array<GLfloat, 4> p{};
    glGetLightfv(light, GL_POSITION, p.data());
    return {p[0], p[1], p[2], p[3]};
}

std::array<GLint, 4> viewport()
{
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

GLint currentProgram()
{
    GLint p = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

// The view and tilt together: scene (x, y, z) to eye (x, s y + c z, -c y + s z - 4).
Vec4 viewTilt(double x, double y, double z, double w)
{
    return {x, s30 * y + c30 * z, -c30 * y + s30 * z - 4 * w, w};
}

// The same after the sphere's spin of 45 t degrees about z.
Vec4 sphereToEye(double t, double x, double y, double z, double w)
{
    double b = 45 * t * deg;
    return viewTilt(std::cos(b) * x - std::sin(b) * y, std::sin(b) * x + std::cos(b) * y, z, w);
}

Vec4 lightAt(double t)
{
    double a = 30 * t * deg;
    return {5 * std::cos(a), 5 * s30 * std::sin(a), -4 - 5 * c30 * std::sin(a), 1};
}

void expectNear(const Vec4& got, const Vec4& want, double tol, const std::string& what)
{
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

// --- The probe list ---------------------------------------------------------

GLuint probeList = 0;
const std::array<std::array<GLfloat, 4>, 4> probePoints{
    {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};

// Lights 1 to 4 at the probe points; the enable state is pushed at the call,
// so that popping it after the frame shows what was enabled while the sphere
// was drawn. (Mesa keeps the lights' enables with the lighting group, not with
// the enable group, so both are pushed.)
void buildProbeList()
{
    probeList = glGenLists(1);
    glNewList(probeList, GL_COMPILE);
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    for (int k = 0; k < 4; k++)
        glLightfv(GL_LIGHT1 + k, GL_POSITION, probePoints[k].data());
    glEndList();
}

// What one frame left behind.
struct Frame {
    std::array<Vec4, 4> atListCall;  // the probe points in eye coordinates
    bool lightingAtListCall = false, light0AtListCall = false;
    Vec4 light0;  // light 0 in eye coordinates
    Mat4 projection, modelviewAfter;
    GLint matrixMode = 0;
    bool lightingAfter = true, light0After = true;
    GLint programAfter = -1;
    std::array<GLfloat, 4> colour{};
};

// One frame as the loop draws it: clear, camera, scene.
Frame drawFrame()
{
    Frame f;
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setupCamera();
    renderScene();
    f.lightingAfter = glIsEnabled(GL_LIGHTING);
    f.light0After = glIsEnabled(GL_LIGHT0);
    f.programAfter = currentProgram();
    glGetIntegerv(GL_MATRIX_MODE, &f.matrixMode);
    f.projection = getMatrix(GL_PROJECTION_MATRIX);
    f.modelviewAfter = getMatrix(GL_MODELVIEW_MATRIX);
    f.light0 = lightPosition(GL_LIGHT0);
    glGetFloatv(GL_CURRENT_COLOR, f.colour.data());
    for (int k = 0; k < 4; k++)
        f.atListCall[k] = lightPosition(GL_LIGHT1 + k);
    glPopAttrib();  // back to the enables of the list call
    f.lightingAtListCall = glIsEnabled(GL_LIGHTING);
    f.light0AtListCall = glIsEnabled(GL_LIGHT0);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    return f;
}

void expectSphereModelview(const Frame& f, double t, const std::string& what)
{
    for (int k = 0; k < 4; k++) {
        const auto& p = probePoints[k];
        expectNear(f.atListCall[k], sphereToEye(t, p[0], p[1], p[2], 1), 1e-4,
                   what + " probe point " + std::to_string(k));
    }
}

// --- A tiny program, built with the shader entry points ---------------------

// The program's own table, loaded as at start-up; this context offers it all.
void fillGlfnTable()
{
    printError = [](const char* caption, const char* text) { ADD_FAILURE() << caption << ": " << text; };
    loadExtensions();
    ASSERT_TRUE(shaderObjectsLoaded());
}

// Colour: red = time / 100, green = the lookup texel at the bottom-left
// corner, blue = 1. Both uniforms are in use, so both have locations.
const char* vertexText = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }";
const char* fragmentText = "uniform sampler2D gradTexture;\n"
                           "uniform float time;\n"
                           "void main() { gl_FragColor = vec4(time / 100.0, texture2D(gradTexture, vec2(0.5 "
                           "/ 256.0)).a, 1.0, 1.0); }";

GLhandleARB compile(GLenum type, const char* text)
{
    GLhandleARB s = glfn::glCreateShaderObjectARB(type);
    glfn::glShaderSourceARB(s, 1, &text, nullptr);
    glfn::glCompileShaderARB(s);
    GLint ok = 0;
    glfn::glGetObjectParameterivARB(s, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    EXPECT_TRUE(ok) << text;
    return s;
}

GLhandleARB buildTestProgram()
{
    GLhandleARB p = glfn::glCreateProgramObjectARB();
    glfn::glAttachObjectARB(p, compile(GL_VERTEX_SHADER_ARB, vertexText));
    glfn::glAttachObjectARB(p, compile(GL_FRAGMENT_SHADER_ARB, fragmentText));
    glfn::glLinkProgramARB(p);
    GLint ok = 0;
    glfn::glGetObjectParameterivARB(p, GL_OBJECT_LINK_STATUS_ARB, &ok);
    EXPECT_TRUE(ok);
    return p;
}

PFNGLGETUNIFORMFVARBPROC getUniformfv = nullptr;
PFNGLGETUNIFORMIVARBPROC getUniformiv = nullptr;

// --- Recording the three entry points the pass uses -------------------------

struct Call {
    std::string name;
    GLint location;
    double value;
};
std::vector<Call> entryCalls;
PFNGLUSEPROGRAMOBJECTARBPROC realUse = nullptr;
PFNGLUNIFORM1FARBPROC realUniform1f = nullptr;
PFNGLUNIFORM1IARBPROC realUniform1i = nullptr;

void APIENTRY recordUse(GLhandleARB p)
{
    entryCalls.push_back({"use", 0, double(p)});
    realUse(p);
}
void APIENTRY recordUniform1f(GLint location, GLfloat v)
{
    entryCalls.push_back({"uniform1f", location, v});
    realUniform1f(location, v);
}
void APIENTRY recordUniform1i(GLint location, GLint v)
{
    entryCalls.push_back({"uniform1i", location, double(v)});
    realUniform1i(location, v);
}

// --- The fixture ------------------------------------------------------------

class ScenePass : public testing::Test {
protected:
    static GLhandleARB testProgram;
    static GLint timeLocation, samplerLocation;

    static void SetUpTestSuite()
    {
        fillGlfnTable();
        getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(glfwGetProcAddress("glGetUniformfvARB"));
        getUniformiv = reinterpret_cast<PFNGLGETUNIFORMIVARBPROC>(glfwGetProcAddress("glGetUniformivARB"));
        testProgram = buildTestProgram();
        timeLocation = glfn::glGetUniformLocationARB(testProgram, "time");
        samplerLocation = glfn::glGetUniformLocationARB(testProgram, "gradTexture");
        realUse = glfn::glUseProgramObjectARB;
        realUniform1f = glfn::glUniform1fARB;
        realUniform1i = glfn::glUniform1iARB;
        buildProbeList();
        setFixedGLState();
    }

    void SetUp() override
    {
        ASSERT_NE(getUniformfv, nullptr);
        ASSERT_NE(timeLocation, -1);
        ASSERT_NE(samplerLocation, -1);
        readClock = exactClock;
        updateTime = GL_TRUE;
        animateObject = GL_TRUE;
        sphereList = probeList;
        useNoProgram();
        entryCalls.clear();
    }
    void TearDown() override
    {
        readClock = glfwGetTime;
        updateTime = GL_TRUE;
        animateObject = GL_TRUE;
        sphereList = 0;
        useNoProgram();
        glfn::glUseProgramObjectARB = realUse;
        glfn::glUniform1fARB = realUniform1f;
        glfn::glUniform1iARB = realUniform1i;
        for (const Call& c : entryCalls)
            EXPECT_NE(c.location, -1) << c.name << " with location -1";
    }

    static void useTestProgram()
    {
        programObj = testProgram;
        location_time = timeLocation;
        location_gradTexture = samplerLocation;
    }
    static void useNoProgram()
    {
        programObj = 0;
        location_time = -1;
        location_gradTexture = -1;
    }
    static void recordEntryPoints()
    {
        glfn::glUseProgramObjectARB = recordUse;
        glfn::glUniform1fARB = recordUniform1f;
        glfn::glUniform1iARB = recordUniform1i;
    }
    static float timeUniform()
    {
        GLfloat v = -1;
        getUniformfv(testProgram, timeLocation, &v);
        return v;
    }
    static GLint samplerUniform()
    {
        GLint v = -1;
        getUniformiv(testProgram, samplerLocation, &v);
        return v;
    }
    Frame frameAt(double t)
    {
        now = t;
        return drawFrame();
    }
};

GLhandleARB ScenePass::testProgram = 0;
GLint ScenePass::timeLocation = -1, ScenePass::samplerLocation = -1;

// --- Camera -----------------------------------------------------------------

// gluPerspective with 45 degrees, near 1 and far 100.
void expectProjection(const Mat4& m, double aspect)
{
    double f = 1 / std::tan(22.5 * deg);
    Mat4 want{f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, -101.0 / 99, -1, 0, 0, -200.0 / 99, 0};
    for (int k = 0; k < 16; k++)
        EXPECT_NEAR(m[k], want[k], 1e-6 * std::max(1.0, std::abs(want[k])))
            << "aspect " << aspect << " entry " << k;
}

void resizeWindow(int width, int height)
{
    glfwSetWindowSize(window, width, height);
    for (int k = 0; k < 300; k++) {
        glfwPollEvents();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        if (w == width && h == height)
            return;
        glfwWaitEventsTimeout(0.01);
    }
    FAIL() << "the window did not become " << width << "x" << height;
}

TEST_F(ScenePass, CameraFollowsTheFramebufferSize)
{
    struct Case {
        int width, height;
    };
    for (Case c : {Case{640, 480}, Case{300, 200}, Case{640, 1}, Case{640, 480}}) {
        resizeWindow(c.width, c.height);
        setupCamera();
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, c.width, c.height}));
        expectProjection(getMatrix(GL_PROJECTION_MATRIX), double(c.width) / c.height);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

TEST_F(ScenePass, NoHeightCountsAsOnePixelAndTheWidthAsItIs)
{
    // X has no window of height 0 (a minimised window elsewhere reports one):
    // the sizing is driven directly with the sizes such a window reports.
    for (int height : {0, -4}) {
        fitViewport(640, height);
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 640, 1})) << height;
        expectProjection(getMatrix(GL_PROJECTION_MATRIX), 640.0);
    }
    fitViewport(1000, 1);
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 1000, 1}));
    expectProjection(getMatrix(GL_PROJECTION_MATRIX), 1000.0);
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(ScenePass, ViewLooksFromMinusYWithZUp)
{
    setupCamera();
    Mat4 m = getMatrix(GL_MODELVIEW_MATRIX);
    // Scene (x, y, z) to eye (x, z, -y - 4).
    Mat4 want{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -4, 1};
    for (int k = 0; k < 16; k++)
        EXPECT_NEAR(m[k], want[k], 1e-6) << k;
}

// --- Scene ------------------------------------------------------------------

TEST_F(ScenePass, LightAndSphereAtZeroThreeAndTwelveSeconds)
{
    for (double t : {0.0, 3.0, 12.0}) {
        Frame f = frameAt(t);
        std::string at = "t = " + std::to_string(t);
        expectNear(f.light0, lightAt(t), 1e-4, at + " light 0");
        expectSphereModelview(f, t, at);
    }
    // The positions named outright: at 3 s a quarter turn on, behind the
    // sphere; at 12 s back at the start, the sphere turned 540 degrees.
    expectNear(frameAt(3).light0, {0, 2.5, -4 - 5 * c30, 1}, 1e-4, "t = 3");
    Frame f12 = frameAt(12);
    expectNear(f12.light0, {5, 0, -4, 1}, 1e-4, "t = 12");
    expectNear(f12.atListCall[1], {-1, 0, -4, 1}, 1e-4, "t = 12, sphere's +x");
    expectNear(frameAt(0).atListCall[2], {0, s30, -4 - c30, 1}, 1e-4, "t = 0, sphere's +y");
}

TEST_F(ScenePass, FrameLeavesViewAndTiltLightingOffAndTheColourWhite)
{
    useTestProgram();
    Frame f = frameAt(7.5);
    EXPECT_EQ(f.matrixMode, GL_MODELVIEW);
    for (int col = 0; col < 4; col++) {
        Vec4 want = viewTilt(col == 0, col == 1, col == 2, col == 3);
        for (int row = 0; row < 4; row++)
            EXPECT_NEAR(f.modelviewAfter[col * 4 + row], want[row], 1e-6) << col << "," << row;
    }
    EXPECT_TRUE(f.lightingAtListCall);
    EXPECT_TRUE(f.light0AtListCall);
    EXPECT_FALSE(f.lightingAfter);
    EXPECT_FALSE(f.light0After);
    EXPECT_EQ(f.programAfter, 0);
    EXPECT_EQ(f.colour, (std::array<GLfloat, 4>{1, 1, 1, 1}));
    expectProjection(f.projection, 640.0 / 480);
}

TEST_F(ScenePass, TiltDoesNotBuildUpOverFrames)
{
    Frame first = frameAt(5.25);
    for (int k = 0; k < 3; k++) {
        Frame again = frameAt(5.25);
        for (int p = 0; p < 4; p++)
            expectNear(again.atListCall[p], first.atListCall[p], 1e-6, "probe " + std::to_string(p));
        expectNear(again.light0, first.light0, 1e-6, "light 0");
    }
    expectSphereModelview(first, 5.25, "t = 5.25");
}

// --- The switches, the clock and the uniforms -------------------------------

TEST_F(ScenePass, SwitchesFreezeTheAnimationAndTheTimeFeedWhichThenJump)
{
    useTestProgram();
    struct Step {
        double clock;
        GLboolean animate, feed;
        double animationTime, timeUniform;
    };
    const Step steps[] = {
        {10, GL_TRUE, GL_TRUE, 10, 10},
        {11, GL_FALSE, GL_TRUE, 10, 11},  // X at 10 s: sphere and light stand still
        {13, GL_FALSE, GL_TRUE, 10, 13},
        {15, GL_TRUE, GL_TRUE, 15, 15},   // Z at 15 s: they jump to the current time
        {16, GL_TRUE, GL_FALSE, 16, 15},  // S: "time" keeps the last value sent
        {18.5, GL_TRUE, GL_FALSE, 18.5, 15},
        {19, GL_TRUE, GL_TRUE, 19, 19},    // A: it jumps to the current time
        {20, GL_FALSE, GL_FALSE, 19, 19},  // both off: nothing moves
        {23, GL_FALSE, GL_FALSE, 19, 19},
        {24, GL_TRUE, GL_TRUE, 24, 24},
    };
    for (const Step& s : steps) {
        animateObject = s.animate;
        updateTime = s.feed;
        Frame f = frameAt(s.clock);
        std::string at = "clock " + std::to_string(s.clock);
        expectNear(f.light0, lightAt(s.animationTime), 1e-4, at + " light 0");
        expectSphereModelview(f, s.animationTime, at);
        EXPECT_FLOAT_EQ(timeUniform(), float(s.timeUniform)) << at;
        EXPECT_EQ(samplerUniform(), 0) << at;
    }
}

TEST_F(ScenePass, UniformsLandInTheProgramWhichIsThenLeft)
{
    // Uniforms set while no program is current land nowhere: finding the
    // values in the program shows they were set while it was in use.
    useTestProgram();
    realUse(testProgram);
    realUniform1i(samplerLocation, 3);  // the pass must point it back at unit 0
    realUniform1f(timeLocation, -5);
    realUse(0);
    frameAt(42);
    EXPECT_EQ(samplerUniform(), 0);
    EXPECT_FLOAT_EQ(timeUniform(), 42.0f);
    EXPECT_EQ(currentProgram(), 0);
}

TEST_F(ScenePass, UniformsAndAnimationFollowTheSwitchesAndTheLocationsFound)
{
    // Every combination of the two switches and the two lookups. A uniform
    // that was not found keeps what the program held before the frame; the
    // time feed off keeps it too; the animation off keeps the last frame's
    // positions.
    const float timeBefore = -5;
    const GLint samplerBefore = 3;
    int k = 0;
    for (bool timeFound : {true, false})
        for (bool samplerFound : {true, false})
            for (GLboolean animate : {GL_TRUE, GL_FALSE})
                for (GLboolean feed : {GL_TRUE, GL_FALSE}) {
                    std::string what =
                        "case " + std::to_string(k) + (timeFound ? " time found" : " no time") +
                        (samplerFound ? ", sampler found" : ", no sampler") +
                        (animate ? ", animating" : ", animation off") + (feed ? ", feed on" : ", feed off");
                    double before = 100 + 2 * k++, clock = before + 1.25;
                    useTestProgram();
                    animateObject = GL_TRUE;
                    frameAt(before);
                    realUse(testProgram);
                    realUniform1f(timeLocation, timeBefore);
                    realUniform1i(samplerLocation, samplerBefore);
                    realUse(0);

                    location_time = timeFound ? timeLocation : -1;
                    location_gradTexture = samplerFound ? samplerLocation : -1;
                    animateObject = animate;
                    updateTime = feed;
                    recordEntryPoints();
                    Frame f = frameAt(clock);
                    expectNear(f.light0, lightAt(animate ? clock : before), 1e-4, what + ": light 0");
                    EXPECT_FLOAT_EQ(timeUniform(), feed && timeFound ? float(clock) : timeBefore) << what;
                    EXPECT_EQ(samplerUniform(), samplerFound ? 0 : samplerBefore) << what;
                    EXPECT_EQ(f.programAfter, 0) << what;
                    glfn::glUseProgramObjectARB = realUse;
                    glfn::glUniform1fARB = realUniform1f;
                    glfn::glUniform1iARB = realUniform1i;
                }
}

TEST_F(ScenePass, WithoutAProgramNoShaderEntryPointIsCalled)
{
    // The three the pass would call are taken away: calling one would crash.
    glfn::glUseProgramObjectARB = nullptr;
    glfn::glUniform1fARB = nullptr;
    glfn::glUniform1iARB = nullptr;
    for (GLboolean animate : {GL_TRUE, GL_FALSE}) {
        animateObject = animate;
        Frame f = frameAt(animate ? 9 : 11);
        expectNear(f.light0, lightAt(9), 1e-4, animate ? "animating" : "animation off");
        EXPECT_EQ(f.programAfter, 0);
    }
}

TEST_F(ScenePass, AnglesStayExactAfterLongRuns)
{
    // The spin and the orbit come round every 24 s. Clocks of 12 days, 2^20 s
    // and 2^23 s on, where a float has steps of 1/16 s, 1/8 s and 1 s.
    for (double clock : {1036800.0 + 7.3, 1048576.0 + 3.3, 8388608.0 + 5.55}) {
        Frame f = frameAt(clock);
        double t = std::fmod(clock, 24.0);
        std::string at = "clock " + std::to_string(clock);
        expectNear(f.light0, lightAt(t), 1e-4, at + " light 0");
        expectSphereModelview(f, t, at);
    }
}

// --- The picture ------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

Rgb pixel(int x, int y)
{
    unsigned char p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// Pixels of the 640x480 frame that are not the clear colour (0, 26, 77).
int drawnPixels()
{
    std::vector<unsigned char> p(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    int n = 0;
    for (size_t k = 0; k < p.size(); k += 4)
        n += !(p[k] == 0 && p[k + 1] == 26 && (p[k + 2] == 76 || p[k + 2] == 77));
    return n;
}

class SceneRender : public ScenePass {
protected:
    static GLuint unitSphere, bigSphere;
    static void SetUpTestSuite()
    {
        ScenePass::SetUpTestSuite();
        initSphereList(&unitSphere, 1.0);
        initSphereList(&bigSphere, 10.0);
    }
    void SetUp() override
    {
        ScenePass::SetUp();
        resizeWindow(640, 480);
        glDisable(GL_TEXTURE_2D);  // no lookup texture here: plain lit white
    }
    void TearDown() override
    {
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_CULL_FACE);
        ScenePass::TearDown();
    }
    void draw(GLuint list, double t)
    {
        sphereList = list;
        now = t;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setupCamera();
        renderScene();
        glFinish();
    }
};

GLuint SceneRender::unitSphere = 0, SceneRender::bigSphere = 0;

TEST_F(SceneRender, OnlyTheOutsideIsDrawn)
{
    struct Case {
        const char* what;
        bool big, cull;
        bool drawn;
    };
    for (Case c : {Case{"outside the unit sphere", false, true, true},
                   Case{"inside a sphere of radius 10", true, true, false},
                   Case{"inside it without culling", true, false, true}}) {
        if (c.cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        draw(c.big ? bigSphere : unitSphere, 0);
        if (c.drawn)
            EXPECT_GT(drawnPixels(), 10000) << c.what;
        else
            EXPECT_EQ(drawnPixels(), 0) << c.what;
    }
}

TEST_F(SceneRender, WithoutAProgramLightZeroLightsTheSphereFromItsOrbit)
{
    // No program: the fixed-function pipeline with light 0. The light stands
    // to the right of the sphere at 0 s and to the left at 6 s.
    glfn::glUseProgramObjectARB = nullptr;
    glfn::glUniform1fARB = nullptr;
    glfn::glUniform1iARB = nullptr;
    draw(unitSphere, 0);
    Rgb left = pixel(220, 240), right = pixel(420, 240);
    EXPECT_GT(right.r, 60);
    EXPECT_LT(left.r, 20);
    EXPECT_EQ(right.r, right.b);  // white light on a white sphere: grey
    draw(unitSphere, 6);
    left = pixel(220, 240);
    right = pixel(420, 240);
    EXPECT_GT(left.r, 60);
    EXPECT_LT(right.r, 20);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(SceneRender, TheProgramShadesTheSphereWithTimeAndTheLookupTexture)
{
    GLuint tex = 0;
    glEnable(GL_TEXTURE_2D);
    initGradTexture(&tex);
    useTestProgram();
    draw(unitSphere, 51);
    Rgb centre = pixel(320, 240);
    EXPECT_NEAR(centre.r, 0.51 * 255, 1.5);  // "time" / 100
    EXPECT_EQ(centre.g, 17);                 // the alpha of the texel in row 0, column 0
    EXPECT_EQ(centre.b, 255);
    EXPECT_EQ(currentProgram(), 0);
    glDeleteTextures(1, &tex);
}

}  // namespace
