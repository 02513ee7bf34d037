// The real shader pair's noise on the GPU: against the CPU reference, its
// lookups against the texture's own bytes, and the vertex stage's octaves and
// their slope.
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

namespace {

// ---- the noise ----------------------------------------------------------

// `count` points spread evenly over the unit sphere, drawn with `seed`, each
// with w(n) as its fourth coordinate.
template <class W> std::vector<Point> pointsOnSphere(unsigned seed, int count, W w)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal;
    std::vector<Point> points;
    for (int n = 0; n < count; n++) {
        double v[3] = {normal(rng), normal(rng), normal(rng)};
        double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        points.push_back({float(v[0] / len), float(v[1] / len), float(v[2] / len), w(n)});
    }
    return points;
}

struct PointSet {
    const char* name;
    std::vector<Point> points;
};

// The point sets, 1024 points each.
std::vector<PointSet> noisePointSets()
{
    std::mt19937 rng(20240611);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<PointSet> sets;

    PointSet box{"around the origin, negative coordinates too", {}};
    for (int n = 0; n < 1024; n++)
        box.points.push_back({uniform(-6, 6), uniform(-6, 6), uniform(-6, 6), uniform(-6, 6)});
    sets.push_back(box);

    // Where the sphere samples it: a unit vector times an octave's frequency,
    // and the time of a few minutes of running.
    PointSet sphere{"on the sphere's octaves", {}};
    for (int n = 0; n < 1024; n++) {
        float v[3], len;
        do {
            for (float& c : v)
                c = uniform(-1, 1);
            len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        } while (len < 0.1f || len > 1.0f);
        float f = 1.7f * float(1 << (n % 5));
        sphere.points.push_back({v[0] / len * f, v[1] / len * f, v[2] / len * f, uniform(0, 300)});
    }
    sets.push_back(sphere);

    // A day's worth of "time" and more, both signs.
    PointSet late{"large time", {}};
    for (int n = 0; n < 1024; n++) {
        float w = uniform(1000, 120000) * (n % 2 ? -1.0f : 1.0f);
        late.points.push_back({uniform(-30, 30), uniform(-30, 30), uniform(-30, 30), w});
    }
    sets.push_back(late);

    // Next to lattice points and simplex faces, where the corners, their
    // order and the cell change.
    const double G4 = (5.0 - std::sqrt(5.0)) / 20.0;
    PointSet edges{"at lattice points and simplex faces", {}};
    for (int n = 0; n < 1024; n++) {
        double cell[4], sum = 0;
        for (double& c : cell) {
            c = std::floor(uniform(-40, 40));
            sum += c;
        }
        double offset[4];
        for (double& o : offset)
            o = (n % 2) ? uniform(-1e-4f, 1e-4f) : uniform(0, 1);
        if (n % 4 >= 2)  // two offsets all but equal: on a face between simplices
            offset[n % 3 + 1] = offset[0] + uniform(-1e-5f, 1e-5f);
        double osum = offset[0] + offset[1] + offset[2] + offset[3];
        Point p;
        for (int c = 0; c < 4; c++)
            p[c] = float(cell[c] + offset[c] - G4 * (sum + osum));
        edges.points.push_back(p);
    }
    sets.push_back(edges);
    return sets;
}

const char* noiseMain = R"(
varying vec4 point;
void main()
{
    gl_FragColor = vec4(snoise(point), 0.0, 0.0, 1.0);
}
)";

const double noiseTolerance = 1e-4;

// The largest difference between GPU and reference over each point set,
// with the current filter on the lookup texture.
void expectNoiseMatches(GLhandleARB program, const char* filterName)
{
    for (const PointSet& set : noisePointSets()) {
        std::vector<std::array<float, 4>> gpu = run(program, set.points);
        double worst = 0;
        size_t worstAt = 0;
        for (size_t n = 0; n < set.points.size(); n++) {
            const Point& p = set.points[n];
            double err = std::fabs(gpu[n][0] - simplexNoise4(p[0], p[1], p[2], p[3]));
            if (!(err <= worst))  // NaN counts as worst
                worst = err, worstAt = n;
        }
        const Point& p = set.points[worstAt];
        std::printf("  %s, %s filter: max error %.3g\n", set.name, filterName, worst);
        EXPECT_LE(worst, noiseTolerance)
            << set.name << ", " << filterName << ": at (" << p[0] << ", " << p[1] << ", " << p[2] << ", "
            << p[3] << ") the GPU gives " << gpu[worstAt][0] << ", the reference "
            << simplexNoise4(p[0], p[1], p[2], p[3]);
    }
}

}  // namespace

TEST_F(ShaderPair, NoiseMatchesTheReference)
{
    GLhandleARB program = buildProgram(pointVertexShader, fragmentWith(noiseMain));
    ASSERT_NE(program, 0u);
    expectNoiseMatches(program, "nearest");
}

// Nearest filtering forgives a lookup anywhere inside its texel; linear
// filtering blends the neighbours into any lookup off the texel's centre, and
// the gradients and hashes that come out no longer match.
TEST_F(ShaderPair, NoiseReadsTexelCentres)
{
    GLhandleARB program = buildProgram(pointVertexShader, fragmentWith(noiseMain));
    ASSERT_NE(program, 0u);
    setFilter(GL_LINEAR);
    expectNoiseMatches(program, "linear");
}

// The fragment stage's own octaves (2 to 8) against the reference, at
// footprints that keep them all (where octave 9 would be kept too, were it not
// the last), fade octave 7, fade octave 5, fade octave 4, fade 4 wholly and 3
// in part, and fade them all. The vertex stage's octaves are held at zero
// here.
TEST_F(ShaderPair, FragmentOctavesMatchTheReference)
{
    GLhandleARB program = buildProgram(R"(
varying vec4 point;
varying vec3 objectPos;
varying vec4 lowOctaves;
void main()
{
    point = gl_MultiTexCoord0;
    objectPos = vec3(0.0);
    lowOctaves = vec4(0.0);
    gl_Position = gl_Vertex;
}
)",
                                       fragmentWith(R"(
varying vec4 point;
void main()
{
    gl_FragColor = vec4(fbm(point.xyz, point.w), 0.0, 0.0, 1.0);
}
)"));
    ASSERT_NE(program, 0u);
    const double footprints[] = {0.0001, 0.001, 0.004, 0.008, 0.015, 0.05};
    const int cases = 6;
    std::vector<Point> points = pointsOnSphere(5, 2048, [&](int n) { return float(footprints[n % cases]); });
    for (float time : {20.0f, 3000.0f}) {
        std::vector<std::array<float, 4>> gpu = run(program, points, pointAsTexCoord, time);
        double worst[cases] = {}, largest[cases] = {};
        for (size_t n = 0; n < points.size(); n++) {
            const double s[3] = {points[n][0], points[n][1], points[n][2]};
            double want = octaveSum(s, time, points[n][3], 2, 8);
            double err = std::fabs(gpu[n][0] - want);
            if (!(err <= worst[n % cases]))
                worst[n % cases] = err;
            largest[n % cases] = std::max(largest[n % cases], std::fabs(want));
        }
        for (int f = 0; f < cases; f++) {
            std::printf("  time %.0f, footprint %.4f: max error %.3g, largest sum %.3g\n", time,
                        footprints[f], worst[f], largest[f]);
            EXPECT_LE(worst[f], noiseTolerance) << "time " << time << ", footprint " << footprints[f];
        }
    }
}

// The shader's texel centre of (column, row), wrapped into the texture, reads
// that texel's bytes, also with linear filtering.
TEST_F(ShaderPair, LookupReadsTheTexelAtColumnAndRow)
{
    GLhandleARB program = buildProgram(pointVertexShader, fragmentWith(R"(
varying vec4 point;
void main()
{
    gl_FragColor = texture2D(gradTexture, texelCentre(point.xy));
}
)"));
    ASSERT_NE(program, 0u);
    const int cases[][2] = {
        {0, 0},   {105, 0}, {0, 1},     {255, 255}, {17, 200},  // inside
        {256, 0}, {0, 256}, {361, 300}, {511, 511}, {-1, -1},   // wrapped
    };
    std::vector<Point> points;
    for (const auto& c : cases)
        points.push_back({float(c[0]), float(c[1]), 0, 0});
    for (GLint filter : {GL_NEAREST, GL_LINEAR}) {
        setFilter(filter);
        std::vector<std::array<float, 4>> got = run(program, points);
        for (size_t n = 0; n < points.size(); n++) {
            int col = cases[n][0] & 255, row = cases[n][1] & 255;
            int hash = perm[(col + perm[row]) & 255];
            const int* g = grad4[hash & 15];
            const int bytes[4] = {(g[0] + 2) * 64, (g[1] + 2) * 64, (4 * g[2] + g[3] + 8) * 16, hash};
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(got[n][k] * 255.0f, bytes[k], 0.01)
                    << "column " << cases[n][0] << ", row " << cases[n][1] << ", channel " << k
                    << (filter == GL_LINEAR ? ", linear" : ", nearest");
        }
    }
}

// ---- the vertex stage's octaves -------------------------------------------

namespace {

const char* gradientMain = R"(
varying vec4 result;
void main()
{
    vec3 gradient;
    float n = snoiseGradient(gl_MultiTexCoord0, gradient);
    result = vec4(n, gradient);
    gl_Position = gl_Vertex;
}
)";

// The GPU's gradient comes out within a few 1e-6 of the exact one (its terms
// reach about 100 before they cancel); central differences of the reference
// with a step of 1e-4 are good to well below that.
const double slopeTolerance = 1e-4;

// d f / d x_c at p by central differences, f taking the four coordinates.
template <class F> double slopeOf(F f, const double p[4], int c)
{
    const double h = 1e-4;
    double a[4] = {p[0], p[1], p[2], p[3]}, b[4] = {p[0], p[1], p[2], p[3]};
    a[c] += h;
    b[c] -= h;
    return (f(a) - f(b)) / (2 * h);
}

double noiseAt(const double p[4])
{
    return simplexNoise4(p[0], p[1], p[2], p[3]);
}

// Octaves 0 and 1 of the sphere's fractal sum at s, unfaded.
double lowOctavesAt(const double s[4], float time)
{
    return octaveSum(s, time, 0.0, 0, 1);
}

}  // namespace

TEST_F(ShaderPair, VertexNoiseAndGradientMatchTheReference)
{
    GLhandleARB program = buildProgram(vertexWith(gradientMain), resultFragmentShader);
    ASSERT_NE(program, 0u);
    for (const PointSet& set : noisePointSets()) {
        std::vector<std::array<float, 4>> gpu = run(program, set.points);
        double worstValue = 0, worstSlope = 0;
        for (size_t n = 0; n < set.points.size(); n++) {
            const double p[4] = {set.points[n][0], set.points[n][1], set.points[n][2], set.points[n][3]};
            double err = std::fabs(gpu[n][0] - noiseAt(p));
            if (!(err <= worstValue))
                worstValue = err;
            for (int c = 0; c < 3; c++) {
                err = std::fabs(gpu[n][1 + c] - slopeOf(noiseAt, p, c));
                if (!(err <= worstSlope))
                    worstSlope = err;
            }
        }
        std::printf("  %s: max error %.3g in the value, %.3g in the gradient\n", set.name, worstValue,
                    worstSlope);
        EXPECT_LE(worstValue, noiseTolerance) << set.name;
        EXPECT_LE(worstSlope, slopeTolerance) << set.name;
    }
}

// The real vertex stage hands on octaves 0 and 1 as w + xyz . s = their sum
// and 2 xyz = its gradient, at each vertex s of the unit sphere (where they
// are not faded: the footprint of a pixel is small with these matrices).
TEST_F(ShaderPair, VertexStageHandsOnTheLowOctavesAndTheirSlope)
{
    GLhandleARB program = buildProgram(vertexWith(R"(
varying vec4 result;
void main()
{
    sphereMain();
    result = lowOctaves;
    gl_Position = vec4(gl_MultiTexCoord0.xy, 0.0, 1.0);
}
)"),
                                       resultFragmentShader);
    ASSERT_NE(program, 0u);
    std::vector<Point> points = pointsOnSphere(99, 1024, [](int) { return 1.0f; });
    for (float time : {20.0f, 3000.0f}) {
        std::vector<std::array<float, 4>> gpu = run(program, points, pointAsVertex, time);
        auto low = [time](const double s[4]) { return lowOctavesAt(s, time); };
        double worstValue = 0, worstSlope = 0;
        for (size_t n = 0; n < points.size(); n++) {
            const double s[4] = {points[n][0], points[n][1], points[n][2], 1.0};
            const std::array<float, 4>& r = gpu[n];
            double err = std::fabs(r[3] + r[0] * s[0] + r[1] * s[1] + r[2] * s[2] - low(s));
            if (!(err <= worstValue))
                worstValue = err;
            for (int c = 0; c < 3; c++) {
                err = std::fabs(2 * r[c] - slopeOf(low, s, c));
                if (!(err <= worstSlope))
                    worstSlope = err;
            }
        }
        std::printf("  time %.0f: max error %.3g in the sum, %.3g in its gradient\n", time, worstValue,
                    worstSlope);
        EXPECT_LE(worstValue, noiseTolerance) << "time " << time;
        // The chain rule through the octaves' frequencies (up to 3.4) scales
        // the gradient's error.
        EXPECT_LE(worstSlope, 4 * slopeTolerance) << "time " << time;
    }
}
