// The Wayland build on weston's headless backend: no seat, so no keyboard
// ever. It runs with its pair; without it, its texts go to standard error when
// there is no zenity, and zenity shows the first box when there is.
//
// Run by scripts/test-wayland.sh (see waylandprogram.h).
#include <gtest/gtest.h>

#include "waylandprogram.h"
#include "boxcaptions.h"
#include "shaderfixtures.h"
#include "titles.h"

#include <signal.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Headless = WaylandProgram;

TEST_F(Headless, RunsWithThePairWithoutAKeyboard)
{
    Weston weston("headless", 1024, 640);
    TempFolder dir;
    copyShaderPair(dir.path);
    startNative(weston, dir, {{"WAYLAND_DEBUG", "client"}});
    ASSERT_GT(waitForDrawing(weston).pixels, 20000) << "the program drew nothing; " << why();
    expectWaylandGlfw();
    std::vector<std::string> titles;
    EXPECT_TRUE(eventually(20.0, [&] {
        titles = titlesSet(fileText(err));
        return !titles.empty() && shownRate(titles.back()) > 0;
    })) << "no frame-rate title with a rate";
    EXPECT_EQ(fileText(err).find("\"wl_seat\""), std::string::npos) << "the compositor offered a seat";
    // Frames for a second and more, and it still runs: ended as any program is.
    EXPECT_EQ(endWith(SIGTERM), 128 + SIGTERM);
}

// With no zenity to show them, the five texts go to standard error in order,
// and the frame loop runs.
TEST_F(Headless, WithoutThePairOrZenityTheTextsGoToStandardError)
{
    Weston weston("headless", 1024, 640);
    TempFolder dir;
    fs::create_directory(dir / "empty");
    startNative(weston, dir, {{"PATH", (dir / "empty")}});
    Drawn area = waitForDrawing(weston);
    ASSERT_GT(area.pixels, 20000) << "the frame loop did not run; " << why();
    expectWaylandGlfw();
    std::string text = fileText(err);
    size_t at = 0;
    for (const auto& [caption, message] : boxesWithoutThePair) {
        std::smatch m;
        std::string rest = text.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, std::regex("(^|\n)" + caption + ": " + message)))
            << caption << " not on standard error after offset " << at << ":\n"
            << text;
        at += size_t(m.position(0) + m.length(0));
    }
    std::vector<std::uint32_t> before = within(weston.screenshot(), area);
    EXPECT_TRUE(eventually(10.0, [&] { return within(weston.screenshot(), area) != before; }))
        << "the picture does not move";
    EXPECT_EQ(endWith(SIGTERM), 128 + SIGTERM);
}

// zenity shows the first box there, though nothing can answer it; it goes
// with the program.
TEST_F(Headless, WithoutThePairZenityShowsTheBox)
{
    Weston weston("headless", 1024, 640);
    TempFolder dir;
    startNative(weston, dir);
    ZenityBox box = waitForBox();
    ASSERT_NE(box.pid, 0) << why();
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.text, "Cannot open shader file!");
    EXPECT_TRUE(eventually(20.0, [&] { return warningIconPixels(weston.screenshot()) > 100; }))
        << "no box on the output";
    expectWaylandGlfw();
    EXPECT_EQ(endWith(SIGTERM), 128 + SIGTERM);
    EXPECT_TRUE(eventually(10.0, [&] { return kill(box.pid, 0) != 0; })) << "the box outlived the program";
}

}  // namespace
