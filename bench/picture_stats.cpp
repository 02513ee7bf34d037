// Figures of the sphere's picture from frames the real program saved through
// the frame probe (PROBE_DUMP), for bench/picture.sh.
//
//   picture_stats sparkle EARLIER LATER T_EARLIER T_LATER
//       EARLIER and LATER drawn at the clocks T_EARLIER and T_LATER: LATER's
//       sphere pixels inside 0.95 of the disc's radius against EARLIER warped
//       onto LATER by undoing the sphere's spin between them, so that what is
//       left is the noise's own change, the light's move and sampling.
//       Prints "pixels N over64 N over32 N".
//   picture_stats octaves FRAME FIRST
//       FRAME drawn by an octave pair (bench/pairs/octaves-*) that shows
//       octaves FIRST to FIRST + 2: per octave, its share of the sphere where
//       it is drawn and where it is drawn at full weight, its mean weight
//       over the sphere and its weight at the middle. Prints
//       "octave O drawn D full F weight W middle M" lines.
//   picture_stats glow FRAME
//       FRAME drawn by the glow pair (bench/pairs/glow): the share of the
//       sphere where the veins glow brightly (red above 1/2), where they glow
//       white hot (blue above 1/2), and the mean glow (the mean of the three
//       channels). Prints "bright S white S mean M".
//
// Frames are read through ImageMagick's convert. The scene's geometry is the
// program's: the eye 4 units from the centre of the unit sphere, a 45 degree
// field of view, the 30 degree tilt and the spin of 45 degrees a second about
// the sphere's own axis.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Frame {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;  // rows top to bottom
};

// The frame at `path`, with its size asked of ImageMagick's identify.
Frame readFrame(const std::string& path)
{
    Frame f;
    std::string size = "identify -format '%w %h' '" + path + "'";
    FILE* in = popen(size.c_str(), "r");
    if (!in || std::fscanf(in, "%d %d", &f.width, &f.height) != 2) {
        std::fprintf(stderr, "picture_stats: cannot read the size of %s\n", path.c_str());
        std::exit(1);
    }
    pclose(in);
    std::string pixels = "convert '" + path + "' -depth 8 rgb:-";
    in = popen(pixels.c_str(), "r");
    f.rgb.resize(size_t(f.width) * f.height * 3);
    if (!in || std::fread(f.rgb.data(), 1, f.rgb.size(), in) != f.rgb.size()) {
        std::fprintf(stderr, "picture_stats: cannot read the pixels of %s\n", path.c_str());
        std::exit(1);
    }
    pclose(in);
    return f;
}

const double pi = 3.14159265358979323846;
const double eyeDistance = 4.0;
const double tanHalfFov = std::tan(22.5 * pi / 180.0);
const double tilt = 30.0 * pi / 180.0;
const double spinRate = 45.0 * pi / 180.0;  // radians a second

struct Vec {
    double x, y, z;
};

Vec rotateX(Vec v, double a)
{
    return {v.x, std::cos(a) * v.y - std::sin(a) * v.z, std::sin(a) * v.y + std::cos(a) * v.z};
}

Vec rotateZ(Vec v, double a)
{
    return {std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z};
}

// Eye space from world space and back: the eye at (0, -4, 0) looking at the
// origin with +z up.
Vec eyeFromWorld(Vec w)
{
    return {w.x, w.z, -(w.y + eyeDistance)};
}

Vec worldFromEye(Vec e)
{
    return {e.x, -e.z - eyeDistance, e.y};
}

// The spin angle at clock t, as the scene pass takes it (the clock modulo 24).
double spinAt(double t)
{
    return spinRate * std::fmod(t, 24.0);
}

// The ray through the centre of pixel (x, y) (y counted from the top), in eye
// space, with -1 as its z.
Vec rayThrough(const Frame& f, int x, int y)
{
    double aspect = double(f.width) / f.height;
    double nx = 2.0 * (x + 0.5) / f.width - 1.0;
    double ny = 1.0 - 2.0 * (y + 0.5) / f.height;
    return {nx * tanHalfFov * aspect, ny * tanHalfFov, -1.0};
}

// Whether the ray passes within `fraction` of the disc's radius of its centre,
// and if so the nearer point where it meets the sphere, in eye space.
bool hitsSphere(Vec d, double fraction, Vec* hit)
{
    // The disc's edge is at the angle asin(1 / 4) from its centre.
    double tanEdge = 1.0 / std::sqrt(eyeDistance * eyeDistance - 1.0);
    if (std::hypot(d.x, d.y) > fraction * tanEdge)
        return false;
    // |l d - c| = 1 with c = (0, 0, -4).
    double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    double dc = -eyeDistance * d.z;
    double disc = dc * dc - dd * (eyeDistance * eyeDistance - 1.0);
    if (disc < 0)
        return false;
    double l = (dc - std::sqrt(disc)) / dd;
    *hit = {l * d.x, l * d.y, l * d.z};
    return true;
}

// Channel c of the frame at the point (x, y) in pixel units, bilinearly.
double sample(const Frame& f, double x, double y, int c)
{
    x = std::fmin(std::fmax(x, 0.0), f.width - 1.0);
    y = std::fmin(std::fmax(y, 0.0), f.height - 1.0);
    int x0 = int(x), y0 = int(y);
    int x1 = std::min(x0 + 1, f.width - 1), y1 = std::min(y0 + 1, f.height - 1);
    double fx = x - x0, fy = y - y0;
    auto at = [&](int px, int py) { return double(f.rgb[(size_t(py) * f.width + px) * 3 + c]); };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

int sparkle(const Frame& earlier, const Frame& later, double tEarlier, double tLater)
{
    if (earlier.width != later.width || earlier.height != later.height) {
        std::fprintf(stderr, "picture_stats: the two frames differ in size\n");
        return 1;
    }
    const Frame& f = later;
    double aspect = double(f.width) / f.height;
    long pixels = 0, over64 = 0, over32 = 0;
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            Vec hit;
            if (!hitsSphere(rayThrough(f, x, y), 0.95, &hit))
                continue;
            // The sphere's own point under this pixel, then where it stood at
            // the earlier clock.
            Vec own = rotateZ(rotateX(worldFromEye(hit), -tilt), -spinAt(tLater));
            Vec before = eyeFromWorld(rotateX(rotateZ(own, spinAt(tEarlier)), tilt));
            double ex = (before.x / -before.z / (tanHalfFov * aspect) + 1.0) * 0.5 * f.width - 0.5;
            double ey = (1.0 - before.y / -before.z / tanHalfFov) * 0.5 * f.height - 0.5;
            double change = 0;
            for (int c = 0; c < 3; c++)
                change = std::fmax(
                    change, std::fabs(f.rgb[(size_t(y) * f.width + x) * 3 + c] - sample(earlier, ex, ey, c)));
            pixels++;
            over64 += change > 64;
            over32 += change > 32;
        }
    std::printf("pixels %ld over64 %ld over32 %ld\n", pixels, over64, over32);
    return 0;
}

// Whether pixel n shows the sphere: anything but the clear colour, which
// the frame's corner shows. The probe pairs never paint the clear colour.
bool onSphere(const Frame& f, size_t n)
{
    for (int c = 0; c < 3; c++)
        if (f.rgb[n * 3 + c] != f.rgb[c])
            return true;
    return false;
}

// The octave pairs paint octaves FIRST to FIRST + 2 in red, green and blue:
// 0 where an octave is not drawn, 1 + 254 w where it is drawn at the weight
// w. The middle is the pixel at the disc's centre.
int octaves(const Frame& f, int first)
{
    long pixels = 0, drawn[3] = {}, full[3] = {};
    double weight[3] = {};
    auto weightOf = [](int b) { return b > 0 ? (b - 1) / 254.0 : 0.0; };
    for (size_t n = 0; n < size_t(f.width) * f.height; n++) {
        if (!onSphere(f, n))
            continue;
        pixels++;
        for (int c = 0; c < 3; c++) {
            int b = f.rgb[n * 3 + c];
            drawn[c] += b > 0;
            full[c] += b == 255;
            weight[c] += weightOf(b);
        }
    }
    const unsigned char* middle = &f.rgb[(size_t(f.height / 2) * f.width + f.width / 2) * 3];
    for (int c = 0; c < 3; c++)
        std::printf("octave %d drawn %.4f full %.4f weight %.4f middle %.4f\n", first + c,
                    double(drawn[c]) / pixels, double(full[c]) / pixels, weight[c] / pixels,
                    weightOf(middle[c]));
    return 0;
}

// The glow pair paints the veins' glow alone.
int glow(const Frame& f)
{
    long pixels = 0, bright = 0, white = 0;
    double sum = 0;
    for (size_t n = 0; n < size_t(f.width) * f.height; n++) {
        if (!onSphere(f, n))
            continue;
        const unsigned char* p = &f.rgb[n * 3];
        pixels++;
        bright += p[0] > 127;
        white += p[2] > 127;
        sum += (p[0] + p[1] + p[2]) / (3.0 * 255.0);
    }
    std::printf("bright %.4f white %.4f mean %.4f\n", double(bright) / pixels, double(white) / pixels,
                sum / pixels);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "sparkle" && argc == 6)
        return sparkle(readFrame(argv[2]), readFrame(argv[3]), std::atof(argv[4]), std::atof(argv[5]));
    if (what == "octaves" && argc == 4)
        return octaves(readFrame(argv[2]), std::atoi(argv[3]));
    if (what == "glow" && argc == 3)
        return glow(readFrame(argv[2]));
    std::fprintf(stderr, "usage: picture_stats sparkle EARLIER LATER T_EARLIER T_LATER\n"
                         "       picture_stats octaves FRAME FIRST_OCTAVE\n"
                         "       picture_stats glow FRAME\n");
    return 2;
}
