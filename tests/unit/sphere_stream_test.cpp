// The sphere's stream as the GL receives it. This binary defines the GL calls
// that the sphere code makes (begin/end, the three per-vertex calls and the
// display-list calls) itself, so the library's calls land in a recorder
// instead of libGL. No GL context is involved.
#include <gtest/gtest.h>

#include "scene/scene.h"

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One vertex as sent, kept in the float type of the GL calls so that two recorded streams can be
// compared bit for bit.
struct Vertex {
    std::array<float, 3> normal;
    std::array<float, 2> tex;
    std::array<float, 3> pos;
};

// The mode given to one glBegin and the vertices received after it, up to the next glBegin.
struct Primitive {
    GLenum mode;
    std::vector<Vertex> vertices;
};

// Everything the code sent, in order.
std::vector<Primitive> primitives;
std::vector<std::string> calls;  // call names, for the order of calls
// Checked in SphereStream::TearDown, so a test fails on a fault here without looking for it
// itself.
std::vector<std::string> stray;  // protocol faults seen by the recorder
bool inside = false;             // between glBegin and glEnd
// Not cleared by resetRecorder: a normal or texture coordinate stays until the next one replaces
// it, and expectStep reports a vertex that came without its own.
Vertex current{};                // current normal and texture coordinate
int perVertexStep = 0;           // 0: expect normal, 1: texcoord, 2: vertex

// The display-list side.
GLuint nextListName = 7;  // what glGenLists hands out
std::vector<std::pair<GLuint, GLenum>> newLists;
int genListsCalls = 0, endLists = 0;

// Leaves nextListName as it is, so a test that changes it has to put it back. Besides SetUp, a
// test may call this midway to record a second stream.
void resetRecorder()
{
    primitives.clear();
    calls.clear();
    stray.clear();
    inside = false;
    perVertexStep = 0;
    newLists.clear();
    genListsCalls = endLists = 0;
}

// Checks one per-vertex call against the cycle normal, texcoord, vertex. The faults are only
// noted, and the call is still recorded.
void expectStep(int step, const char* name)
{
    if (!inside)
        stray.push_back(std::string(name) + " outside glBegin/glEnd");
    if (perVertexStep != step)
        stray.push_back(std::string(name) + " out of order");
    // Goes on from the call that came, not the one expected, so one slip is not reported again for
    // each later call. A vertex sent straight after its normal (step 2 where 1 was due) is one
    // fault, and (2 + 1) % 3 = 0 expects a normal next.
    perVertexStep = (step + 1) % 3;
}

}  // namespace

extern "C" {

void APIENTRY glBegin(GLenum mode)
{
    calls.push_back("glBegin");
    if (inside)
        stray.push_back("glBegin inside glBegin");
    inside = true;
    perVertexStep = 0;
    primitives.push_back({mode, {}});
}

void APIENTRY glEnd()
{
    calls.push_back("glEnd");
    if (!inside)
        stray.push_back("glEnd without glBegin");
    // Any step but 0 means that a normal or a texture coordinate was sent and its vertex never
    // followed.
    if (perVertexStep != 0)
        stray.push_back("glEnd in the middle of a vertex");
    inside = false;
}

void APIENTRY glNormal3f(GLfloat x, GLfloat y, GLfloat z)
{
    calls.push_back("glNormal3f");
    expectStep(0, "glNormal3f");
    current.normal = {x, y, z};
}

void APIENTRY glTexCoord2f(GLfloat s, GLfloat t)
{
    calls.push_back("glTexCoord2f");
    expectStep(1, "glTexCoord2f");
    current.tex = {s, t};
}

void APIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    calls.push_back("glVertex3f");
    expectStep(2, "glVertex3f");
    current.pos = {x, y, z};
    // With no glBegin so far there is no primitive to add to, and back() on an empty vector is
    // undefined. expectStep has already noted the stray call.
    if (!primitives.empty())
        primitives.back().vertices.push_back(current);
}

// Hands out the same name on every call. A test sets nextListName to 0 to play a GL that has no
// list name to give.
GLuint APIENTRY glGenLists(GLsizei range)
{
    calls.push_back("glGenLists");
    genListsCalls++;
    if (range != 1)
        stray.push_back("glGenLists of " + std::to_string(range));
    return nextListName;
}

void APIENTRY glNewList(GLuint list, GLenum mode)
{
    calls.push_back("glNewList");
    newLists.push_back({list, mode});
}

void APIENTRY glEndList()
{
    calls.push_back("glEndList");
    endLists++;
}

}  // extern "C"

namespace {

const double pi = 3.14159265358979323846;
const double deg = pi / 180.0;

// Takes the expected position as r times the expected normal, which holds only for a sphere
// centred on the origin. The expected values are doubles, so 1e-6 is left for the rounding of the
// floats sent.
void expectVertex(const Vertex& v, std::array<double, 3> normal, std::array<double, 2> tex, double r,
                  const std::string& what)
{
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(v.normal[k], normal[k], 1e-6) << what << " normal " << k;
        EXPECT_NEAR(v.pos[k], r * normal[k], 1e-6) << what << " position " << k;
    }
    EXPECT_NEAR(v.tex[0], tex[0], 1e-6) << what << " s";
    EXPECT_NEAR(v.tex[1], tex[1], 1e-6) << what << " t";
}

using Tri = std::array<const Vertex*, 3>;

// The triangles GL makes of the recorded primitives, each in the vertex order
// that decides its facing.
std::vector<Tri> triangles()
{
    // The triangles point into `primitives`, so they are good only until it is cleared or drawn
    // into again.
    std::vector<Tri> out;
    for (const Primitive& p : primitives) {
        const auto& v = p.vertices;
        // A primitive of n vertices gives n - 2 triangles, and none when n is below 3. Modes other
        // than fan and strip add nothing, so they show up as a triangle count that is too low.
        for (size_t k = 2; k < v.size(); k++) {
            if (p.mode == GL_TRIANGLE_FAN)
                out.push_back({&v[0], &v[k - 1], &v[k]});
            else if (p.mode == GL_TRIANGLE_STRIP)
                out.push_back(k % 2 == 0 ? Tri{&v[k - 2], &v[k - 1], &v[k]}
                                         : Tri{&v[k - 1], &v[k - 2], &v[k]});
        }
    }
    return out;
}

// Twice the triangle's area along its outward direction (from the centre to
// its centroid): positive when it is counter-clockwise seen from outside.
double outwardArea(const Tri& t)
{
    std::array<double, 3> a, b, c;
    for (int k = 0; k < 3; k++) {
        a[k] = t[0]->pos[k];
        b[k] = t[1]->pos[k];
        c[k] = t[2]->pos[k];
    }
    std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product of two edges: its length is twice the area, and it points outward when the
    // vertices run counter-clockwise seen from outside.
    std::array<double, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    double dot = 0;
    // a + b + c is three times the centroid and is not normalised, so the result is scaled by that
    // length and only its sign and its distance from zero matter. The octahedron face (0,0,1),
    // (1,0,0), (0,1,0) has n = (1,1,1) and gives 3.
    for (int k = 0; k < 3; k++)
        dot += n[k] * (a[k] + b[k] + c[k]);
    return dot;
}

size_t vertexCount()
{
    size_t n = 0;
    for (const Primitive& p : primitives)
        n += p.vertices.size();
    return n;
}

class SphereStream : public testing::Test {
protected:
    void SetUp() override { resetRecorder(); }
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty vector.
    void TearDown() override { EXPECT_TRUE(stray.empty()) << stray.front(); }
};

// 20 steps from pole to pole and 40 columns round, 9 degrees each way. Column 0 is sent again as
// column 40 to close the ring, so a cap has 1 + 41 = 42 vertices and a strip 2 * 41 = 82. That
// makes 2 * 42 + 18 * 82 = 1560 vertices and 2 * 40 + 18 * 80 = 1520 triangles.
TEST_F(SphereStream, TwentyStepsMakeFanStripsFanOfTheRightSizes)
{
    drawTexturedSphere(1.0f, 20);
    ASSERT_EQ(primitives.size(), 20u);
    EXPECT_EQ(primitives.front().mode, GLenum(GL_TRIANGLE_FAN));
    EXPECT_EQ(primitives.front().vertices.size(), 42u);
    for (size_t k = 1; k < 19; k++) {
        EXPECT_EQ(primitives[k].mode, GLenum(GL_TRIANGLE_STRIP)) << k;
        EXPECT_EQ(primitives[k].vertices.size(), 82u) << k;
    }
    EXPECT_EQ(primitives.back().mode, GLenum(GL_TRIANGLE_FAN));
    EXPECT_EQ(primitives.back().vertices.size(), 42u);
    EXPECT_EQ(vertexCount(), 1560u);
    EXPECT_EQ(triangles().size(), 1520u);
    // Three calls per vertex and a begin/end pair per primitive, nothing else.
    EXPECT_EQ(calls.size(), 1560u * 3 + 40);
}

TEST_F(SphereStream, FirstVerticesOfTheCapsAndTheFirstStrip)
{
    drawTexturedSphere(1.0f, 20);
    ASSERT_EQ(primitives.size(), 20u);
    const auto& north = primitives.front().vertices;
    const auto& strip = primitives[1].vertices;
    const auto& south = primitives.back().vertices;
    double s9 = std::sin(9 * deg), c9 = std::cos(9 * deg), s18 = std::sin(18 * deg), c18 = std::cos(18 * deg);

    expectVertex(north[0], {0, 0, 1}, {0.5, 1.0}, 1, "north pole");
    expectVertex(north[1], {s9, 0, c9}, {0, 0.95}, 1, "north column 0");
    expectVertex(north[2], {std::cos(9 * deg) * s9, std::sin(9 * deg) * s9, c9}, {0.025, 0.95}, 1,
                 "north column 1");
    expectVertex(strip[0], {s9, 0, c9}, {0, 0.95}, 1, "strip upper column 0");
    expectVertex(strip[1], {s18, 0, c18}, {0, 0.9}, 1, "strip lower column 0");
    expectVertex(south[0], {0, 0, -1}, {0.5, 1.0}, 1, "south pole");
    // The south cap goes round the other way, from column 40 down to column 0, so that its
    // triangles too are counter-clockwise from outside. Its second ring vertex is therefore column
    // 39, at 351 degrees.
    expectVertex(south[1], {s9, 0, -c9}, {0, 0.05}, 1, "south column 40");
    expectVertex(south[2], {std::cos(351 * deg) * s9, std::sin(351 * deg) * s9, -c9}, {0.025, 0.05}, 1,
                 "south column 39");
    expectVertex(south[41], {s9, 0, -c9}, {1, 0.05}, 1, "south column 0");
}

TEST_F(SphereStream, EveryVertexLiesOnTheSphereWithItsUnitNormal)
{
    // The seam column is computed from its own angle: it meets column 0 in
    // position (to rounding) with s = 1, on the north cap and every band.
    drawTexturedSphere(2.5f, 20);
    for (const Primitive& p : primitives) {
        for (const Vertex& v : p.vertices) {
            double len =
                std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
            EXPECT_NEAR(len, 1.0, 1e-6);
            for (int k = 0; k < 3; k++)
                EXPECT_FLOAT_EQ(v.pos[k], 2.5f * v.normal[k]);
        }
    }
    // Leaves out the last primitive, the south cap, whose ring runs backwards.
    for (size_t k = 0; k + 1 < primitives.size(); k++) {
        const auto& v = primitives[k].vertices;
        // In the cap, vertex 0 is the pole and the ring is vertices 1 to 41. In a strip the upper
        // ring has the even places, so its ends are 0 and 82 - 2 = 80.
        const Vertex& first = v[k == 0 ? 1 : 0];
        const Vertex& last = v[v.size() - (k == 0 ? 1 : 2)];
        EXPECT_EQ(first.tex[0], 0.0f) << k;
        EXPECT_EQ(last.tex[0], 1.0f) << k;
        EXPECT_EQ(last.tex[1], first.tex[1]) << k;
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(last.pos[c], first.pos[c], 1e-6) << k;
        // Column 0 has y exactly 0, while the sine of a rounded full turn is tiny but not 0. A y
        // of exactly 0 at the seam would mean that column 0 had been reused.
        EXPECT_NE(last.pos[1], 0.0f) << "seam copied from column 0 in primitive " << k;
    }
}

TEST_F(SphereStream, StripsShareTheirRingsAndCarryOneSPerColumn)
{
    drawTexturedSphere(1.0f, 20);
    for (size_t k = 1; k < 19; k++) {
        const auto& v = primitives[k].vertices;
        double upperT = 1 - 0.05 * k, lowerT = upperT - 0.05;
        for (size_t j = 0; j <= 40; j++) {
            // A strip alternates between its rings: column j is vertex 2j on the upper ring and 2j
            // + 1 on the lower.
            const Vertex& up = v[2 * j];
            const Vertex& lo = v[2 * j + 1];
            EXPECT_EQ(up.tex[0], lo.tex[0]) << k << " " << j;
            EXPECT_NEAR(up.tex[0], j / 40.0, 1e-6);
            EXPECT_NEAR(up.tex[1], upperT, 1e-6);
            EXPECT_NEAR(lo.tex[1], lowerT, 1e-6);
            EXPECT_NEAR(up.pos[2], std::cos(k * 9 * deg), 1e-6);
            EXPECT_NEAR(lo.pos[2], std::cos((k + 1) * 9 * deg), 1e-6);
            // The upper ring is the ring above's lower ring (or the cap's ring).
            const Vertex& above =
                k == 1 ? primitives[0].vertices[j + 1] : primitives[k - 1].vertices[2 * j + 1];
            // Compared exactly, not within a tolerance: neighbouring bands must send the same bits
            // for a shared ring, or cracks could show between them.
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(up.pos[c], above.pos[c]) << k << " " << j;
        }
    }
}

// For n steps the count is two caps of 2n triangles and n - 2 bands of 4n, together 4n(n - 1): 8
// for 2 steps, 24 for 3 and 1520 for 20.
struct WindingCase {
    int segs;
    size_t triangles;
};

void PrintTo(const WindingCase& c, std::ostream* os)
{
    *os << "segs " << c.segs;
}

class SphereWinding : public SphereStream, public testing::WithParamInterface<WindingCase> {};

// A triangle with no area gives 0 and fails as well as one that faces inward, which is why a
// sphere of one step is not among the cases.
TEST_P(SphereWinding, EveryTriangleIsCounterClockwiseFromOutside)
{
    drawTexturedSphere(1.0f, GetParam().segs);
    auto tris = triangles();
    EXPECT_EQ(tris.size(), GetParam().triangles);
    for (size_t k = 0; k < tris.size(); k++)
        EXPECT_GT(outwardArea(tris[k]), 1e-9) << "triangle " << k;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Steps, SphereWinding,
                         testing::Values(WindingCase{2, 8}, WindingCase{3, 24}, WindingCase{20, 1520},
                                         WindingCase{64, 2 * 128 + 62 * 256}));
// clang-format on

TEST_F(SphereStream, TwoStepsMakeAnOctahedron)
{
    // With two steps there is no band between the caps: both rings are the equator, in 4 columns
    // of 90 degrees, so each fan has the pole and 5 ring vertices.
    drawTexturedSphere(1.0f, 2);
    ASSERT_EQ(primitives.size(), 2u);
    for (const Primitive& p : primitives) {
        EXPECT_EQ(p.mode, GLenum(GL_TRIANGLE_FAN));
        ASSERT_EQ(p.vertices.size(), 6u);
    }
    const auto& n = primitives[0].vertices;
    const auto& s = primitives[1].vertices;
    // North: pole, then the equator at 0, 90, 180, 270 and 360 degrees.
    std::array<std::array<double, 3>, 5> equator{{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}}};
    expectVertex(n[0], {0, 0, 1}, {0.5, 1}, 1, "north pole");
    expectVertex(s[0], {0, 0, -1}, {0.5, 1}, 1, "south pole");
    for (int j = 0; j < 5; j++) {
        expectVertex(n[j + 1], equator[j], {j / 4.0, 0.5}, 1, "north " + std::to_string(j));
        expectVertex(s[j + 1], equator[4 - j], {j / 4.0, 0.5}, 1, "south " + std::to_string(j));
    }
}

TEST_F(SphereStream, FewerThanOneStepSendsNothing)
{
    // Not even an empty begin/end pair may be sent. The recorder is not reset between the counts,
    // so a call made for one of them fails the later ones too.
    for (int segs : {0, -1, -20}) {
        drawTexturedSphere(1.0f, segs);
        EXPECT_TRUE(calls.empty()) << segs;
    }
}

// One step spans all 180 degrees, so the ring of each cap lands on the opposite pole. There are 2
// columns, hence the pole and 3 ring vertices.
TEST_F(SphereStream, OneStepCollapsesEachCapOntoTheOtherPole)
{
    drawTexturedSphere(1.0f, 1);
    ASSERT_EQ(primitives.size(), 2u);
    for (size_t k = 0; k < 2; k++) {
        const auto& v = primitives[k].vertices;
        ASSERT_EQ(v.size(), 4u);
        double other = k == 0 ? -1 : 1;
        for (size_t j = 1; j < 4; j++)
            EXPECT_NEAR(v[j].pos[2], other, 1e-6);
    }
}

TEST_F(SphereStream, ListIsCompiledAroundTheUnitSphereAndItsNameStored)
{
    // The reference: the stream of the radius-1, 20-step sphere.
    drawTexturedSphere(1.0f, 20);
    // A copy, because resetRecorder empties `primitives` before the list is recorded.
    auto expected = primitives;
    resetRecorder();

    GLuint name = 0;
    nextListName = 7;
    initSphereList(&name, 1.0);
    EXPECT_EQ(name, 7u);
    EXPECT_EQ(genListsCalls, 1);
    ASSERT_EQ(newLists.size(), 1u);
    EXPECT_EQ(newLists[0].first, 7u);
    EXPECT_EQ(newLists[0].second, GLenum(GL_COMPILE));
    EXPECT_EQ(endLists, 1);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "glGenLists");
    EXPECT_EQ(calls[1], "glNewList");
    EXPECT_EQ(calls.back(), "glEndList");
    ASSERT_EQ(primitives.size(), expected.size());
    for (size_t k = 0; k < expected.size(); k++) {
        EXPECT_EQ(primitives[k].mode, expected[k].mode);
        ASSERT_EQ(primitives[k].vertices.size(), expected[k].vertices.size());
        for (size_t v = 0; v < expected[k].vertices.size(); v++) {
            // Exact equality: the list has to hold the very floats that drawing the sphere
            // directly sends.
            EXPECT_EQ(primitives[k].vertices[v].pos, expected[k].vertices[v].pos);
            EXPECT_EQ(primitives[k].vertices[v].normal, expected[k].vertices[v].normal);
            EXPECT_EQ(primitives[k].vertices[v].tex, expected[k].vertices[v].tex);
        }
    }
}

TEST_F(SphereStream, ListScaleIsTheRadius)
{
    GLuint name = 0;
    initSphereList(&name, 3.0);
    ASSERT_EQ(primitives.size(), 20u);
    // Vertex 0 of each cap is its pole, so its z is the radius itself, with the sign of its side.
    EXPECT_FLOAT_EQ(primitives.front().vertices[0].pos[2], 3.0f);
    EXPECT_FLOAT_EQ(primitives.back().vertices[0].pos[2], -3.0f);
}

TEST_F(SphereStream, NoListNameMeansNothingIsCompiledOrDrawn)
{
    // Starts at a value that is neither 0 nor a name handed out, so the 0 found below must have
    // been stored by the call.
    GLuint name = 99;
    nextListName = 0;
    initSphereList(&name, 1.0);
    // Put back for the tests that follow, as SetUp does not restore it.
    nextListName = 7;
    EXPECT_EQ(name, 0u);
    EXPECT_TRUE(newLists.empty());
    EXPECT_EQ(endLists, 0);
    EXPECT_TRUE(primitives.empty());
}

}  // namespace
