// Captures: frames drawn off screen and saved as DIR/frame-NNNNN.png, into a
// folder kept as capture_folder.h says. The drawing and the read-back stay on
// this thread, with the GL; encoding and writing run beside it on a few
// worker threads, fed through a queue of bounded length so that memory stays
// flat however long the capture.
#include "output/capture_folder.h"
#include "output/output.h"

#include "platform/platform.h"
#include "shaders/shaders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A frame read back: its index, its pixels, four bytes each, rows from the
// top, and the texts of its moment.
struct Picture {
    int index = 0;
    std::vector<unsigned char> pixels;
    std::vector<PictureText> texts;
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

// Encodes and writes one frame's file; false, with what to say, when it cannot.
static bool saveFrameFile(const CaptureRequest& r, const Picture& picture, std::string* failure)
{
    std::string path = (r.folder / frameName(r, picture.index)).string();
    std::string png = encodePicture(picture.pixels.data(), r.width, r.height, 4, picture.texts);
    std::string reason = "the picture could not be encoded";
    // A name planted in the folder is replaced, never followed.
    bool saved = !png.empty() && platformReplaceName(path.c_str(), png.data(), png.size(), &reason);
    if (!saved)
        *failure = "noisesphere: cannot write " + shownText(path) + ": " + reason;
    return saved;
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
        std::string failure;
        bool saved = r->sink ? sinkFrame(r->sink, picture.pixels.data(), &failure)
                             : saveFrameFile(*r, picture, &failure);

        std::lock_guard<std::mutex> hold(queue->lock);
        if (saved) {
            queue->written++;
        } else if (!queue->failed || picture.index < queue->failedIndex) {
            queue->failed = true;
            queue->failedIndex = picture.index;
            queue->failure = failure;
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
static bool readFrame(FrameQueue& queue, const CaptureRequest& r, int index, std::vector<PictureText> texts)
{
    Picture picture{index, pixelBuffer(queue, size_t(r.width) * size_t(r.height) * 4), std::move(texts)};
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

// How many of the frames this run draws are whole in the folder already,
// for a resumed capture's progress line: counted over what the folder holds,
// so that the count costs no more than the folder's files, however many
// frames the capture spans.
static long long wholeFramesListed(const CaptureRequest& r)
{
    long long whole = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(r.folder, error)) {
        std::string name = entry.path().filename().string();
        long long index = frameIndex(name);
        if (index >= 0 && index <= INT_MAX && name == frameName(r, int(index)) &&
            inFrameList(r.picture.frameList, int(index)) && wholePng(entry.path()))
            whole++;
    }
    return whole;
}

bool captureFrames(const RenderTarget& target, ShaderProgram* program, Scene* scene, const CaptureRequest& r)
{
    if (!r.sink && !claimFolder(r))
        return false;

    // The frames this run draws: its list, less those already whole when
    // resuming, each found on its way, so that nothing is kept per frame.
    Progress progress;
    progress.shown = r.progress;
    progress.total = int(framesIn(r.picture.frameList) - (r.picture.resume ? wholeFramesListed(r) : 0));
    progress.start = std::chrono::steady_clock::now();
    showProgress(progress, 0, false);

    FrameQueue queue;
    int workers = r.sink ? 1 : workerCount();  // a film takes its frames in order
    queue.capacity = 2;  // the workers are the slower side: a short queue keeps them fed
    bool drawn = true;
    {
        Workers saving(queue, r, workers);
        for (const FrameSpan& span : r.picture.frameList) {
            // Up to span.last, which is below INT_MAX: index never overflows.
            for (int index = span.first; drawn && index <= span.last; index++) {
                if (r.picture.resume && wholePng(r.folder / frameName(r, index)))
                    continue;
                FrameInput input = drawFrameAt(target, r.start, index / r.picture.rate, program, scene);
                std::vector<PictureText> texts;
                if (!r.sink)
                    texts = momentTexts(
                        frameMoment(target, input, *scene, *program, r.vertexHash, r.fragmentHash));
                drawn = readFrame(queue, r, index, std::move(texts));
                showProgress(progress, queue.written, false);
            }
            if (!drawn)
                break;
        }
        saving.finish();
    }
    if (queue.failed) {
        if (progress.shown)
            platformErrorText("\n");
        platformErrorLines(queue.failure);  // a film's: ffmpeg's lines too
        return false;
    }
    showProgress(progress, queue.written, true);
    if (!r.sink)
        removeAbandonedTemporaries(r.folder);
    return true;
}
