// A capture's frames sent on instead of saved: to a film's ffmpeg as raw
// RGB, or to standard output as a YUV4MPEG2 stream.
#include "output/output.h"

#include "platform/platform.h"

#include <algorithm>
#include <string>
#include <vector>

// What of ffmpeg's own words a failure shows: its last lines.
static const int ffmpegLinesShown = 20;

// The last lines of what ffmpeg said, each on a line of its own, indented.
static std::string lastLines(const std::string& output)
{
    std::vector<std::string> lines = textLines(output.c_str());
    std::string text;
    size_t from = lines.size() > size_t(ffmpegLinesShown) ? lines.size() - ffmpegLinesShown : 0;
    for (size_t i = from; i < lines.size(); i++)
        text += "\n  " + shownText(lines[i]);
    return text;
}

// Ends ffmpeg's input and waits for it: "" when it ended well, else what is
// to be said, with its last lines.
std::string endFfmpeg(FrameSink* sink)
{
    ChildEnd end;
    std::string output;
    platformEndFeed(sink->ffmpeg, &end, &output);
    sink->ffmpeg = nullptr;
    if (end.how == ChildEnd::Exited && end.status == 0)
        return "";
    std::string how = end.how == ChildEnd::Exited ? "failed (exit status " + std::to_string(end.status) + ")"
                                                  : "was ended (" + end.crash + ")";
    std::string lines = lastLines(output);
    return "noisesphere: ffmpeg " + how + "; " + shownText(sink->name) + " was not written" +
           (lines.empty() ? "" : "; its last lines:" + lines);
}

bool sinkFrame(FrameSink* sink, const unsigned char* rgba, std::string* failure)
{
    std::string reason;
    size_t pixels = size_t(sink->width) * size_t(sink->height);
    if (sink->stream) {
        y4mFrame(rgba, sink->width, sink->height, &sink->bytes);
        if (platformOutputBytes(sink->bytes.data(), sink->bytes.size(), &reason))
            return true;
        *failure = "noisesphere: cannot write the stream to standard output: " + reason;
        return false;
    }
    sink->bytes.resize(3 * pixels);
    for (size_t i = 0; i < pixels; i++)
        std::copy(rgba + 4 * i, rgba + 4 * i + 3, sink->bytes.data() + 3 * i);
    if (platformFeed(sink->ffmpeg, sink->bytes.data(), sink->bytes.size(), &reason))
        return true;
    *failure = endFfmpeg(sink);
    if (failure->empty())
        *failure = "noisesphere: ffmpeg stopped reading the frames (" + reason + "); " +
                   shownText(sink->name) + " was not written";
    return false;
}
