#include "noise_reference.h"

#include "scene/scene.h"

#include <algorithm>
#include <cmath>

// 0.5 is the squared distance from a vertex of the 4D simplex grid to the
// opposite face of every simplex around it: each corner's kernel dies out
// before it leaves the simplices it belongs to, so the sum has no seams.
static const double noiseRadius2 = 0.5;
// Brings the largest value found by searching, 0.988, inside [-1, 1].
static const double noiseScale = 62.0;

int noiseHash(int i, int j, int k, int l)
{
    int column = (i + 30 * k) & 255, row = (j + 137 * l) & 255;
    return perm[(column + perm[row]) & 255];
}

double simplexNoise4(double x, double y, double z, double w)
{
    const double F4 = (std::sqrt(5.0) - 1.0) / 4.0;
    const double G4 = (5.0 - std::sqrt(5.0)) / 20.0;

    // The skewed cell.
    double s = (x + y + z + w) * F4;
    double cell[4] = {std::floor(x + s), std::floor(y + s), std::floor(z + s), std::floor(w + s)};
    double t = (cell[0] + cell[1] + cell[2] + cell[3]) * G4;
    double d0[4] = {x - (cell[0] - t), y - (cell[1] - t), z - (cell[2] - t), w - (cell[3] - t)};

    // The simplex: walk from the cell's origin to its far corner, one axis
    // at a time, largest offset first.
    int order[4] = {0, 1, 2, 3};
    std::stable_sort(order, order + 4, [&](int a, int b) { return d0[a] > d0[b]; });

    int step[4] = {0, 0, 0, 0};
    double sum = 0.0;
    for (int corner = 0; corner <= 4; corner++) {
        if (corner > 0)
            step[order[corner - 1]] = 1;
        double d[4];
        for (int c = 0; c < 4; c++)
            d[c] = d0[c] - step[c] + corner * G4;
        double r = noiseRadius2 - (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
        if (r <= 0.0)
            continue;
        int h = noiseHash(int(cell[0]) + step[0], int(cell[1]) + step[1], int(cell[2]) + step[2],
                          int(cell[3]) + step[3]);
        const int* g = grad4[h & 15];
        double r2 = r * r;
        sum += r2 * r2 * (g[0] * d[0] + g[1] * d[1] + g[2] * d[2] + g[3] * d[3]);
    }
    return noiseScale * sum;
}

double octaveKeep(int octave, double footprint)
{
    double cellsPerPixel = 1.7 * std::ldexp(1.0, octave) * footprint;
    double x = std::min(std::max((cellsPerPixel - 0.12) / (0.3 - 0.12), 0.0), 1.0);
    return 1.0 - x * x * (3.0 - 2.0 * x);
}

double octaveSum(const double s[3], float time, double footprint, int first, int last)
{
    // OCTAVE_TURN, by columns as GLSL writes it, and OCTAVE_SHIFT.
    const double turn[3][3] = {{0.00, 0.80, 0.60}, {-0.80, 0.36, -0.48}, {-0.60, -0.48, 0.64}};
    const double shift[3] = {7.3, -3.1, 5.9};
    double p[3] = {1.7 * s[0], 1.7 * s[1], 1.7 * s[2]};
    double amplitude = 0.5, sum = 0.0;
    float rate = 0.11f;  // the shaders' single-precision rates: time is large
    for (int o = 0; o <= last; o++) {
        if (o >= first)
            sum += amplitude * octaveKeep(o, footprint) *
                   simplexNoise4(p[0], p[1], p[2], time * rate + float(o) * 31.7f);
        double next[3] = {shift[0], shift[1], shift[2]};
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++)
                next[row] += turn[col][row] * 2.0 * p[col];
        std::copy(next, next + 3, p);
        amplitude *= 0.5;
        rate *= 1.45f;
    }
    return sum;
}
