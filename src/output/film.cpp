// Films: a capture's frames sent as raw RGB through a pipe to ffmpeg, which
// encodes them into a file named like any other output, or written to
// standard output as the YUV4MPEG2 stream. The film is written under a
// temporary name beside its own and renamed only once ffmpeg has ended well,
// so that it is there whole or not at all.
#include "output/output.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// What is kept of ffmpeg's output: its last lines make a failure's message.
static const std::size_t ffmpegOutputKept = 65536;

// The name's ending, in lower case: ".mp4".
static std::string ending(const std::string& name)
{
    size_t dot = name.rfind('.');
    size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot))
        return "";
    std::string e = name.substr(dot);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

CaptureKind captureKind(const std::string& name)
{
    if (name == "-")
        return CaptureKind::Stream;
    std::string e = ending(name);
    for (const char* film : {".mp4", ".mkv", ".webm", ".mov", ".gif"})
        if (e == film)
            return CaptureKind::Film;
    return CaptureKind::Folder;
}

bool filmNeedsEvenSides(const std::string& film)
{
    return captureKind(film) == CaptureKind::Film && ending(film) != ".gif";
}

std::vector<std::string> ffmpegCommand(const std::string& ffmpeg, const std::string& film,
                                       const std::string& output, int width, int height, double rate)
{
    Fraction f = rateFraction(rate);
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string frameRate = std::to_string(f.numerator) + "/" + std::to_string(f.denominator);
    // clang-format off
    std::vector<std::string> command = {
        ffmpeg, "-loglevel", "error", "-nostdin", "-y",
        "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-r", frameRate, "-i", "-"};
    // RGB to limited-range BT.709, said so in the file, as players take an
    // HD film to be.
    const std::vector<std::string> bt709 = {
        "-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
    // clang-format on
    std::string e = ending(film);
    std::vector<std::string> encoding;
    if (e == ".webm") {
        encoding = {"-c:v", "libvpx-vp9", "-crf", "31", "-b:v", "0", "-row-mt", "1"};
        encoding.insert(encoding.end(), bt709.begin(), bt709.end());
        encoding.insert(encoding.end(), {"-f", "webm"});
    } else if (e == ".gif") {
        // One palette made from all the frames, then each frame drawn with it.
        encoding = {"-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse", "-f", "gif"};
    } else {
        encoding = {"-c:v", "libx264", "-crf", "18"};
        encoding.insert(encoding.end(), bt709.begin(), bt709.end());
        if (e == ".mkv")
            encoding.insert(encoding.end(), {"-f", "matroska"});
        else
            encoding.insert(encoding.end(), {"-movflags", "+faststart", "-f", e == ".mov" ? "mov" : "mp4"});
    }
    command.insert(command.end(), encoding.begin(), encoding.end());
    command.push_back(output);
    return command;
}

// ffmpeg as the environment names it, or the one on PATH; "" when there is
// none, with what was asked for in `asked`.
static std::string ffmpegProgram(std::string* asked)
{
    const char* named = std::getenv("NOISESPHERE_FFMPEG");
    *asked = named && *named ? named : "";
    return platformFindProgram(asked->empty() ? "ffmpeg" : *asked);
}

// Where ffmpeg comes from, for the line that says it is missing.
#ifdef _WIN32
static const char* const ffmpegInstall = "put ffmpeg.exe in a folder on PATH";
#else
static const char* const ffmpegInstall = "install it (Debian: apt install ffmpeg)";
#endif

bool filmToolFound(const std::string& captureName)
{
    if (captureKind(captureName) != CaptureKind::Film)
        return true;
    std::string asked;
    if (!ffmpegProgram(&asked).empty())
        return true;
    if (!asked.empty())
        platformErrorLine(("noisesphere: NOISESPHERE_FFMPEG names '" + shownText(asked) + "'" +
                           ", which is no program that can be run; a film needs ffmpeg, and --capture DIR "
                           "writes PNG frames without it")
                              .c_str());
    else
        platformErrorLine((std::string("noisesphere: a film needs ffmpeg, which is not on PATH: ") +
                           ffmpegInstall +
                           " or name it in NOISESPHERE_FFMPEG; --capture DIR writes PNG frames without it")
                              .c_str());
    return false;
}

// ffmpeg's last lines follow the first line, each written as one.
static bool failed(const std::string& text)
{
    platformErrorLines(text);
    return false;
}

bool captureFilm(const RenderTarget& target, ShaderProgram* program, Scene* scene, CaptureRequest r)
{
    FrameSink sink;
    sink.width = r.width;
    sink.height = r.height;
    sink.name = r.picture.captureFolder;
    sink.stream = captureKind(r.picture.captureFolder) == CaptureKind::Stream;
    r.sink = &sink;
    std::string reason;
    if (sink.stream) {
        std::string header = y4mHeader(r.width, r.height, r.picture.rate);
        if (!platformOutputBytes(header.data(), header.size(), &reason))
            return failed("noisesphere: cannot write the stream to standard output: " + reason);
        return captureFrames(target, program, scene, r);
    }

    std::string asked, ffmpeg = ffmpegProgram(&asked);
    if (ffmpeg.empty())
        return filmToolFound(r.picture.captureFolder);
    fs::path film(r.picture.captureFolder);
    std::string temporary;
    if (!platformMakeNewFile(film.parent_path().string(), &temporary, &reason))
        return failed("noisesphere: cannot write " + shownText(r.picture.captureFolder) + ": " + reason);
    std::error_code error;
    sink.ffmpeg = platformStartFeed(
        ffmpegCommand(ffmpeg, r.picture.captureFolder, temporary, r.width, r.height, r.picture.rate),
        ffmpegOutputKept, &reason);
    if (!sink.ffmpeg) {
        fs::remove(temporary, error);
        platformTemporaryDone(temporary.c_str());
        return failed("noisesphere: cannot start " + shownText(ffmpeg) + ": " + reason);
    }

    bool drawn = captureFrames(target, program, scene, r);
    // A frame that could not be sent has ended ffmpeg already, and said so.
    std::string failure = sink.ffmpeg ? endFfmpeg(&sink) : "";
    if (drawn && failure.empty()) {
        fs::rename(temporary, film, error);
        if (error)
            failure =
                "noisesphere: cannot write " + shownText(r.picture.captureFolder) + ": " + error.message();
    }
    if (!drawn || !failure.empty())
        fs::remove(temporary, error);
    platformTemporaryDone(temporary.c_str());
    return failure.empty() ? drawn : failed(failure);
}
