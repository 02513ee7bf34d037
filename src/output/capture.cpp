// Captures: frames drawn off screen and saved as DIR/frame-NNNNN.png, beside
// DIR/capture.json, the description that keeps two captures from mixing in
// one folder. The drawing and the read-back stay on this thread, with the GL;
// encoding and writing run beside it on a few worker threads, fed through a
// queue of bounded length so that memory stays flat however long the capture.
#include "output/output.h"

#include "platform/platform.h"
#include "shaders/shaders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

static const char* const descriptionName = "capture.json";

static std::string frameName(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", index);
    return name;
}

static bool allOf(const std::string& text, size_t from, size_t to, int (*kind)(int))
{
    if (from >= to || to > text.size())
        return false;
    for (size_t i = from; i < to; i++)
        if (!kind(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

static bool startsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// frame-NNNNN.png, five digits or more.
static bool isFrameName(const std::string& name)
{
    const std::string start = "frame-", end = ".png";
    return name.size() >= start.size() + 5 + end.size() && startsWith(name, start) &&
           name.compare(name.size() - end.size(), end.size(), end) == 0 &&
           allOf(name, start.size(), name.size() - end.size(), isdigit);
}

// What a write into the folder leaves behind when its program is killed: the
// temporary a file is written into before it is renamed (.noisesphere-XXXXXX,
// or NAME.tmpPID-N as earlier versions named it), or the description's own
// before it is linked.
static bool isTemporaryName(const std::string& name)
{
    if (startsWith(name, ".noisesphere-"))
        return name.size() == 19 && allOf(name, 13, 19, isalnum);
    if (startsWith(name, ".capture-json-"))
        return true;
    size_t tmp = name.rfind(".tmp"), dash = name.rfind('-');
    return tmp != std::string::npos && tmp > 0 && dash != std::string::npos && dash > tmp &&
           allOf(name, tmp + 4, dash, isdigit) && allOf(name, dash + 1, name.size(), isdigit);
}

static std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Which pair drew.
static std::string shaderPairHash(const CaptureRequest& r)
{
    return shaderPairHash(r.vertexShader, r.fragmentShader);
}

// Everything that decides the frames' pixels and names.
static json describe(const CaptureRequest& r)
{
    return json{{"program", "noisesphere"}, {"version", NOISESPHERE_VERSION}, {"width", r.width},
                {"height", r.height},       {"time", r.startSeconds},         {"fps", r.rate},
                {"frames", r.frames},       {"shaders", shaderPairHash(r)},   {"format", 2}};
}

// The first thing the description found says otherwise than ours, in words
// ("size 320x240, not 640x480"); "" when it says the same.
static std::string difference(const json& found, const json& ours)
{
    if (!found.is_object())
        return std::string(descriptionName) + " is not a capture's description";
    auto field = [&found](const char* key) { return found.contains(key) ? found[key] : json(); };
    auto words = [](const json& value) {
        return value.is_string() ? value.get<std::string>() : value.dump();
    };
    if (field("width") != ours["width"] || field("height") != ours["height"])
        return "size " + words(field("width")) + "x" + words(field("height")) + ", not " +
               words(ours["width"]) + "x" + words(ours["height"]);
    for (const char* key : {"time", "fps", "frames", "program", "version"})
        if (field(key) != ours[key])
            return std::string(key) + " " + words(field(key)) + ", not " + words(ours[key]);
    if (field("shaders") != ours["shaders"])
        return "shader pair " + words(field("shaders")) + ", not " + words(ours["shaders"]);
    return "";
}

static bool refuse(const CaptureRequest& r, const std::string& what)
{
    platformErrorLine(("noisesphere: " + r.folderName + " holds frames of another capture (" + what +
                       "); --overwrite replaces them")
                          .c_str());
    return false;
}

static bool folderFailure(const std::string& text)
{
    platformErrorLine(("noisesphere: " + text).c_str());
    return false;
}

// Writes the description under a name of this run's own, then gives it the
// final name only if none has it yet: of parts started together, one writes
// it and the others find it, whole.
static bool placeDescription(const CaptureRequest& r, const json& ours, bool* existed)
{
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%08x-%08x", unsigned(random()), unsigned(random()));
    fs::path temporary = r.folder / (std::string(".capture-json-") + suffix);
    if (!saveFile(temporary.string(), ours.dump(2) + "\n"))
        return false;
    std::string reason;
    bool placed = platformLinkNew(temporary.string().c_str(), (r.folder / descriptionName).string().c_str(),
                                  existed, &reason);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (!placed && !*existed)
        return folderFailure("cannot write " + (r.folder / descriptionName).string() + ": " + reason);
    return placed;
}

// Makes the folder and settles whose capture it holds: ours, its description
// written now if it had none, or another's, which is refused (or, asked to,
// removed first). False, said on standard error, when the capture cannot go on.
static bool claimFolder(const CaptureRequest& r)
{
    std::error_code error;
    fs::create_directories(r.folder, error);
    if (error)
        return folderFailure("cannot make " + r.folderName + ": " + error.message());

    fs::path description = r.folder / descriptionName;
    if (r.overwrite) {
        for (const auto& entry : fs::directory_iterator(r.folder, error))
            if (isFrameName(entry.path().filename().string()))
                fs::remove(entry.path(), error);
        fs::remove(description, error);
    }

    json ours = describe(r);
    for (int attempt = 0; attempt < 2; attempt++) {
        // The frames are looked for before the description: a frame is only
        // written once its capture's description is in place.
        bool frames = false;
        for (const auto& entry : fs::directory_iterator(r.folder, error))
            frames = frames || isFrameName(entry.path().filename().string());
        if (error)
            return folderFailure("cannot read " + r.folderName + ": " + error.message());

        if (fs::exists(description, error)) {
            json found = json::parse(fileBytes(description), nullptr, false);
            std::string differs = difference(found, ours);
            return differs.empty() || refuse(r, differs);
        }
        if (frames)
            return refuse(r, std::string("frames without ") + descriptionName);
        bool existed = false;
        if (placeDescription(r, ours, &existed))
            return true;
        if (!existed)
            return false;
        // Another part placed it meanwhile: it is read like any other.
    }
    return folderFailure("cannot write " + description.string());
}

// A whole PNG file: its signature first and the IEND chunk last, as the
// encoder always ends a file.
static bool wholePng(const fs::path& path)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::ifstream in(path, std::ios::binary);
    char head[8] = {}, tail[12] = {};
    if (!in.read(head, 8) || !in.seekg(-12, std::ios::end) || !in.read(tail, 12))
        return false;
    return std::memcmp(head, signature, 8) == 0 && std::memcmp(tail, end, 12) == 0 && in.tellg() > 20;
}

// Removes the temporaries left in the folder by writes that were killed. One
// that changed within the last seconds may be a live write of a part running
// beside this one, which renames it within a moment: it is waited for, and
// removed only once it has stayed unchanged that long.
static void removeAbandonedTemporaries(const fs::path& folder)
{
    const auto abandoned = std::chrono::seconds(5);
    std::error_code error;
    std::vector<fs::path> temporaries;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (isTemporaryName(entry.path().filename().string()))
            temporaries.push_back(entry.path());
    while (!temporaries.empty()) {
        auto now = fs::file_time_type::clock::now();
        auto left = std::remove_if(temporaries.begin(), temporaries.end(), [&](const fs::path& path) {
            std::error_code gone;
            auto changed = fs::last_write_time(path, gone);
            if (gone)
                return true;  // renamed by its writer, or removed by another part
            if (now - changed < abandoned)
                return false;
            fs::remove(path, gone);
            return true;
        });
        temporaries.erase(left, temporaries.end());
        if (!temporaries.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A frame read back: its index and its pixels, four bytes each, rows from
// the top.
struct Picture {
    int index = 0;
    std::vector<unsigned char> pixels;
};

// The frames on their way from the drawing to their files. At most
// `capacity` wait; the pixel buffers the workers are done with go back for
// the next frames, so that there are never more buffers than were once in use
// at the same time (waiting, being saved, and being read into).
struct FrameQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Picture> waiting;
    std::vector<std::vector<unsigned char>> spare;
    size_t capacity = 0;
    bool closed = false;          // no more frames come
    std::atomic<int> written{0};  // read by the progress line without the lock
    bool failed = false;          // a frame could not be saved: the capture stops
    int failedIndex = 0;          // the first such frame, and why
    std::string failure;
};

// Waits for room, then queues the frame; false once a frame has failed.
static bool pushPicture(FrameQueue& queue, Picture picture)
{
    std::unique_lock<std::mutex> hold(queue.lock);
    queue.changed.wait(hold, [&] { return queue.failed || queue.waiting.size() < queue.capacity; });
    if (queue.failed)
        return false;
    queue.waiting.push_back(std::move(picture));
    queue.changed.notify_all();
    return true;
}

// A buffer for the next frame's pixels: a spare one, else a new one.
static std::vector<unsigned char> pixelBuffer(FrameQueue& queue, size_t bytes)
{
    std::lock_guard<std::mutex> hold(queue.lock);
    if (queue.spare.empty())
        return std::vector<unsigned char>(bytes);
    std::vector<unsigned char> buffer = std::move(queue.spare.back());
    queue.spare.pop_back();
    return buffer;
}

// A worker: takes frames until the queue is closed and empty or a frame has
// failed, and saves each.
static void saveFrames(FrameQueue* queue, const CaptureRequest* r)
{
    for (;;) {
        Picture picture;
        {
            std::unique_lock<std::mutex> hold(queue->lock);
            queue->changed.wait(hold,
                                [&] { return queue->failed || queue->closed || !queue->waiting.empty(); });
            if (queue->failed || queue->waiting.empty())
                return;
            picture = std::move(queue->waiting.front());
            queue->waiting.pop_front();
            queue->changed.notify_all();
        }
        std::string path = (r->folder / frameName(picture.index)).string();
        std::string png = encodePicture(picture.pixels.data(), r->width, r->height, 4);
        std::string reason = "the picture could not be encoded";
        bool saved = !png.empty() && platformWriteFile(path.c_str(), png.data(), png.size(), &reason);

        std::lock_guard<std::mutex> hold(queue->lock);
        if (saved) {
            queue->written++;
        } else if (!queue->failed || picture.index < queue->failedIndex) {
            queue->failed = true;
            queue->failedIndex = picture.index;
            queue->failure = "noisesphere: cannot write " + path + ": " + reason;
        }
        queue->spare.push_back(std::move(picture.pixels));
        queue->changed.notify_all();
    }
}

// The worker threads, each joined however the capture ends.
struct Workers {
    FrameQueue& queue;
    std::vector<std::thread> threads;
    Workers(FrameQueue& q, const CaptureRequest& r, int count) : queue(q)
    {
        for (int i = 0; i < count; i++)
            threads.emplace_back(saveFrames, &queue, &r);
    }
    // Lets the workers save what is queued, and waits for them.
    void finish()
    {
        {
            std::lock_guard<std::mutex> hold(queue.lock);
            queue.closed = true;
        }
        queue.changed.notify_all();
        for (std::thread& t : threads)
            if (t.joinable())
                t.join();
    }
    ~Workers() { finish(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
};

// The progress line on a terminal: rewritten in place, a few times a second.
struct Progress {
    bool shown = false;
    int total = 0;
    std::chrono::steady_clock::time_point start, last;
    size_t length = 0;  // of the line last written, to blank what is left of it
};

static void showProgress(Progress& p, int done, bool final)
{
    auto now = std::chrono::steady_clock::now();
    if (!p.shown || (!final && now - p.last < std::chrono::milliseconds(250)))
        return;
    p.last = now;
    double seconds = std::chrono::duration<double>(now - p.start).count();
    double rate = seconds > 0 ? done / seconds : 0;
    char line[128];
    int n = std::snprintf(line, sizeof line, "frame %d/%d \xC2\xB7 %.1f frames/s", done, p.total, rate);
    if (rate > 0)
        std::snprintf(line + n, sizeof line - n, " \xC2\xB7 %.0f s left", (p.total - done) / rate);
    std::string text = line;
    size_t length = text.size();
    text.append(p.length > length ? p.length - length : 0, ' ');
    p.length = length;
    platformErrorText(("\r" + text + (final ? "\n" : "")).c_str());
}

// Reads the frame just drawn back, straight into memory, and queues it.
// Measured on llvmpipe, straight reads took less CPU time and memory than
// reads through two pixel-buffer objects in turn, for the same files (the
// README's capture speed).
static bool readFrame(FrameQueue& queue, const CaptureRequest& r, int index)
{
    Picture picture{index, pixelBuffer(queue, size_t(r.width) * size_t(r.height) * 4)};
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    return pushPicture(queue, std::move(picture));
}

// Encoding a frame takes several times as long as drawing it: enough workers
// to keep up, while leaving the GL's own threads most of the machine.
static int workerCount()
{
    int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores / 3, 2, 6);
}

bool captureFrames(const RenderTarget& target, const CaptureRequest& r)
{
    if (!claimFolder(r))
        return false;

    // The frames this run draws: its range, less those already whole when
    // resuming.
    std::vector<int> indices;
    for (int i = r.first; i <= r.last; i++)
        if (!r.resume || !wholePng(r.folder / frameName(i)))
            indices.push_back(i);

    Progress progress;
    progress.shown = r.progress;
    progress.total = int(indices.size());
    progress.start = std::chrono::steady_clock::now();
    showProgress(progress, 0, false);

    FrameQueue queue;
    int workers = workerCount();
    queue.capacity = 2;  // the workers are the slower side: a short queue keeps them fed
    {
        Workers saving(queue, r, workers);
        for (int index : indices) {
            drawFrameAt(target, r.startSeconds + index / r.rate);
            if (!readFrame(queue, r, index))
                break;
            showProgress(progress, queue.written, false);
        }
        saving.finish();
    }
    if (queue.failed) {
        if (progress.shown)
            platformErrorText("\n");
        platformErrorLine(queue.failure.c_str());
        return false;
    }
    showProgress(progress, queue.written, true);
    removeAbandonedTemporaries(r.folder);
    return true;
}
