// How a rebuild's failures reach the author: the driver's log lines in the
// compiler's FILE:LINE:COLUMN form on standard error, and the panel drawn over
// the picture, cut to a third of the window, leaving the GL state as it was.
#include <gtest/gtest.h>

#include "framebuffer.h"
#include "pictures.h"
#include "shaderfixtures.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

struct LogLine {
    const char* driver;
    const char* line;
    const char* written;
};

void PrintTo(const LogLine& c, std::ostream* os)
{
    *os << c.driver << ": " << c.line;
}

class LogLines : public testing::TestWithParam<LogLine> {};

TEST_P(LogLines, AreWrittenInTheCompilersForm)
{
    EXPECT_EQ(compilerStyleLine(GetParam().line, "Tessaglowtest5.frag"), GetParam().written);
}

// Mesa's lines are this machine's own driver's (see the next test); the
// others are as those drivers write them.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Drivers, LogLines, testing::Values(
    LogLine{"Mesa", "0:233(13): error: syntax error, unexpected NEW_IDENTIFIER, expecting ';' or '{'",
            "Tessaglowtest5.frag:233:13: error: syntax error, unexpected NEW_IDENTIFIER, expecting ';' or '{'"},
    LogLine{"Mesa", "0:2(58): warning: `x' used uninitialized",
            "Tessaglowtest5.frag:2:58: warning: `x' used uninitialized"},
    LogLine{"Mesa", "0:1(1): preprocessor error: #if with no expression",
            "Tessaglowtest5.frag:1:1: preprocessor error: #if with no expression"},
    LogLine{"NVIDIA", "0(233) : error C0000: syntax error, unexpected ';', expecting '{' at token \";\"",
            "Tessaglowtest5.frag:233: error: C0000: syntax error, unexpected ';', expecting '{' at token \";\""},
    LogLine{"NVIDIA", "0(12) : warning C7533: global variable gl_FragColor is deprecated after version 120",
            "Tessaglowtest5.frag:12: warning: C7533: global variable gl_FragColor is deprecated after version 120"},
    LogLine{"AMD", "ERROR: 0:233: 'noise' : no matching overloaded function found",
            "Tessaglowtest5.frag:233: error: 'noise' : no matching overloaded function found"},
    LogLine{"Intel", "WARNING: 0:7: 'x' : variable is used before it is assigned",
            "Tessaglowtest5.frag:7: warning: 'x' : variable is used before it is assigned"},
    LogLine{"AMD summary", "ERROR: 1 compilation errors.  No code generated.",
            "Tessaglowtest5.frag: ERROR: 1 compilation errors.  No code generated."},
    LogLine{"no place", "error: linking with uncompiled/unspecialized shader",
            "Tessaglowtest5.frag: error: linking with uncompiled/unspecialized shader"}),
    [](const testing::TestParamInfo<LogLine>& info) { return std::to_string(info.index); });
// clang-format on

// Standard error while `run` runs, read back from a file.
template <class F> std::string standardErrorOf(F run)
{
    std::string path = testing::TempDir() + "failure_report_stderr.txt";
    std::fflush(stderr);
    int saved = dup(2);
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 2);
    close(file);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::FILE* in = std::fopen(path.c_str(), "r");
    std::string text;
    for (int c; in && (c = std::fgetc(in)) != EOF;)
        text += static_cast<char>(c);
    if (in)
        std::fclose(in);
    return text;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class RebuildReport : public testing::Test {
protected:
    WorkingDirectory dir;

    void SetUp() override
    {
        recordBoxes();
        ASSERT_TRUE(loadShaderEntryPoints());
        writeFile(vertexShaderFile, goodVertex);
        writeFile(fragmentShaderFile, goodFragment);
        programObj = 0;
        createShaders();
        ASSERT_TRUE(recordedBoxes.empty());
    }
};

// The real driver's log, rewritten: every line of a failed rebuild on
// standard error, none in a box, and the same failures kept for the panel.
TEST_F(RebuildReport, WritesEachFailureToStandardErrorAndNoBox)
{
    writeFile(fragmentShaderFile, badFragment);
    std::vector<std::string> lines = linesOf(standardErrorOf(rebuildShaders));
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Tessaglowtest5\.frag:3:\d+: error: .+)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Program object linking error: .+)"))) << lines[1];
    EXPECT_EQ(lines[2], "Binding error: Failed to locate uniform variable 'gradTexture'.");
    EXPECT_EQ(lines[3], "Binding error: Failed to locate uniform variable 'time'.");
    EXPECT_TRUE(recordedBoxes.empty());
    ASSERT_EQ(rebuildFailures.size(), 4u);
    EXPECT_EQ(rebuildFailures[0].first, "Fragment shader compile error");

    // A file that cannot be read has no log: one line, naming the file.
    std::remove(vertexShaderFile);
    lines = linesOf(standardErrorOf(rebuildShaders));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], std::string(vertexShaderFile) + ": ERROR: Cannot open shader file!");
    EXPECT_TRUE(recordedBoxes.empty());

    // Mended: nothing written, nothing left for the panel.
    writeFile(vertexShaderFile, goodVertex);
    writeFile(fragmentShaderFile, goodFragment);
    EXPECT_EQ(standardErrorOf(rebuildShaders), "");
    EXPECT_TRUE(rebuildFailures.empty());
}

// A log of more lines than a third of the window holds.
TEST(FailurePanel, CutsALongLogToAThirdOfTheWindow)
{
    std::string log;
    for (int i = 1; i <= 200; i++)
        log += "0:" + std::to_string(i) + "(1): error: `x" + std::to_string(i) + "' undeclared\n";
    rebuildFailures = {{"Fragment shader compile error", log}};

    struct Size {
        int width, height, lines;
    };
    // 12 font pixels a line and 4 of margin above and below, the font scaled
    // by whole pixels: 1 below 960 rows, 2 at 960 to 1439.
    for (Size s : {Size{640, 480, 12}, Size{1920, 1080, 14}, Size{320, 240, 6}}) {
        std::vector<bool> captions;
        std::vector<std::string> lines = failurePanelLines(s.width, s.height, &captions);
        ASSERT_EQ(static_cast<int>(lines.size()), s.lines) << s.width << "x" << s.height;
        EXPECT_EQ(lines[0], "Fragment shader compile error");
        EXPECT_TRUE(captions[0]);
        EXPECT_EQ(lines[1], "0:1(1): error: `x1' undeclared");
        EXPECT_FALSE(captions[1]);
        int kept = s.lines - 1;  // the caption and kept - 1 lines of the log
        EXPECT_EQ(lines.back(), "(" + std::to_string(201 - kept) + " more lines not shown)");
    }

    // Each line cut to the width, and what the font cannot draw shown as '?'.
    rebuildFailures = {{"Fragment shader compile error", std::string(500, 'm') + "\n\xC3\xA9t\xC3\xA9\t!\n"}};
    std::vector<std::string> lines = failurePanelLines(640, 480);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_GT(lines[1].size(), 40u);
    EXPECT_LT(lines[1].size(), 500u);
    EXPECT_EQ(lines[1], std::string(lines[1].size(), 'm'));
    EXPECT_EQ(lines[2], "??t?? !");
    rebuildFailures.clear();
}

// What the scene pass relies on between frames.
struct GLState {
    std::vector<GLboolean> enabled;
    GLint matrixMode = 0, program = 0;
    GLfloat projection[16] = {}, modelview[16] = {}, colour[4] = {};
    GLboolean vertexArray = 0, colourArray = 0;

    static GLState read()
    {
        GLState s;
        for (GLenum cap :
             {GL_DEPTH_TEST, GL_CULL_FACE, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_LIGHTING, GL_LIGHT0, GL_BLEND})
            s.enabled.push_back(glIsEnabled(cap));
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetFloatv(GL_CURRENT_COLOR, s.colour);
        s.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
        s.colourArray = glIsEnabled(GL_COLOR_ARRAY);
        return s;
    }
    bool operator==(const GLState& o) const
    {
        return enabled == o.enabled && matrixMode == o.matrixMode &&
               std::equal(projection, projection + 16, o.projection) &&
               std::equal(modelview, modelview + 16, o.modelview) &&
               std::equal(colour, colour + 4, o.colour) && vertexArray == o.vertexArray &&
               colourArray == o.colourArray;
    }
};

// Drawn over a frame: only the top third changes, and the state the scene
// pass expects is as it was.
TEST(FailurePanel, PaintsOnlyTheTopThirdAndLeavesTheStateAsItWas)
{
    setFixedGLState();
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Screenshot before = readFramebuffer(width, height);

    std::string log;
    for (int i = 1; i <= 200; i++)
        log += "0:" + std::to_string(i) + "(1): error: syntax error\n";
    rebuildFailures = {{"Fragment shader compile error", log}};
    GLState state = GLState::read();
    drawFailurePanel();
    EXPECT_TRUE(GLState::read() == state) << "the panel left the GL state changed";
    Screenshot after = readFramebuffer(width, height);
    rebuildFailures.clear();

    // The rows from the top down to the lowest the panel changed.
    int rows = lowestChangedRow(before, after) + 1;
    EXPECT_GT(rows, 0) << "no panel was drawn";
    EXPECT_GE(rows, height / 4) << "a 200-line log took less than a quarter of the window";
    EXPECT_LE(rows, height / 3) << "the panel took more than a third of the window";
}

}  // namespace
