// A shader folder named with a terminal's title-setting escape sequence and
// a newline, through the real binary: every line that names it shows its
// control characters escaped, and no such byte reaches standard error.
#include <gtest/gtest.h>

#include "files.h"
#include "launched.h"
#include "xwindows.h"

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder's name, and as the program's lines show it.
const std::string oddName = "odd\x1b]0;title\x07\nname";
const std::string oddShown = "odd\\x1b]0;title\\x07\\nname";

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool holdsControlCharacters(const std::string& text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7f)
            return true;
    return false;
}

TEST(EscapedNames, InTheFailuresOfAScriptsBuildAndOfACapture)
{
    TempFolder dir;
    std::string odd = dir / oddName, shown = dir / oddShown;
    ASSERT_TRUE(fs::create_directory(odd));
    writeFile(odd + "/Tessaglowtest5.frag", "void main()\n{\n    gl_FragColor = vec4(1.0) +;\n}\n");

    ProgramRun run =
        runProgram(linuxBuild({"--shaders", odd, "--screenshot", "shot.png", "--headless"}), dir.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(holdsControlCharacters(run.err)) << run.err;
    std::vector<std::string> lines = linesOf(run.err);
    ASSERT_GE(lines.size(), 2u) << run.err;
    EXPECT_EQ(lines[0], shown + "/Tessaglowtest5.vert: ERROR: Cannot open shader file!");
    EXPECT_EQ(lines[1].rfind(shown + "/Tessaglowtest5.frag:3:", 0), 0u) << lines[1];

    // A capture into the folder, then another of other frames, refused.
    fs::copy_file(fs::path(NOISESPHERE_DATA_DIR) / "Tessaglowtest5.vert", odd + "/Tessaglowtest5.vert");
    fs::copy_file(fs::path(NOISESPHERE_DATA_DIR) / "Tessaglowtest5.frag", odd + "/Tessaglowtest5.frag",
                  fs::copy_options::overwrite_existing);
    std::vector<std::string> capture{"--shaders", odd,     "--capture",  odd + "/frames",
                                     "--size",    "64x48", "--headless", "--frames"};
    capture.push_back("2");
    ASSERT_EQ(runProgram(linuxBuild(capture), dir.path).status, 0);
    capture.back() = "3";
    run = runProgram(linuxBuild(capture), dir.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "noisesphere: " + shown +
                  "/frames holds frames of another capture (frames 2, not 3); --overwrite replaces them\n");
}

// The window's rebuild names the pair as its files were opened, escaped.
class EscapedNamesLive : public LaunchedProgram {};

TEST_F(EscapedNamesLive, InTheRebuiltLine)
{
    TempFolder dir;
    std::string odd = dir / oddName, shown = dir / oddShown;
    ASSERT_TRUE(fs::create_directory(odd));
    for (const char* name : {"Tessaglowtest5.vert", "Tessaglowtest5.frag"})
        fs::copy_file(fs::path(NOISESPHERE_DATA_DIR) / name, odd + "/" + name);
    std::string err = dir / "stderr.txt";
    launch(linuxBuild({"--shaders", odd}), dir.path, {}, "/dev/null", err);
    ASSERT_NE(win, 0u);
    // Once the start-up build is done and frames are drawn.
    ASSERT_TRUE(eventually(20.0, [&] { return windowTitle(win).rfind("GLSL Perlin noise (", 0) == 0; }));

    writeFile(odd + "/Tessaglowtest5.frag", "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    std::string rebuilt =
        "noisesphere: rebuilt " + shown + "/Tessaglowtest5.vert, " + shown + "/Tessaglowtest5.frag in ";
    EXPECT_TRUE(eventually(20.0, [&] { return fileText(err).find(rebuilt) != std::string::npos; }))
        << fileText(err);
    EXPECT_EQ(pressEscapeAndWait(), 0);
    EXPECT_FALSE(holdsControlCharacters(fileText(err))) << fileText(err);
    EXPECT_NE(fileText(err).find("noisesphere: warning: Binding error: Failed to locate uniform variable"),
              std::string::npos);
}

}  // namespace
