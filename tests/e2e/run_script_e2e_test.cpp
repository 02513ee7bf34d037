// scripts/run.sh as a user runs it: from the folder they stand in, which
// keeps the pictures it writes, with the repository's pair unless they name
// another.
#include <gtest/gtest.h>

#include "files.h"
#include "launch.h"
#include "shaderfixtures.h"

#include <filesystem>
#include <string>

namespace {

const std::string runScript = std::string(NOISESPHERE_TEST_DIR) + "/../scripts/run.sh";

TEST(RunScript, WritesPicturesWhereTheCallerStands)
{
    TempFolder here;
    ProgramRun run = runProgram({runScript, "--screenshot", "shot.png", "--headless", "--time", "1"},
                                here.path, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 120.0);
    ASSERT_EQ(run.status, 0) << run.err;
    Screenshot shot = readPng(here / "shot.png");
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);
}

TEST(RunScript, APairTheCallerNamesWinsAndIsNamedAsGiven)
{
    TempFolder here;
    std::filesystem::create_directory(here / "variant");
    writeFile(here / "variant/Tessaglowtest5.vert", goodVertex);
    writeFile(here / "variant/Tessaglowtest5.frag", badFragment);
    ProgramRun run = runProgram({runScript, "--check", "--shaders", "variant"}, here.path,
                                {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 120.0);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("variant/Tessaglowtest5.frag:3:"), std::string::npos) << run.err;
}

}  // namespace
