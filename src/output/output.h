// Outputs: where frames are drawn (the window or a framebuffer object), the
// one frame, the checked frame, the benchmark, pictures, captures and films,
// and files written whole.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include "scene/scene.h"
#include "shaders/shaders.h"
#include "output/frame_list.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Where frames are drawn, decided once at start-up: the window's back buffer,
// or a framebuffer object of a fixed size (in the hidden window's context, or
// in the one made without a window system).
struct RenderTarget {
    int width = 0, height = 0;     // the drawing area, in pixels
    bool mirrored = false;         // drawn upside down (see framebufferTarget)
    GLFWwindow* window = nullptr;  // the window drawn into; none for a framebuffer object
};

// The window as a target, at its drawing area's size now.
RenderTarget windowTarget(GLFWwindow* window);
// A window target's size as the window has it now, so that a resized window
// is followed; a framebuffer object keeps the size it was made at.
void followWindowSize(RenderTarget* target);
// Makes a framebuffer object of width x height, colour and depth, draws into
// it from now on and describes it in `target`, mirrored, so that its pictures
// are the window's to the last bit. False, said on standard error
// ("noisesphere: cannot draw off screen: ..."), when this GL cannot.
bool framebufferTarget(const GlContext& gl, int width, int height, RenderTarget* target);

// One frame's picture, at `input`'s clock, into `target` at its size:
// cleared, the camera and the scene pass with `program`. The window's loop
// draws the failure panel and P's note over it (off screen the panel has
// nothing to show: the modes drawn there end on a pair that does not build,
// and rebuild none).
void renderFrame(const RenderTarget& target, const FrameInput& input, ShaderProgram* program, Scene* scene);

// The frame at exactly `seconds` after `start` on each of its clocks, time
// fed and the scene moving, as the pictures drawn off screen are drawn; the
// input it was drawn with.
FrameInput drawFrameAt(const RenderTarget& target, const ClockStart& start, double seconds,
                       ShaderProgram* program, Scene* scene);

// What the benchmark is asked for.
struct BenchmarkDesc {
    double seconds = 0.0;     // how long to measure; above 0, a benchmark is asked for
    std::string resultsFile;  // the report as JSON too, unless ""
    bool offScreen = false;   // into a framebuffer object
    int rounds = 1;           // the measured run, `seconds` long, this many times
};

// What the benchmark drew with, for its report, that reports of runs
// elsewhere can be compared with it.
struct BenchmarkSetting {
    std::string context;                       // drawn through: "window", "hidden window", "EGL ..."
    std::vector<std::string> commandLine;      // the program's arguments, its name first
    std::string vertexShader, fragmentShader;  // the pair's files
    double buildSeconds = 0.0;                 // the pair's compile and link at start-up
    double refreshRate = 0.0;                  // the monitor's, in Hz; 0 where unknown
};

// One measured run of the benchmark's rounds.
struct BenchmarkRound {
    double seconds = 0.0;
    std::vector<double> frameSeconds;
    double userSeconds = 0.0, systemSeconds = 0.0;  // the process's CPU time over its frames
};

// The benchmark's measurements: each frame timed from the end of the one
// before it (the buffer swap in the window, the finished frame off screen).
// The first frame's end starts the clock and is not counted; a round that has
// its seconds ends at a frame's end, which starts the next.
struct BenchmarkRun {
    bool started = false;
    std::chrono::steady_clock::time_point firstEnd, lastEnd;
    std::vector<double> frameSeconds;
    std::chrono::system_clock::time_point startedAt;  // the first frame's end, for the report's date
    double userStart = 0.0, systemStart = 0.0;        // the CPU time at this round's start
    std::vector<BenchmarkRound> rounds;               // those measured
};
void timeFrame(BenchmarkRun* run, const BenchmarkDesc& desc);
// The asked-for rounds have been measured.
bool benchmarkOver(const BenchmarkRun& run, const BenchmarkDesc& desc);

// Prints the report of what was drawn into `target` on standard output and
// writes the results file when one is asked for. A window that came out at
// another size than `window` asked for is said on standard error first. False, said on
// standard error, when the benchmark was cut short or the file could not be
// written. Needs the GL context.
bool reportBenchmark(const BenchmarkRun& run, const BenchmarkDesc& desc, const WindowDesc& window,
                     const BenchmarkSetting& setting, const RenderTarget& target);

// The benchmark with --offscreen: frames drawn into `target` on the system's
// steady clock from `start` on, each finished (glFinish) and timed, then the
// report. False, said on standard error, as reportBenchmark.
bool benchmarkOffScreen(const RenderTarget& target, ShaderProgram* program, Scene* scene,
                        const BenchmarkDesc& desc, const WindowDesc& window, const BenchmarkSetting& setting,
                        const ClockStart& start);

// Pictures. The current framebuffer's colour (the window's back buffer, or
// the framebuffer object drawn into), RGB; its rows from the top, or for a
// picture drawn upside down (bottomUp false) as GL keeps them.
std::vector<unsigned char> readPicture(int width, int height, bool bottomUp);
// One text a PNG file carries (a tEXt chunk, or iTXt for text beyond
// ASCII): its keyword and its text.
struct PictureText {
    std::string key, text;
};

// The PNG file of width x height pixels given row by row from the top, each
// pixel `channels` bytes: 3, red, green and blue, or 4, the same and a byte
// left out, with `texts` before its pixels (none in a build with stb's
// encoder, which writes no text). Empty when it cannot be encoded. The one
// encoder of every picture.
std::string encodePicture(const unsigned char* pixels, int width, int height, int channels,
                          const std::vector<PictureText>& texts = {});
// The shader pair's hash (16 hexadecimal digits): which pair drew, over each
// file's length and bytes; an unreadable file, or one that is no regular file,
// counts as empty.
std::string shaderPairHash(const std::string& vertexShader, const std::string& fragmentShader);
// One file's hash in the same way, over its length and bytes alone.
std::string shaderFileHash(const std::string& shader);

// The moment a picture shows, which every picture the program writes
// carries as text: the pair that drew it, and each of its clocks.
struct PictureMoment {
    int width = 0, height = 0;
    std::string vertexShader, fragmentShader;  // as opened
    std::string vertexHash, fragmentHash;      // shaderFileHash of each
    double clock = 0.0;                        // the scene's clock
    float shaderTime = 0.0f;                   // the time fed to the shaders
    float animationClock = 0.0f;               // where the spin and the orbit stand
};
// The moment of the frame just drawn into `target` with `input`: the scene's
// clock from `input`, the other two from `scene`, the files from `program`
// and their hashes as given.
PictureMoment frameMoment(const RenderTarget& target, const FrameInput& input, const Scene& scene,
                          const ShaderProgram& program, const std::string& vertexHash,
                          const std::string& fragmentHash);
// The command line that draws the moment again, as a shell takes it:
// "noisesphere --screenshot moment.png --size 640x480 --time 12.5 ...", with
// --shader-time and --animation-time where those clocks stand apart from
// the scene's, and the pair by --shaders where both files have their own
// names in one folder, else by --vertex and --fragment. The same moment gives
// the same line, so that the picture it draws is the same file.
std::string momentCommand(const PictureMoment& moment);
// The texts a picture of the moment carries: Software (the program and its
// version), then noisesphere:size, :vertex, :vertex-hash, :fragment,
// :fragment-hash, :clock, :shader-time, :animation-time and :command.
std::vector<PictureText> momentTexts(const PictureMoment& moment);
// Seconds as the texts and the command give them: the fewest digits that
// read back (as the command line reads them) to the same double, or for a
// float to the same float.
std::string exactSeconds(double seconds);
std::string exactSeconds(float seconds);

// Saves RGB rows as PNG (or JPEG, for a name that ends so), whole or not at
// all: false, with the file and the
// system's reason on standard error, when it cannot be written; `failure`,
// where given, then holds what was said, less the program's name. A PNG
// carries `texts`; a JPEG carries none.
bool savePicture(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height,
                 std::string* failure = nullptr, const std::vector<PictureText>& texts = {});
// The P key: the picture about to be shown in the window `target`, saved as
// noisesphere-YYYYMMDD-HHMMSS-mmm.png in the working directory, carrying the
// moment's texts. What it said on standard error, less the program's name
// ("saved noisesphere-....png", or why it could not), with `failed` set for
// the latter; "" for a minimised window, which has nothing to save. A saved
// picture is followed on standard error by the command that draws it again
// ("noisesphere: drawn again by: noisesphere --screenshot moment.png ...").
std::string saveWindowPicture(const RenderTarget& target, bool* failed, const PictureMoment& moment);
// Whether a picture named `path` is written as JPEG (.jpg, .jpeg) and whether
// its name is one a picture takes (those and .png), in any case.
bool jpegName(const std::string& path);
bool pictureName(const std::string& path);

// Writes `bytes` to `path` whole or not at all, as savePicture does.
bool saveFile(const std::string& path, const std::string& bytes, std::string* failure = nullptr);

// What the off-screen pictures are asked for: a screenshot, the frame at the
// scene clock's start; or else a capture, `frames` frames into captureFolder
// (made if missing), frame i at the start + i / rate.
struct PictureDesc {
    std::string screenshotFile;  // as PNG or JPEG by its name
    std::string captureFolder;
    int frames = 0;
    double rate = 60.0;      // frames a second of the clock
    FrameList frameList;     // the capture's frames this run draws
    bool resume = false;     // only those missing or not whole
    bool overwrite = false;  // another capture's frames removed first
};

struct FrameSink;

// A capture: the picture description as the command line asked for it, and
// what the run adds to it.
struct CaptureRequest {
    PictureDesc picture;                       // its folder (as given, for messages), frames, rate, range
    std::filesystem::path folder;              // picture.captureFolder, as a path
    int width = 0, height = 0;                 // each frame's size in pixels
    ClockStart start;                          // frame i at each start + i / picture.rate
    std::string vertexHash, fragmentHash;      // each file's, for the frames' texts
    bool progress = false;                     // a progress line on standard error
    std::string vertexShader, fragmentShader;  // the pair's files, which its description names by hash
    FrameSink* sink = nullptr;                 // a film or the stream, instead of the folder
};

// Draws and saves the frames of `r` into its folder, once the folder is known
// to hold nothing of another capture, drawn into `target`.
// False, said on standard error, when the folder is refused or a frame could
// not be drawn or saved.
bool captureFrames(const RenderTarget& target, ShaderProgram* program, Scene* scene, const CaptureRequest& r);

// Draws the screenshot's or the capture's frames into `target` and saves
// them. False, said on standard error, when one could not be drawn or saved.
bool drawOffScreen(const RenderTarget& target, ShaderProgram* program, Scene* scene, const PictureDesc& desc,
                   const ClockStart& start);

// Where --capture's name sends the frames: PNG files into a folder; a film
// that ffmpeg makes, for a name ending in .mp4, .mkv, .webm, .mov or .gif
// (in any case); or, for "-", the YUV4MPEG2 stream on standard output.
enum class CaptureKind { Folder, Film, Stream };
CaptureKind captureKind(const std::string& name);

// The film's or the stream's end of a capture: each frame is handed to it
// in order, from the one worker that takes them off the queue.
struct PlatformFeed;
struct FrameSink {
    int width = 0, height = 0;
    std::string name;                  // the film's name as given, for messages
    bool stream = false;               // the stream on standard output, else a film
    PlatformFeed* ffmpeg = nullptr;    // a film's ffmpeg, its standard input fed, until it has ended
    std::vector<unsigned char> bytes;  // one frame as it is sent
};
// Sends one frame, RGBA rows from the top: to ffmpeg as RGB, or to standard
// output as a YUV4MPEG2 frame. False, with all that is to be said on
// standard error in `failure`, when it could not be sent; a film's ffmpeg has
// then been waited for, and its last lines are in `failure`.
bool sinkFrame(FrameSink* sink, const unsigned char* rgba, std::string* failure);
// Ends a film's ffmpeg: closes its input and waits for it. "" when it ended
// well, else what is to be said, with its last lines.
std::string endFfmpeg(FrameSink* sink);

// Whether a film can be made: its ffmpeg found (NOISESPHERE_FFMPEG, or else
// ffmpeg on PATH). False, said in one line on standard error (what to
// install, and that a folder takes frames without it), when it cannot; true
// for anything but a film. Asked before anything is drawn.
bool filmToolFound(const std::string& captureName);

// Draws the capture `r` (its folderName the film's name, or "-") into
// `target` and sends its frames to ffmpeg, which writes the film under a
// temporary name beside it that is renamed once ffmpeg has ended well, or to
// standard output as a YUV4MPEG2 stream. False, said on standard error, when
// a frame could not be drawn or sent or ffmpeg failed: no film is then left
// under its name or the temporary one.
bool captureFilm(const RenderTarget& target, ShaderProgram* program, Scene* scene, CaptureRequest r);

// ffmpeg's command for a film of `width` x `height` frames at `rate`, read
// as raw RGB from its standard input and written to `output` in the
// container and encoding `film`'s ending asks for.
std::vector<std::string> ffmpegCommand(const std::string& ffmpeg, const std::string& film,
                                       const std::string& output, int width, int height, double rate);
// Whether a film by that name takes H.264 or VP9 in yuv420p, whose chroma
// is halved both ways: such a film needs an even width and height.
bool filmNeedsEvenSides(const std::string& film);

// A frame rate as the fraction a film or stream states: numerator and
// denominator, the rate itself where it is whole, 30000/1001 for 29.97.
struct Fraction {
    long long numerator = 0, denominator = 1;
};
Fraction rateFraction(double rate);

// BT.709 in limited range (Y 16 to 235, Cb and Cr 16 to 240, 128 grey), as
// the YUV4MPEG2 stream carries it.
struct YCbCr {
    unsigned char y, cb, cr;
};
YCbCr limitedBt709(unsigned char r, unsigned char g, unsigned char b);
// The stream's header line: size, rate, progressive, square pixels, 4:4:4.
std::string y4mHeader(int width, int height, double rate);
// One frame of the stream into `out`: "FRAME\n" and the Y, Cb and Cr planes,
// each full size, from RGBA rows given from the top.
void y4mFrame(const unsigned char* rgba, int width, int height, std::vector<unsigned char>* out);

// --check's frame: the built pair drawn once off screen at width x height,
// to its end (glFinish), timed whole and from its GL calls' return (a driver
// such as llvmpipe compiles the program inside the first draw call, once;
// what follows is what every frame costs). A frame whose drawing takes over
// `limit` seconds (0: no limit) is refused with one line on standard error,
// frameTooSlowLine, naming `file`; one still drawing at three times the limit
// ends the process with that line ("more than ..."). Otherwise "a frame
// takes 0.0052 s at 640x480; the first 0.077 s, the driver's compile
// included" on standard output, and true.
struct FrameCheckDesc {
    int width = 0, height = 0;
    double limit = 0.0;
    std::string file;
};
bool checkFrame(const GlContext& gl, ShaderProgram* program, Scene* scene, const FrameCheckDesc& desc);
// "FILE: a frame takes TOOK s at WxH, over the LIMIT s limit".
std::string frameTooSlowLine(const FrameCheckDesc& desc, const std::string& took);
// Seconds as the frame's lines give them: two significant figures, whole
// from 10 up.
std::string frameSecondsText(double seconds);
