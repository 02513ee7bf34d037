// Where the scene pass puts things: the camera's projection and viewport
// after the framebuffer, the view and tilt, the light's orbit and the
// sphere's spin, read back from the real GL with an exact clock.
#include "scenepass.h"

#include <algorithm>

namespace {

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

}  // namespace
