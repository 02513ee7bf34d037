// A picture's moment in words: seconds that read back to the very number the
// pictures were drawn at, and a command line that a shell hands back to the
// program word for word, whatever the files are called.
#include <gtest/gtest.h>

#include "output/output.h"

#include "files.h"
#include "launch.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(ExactSeconds, ReadBackToTheSameNumberInTheFewestDigits)
{
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"}, Case{30, "30"}, Case{2.25, "2.25"}, Case{0.1, "0.1"},
                          Case{1e17, "1e+17"}, Case{1234567, "1234567"}, Case{1e-5, "1e-05"}})
        EXPECT_EQ(exactSeconds(c.seconds), c.text);
    for (double seconds : {12.345678912345678, 1.0 / 3.0, 86400.000001, 3e10 + 0.5}) {
        std::string text = exactSeconds(seconds);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), seconds) << text;
    }
    // A float, as the shaders are fed it, read back as the command line
    // reads it: a double, rounded.
    for (float seconds : {6.0f, 0.1f, 11.37f, 1.0f / 3.0f, 123456.79f}) {
        std::string text = exactSeconds(seconds);
        EXPECT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr)), seconds) << text;
        EXPECT_LE(text.size(), 9u + 2u) << text;
    }
}

// The words a POSIX shell makes of the command, each on a line of its own.
std::vector<std::string> shellWords(const std::string& command)
{
    TempFolder dir;
    ProgramRun run = runProgram({"/bin/sh", "-c", "set -- " + command + "; printf '%s\\n' \"$@\""}, dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> words;
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        words.push_back(run.out.substr(start, end - start));
    return words;
}

TEST(MomentCommand, NamesThePairAndTheClocksAsTheShellHandsThemBack)
{
    PictureMoment moment;
    moment.width = 320;
    moment.height = 240;
    moment.clock = 11;
    moment.shaderTime = 6;
    moment.animationClock = 11;
    moment.vertexShader = "my shaders/it's.vert";
    moment.fragmentShader = "$HOME;*.frag";
    EXPECT_EQ(shellWords(momentCommand(moment)),
              (std::vector<std::string>{"noisesphere", "--screenshot", "moment.png", "--size", "320x240",
                                        "--time", "11", "--shader-time", "6", "--vertex",
                                        "my shaders/it's.vert", "--fragment", "$HOME;*.frag"}));

    // The pair by its own names: in a folder, that folder; here, nothing.
    moment.shaderTime = 11;
    moment.animationClock = 9;
    moment.vertexShader = "data/Tessaglowtest5.vert";
    moment.fragmentShader = "data/Tessaglowtest5.frag";
    EXPECT_EQ(
        momentCommand(moment),
        "noisesphere --screenshot moment.png --size 320x240 --time 11 --animation-time 9 --shaders data");
    moment.vertexShader = "Tessaglowtest5.vert";
    moment.fragmentShader = "Tessaglowtest5.frag";
    EXPECT_EQ(momentCommand(moment),
              "noisesphere --screenshot moment.png --size 320x240 --time 11 --animation-time 9");
}

}  // namespace
