// The real noisesphere binary started where its shader files are missing or
// cannot be read: each warning box is a real one that holds the program up
// until it is answered with Return, in the order of the build, and then the
// frame loop runs.
#include <gtest/gtest.h>

#include "shaderfixtures.h"
#include "files.h"
#include "boxcaptions.h"
#include "launched.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/keysym.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool frameRateTitle(const std::string& title)
{
    return title.rfind("GLSL Perlin noise (", 0) == 0;
}

struct StartUpCase {
    const char* name;
    std::vector<const char*> files;  // copied from the shader pair's folder
    std::vector<std::string> captions;
    std::string err;          // what standard error has afterwards, as a pattern
    bool vertexFifo = false;  // the vertex file is a FIFO that no one writes
};

void PrintTo(const StartUpCase& c, std::ostream* os)
{
    *os << c.name;
}

using StartUpBoxes = LaunchedProgramWithParam<StartUpCase>;

// What follows a stage that could not be read, on standard error as in its
// boxes: Mesa's link log (a line for each such stage, with no line end
// between them), and the two uniforms.
const std::string unreadFollowOn =
    "Program object linking error: error: linking with uncompiled/unspecialized shader.*\n"
    "Binding error: Failed to locate uniform variable 'gradTexture'.\n"
    "Binding error: Failed to locate uniform variable 'time'.\n";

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
    launch(linuxBuild(), dir.path, {}, "/dev/null", err);
    ASSERT_NE(win, 0u);
    Window program = win;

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
        ASSERT_TRUE(eventually(10.0,
                               [&] {
                                   std::vector<Window> up = topLevelWindows();
                                   return std::find(up.begin(), up.end(), box) == up.end();
                               }))
            << caption << " stayed up after Return";
    }

    std::string title;
    EXPECT_TRUE(eventually(20.0, [&] { return frameRateTitle(title = windowTitle(program)); })) << title;
    EXPECT_EQ(topLevelWindows().size(), 1u) << "a box came after the last one expected";

    EXPECT_EQ(pressEscapeAndWait(), 0);
    // Each box's failure written to standard error too, naming its file, for
    // a user who started the program from a terminal.
    EXPECT_TRUE(std::regex_match(fileText(err), std::regex(c.err))) << fileText(err);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpBoxes,
    testing::Values(StartUpCase{"VertexFileMissing", {"Tessaglowtest5.frag"}, oneFileUnreadBoxes,
                                "Tessaglowtest5.vert: ERROR: Cannot open shader file!\n" + unreadFollowOn},
                    StartUpCase{"PairOnlyBesideTheProgram", {}, bothFilesUnreadBoxes,
                                "Tessaglowtest5.vert: ERROR: Cannot open shader file!\n"
                                "Tessaglowtest5.frag: ERROR: Cannot open shader file!\n" + unreadFollowOn},
                    StartUpCase{"VertexFileIsAFifo", {"Tessaglowtest5.frag"}, oneFileUnreadBoxes,
                                "Tessaglowtest5.vert: ERROR: Shader file is not a regular file!\n" + unreadFollowOn,
                                true}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return info.param.name; });
// clang-format on

// The processes whose parent is `pid`.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> out;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // /proc/PID/stat: pid (comm) state ppid ...; comm may hold spaces.
        std::string stat = fileText(e.path() / "stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        if (rest >> state >> ppid && ppid == pid)
            out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

class BoxLifetime : public LaunchedProgramWithParam<int> {
protected:
    std::vector<pid_t> boxProcesses;
    void TearDown() override
    {
        LaunchedProgram::TearDown();
        for (pid_t p : boxProcesses)
            waitForExit(p, 0.0);  // a box left behind is ours to end
    }
};

// Whatever ends the program while a box is up takes the box with it: its
// process, its window, and the program's window that the box kept alive.
TEST_P(BoxLifetime, ProgramEndingWhileABoxIsUpLeavesNothingOnScreen)
{
    // Orphans come to this process, so that it can see how they end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    WorkingDirectory dir;
    launch(linuxBuild(), dir.path);
    ASSERT_NE(win, 0u);
    ASSERT_TRUE(eventually(20.0, [&] { return windowsNamed("ERROR").size() == 1; })) << "no box";
    boxProcesses = childrenOf(pid);
    ASSERT_EQ(boxProcesses.size(), 1u) << "the box is shown from one child process";

    ASSERT_EQ(kill(pid, GetParam()), 0);
    EXPECT_EQ(waitForEnd(10.0), 128 + GetParam());

    EXPECT_TRUE(eventually(10.0, [&] {
        return waitpid(boxProcesses[0], nullptr, WNOHANG) == boxProcesses[0];
    })) << "the box's process outlived the program";
    EXPECT_TRUE(eventually(10.0, [&] { return topLevelWindows().empty(); }))
        << topLevelWindows().size() << " windows stayed on screen";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Signals, BoxLifetime, testing::Values(SIGTERM, SIGKILL),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigkill");
                         });
// clang-format on

}  // namespace
