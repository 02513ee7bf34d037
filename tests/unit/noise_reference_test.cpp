// The CPU reference of the sphere's noise: no seams, and the range it claims.
#include <gtest/gtest.h>

#include "noise_reference.h"

#include <cmath>
#include <random>

namespace {

struct Walk {
    double largestStep = 0, largestValue = 0, sumOfSquares = 0;
    int samples = 0;
};

// Steps of `step` along random lines through random points.
Walk walkRandomLines(int lines, int steps, double step)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> start(-20, 20), dir(-1, 1);
    Walk walk;
    for (int n = 0; n < lines; n++) {
        double p[4], d[4], len = 0;
        for (int c = 0; c < 4; c++) {
            p[c] = start(rng);
            d[c] = dir(rng);
            len += d[c] * d[c];
        }
        len = std::sqrt(len);
        double last = simplexNoise4(p[0], p[1], p[2], p[3]);
        for (int s = 1; s <= steps; s++) {
            double q[4];
            for (int c = 0; c < 4; c++)
                q[c] = p[c] + d[c] / len * step * s;
            double v = simplexNoise4(q[0], q[1], q[2], q[3]);
            walk.largestStep = std::max(walk.largestStep, std::fabs(v - last));
            walk.largestValue = std::max(walk.largestValue, std::fabs(v));
            walk.sumOfSquares += v * v;
            walk.samples++;
            last = v;
        }
    }
    return walk;
}

}  // namespace

// A kernel reaching past the simplices around its corner leaves jumps where
// the simplex changes: seams on the sphere. Without them no step of 1e-4
// changes the noise by more than its steepest slope (below 6) allows.
TEST(NoiseReference, HasNoSeams)
{
    Walk walk = walkRandomLines(400, 5000, 1e-4);
    EXPECT_LE(walk.largestStep, 8 * 1e-4);
}

TEST(NoiseReference, StaysWithinPlusMinusOneAndVaries)
{
    Walk walk = walkRandomLines(2000, 200, 0.05);
    EXPECT_LE(walk.largestValue, 1.0);
    EXPECT_GE(walk.largestValue, 0.8);
    double rms = std::sqrt(walk.sumOfSquares / walk.samples);
    EXPECT_GT(rms, 0.15);
    EXPECT_LT(rms, 0.4);
}
