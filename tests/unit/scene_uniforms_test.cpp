// What the scene pass feeds the shader pair: the time and sampler uniforms
// after the switches and the locations found, the entry points it calls (none
// without a program), and the picture it draws with and without one.
#include "framebuffer.h"
#include "pictures.h"
#include "scenepass.h"

#include <cstdint>

#include <vector>

namespace {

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
        input.animateObject = s.animate;
        input.updateTime = s.feed;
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
                    input.animateObject = GL_TRUE;
                    frameAt(before);
                    realUse(testProgram);
                    realUniform1f(timeLocation, timeBefore);
                    realUniform1i(samplerLocation, samplerBefore);
                    realUse(0);

                    program.location_time = timeFound ? timeLocation : -1;
                    program.location_gradTexture = samplerFound ? samplerLocation : -1;
                    input.animateObject = animate;
                    input.updateTime = feed;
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
        input.animateObject = animate;
        Frame f = frameAt(animate ? 9 : 11);
        expectNear(f.light0, lightAt(9), 1e-4, animate ? "animating" : "animation off");
        EXPECT_EQ(f.programAfter, 0);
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

// Pixels of the 640x480 frame that are not the clear colour.
int drawnPixels()
{
    int n = 0;
    for (std::uint32_t px : readFramebuffer(640, 480).pixels)
        n += !isBackground(px);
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
        scene.sphereList = list;
        input.clock = t;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setupCamera();
        renderScene(input, &program, &scene);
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
