// The noise lookup texture as the GL holds it: built in the real context and
// read back texel by texel.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "shell/shell.h"

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace {

// Reads the noise lookup texture back from the GL once and checks the bytes against the gradient
// and permutation tables. The suite setup has initGradTexture build the texture, then copies level
// 0 into a shared image, which the texel tests read through at(). The first test queries GL state
// instead, so it relies on the texture still being bound to the active unit. The NoiseTables tests
// check perm and grad4 directly and need no texture.
struct Texel {
    int r, g, b, a;
};

// The texture is built once for the whole binary, as the program builds it.
class LookupTexture : public testing::Test {
protected:
    static GLuint id;
    static std::vector<std::uint8_t> image;  // row i (from the bottom), column j, RGBA

    static void SetUpTestSuite()
    {
        glEnable(GL_TEXTURE_2D);
        initGradTexture(&id);
        image.assign(256 * 256 * 4, 0);
        // A row is 256 * 4 = 1024 bytes, already a multiple of 4, so the GL adds no padding and
        // at() can index the image as tightly packed.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    }
    static Texel at(int i, int j)
    {
        // Row 1, column 0 starts at byte (1 * 256 + 0) * 4 = 1024.
        const std::uint8_t* p = &image[(size_t(i) * 256 + j) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

GLuint LookupTexture::id = 0;
std::vector<std::uint8_t> LookupTexture::image;

TEST_F(LookupTexture, IsBoundOnUnitZeroWithOneLevelAndNearestFilters)
{
    ASSERT_NE(id, 0u);
    // Errors stay recorded until fetched, so this also catches one raised during the suite setup.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLint v = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &v);
    EXPECT_EQ(v, GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    EXPECT_EQ(GLuint(v), id);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(v, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, GL_REPEAT);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &v);
    EXPECT_EQ(v, 256);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &v);
    EXPECT_EQ(v, 256);
    for (GLenum channel :
         {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE}) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &v);
        EXPECT_EQ(v, 8) << channel;
    }
    // The GL reports width 0 for a level that was never specified.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &v);
    EXPECT_EQ(v, 0) << "a second level exists";
}

TEST_F(LookupTexture, KnownTexels)
{
    struct Case {
        int row, column;
        Texel want;
    };
    // The first case traced: alpha 17 selects row 17 % 16 = 1 of grad4, (0, 1, 1, -1), giving R =
    // 64 * (0 + 2) = 128, G = 64 * (1 + 2) = 192 and B = 16 * (4 - 1 + 8) = 176.
    for (const Case& c : {Case{0, 0, {128, 192, 176, 17}}, Case{0, 105, {128, 64, 48, 151}},
                          Case{1, 0, {128, 64, 48, 119}}, Case{255, 255, {64, 128, 176, 253}}}) {
        Texel t = at(c.row, c.column);
        EXPECT_EQ(t.r, c.want.r) << c.row << "," << c.column;
        EXPECT_EQ(t.g, c.want.g) << c.row << "," << c.column;
        EXPECT_EQ(t.b, c.want.b) << c.row << "," << c.column;
        EXPECT_EQ(t.a, c.want.a) << c.row << "," << c.column;
    }
}

// Alpha is a byte, so 256 distinct values in a line mean that each of 0 to 255 occurs there
// exactly once.
TEST_F(LookupTexture, EveryRowAndColumnHoldsEachHashOnce)
{
    for (int i = 0; i < 256; i++) {
        std::set<int> row, column;
        for (int j = 0; j < 256; j++) {
            row.insert(at(i, j).a);
            column.insert(at(j, i).a);
        }
        EXPECT_EQ(row.size(), 256u) << "row " << i;
        EXPECT_EQ(column.size(), 256u) << "column " << i;
    }
}

TEST_F(LookupTexture, ColourEncodesTheGradientThatTheHashSelects)
{
    const std::set<int> rg{64, 128, 192}, b{48, 80, 176, 208};
    std::array<int, 16> uses{};
    for (int i = 0; i < 256; i++) {
        for (int j = 0; j < 256; j++) {
            Texel t = at(i, j);
            // Comes before the decoding because integer division would hide a wrong byte: 130 / 64
            // - 2 is 0, just as for 128.
            ASSERT_TRUE(rg.count(t.r) && rg.count(t.g) && b.count(t.b)) << i << "," << j;
            // Decoded back: g0 = R/64 - 2, g1 = G/64 - 2, 4 g2 + g3 = B/16 - 8.
            const int* g = grad4[t.a % 16];
            ASSERT_EQ(t.r / 64 - 2, g[0]) << i << "," << j;
            ASSERT_EQ(t.g / 64 - 2, g[1]) << i << "," << j;
            ASSERT_EQ(t.b / 16 - 8, 4 * g[2] + g[3]) << i << "," << j;
            int row = -1;
            // At most one row can match: 4 g2 + g3 is ±3 or ±5 in rows 0 to 15, ±1 where g2 is 0
            // and ±4 where g3 is 0.
            for (int k = 0; k < 32; k++)
                if (grad4[k][0] == t.r / 64 - 2 && grad4[k][1] == t.g / 64 - 2 &&
                    4 * grad4[k][2] + grad4[k][3] == t.b / 16 - 8)
                    row = k;
            ASSERT_GE(row, 0);
            // Also keeps the index into uses, which has 16 entries, in range.
            ASSERT_LT(row, 16) << "a gradient with a zero third or fourth component";
            uses[row]++;
        }
    }
    // Each texture row holds every hash once, and 16 of the 256 hashes share a remainder modulo
    // 16, hence 16 uses in each of 256 rows.
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(uses[k], 16 * 256) << "gradient row " << k;
}

TEST(NoiseTables, PermIsAPermutation)
{
    std::set<int> seen(perm, perm + 256);
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 255);
}

TEST(NoiseTables, Grad4RowsFollowTheirRule)
{
    // Row 8k + s: 0 in component k; the others, in order, take their sign
    // from bits 2, 1, 0 of s, a set bit meaning -1.
    for (int k = 0; k < 4; k++) {
        for (int s = 0; s < 8; s++) {
            const int* g = grad4[8 * k + s];
            // The bit moves on only past a nonzero component. Row 13 has k = 1 and s = 5 (binary
            // 101), which gives (-1, 0, 1, -1).
            int bit = 2;
            for (int c = 0; c < 4; c++) {
                if (c == k) {
                    EXPECT_EQ(g[c], 0) << 8 * k + s;
                } else {
                    EXPECT_EQ(g[c], (s >> bit) & 1 ? -1 : 1) << 8 * k + s << " component " << c;
                    bit--;
                }
            }
        }
    }
    EXPECT_EQ((std::array<int, 4>{grad4[31][0], grad4[31][1], grad4[31][2], grad4[31][3]}),
              (std::array<int, 4>{-1, -1, -1, 0}));
}

}  // namespace
