// The Windows build's films under Wine: ffmpeg.exe found on PATH and fed
// the frames through a pipe, as a stand-in (ffmpeg_stand_in.cpp, built by
// scripts/test-windows.sh and named in NOISESPHERE_FFMPEG_STAND_IN) records
// them; a failing one leaves no film; none at all is said before drawing;
// the stream goes to standard output in binary.
//
// Run by scripts/test-windows.sh (see windowsprogram.h).
#include <gtest/gtest.h>

#include "windowsprogram.h"
#include "shaderfixtures.h"
#include "files.h"
#include "launch.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string standIn = [] {
    const char* path = std::getenv("NOISESPHERE_FFMPEG_STAND_IN");
    return path ? std::string(path) : std::string();
}();

// The Windows build run to its end under Wine in `dir`, with `env` added.
ProgramRun runIn(const fs::path& dir, const std::vector<std::string>& args,
                 std::map<std::string, std::string> env)
{
    std::vector<std::string> command = {"wine", windowsExe};
    command.insert(command.end(), args.begin(), args.end());
    env.emplace("WINEDEBUG", "-all");
    env.emplace("TMPDIR", wineTemporaryFolder());
    ProgramRun run = runProgram(command, dir.string(), env, 120.0);
    // The runtime writes messages with Windows line ends; standard output
    // carries the stream's bytes, as they are.
    run.err = std::regex_replace(run.err, std::regex("\r\n"), "\n");
    return run;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The frames of a PNG capture as raw RGB, one after another.
std::string rgbFrames(const fs::path& folder, int frames)
{
    std::string bytes;
    for (int i = 0; i < frames; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", i);
        Screenshot frame = readPng((folder / name).string());
        for (std::uint32_t pixel : frame.pixels)
            bytes += {char(pixel >> 16), char(pixel >> 8), char(pixel)};
    }
    return bytes;
}

TEST_F(WindowsProgram, FilmIsSentToFfmpegExeOnPathThroughAPipe)
{
    ASSERT_FALSE(standIn.empty())
        << "NOISESPHERE_FFMPEG_STAND_IN names no stand-in: run scripts/test-windows.sh";
    TempFolder dir;
    copyShaderPair(dir.path);
    fs::create_directory(dir / "bin");
    fs::copy_file(standIn, dir / "bin/ffmpeg.exe");
    // Wine adds WINEPATH to the Windows programs' PATH; Z: is the root.
    std::map<std::string, std::string> onPath = {
        {"WINEPATH", "Z:" + std::regex_replace(dir / "bin", std::regex("/"), "\\")}};
    std::vector<std::string> capture = {"--size", "64x48", "--frames", "3", "--fps", "12", "--time", "2"};
    auto args = [&](const std::string& name) {
        std::vector<std::string> all = {"--capture", name};
        all.insert(all.end(), capture.begin(), capture.end());
        return all;
    };

    ProgramRun film = runIn(dir.path, args("film.mp4"), onPath);
    ASSERT_EQ(film.status, 0) << film.err;
    EXPECT_EQ(film.err, "");
    EXPECT_EQ(fileText(dir / "film.mp4"), "a film") << "the temporary was not renamed to the film";
    std::vector<std::string> sent =
        lines(std::regex_replace(fileText(dir / "stand-in-args.txt"), std::regex("\r"), ""));
    ASSERT_GT(sent.size(), 16u);
    EXPECT_TRUE(std::regex_search(sent.front(), std::regex("[\\\\/]bin[\\\\/]ffmpeg\\.exe$")))
        << sent.front();
    std::vector<std::string> input(sent.begin() + 1, sent.begin() + 16);
    EXPECT_EQ(input,
              (std::vector<std::string>{"-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt",
                                        "rgb24", "-s", "64x48", "-r", "12/1", "-i", "-", "-c:v"}));
    EXPECT_TRUE(std::regex_match(sent.back(), std::regex("(.*[\\\\/])?\\.noisesphere-[a-z0-9]{6}\\.partial")))
        << sent.back();

    // The bytes sent are the capture's frames, top row first, as RGB.
    ProgramRun frames = runIn(dir.path, args("frames"), {});
    ASSERT_EQ(frames.status, 0) << frames.err;
    std::string raw = fileText(dir / "stand-in-input.raw");
    EXPECT_EQ(raw.size(), 3u * 64 * 48 * 3);
    EXPECT_TRUE(raw == rgbFrames(dir / "frames", 3)) << "the frames sent differ from the capture's";

    // A failing ffmpeg.exe: no film, and its last lines said.
    std::map<std::string, std::string> failing = onPath;
    failing["NOISESPHERE_STAND_IN_FAILS"] = "1";
    ProgramRun failed = runIn(dir.path, args("other.mp4"), failing);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "noisesphere: ffmpeg failed (exit status 4); other.mp4 was not written; its last lines:\n"
              "  first\n  second\n  third\n");

    // None on PATH: said before anything is drawn.
    ProgramRun missing = runIn(dir.path, args("third.mp4"), {});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "noisesphere: a film needs ffmpeg, which is not on PATH: put ffmpeg.exe in a folder on "
              "PATH or name it in NOISESPHERE_FFMPEG; --capture DIR writes PNG frames without it\n");

    // The stream, on a redirected standard output: its bytes as they are,
    // no line end turned.
    ProgramRun stream = runIn(dir.path, args("-"), {});
    EXPECT_EQ(stream.status, 0) << stream.err;
    std::string header = "YUV4MPEG2 W64 H48 F12:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
    EXPECT_EQ(stream.out.substr(0, header.size()), header);
    EXPECT_EQ(stream.out.size(), header.size() + 3 * (6 + 3 * 64 * 48));

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Tessaglowtest5.frag", "Tessaglowtest5.vert", "bin", "film.mp4",
                                              "frames", "stand-in-args.txt", "stand-in-input.raw"}))
        << "a temporary or a failed film was left";
}

}  // namespace
