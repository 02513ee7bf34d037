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

// The watch, driven by an exact clock that only moves forward (its last look
// is kept from test to test). Its checks run the real program; the clock
// stands still while one runs, as if the driver built the pair at once.
class ShaderWatch : public ShaderRebuild {
protected:
    static double now;
    int reportedBefore = 0;  // failures reported at the last rebuilt()

    void SetUp() override
    {
        ShaderRebuild::SetUp();
        checkProgram = NOISESPHERE_BIN;
        startWith(goodVertex, goodFragment);
        ASSERT_TRUE(linked(programObj));
        reportedBefore = failuresReported;
        now += 10.0;  // well past the last look of any earlier test
    }
    // One frame at `now`, and the frames of the same instant until the check
    // it may have started has ended.
    void frame()
    {
        watchShaders(now);
        for (int waited = 0; shaderCheckRunning() && waited < 3000; waited++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            watchShaders(now);
        }
        ASSERT_FALSE(shaderCheckRunning()) << "a check ran for more than 30 s";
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
        bool any = !objectsMade.empty() || failuresReported != reportedBefore;
        objectsMade.clear();
        reportedBefore = failuresReported;
        return any;
    }
};
double ShaderWatch::now = 0.0;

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
    GLhandleARB before = programObj;
    c.change();
    frame();
    EXPECT_FALSE(rebuilt()) << "rebuilt at the instant of the change, before it settled";
    runFor(0.1);
    EXPECT_TRUE(rebuilt()) << "no rebuild within a tenth of a second";
    EXPECT_EQ(captions(rebuildFailures), c.captions);
    EXPECT_EQ(programObj != before, c.replaced);

    // Once built, the same files are left alone, broken or not.
    int reported = failuresReported;
    runFor(2.0);
    EXPECT_FALSE(rebuilt()) << "rebuilt again with no further change";
    EXPECT_EQ(failuresReported, reported);
    EXPECT_EQ(captions(rebuildFailures), c.captions) << "the panel's failures changed with no rebuild";
    EXPECT_TRUE(recordedBoxes.empty()) << "a rebuild showed a box";
}

void renameOver(const char* text, const char* target)
{
    writeFile("new.tmp", text);
    ASSERT_EQ(std::rename("new.tmp", target), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WatchedChanges, testing::Values(
    ChangeCase{"WrittenInPlace", [] { writeFile(fragmentShaderFile, otherFragment); }, {}, true},
    ChangeCase{"BrokenInPlace", [] { writeFile(fragmentShaderFile, badFragment); }, fragmentBrokenReport, false},
    ChangeCase{"RenamedOver", [] { renameOver(otherFragment, fragmentShaderFile); }, {}, true},
    ChangeCase{"CopyRenamedOver",
               [] {
                   // Same text, length and modification time: only the inode tells.
                   fs::copy_file(fragmentShaderFile, "copy.tmp");
                   fs::last_write_time("copy.tmp", fs::last_write_time(fragmentShaderFile));
                   ASSERT_EQ(std::rename("copy.tmp", fragmentShaderFile), 0);
               },
               {}, true},
    ChangeCase{"Deleted", [] { std::remove(vertexShaderFile); }, fileUnreadReport, false},
    ChangeCase{"Touched",
               [] {
                   fs::last_write_time(vertexShaderFile,
                                       fs::last_write_time(vertexShaderFile) - std::chrono::hours(1));
               },
               {}, true}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });
// clang-format on

TEST_F(ShaderWatch, AFileThatWasMissingIsBuiltOnceItAppears)
{
    std::remove(vertexShaderFile);
    runFor(0.5);
    ASSERT_EQ(captions(rebuildFailures), fileUnreadReport);
    ASSERT_TRUE(rebuilt());
    runFor(2.0);
    EXPECT_FALSE(rebuilt()) << "a missing file was tried again";

    writeFile(vertexShaderFile, goodVertex);
    GLhandleARB before = programObj;
    runFor(0.5);
    EXPECT_TRUE(rebuilt());
    EXPECT_NE(programObj, before);
    EXPECT_TRUE(rebuildFailures.empty()) << "the failures outlived the good build";
    EXPECT_TRUE(recordedBoxes.empty());
}

TEST_F(ShaderWatch, ABrokenFileReportsItsFailuresOnceForEachChange)
{
    for (const char* broken : {badFragment, "void main() { gl_FragColor = vec4(1.0) + ; }\n"}) {
        int reported = failuresReported;
        writeFile(fragmentShaderFile, broken);
        runFor(3.0);
        EXPECT_EQ(failuresReported - reported, 1) << broken;
        EXPECT_EQ(captions(rebuildFailures), fragmentBrokenReport) << broken;
    }
    // Fixed: the fix is built, the failures are gone, and from then on the
    // watch is quiet.
    GLhandleARB before = programObj;
    int reported = failuresReported;
    writeFile(fragmentShaderFile, otherFragment);
    runFor(3.0);
    EXPECT_NE(programObj, before);
    EXPECT_TRUE(rebuildFailures.empty());
    EXPECT_EQ(failuresReported, reported);
    EXPECT_TRUE(recordedBoxes.empty());
}

TEST_F(ShaderWatch, ASaveInStepsIsBuiltOnlyOnceItHasSettled)
{
    // An editor truncates the file and writes it some time later. A look
    // falls between the two steps, and sees the truncated file...
    look();
    writeFile(fragmentShaderFile, "");
    look();
    EXPECT_FALSE(rebuilt()) << "built at the first look at the change";
    // ...but the file has changed again by the next look, so it waits once more.
    writeFile(fragmentShaderFile, otherFragment);
    look();
    EXPECT_FALSE(rebuilt()) << "built while the file was still changing";
    look();
    EXPECT_TRUE(rebuilt());
    EXPECT_TRUE(rebuildFailures.empty()) << "the half-written save was built";
    EXPECT_TRUE(linked(programObj));
}

// What a change made during start-up, while a box holds the build up, is
// measured against: the files as they were when createShaders read them.
TEST_F(ShaderWatch, AChangeDuringTheStartUpBuildIsNoticed)
{
    writePair(goodVertex, std::nullopt);
    programObj = 0;
    printError = [](const char* caption, const char* text) {
        recordBox(caption, text);
        if (recordedBoxes.size() == 1)  // the user fixes the file while the box is up
            writeFile(fragmentShaderFile, goodFragment);
    };
    recordedBoxes.clear();
    createShaders();
    ASSERT_EQ(captions(recordedBoxes), oneFileUnreadBoxes);
    ASSERT_FALSE(linked(programObj));

    printError = recordBox;
    recordedBoxes.clear();
    runFor(0.5);
    EXPECT_TRUE(linked(programObj));
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_TRUE(rebuildFailures.empty());
}

}  // namespace
