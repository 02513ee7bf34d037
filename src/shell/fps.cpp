// Frame-rate title: counts frames and shows their mean rate about once a second.
#include "scene/scene.h"
#include "shell/shell.h"

#include <charconv>
#include <cstring>

double t0 = 0.0;
int frames = 0;
char titlestring[200] = {};

// Formats the title into `titlestring`. std::to_chars ignores the locale, so the
// rate keeps its full stop whatever setlocale a library may have called.
static void formatTitle(double fps)
{
    static const char prefix[] = "GLSL Perlin noise (";
    static const char suffix[] = " FPS)";
    char* out = titlestring;
    char* const end = titlestring + sizeof titlestring - sizeof suffix;
    std::memcpy(out, prefix, sizeof prefix - 1);
    out += sizeof prefix - 1;
    std::to_chars_result rate = std::to_chars(out, end, fps, std::chars_format::fixed, 1);
    out = rate.ec == std::errc() ? rate.ptr : out;
    std::memcpy(out, suffix, sizeof suffix);
}

void showFPS()
{
    double t = readClock();
    if (t - t0 > 1.0 || frames == 0) {
        // The first call shows 0.0 (also when the clock still reads exactly 0).
        double fps = frames == 0 ? 0.0 : static_cast<double>(frames) / (t - t0);
        formatTitle(fps);
        glfwSetWindowTitle(window, titlestring);
        t0 = t;
        frames = 1;
    } else {
        frames++;
    }
}
