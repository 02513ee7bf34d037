// The entry-point table, filled through the real driver with chosen
// extensions hidden or entry points taken away, and what start-up and a frame
// do without the shader ones.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "shaderfixtures.h"
#include "shaders/shaders.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Turns the entry-point list into strings. table() expands the same list, so index i means the
// same function in both.
#define ENTRY_NAME(type, name) #name,
const std::vector<std::string> entryNames = {SHADER_ENTRY_POINTS(ENTRY_NAME)};
#undef ENTRY_NAME

// The table's fifteen entries, in the order of entryNames.
std::vector<GLFWglproc> table()
{
// Reads the pointers as they are at the time of the call, so it must be called after the load
// under test.
#define ENTRY(type, name) reinterpret_cast<GLFWglproc>(glfn::name),
    return {SHADER_ENTRY_POINTS(ENTRY)};
#undef ENTRY
}

// The driver's own lookup, minus the names in `taken`, recording every name asked.
std::vector<std::string> taken, asked;
// Stands in for the driver's lookup through lookupEntryPoint. A taken name is still recorded, so a
// test can tell "asked and not found" from "never asked".
GLFWglproc lookupWithoutTaken(const char* name)
{
    asked.push_back(name);
    if (std::find(taken.begin(), taken.end(), name) != taken.end())
        return nullptr;
    return glfwGetProcAddress(name);
}

// The driver's own extension test, minus the names in `hidden`, recording
// every name asked.
std::vector<std::string> hidden, queried;
// Recorded in the order asked and not sorted later, because the order of the two extension queries
// is itself under test.
int extensionSupportedUnlessHidden(const char* name)
{
    queried.push_back(name);
    if (std::find(hidden.begin(), hidden.end(), name) != hidden.end())
        return 0;
    return glfwExtensionSupported(name);
}

// One box covers the whole set: however many names are missing, the tests expect exactly this one.
const Box unavailable{"GL init error", "One or more GL_ARB_shader_objects functions were not found"};

// Leaves the whole table behind for whatever runs next.
void restoreTable()
{
    loadShaderEntryPoints();
}

// Empties the table, as it is at program start.
void emptyTable()
{
// The pointers are globals and restoreTable() leaves them filled, so a test that expects nulls has
// to clear them first.
#define EMPTY(type, name) glfn::name = nullptr;
    SHADER_ENTRY_POINTS(EMPTY)
#undef EMPTY
}

// One way of taking names from the driver. In the shader suite, reported means that a box is
// expected; in the framebuffer suite, that the loader returns false. A lone glActiveTexture is
// taken without a report.
struct MissingCase {
    const char* name;
    std::vector<std::string> missing;
    bool reported;
};

// GoogleTest finds this by its name and the argument's type, and prints the case name in place of
// raw bytes.
void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << c.name;
}

class EntryPoints : public testing::TestWithParam<MissingCase> {
protected:
    WorkingDirectory dir;
    void SetUp() override
    {
        writeFile("Tessaglowtest5.vert", goodVertex);
        writeFile("Tessaglowtest5.frag", goodFragment);
        asked.clear();
        taken = GetParam().missing;
        recordBoxes();
    }
    void TearDown() override { restoreTable(); }
    // The window's context, less the entry points taken.
    GlContext gl{lookupWithoutTaken, glfwExtensionSupported};
    // What each case builds and draws with, fresh.
    ShaderProgram program;
    Scene scene;
    FailureReport report;
};

// The names asked, in any order.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST_P(EntryPoints, EveryNameIsAskedAndStoredAsFound)
{
    const MissingCase& c = GetParam();
    loadExtensions(gl, &report);
    ASSERT_EQ(entryNames.size(), 15u);
    EXPECT_EQ(sorted(asked), sorted(entryNames));
    std::vector<GLFWglproc> entries = table();
    for (size_t i = 0; i < entryNames.size(); i++) {
        bool missing = std::count(c.missing.begin(), c.missing.end(), entryNames[i]) > 0;
        GLFWglproc driver = glfwGetProcAddress(entryNames[i].c_str());
        ASSERT_NE(driver, nullptr) << entryNames[i];
        EXPECT_EQ(entries[i], missing ? nullptr : driver) << entryNames[i];
    }
    EXPECT_EQ(recordedBoxes, c.reported ? std::vector<Box>{unavailable} : std::vector<Box>{});
}

TEST_P(EntryPoints, StartUpAndAFrameCallNothingMissing)
{
    const MissingCase& c = GetParam();
    loadExtensions(gl, &report);
    recordedBoxes.clear();
    createShaders(&program, &report);
    EXPECT_TRUE(recordedBoxes.empty());
    if (c.reported) {
        // The table is not whole: nothing is built.
        EXPECT_EQ(program.programObj, 0u);
        EXPECT_EQ(program.location_gradTexture, -1);
        EXPECT_EQ(program.location_time, -1);
    } else {
        EXPECT_NE(program.programObj, 0u);
        EXPECT_GE(program.location_gradTexture, 0);
        EXPECT_GE(program.location_time, 0);
    }
    // One frame's scene pass: a null entry point called here ends the test.
    setupCamera();
    renderScene(FrameInput{}, &program, &scene);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, EntryPoints, testing::Values(
    MissingCase{"NoneMissing", {}, false},
    MissingCase{"OnlyActiveTexture", {"glActiveTexture"}, false},
    MissingCase{"OnlyShaderSource", {"glShaderSourceARB"}, true},
    MissingCase{"OnlyDeleteObject", {"glDeleteObjectARB"}, true},
    MissingCase{"OnlyUniform4f", {"glUniform4fARB"}, true},
    MissingCase{"SeveralAtOnce",
                {"glCreateProgramObjectARB", "glUseProgramObjectARB", "glUniform1fARB",
                 "glUniform1iARB", "glActiveTexture"},
                true}),
    [](const testing::TestParamInfo<MissingCase>& info) { return info.param.name; });
// clang-format on

// The framebuffer-object part of the table: looked up through the same lookup,
// by its own names only, and whole or not at all.
#define FRAMEBUFFER_NAME(type, name) #name,
// Paired by index with framebufferTable(), as entryNames is with table().
const std::vector<std::string> framebufferNames = {FRAMEBUFFER_ENTRY_POINTS(FRAMEBUFFER_NAME)};
#undef FRAMEBUFFER_NAME

std::vector<GLFWglproc> framebufferTable()
{
#define ENTRY(type, name) reinterpret_cast<GLFWglproc>(glfn::name),
    return {FRAMEBUFFER_ENTRY_POINTS(ENTRY)};
#undef ENTRY
}

class FramebufferEntryPoints : public testing::TestWithParam<MissingCase> {
protected:
    void SetUp() override
    {
        asked.clear();
        taken = GetParam().missing;
    }
    void TearDown() override { loadFramebufferEntryPoints(windowContext()); }
    GlContext gl{lookupWithoutTaken, glfwExtensionSupported};
};

TEST_P(FramebufferEntryPoints, AreLookedUpThroughTheSameSeamAndLoadedWhole)
{
    const MissingCase& c = GetParam();
    EXPECT_EQ(loadFramebufferEntryPoints(gl), !c.reported);
    EXPECT_EQ(sorted(asked), sorted(framebufferNames));
    std::vector<GLFWglproc> entries = framebufferTable();
    for (size_t i = 0; i < framebufferNames.size(); i++) {
        bool missing = std::count(c.missing.begin(), c.missing.end(), framebufferNames[i]) > 0;
        EXPECT_EQ(entries[i], missing ? nullptr : glfwGetProcAddress(framebufferNames[i].c_str()))
            << framebufferNames[i];
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FramebufferEntryPoints, testing::Values(
    MissingCase{"NoneMissing", {}, false},
    MissingCase{"OnlyCheckStatus", {"glCheckFramebufferStatus"}, true},
    MissingCase{"OnlyRenderbufferStorage", {"glRenderbufferStorage"}, true}),
    [](const testing::TestParamInfo<MissingCase>& info) { return info.param.name; });
// clang-format on

const char* const language = "GL_ARB_shading_language_100";
const char* const objects = "GL_ARB_shader_objects";

// The hidden names are what the driver seems to lack; queried and boxes are what loadExtensions
// should then ask and report. An empty boxes list also marks the case where loading goes ahead.
struct QueryCase {
    const char* name;
    std::vector<std::string> hidden;
    std::vector<std::string> queried;
    std::vector<Box> boxes;
};

void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExtensionQueries : public testing::TestWithParam<QueryCase> {
protected:
    void SetUp() override
    {
        emptyTable();
        queried.clear();
        asked.clear();
        taken.clear();
        hidden = GetParam().hidden;
        recordBoxes();
    }
    void TearDown() override { restoreTable(); }
    GlContext gl{lookupWithoutTaken, extensionSupportedUnlessHidden};
    FailureReport report;
};

TEST_P(ExtensionQueries, AMissingExtensionIsReportedAndNothingIsLookedUp)
{
    const QueryCase& c = GetParam();
    loadExtensions(gl, &report);
    EXPECT_EQ(queried, c.queried);
    EXPECT_EQ(recordedBoxes, c.boxes);
    if (c.boxes.empty()) {
        EXPECT_EQ(sorted(asked), sorted(entryNames));
    } else {
        EXPECT_TRUE(asked.empty());
        for (GLFWglproc entry : table())
            EXPECT_EQ(entry, nullptr);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ExtensionQueries, testing::Values(
    QueryCase{"BothOffered", {}, {language, objects}, {}},
    QueryCase{"NoLanguage", {language}, {language},
              {{"GL init error", "GL_ARB_shading_language_100 extension was not found"}}},
    QueryCase{"Neither", {language, objects}, {language},
              {{"GL init error", "GL_ARB_shading_language_100 extension was not found"}}},
    QueryCase{"NoShaderObjects", {objects}, {language, objects},
              {{"GL init error", "GL_ARB_shader_objects extension was not found"}}}),
    [](const testing::TestParamInfo<QueryCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
