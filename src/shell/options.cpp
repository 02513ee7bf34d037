// The command line: options declared with CLI11, read before any window is
// opened. The line's shape (unknown options, stray arguments, missing values,
// what needs or excludes what) is checked here first, so that every message
// speaks in the program's own words; CLI11 then reads the values through the
// checks each option was given.
#include "shell/shell.h"

#include "platform/platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

bool forScripts(const Options& options)
{
    return options.benchmark.seconds > 0 || offScreen(options) || options.check;
}

ClockStart clockStart(const Options& options)
{
    double scene = options.startSeconds;
    return {scene, options.shaderSeconds >= 0 ? options.shaderSeconds : scene,
            options.animationSeconds >= 0 ? options.animationSeconds : scene};
}

bool offScreen(const Options& options)
{
    return !options.picture.screenshotFile.empty() || !options.picture.captureFolder.empty() ||
           options.benchmark.offScreen;
}

static std::string inQuotes(const std::string& text)
{
    return "'" + shownText(text) + "'";
}

// Each side of --size: X11's coordinates are 16-bit, signed.
static const int largestSide = 32767;

// WxH in whole pixels (the x in either case), each side from 1 to
// largestSide, or a video format's name; false for anything else.
static bool readSize(const std::string& text, int* width, int* height)
{
    static const struct {
        const char* name;
        int width, height;
    } named[] = {{"720p", 1280, 720},
                 {"1080p", 1920, 1080},
                 {"1440p", 2560, 1440},
                 {"2160p", 3840, 2160},
                 {"4k", 3840, 2160}};
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (const auto& n : named)
        if (lower == n.name) {
            *width = n.width;
            *height = n.height;
            return true;
        }
    static const std::regex form(R"(([0-9]{1,9})x([0-9]{1,9}))");
    std::smatch m;
    if (!std::regex_match(lower, m, form))
        return false;
    *width = std::stoi(m[1].str());
    *height = std::stoi(m[2].str());
    return *width >= 1 && *height >= 1 && *width <= largestSide && *height <= largestSide;
}

// A number written in decimal, as "12", "+3", "-1", "12.5", ".5" or "1e3"
// (whole numbers only when `whole`): no hexadecimal, no "inf" or "nan", and a
// leading 0 is no octal. Finite, or false.
static bool readDecimal(const std::string& text, bool whole, double* value)
{
    static const std::regex real(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
    static const std::regex integer(R"([+-]?[0-9]+)");
    if (!std::regex_match(text, whole ? integer : real))
        return false;
    // Only the digits checked above reach strtod, in the "C" locale the
    // program keeps, so its decimal point is the full stop.
    *value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(*value);
}

// What a value must be, in the words of the messages: checked after the
// line's shape, so it sees neither an empty value nor an option.
static CLI::Validator valueCheck(std::string expected, std::function<bool(const std::string&)> accepts)
{
    return CLI::Validator(
        [expected, accepts](std::string& text) {
            return accepts(text) ? std::string() : "expected " + expected + ", not " + inQuotes(text);
        },
        "");
}

static const double noLimit = 1e300;

// A number's range, from `least` (itself allowed or not) up to `most`.
struct NumberRange {
    const char* what;  // "seconds", "a number of frames", ...
    double least;
    bool leastAllowed;
    double most;
    bool whole;
};

static std::string rangeWords(const NumberRange& range)
{
    // "a number of frames" becomes "a whole number of frames".
    std::string words = range.what;
    if (range.whole)
        words.insert(2, "whole ");
    char least[32];
    std::snprintf(least, sizeof least, "%g", range.least);
    words += range.leastAllowed ? std::string(" from ") + least + " up" : std::string(" above ") + least;
    if (range.most < noLimit)
        words += ", at most " + std::to_string((long long)range.most);
    return words;
}

// The options that read a value of their own kind. Each refuses an empty
// value and one that looks like an option (see lineError), then what its own
// check refuses.
static CLI::Option* addText(CLI::App& app, const char* name, std::string& text, const char* typeName,
                            const char* help)
{
    return app.add_option(name, text, help)->type_name(typeName);
}

static CLI::Option* addFolder(CLI::App& app, const char* name, std::string& folder, const char* help)
{
    return addText(app, name, folder, "DIR", help);
}

// A folder that must be there already.
static CLI::Option* addExistingFolder(CLI::App& app, const char* name, std::string& folder, const char* help)
{
    return addFolder(app, name, folder, help)
        ->check(CLI::Validator(
            [](std::string& text) {
                std::error_code error;
                if (!std::filesystem::exists(text, error))
                    return "no folder " + inQuotes(text);
                return std::filesystem::is_directory(text, error)
                           ? std::string()
                           : inQuotes(text) + " is not a folder (--vertex and --fragment name a file)";
            },
            ""));
}

static CLI::Option* addFile(CLI::App& app, const char* name, std::string& file, const char* help)
{
    return addText(app, name, file, "FILE", help);
}

// A picture's file, whose name says its format.
// A picture's name says its format; but what is there already and is no
// regular file takes PNG whatever its name (a device, FIFO or socket, or one
// of the program's own streams, /dev/stdout), or is refused as a folder
// before the work, as a folder's name is.
static bool pictureTarget(const std::string& path)
{
    namespace fs = std::filesystem;
    if (pictureName(path))
        return true;
    std::error_code error;
    if (platformWrittenAsIs(path.c_str()) || fs::is_directory(path, error))
        return true;
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

static CLI::Option* addPicture(CLI::App& app, const char* name, std::string& file, const char* help)
{
    return addFile(app, name, file, help)
        ->check(valueCheck("a name ending in .png, .jpg or .jpeg", pictureTarget));
}

template <class Number>
static CLI::Option* addNumber(CLI::App& app, const char* name, Number& value, const char* typeName,
                              const NumberRange& range, const char* help)
{
    CLI::Option* option = app.add_option_function<std::string>(
        name,
        [&value](const std::string& text) {
            double read = 0;
            readDecimal(text, std::is_integral<Number>::value, &read);
            value = Number(read);
        },
        help);
    return option->type_name(typeName)->check(valueCheck(rangeWords(range), [range](const std::string& text) {
        double read = 0;
        if (!readDecimal(text, range.whole, &read))
            return false;
        return (read > range.least || (range.leastAllowed && read == range.least)) && read <= range.most;
    }));
}

static const char* const footer =
    R"(--headless works with --screenshot, --capture, --check or --benchmark with
--offscreen. With --benchmark, --screenshot, --capture or --check failures
go to standard error, not to a box. Status: 0 done, 1 failed, 2 a bad
command line.

Examples:
  noisesphere --shaders data            the window; edit data/*.frag live
  noisesphere --size 1280x720 --vsync   a larger window, held to the refresh
  noisesphere --fullscreen --time 12.5  full screen, the clock from 12.5 s
  noisesphere --vertex data/Tessaglowtest5.vert --fragment lava.frag
  noisesphere --screenshot m.png --time 11 --shader-time 6 --animation-time 9
  noisesphere --screenshot shot.png --time 3 --size 4k
  noisesphere --headless --screenshot shot.jpg      no X or Wayland used
  noisesphere --capture frames --frames 120 --fps 30  frames/frame-00000.png
  noisesphere --capture frames --frames 120 --resume  the frames missing
  noisesphere --capture frames --frames 120 --overwrite
  noisesphere --capture frames --frames 600 --frame-range 0-299  one part
  noisesphere --capture film.mp4 --duration 10 --fps 30   through ffmpeg
  noisesphere --capture - --frames 300 | ffmpeg -i - film.webm
  noisesphere --benchmark 5 --rounds 3 --offscreen --results run.json
  noisesphere --check --shaders data --frame-limit 0.25

PNG pictures carry their moment as text, with the command that draws them
again. Keys: A/S time feed on/off, Z/X animation on/off, P saves the
picture, F1 hides/shows the failure panel, ESC quits; Space pauses and
resumes the clock, Right/Left step it 1/60 s while paused, Home takes it
to 0. The full reference, with the benchmark's report: man noisesphere
)";

// The help's width, and where the options' descriptions start.
static const size_t helpWidth = 80;
static const size_t helpColumn = 24;

// `text` in lines of at most helpWidth, each but the first indented to
// helpColumn; the first starts at `used`.
static std::string wrapped(const std::string& text, size_t used)
{
    std::string out, line;
    size_t start = used;
    auto flush = [&] {
        out += line + "\n";
        line.clear();
        start = helpColumn;
        out += std::string(helpColumn, ' ');
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && start + line.size() + 1 + word.size() > helpWidth)
            flush();
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

static std::string optionNames(const CLI::Option* option)
{
    std::string names;
    for (const std::string& s : option->get_snames())
        names += "-" + s + ", ";
    for (const std::string& l : option->get_lnames())
        names += "--" + l + ", ";
    return names.substr(0, names.size() - 2);
}

static std::string namesOf(const std::set<CLI::Option*>& set, const std::vector<CLI::Option*>& order)
{
    std::string names;
    for (CLI::Option* option : order)
        if (set.count(option))
            names += (names.empty() ? "" : ", ") + option->get_name();
    return names;
}

// An option that excludes others is a mode of its own (or, as --fullscreen,
// a way of drawing): one that needs it works within it, "with --capture only".
// One that needs a plain option needs it, "needs --frames".
static bool modeLike(const CLI::Option* option)
{
    return !option->get_excludes().empty();
}

// An option that needs one of others, which CLI11's needs (all of them)
// cannot say: a capture needs its length, --frames or --duration.
struct NeedsOneOf {
    CLI::Option* option;
    std::vector<CLI::Option*> any;
};

static std::string oneOfNames(const NeedsOneOf& need)
{
    std::string names;
    for (size_t i = 0; i < need.any.size(); i++)
        names += (i == 0 ? "" : i + 1 == need.any.size() ? " or " : ", ") + need.any[i]->get_name();
    return names;
}

// Each option's constraints in words, a line each.
static std::vector<std::string> constraintLines(CLI::Option* option, const std::vector<CLI::Option*>& order,
                                                const std::vector<NeedsOneOf>& oneOf)
{
    std::set<CLI::Option*> within, needs;
    for (CLI::Option* needed : option->get_needs())
        (modeLike(needed) ? within : needs).insert(needed);
    std::vector<std::string> lines;
    if (!within.empty())
        lines.push_back("with " + namesOf(within, order) + " only");
    if (!needs.empty())
        lines.push_back("needs " + namesOf(needs, order));
    for (const NeedsOneOf& need : oneOf)
        if (need.option == option)
            lines.push_back("needs " + oneOfNames(need));
    if (!option->get_excludes().empty())
        lines.push_back("not with " + namesOf(option->get_excludes(), order));
    return lines;
}

static std::string helpText(CLI::App& app, const std::vector<NeedsOneOf>& oneOf)
{
    std::vector<CLI::Option*> order = app.get_options();
    std::string text = app.get_description() + "\nUsage: noisesphere [OPTIONS]\n\nOptions:\n";
    for (CLI::Option* option : order) {
        std::string head = "  " + optionNames(option);
        if (option->get_items_expected_max() != 0)
            head += " " + option->get_type_name();
        text += head;
        if (head.size() + 1 >= helpColumn)
            text += "\n" + std::string(helpColumn, ' ');
        else
            text += std::string(helpColumn - head.size(), ' ');
        text += wrapped(option->get_description(), helpColumn);
        for (const std::string& line : constraintLines(option, order, oneOf))
            text += std::string(helpColumn, ' ') + wrapped(line, helpColumn);
    }
    return text + "\n" + footer;
}

// The first fault in the line's shape, in words ("--Size: unknown option"),
// or "" when there is none: an argument that is no option, an unknown option,
// a value missing, empty or looking like an option (starting with "-" and no
// number), an option given twice, one without what it needs or with what it
// excludes. An option's value is the next argument or follows "=".
static std::string lineError(CLI::App& app, const std::vector<std::string>& args,
                             const std::vector<NeedsOneOf>& oneOf)
{
    std::vector<std::pair<CLI::Option*, size_t>> given;  // each option and its place, in order
    auto isGiven = [&given](CLI::Option* option) {
        for (const auto& g : given)
            if (g.first == option)
                return true;
        return false;
    };
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-' || arg == "--")
            return inQuotes(arg) + ": unexpected argument (each value follows its option)";
        size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
        std::string name = arg.substr(0, equals);
        CLI::Option* option = app.get_option_no_throw(name);
        if (!option)
            return shownText(name) + ": unknown option";
        if (isGiven(option))
            return option->get_name() + ": given twice";
        given.emplace_back(option, i);
        if (option->get_items_expected_max() == 0) {
            if (equals != std::string::npos)
                return option->get_name() + ": takes no value";
            continue;
        }
        std::string expected = option->get_name() + ": expected " + option->get_type_name();
        if (equals == std::string::npos && i + 1 == args.size())
            return expected + " after it";
        const std::string& value = equals == std::string::npos ? args[++i] : arg.substr(equals + 1);
        double number = 0;
        if (value.empty())
            return expected + ", not an empty value";
        bool standardOutput = value == "-" && option->get_name() == "--capture";
        if (value[0] == '-' && !readDecimal(value, false, &number) && !standardOutput)
            return expected + ", not the option " + inQuotes(value);
    }
    for (size_t k = 0; k < given.size(); k++) {
        CLI::Option* option = given[k].first;
        for (CLI::Option* needed : option->get_needs())
            if (!isGiven(needed))
                return option->get_name() + (modeLike(needed) ? ": with " + needed->get_name() + " only"
                                                              : ": needs " + needed->get_name());
        for (const NeedsOneOf& need : oneOf)
            if (need.option == option && std::none_of(need.any.begin(), need.any.end(), isGiven))
                return option->get_name() + ": needs " + oneOfNames(need);
        // An exclusion is said at the later of the two.
        for (size_t j = 0; j < k; j++)
            if (option->get_excludes().count(given[j].first))
                return option->get_name() + ": not with " + given[j].first->get_name();
    }
    return "";
}

// What a film or the stream cannot take, in words ("--resume: not with a
// film ..."); "" when the line asks for nothing of the kind.
static std::string filmRefusal(const Options& asked, const std::string& size, bool rangeGiven)
{
    CaptureKind kind = captureKind(asked.picture.captureFolder);
    if (asked.picture.captureFolder.empty() || kind == CaptureKind::Folder)
        return "";
    std::string what = kind == CaptureKind::Film ? "a film" : "the stream";
    if (rangeGiven)
        return "--frame-range: not with " + what +
               " (it is made in one run; a capture into a folder is split)";
    if (asked.picture.resume)
        return "--resume: not with " + what + " (it is made in one run; a capture into a folder is resumed)";
    if (asked.picture.overwrite)
        return "--overwrite: not with " + what +
               (kind == CaptureKind::Film ? " (it replaces the file of its name)" : "");
    if (filmNeedsEvenSides(asked.picture.captureFolder) &&
        (asked.window.width % 2 != 0 || asked.window.height % 2 != 0))
        return "--size: " + inQuotes(asked.picture.captureFolder) +
               " is encoded in yuv420p, which needs an even width "
               "and height, not " +
               (size.empty() ? "640x480" : size);
    return "";
}

static int badCommandLine(const std::string& what)
{
    platformErrorLine(("noisesphere: " + what).c_str());
    platformErrorLine("Try 'noisesphere --help' for more information.");
    return 2;
}

// Help and the version go to standard output, which may fail (a full disk,
// a closed pipe): said on standard error, status 1.
static int answer(const std::string& text)
{
    std::string reason;
    if (platformOutput(text.c_str(), &reason))
        return 0;
    platformErrorLine(("noisesphere: cannot write to standard output: " + reason).c_str());
    return 1;
}

std::optional<int> readCommandLine(int argc, char** argv, Options* asked)
{
    Options& options = *asked;
    CLI::App app("A sphere shaded with animated 4D Perlin noise, drawn by a GLSL shader pair.",
                 "noisesphere");
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", "noisesphere " NOISESPHERE_VERSION, "Print the version and exit");

    std::string size;
    addExistingFolder(app, "--shaders", options.liveEdit.shaderFolder,
                      "The shader pair's folder, watched (default: here)");
    addFile(app, "--vertex", options.liveEdit.vertexShaderFile,
            "The vertex stage's file, watched (default: the pair's)");
    addFile(app, "--fragment", options.liveEdit.fragmentShaderFile,
            "The fragment stage's file, watched (default: the pair's)");
    CLI::Option* sizeOption =
        addText(app, "--size", size, "WxH", "WxH or 720p, 1080p, 1440p, 2160p, 4k (default 640x480)")
            ->check(valueCheck("WIDTHxHEIGHT in pixels, each from 1 to " + std::to_string(largestSide) +
                                   ", or 720p, 1080p, 1440p, 2160p or 4k",
                               [](const std::string& text) {
                                   int width, height;
                                   return readSize(text, &width, &height);
                               }));
    CLI::Option* fullScreen = app.add_flag("--fullscreen", options.window.fullScreen,
                                           "Full screen on the primary monitor, at its mode");
    CLI::Option* vsync =
        app.add_flag("--vsync", options.window.vsync, "Swap interval 1: held to the display's refresh");
    addNumber(app, "--time", options.startSeconds, "SECONDS", {"seconds", 0, true, noLimit, false},
              "Where the clock starts (default 0)");
    addNumber(app, "--shader-time", options.shaderSeconds, "SECONDS", {"seconds", 0, true, noLimit, false},
              "Where the noise's clock starts (default: --time)");
    addNumber(app, "--animation-time", options.animationSeconds, "SECONDS",
              {"seconds", 0, true, noLimit, false}, "Where the spin's clock starts (default: --time)");

    CLI::Option* benchmark =
        addNumber(app, "--benchmark", options.benchmark.seconds, "SECONDS",
                  {"seconds", 0, false, noLimit, false}, "Draw that long, then print a report of the frames");
    addFile(app, "--results", options.benchmark.resultsFile, "The report as JSON too")->needs(benchmark);
    addNumber(app, "--rounds", options.benchmark.rounds, "N",
              {"a number of rounds", 0, false, double(INT_MAX), true},
              "N rounds of SECONDS, each reported, and the median")
        ->needs(benchmark);
    CLI::Option* screenshot = addPicture(app, "--screenshot", options.picture.screenshotFile,
                                         "Save the frame at --time as .png, .jpg or .jpeg");
    CLI::Option* capture = addFolder(app, "--capture", options.picture.captureFolder,
                                     "Save frames into DIR, a film (.mp4 ...) or - (y4m)")
                               ->type_name("DIR|FILM|-");
    CLI::Option* frames =
        addNumber(app, "--frames", options.picture.frames, "N",
                  {"a number of frames", 0, false, double(INT_MAX), true}, "How many frames to capture")
            ->needs(capture);
    addNumber(app, "--fps", options.picture.rate, "F", {"frames a second", 0, false, noLimit, false},
              "Capture's frames a second (default 60)")
        ->needs(capture);
    double duration = 0;
    CLI::Option* durationOption =
        addNumber(app, "--duration", duration, "SECONDS", {"seconds", 0, false, noLimit, false},
                  "Capture that long: SECONDS x --fps frames, rounded")
            ->needs(capture)
            ->excludes(frames);
    const std::vector<NeedsOneOf> oneOf = {{capture, {frames, durationOption}}};
    CLI::Option* check =
        app.add_flag("--check", options.check, "Build and draw the pair once; status 0 when it works");
    addNumber(app, "--frame-limit", options.liveEdit.frameLimit, "SECONDS",
              {"seconds", 0, true, noLimit, false}, "The longest a new pair's frame may draw (0: no limit)");

    // A capture's folder, and a capture split over many runs.
    std::string range;
    CLI::Option* frameRange =
        app.add_option("--frame-range", range, "Draw only these frames: A, A-B, A-, or 0-9,20-29")
            ->type_name("LIST")
            ->needs(capture);
    CLI::Option* resume =
        app.add_flag("--resume", options.picture.resume, "Draw only the frames missing from DIR or not whole")
            ->needs(capture);
    CLI::Option* overwrite =
        app.add_flag("--overwrite", options.picture.overwrite, "Replace another capture's frames in DIR")
            ->needs(capture);
    resume->excludes(overwrite);

    benchmark->excludes(screenshot)->excludes(capture)->excludes(check);
    check->excludes(screenshot)->excludes(capture)->excludes(fullScreen);
    screenshot->excludes(capture);
    fullScreen->excludes(sizeOption)->excludes(screenshot)->excludes(capture);

    // Where the off-screen modes draw: the benchmark into a framebuffer
    // object (there is no swap, so no swap interval), and any of them without
    // a window system. --headless is checked once the line is read.
    app.add_flag("--offscreen", options.benchmark.offScreen, "Draw at exactly --size, no window shown")
        ->needs(benchmark)
        ->excludes(fullScreen)
        ->excludes(vsync);
    app.add_flag("--headless", options.headless, "Draw without X or Wayland (EGL), display or not");

    // --help and --version are answered first, wherever they stand.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help")
            return answer(helpText(app, oneOf));
        if (arg == "--version")
            return answer("noisesphere " NOISESPHERE_VERSION "\n");
    }
    std::string fault = lineError(app, args, oneOf);
    if (!fault.empty())
        return badCommandLine(fault);
    try {
        app.parse(argc, argv);
        if (options.headless && !offScreen(options) && !options.check)
            return badCommandLine("--headless: needs --screenshot, --capture, --check or --benchmark with "
                                  "--offscreen");
    } catch (const CLI::ParseError& error) {
        // The values' own checks: "--size: expected ..., not '0x480'".
        return badCommandLine(shownText(error.what()));
    }
    if (!size.empty())
        readSize(size, &options.window.width, &options.window.height);
    PictureDesc& picture = options.picture;
    if (durationOption->count() > 0) {
        double count = std::round(duration * picture.rate);
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", picture.rate);
        if (!(count >= 1 && count <= INT_MAX))
            return badCommandLine("--duration: expected seconds that make 1 to " + std::to_string(INT_MAX) +
                                  " frames at " + rate + " frames a second, not " +
                                  inQuotes(durationOption->results()[0]));
        picture.frames = int(count);
    }
    if (!picture.captureFolder.empty()) {
        picture.frameList = {{0, picture.frames - 1}};
        std::string listFault;
        if (frameRange->count() > 0 && !readFrameList(range, picture.frames, &picture.frameList, &listFault))
            return badCommandLine("--frame-range: " + listFault);
    }

    if (std::string refused = filmRefusal(options, size, frameRange->count() > 0); !refused.empty())
        return badCommandLine(refused);

    // A window's frames go to the window system whole: a size it cannot carry
    // is known from the line alone.
    long long windowBytes = 4LL * options.window.width * options.window.height;
    if (!offScreen(options) && !options.window.fullScreen && windowBytes >= largestWindowBytes)
        return badCommandLine("--size: a window of " + std::to_string(options.window.width) + "x" +
                              std::to_string(options.window.height) +
                              " is larger than the window system takes (" +
                              std::to_string(largestWindowBytes / 4) + " pixels at most)");
    return std::nullopt;
}
