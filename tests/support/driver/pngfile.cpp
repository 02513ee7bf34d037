// PNG files: the program's read back, and a test's pictures written
// (stb_image, stb_image_write).
#include "files.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <vector>

Screenshot readPng(const std::string& path)
{
    Screenshot p;
    int channels = 0;
    // The last argument makes stb_image convert to three bytes a pixel whatever the file holds, so
    // the loop below can count on that spacing.
    unsigned char* rgb = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!rgb) {
        // A failed load may already have written a size, which would not agree with the empty
        // pixels.
        p.width = p.height = 0;
        return p;
    }
    p.pixels.resize(size_t(p.width) * p.height);
    // Bytes 0x12, 0x34, 0x56 become 0x123456.
    for (size_t i = 0; i < p.pixels.size(); i++)
        p.pixels[i] = std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return p;
}

bool savePng(const Screenshot& p, const std::string& path)
{
    std::vector<unsigned char> rgb;
    rgb.reserve(p.pixels.size() * 3);
    for (std::uint32_t px : p.pixels) {
        rgb.push_back(static_cast<unsigned char>(px >> 16));
        rgb.push_back(static_cast<unsigned char>(px >> 8));
        rgb.push_back(static_cast<unsigned char>(px));
    }
    // The size is tested first, so an empty picture gives false. The last argument is the length
    // of a row in bytes.
    return p.width > 0 && p.height > 0 &&
           stbi_write_png(path.c_str(), p.width, p.height, 3, rgb.data(), p.width * 3) != 0;
}
