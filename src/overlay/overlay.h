// Overlays: bands of text drawn over the finished frame, the failure panel
// along its top edge and P's note along its bottom edge. They take the
// drawing area's size from their caller and leave GL's state as they found it.
#pragma once

#include "shaders/shaders.h"

#include <string>
#include <vector>

// One line of text drawn over the picture, in its colour.
struct PanelLine {
    std::string text;
    unsigned char red, green, blue;
};

// A band of text over the finished frame, the width of the window, along its
// top or its bottom edge, drawn with the font's quads on a backdrop of one
// colour. Its lines are drawn as given: fit them with bandRows first.
struct TextBand {
    std::vector<PanelLine> lines;
    bool alongBottom = false;
    float backdrop[4] = {0.0f, 0.0f, 0.0f, 0.8f};
};

// Draws the band into the current context's framebuffer, and leaves the GL
// state as it found it. Nothing for a band of no lines.
void drawTextBand(const TextBand& band);

// `line` as a band in a drawing area of width x height pixels shows it:
// wrapped into rows no wider than the band (at a space where one is near the
// edge), bytes the font cannot draw shown as '?'.
std::vector<std::string> bandRows(const std::string& line, int width, int height);

// The failure panel as last laid out, and for which failures and drawing
// area: the lines are made again only when either changes. Made by main.
struct FailurePanel {
    TextBand band = {{}, false, {0.12f, 0.0f, 0.0f, 0.8f}};
    int laidOutFailures = -1, laidOutWidth = 0, laidOutHeight = 0;
    int hiddenAt = -1;  // the failures and warnings reported when it was put away (F1), or -1
};
// Draws the report's rebuildFailures in a band along the top edge of a
// drawing area of width x height pixels, over the finished frame. With
// nothing pending it returns at once, making no GL call.
void drawFailurePanel(FailurePanel* panel, const FailureReport& report, int width, int height);

// The lines the panel shows in a drawing area of width x height pixels: each
// failure's caption (orange, or yellow for a warning), then its lines as on
// standard error, wrapped to the width; as many as fit in a third of the
// height, the last of them then telling how many were left out.
std::vector<PanelLine> failurePanelLines(const FailureReport& report, int width, int height);

// A note along the bottom edge of the window, for two seconds of the clock
// `now` is read from: `text`, in the failure colour where it `failed`. Drawn
// by drawNote over the finished frame, in a drawing area of width x height
// pixels, until then; "" takes it away. Made by main.
struct PictureNote {
    std::string text;
    double until = 0.0;
    bool failed = false;
    TextBand band = {{}, true, {0.0f, 0.0f, 0.0f, 0.7f}};  // as last laid out, for
    int laidOutWidth = 0, laidOutHeight = 0;               // this drawing area
};
void showNote(PictureNote* note, const std::string& text, bool failed, double now);
void drawNote(PictureNote* note, int width, int height, double now);
