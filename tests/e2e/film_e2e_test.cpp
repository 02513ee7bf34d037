// Films and the stream from the real binary, read back by the real ffmpeg
// and ffprobe: each container's encoding, frame count, size and rate; the
// first frame against the PNG capture's; the YUV4MPEG2 stream through a
// pipe, and a reader that goes away; ffmpeg failing, killed or missing,
// which leaves no film and no temporary.
#include <gtest/gtest.h>

#include "shaderfixtures.h"
#include "files.h"
#include "launch.h"
#include "xserver.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A short capture of the pair in `dir`/pair to `name` (a film, "-", or a
// folder), `args` in place of the defaults they name.
std::vector<std::string> filmCommand(const TempFolder& dir, const std::string& name,
                                     std::map<std::string, std::string> args = {})
{
    // These defaults keep a run short: twelve frames at 24 a second make half a second of film.
    // Tests count on them, so a change to the size or the frame count also changes what EachFilm
    // expects of ffprobe.
    std::map<std::string, std::string> all = {{"--size", "160x120"},
                                              {"--frames", "12"},
                                              {"--fps", "24"},
                                              {"--time", "1"},
                                              {"--shaders", dir / "pair"}};
    // Replaces the default of the same name or adds a new option, so no option reaches the program
    // twice.
    for (const auto& [option, value] : args)
        all[option] = value;
    std::vector<std::string> command = {"--capture", name};
    for (const auto& [option, value] : all)
        command.insert(command.end(), {option, value});
    return linuxBuild(command);
}

// What ffprobe says of a file's first video stream, its frames counted.
std::map<std::string, std::string> probe(const std::string& file, const std::string& workdir)
{
    // With -count_frames ffprobe decodes the stream and reports the number as nb_read_frames, so
    // the count doesn't rest on what the container's header claims.
    ProgramRun run =
        runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames", "-of",
                    "default=noprint_wrappers=1", file},
                   workdir);
    std::map<std::string, std::string> fields;
    // Each output line becomes one entry: "width=160\n" gives fields["width"] = "160". If ffprobe
    // fails and prints nothing the map stays empty, and the caller's lookups then yield empty
    // strings that match no expected value.
    std::regex line("([a-z_]+)=([^\n]*)\n");
    for (auto m = std::sregex_iterator(run.out.begin(), run.out.end(), line); m != std::sregex_iterator();
         ++m)
        fields[(*m)[1]] = (*m)[2];
    return fields;
}

// A command line as sh reads it back.
std::string shellWords(const std::vector<std::string>& words)
{
    // Single quotes keep spaces and dollar signs literal, so no word may itself hold a single
    // quote. The space after the last word lets a caller append a pipe or a redirection directly.
    std::string line;
    for (const std::string& word : words)
        line += "'" + word + "' ";
    return line;
}

// The mean difference per channel of two pictures of one size, in levels.
double meanDifference(const Screenshot& a, const Screenshot& b)
{
    // Each 8-bit channel becomes an int before the subtraction, so that 3 - 5 gives -2 and not a
    // huge unsigned number. The loop runs over a's pixels and indexes b with them, which is why
    // callers check the size first. Two one-pixel pictures that differ by 3 in one channel give 3
    // / 3 = 1.
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        for (int shift : {0, 8, 16})
            sum += std::abs(int((a.pixels[i] >> shift) & 255) - int((b.pixels[i] >> shift) & 255));
    return sum / (3.0 * double(a.pixels.size()));
}

// The worst single channel of any pixel, where a mean would let one badly wrong pixel vanish among
// thousands of good ones. Like meanDifference, it needs two pictures of one size.
int largestDifference(const Screenshot& a, const Screenshot& b)
{
    int most = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        for (int shift : {0, 8, 16})
            most = std::max(most,
                            std::abs(int((a.pixels[i] >> shift) & 255) - int((b.pixels[i] >> shift) & 255)));
    return most;
}

// Row y takes row height - 1 - y: of 120 rows, row 0 gets row 119. It reads from p and not from
// the copy, whose upper rows are already overwritten by the time the lower half is filled.
Screenshot flipped(const Screenshot& p)
{
    Screenshot f = p;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            f.pixels[size_t(y) * p.width + x] = p.at(x, p.height - 1 - y);
    return f;
}

// Gives each test its own folder, with the shader pair in "pair" and an empty "out" for the film.
// Since the test puts nothing else into "out", listing it shows at once whether a film or a
// temporary was left.
class Film : public testing::Test {
protected:
    TempFolder dir;
    void SetUp() override
    {
        startPrivateXServer();
        fs::create_directory(dir / "pair");
        fs::create_directory(dir / "out");
        copyShaderPair(dir / "pair");
    }
    // The first frame of a film or stream, decoded by ffmpeg as limited-range
    // BT.709, as a PNG picture.
    Screenshot firstFrame(const std::string& file)
    {
        // The -y matters because a test may call this twice, and both calls write first.png.
        // -update 1 lets ffmpeg write one picture to a name without a number pattern.
        ProgramRun run = runProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", file, "-vf",
                                     "scale=in_color_matrix=bt709:in_range=tv", "-frames:v", "1", "-update",
                                     "1", dir / "first.png"},
                                    dir.path);
        // An ASSERT can't be used in a function that returns a value, so a failure here is
        // recorded and the code goes on to read the PNG. Callers therefore assert the width before
        // they compare pixels.
        EXPECT_EQ(run.status, 0) << run.err;
        return readPng(dir / "first.png");
    }
};

// One container: the film's ending with its dot, the --fps text, and what ffprobe must report. The
// rate is ffprobe's fraction, so 29.97 is expected as 2997/100.
struct FilmCase {
    const char* name;
    const char* fps;
    const char *codec, *pixelFormat, *rate;
};

// GoogleTest finds this by its name and argument type, and prints the ending in place of the
// struct's raw bytes.
void PrintTo(const FilmCase& c, std::ostream* os)
{
    *os << c.name;
}

class EachFilm : public Film, public testing::WithParamInterface<FilmCase> {};

TEST_P(EachFilm, HasItsEncodingAndExactlyTheFramesAndRateAsked)
{
    const FilmCase& c = GetParam();
    // The path is relative to dir.path, the working directory of both the program and ffprobe.
    std::string film = std::string("out/film") + c.name;
    ProgramRun run = runProgram(filmCommand(dir, film, {{"--fps", c.fps}}), dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    // Standard error is captured here and not a terminal, so even the progress line must be
    // absent.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{std::string("film") + c.name})
        << "a temporary was left beside the film";
    std::map<std::string, std::string> found = probe(film, dir.path);
    EXPECT_EQ(found["codec_name"], c.codec);
    EXPECT_EQ(found["pix_fmt"], c.pixelFormat);
    EXPECT_EQ(found["width"], "160");
    EXPECT_EQ(found["height"], "120");
    EXPECT_EQ(found["nb_read_frames"], "12");
    EXPECT_EQ(found["r_frame_rate"], c.rate);
}

// GIF keeps each frame's delay in hundredths of a second: 25 a second is
// exact there, 24 is not.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Containers, EachFilm, testing::Values(
    FilmCase{".mp4", "24", "h264", "yuv420p", "24/1"},
    FilmCase{".MOV", "30", "h264", "yuv420p", "30/1"},
    FilmCase{".mkv", "29.97", "h264", "yuv420p", "2997/100"},
    FilmCase{".webm", "24", "vp9", "yuv420p", "24/1"},
    FilmCase{".gif", "25", "gif", "bgra", "25/1"}),
    [](const testing::TestParamInfo<FilmCase>& info) { return std::string(info.param.name + 1); });
// clang-format on

TEST_F(Film, FirstFramesAreTheCapturesTopRowFirst)
{
    // A name without a film's ending makes a folder of numbered PNG frames. All three captures in
    // this test keep the default --time and --size, so their first frames show the same picture.
    ProgramRun frames = runProgram(filmCommand(dir, "frames", {{"--frames", "2"}}), dir.path);
    ASSERT_EQ(frames.status, 0) << frames.err;
    Screenshot png = readPng(dir / "frames/frame-00000.png");
    // The comparisons below index one picture by the other's pixel count, so a wrong size has to
    // end the test here.
    ASSERT_EQ(png.width, 160);

    // The stream loses only the rounding of its conversion.
    ProgramRun stream = runProgram(filmCommand(dir, "-", {{"--frames", "2"}}), dir.path);
    ASSERT_EQ(stream.status, 0) << stream.err;
    writeFile(dir / "stream.y4m", stream.out);
    Screenshot fromStream = firstFrame(dir / "stream.y4m");
    ASSERT_EQ(fromStream.width, 160);
    EXPECT_LE(largestDifference(fromStream, png), 3);

    // H.264 at CRF 18 loses a little more, far less than a picture upside
    // down differs by.
    ProgramRun film = runProgram(filmCommand(dir, "out/film.mp4", {{"--frames", "2"}}), dir.path);
    ASSERT_EQ(film.status, 0) << film.err;
    Screenshot fromFilm = firstFrame(dir / "out/film.mp4");
    ASSERT_EQ(fromFilm.width, 160);
    // The limit of 6 alone would also accept a flipped film if the picture looked much the same
    // both ways up. The ratio rules that out: with a difference of 2, the flipped picture must
    // differ by more than 4.
    double difference = meanDifference(fromFilm, png), upsideDown = meanDifference(fromFilm, flipped(png));
    EXPECT_LT(difference, 6.0);
    EXPECT_GT(upsideDown, 2 * difference) << difference;
}

TEST_F(Film, StreamIsReadThroughAPipeByFfprobeAndByX264)
{
    // tee keeps a copy of the very bytes ffprobe reads, for the checks of the header and length
    // below. The shell returns ffprobe's status, the last in the pipe, so a stream cut short shows
    // in the frame count instead.
    ProgramRun run =
        runProgram({"sh", "-c",
                    shellWords(filmCommand(dir, "-", {{"--fps", "29.97"}, {"--size", "90x50"}})) +
                        "| tee stream.y4m | ffprobe -v error -count_frames -show_entries "
                        "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames -of compact -"},
                   dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "stream|codec_name=rawvideo|width=90|height=50|pix_fmt=yuv444p|r_frame_rate=2997/100|"
                       "nb_read_frames=12\n");
    std::string header = "YUV4MPEG2 W90 H50 F2997:100 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
    std::string bytes = fileText(dir / "stream.y4m");
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // Each frame is the 6 bytes of "FRAME\n" and three full planes of 90 * 50 = 4500 bytes, 13506
    // in all; twelve make 162072 after the header. A missing or extra byte anywhere changes the
    // sum.
    EXPECT_EQ(bytes.size(), header.size() + 12 * (6 + 3 * 90 * 50));
    EXPECT_EQ(bytes.substr(header.size(), 6), "FRAME\n");

    // x264 reads it as its own input, 4:4:4.
    ProgramRun x264 = runProgram(
        {"x264", "--demuxer", "y4m", "--output-csp", "i444", "-o", "stream.264", "stream.y4m"}, dir.path);
    EXPECT_EQ(x264.status, 0) << x264.err;
    EXPECT_TRUE(std::regex_search(x264.err, std::regex("encoded 12 frames"))) << x264.err;
}

TEST_F(Film, StreamWhoseReaderGoesAwayEndsWithOneLine)
{
    auto start = std::chrono::steady_clock::now();
    // Without pipefail the status would be head's 0 and not the program's. head leaves after 1000
    // bytes, well inside the first frame of 3 * 160 * 120 = 57600, while the program still has
    // nearly all its frames to write.
    ProgramRun run =
        runProgram({"bash", "-c",
                    "set -o pipefail; " + shellWords(filmCommand(dir, "-", {{"--frames", "100000"}})) +
                        "2>err.txt | head -c 1000 >/dev/null"},
                   dir.path, {}, 30);
    // A program killed by SIGPIPE would give 128 + 13 = 141; a status of 1 shows that it saw the
    // failed write and ended by itself.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fileText(dir / "err.txt"),
              "noisesphere: cannot write the stream to standard output: Broken pipe\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A stand-in for ffmpeg, a shell script: `body` after reading a little of
// its input.
std::string standIn(const TempFolder& dir, const std::string& body)
{
    std::string path = dir / "ffmpeg-stand-in";
    writeFile(path, "#!/bin/sh\nhead -c 100000 >/dev/null\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST_F(Film, FailingFfmpegLeavesNoFilmAndShowsItsLastLines)
{
    std::string failing = standIn(dir, "for i in $(seq 30); do echo \"error $i\" >&2; done\nexit 3\n");
    ProgramRun run =
        runProgram(filmCommand(dir, "out/film.mp4"), dir.path, {{"NOISESPHERE_FFMPEG", failing}});
    EXPECT_EQ(run.status, 1);
    // The script writes 30 lines and only the last 20 are to be shown, errors 11 to 30, each
    // indented under the message.
    std::string lines;
    for (int i = 11; i <= 30; i++)
        lines += "\n  error " + std::to_string(i);
    EXPECT_EQ(run.err,
              "noisesphere: ffmpeg failed (exit status 3); out/film.mp4 was not written; its last lines:" +
                  lines + "\n");
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{});

    // One that dies of a signal, having said nothing.
    std::string dying = standIn(dir, "kill -KILL $$\n");
    // $$ is the script's own process number, so the shell dies of signal 9 and leaves no exit
    // status. As it wrote nothing, the message ends without the part about last lines.
    run = runProgram(filmCommand(dir, "out/film.mp4"), dir.path, {{"NOISESPHERE_FFMPEG", dying}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "noisesphere: ffmpeg was ended (signal 9); out/film.mp4 was not written\n");
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{});
}

TEST_F(Film, KilledFfmpegLeavesNoFilmAndNoTemporary)
{
    // The real ffmpeg, its process number written down as it starts.
    std::string real = standIn(dir, "");
    // standIn is called for its path and its execute permission; its text is replaced, since its
    // head would swallow the start of the film's input. exec keeps the process number, so the one
    // written down is that of ffmpeg itself.
    writeFile(real, "#!/bin/sh\necho $$ > \"" + dir / "ffmpeg.pid" + "\"\nexec ffmpeg \"$@\"\n");
    // Launched without waiting, so that the test can act while the film is being made; the large
    // frame count keeps it from finishing first.
    pid_t pid =
        launchProgram(filmCommand(dir, "out/film.mp4", {{"--frames", "100000"}, {"--size", "320x240"}}),
                      dir.path, {{"NOISESPHERE_FFMPEG", real}}, "/dev/null", dir / "err.txt");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::string> names;
    // The listing is taken before the time is checked, so names holds the latest one however the
    // loop ends.
    while ((names = filesIn(dir / "out")).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Has to stop the test when nothing appeared, because names[0] is read next.
    ASSERT_EQ(names.size(), 1u) << "no temporary beside the film";
    EXPECT_TRUE(std::regex_match(names[0], std::regex("\\.noisesphere-[A-Za-z0-9]{6}\\.partial")))
        << names[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // into the frames
    kill(std::stoi(fileText(dir / "ffmpeg.pid")), SIGKILL);

    // Only ffmpeg was killed: the program must notice, remove the temporary and exit by itself
    // with 1.
    EXPECT_EQ(waitForExit(pid, 30), 1);
    // The optional first part allows for a progress line, begun with a carriage return, ahead of
    // the message.
    EXPECT_TRUE(std::regex_match(
        fileText(dir / "err.txt"),
        std::regex(
            "(\r[^\n]*\n)?noisesphere: ffmpeg was ended \\(signal 9\\); out/film.mp4 was not written\n")))
        << fileText(dir / "err.txt");
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{});
}

TEST_F(Film, WithoutFfmpegSaysWhatToInstallBeforeDrawing)
{
    const std::string missing =
        "noisesphere: a film needs ffmpeg, which is not on PATH: install it (Debian: apt install ffmpeg) or "
        "name it in NOISESPHERE_FFMPEG; --capture DIR writes PNG frames without it\n";
    // No display either: a program that went on to draw would say it has none.
    std::map<std::string, std::string> env = {
        {"PATH", dir / "nowhere"}, {"NOISESPHERE_FFMPEG", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    ProgramRun run = runProgram(filmCommand(dir, "out/film.webm"), dir.path, env);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, missing);

    // A folder usually carries execute permission too, so a check of that bit alone would take it
    // for a program.
    env["NOISESPHERE_FFMPEG"] = dir / "pair";  // a folder
    run = runProgram(filmCommand(dir, "out/film.webm"), dir.path, env);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "noisesphere: NOISESPHERE_FFMPEG names '" + dir / "pair" +
                           "', which is no program that can be run; a film needs ffmpeg, and --capture DIR "
                           "writes PNG frames without it\n");
    EXPECT_EQ(filesIn(dir / "out"), std::vector<std::string>{});
}

TEST_F(Film, ShowsItsProgressOnATerminal)
{
    // script runs the command on a pseudo-terminal, which the progress line needs; -e hands back
    // the command's exit status and -q drops script's own messages.
    ProgramRun run = runProgram(
        {"script", "-qec", shellWords(filmCommand(dir, "out/film.mp4", {{"--frames", "40"}})), "/dev/null"},
        dir.path);
    ASSERT_EQ(run.status, 0) << run.out;
    // Each update starts with a carriage return and redraws the same line, and may end in spaces
    // that cover a longer one before it. The time left is optional until the last update, which
    // must read 40/40 and 0 s. The terminal turns the final newline into "\r\n".
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("(\rframe [0-9]+/40 \xC2\xB7 [0-9.]+ frames/s( \xC2\xB7 [0-9]+ s left)? *)*"
                            "\rframe 40/40 \xC2\xB7 [0-9.]+ frames/s \xC2\xB7 0 s left *\r\n")))
        << run.out;
}

}  // namespace
