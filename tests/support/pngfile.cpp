// Reading the program's PNG files back, with stb_image.
#include "xdriver.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

Screenshot readPng(const std::string& path)
{
    Screenshot p;
    int channels = 0;
    // The 3 asks for RGB whatever the file holds, so the stride below is fixed.
    unsigned char* rgb = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!rgb) {
        // An unreadable file gives a 0x0 picture.
        p.width = p.height = 0;
        return p;
    }
    p.pixels.resize(size_t(p.width) * p.height);
    // Packs 0xRRGGBB: bytes 255, 128, 0 become 0xFF8000.
    for (size_t i = 0; i < p.pixels.size(); i++)
        p.pixels[i] = std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return p;
}
