// The failure panel: a rebuild's failures drawn along the top of the window,
// over the running picture, until the pair builds again.
#include "shaders/shaders.h"

#include "platform/platform.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <string>
#include <vector>

// The font's own line height and a margin, in font pixels; the panel takes at
// most a third of the window, so that the sphere's middle stays in sight.
static const int fontLineHeight = 12;
static const int margin = 4;

// What was last laid out, and for which failures and drawing area: the
// vertices are made again only when either changes.
static int laidOutFailures = -1, laidOutWidth = 0, laidOutHeight = 0;
static std::vector<char> captionVertices, textVertices;
static int panelHeight = 0, scale = 1;

// The font draws printable ASCII only; anything else would index past its
// tables. A tab is a space, other bytes a question mark.
static std::string printable(const std::string& line)
{
    std::string out;
    for (unsigned char c : line)
        out += c == '\t' ? ' ' : (c >= 32 && c < 127 ? static_cast<char>(c) : '?');
    return out;
}

// The longest start of `line` no wider than `width` font pixels.
static std::string cutToWidth(const std::string& line, int width)
{
    int used = 0;
    for (size_t i = 0; i < line.size(); i++) {
        char one[2] = {line[i], 0};
        used += stb_easy_font_width(one);
        if (used > width)
            return line.substr(0, i);
    }
    return line;
}

static void appendText(std::vector<char>& vertices, float x, float y, const std::string& text,
                       unsigned char r, unsigned char g, unsigned char b)
{
    unsigned char colour[4] = {r, g, b, 255};
    // The font's own estimate is some 270 bytes a character; room for more.
    size_t used = vertices.size();
    vertices.resize(used + 64 * 16 * (text.size() + 1));
    std::vector<char> text0(text.begin(), text.end());
    text0.push_back(0);
    int quads = stb_easy_font_print(x, y, text0.data(), colour, vertices.data() + used,
                                    static_cast<int>(vertices.size() - used));
    vertices.resize(used + size_t(quads) * 64);
}

// The panel's scale: the font's pixels are whole pixels of the window, more
// of them in a larger one.
static int panelScale(int height)
{
    return std::max(1, height / 480);
}

std::vector<std::string> failurePanelLines(int width, int height, std::vector<bool>* captions)
{
    int scale = panelScale(height);
    int columns = width / scale - 2 * margin;
    int maxLines = (height / 3 / scale - 2 * margin) / fontLineHeight;

    // Each failure: its caption, then its text line by line. The lines kept
    // by fitLines are the first ones, so each keeps its place in the list.
    std::string all;
    std::vector<bool> isCaption;
    for (const auto& [caption, text] : rebuildFailures) {
        all += caption + "\n";
        isCaption.push_back(true);
        for (const std::string& line : textLines(text.c_str())) {
            all += line + "\n";
            isCaption.push_back(false);
        }
    }
    std::string shown = maxLines > 0 ? fitLines(all, maxLines) : "";

    std::vector<std::string> lines;
    for (size_t start = 0; start < shown.size();) {
        size_t end = std::min(shown.find('\n', start), shown.size());
        lines.push_back(cutToWidth(printable(shown.substr(start, end - start)), columns));
        start = end + 1;
    }
    if (captions) {
        isCaption.resize(lines.size(), false);
        *captions = isCaption;
    }
    return lines;
}

static void layOut(int width, int height)
{
    scale = panelScale(height);
    std::vector<bool> isCaption;
    std::vector<std::string> lines = failurePanelLines(width, height, &isCaption);
    captionVertices.clear();
    textVertices.clear();
    for (size_t i = 0; i < lines.size(); i++) {
        float y = static_cast<float>(margin + int(i) * fontLineHeight);
        if (isCaption[i])
            appendText(captionVertices, margin, y, lines[i], 255, 176, 64);
        else
            appendText(textVertices, margin, y, lines[i], 235, 235, 235);
    }
    panelHeight = lines.empty() ? 0 : (2 * margin + int(lines.size()) * fontLineHeight) * scale;
}

static void drawQuads(const std::vector<char>& vertices)
{
    if (vertices.empty())
        return;
    glVertexPointer(3, GL_FLOAT, 16, vertices.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 16, vertices.data() + 12);
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 16));
}

void drawFailurePanel()
{
    if (rebuildFailures.empty())
        return;
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    if (width <= 0 || height <= 0)
        return;
    if (laidOutFailures != failuresReported || width != laidOutWidth || height != laidOutHeight) {
        layOut(width, height);
        laidOutFailures = failuresReported;
        laidOutWidth = width;
        laidOutHeight = height;
    }
    if (panelHeight == 0)
        return;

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

    glColor4f(0.12f, 0.0f, 0.0f, 0.8f);
    glRectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(panelHeight));

    glScalef(static_cast<float>(scale), static_cast<float>(scale), 1.0f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    drawQuads(captionVertices);
    drawQuads(textVertices);

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
}
