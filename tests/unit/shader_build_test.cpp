// The build of the program object from shader files in the working directory,
// compiled and linked by the real driver, with every warning box recorded.
#include <gtest/gtest.h>

#include "shaderfixtures.h"
#include "shaders/shaders.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// GL's own record of what createShaders built, asked through entry points the
// program itself never uses.
GLhandleARB attachedStage(const ShaderProgram& program, GLenum type)
{
    auto getAttachedObjects =
        reinterpret_cast<PFNGLGETATTACHEDOBJECTSARBPROC>(glfwGetProcAddress("glGetAttachedObjectsARB"));
    GLhandleARB objects[4] = {};
    GLsizei count = 0;
    getAttachedObjects(program.programObj, 4, &count, objects);
    for (GLsizei i = 0; i < count; i++) {
        GLint subtype = 0;
        glfn::glGetObjectParameterivARB(objects[i], GL_OBJECT_SUBTYPE_ARB, &subtype);
        if (static_cast<GLenum>(subtype) == type)
            return objects[i];
    }
    return 0;
}

std::string infoLog(GLhandleARB object)
{
    GLint length = 0;
    glfn::glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    std::vector<char> log(length + 1, '\0');
    glfn::glGetInfoLogARB(object, length + 1, nullptr, log.data());
    return log.data();
}

// The source GL holds for a shader, or nothing when it was never given one.
std::optional<std::string> sourceHeld(GLhandleARB shader)
{
    auto getShaderSource =
        reinterpret_cast<PFNGLGETSHADERSOURCEARBPROC>(glfwGetProcAddress("glGetShaderSourceARB"));
    GLint length = 0;
    glfn::glGetObjectParameterivARB(shader, GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, &length);
    if (length == 0)
        return std::nullopt;
    std::vector<GLcharARB> source(length + 1, '\0');
    getShaderSource(shader, length + 1, nullptr, source.data());
    return std::string(source.data());
}

class ShaderBuild : public testing::Test {
protected:
    WorkingDirectory dir;
    // Fresh for each case, as main makes them.
    ShaderProgram program;
    FailureReport report;

    void SetUp() override
    {
        recordBoxes();
        ASSERT_TRUE(loadShaderEntryPoints());
        ASSERT_TRUE(recordedBoxes.empty());
    }
    // Writes the pair (a missing stage gets no file), then builds.
    void build(const std::optional<std::string>& vert, const std::optional<std::string>& frag)
    {
        if (vert)
            writeFile("Tessaglowtest5.vert", *vert);
        if (frag)
            writeFile("Tessaglowtest5.frag", *frag);
        createShaders(&program, &report);
    }
};

// Box texts that stand for GL's own info log of the object named.
const std::string vertexLog = "<vertex log>", fragmentLog = "<fragment log>", linkLog = "<link log>";

const Box vertexError{"Vertex shader compile error", vertexLog};
const Box fragmentError{"Fragment shader compile error", fragmentLog};
const Box linkError{"Program object linking error", linkLog};

const char* const badVertex = "void main()\n{\n    gl_Position = ftransform()\n}\n";
const char* const plainVertex = "void main() { gl_Position = ftransform(); }\n";
// Reads a varying that the vertex shader never writes: compiles, never links.
const char* const strandedFragment =
    "uniform sampler2D gradTexture;\n"
    "uniform float time;\n"
    "varying vec4 tint;\n"
    "void main() { gl_FragColor = tint * texture2D(gradTexture, vec2(time)); }\n";
// Declares "time" but never uses it, so the linker drops it.
const char* const timelessFragment = "uniform sampler2D gradTexture;\n"
                                     "uniform float time;\n"
                                     "void main() { gl_FragColor = texture2D(gradTexture, vec2(0.5)); }\n";
const char* const texturelessFragment = "uniform float time;\n"
                                        "void main() { gl_FragColor = vec4(sin(time)); }\n";

std::string withCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

struct BuildCase {
    const char* name;
    std::optional<std::string> vert, frag;  // nullopt: no such file
    std::vector<Box> boxes;
};

void PrintTo(const BuildCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShaderBuildBoxes : public ShaderBuild, public testing::WithParamInterface<BuildCase> {};

TEST_P(ShaderBuildBoxes, ShowsTheseBoxesInThisOrder)
{
    const BuildCase& c = GetParam();
    build(c.vert, c.frag);
    ASSERT_NE(program.programObj, 0u);

    std::vector<Box> expected = c.boxes;
    for (Box& b : expected) {
        if (b.second == vertexLog)
            b.second = infoLog(attachedStage(program, GL_VERTEX_SHADER_ARB));
        else if (b.second == fragmentLog)
            b.second = infoLog(attachedStage(program, GL_FRAGMENT_SHADER_ARB));
        else if (b.second == linkLog)
            b.second = infoLog(program.programObj);
        EXPECT_NE(b.second, "") << b.first << ": GL has no log to show";
    }
    EXPECT_EQ(recordedBoxes, expected);

    // Each lookup's result is kept, found or not.
    auto reported = [&](const Box& b) {
        return std::find(c.boxes.begin(), c.boxes.end(), b) != c.boxes.end();
    };
    EXPECT_EQ(program.location_gradTexture == -1, reported(gradTextureMissing))
        << program.location_gradTexture;
    EXPECT_EQ(program.location_time == -1, reported(timeMissing)) << program.location_time;
    EXPECT_GE(program.location_gradTexture, -1);
    EXPECT_GE(program.location_time, -1);
}

// Nothing waits on an earlier step: after any failure the rest of the build
// still runs and reports.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShaderBuildBoxes, testing::Values(
    BuildCase{"ValidPair", goodVertex, goodFragment, {}},
    BuildCase{"CrLfLineEnds", withCrLf(goodVertex), withCrLf(goodFragment), {}},
    BuildCase{"ZeroByteEndsTheSource", goodVertex + std::string(1, '\0') + "not GLSL (", goodFragment, {}},
    BuildCase{"VertexSyntaxError", badVertex, goodFragment,
              {vertexError, linkError, gradTextureMissing, timeMissing}},
    BuildCase{"FragmentSyntaxError", goodVertex, badFragment,
              {fragmentError, linkError, gradTextureMissing, timeMissing}},
    BuildCase{"BothStagesFail", badVertex, badFragment,
              {vertexError, fragmentError, linkError, gradTextureMissing, timeMissing}},
    BuildCase{"EmptyVertexFile", "", goodFragment,
              {vertexError, linkError, gradTextureMissing, timeMissing}},
    BuildCase{"PairDoesNotLink", plainVertex, strandedFragment,
              {linkError, gradTextureMissing, timeMissing}},
    BuildCase{"TimeNeverUsed", plainVertex, timelessFragment, {timeMissing}},
    BuildCase{"GradTextureNeverUsed", plainVertex, texturelessFragment, {gradTextureMissing}},
    BuildCase{"VertexFileMissing", std::nullopt, goodFragment,
              {openError, linkError, gradTextureMissing, timeMissing}},
    BuildCase{"FragmentFileMissing", goodVertex, std::nullopt,
              {openError, linkError, gradTextureMissing, timeMissing}},
    BuildCase{"BothFilesMissing", std::nullopt, std::nullopt,
              {openError, openError, linkError, gradTextureMissing, timeMissing}}),
    [](const testing::TestParamInfo<BuildCase>& info) { return info.param.name; });
// clang-format on

struct SourceCase {
    const char* name;
    std::optional<std::string> file;      // nullopt: no such file
    std::optional<std::string> received;  // nullopt: GL is given no source
};

void PrintTo(const SourceCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShaderSource : public ShaderBuild, public testing::WithParamInterface<SourceCase> {};

TEST_P(ShaderSource, GlReceivesTheTextUpToTheFirstZeroByte)
{
    const SourceCase& c = GetParam();
    build(c.file, goodFragment);
    EXPECT_EQ(sourceHeld(attachedStage(program, GL_VERTEX_SHADER_ARB)), c.received);
    EXPECT_EQ(sourceHeld(attachedStage(program, GL_FRAGMENT_SHADER_ARB)), std::string(goodFragment));
}

// Without a file the stage gets neither source nor compile; an empty file is
// an empty source. Nothing here translates line ends, so CR LF reaches GL.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShaderSource, testing::Values(
    SourceCase{"WholeFile", goodVertex, goodVertex},
    SourceCase{"EmptyFile", "", ""},
    SourceCase{"ZeroByteInside", std::string("void main() {}\n") + '\0' + "tail\n", "void main() {}\n"},
    SourceCase{"CrLfLineEnds", withCrLf(goodVertex), withCrLf(goodVertex)},
    SourceCase{"MissingFile", std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<SourceCase>& info) { return info.param.name; });
// clang-format on

// A log quotes the source's own bytes, UTF-8 or not; they reach the box as
// they are (the box itself shows what is not UTF-8 as U+FFFD).
TEST_F(ShaderBuild, LogBytesReachTheBoxAsTheyAre)
{
    build("#error caf\xE9 au lait\nvoid main() {}\n", goodFragment);
    ASSERT_FALSE(recordedBoxes.empty());
    EXPECT_EQ(recordedBoxes[0].first, "Vertex shader compile error");
    EXPECT_NE(recordedBoxes[0].second.find("#error caf\xE9 au lait"), std::string::npos)
        << recordedBoxes[0].second;
}

TEST_F(ShaderBuild, LongCompileLogIsCutToTheLogBuffer)
{
    std::string vert = "void main()\n{\n";
    for (int i = 0; i < 200; i++)
        vert += "    undeclared" + std::to_string(i) + " = 1.0;\n";
    vert += "}\n";
    build(vert, goodFragment);
    std::string full = infoLog(attachedStage(program, GL_VERTEX_SHADER_ARB));
    ASSERT_GT(full.size(), 4096u) << "the fixture must make a longer log";
    ASSERT_FALSE(recordedBoxes.empty());
    EXPECT_EQ(recordedBoxes[0].first, "Vertex shader compile error");
    EXPECT_EQ(recordedBoxes[0].second.size(), 4095u);
    EXPECT_EQ(recordedBoxes[0].second, full.substr(0, 4095));
}

}  // namespace
