// Live editing with the real binary: shader files changed while it runs, the
// sphere watched through screenshots, a broken save reported on standard
// error and in the panel over the picture, and the start-up boxes real ones,
// answered with Return. The program runs on a clock the test sets (the exact
// clock, preloaded), so "within a second" is a second of the program's time
// whatever the load on the machine.
#include <gtest/gtest.h>

#include "programclock.h"
#include "shaderfixtures.h"
#include "files.h"
#include "pictures.h"
#include "boxcaptions.h"
#include "launched.h"
#include "xwindows.h"
#include "xserver.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A pair that paints the sphere one colour, set by the vertex file alone. Both
// uniforms are used, in ways that leave the colour as it is but that the
// compiler cannot see through, so that neither is dropped.
std::string colourVertex(const char* rgb)
{
    return std::string("uniform float time;\n"
                       "varying vec4 colour;\n"
                       "void main()\n"
                       "{\n"
                       "    colour = vec4(") +
           rgb +
           ", 1.0) + vec4(step(time, -1.0));\n"
           "    gl_Position = ftransform();\n"
           "}\n";
}
const char* const colourFragment =
    "uniform sampler2D gradTexture;\n"
    "varying vec4 colour;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = colour + vec4(min(texture2D(gradTexture, vec2(0.5)).a, 0.0));\n"
    "}\n";
const char* const badFragment = "void main()\n{\n    gl_FragColor = vec4(1.0) +;\n}\n";

const std::uint32_t yellow = 0xFFFF00, green = 0x00FF00, blue = 0x0000FF, red = 0xFF0000;

// What a broken save writes to standard error: the driver's log in the
// compiler's form, and nothing of the link and uniforms that fail with it.
const std::vector<std::string> fragmentLines{R"(Tessaglowtest5\.frag:3:\d+: error: .*)"};
const std::vector<std::string> deletedLines{R"(Tessaglowtest5\.vert: ERROR: Cannot open shader file!)"};
// What a good one writes.
const std::vector<std::string> rebuiltLines{
    R"(noisesphere: rebuilt Tessaglowtest5\.vert, Tessaglowtest5\.frag in \d+ ms)"};

class LiveEdit : public LaunchedProgram {
protected:
    WorkingDirectory dir;
    ProgramClock clock{1.0};
    double now = 1.0;  // what the program's clock reads

    void launchHere()
    {
        launch(linuxBuild(), dir.path, {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}},
               "/dev/null", dir.path + "/stderr.txt");
    }
    std::string path(const std::string& name) const { return dir.path + "/" + name; }
    std::size_t stderrSeen = 0;  // how much of the program's standard error was read

    // The lines the program has written to standard error since the last
    // call, once `count` of them are there (within `limit` of its seconds).
    std::vector<std::string> newErrorLines(std::size_t count, double limit)
    {
        std::vector<std::string> lines;
        secondsUntil(
            [&] {
                std::string text = fileText(dir.path + "/stderr.txt").substr(stderrSeen);
                lines.clear();
                for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
                     start = end + 1)
                    lines.push_back(text.substr(start, end - start));
                return lines.size() >= count;
            },
            limit);
        for (const std::string& line : lines)
            stderrSeen += line.size() + 1;
        return lines;
    }
    void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& patterns,
                     const char* after)
    {
        ASSERT_EQ(lines.size(), patterns.size()) << after << ": " << testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); i++)
            EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i]))) << after << ": " << lines[i];
    }
    // The picture at the clock `seconds`; the clock goes back to where it was.
    Screenshot captureAt(double seconds) { return captureAtClock(win, clock, seconds, now); }
    // The picture taken now, at the clock it was taken at.
    struct Picture {
        Screenshot shot;
        double seconds;
    };
    Picture picture() { return {captureAt(now), now}; }
    // The top-left corner, which only the panel covers.
    bool panelShown() { return !isBackground(capture(win).at(2, 2)); }

    // The picture differs from `good` somewhere, and only in the window's top third.
    void expectPanelOver(const Picture& good, const char* after)
    {
        Screenshot now = captureAt(good.seconds);
        const Screenshot& was = good.shot;
        ASSERT_EQ(now.pixels.size(), was.pixels.size());
        int lowest = lowestChangedRow(now, was);
        EXPECT_GE(lowest, 0) << "no panel after " << after;
        EXPECT_LT(lowest, now.height / 3) << "the picture changed below the panel after " << after;
    }
    std::uint32_t centre() { return capture(win).at(320, 240); }
    bool boxUp() { return topLevelWindows().size() > 1; }

    // Moves the program's clock on in steps of 50 ms, letting frames pass at
    // each step (or a box come up), until `done` holds. The program's seconds
    // that took, or -1 when `done` still fails after `limit` of them. The
    // clock the program reads is the test's, so a loaded machine only makes
    // this slower, never the program later by its own clock.
    template <class F> double secondsUntil(F done, double limit)
    {
        for (double waited = 0;; waited += 0.05) {
            if (done())
                return waited;
            if (waited >= limit - 1e-9)
                return -1;
            EXPECT_TRUE(waitForShaderChecks(pid)) << "a check of the pair ran for 30 s";
            clock.set(now += 0.05);
            std::uint64_t until = clock.framesShown() + 3;
            eventually(20.0, [&] { return clock.framesShown() >= until || boxUp(); });
        }
    }
    double secondsUntilShown(std::uint32_t colour, double limit)
    {
        return secondsUntil([&] { return centre() == colour; }, limit);
    }

    // Answers the boxes that come up, one at a time, until none has come for
    // `quiet` seconds; their captions in order.
    std::vector<std::string> answerBoxes(double quiet)
    {
        std::vector<std::string> seen;
        for (Window box; (box = waitForOtherWindow(win, quiet)) != 0;) {
            seen.push_back(windowTitle(box));
            pressReturnIn(box);
            bool gone = eventually(10.0, [&] {
                std::vector<Window> up = topLevelWindows();
                return std::find(up.begin(), up.end(), box) == up.end();
            });
            if (!gone) {
                ADD_FAILURE() << seen.back() << " stayed up after Return";
                break;
            }
        }
        return seen;
    }
    // A second of the program's time passes, and no box comes up.
    void noBoxForASecond(const char* after)
    {
        EXPECT_LT(secondsUntil([&] { return boxUp(); }, 1.0), 0) << "a box came after " << after;
        EXPECT_TRUE(answerBoxes(0.1).empty());
    }

    void quit() { EXPECT_EQ(pressEscapeAndWait(), 0); }
};

// One run through the ways an editor changes a file. Each good change must
// show within a second; each broken one shows its boxes once, and the last
// good picture stays.
TEST_F(LiveEdit, EditsRenamesAndADeletedFileAreEachPickedUp)
{
    writeFile(path(fragmentHere), colourFragment);
    writeFile(path(vertexHere), colourVertex("1.0, 1.0, 0.0"));
    launchHere();
    ASSERT_GE(secondsUntilShown(yellow, 1.0), 0) << "no yellow sphere at start-up";

    // Written in place: another colour.
    writeFile(path(vertexHere), colourVertex("0.0, 1.0, 0.0"));
    double shown = secondsUntilShown(green, 1.0);
    EXPECT_GE(shown, 0) << "an edit did not show within a second";
    std::printf("in-place edit shown after %.2f s of the program's clock\n", shown);
    expectLines(newErrorLines(1, 1.0), rebuiltLines, "a good edit");
    noBoxForASecond("a good edit");

    // A broken edit: no box, its failures on standard error once, the panel
    // over the green sphere, which stays.
    Picture good = picture();
    ASSERT_FALSE(panelShown());
    writeFile(path(fragmentHere), badFragment);
    expectLines(newErrorLines(fragmentLines.size(), 1.0), fragmentLines, "a broken edit");
    noBoxForASecond("a broken edit");
    EXPECT_EQ(centre(), green) << "the last good picture did not stay";
    expectPanelOver(good, "a broken edit");
    EXPECT_TRUE(newErrorLines(1, 0.5).empty()) << "a broken edit was reported again";

    // The fix is built, quietly, and the panel goes.
    writeFile(path(fragmentHere), colourFragment);
    EXPECT_GE(secondsUntil([&] { return !panelShown(); }, 1.0), 0) << "the panel stayed after a fix";
    EXPECT_TRUE(captureAt(good.seconds).pixels == good.shot.pixels) << "the mended frame is not the good one";
    noBoxForASecond("a fix");
    expectLines(newErrorLines(1, 0.1), rebuiltLines, "a fix");

    // A new file renamed over the old one, as many editors save.
    writeFile(path("new.tmp"), colourVertex("0.0, 0.0, 1.0"));
    ASSERT_EQ(std::rename(path("new.tmp").c_str(), path(vertexHere).c_str()), 0);
    shown = secondsUntilShown(blue, 1.0);
    EXPECT_GE(shown, 0) << "a file renamed over the old one did not show within a second";
    std::printf("rename shown after %.2f s of the program's clock\n", shown);
    expectLines(newErrorLines(1, 1.0), rebuiltLines, "a rename");

    // Deleted: the missing file is reported once, the blue sphere stays.
    good = picture();
    ASSERT_EQ(std::remove(path(vertexHere).c_str()), 0);
    expectLines(newErrorLines(deletedLines.size(), 1.0), deletedLines, "a deleted file");
    noBoxForASecond("a deleted file");
    EXPECT_EQ(centre(), blue);
    expectPanelOver(good, "a deleted file");

    // Put back, with another colour.
    writeFile(path(vertexHere), colourVertex("1.0, 0.0, 0.0"));
    EXPECT_GE(secondsUntilShown(red, 1.0), 0) << "a file put back did not show within a second";
    noBoxForASecond("a file put back");
    expectLines(newErrorLines(1, 0.1), rebuiltLines, "a file put back");

    quit();
}

// A fragment stage of one colour, saved over the program's own pair: it links
// without the uniforms it no longer uses, and is drawn, each missing uniform
// a warning, written once, and shown on the panel.
TEST_F(LiveEdit, APairThatLinksWithoutAUniformIsDrawnWithAWarning)
{
    copyShaderPair(dir.path);
    launchHere();
    auto background = [](std::uint32_t px) { return (px >> 8) == 0x001A; };  // (0, 26, 76 or 77)
    ASSERT_GE(secondsUntil(
                  [&] {
                      Screenshot s = capture(win);
                      return background(s.at(2, 2)) && !background(s.at(320, 240));
                  },
                  1.0),
              0)
        << "no sphere at start-up";
    ASSERT_NE(centre(), green);

    writeFile(path(fragmentHere), "void main()\n{\n    gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n}\n");
    double shown = secondsUntilShown(green, 1.0);
    EXPECT_GE(shown, 0) << "a pair that links was not drawn within a second";
    std::vector<std::string> lines = newErrorLines(2, 1.0);
    ASSERT_GE(lines.size(), 2u);
    for (size_t i = 0; i + 1 < lines.size(); i++)
        EXPECT_TRUE(std::regex_match(
            lines[i],
            std::regex(
                R"(noisesphere: warning: Binding error: Failed to locate uniform variable '(gradTexture|time)'\.)")))
            << lines[i];
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(rebuiltLines[0]))) << lines.back();
    EXPECT_TRUE(panelShown()) << "the warnings are not on the panel";
    noBoxForASecond("a pair without its uniforms");
    EXPECT_TRUE(newErrorLines(1, 1.0).empty()) << "the warnings were written again";
    EXPECT_EQ(centre(), green);
    quit();
}

// A pair that fails to link, and Mesa's log for it repeats its message, each
// time followed by a stray dot: written once, and the panel shows it. P saves
// the scene without the panel; F1 puts the panel away and brings it back, and
// a rebuild that reports anew brings it back too.
TEST_F(LiveEdit, ThePanelIsNeverInPsPictureAndF1PutsItAway)
{
    writeFile(path(fragmentHere), colourFragment);
    writeFile(path(vertexHere), colourVertex("1.0, 1.0, 0.0"));
    launchHere();
    focusWindow(win);
    ASSERT_GE(secondsUntilShown(yellow, 1.0), 0) << "no yellow sphere at start-up";
    Picture good = picture();

    writeFile(path(fragmentHere), "varying vec4 v;\nvoid main() { gl_FragColor = v.xxxx + v.yyyy; }\n");
    expectLines(
        newErrorLines(1, 1.0),
        {"Program object linking error: error: fragment shader varying v not written by vertex shader"},
        "a pair that does not link");
    ASSERT_TRUE(panelShown()) << "no panel for the link error";
    EXPECT_TRUE(newErrorLines(1, 0.5).empty()) << "the link error was written more than once";

    // F1: away, the picture as it was; again: back.
    auto pressF1 = [&] {
        pressKeysym(XK_F1, true);
        clock.waitFrames(3);
        pressKeysym(XK_F1, false);
        clock.waitFrames(3);
    };
    pressF1();
    EXPECT_FALSE(panelShown()) << "F1 did not put the panel away";
    EXPECT_TRUE(captureAt(good.seconds).pixels == good.shot.pixels) << "without the panel, another picture";
    pressF1();
    EXPECT_TRUE(panelShown()) << "F1 did not bring the panel back";

    // P, the panel up, at the good picture's clock: its file is that picture, without the panel.
    clock.set(good.seconds);
    pressKeysym(XK_p, true);
    clock.waitFrames(3);
    pressKeysym(XK_p, false);
    clock.waitFrames(3);
    clock.set(now);
    std::vector<std::string> saved;
    for (const std::string& name : filesIn(dir.path))
        if (name.rfind("noisesphere-", 0) == 0)
            saved.push_back(name);
    ASSERT_EQ(saved.size(), 1u) << "P did not save one picture";
    EXPECT_TRUE(readPng(path(saved[0])).pixels == good.shot.pixels) << "the panel is in P's picture";
    newErrorLines(1, 0.5);  // P's "saved" line

    // Put away, then a new mistake: the panel is back for it.
    pressF1();
    ASSERT_FALSE(panelShown());
    writeFile(path(fragmentHere), badFragment);
    expectLines(newErrorLines(fragmentLines.size(), 1.0), fragmentLines, "a broken edit");
    EXPECT_GE(secondsUntil([&] { return panelShown(); }, 1.0), 0)
        << "a new failure did not bring the panel back";
    quit();
}

// With no pair at start-up the sphere is drawn without shaders; a good pair
// that appears later is built and takes over.
TEST_F(LiveEdit, APairMissingAtStartUpTakesOverOnceItAppears)
{
    launchHere();
    ASSERT_TRUE(waitForOtherWindow(win, 20.0) != 0) << "no start-up box";
    EXPECT_EQ(answerBoxes(1.0), bothFilesUnreadBoxes);
    // Each box's failure on standard error too, for a terminal to show.
    EXPECT_EQ(newErrorLines(bothFilesUnreadBoxes.size(), 1.0).size(), bothFilesUnreadBoxes.size());
    ASSERT_GE(secondsUntil([&] { return !isBackground(centre()); }, 1.0), 0)
        << "no sphere drawn without shaders";
    ASSERT_NE(centre(), green);

    // Two files written one after the other: built once both have settled.
    writeFile(path(fragmentHere), colourFragment);
    writeFile(path(vertexHere), colourVertex("0.0, 1.0, 0.0"));
    double shown = secondsUntilShown(green, 1.0);
    EXPECT_GE(shown, 0) << "the pair that appeared did not take over within a second";
    std::printf("pair that appeared shown after %.2f s of the program's clock\n", shown);
    expectLines(newErrorLines(1, 1.0), rebuiltLines, "the pair that appeared");
    noBoxForASecond("the pair that appeared");
    quit();
}

// Each file of the pair by a name of its own (--vertex, --fragment): a save
// to either is checked and rebuilt, and every line names the files as given.
TEST_F(LiveEdit, FilesNamedApartAreWatchedAndNamedAsGiven)
{
    fs::create_directory(path("variants"));
    writeFile(path("variants/flat.vert"), colourVertex("1.0, 1.0, 0.0"));
    writeFile(path("lava.frag"), colourFragment);
    launch(linuxBuild({"--vertex", "variants/flat.vert", "--fragment", "lava.frag"}), dir.path,
           {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}}, "/dev/null",
           dir.path + "/stderr.txt");
    ASSERT_GE(secondsUntilShown(yellow, 1.0), 0) << "no yellow sphere at start-up";

    writeFile(path("variants/flat.vert"), colourVertex("0.0, 1.0, 0.0"));
    EXPECT_GE(secondsUntilShown(green, 1.0), 0) << "a save to the named vertex file did not show";
    expectLines(newErrorLines(1, 1.0), {R"(noisesphere: rebuilt variants/flat\.vert, lava\.frag in \d+ ms)"},
                "a save to the vertex file");

    writeFile(path("lava.frag"), badFragment);
    expectLines(newErrorLines(1, 1.0), {R"(lava\.frag:3:\d+: error: .*)"},
                "a broken save to the fragment file");
    EXPECT_EQ(centre(), green) << "the last good picture did not stay";
    EXPECT_TRUE(panelShown());

    writeFile(path("lava.frag"), colourFragment);
    EXPECT_GE(secondsUntil([&] { return !panelShown(); }, 1.0), 0) << "the panel stayed after a fix";
    expectLines(newErrorLines(1, 1.0), {R"(noisesphere: rebuilt variants/flat\.vert, lava\.frag in \d+ ms)"},
                "a fix to the fragment file");
    quit();
}

}  // namespace
