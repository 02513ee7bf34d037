// The benchmark's window on a desktop (openbox on the private Xvfb), where the
// window manager fits a window too large for the screen: the report gives the
// size drawn at, and standard error says once that it is not the one asked
// for; a window that fits says nothing.
#include <gtest/gtest.h>

#include "files.h"
#include "launch.h"
#include "xserver.h"

#include <regex>
#include <string>

namespace {

struct SizeCase {
    const char* name;
    std::string asked;  // --size, or "" for the default 640x480
    bool fitted;        // the window manager makes the window smaller
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class BenchmarkOnADesktop : public testing::TestWithParam<SizeCase> {};

TEST_P(BenchmarkOnADesktop, AWindowOfAnotherSizeThanAskedIsSaidOnce)
{
    const SizeCase& c = GetParam();
    startPrivateXServer();  // 1024x768
    startWindowManager();
    std::vector<std::string> args = {"--benchmark", "0.3"};
    if (!c.asked.empty())
        args.insert(args.end(), {"--size", c.asked});
    ProgramRun run = runProgram(linuxBuild(args), NOISESPHERE_DATA_DIR);
    ASSERT_EQ(run.status, 0) << run.err;

    std::smatch size;
    ASSERT_TRUE(std::regex_search(run.out, size, std::regex("\nsize: ([0-9]+x[0-9]+)\ntarget: window\n")))
        << run.out;
    std::string asked = c.asked.empty() ? "640x480" : c.asked;
    if (c.fitted) {
        EXPECT_NE(size[1].str(), asked);
        EXPECT_EQ(run.err, "noisesphere: the window is " + size[1].str() + ", not the " + asked +
                               " asked for; --offscreen draws at exactly that size\n");
    } else {
        EXPECT_EQ(size[1].str(), asked);
        EXPECT_EQ(run.err, "");
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BenchmarkOnADesktop, testing::Values(
    SizeCase{"TheDefaultFits", "", false},
    SizeCase{"ASmallerSizeFits", "320x240", false},
    SizeCase{"TheScreensSizeIsFittedUnderTheFrame", "1024x768", true},
    SizeCase{"LargerThanTheScreenIsFitted", "1920x1080", true}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
