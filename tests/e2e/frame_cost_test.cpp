// What a frame of the real loop costs, watched from inside the real program by
// the frame probe: no heap allocation by the program's own code, one
// display-list call, the title changed only about once a second, the shader
// files' status looked at a few times a second (often enough to notice a
// change within half a second, never every frame).
#include <gtest/gtest.h>

#include "files.h"
#include "launch.h"
#include "xwindows.h"

#include <cmath>
#include <fstream>
#include <map>
#include <string>

namespace {

std::map<std::string, double> readReport(const std::string& path)
{
    std::map<std::string, double> report;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos)
            report[line.substr(0, eq)] = std::stod(line.substr(eq + 1));
    }
    return report;
}

TEST(FrameCost, ManyFramesOfTheRealLoop)
{
    TempFolder dir;
    std::string report = dir / "frame_cost.report";
    pid_t pid = launchProgram(linuxBuild(), NOISESPHERE_DATA_DIR,
                              {{"LD_PRELOAD", FRAME_PROBE},
                               {"PROBE_REPORT", report},
                               {"PROBE_WARMUP", "5"},
                               {"PROBE_FRAMES", "400"}});
    ASSERT_EQ(waitForExit(pid, 120.0), 0);
    auto r = readReport(report);
    ASSERT_EQ(r["frames"], 400) << "no report from the probe";
    EXPECT_EQ(r["own_allocations"], 0);
    EXPECT_EQ(r["min_call_lists"], 1);
    EXPECT_EQ(r["max_call_lists"], 1);
    // One title change per second passed, and one more for the first frame.
    EXPECT_LE(r["title_sets"], std::ceil(r["seconds"]) + 1);
    // Each look takes the status of both files: at least one look every half
    // second, at most ten a second.
    EXPECT_GE(r["file_looks"], 2 * std::floor(r["seconds"] / 0.5)) << "over " << r["seconds"] << " s";
    EXPECT_LE(r["file_looks"], 2 * (10 * r["seconds"] + 1)) << "over " << r["seconds"] << " s";
}

}  // namespace
