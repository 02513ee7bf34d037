// Live editing in-process, with the real driver: what a rebuild keeps and
// replaces, when the watch rebuilds (the clock handed to it is exact here),
// and that many rebuilds leave no GL object and no memory behind.
#include <gtest/gtest.h>

#include "boxcaptions.h"
#include "shaderfixtures.h"
#include "scene/scene.h"
#include "shaders/shaders.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// AddressSanitizer's count of the heap in use (GCC ships no header for it).
#ifdef __SANITIZE_ADDRESS__
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace fs = std::filesystem;

// The pair that replaces goodVertex/goodFragment: another text, both uniforms.
const char* const otherFragment = "uniform sampler2D gradTexture;\n"
                                  "varying float shade;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_FragColor = texture2D(gradTexture, vec2(0.25)) * shade;\n"
                                  "}\n";
// Links, but the linker drops the unused "time".
const char* const timelessVertex = "void main() { gl_Position = ftransform(); }\n";
const char* const timelessFragment = "uniform sampler2D gradTexture;\n"
                                     "void main() { gl_FragColor = texture2D(gradTexture, vec2(0.5)); }\n";

std::vector<std::string> captions(const std::vector<Box>& boxes)
{
    std::vector<std::string> out;
    for (const Box& b : boxes)
        out.push_back(b.first);
    return out;
}

// Every shader and program object made since the last clear, by name, seen
// through the entry-point table the program itself calls. Room for the leak
// test's is made beforehand, so that recording them takes no heap.
std::vector<GLhandleARB> objectsMade;
PFNGLCREATESHADEROBJECTARBPROC realCreateShader = nullptr;
PFNGLCREATEPROGRAMOBJECTARBPROC realCreateProgram = nullptr;

GLhandleARB APIENTRY recordShader(GLenum type)
{
    GLhandleARB name = realCreateShader(type);
    objectsMade.push_back(name);
    return name;
}

GLhandleARB APIENTRY recordProgram()
{
    GLhandleARB name = realCreateProgram();
    objectsMade.push_back(name);
    return name;
}

// GL's own view of an object, asked through entry points the program never uses.
bool objectExists(GLhandleARB name)
{
    static auto isShader = reinterpret_cast<PFNGLISSHADERPROC>(glfwGetProcAddress("glIsShader"));
    static auto isProgram = reinterpret_cast<PFNGLISPROGRAMPROC>(glfwGetProcAddress("glIsProgram"));
    return isShader(name) || isProgram(name);
}

bool linked(GLhandleARB program)
{
    GLint status = 0;
    glfn::glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    return status != 0;
}

// Objects made since the last clear that GL still holds.
std::set<GLhandleARB> liveObjectsMade()
{
    std::set<GLhandleARB> live;
    for (GLhandleARB name : objectsMade)
        if (objectExists(name))
            live.insert(name);
    return live;
}

// Bytes of heap in use. Under AddressSanitizer the heap is its own, which
// mallinfo2 does not see.
long long heapInUse()
{
#ifdef __SANITIZE_ADDRESS__
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    return static_cast<long long>(mallinfo2().uordblks);
#endif
}

void writePair(const std::optional<std::string>& vert, const std::optional<std::string>& frag)
{
    if (vert)
        writeFile(vertexShaderFile, *vert);
    else
        std::remove(vertexShaderFile);
    if (frag)
        writeFile(fragmentShaderFile, *frag);
    else
        std::remove(fragmentShaderFile);
}

class ShaderRebuild : public testing::Test {
protected:
    WorkingDirectory dir;

    void SetUp() override
    {
        lookupEntryPoint = glfwGetProcAddress;
        printError = recordBox;
        loadExtensions();
        ASSERT_TRUE(shaderObjectsLoaded());
        realCreateShader = glfn::glCreateShaderObjectARB;
        realCreateProgram = glfn::glCreateProgramObjectARB;
        glfn::glCreateShaderObjectARB = recordShader;
        glfn::glCreateProgramObjectARB = recordProgram;
    }
    void TearDown() override
    {
        glfn::glCreateShaderObjectARB = realCreateShader;
        glfn::glCreateProgramObjectARB = realCreateProgram;
    }
    // The start-up build from this pair, with its boxes then forgotten.
    void startWith(const std::optional<std::string>& vert, const std::optional<std::string>& frag)
    {
        writePair(vert, frag);
        programObj = 0;
        createShaders();
        recordedBoxes.clear();
        rebuildFailures.clear();
        objectsMade.clear();
    }
};

struct RebuildCase {
    const char* name;
    std::optional<std::string> startVert, startFrag;  // nullopt: no such file
    std::optional<std::string> vert, frag;            // the pair rebuilt from
    std::vector<Box> boxes;                           // an empty text: GL's info log
    bool replaced;
};

void PrintTo(const RebuildCase& c, std::ostream* os)
{
    *os << c.name;
}

class RebuildCases : public ShaderRebuild, public testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildCases, ReplacesTheProgramOnlyWhenItLinksWithBothUniforms)
{
    const RebuildCase& c = GetParam();
    startWith(c.startVert, c.startFrag);
    GLhandleARB before = programObj;
    GLint gradTextureBefore = location_gradTexture, timeBefore = location_time;
    ASSERT_NE(before, 0u);

    writePair(c.vert, c.frag);
    rebuildShaders();

    // The failures of the start-up build, in its order, but no box: they are
    // kept for the panel. Compile and link logs are GL's own, so only their
    // captions are compared.
    EXPECT_TRUE(recordedBoxes.empty()) << "a rebuild showed a box";
    std::vector<Box> expected = c.boxes;
    for (size_t i = 0; i < expected.size() && i < rebuildFailures.size(); i++)
        if (expected[i].second.empty())
            expected[i].second = rebuildFailures[i].second;
    EXPECT_EQ(rebuildFailures, expected) << testing::PrintToString(captions(rebuildFailures));

    // A rebuild makes one program and its two stages; of these, and of the
    // objects it replaced, exactly the program in use and its stages are left.
    ASSERT_EQ(objectsMade.size(), 3u);
    std::set<GLhandleARB> made(objectsMade.begin(), objectsMade.end());
    std::set<GLhandleARB> live = liveObjectsMade();
    if (c.replaced) {
        EXPECT_NE(programObj, before);
        EXPECT_TRUE(made.count(programObj));
        EXPECT_EQ(live, made) << "objects of the new program were deleted";
        EXPECT_FALSE(objectExists(before)) << "the replaced program was not deleted";
        EXPECT_TRUE(linked(programObj));
        EXPECT_GE(location_gradTexture, 0);
        EXPECT_GE(location_time, 0);
    } else {
        EXPECT_EQ(programObj, before);
        EXPECT_TRUE(objectExists(before)) << "the program in use was deleted";
        EXPECT_TRUE(live.empty()) << live.size() << " objects of the failed build are left";
        EXPECT_EQ(location_gradTexture, gradTextureBefore);
        EXPECT_EQ(location_time, timeBefore);
    }
}

const Box fragmentError{"Fragment shader compile error", ""};
const Box linkError{"Program object linking error", ""};

// A pair missing at start-up leaves a program that never linked: a good
// rebuild replaces it, a failed one leaves it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RebuildCases, testing::Values(
    RebuildCase{"GoodPairReplacesGoodPair", goodVertex, goodFragment, goodVertex, otherFragment, {}, true},
    RebuildCase{"SameTextIsBuiltAgain", goodVertex, goodFragment, goodVertex, goodFragment, {}, true},
    RebuildCase{"CompileErrorKeepsTheProgram", goodVertex, goodFragment, goodVertex, badFragment,
                {fragmentError, linkError, gradTextureMissing, timeMissing}, false},
    RebuildCase{"LostUniformKeepsTheProgram", goodVertex, goodFragment, timelessVertex, timelessFragment,
                {timeMissing}, false},
    RebuildCase{"MissingFileKeepsTheProgram", goodVertex, goodFragment, std::nullopt, goodFragment,
                {openError, linkError, gradTextureMissing, timeMissing}, false},
    RebuildCase{"GoodPairReplacesAStartUpThatNeverLinked", std::nullopt, std::nullopt, goodVertex,
                goodFragment, {}, true},
    RebuildCase{"FailureKeepsAStartUpThatNeverLinked", std::nullopt, std::nullopt, goodVertex,
                badFragment, {fragmentError, linkError, gradTextureMissing, timeMissing}, false}),
    [](const testing::TestParamInfo<RebuildCase>& info) { return info.param.name; });
// clang-format on

// The watch, driven by an exact clock that only moves forward (its last look
// is kept from test to test).
class ShaderWatch : public ShaderRebuild {
protected:
    static double now;

    void SetUp() override
    {
        ShaderRebuild::SetUp();
        startWith(goodVertex, goodFragment);
        ASSERT_TRUE(linked(programObj));
        now += 10.0;  // well past the last look of any earlier test
    }
    // Frames every 1/100 s for `seconds`.
    void runFor(double seconds)
    {
        for (double end = now + seconds; now < end; now += 0.01)
            watchShaders(now);
    }
    // One frame, late enough to be sure of a look at the files.
    void look()
    {
        now += 0.3;
        watchShaders(now);
    }
    // True when a program has been built (good or not) since the last call.
    bool rebuilt()
    {
        bool any = !objectsMade.empty();
        objectsMade.clear();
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

TEST_P(WatchedChanges, AreBuiltOnceWithinHalfASecond)
{
    const ChangeCase& c = GetParam();
    runFor(1.0);
    ASSERT_FALSE(rebuilt()) << "rebuilt with no change";
    ASSERT_TRUE(recordedBoxes.empty());

    // Not at once: the files are looked at a few times a second, and a
    // change is built once it has settled for one look.
    GLhandleARB before = programObj;
    c.change();
    runFor(0.15);
    EXPECT_FALSE(rebuilt()) << "rebuilt within 0.15 s: are the files looked at every frame?";
    runFor(0.35);
    EXPECT_TRUE(rebuilt()) << "no rebuild within half a second";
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
    ChangeCase{"BrokenInPlace", [] { writeFile(fragmentShaderFile, badFragment); }, fragmentBrokenBoxes, false},
    ChangeCase{"RenamedOver", [] { renameOver(otherFragment, fragmentShaderFile); }, {}, true},
    ChangeCase{"CopyRenamedOver",
               [] {
                   // Same text, length and modification time: only the inode tells.
                   fs::copy_file(fragmentShaderFile, "copy.tmp");
                   fs::last_write_time("copy.tmp", fs::last_write_time(fragmentShaderFile));
                   ASSERT_EQ(std::rename("copy.tmp", fragmentShaderFile), 0);
               },
               {}, true},
    ChangeCase{"Deleted", [] { std::remove(vertexShaderFile); }, oneFileUnreadBoxes, false},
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
    ASSERT_EQ(captions(rebuildFailures), oneFileUnreadBoxes);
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
        EXPECT_EQ(failuresReported - reported, 4) << broken;
        EXPECT_EQ(captions(rebuildFailures), fragmentBrokenBoxes) << broken;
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

// The time feed runs on across a rebuild: on, the new program gets the clock
// from the next frame; off, it gets the value the old one stood at.
TEST_F(ShaderRebuild, TheNextFrameFeedsTheNewProgramWhereTheTimeStood)
{
    static double clock = 0;
    auto timeIn = [](GLhandleARB program) {
        static auto getUniformfv =
            reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(glfwGetProcAddress("glGetUniformfvARB"));
        float value = -1;
        getUniformfv(program, location_time, &value);
        return value;
    };
    startWith(goodVertex, goodFragment);
    readClock = [] { return clock; };
    animateObject = GL_TRUE;

    updateTime = GL_TRUE;
    clock = 7;
    renderScene();
    updateTime = GL_FALSE;
    clock = 9;
    renderScene();
    writePair(goodVertex, otherFragment);
    GLhandleARB before = programObj;
    rebuildShaders();
    ASSERT_NE(programObj, before);
    clock = 11;
    renderScene();
    EXPECT_FLOAT_EQ(timeIn(programObj), 7.0f) << "a rebuild while the feed was off moved the time";

    // And again once the feed is back on.
    updateTime = GL_TRUE;
    writePair(goodVertex, goodFragment);
    rebuildShaders();
    clock = 13;
    renderScene();
    EXPECT_FLOAT_EQ(timeIn(programObj), 13.0f);
    readClock = glfwGetTime;
}

// 1,000 rebuilds, good and broken by turns, from real files. GL is asked
// whether any object made on the way is still there besides the program in
// use and its stages, and the heap in use must stay flat. With
// Mesa llvmpipe, objects left behind cost about 6 KB for a failed build and
// 1.1 MB for a linked one; what the heap grows by when nothing is left is the
// driver's table of names (which it never hands out twice), some 10-20 bytes
// a rebuild.
TEST_F(ShaderRebuild, AThousandRebuildsLeaveNoObjectAndNoMemory)
{
    startWith(goodVertex, goodFragment);
    printError = [](const char*, const char*) {};
    auto rebuildTimes = [](int n) {
        for (int i = 0; i < n; i++) {
            writePair(goodVertex, i % 2 ? badFragment : (i % 4 ? otherFragment : goodFragment));
            rebuildShaders();
        }
    };
    rebuildTimes(100);  // the driver's own caches fill up first
    objectsMade.clear();
    objectsMade.reserve(3000);
    long long heapBefore = heapInUse();
    rebuildTimes(1000);
    long long growth = heapInUse() - heapBefore;

    std::set<GLhandleARB> live = liveObjectsMade();
    EXPECT_EQ(live.size(), 3u) << "of " << objectsMade.size() << " objects made";
    EXPECT_TRUE(live.count(programObj));
    EXPECT_TRUE(linked(programObj));
    RecordProperty("heap_growth_bytes", std::to_string(growth));
    EXPECT_LT(growth, 256 * 1024) << "heap grew by " << growth << " bytes over 1,000 rebuilds";
}

}  // namespace
