// What a rebuild keeps and replaces, in-process with the real driver: the
// program whenever the new pair links (a missing uniform is a warning, and
// never fed), one report for each mistake, the time fed to it on the next
// frame, and that many rebuilds leave no GL object and no memory behind.
#include "shaderrebuild.h"

#include <malloc.h>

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

// Links, but the linker drops the unused "time".
const char* const timelessVertex = "void main() { gl_Position = ftransform(); }\n";
const char* const timelessFragment = "uniform sampler2D gradTexture;\n"
                                     "void main() { gl_FragColor = texture2D(gradTexture, vec2(0.5)); }\n";

// GL's own view of an object, asked through entry points the program never uses.
bool objectExists(GLhandleARB name)
{
    static auto isShader = reinterpret_cast<PFNGLISSHADERPROC>(glfwGetProcAddress("glIsShader"));
    static auto isProgram = reinterpret_cast<PFNGLISPROGRAMPROC>(glfwGetProcAddress("glIsProgram"));
    return isShader(name) || isProgram(name);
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

// One failure a rebuild reports: its caption, whether it is a warning, and
// its line on standard error (empty: GL's log, which is not compared).
struct Reported {
    std::string caption;
    bool warning;
    std::string line;
    bool operator==(const Reported& o) const
    {
        return caption == o.caption && warning == o.warning && line == o.line;
    }
};

void PrintTo(const Reported& r, std::ostream* os)
{
    *os << (r.warning ? "warning " : "") << r.caption << " [" << r.line << "]";
}

struct RebuildCase {
    const char* name;
    std::optional<std::string> startVert, startFrag;  // nullopt: no such file
    std::optional<std::string> vert, frag;            // the pair rebuilt from
    std::vector<Reported> reports;
    bool replaced;
    bool timeFound;  // the new program has "time" (when it replaced the old one)
};

void PrintTo(const RebuildCase& c, std::ostream* os)
{
    *os << c.name;
}

class RebuildCases : public ShaderRebuild, public testing::WithParamInterface<RebuildCase> {};

TEST_P(RebuildCases, ReplacesTheProgramWhenItLinks)
{
    const RebuildCase& c = GetParam();
    startWith(c.startVert, c.startFrag);
    GLhandleARB before = program.programObj;
    GLint gradTextureBefore = program.location_gradTexture, timeBefore = program.location_time;
    ASSERT_NE(before, 0u);

    writePair(program, c.vert, c.frag);
    rebuildShaders(&program, &report);

    // One report for each mistake, no box: they are kept for the panel.
    // Compile and link logs are GL's own, so only their captions are
    // compared.
    EXPECT_TRUE(recordedBoxes.empty()) << "a rebuild showed a box";
    std::vector<Reported> reported;
    for (size_t i = 0; i < report.rebuildFailures.size(); i++) {
        const ReportedFailure& f = report.rebuildFailures[i];
        ASSERT_FALSE(f.lines.empty()) << f.caption;
        bool ownWords = i < c.reports.size() && !c.reports[i].line.empty();
        reported.push_back({f.caption, f.warning, ownWords ? f.lines[0] : ""});
    }
    EXPECT_EQ(reported, c.reports);

    // A rebuild makes one program and its two stages; of these, and of the
    // objects it replaced, exactly the program in use and its stages are left.
    ASSERT_EQ(objectsMade.size(), 3u);
    std::set<GLhandleARB> made(objectsMade.begin(), objectsMade.end());
    std::set<GLhandleARB> live = liveObjectsMade();
    if (c.replaced) {
        EXPECT_NE(program.programObj, before);
        EXPECT_TRUE(made.count(program.programObj));
        EXPECT_EQ(live, made) << "objects of the new program were deleted";
        EXPECT_FALSE(objectExists(before)) << "the replaced program was not deleted";
        EXPECT_TRUE(linked(program.programObj));
        EXPECT_GE(program.location_gradTexture, 0);
        if (c.timeFound)
            EXPECT_GE(program.location_time, 0);
        else
            EXPECT_EQ(program.location_time, -1) << "a uniform the program lacks has a location to be fed at";
    } else {
        EXPECT_EQ(program.programObj, before);
        EXPECT_TRUE(objectExists(before)) << "the program in use was deleted";
        EXPECT_TRUE(live.empty()) << live.size() << " objects of the failed build are left";
        EXPECT_EQ(program.location_gradTexture, gradTextureBefore);
        EXPECT_EQ(program.location_time, timeBefore);
    }
}

// Compiles, but a stage without main() does not link.
const char* const mainlessVertex = "uniform float time;\nfloat shade() { return time; }\n";

const Reported fragmentError{"Fragment shader compile error", false, ""};
const Reported linkError{"Program object linking error", false, ""};
const Reported vertexUnread{"ERROR", false, "Tessaglowtest5.vert: ERROR: Cannot open shader file!"};
const Reported timeWarning{"Binding error", true,
                           "noisesphere: warning: Binding error: Failed to locate uniform variable 'time'."};

// A pair missing at start-up leaves a program that never linked: a good
// rebuild replaces it, a failed one leaves it.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RebuildCases, testing::Values(
    RebuildCase{"GoodPairReplacesGoodPair", goodVertex, goodFragment, goodVertex, otherFragment, {}, true, true},
    RebuildCase{"SameTextIsBuiltAgain", goodVertex, goodFragment, goodVertex, goodFragment, {}, true, true},
    RebuildCase{"CompileErrorKeepsTheProgram", goodVertex, goodFragment, goodVertex, badFragment,
                {fragmentError}, false, true},
    RebuildCase{"LostUniformIsAWarningAndTheProgramIsUsed", goodVertex, goodFragment, timelessVertex,
                timelessFragment, {timeWarning}, true, false},
    RebuildCase{"LinkErrorIsReportedWithoutTheUniforms", goodVertex, goodFragment, mainlessVertex,
                goodFragment, {linkError}, false, true},
    RebuildCase{"MissingFileKeepsTheProgram", goodVertex, goodFragment, std::nullopt, goodFragment,
                {vertexUnread}, false, true},
    RebuildCase{"GoodPairReplacesAStartUpThatNeverLinked", std::nullopt, std::nullopt, goodVertex,
                goodFragment, {}, true, true},
    RebuildCase{"FailureKeepsAStartUpThatNeverLinked", std::nullopt, std::nullopt, goodVertex,
                badFragment, {fragmentError}, false, true}),
    [](const testing::TestParamInfo<RebuildCase>& info) { return info.param.name; });
// clang-format on

// The time feed runs on across a rebuild: on, the new program gets the clock
// from the next frame; off, it gets the value the old one stood at.
TEST_F(ShaderRebuild, TheNextFrameFeedsTheNewProgramWhereTheTimeStood)
{
    auto timeIn = [this](GLhandleARB programObj) {
        static auto getUniformfv =
            reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(glfwGetProcAddress("glGetUniformfvARB"));
        float value = -1;
        getUniformfv(programObj, program.location_time, &value);
        return value;
    };
    startWith(goodVertex, goodFragment);
    FrameInput input;
    Scene scene;

    input.clock = 7;
    renderScene(input, &program, &scene);
    input.updateTime = GL_FALSE;
    input.clock = 9;
    renderScene(input, &program, &scene);
    writePair(program, goodVertex, otherFragment);
    GLhandleARB before = program.programObj;
    rebuildShaders(&program, &report);
    ASSERT_NE(program.programObj, before);
    input.clock = 11;
    renderScene(input, &program, &scene);
    EXPECT_FLOAT_EQ(timeIn(program.programObj), 7.0f) << "a rebuild while the feed was off moved the time";

    // And again once the feed is back on.
    input.updateTime = GL_TRUE;
    writePair(program, goodVertex, goodFragment);
    rebuildShaders(&program, &report);
    input.clock = 13;
    renderScene(input, &program, &scene);
    EXPECT_FLOAT_EQ(timeIn(program.programObj), 13.0f);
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
    auto rebuildTimes = [this](int n) {
        for (int i = 0; i < n; i++) {
            writePair(program, goodVertex, i % 2 ? badFragment : (i % 4 ? otherFragment : goodFragment));
            rebuildShaders(&program, &report);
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
    EXPECT_TRUE(live.count(program.programObj));
    EXPECT_TRUE(linked(program.programObj));
    RecordProperty("heap_growth_bytes", std::to_string(growth));
    EXPECT_LT(growth, 256 * 1024) << "heap grew by " << growth << " bytes over 1,000 rebuilds";
}

}  // namespace
