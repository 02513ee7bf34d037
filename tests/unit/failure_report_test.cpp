// How a rebuild's failures reach the author: the driver's log lines in the
// compiler's FILE:LINE:COLUMN form on standard error, and the panel drawn over
// the picture, cut to a third of the window, leaving the GL state as it was.
#include <gtest/gtest.h>

#include "glwindow.h"
#include "files.h"
#include "framebuffer.h"
#include "pictures.h"
#include "shaderfixtures.h"
#include "shaderrebuild.h"
#include "overlay/overlay.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// Standard error while `run` runs, read back from a file in a folder of the
// case's own.
template <class F> std::string standardErrorOf(F run)
{
    TempFolder dir;
    std::string path = dir / "stderr";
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
    ShaderProgram program;
    FailureReport report;

    void SetUp() override
    {
        recordBoxes();
        ASSERT_TRUE(loadShaderEntryPoints());
        writeFile(program.vertexShaderFile, goodVertex);
        writeFile(program.fragmentShaderFile, goodFragment);
        createShaders(&program, &report);
        ASSERT_TRUE(recordedBoxes.empty());
    }
};

// The real driver's log, rewritten: one report for each mistake on standard
// error, none in a box, the same lines kept for the panel, and a word when a
// rebuild gives a program.
TEST_F(RebuildReport, WritesEachMistakeOnceToStandardErrorAndNoBox)
{
    const std::regex rebuilt(R"(noisesphere: rebuilt Tessaglowtest5\.vert, Tessaglowtest5\.frag in \d+ ms)");

    // A stage that does not compile: its log alone, not the link and the
    // uniforms that fail because of it.
    writeFile(program.fragmentShaderFile, badFragment);
    std::vector<std::string> lines = linesOf(standardErrorOf([&] { rebuildShaders(&program, &report); }));
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(Tessaglowtest5\.frag:3:\d+: error: .+)")))
        << lines[0];
    EXPECT_TRUE(recordedBoxes.empty());
    ASSERT_EQ(report.rebuildFailures.size(), 1u);
    EXPECT_EQ(report.rebuildFailures[0].caption, "Fragment shader compile error");
    EXPECT_FALSE(report.rebuildFailures[0].warning);
    EXPECT_EQ(report.rebuildFailures[0].lines, lines) << "the panel's lines are not standard error's";

    // A file that cannot be read has no log: one line, naming the file. Two
    // mistakes, each reported.
    std::remove(program.vertexShaderFile.c_str());
    lines = linesOf(standardErrorOf([&] { rebuildShaders(&program, &report); }));
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], std::string(program.vertexShaderFile) + ": ERROR: Cannot open shader file!");
    writeFile(program.fragmentShaderFile, goodFragment);
    lines = linesOf(standardErrorOf([&] { rebuildShaders(&program, &report); }));
    EXPECT_EQ(lines,
              std::vector<std::string>{program.vertexShaderFile + ": ERROR: Cannot open shader file!"});
    EXPECT_TRUE(recordedBoxes.empty());

    // Mended: one line saying so, nothing left for the panel.
    writeFile(program.vertexShaderFile, goodVertex);
    writeFile(program.fragmentShaderFile, goodFragment);
    lines = linesOf(standardErrorOf([&] { rebuildShaders(&program, &report); }));
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_TRUE(std::regex_match(lines[0], rebuilt)) << lines[0];
    EXPECT_TRUE(report.rebuildFailures.empty());

    // A pair that links without "time" is used: a warning, then the word.
    writeFile(program.vertexShaderFile, "void main() { gl_Position = ftransform(); }\n");
    writeFile(program.fragmentShaderFile,
              "uniform sampler2D gradTexture;\n"
              "void main() { gl_FragColor = texture2D(gradTexture, vec2(0.5)); }\n");
    lines = linesOf(standardErrorOf([&] { rebuildShaders(&program, &report); }));
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "noisesphere: warning: Binding error: Failed to locate uniform variable 'time'.");
    EXPECT_TRUE(std::regex_match(lines[1], rebuilt)) << lines[1];
    ASSERT_EQ(report.rebuildFailures.size(), 1u);
    EXPECT_TRUE(report.rebuildFailures[0].warning);
    EXPECT_EQ(program.location_time, -1);
    EXPECT_TRUE(recordedBoxes.empty());
}

// At start-up each failure has its box, as before, and is written to
// standard error too, in the form a rebuild writes it.
TEST_F(RebuildReport, StartUpWritesEachBoxsFailureToStandardErrorToo)
{
    std::remove(program.vertexShaderFile.c_str());
    std::remove(program.fragmentShaderFile.c_str());
    recordBoxes();
    std::vector<std::string> lines = linesOf(standardErrorOf([&] { createShaders(&program, &report); }));
    EXPECT_EQ(captions(recordedBoxes), bothFilesUnreadBoxes);
    ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Tessaglowtest5.vert: ERROR: Cannot open shader file!");
    EXPECT_EQ(lines[1], "Tessaglowtest5.frag: ERROR: Cannot open shader file!");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("Program object linking error: .+"))) << lines[2];
    EXPECT_EQ(lines[3], "Binding error: Failed to locate uniform variable 'gradTexture'.");
    EXPECT_EQ(lines[4], "Binding error: Failed to locate uniform variable 'time'.");
}

// Mesa's linker writes a message for each place it meets the fault, each
// followed by a stray "\n.": reported once, without the dots.
TEST_F(RebuildReport, WritesALinkErrorOnceWithoutTheDriversStrayDots)
{
    writeFile(program.vertexShaderFile, "varying vec4 v;\nvoid main() { gl_Position = ftransform(); }\n");
    writeFile(program.fragmentShaderFile,
              "varying vec4 v;\nvoid main() { gl_FragColor = v.xxxx + v.yyyy; }\n");
    std::vector<std::string> lines = linesOf(standardErrorOf([&] { rebuildShaders(&program, &report); }));
    EXPECT_EQ(lines,
              std::vector<std::string>{"Program object linking error: error: fragment shader varying v "
                                       "not written by vertex shader"});
    ASSERT_EQ(report.rebuildFailures.size(), 1u);
    EXPECT_EQ(report.rebuildFailures[0].lines, lines);
    EXPECT_EQ(driverLogLines("error: a\n.error: b\n.\nerror: a\n; \n...see below\n"),
              (std::vector<std::string>{"error: a", "error: b", "see below"}));
}

// In the modes meant for scripts a pair that links without its uniforms is
// built as a rebuild builds it: warnings, which fail nothing, and no box.
TEST_F(RebuildReport, ScriptsStartUpCountsAMissingUniformAsAWarning)
{
    writeFile(program.vertexShaderFile, "void main() { gl_Position = ftransform(); }\n");
    writeFile(program.fragmentShaderFile, "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    FailureReport scripts;
    scripts.failuresToStandardError = true;
    ShaderProgram built;
    std::vector<std::string> lines = linesOf(standardErrorOf([&] { createShaders(&built, &scripts); }));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "noisesphere: warning: Binding error: Failed to locate uniform variable 'gradTexture'.",
                  "noisesphere: warning: Binding error: Failed to locate uniform variable 'time'."}));
    EXPECT_EQ(scripts.failuresReported, 0);
    EXPECT_EQ(scripts.warningsReported, 2);
    EXPECT_TRUE(linked(built.programObj));
    EXPECT_TRUE(recordedBoxes.empty());

    // One that does not link has failed: its uniforms are not said as well.
    writeFile(program.fragmentShaderFile, "float f();\nvoid main() { gl_FragColor = vec4(f()); }\n");
    lines = linesOf(standardErrorOf([&] { createShaders(&built, &scripts); }));
    EXPECT_EQ(lines, std::vector<std::string>{"Program object linking error: error: unresolved reference to "
                                              "function `f'"});
    EXPECT_EQ(scripts.failuresReported, 1);
}

// A folder named with a terminal's escape sequence and a newline: every line
// shows them escaped, on standard error as on the panel, one line each, and
// each failure keeps its kind as its caption.
TEST_F(RebuildReport, ShowsControlCharactersInANameEscaped)
{
    std::string folder = "odd\x1b]0;title\x07\nname";
    std::string shown = "odd\\x1b]0;title\\x07\\nname";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    setShaderFolder(&program, folder);
    writeFile(program.fragmentShaderFile, badFragment);
    std::vector<std::string> lines = linesOf(standardErrorOf([&] { rebuildShaders(&program, &report); }));
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], shown + "/Tessaglowtest5.vert: ERROR: Cannot open shader file!");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(.*\\nname/Tessaglowtest5\.frag:3:\d+: error: .*)")))
        << lines[1];
    EXPECT_EQ(captions(report.rebuildFailures),
              (std::vector<std::string>{"ERROR", "Fragment shader compile error"}));
    EXPECT_EQ(report.rebuildFailures[0].lines, std::vector<std::string>{lines[0]});
    EXPECT_EQ(report.rebuildFailures[1].lines, std::vector<std::string>{lines[1]});

    writeFile(program.vertexShaderFile, goodVertex);
    writeFile(program.fragmentShaderFile, goodFragment);
    lines = linesOf(standardErrorOf([&] { rebuildShaders(&program, &report); }));
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("noisesphere: rebuilt " + shown + "/Tessaglowtest5.vert, " + shown +
                                 "/Tessaglowtest5.frag in ",
                             0),
              0u)
        << lines[0];
}

// The panel's failures: the compiler-style lines of a 200-line log.
std::vector<ReportedFailure> longLog(const char* caption, bool warning)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 200; i++)
        lines.push_back("Tessaglowtest5.frag:" + std::to_string(i) + ":1: error: `x" + std::to_string(i) +
                        "' undeclared");
    return {{caption, warning, lines}};
}

std::vector<std::string> texts(const std::vector<PanelLine>& lines)
{
    std::vector<std::string> out;
    for (const PanelLine& l : lines)
        out.push_back(l.text);
    return out;
}

// A log of more lines than a third of the window holds.
TEST(FailurePanel, CutsALongLogToAThirdOfTheWindow)
{
    FailureReport report;
    report.rebuildFailures = longLog("Fragment shader compile error", false);

    struct Size {
        int width, height, lines;
    };
    // 12 font pixels a line and 4 of margin above and below, the font scaled
    // by whole pixels: 1 below 960 rows, 2 at 960 to 1439.
    for (Size s : {Size{640, 480, 12}, Size{1920, 1080, 14}, Size{320, 240, 6}}) {
        std::vector<PanelLine> lines = failurePanelLines(report, s.width, s.height);
        ASSERT_EQ(static_cast<int>(lines.size()), s.lines) << s.width << "x" << s.height;
        EXPECT_EQ(lines[0].text, "Fragment shader compile error");
        EXPECT_EQ(lines[1].text, "Tessaglowtest5.frag:1:1: error: `x1' undeclared");
        EXPECT_NE(lines[0].green, lines[1].green) << "the caption is not set apart";
        int kept = s.lines - 1;  // the caption and kept - 1 lines of the log
        EXPECT_EQ(lines.back().text, "(" + std::to_string(201 - kept) + " more lines not shown)");
    }
}

// Long lines are wrapped at the width, at a space where there is one; what
// the font cannot draw is shown as '?'; a warning's caption has a colour of
// its own.
TEST(FailurePanel, WrapsLongLinesAtTheWidth)
{
    FailureReport report;
    std::string words;
    for (int i = 0; i < 40; i++)
        words += "word" + std::to_string(i) + " ";
    words.pop_back();
    report.rebuildFailures = {
        {"Fragment shader compile error", false, {std::string(500, 'm'), words, "\xC3\xA9t\xC3\xA9\t!"}}};
    std::vector<std::string> lines = texts(failurePanelLines(report, 640, 480));
    ASSERT_GE(lines.size(), 6u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Fragment shader compile error");

    // The m's: whole rows of them, 500 in all; the words: rows broken at
    // spaces, every word kept.
    size_t at = 1, ms = 0;
    for (; at < lines.size() && lines[at][0] == 'm'; at++) {
        EXPECT_EQ(lines[at], std::string(lines[at].size(), 'm'));
        ms += lines[at].size();
    }
    EXPECT_GE(at, 4u) << "500 m's were not wrapped";
    EXPECT_EQ(ms, 500u);
    std::string joined;
    for (; at < lines.size() && lines[at].rfind("word", 0) == 0; at++)
        joined += (joined.empty() ? "" : " ") + lines[at];
    EXPECT_EQ(joined, words);
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at], "??t?? !");

    // Narrower, more rows.
    std::vector<std::string> narrow = texts(failurePanelLines(report, 320, 480));
    EXPECT_GT(narrow.size(), lines.size());

    report.rebuildFailures = {{"Binding error", true, {"noisesphere: warning: Binding error: x"}},
                              {"Binding error", false, {"Binding error: y"}}};
    std::vector<PanelLine> coloured = failurePanelLines(report, 640, 480);
    ASSERT_EQ(coloured.size(), 4u);
    EXPECT_NE(coloured[0].green, coloured[2].green) << "a warning's caption has the error's colour";
    EXPECT_GT(coloured[0].green, coloured[2].green) << "a warning's caption is not the yellower";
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

    FailureReport report;
    report.rebuildFailures = longLog("Fragment shader compile error", false);
    GLState state = GLState::read();
    FailurePanel panel;
    drawFailurePanel(&panel, report, width, height);
    EXPECT_TRUE(GLState::read() == state) << "the panel left the GL state changed";
    Screenshot after = readFramebuffer(width, height);

    // The rows from the top down to the lowest the panel changed.
    int rows = lowestChangedRow(before, after) + 1;
    EXPECT_GT(rows, 0) << "no panel was drawn";
    EXPECT_GE(rows, height / 4) << "a 200-line log took less than a quarter of the window";
    EXPECT_LE(rows, height / 3) << "the panel took more than a third of the window";
}

}  // namespace
