// The YUV4MPEG2 stream: a capture's frames on standard output, for a pipe
// into an encoder or a player. One header line, then each frame as "FRAME"
// and its three planes, Y, Cb and Cr, each full size (4:4:4), converted from
// RGB with BT.709's coefficients in limited range.
#include "output/output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <numeric>
#include <vector>

// BT.709's luma weights, and the limited range's spans: 219 steps of luma
// from 16, 224 of each chroma around 128.
static const double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
static const double lumaSpan = 219.0 / 255.0, chromaSpan = 224.0 / 255.0;

// The conversion as a matrix in 16.16 fixed point, each row's offset with
// the half that rounds it.
struct Row {
    long r, g, b, offset;
};
static long fixed(double value)
{
    return std::lround(value * 65536.0);
}
static Row row(double r, double g, double b, double base)
{
    return {fixed(r), fixed(g), fixed(b), fixed(base) + 32768};
}
static const Row lumaRow = row(lumaSpan * kr, lumaSpan* kg, lumaSpan* kb, 16.0);
static const Row blueRow =
    row(-chromaSpan * kr / (2 * (1 - kb)), -chromaSpan* kg / (2 * (1 - kb)), chromaSpan * 0.5, 128.0);
static const Row redRow =
    row(chromaSpan * 0.5, -chromaSpan* kg / (2 * (1 - kr)), -chromaSpan* kb / (2 * (1 - kr)), 128.0);

// Every colour lands within the range, so the sum is never negative.
static unsigned char apply(const Row& m, long r, long g, long b)
{
    return static_cast<unsigned char>((m.r * r + m.g * g + m.b * b + m.offset) >> 16);
}

YCbCr limitedBt709(unsigned char r, unsigned char g, unsigned char b)
{
    return {apply(lumaRow, r, g, b), apply(blueRow, r, g, b), apply(redRow, r, g, b)};
}

std::string y4mHeader(int width, int height, double rate)
{
    Fraction f = rateFraction(rate);
    char header[160];
    std::snprintf(header, sizeof header, "YUV4MPEG2 W%d H%d F%lld:%lld Ip A1:1 C444 XCOLORRANGE=LIMITED\n",
                  width, height, f.numerator, f.denominator);
    return header;
}

void y4mFrame(const unsigned char* rgba, int width, int height, std::vector<unsigned char>* out)
{
    static const char mark[] = "FRAME\n";
    size_t pixels = size_t(width) * size_t(height), start = sizeof mark - 1;
    out->resize(start + 3 * pixels);
    std::copy(mark, mark + start, out->begin());
    unsigned char* y = out->data() + start;
    unsigned char* cb = y + pixels;
    unsigned char* cr = cb + pixels;
    for (size_t i = 0; i < pixels; i++) {
        const unsigned char* p = rgba + 4 * i;
        y[i] = apply(lumaRow, p[0], p[1], p[2]);
        cb[i] = apply(blueRow, p[0], p[1], p[2]);
        cr[i] = apply(redRow, p[0], p[1], p[2]);
    }
}

Fraction rateFraction(double rate)
{
    // Whole rates, then the NTSC family's (24000/1001, 30000/1001, ...),
    // then the rate to a millionth.
    for (long long denominator : {1LL, 1001LL, 1000000LL}) {
        double numerator = std::round(rate * double(denominator));
        if (std::fabs(numerator / double(denominator) - rate) <= rate * 1e-9 || denominator == 1000000) {
            long long n = std::max(1LL, static_cast<long long>(numerator));
            long long divisor = std::gcd(n, denominator);
            return {n / divisor, denominator / divisor};
        }
    }
    return {};
}
