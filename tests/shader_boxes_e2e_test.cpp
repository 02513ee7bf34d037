// The real noisesphere binary started where its shader files are missing or
// cannot be read: each warning box is a real one that holds the program up
// until it is answered with Return, in the order of the build, and then the
// frame loop runs.
#include <gtest/gtest.h>

#include "shaderfixtures.h"
#include "xdriver.h"
#include "xserver.h"

#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool frameRateTitle(const std::string& title)
{
    return title.rfind("GLSL Perlin noise (", 0) == 0;
}

struct StartUpCase {
    const char* name;
    std::vector<const char*> files;  // copied from the shader pair's folder
    std::vector<std::string> captions;
    bool vertexFifo = false;         // the vertex file is a FIFO that no one writes
};

void PrintTo(const StartUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartUpBoxes : public testing::TestWithParam<StartUpCase> {
protected:
    pid_t pid = 0;
    void TearDown() override
    {
        if (pid > 0)
            waitForExit(pid, 0.0);  // kills what is left
    }
};

TEST_P(StartUpBoxes, EachBoxHoldsTheProgramUntilAnswered)
{
    const StartUpCase& c = GetParam();
    // The build puts the pair beside the executable; that must not count.
    fs::path beside = fs::path(NOISESPHERE_BIN).parent_path();
    ASSERT_TRUE(fs::exists(beside / "Tessaglowtest5.vert"));
    ASSERT_TRUE(fs::exists(beside / "Tessaglowtest5.frag"));

    WorkingDirectory dir;
    for (const char* name : c.files)
        fs::copy_file(fs::path(NOISESPHERE_DATA_DIR) / name, fs::path(dir.path) / name);
    if (c.vertexFifo) {
        ASSERT_EQ(mkfifo((dir.path + "/Tessaglowtest5.vert").c_str(), 0600), 0);
    }
    std::string err = dir.path + "/stderr.txt";
    pid = launchProgram(dir.path, {}, "/dev/null", err);
    Window program = waitForWindowOfPid(pid, 20.0);
    ASSERT_NE(program, 0u) << "no window appeared";

    // The first box is found by its name.
    ASSERT_TRUE(eventually(20.0, [&] { return windowsNamed(c.captions[0]).size() == 1; }))
        << "no box named " << c.captions[0];

    for (const std::string& caption : c.captions) {
        Window box = waitForOtherWindow(program, 20.0);
        ASSERT_NE(box, 0u) << "no box for " << caption;
        EXPECT_EQ(windowTitle(box), caption);
        EXPECT_EQ(topLevelWindows().size(), 2u) << "one box at a time, beside the program";
        // Held up: no frame has set the frame-rate title, and the box stays.
        EXPECT_EQ(windowTitle(program), "noisesphere");
        pressReturnIn(box);
        ASSERT_TRUE(eventually(10.0, [&] {
            std::vector<Window> up = topLevelWindows();
            return std::find(up.begin(), up.end(), box) == up.end();
        })) << caption << " stayed up after Return";
    }

    std::string title;
    EXPECT_TRUE(eventually(20.0, [&] { return frameRateTitle(title = windowTitle(program)); })) << title;
    EXPECT_EQ(topLevelWindows().size(), 1u) << "a box came after the last one expected";

    focusWindow(program);
    pressKeysym(XK_Escape, true);
    EXPECT_EQ(waitForExit(pid, 20.0), 0);
    pressKeysym(XK_Escape, false);
    pid = 0;
    EXPECT_EQ(fileText(err), "") << "a report went to standard error instead of a box";
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUpBoxes, testing::Values(
    StartUpCase{"VertexFileMissing", {"Tessaglowtest5.frag"},
                {"ERROR", "Program object linking error", "Binding error", "Binding error"}},
    StartUpCase{"PairOnlyBesideTheProgram", {},
                {"ERROR", "ERROR", "Program object linking error", "Binding error", "Binding error"}},
    StartUpCase{"VertexFileIsAFifo", {"Tessaglowtest5.frag"},
                {"ERROR", "Program object linking error", "Binding error", "Binding error"}, true}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return info.param.name; });

}  // namespace
