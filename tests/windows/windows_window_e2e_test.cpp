// The Windows build under Wine, as a window: its title, how it ends (Escape,
// a close request), and its warning boxes, found by name and answered with a
// click on OK, then the sphere drawn without shaders; among them the
// runtime's file length.
//
// Run by scripts/test-windows.sh (see windowsprogram.h).
#include <gtest/gtest.h>

#include "windowsprogram.h"
#include "boxcaptions.h"
#include "files.h"
#include "shaderfixtures.h"
#include "titles.h"
#include "winetrace.h"
#include "xwindows.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST_F(WindowsProgram, TitleUpdatesAndEscapeEndsWithStatusZero)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    startExe(dir.path);
    std::string first;
    ASSERT_TRUE(eventually(30.0, [&] { return isRateTitle(first = windowTitle(win)); })) << first;
    std::string later = waitForRate();
    EXPECT_GT(shownRate(later), 0) << later;
    std::string after;
    EXPECT_TRUE(eventually(10.0, [&] { return (after = windowTitle(win)) != later; }))
        << "the title stayed " << later;
    EXPECT_EQ(boxTexts(fileText(err)), std::vector<std::string>{}) << "the pair gave a box";
    EXPECT_EQ(pressEscapeAndWait(30.0), 0);
}

// As the zip lays it out: the pair beside the program, which finds it from
// any working folder, and says which it uses.
TEST_F(WindowsProgram, ThePairBesideTheProgramIsFoundFromAnotherFolder)
{
    TempFolder dir;
    fs::create_directory(dir / "app");
    fs::create_directory(dir / "elsewhere");
    fs::copy_file(windowsExe, dir / "app/noisesphere.exe");
    copyShaderPair(dir / "app");
    startExe(dir / "elsewhere", {}, dir / "app/noisesphere.exe");
    waitForRate();
    EXPECT_EQ(boxTexts(fileText(err)), std::vector<std::string>{})
        << "the pair beside the program gave a box";
    EXPECT_TRUE(
        std::regex_search(fileText(err), std::regex(R"(noisesphere: no shader pair here; using .*\\app)")))
        << fileText(err);
    EXPECT_EQ(pressEscapeAndWait(30.0), 0);
}

TEST_F(WindowsProgram, CloseRequestEndsWithStatusZero)
{
    TempFolder dir;
    copyShaderPair(dir.path);
    startExe(dir.path);
    waitForRate();
    sendCloseRequest(win);
    EXPECT_EQ(waitForEnd(30.0), 0);
}

struct BoxCase {
    const char* name;
    std::vector<const char*> files;  // of the shader pair, copied
    bool oversizedVertexFile;        // a sparse vertex file larger than 2 GiB
    std::map<std::string, std::string> env;
    std::vector<std::string> captions;
    std::vector<std::string> texts;  // each matched as a whole, as a regular expression
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowsBoxes : public WindowsProgram, public testing::WithParamInterface<BoxCase> {};

TEST_P(WindowsBoxes, ShownInOrderThenTheFrameLoopRuns)
{
    const BoxCase& c = GetParam();
    TempFolder dir;
    for (const char* name : c.files)
        fs::copy_file(fs::path(NOISESPHERE_DATA_DIR) / name, fs::path(dir.path) / name);
    if (c.oversizedVertexFile) {
        std::ofstream(dir / "Tessaglowtest5.vert").close();
        fs::resize_file(dir / "Tessaglowtest5.vert", (3ull << 30) + 7);
    }
    startExe(dir.path, c.env);
    EXPECT_EQ(answerBoxes(int(c.captions.size())), c.captions);

    std::vector<std::string> texts = boxTexts(fileText(err));
    ASSERT_EQ(texts.size(), c.texts.size()) << fileText(err);
    for (size_t i = 0; i < texts.size(); i++)
        EXPECT_TRUE(std::regex_match(texts[i], std::regex(c.texts[i])))
            << "box " << i << ": " << texts[i] << ", expected " << c.texts[i];

    std::string title = waitForRate();
    EXPECT_GT(shownRate(title), 0) << title;
    EXPECT_EQ(windowsOf(pid).size(), 1u) << "a box came after the last one expected";
    // Drawn all the same, without shaders where none could be built.
    Screenshot frame = capture(win);
    EXPECT_GT(sphereDrawn(frame), frame.width * frame.height / 10) << "no sphere";
    EXPECT_EQ(pressEscapeAndWait(30.0), 0);
}

const std::string cannotOpen = "Cannot open shader file!";
const std::string infoLog = ".+";  // GL's own words
const std::string noGradTexture = "Failed to locate uniform variable 'gradTexture'\\.";
const std::string noTime = "Failed to locate uniform variable 'time'\\.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsBoxes,
    testing::Values(BoxCase{"BothFilesMissing",
                            {},
                            false,
                            {},
                            bothFilesUnreadBoxes,
                            {cannotOpen, cannotOpen, infoLog, noGradTexture, noTime}},
                    BoxCase{"VertexFileLargerThan2GiB",
                            {"Tessaglowtest5.frag"},
                            true,
                            {},
                            oneFileUnreadBoxes,
                            {"Shader file is too large!", infoLog, noGradTexture, noTime}},
                    // Mesa keeps the two shader extensions behind one switch: withdrawing
                    // the objects withdraws the language too, which is asked first.
                    BoxCase{"ShaderObjectsWithdrawn",
                            {"Tessaglowtest5.vert", "Tessaglowtest5.frag"},
                            false,
                            {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_shader_objects"}},
                            {"GL init error"},
                            {"GL_ARB_(shading_language_100|shader_objects) extension was not found"}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
