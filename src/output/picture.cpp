// Pictures: what GL drew, read back and saved as PNG (libpng, or where a build
// has none stb_image_write) or JPEG (stb_image_write), and files written whole
// or not at all.
#include "output/output.h"

#include "platform/platform.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#ifndef NOISESPHERE_PNG_STB
#include <png.h>
#include <zlib.h>
#endif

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

// Says that `path` could not be written, and why, on standard error.
static bool cannotWrite(const std::string& path, const std::string& reason, std::string* failure)
{
    std::string said = "cannot write " + shownText(path) + ": " + reason;
    platformErrorLine(("noisesphere: " + said).c_str());
    if (failure)
        *failure = said;
    return false;
}

bool saveFile(const std::string& path, const std::string& bytes, std::string* failure)
{
    std::string reason;
    if (platformWriteFile(path.c_str(), bytes.data(), bytes.size(), &reason))
        return true;
    return cannotWrite(path, reason, failure);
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

static void appendStbBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// Quality 95: the noise's fine veins keep their edges.
static std::string encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height)
{
    std::string jpeg;
    if (!stbi_write_jpg_to_func(appendStbBytes, &jpeg, width, height, 3, rgb.data(), 95))
        jpeg.clear();
    return jpeg;
}

#ifdef NOISESPHERE_PNG_STB
std::string encodePicture(const unsigned char* pixels, int width, int height, int channels,
                          const std::vector<PictureText>&)
{
    std::vector<unsigned char> rgb;
    if (channels == 4) {
        rgb.resize(size_t(width) * height * 3);
        for (size_t i = 0; i < size_t(width) * height; i++)
            std::copy(pixels + 4 * i, pixels + 4 * i + 3, rgb.begin() + 3 * i);
        pixels = rgb.data();
    }
    std::string png;
    if (!stbi_write_png_to_func(appendStbBytes, &png, width, height, 3, pixels, width * 3))
        png.clear();
    return png;
}
#else
static void appendBytes(png_structp png, png_bytep data, size_t size)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

static void noFlush(png_structp) {}

// The texts as libpng takes them, pointing into `texts`: tEXt for ASCII,
// iTXt (UTF-8) for anything beyond it, none compressed.
static std::vector<png_text> pngTexts(const std::vector<PictureText>& texts)
{
    std::vector<png_text> chunks;
    for (const PictureText& t : texts) {
        png_text chunk = {};
        bool ascii = true;
        for (unsigned char c : t.text)
            ascii = ascii && c < 0x80;
        chunk.compression = ascii ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(t.key.c_str());
        chunk.text = const_cast<char*>(t.text.c_str());
        if (ascii)
            chunk.text_length = t.text.size();
        else
            chunk.itxt_length = t.text.size();
        chunks.push_back(chunk);
    }
    return chunks;
}

// libpng reports a failure by a long jump back here; nothing between the jump
// and its target needs destroying.
static bool writePng(std::string* png, const unsigned char* pixels, int width, int height, int channels,
                     const std::vector<PictureText>& texts)
{
    std::vector<png_text> chunks = pngTexts(texts);
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = writer ? png_create_info_struct(writer) : nullptr;
    if (!info || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return false;
    }
    png_set_write_fn(writer, png, appendBytes, noFlush);
    // Speed over size: the fastest level, and each row as its difference from
    // the row above, the one filter that suits the smooth noise best alone.
    // Trying every filter on every row, as a smaller file would need, takes
    // several times as long. zlib's run-length strategy over those
    // differences takes about a tenth less CPU time than its default at
    // level 1, in files 9 % smaller; Paeth's filter would make files a fifth
    // smaller at a quarter more time (bench/png_encode.cpp).
    png_set_compression_level(writer, 1);
    png_set_compression_strategy(writer, Z_RLE);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!chunks.empty())
        png_set_text(writer, info, chunks.data(), int(chunks.size()));
    png_write_info(writer, info);
    if (channels == 4)
        png_set_filler(writer, 0, PNG_FILLER_AFTER);  // the fourth byte of each pixel left out
    for (int y = 0; y < height; y++)
        png_write_row(writer, pixels + size_t(y) * size_t(width) * size_t(channels));
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return true;
}

std::string encodePicture(const unsigned char* pixels, int width, int height, int channels,
                          const std::vector<PictureText>& texts)
{
    std::string png;
    if (!writePng(&png, pixels, width, height, channels, texts))
        png.clear();
    return png;
}
#endif

bool savePicture(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height,
                 std::string* failure, const std::vector<PictureText>& texts)
{
    std::string bytes =
        jpegName(path) ? encodeJpeg(rgb, width, height) : encodePicture(rgb.data(), width, height, 3, texts);
    if (bytes.empty())
        return cannotWrite(path, "the picture could not be encoded", failure);
    return saveFile(path, bytes, failure);
}

std::string saveWindowPicture(const RenderTarget& target, bool* failed, const PictureMoment& moment)
{
    *failed = false;
    int width = target.width, height = target.height;
    if (width <= 0 || height <= 0)
        return "";  // a minimised window has nothing to show

    // Named by the local time to the millisecond.
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    int milliseconds =
        int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&seconds));
    char name[64];
    std::snprintf(name, sizeof name, "noisesphere-%s-%03d.png", stamp, milliseconds);

    std::string failure;
    if (!savePicture(name, readPicture(width, height, true), width, height, &failure, momentTexts(moment))) {
        *failed = true;
        return failure;
    }
    std::string said = std::string("saved ") + name;
    platformErrorLine(("noisesphere: " + said).c_str());
    platformErrorLine(("noisesphere: drawn again by: " + momentCommand(moment)).c_str());
    return said;
}
