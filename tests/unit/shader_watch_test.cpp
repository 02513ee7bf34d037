// When the watch rebuilds, in-process with the real driver and an exact
// clock: a change once it has settled, once, whether written in place,
// renamed over, deleted or touched, and a file that appears late.
#include "shaderrebuild.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The watch, driven by an exact clock that only moves forward, each case's
// own. Its checks run the real program; the clock stands still while one
// runs, as if the driver built the pair at once.
class ShaderWatch : public ShaderRebuild {
protected:
    double now = 10.0;       // the first frame's look comes at once
    int reportedBefore = 0;  // failures reported at the last rebuilt()

    void SetUp() override
    {
        ShaderRebuild::SetUp();
        live.checkProgram = NOISESPHERE_BIN;
        startWith(goodVertex, goodFragment);
        ASSERT_TRUE(linked(program.programObj));
        reportedBefore = report.failuresReported;
    }
    // One frame at `now`, and the frames of the same instant until the check
    // it may have started has ended.
    void frame()
    {
        watchShaders(&live, &program, &report, now);
        for (int waited = 0; shaderCheckRunning(live) && waited < 3000; waited++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            watchShaders(&live, &program, &report, now);
        }
        ASSERT_FALSE(shaderCheckRunning(live)) << "a check ran for more than 30 s";
    }
    // Frames every 1/100 s for `seconds`.
    void runFor(double seconds)
    {
        for (double end = now + seconds; now < end; now += 0.01)
            frame();
    }
    // One frame, late enough to be sure of a look at the files.
    void look()
    {
        now += 0.3;
        frame();
    }
    // True when the pair has had a build since the last call: a good one
    // here, or a failed one, which its check reports without building here.
    bool rebuilt()
    {
        bool any = !objectsMade.empty() || report.failuresReported != reportedBefore;
        objectsMade.clear();
        reportedBefore = report.failuresReported;
        return any;
    }
};

struct ChangeCase {
    const char* name;
    std::function<void()> change;
    std::vector<std::string> captions;  // of the rebuild's failures
    bool replaced;
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class WatchedChanges : public ShaderWatch, public testing::WithParamInterface<ChangeCase> {};

TEST_P(WatchedChanges, AreBuiltOnceSoonAfterTheSystemTellsOfThem)
{
    const ChangeCase& c = GetParam();
    runFor(1.0);
    ASSERT_FALSE(rebuilt()) << "rebuilt with no change";
    ASSERT_TRUE(recordedBoxes.empty());

    // Not at the instant of the change: the system's notice is followed up
    // once no other has come for a moment (an editor's save in steps), and
    // then within a tenth of a second.
    GLhandleARB before = program.programObj;
    c.change();
    frame();
    EXPECT_FALSE(rebuilt()) << "rebuilt at the instant of the change, before it settled";
    runFor(0.1);
    EXPECT_TRUE(rebuilt()) << "no rebuild within a tenth of a second";
    EXPECT_EQ(captions(report.rebuildFailures), c.captions);
    EXPECT_EQ(program.programObj != before, c.replaced);

    // Once built, the same files are left alone, broken or not.
    int reported = report.failuresReported;
    runFor(2.0);
    EXPECT_FALSE(rebuilt()) << "rebuilt again with no further change";
    EXPECT_EQ(report.failuresReported, reported);
    EXPECT_EQ(captions(report.rebuildFailures), c.captions) << "the panel's failures changed with no rebuild";
    EXPECT_TRUE(recordedBoxes.empty()) << "a rebuild showed a box";
}

void renameOver(const char* text, const std::string& target)
{
    writeFile("new.tmp", text);
    ASSERT_EQ(std::rename("new.tmp", target.c_str()), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WatchedChanges, testing::Values(
    ChangeCase{"WrittenInPlace", [] { writeFile(fragmentHere, otherFragment); }, {}, true},
    ChangeCase{"BrokenInPlace", [] { writeFile(fragmentHere, badFragment); }, fragmentBrokenReport, false},
    ChangeCase{"RenamedOver", [] { renameOver(otherFragment, fragmentHere); }, {}, true},
    ChangeCase{"CopyRenamedOver",
               [] {
                   // Same text, length and modification time: only the inode tells.
                   fs::copy_file(fragmentHere, "copy.tmp");
                   fs::last_write_time("copy.tmp", fs::last_write_time(fragmentHere));
                   ASSERT_EQ(std::rename("copy.tmp", fragmentHere.c_str()), 0);
               },
               {}, true},
    ChangeCase{"Deleted", [] { std::remove(vertexHere.c_str()); }, fileUnreadReport, false},
    ChangeCase{"Touched",
               [] {
                   fs::last_write_time(vertexHere,
                                       fs::last_write_time(vertexHere) - std::chrono::hours(1));
               },
               {}, true}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });
// clang-format on

TEST_F(ShaderWatch, AFileThatWasMissingIsBuiltOnceItAppears)
{
    std::remove(program.vertexShaderFile.c_str());
    runFor(0.5);
    ASSERT_EQ(captions(report.rebuildFailures), fileUnreadReport);
    ASSERT_TRUE(rebuilt());
    runFor(2.0);
    EXPECT_FALSE(rebuilt()) << "a missing file was tried again";

    writeFile(program.vertexShaderFile, goodVertex);
    GLhandleARB before = program.programObj;
    runFor(0.5);
    EXPECT_TRUE(rebuilt());
    EXPECT_NE(program.programObj, before);
    EXPECT_TRUE(report.rebuildFailures.empty()) << "the failures outlived the good build";
    EXPECT_TRUE(recordedBoxes.empty());
}

TEST_F(ShaderWatch, ABrokenFileReportsItsFailuresOnceForEachChange)
{
    for (const char* broken : {badFragment, "void main() { gl_FragColor = vec4(1.0) + ; }\n"}) {
        int reported = report.failuresReported;
        writeFile(program.fragmentShaderFile, broken);
        runFor(3.0);
        EXPECT_EQ(report.failuresReported - reported, 1) << broken;
        EXPECT_EQ(captions(report.rebuildFailures), fragmentBrokenReport) << broken;
    }
    // Fixed: the fix is built, the failures are gone, and from then on the
    // watch is quiet.
    GLhandleARB before = program.programObj;
    int reported = report.failuresReported;
    writeFile(program.fragmentShaderFile, otherFragment);
    runFor(3.0);
    EXPECT_NE(program.programObj, before);
    EXPECT_TRUE(report.rebuildFailures.empty());
    EXPECT_EQ(report.failuresReported, reported);
    EXPECT_TRUE(recordedBoxes.empty());
}

// The check's lines name a folder with control characters escaped: the
// failures relayed from it keep their kinds as captions, one line each.
TEST_F(ShaderWatch, ACheckedFolderWithControlCharactersKeepsEachFailuresKind)
{
    std::string folder = "odd\x1b]0;title\x07\nname";
    ASSERT_TRUE(fs::create_directory(folder));
    setShaderFolder(&program, folder);
    startWith(goodVertex, goodFragment);
    ASSERT_TRUE(linked(program.programObj));
    reportedBefore = report.failuresReported;

    writePair(program, std::nullopt, badFragment);
    runFor(0.5);
    ASSERT_TRUE(rebuilt());
    EXPECT_EQ(captions(report.rebuildFailures),
              (std::vector<std::string>{"ERROR", "Fragment shader compile error"}));
    for (const ReportedFailure& failure : report.rebuildFailures) {
        ASSERT_EQ(failure.lines.size(), 1u) << testing::PrintToString(failure.lines);
        EXPECT_EQ(failure.lines[0].rfind("odd\\x1b]0;title\\x07\\nname/Tessaglowtest5.", 0), 0u)
            << failure.lines[0];
    }
}

TEST_F(ShaderWatch, ASaveInStepsIsBuiltOnlyOnceItHasSettled)
{
    // An editor truncates the file and writes it some time later. A look
    // falls between the two steps, and sees the truncated file...
    look();
    writeFile(program.fragmentShaderFile, "");
    look();
    EXPECT_FALSE(rebuilt()) << "built at the first look at the change";
    // ...but the file has changed again by the next look, so it waits once more.
    writeFile(program.fragmentShaderFile, otherFragment);
    look();
    EXPECT_FALSE(rebuilt()) << "built while the file was still changing";
    look();
    EXPECT_TRUE(rebuilt());
    EXPECT_TRUE(report.rebuildFailures.empty()) << "the half-written save was built";
    EXPECT_TRUE(linked(program.programObj));
}

// What a change made during start-up, while a box holds the build up, is
// measured against: the files as they were when createShaders read them.
TEST_F(ShaderWatch, AChangeDuringTheStartUpBuildIsNoticed)
{
    writePair(program, goodVertex, std::nullopt);
    printError = [](const char* caption, const char* text) {
        recordBox(caption, text);
        if (recordedBoxes.size() == 1)  // the user fixes the file while the box is up
            writeFile(fragmentHere, goodFragment);
    };
    recordedBoxes.clear();
    createShaders(&program, &report);
    ASSERT_EQ(captions(recordedBoxes), oneFileUnreadBoxes);
    ASSERT_FALSE(linked(program.programObj));

    printError = recordBox;
    recordedBoxes.clear();
    runFor(0.5);
    EXPECT_TRUE(linked(program.programObj));
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_TRUE(report.rebuildFailures.empty());
}

}  // namespace
