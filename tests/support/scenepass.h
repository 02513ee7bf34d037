// The camera and the per-frame scene pass, in the real window and context,
// with an exact clock. What the pass leaves in the GL (matrices, light,
// enables, the program's uniforms) is read back from it. The modelview in
// force at the sphere's list call is caught by a probe list put in the
// sphere's place: it places four further lights at the origin and the three
// unit points, which the GL transforms by the modelview of the moment.
#pragma once

#include "scene/scene.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

inline const double pi = 3.14159265358979323846;
inline const double deg = pi / 180.0;
inline const double s30 = 0.5, c30 = std::cos(30 * deg);

// --- The exact clock --------------------------------------------------------

inline double now = 0.0;
inline double exactClock()
{
    return now;
}

// --- Reading the GL ---------------------------------------------------------

using Vec4 = std::array<double, 4>;
using Mat4 = std::array<double, 16>;  // column-major, as GL gives it

inline Mat4 getMatrix(GLenum which)
{
    Mat4 m{};
    glGetDoublev(which, m.data());
    return m;
}

inline Vec4 lightPosition(GLenum light)
{
    std::array<GLfloat, 4> p{};
    glGetLightfv(light, GL_POSITION, p.data());
    return {p[0], p[1], p[2], p[3]};
}

inline std::array<GLint, 4> viewport()
{
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

inline GLint currentProgram()
{
    GLint p = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &p);
    return p;
}

// The view and tilt together: scene (x, y, z) to eye (x, s y + c z, -c y + s z - 4).
inline Vec4 viewTilt(double x, double y, double z, double w)
{
    return {x, s30 * y + c30 * z, -c30 * y + s30 * z - 4 * w, w};
}

// The same after the sphere's spin of 45 t degrees about z.
inline Vec4 sphereToEye(double t, double x, double y, double z, double w)
{
    double b = 45 * t * deg;
    return viewTilt(std::cos(b) * x - std::sin(b) * y, std::sin(b) * x + std::cos(b) * y, z, w);
}

inline Vec4 lightAt(double t)
{
    double a = 30 * t * deg;
    return {5 * std::cos(a), 5 * s30 * std::sin(a), -4 - 5 * c30 * std::sin(a), 1};
}

inline void expectNear(const Vec4& got, const Vec4& want, double tol, const std::string& what)
{
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

// --- The probe list ---------------------------------------------------------

inline GLuint probeList = 0;
inline const std::array<std::array<GLfloat, 4>, 4> probePoints{
    {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};

// Lights 1 to 4 at the probe points; the enable state is pushed at the call,
// so that popping it after the frame shows what was enabled while the sphere
// was drawn. (Mesa keeps the lights' enables with the lighting group, not with
// the enable group, so both are pushed.)
inline void buildProbeList()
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

// One frame as the loop draws it, into the window.
inline Frame drawFrame()
{
    Frame f;
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    renderFrame(windowTarget(window));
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

inline void expectSphereModelview(const Frame& f, double t, const std::string& what)
{
    for (int k = 0; k < 4; k++) {
        const auto& p = probePoints[k];
        expectNear(f.atListCall[k], sphereToEye(t, p[0], p[1], p[2], 1), 1e-4,
                   what + " probe point " + std::to_string(k));
    }
}

// --- A tiny program, built with the shader entry points ---------------------

// The program's own table, loaded as at start-up; this context offers it all.
inline void fillGlfnTable()
{
    printError = [](const char* caption, const char* text) { ADD_FAILURE() << caption << ": " << text; };
    loadExtensions();
    ASSERT_TRUE(shaderObjectsLoaded());
}

// Colour: red = time / 100, green = the lookup texel at the bottom-left
// corner, blue = 1. Both uniforms are in use, so both have locations.
inline const char* vertexText =
    "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }";
inline const char* fragmentText =
    "uniform sampler2D gradTexture;\n"
    "uniform float time;\n"
    "void main() { gl_FragColor = vec4(time / 100.0, texture2D(gradTexture, vec2(0.5 "
    "/ 256.0)).a, 1.0, 1.0); }";

inline GLhandleARB compile(GLenum type, const char* text)
{
    GLhandleARB s = glfn::glCreateShaderObjectARB(type);
    glfn::glShaderSourceARB(s, 1, &text, nullptr);
    glfn::glCompileShaderARB(s);
    GLint ok = 0;
    glfn::glGetObjectParameterivARB(s, GL_OBJECT_COMPILE_STATUS_ARB, &ok);
    EXPECT_TRUE(ok) << text;
    return s;
}

inline GLhandleARB buildTestProgram()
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

inline PFNGLGETUNIFORMFVARBPROC getUniformfv = nullptr;
inline PFNGLGETUNIFORMIVARBPROC getUniformiv = nullptr;

// --- Recording the three entry points the pass uses -------------------------

struct Call {
    std::string name;
    GLint location;
    double value;
};
inline std::vector<Call> entryCalls;
inline PFNGLUSEPROGRAMOBJECTARBPROC realUse = nullptr;
inline PFNGLUNIFORM1FARBPROC realUniform1f = nullptr;
inline PFNGLUNIFORM1IARBPROC realUniform1i = nullptr;

inline void APIENTRY recordUse(GLhandleARB p)
{
    entryCalls.push_back({"use", 0, double(p)});
    realUse(p);
}
inline void APIENTRY recordUniform1f(GLint location, GLfloat v)
{
    entryCalls.push_back({"uniform1f", location, v});
    realUniform1f(location, v);
}
inline void APIENTRY recordUniform1i(GLint location, GLint v)
{
    entryCalls.push_back({"uniform1i", location, double(v)});
    realUniform1i(location, v);
}

// --- The fixture ------------------------------------------------------------

class ScenePass : public testing::Test {
protected:
    inline static GLhandleARB testProgram = 0;
    inline static GLint timeLocation = -1, samplerLocation = -1;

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

// Resizes the window and waits until the framebuffer has the new size.
inline void resizeWindow(int width, int height)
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
