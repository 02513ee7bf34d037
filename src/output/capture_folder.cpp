// A capture's folder protocol: the description that keeps two captures from
// mixing in one folder, read as untrusted input (the folder may be shared);
// the frames --overwrite removes and --resume keeps; the leftovers of killed
// writes. Only names of the program's own forms are ever removed, and none
// of them when it is a folder.
#include "output/capture_folder.h"

#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

static const char* const descriptionName = "capture.json";
// What a description may take: ours is some 200 bytes, one level deep.
static const size_t descriptionMaxBytes = 64 * 1024;
static const int descriptionMaxDepth = 16;

int frameDigits(int frames)
{
    return std::max(5, int(std::to_string(std::max(frames - 1, 0)).size()));
}

std::string frameName(const CaptureRequest& r, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%0*d.png", frameDigits(r.picture.frames), index);
    return name;
}

static bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The index of a frame's file name (frame-NNNNN.png, five digits or more), or
// -1 for any other name.
long long frameIndex(const std::string& name)
{
    const std::string start = "frame-", end = ".png";
    if (name.size() < start.size() + 5 + end.size() || !startsWith(name, start) ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return -1;
    std::string digits = name.substr(start.size(), name.size() - start.size() - end.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    // More digits than any int has are a frame of no capture this program draws.
    return digits.size() > 12 ? 0x7fffffffffffLL : std::stoll(digits);
}

static bool isFrameName(const std::string& name)
{
    return frameIndex(name) >= 0;
}

static bool folderFailure(const std::string& text)
{
    platformErrorLine(("noisesphere: " + text).c_str());
    return false;
}

// The names in `folder`, or false with the system's reason.
static bool folderNames(const fs::path& folder, std::vector<std::string>* names, std::string* reason)
{
    std::error_code error;
    fs::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error))
        names->push_back(it->path().filename().string());
    if (error)
        *reason = error.message();
    return !error;
}

// Which pair drew.
static std::string shaderPairHash(const CaptureRequest& r)
{
    return shaderPairHash(r.vertexShader, r.fragmentShader);
}

// The shaders' time and the animation clock where they start apart from the
// scene's clock; a capture that starts them with it keeps the description it
// always had.
static const char* const clocksApart[] = {"shader-time", "animation-time"};

// Everything that decides the frames' pixels and names.
static json describe(const CaptureRequest& r)
{
    json description{{"program", "noisesphere"},
                     {"version", NOISESPHERE_VERSION},
                     {"width", r.width},
                     {"height", r.height},
                     {"time", r.start.scene},
                     {"fps", r.picture.rate},
                     {"frames", r.picture.frames},
                     {"digits", frameDigits(r.picture.frames)},
                     {"shaders", shaderPairHash(r)},
                     {"format", 2}};
    if (r.start.shaders != r.start.scene)
        description[clocksApart[0]] = r.start.shaders;
    if (r.start.animation != r.start.scene)
        description[clocksApart[1]] = r.start.animation;
    return description;
}

// A JSON value's kind in words: "a string", "an array", "null".
static std::string kindOf(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "an array";
    case json::value_t::string:
        return "a string";
    case json::value_t::boolean:
        return "a boolean";
    case json::value_t::binary:
        return "binary";
    case json::value_t::discarded:
        return "nothing";
    default:
        return "a number";
    }
}

// A value as the description has it, in a message: a string as its text, a
// number as JSON writes it, control characters escaped.
static std::string words(const json& value)
{
    return shownText(value.is_string() ? value.get<std::string>() : value.dump());
}

static void addPart(std::string* list, const std::string& part)
{
    *list += (list->empty() ? "" : "; ") + part;
}

// What is wrong with the fields of the description found, field by field,
// against the kinds ours has ("width is a string, not a number"); "" when
// each is there, of its kind.
static std::string wrongFields(const json& found, const json& ours)
{
    if (!found.is_object())
        return "it holds " + kindOf(found) + ", not an object";
    // The clocks set apart are numbers where either side has them, and
    // missing from neither: without them they start at the time.
    json expected = ours;
    for (const char* key : clocksApart)
        expected[key] = ours["time"];
    std::string wrong, missing;
    for (const auto& [key, value] : expected.items()) {
        auto at = found.find(key);
        bool apart = key == clocksApart[0] || key == clocksApart[1];
        if (at == found.end() && !apart)
            missing += (missing.empty() ? "" : ", ") + key;
        else if (at == found.end())
            continue;
        else if (at->is_number() != value.is_number() || at->is_string() != value.is_string())
            addPart(&wrong, key + " is " + kindOf(*at) + ", not " + kindOf(value));
        else if (at->is_number_float() && !std::isfinite(at->get<double>()))
            addPart(&wrong, key + " is not a finite number");
    }
    if (!missing.empty())
        addPart(&wrong, "it has no " + missing);
    return wrong;
}

// Every field the description found says otherwise than ours, in words
// ("size 320x240, not 640x480; fps 24.0, not 30.0"); "" when it says the
// same. Its fields are of our kinds (wrongFields).
static std::string difference(const json& found, const json& ours)
{
    std::string differs;
    if (found["width"] != ours["width"] || found["height"] != ours["height"])
        addPart(&differs, "size " + words(found["width"]) + "x" + words(found["height"]) + ", not " +
                              words(ours["width"]) + "x" + words(ours["height"]));
    for (const char* key : {"time", "fps", "frames", "digits", "program", "version"})
        if (found[key] != ours[key])
            addPart(&differs, std::string(key) + " " + words(found[key]) + ", not " + words(ours[key]));
    // A clock set apart on either side, when it starts elsewhere on the other.
    for (const char* key : clocksApart) {
        json foundStart = found.value(key, found["time"]), ourStart = ours.value(key, ours["time"]);
        if ((found.contains(key) || ours.contains(key)) && foundStart != ourStart)
            addPart(&differs, std::string(key) + " " + words(foundStart) + ", not " + words(ourStart));
    }
    // Layout 1 and 2 hold the same fields; a later one may not.
    if (found["format"] > ours["format"])
        addPart(&differs, "format " + words(found["format"]) + ", not " + words(ours["format"]));
    if (found["shaders"] != ours["shaders"])
        addPart(&differs, "shader pair " + words(found["shaders"]) + ", not " + words(ours["shaders"]));
    return differs;
}

// What is under a name, for a message: "a directory", "a FIFO".
static std::string kindOf(const fs::file_status& status)
{
    switch (status.type()) {
    case fs::file_type::directory:
        return "a directory";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::character:
    case fs::file_type::block:
        return "a device";
    case fs::file_type::socket:
        return "a socket";
    case fs::file_type::regular:
        return "a regular file";
    case fs::file_type::not_found:
        return "nothing";
    default:
        return "not a regular file";
    }
}

// The description found in a folder.
struct FoundDescription {
    enum State { Absent, Read, Refused } state = Absent;
    json value;             // Read: its fields, each of our kinds
    std::string wrong;      // Refused: why, in words ("it is a FIFO")
    bool folder = false;    // Refused: it is a folder, which is never removed
    bool settling = false;  // Refused as unreadable, empty or not JSON while just written
};

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// At most `limit` + 1 bytes of `file`, or false with the system's reason.
static bool readUpTo(std::FILE* file, size_t limit, std::string* text, std::string* reason)
{
    char chunk[8192];
    while (text->size() <= limit) {
        size_t n = std::fread(chunk, 1, sizeof chunk, file);
        text->append(chunk, n);
        if (n < sizeof chunk)
            break;
    }
    if (std::ferror(file)) {
        *reason = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

// Whether `path` changed within the last two seconds: a description another
// part is writing in place (where no hard links are) may be read part-way.
static bool justChanged(const fs::path& path)
{
    std::error_code error;
    auto changed = fs::last_write_time(path, error);
    return !error && fs::file_time_type::clock::now() - changed < std::chrono::seconds(2);
}

// Reads the folder's description as untrusted input: a regular file (a link
// followed only to one) of at most descriptionMaxBytes, never opened in a way
// that waits, JSON of at most descriptionMaxDepth levels, with our fields of
// our kinds.
static FoundDescription readDescription(const fs::path& path, const json& ours)
{
    FoundDescription found;
    std::error_code error;
    fs::file_status name = fs::symlink_status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        found.state = FoundDescription::Refused;
        found.wrong = "it cannot be read: " + error.message();
        return found;
    }
    if (!fs::exists(name))
        return found;
    found.state = FoundDescription::Refused;
    found.folder = fs::is_directory(name);
    fs::file_status target = fs::status(path, error);
    if (!fs::is_regular_file(target)) {
        found.wrong = fs::is_symlink(name)
                          ? (fs::exists(target) ? "it is a link to " + kindOf(target)
                                                : std::string("it is a link that leads nowhere"))
                          : "it is " + kindOf(target);
        return found;
    }
    File file(platformOpenFile(path.string().c_str()), std::fclose);
    if (!file) {
        found.wrong = std::string("it cannot be read: ") + std::strerror(errno);
        return found;
    }
    if (!platformRegularFile(file.get())) {
        found.wrong = "it is not a regular file";
        return found;
    }
    std::string text, reason;
    if (!readUpTo(file.get(), descriptionMaxBytes, &text, &reason)) {
        // FUSE's FAT refuses a read while another part writes the file.
        found.wrong = "it cannot be read: " + reason;
        found.settling = justChanged(path);
        return found;
    }
    if (text.size() > descriptionMaxBytes) {
        found.wrong = "it is larger than 64 KiB";
        return found;
    }
    // The parser keeps its own stack, but what it builds must stay shallow
    // for the comparison: deeper values are dropped and said.
    bool deep = false;
    json value = json::parse(
        text,
        [&deep](int depth, json::parse_event_t, json&) {
            deep = deep || depth > descriptionMaxDepth;
            return !deep;
        },
        false);
    if (deep) {
        found.wrong = "it is nested deeper than " + std::to_string(descriptionMaxDepth) + " levels";
        return found;
    }
    if (text.empty() || value.is_discarded()) {
        found.wrong = text.empty() ? "it is empty" : "it is not JSON";
        found.settling = justChanged(path);
        return found;
    }
    // Fields written since: before, every name had 5 digits, and the layout
    // was the first.
    if (value.is_object() && !value.contains("digits"))
        value["digits"] = 5;
    if (value.is_object() && !value.contains("format"))
        value["format"] = 1;
    found.wrong = wrongFields(value, ours);
    if (!found.wrong.empty())
        return found;
    found.state = FoundDescription::Read;
    found.value = std::move(value);
    return found;
}

// The description as found once it has settled: one another part is writing
// in place (where no hard links are) is read again for up to two seconds.
static FoundDescription settledDescription(const fs::path& path, const json& ours)
{
    FoundDescription found = readDescription(path, ours);
    for (int tries = 0; found.settling && tries < 100; tries++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = readDescription(path, ours);
    }
    return found;
}

static std::string shownPath(const CaptureRequest& r, const std::string& name)
{
    return shownText((fs::path(r.picture.captureFolder) / name).string());
}

static bool refuse(const CaptureRequest& r, const std::string& what)
{
    return folderFailure(shownText(r.picture.captureFolder) + " holds frames of another capture (" + what +
                         "); --overwrite replaces them");
}

// A description that is not one refused by name: why, and whether
// --overwrite can replace it (not a folder).
static bool refuseDescription(const CaptureRequest& r, const FoundDescription& found)
{
    return folderFailure(shownPath(r, descriptionName) + " is not a capture's description: " + found.wrong +
                         (found.folder ? "" : "; --overwrite replaces it"));
}

// Removes the name `name` in the folder, never a folder: false, said with the
// system's reason, when it cannot be.
static bool removeName(const CaptureRequest& r, const std::string& name)
{
    std::error_code error;
    fs::path path = r.folder / name;
    if (fs::is_directory(fs::symlink_status(path, error)))
        return folderFailure("cannot remove " + shownPath(r, name) + ": " + std::strerror(EISDIR));
    if (!fs::remove(path, error) && error)
        return folderFailure("cannot remove " + shownPath(r, name) + ": " + error.message());
    return true;
}

// --overwrite: the frames this run writes, all of the capture's when it draws
// them all, and the description when it is not ours. False, said, when one
// of them cannot be removed.
static bool removeReplaced(const CaptureRequest& r, const json& ours)
{
    std::vector<std::string> names;
    std::string reason;
    if (!folderNames(r.folder, &names, &reason))
        return folderFailure("cannot read " + shownText(r.picture.captureFolder) + ": " + reason);
    bool whole = framesIn(r.picture.frameList) == r.picture.frames;
    for (const std::string& name : names) {
        long long index = frameIndex(name);
        bool ours =
            index >= 0 && (whole || (index <= INT_MAX && inFrameList(r.picture.frameList, int(index))));
        if (ours && !removeName(r, name))
            return false;
    }
    FoundDescription found = settledDescription(r.folder / descriptionName, ours);
    bool ourDescription = found.state == FoundDescription::Read && difference(found.value, ours).empty();
    return found.state == FoundDescription::Absent || ourDescription || removeName(r, descriptionName);
}

bool claimFolder(const CaptureRequest& r)
{
    std::error_code error;
    fs::create_directories(r.folder, error);
    if (error)
        return folderFailure("cannot make " + shownText(r.picture.captureFolder) + ": " + error.message());

    fs::path description = r.folder / descriptionName;
    json ours = describe(r);
    if (r.picture.overwrite && !removeReplaced(r, ours))
        return false;

    for (int attempt = 0; attempt < 2; attempt++) {
        // The frames are looked for before the description: a frame is only
        // written once its capture's description is in place.
        std::vector<std::string> names;
        std::string reason;
        if (!folderNames(r.folder, &names, &reason))
            return folderFailure("cannot read " + shownText(r.picture.captureFolder) + ": " + reason);
        bool frames = false;
        for (const std::string& name : names)
            frames = frames || isFrameName(name);

        FoundDescription found = settledDescription(description, ours);
        if (found.state == FoundDescription::Refused)
            return refuseDescription(r, found);
        if (found.state == FoundDescription::Read) {
            std::string differs = difference(found.value, ours);
            return differs.empty() || refuse(r, differs);
        }
        // Frames left of another capture whose description --overwrite
        // removed are replaced as this run draws them.
        if (frames && !r.picture.overwrite)
            return refuse(r, std::string("frames without ") + descriptionName);
        std::string text = ours.dump(2) + "\n";
        bool existed = false;
        if (platformWriteNew(description.string().c_str(), text.data(), text.size(), &existed, &reason))
            return true;
        if (!existed)
            return folderFailure("cannot write " + shownPath(r, descriptionName) + ": " + reason);
        // Another part placed it meanwhile: it is read like any other.
    }
    return folderFailure("cannot write " + shownPath(r, descriptionName) +
                         ": another program removed it each time it was there");
}

bool wholePng(const fs::path& path)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // Anything but a regular file under the name is drawn again, never opened:
    // a FIFO would wait for a writer, a link lead out of the folder.
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return false;
    File file(platformOpenFile(path.string().c_str()), std::fclose);
    if (!file || !platformRegularFile(file.get()) || platformFileLength(file.get()) <= 20)
        return false;
    unsigned char head[8] = {}, tail[12] = {};
    return std::fread(head, 1, 8, file.get()) == 8 && std::fseek(file.get(), -12, SEEK_END) == 0 &&
           std::fread(tail, 1, 12, file.get()) == 12 && std::memcmp(head, signature, 8) == 0 &&
           std::memcmp(tail, end, 12) == 0;
}

void removeAbandonedTemporaries(const fs::path& folder)
{
    // A write renames its temporary within a moment of its last change; one
    // unchanged this long belongs to a program that was killed. A time ahead
    // of the clock (another machine's, on a shared folder) is not yet that old.
    const auto abandoned = std::chrono::seconds(5);
    std::vector<std::string> names;
    std::string reason;
    if (!folderNames(folder, &names, &reason))
        return;
    auto now = fs::file_time_type::clock::now();
    for (const std::string& name : names) {
        if (!platformIsTemporaryName(name))
            continue;
        std::error_code gone;
        fs::path path = folder / name;
        if (!fs::is_regular_file(fs::symlink_status(path, gone)))
            continue;
        auto changed = fs::last_write_time(path, gone);
        if (!gone && now - changed > abandoned)
            fs::remove(path, gone);
    }
}
