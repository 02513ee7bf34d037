// Frame-rate title: counts frames and shows their mean rate about once a second.
#include "shell/shell.h"

#include <charconv>
#include <cstring>

// Formats the title into `titlestring`. std::to_chars ignores the locale, so the
// rate keeps its full stop whatever setlocale a library may have called.
static void formatTitle(char (&titlestring)[200], double fps)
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

void showFPS(FrameRateTitle* title, GLFWwindow* window, double now)
{
    if (now - title->t0 > 1.0 || title->frames == 0) {
        // The first call shows 0.0 (also when the clock still reads exactly 0).
        double fps = title->frames == 0 ? 0.0 : static_cast<double>(title->frames) / (now - title->t0);
        formatTitle(title->titlestring, fps);
        glfwSetWindowTitle(window, title->titlestring);
        title->t0 = now;
        title->frames = 1;
    } else {
        title->frames++;
    }
}
