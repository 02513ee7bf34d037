// The note along the window's bottom edge: what the P key saved, or why it
// could not, for two seconds, drawn as the failure panel is.
#include "overlay/overlay.h"

#include <string>

// Long enough to read a file's name.
static const double noteSeconds = 2.0;

void showNote(PictureNote* note, const std::string& text, bool failed, double now)
{
    note->text = text;
    note->failed = failed;
    note->until = text.empty() ? now : now + noteSeconds;
    note->laidOutWidth = note->laidOutHeight = 0;
}

void drawNote(PictureNote* note, int width, int height, double now)
{
    if (now >= note->until || width <= 0 || height <= 0)
        return;
    if (width != note->laidOutWidth || height != note->laidOutHeight) {
        note->band.lines.clear();
        for (const std::string& row : bandRows(note->text, width, height)) {
            if (note->failed)
                note->band.lines.push_back({row, 255, 176, 64});
            else
                note->band.lines.push_back({row, 235, 235, 235});
        }
        note->laidOutWidth = width;
        note->laidOutHeight = height;
    }
    drawTextBand(note->band);
}
