// The real shader pair on the GPU as a whole: every pair the benchmark runs
// builds, the octaves follow the window's pixel, and the picture the pair
// makes of the lit sphere.
#include <gtest/gtest.h>

#include "gpupass.h"
#include "noise_reference.h"
#include "scene/scene.h"
#include "shaders/shaders.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Every pair the benchmark runs compiles, links and keeps both uniforms in
// use: a pair that failed would stop the program at its warning box.
class BenchmarkPair : public ShaderPair, public testing::WithParamInterface<const char*> {};

TEST_P(BenchmarkPair, BuildsWithBothUniformsInUse)
{
    std::string dir = GetParam();
    GLhandleARB program =
        buildProgram(fileIn(dir, "Tessaglowtest5.vert"), fileIn(dir, "Tessaglowtest5.frag"));
    ASSERT_NE(program, 0u) << dir;
    EXPECT_GE(glfn::glGetUniformLocationARB(program, "gradTexture"), 0) << dir;
    EXPECT_GE(glfn::glGetUniformLocationARB(program, "time"), 0) << dir;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(OursPeerFloorAndPicturePairs, BenchmarkPair,
                         testing::Values(NOISESPHERE_DATA_DIR, NOISESPHERE_BENCH_PAIRS "/peer",
                                         NOISESPHERE_BENCH_PAIRS "/floor", NOISESPHERE_BENCH_PAIRS "/glow",
                                         NOISESPHERE_BENCH_PAIRS "/octaves-2-4",
                                         NOISESPHERE_BENCH_PAIRS "/octaves-5-7"));
// clang-format on

// The footprint follows the window's own pixel. The octave pairs are the real
// pair with its colour swapped for the weights of octaves 2 to 4 and 5 to 7
// (0 where an octave is not drawn, 1 + 254 w where it is drawn at the weight
// w), so they show where the real footprint keeps each octave. At the
// sphere's nearest point each octave is kept as that window's pixel there
// keeps it; a window twice as high keeps every octave over the same part of
// the sphere as the smaller window keeps the octave below it, and so keeps
// more of the finest one.
TEST_F(ShaderPair, OctavesFollowTheWindowsPixel)
{
    GLhandleARB coarse = buildProgram(fileIn(NOISESPHERE_BENCH_PAIRS "/octaves-2-4", "Tessaglowtest5.vert"),
                                      fileIn(NOISESPHERE_BENCH_PAIRS "/octaves-2-4", "Tessaglowtest5.frag"));
    GLhandleARB fine = buildProgram(fileIn(NOISESPHERE_BENCH_PAIRS "/octaves-5-7", "Tessaglowtest5.vert"),
                                    fileIn(NOISESPHERE_BENCH_PAIRS "/octaves-5-7", "Tessaglowtest5.frag"));
    ASSERT_NE(coarse, 0u);
    ASSERT_NE(fine, 0u);
    auto weightOf = [](int byte) { return byte > 0 ? (byte - 1) / 254.0 : 0.0; };
    const int heights[] = {240, 480, 960};
    double weight[3][8] = {};  // mean weight over the sphere, by window and octave
    double middle[3][8] = {};  // weight at the sphere's nearest point
    for (int h = 0; h < 3; h++) {
        int height = heights[h], width = height * 4 / 3;
        for (int pass = 0; pass < 2; pass++) {
            Picture pic = renderSphere(pass ? fine : coarse, 20.0f, 270, 100, width, height);
            long pixels = 0;
            for (size_t n = 0; n < size_t(width) * height; n++) {
                if (!pic.onSphere(n))
                    continue;
                pixels++;
                for (int c = 0; c < 3; c++)
                    weight[h][2 + 3 * pass + c] += weightOf(pic.rgb[n * 3 + c]);
            }
            ASSERT_GT(pixels, 0.15 * width * height) << width << "x" << height << ": no sphere drawn";
            size_t centre = size_t(height / 2) * width + width / 2;
            for (int c = 0; c < 3; c++) {
                weight[h][2 + 3 * pass + c] /= pixels;
                middle[h][2 + 3 * pass + c] = weightOf(pic.rgb[centre * 3 + c]);
            }
        }
        std::printf("  %dx%d, octaves 2-7, mean weight:", width, height);
        for (int o = 2; o < 8; o++)
            std::printf(" %.3f", weight[h][o]);
        std::printf("; at the middle:");
        for (int o = 2; o < 8; o++)
            std::printf(" %.3f", middle[h][o]);
        std::printf("\n");
        // The nearest point is 3 units from the eye and faces it: a pixel
        // covers 3 * 2 tan(22.5 degrees) / height there.
        double footprint = 3.0 * 2.0 * std::tan(22.5 * 3.14159265358979 / 180.0) / height;
        for (int o = 2; o < 8; o++)
            EXPECT_NEAR(middle[h][o], octaveKeep(o, footprint), 0.01)
                << "octave " << o << " at the middle of " << width << "x" << height;
    }
    for (int h = 1; h < 3; h++)
        for (int o = 3; o < 8; o++)
            EXPECT_NEAR(weight[h][o], weight[h - 1][o - 1], 0.01)
                << "octave " << o << " at " << heights[h] << " rows against octave " << o - 1 << " at "
                << heights[h - 1];
    // Octave 4, the finest drawn over much of the sphere at 640x480.
    EXPECT_GT(weight[1][4], weight[0][4] + 0.3);
    EXPECT_GT(weight[2][4], weight[1][4] + 0.3);
}

// Same pattern, the light moved: the side of the sphere facing the light is
// plainly brighter, and so is the whole disc with the light in front of it
// rather than behind.
TEST_F(LitSphere, LightShowsWhereItIsOnItsOrbit)
{
    auto right = [](int dx) { return dx > 20; };
    auto left = [](int dx) { return dx < -20; };
    auto all = [](int) { return true; };
    const float time = 20.0f, spin = 100.0f;
    Picture lightRight = renderSphere(program, time, 0, spin);
    Picture lightLeft = renderSphere(program, time, 180, spin);
    Picture lightBehind = renderSphere(program, time, 90, spin);
    Picture lightInFront = renderSphere(program, time, 270, spin);
    std::printf("  right half %.1f lit, %.1f unlit; left half %.1f lit, %.1f unlit; "
                "disc %.1f light in front, %.1f light behind\n",
                lightRight.meanLevel(right), lightLeft.meanLevel(right), lightLeft.meanLevel(left),
                lightRight.meanLevel(left), lightInFront.meanLevel(all), lightBehind.meanLevel(all));
    EXPECT_GT(lightRight.meanLevel(right), 1.3 * lightLeft.meanLevel(right));
    EXPECT_GT(lightLeft.meanLevel(left), 1.3 * lightRight.meanLevel(left));
    EXPECT_GT(lightInFront.meanLevel(all), 1.5 * lightBehind.meanLevel(all));
}

// The pattern moves with "time" and the spin carries it round.
TEST_F(LitSphere, PatternChangesWithTimeAndSpin)
{
    Picture base = renderSphere(program, 20.0f, 270, 100);
    auto difference = [&](const Picture& other) {
        double sum = 0;
        for (size_t n = 0; n < base.rgb.size(); n++)
            sum += std::abs(int(base.rgb[n]) - int(other.rgb[n]));
        return sum / base.rgb.size();
    };
    double again = difference(renderSphere(program, 20.0f, 270, 100));
    double later = difference(renderSphere(program, 21.0f, 270, 100));
    double spun = difference(renderSphere(program, 20.0f, 270, 110));
    std::printf("  mean level change: %.2f same frame, %.2f a second later, %.2f spun 10 degrees\n", again,
                later, spun);
    EXPECT_EQ(again, 0.0);
    EXPECT_GT(later, 1.0);
    EXPECT_GT(spun, 1.0);
}
