// The note along the window's bottom edge: what the P key saved, or why it
// could not, for two seconds, drawn as the failure panel is.
#include "shell/shell.h"

#include "shaders/shaders.h"

#include <string>

// Long enough to read a file's name.
static const double noteSeconds = 2.0;

static std::string noteText;
static double noteUntil = 0.0;
static bool noteFailed = false;

// What was last laid out, and for which drawing area.
static TextBand noteBand = {{}, true, {0.0f, 0.0f, 0.0f, 0.7f}};
static int laidOutWidth = 0, laidOutHeight = 0;

void showNote(const std::string& text, bool failed, double now)
{
    noteText = text;
    noteFailed = failed;
    noteUntil = text.empty() ? now : now + noteSeconds;
    laidOutWidth = laidOutHeight = 0;
}

void drawNote(const RenderTarget& target, double now)
{
    if (now >= noteUntil)
        return;
    int width = target.width, height = target.height;
    if (width <= 0 || height <= 0)
        return;
    if (width != laidOutWidth || height != laidOutHeight) {
        noteBand.lines.clear();
        for (const std::string& row : bandRows(noteText, width, height)) {
            if (noteFailed)
                noteBand.lines.push_back({row, 255, 176, 64});
            else
                noteBand.lines.push_back({row, 235, 235, 235});
        }
        laidOutWidth = width;
        laidOutHeight = height;
    }
    drawTextBand(noteBand);
}
