// Text over the running picture: the failure panel, a rebuild's failures
// along the top of the window until the next rebuild, and the bands of text
// it is drawn as, which the shell's notes use too.
#include "overlay/overlay.h"

#include "platform/platform.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <string>
#include <vector>

// The font's own line height and a margin, in font pixels; the panel takes at
// most a third of the window, so that the sphere's middle stays in sight.
static const int fontLineHeight = 12;
static const int margin = 4;

// The band's scale: the font's pixels are whole pixels of the window, more of
// them in a larger one.
static int bandScale(int height)
{
    return std::max(1, height / 480);
}

// The font draws printable ASCII only; anything else would index past its
// tables. A tab is a space, other bytes a question mark.
static std::string printable(const std::string& line)
{
    std::string out;
    for (unsigned char c : line)
        out += c == '\t' ? ' ' : (c >= 32 && c < 127 ? static_cast<char>(c) : '?');
    return out;
}

static int charWidth(char c)
{
    char one[2] = {c, 0};
    return stb_easy_font_width(one);
}

std::vector<std::string> bandRows(const std::string& line, int width, int height)
{
    int columns = width / bandScale(height) - 2 * margin;
    std::string rest = printable(line);
    std::vector<std::string> rows;
    while (!rest.empty()) {
        // The longest start of the rest that fits, at least one character.
        size_t fits = 0;
        for (int used = 0; fits < rest.size() && (used += charWidth(rest[fits])) <= columns;)
            fits++;
        fits = std::max<size_t>(fits, 1);
        if (fits == rest.size()) {
            rows.push_back(rest);
            break;
        }
        // Broken at the last space of the row where that keeps most of it.
        size_t space = rest.rfind(' ', fits);
        size_t cut = space != std::string::npos && space > fits / 2 ? space : fits;
        rows.push_back(rest.substr(0, cut));
        rest = rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
    }
    return rows;
}

std::vector<PanelLine> failurePanelLines(const FailureReport& report, int width, int height)
{
    int maxLines = (height / 3 / bandScale(height) - 2 * margin) / fontLineHeight;

    // Each failure: its caption, then its lines, row by row. The rows kept by
    // fitLines are the first ones, so each keeps its colour.
    std::string all;
    std::vector<PanelLine> rows;
    auto add = [&](const std::string& text, bool caption, bool warning) {
        for (const std::string& row : bandRows(text, width, height)) {
            all += row + "\n";
            if (caption && warning)
                rows.push_back({row, 255, 230, 64});
            else if (caption)
                rows.push_back({row, 255, 176, 64});
            else
                rows.push_back({row, 235, 235, 235});
        }
    };
    for (const ReportedFailure& failure : report.rebuildFailures) {
        add(failure.caption, true, failure.warning);
        for (const std::string& line : failure.lines)
            add(line, false, failure.warning);
    }
    std::string shown = maxLines > 0 ? fitLines(all, maxLines) : "";
    size_t kept = size_t(std::count(shown.begin(), shown.end(), '\n'));
    if (kept < rows.size()) {
        // The last line says how many were left out.
        rows.resize(kept);
        if (!shown.empty())
            rows.push_back({shown.substr(shown.rfind('\n') + 1), 235, 235, 235});
    }
    return rows;
}

// The quads of the last band drawn: kept, so that drawing one every frame
// allocates nothing once they have grown to its size.
static std::vector<char> vertices;

static void appendText(float x, float y, const PanelLine& line)
{
    unsigned char colour[4] = {line.red, line.green, line.blue, 255};
    // The font's own estimate is some 270 bytes a character; room for more.
    size_t used = vertices.size();
    vertices.resize(used + 64 * 16 * (line.text.size() + 1));
    int quads = stb_easy_font_print(x, y, const_cast<char*>(line.text.c_str()), colour,
                                    vertices.data() + used, static_cast<int>(vertices.size() - used));
    vertices.resize(used + size_t(quads) * 64);
}

void drawTextBand(const TextBand& band)
{
    if (band.lines.empty())
        return;
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    if (width <= 0 || height <= 0)
        return;
    int scale = bandScale(height);
    int bandHeight = (2 * margin + int(band.lines.size()) * fontLineHeight) * scale;
    float top = band.alongBottom ? static_cast<float>(height - bandHeight) : 0.0f;

    vertices.clear();
    for (size_t i = 0; i < band.lines.size(); i++)
        appendText(margin, static_cast<float>(margin + int(i) * fontLineHeight), band.lines[i]);

    // Flat 2D over the finished frame: no depth, culling, texturing or
    // lighting, the background blended. All of it is put back afterwards, so
    // the next frame starts from the state the scene pass expects.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glColor4fv(band.backdrop);
    glRectf(0.0f, top, static_cast<float>(width), top + static_cast<float>(bandHeight));

    glTranslatef(0.0f, top, 0.0f);
    glScalef(static_cast<float>(scale), static_cast<float>(scale), 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 16, vertices.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 16, vertices.data() + 12);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 16));

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}

void drawFailurePanel(FailurePanel* panel, const FailureReport& report, int width, int height)
{
    if (report.rebuildFailures.empty() || width <= 0 || height <= 0)
        return;
    int reported = report.failuresReported + report.warningsReported;
    if (panel->laidOutFailures != reported || width != panel->laidOutWidth ||
        height != panel->laidOutHeight) {
        panel->band.lines = failurePanelLines(report, width, height);
        panel->laidOutFailures = reported;
        panel->laidOutWidth = width;
        panel->laidOutHeight = height;
    }
    drawTextBand(panel->band);
}
