// The stream's colour conversion on colours whose BT.709 limited-range
// values are known, its header, and the fractions frame rates are stated as.
#include <gtest/gtest.h>

#include "output/output.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ColourCase {
    const char* name;
    unsigned char r, g, b;
    int y, cb, cr;
};

void PrintTo(const ColourCase& c, std::ostream* os)
{
    *os << c.name;
}

class Colour : public testing::TestWithParam<ColourCase> {};

TEST_P(Colour, ConvertsToItsLimitedRangeBt709Values)
{
    const ColourCase& c = GetParam();
    YCbCr got = limitedBt709(c.r, c.g, c.b);
    EXPECT_EQ(int(got.y), c.y);
    EXPECT_EQ(int(got.cb), c.cb);
    EXPECT_EQ(int(got.cr), c.cr);

    // The same, as a stream's frame of 2x1 pixels of it: three planes.
    std::vector<unsigned char> rgba = {c.r, c.g, c.b, 255, c.r, c.g, c.b, 0}, frame;
    y4mFrame(rgba.data(), 2, 1, &frame);
    std::string mark(frame.begin(), frame.begin() + 6);
    EXPECT_EQ(mark, "FRAME\n");
    EXPECT_EQ(std::vector<int>(frame.begin() + 6, frame.end()),
              (std::vector<int>{c.y, c.y, c.cb, c.cb, c.cr, c.cr}));
}

// The background is the clear colour (0, 0.1, 0.3) as the GL writes it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Known, Colour, testing::Values(
    ColourCase{"White", 255, 255, 255, 235, 128, 128},
    ColourCase{"Black", 0, 0, 0, 16, 128, 128},
    ColourCase{"Grey", 128, 128, 128, 126, 128, 128},
    ColourCase{"Red", 255, 0, 0, 63, 102, 240},
    ColourCase{"Green", 0, 255, 0, 173, 42, 26},
    ColourCase{"Blue", 0, 0, 255, 32, 240, 118},
    ColourCase{"Background", 0, 26, 76, 37, 153, 115}),
    [](const testing::TestParamInfo<ColourCase>& info) { return info.param.name; });
// clang-format on

TEST(Stream, HeaderStatesSizeRateAndFormat)
{
    EXPECT_EQ(y4mHeader(1920, 1080, 60), "YUV4MPEG2 W1920 H1080 F60:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n");
}

TEST(Stream, RatesAreStatedAsTheirFractions)
{
    struct {
        double rate;
        long long numerator, denominator;
    } cases[] = {{60, 60, 1},
                 {24, 24, 1},
                 {30000.0 / 1001, 30000, 1001},
                 {24000.0 / 1001, 24000, 1001},
                 {29.97, 2997, 100},
                 {12.5, 25, 2},
                 {0.5, 1, 2},
                 {1.0 / 3, 333333, 1000000}};
    for (const auto& c : cases) {
        Fraction f = rateFraction(c.rate);
        EXPECT_EQ(f.numerator, c.numerator) << c.rate;
        EXPECT_EQ(f.denominator, c.denominator) << c.rate;
    }
}

}  // namespace
