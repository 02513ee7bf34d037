// Pictures: what GL drew, read back and saved as PNG or JPEG (stb_image_write),
// and files written whole or not at all.
#include "shell/shell.h"

#include "platform/platform.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

std::vector<unsigned char> readPicture(int width, int height, bool bottomUp)
{
    std::vector<unsigned char> rgb(size_t(width) * size_t(height) * 3);
    // Rows packed tight: an RGB row of an odd width is no multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    // GL reads rows from the bottom up; a picture's run from the top down.
    size_t row = size_t(width) * 3;
    for (int y = 0; bottomUp && y < height / 2; y++)
        std::swap_ranges(rgb.begin() + y * row, rgb.begin() + (y + 1) * row, rgb.end() - (y + 1) * row);
    return rgb;
}

bool saveFile(const std::string& path, const std::string& bytes)
{
    std::string reason;
    if (platformWriteFile(path.c_str(), bytes.data(), bytes.size(), &reason))
        return true;
    platformErrorLine(("noisesphere: cannot write " + shownText(path) + ": " + reason).c_str());
    return false;
}

// Whether `path` ends in `ending` (".png"), in any case.
static bool endsIn(const std::string& path, const std::string& ending)
{
    if (path.size() < ending.size())
        return false;
    return std::equal(ending.begin(), ending.end(), path.end() - ending.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool jpegName(const std::string& path)
{
    return endsIn(path, ".jpg") || endsIn(path, ".jpeg");
}

bool pictureName(const std::string& path)
{
    return endsIn(path, ".png") || jpegName(path);
}

static void appendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

static bool encodePng(const std::vector<unsigned char>& rgb, int width, int height, std::string* png)
{
    return stbi_write_png_to_func(appendBytes, png, width, height, 3, rgb.data(), width * 3) != 0;
}

// Quality 95: the noise's fine veins keep their edges.
static bool encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height, std::string* jpeg)
{
    return stbi_write_jpg_to_func(appendBytes, jpeg, width, height, 3, rgb.data(), 95) != 0;
}

bool savePicture(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height)
{
    std::string bytes;
    bool encoded =
        jpegName(path) ? encodeJpeg(rgb, width, height, &bytes) : encodePng(rgb, width, height, &bytes);
    if (!encoded) {
        platformErrorLine(
            ("noisesphere: cannot write " + shownText(path) + ": the picture could not be encoded").c_str());
        return false;
    }
    return saveFile(path, bytes);
}

void saveWindowPicture()
{
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (width <= 0 || height <= 0)
        return;  // a minimised window has nothing to show

    // Named by the local time to the millisecond.
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    int milliseconds =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&seconds));
    char name[64];
    std::snprintf(name, sizeof name, "noisesphere-%s-%03d.png", stamp, milliseconds);

    if (savePicture(name, readPicture(width, height, true), width, height))
        platformErrorLine((std::string("noisesphere: saved ") + name).c_str());
}
