// PNG files: the program's read back, and a test's pictures written
// (stb_image, stb_image_write); the texts a PNG carries (libpng).
#include "files.h"

#include <png.h>

#include <cstdio>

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
    // The final 3 makes stb_image deliver RGB whatever the file holds, so the loop below can count
    // on three bytes a pixel.
    unsigned char* rgb = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!rgb) {
        p.width = p.height = 0;
        return p;
    }
    p.pixels.resize(size_t(p.width) * p.height);
    // Red goes to the top byte: 0, 26, 77 becomes 0x001A4D.
    for (size_t i = 0; i < p.pixels.size(); i++)
        p.pixels[i] = std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return p;
}

bool savePng(const Screenshot& p, const std::string& path)
{
    std::vector<unsigned char> rgb;
    rgb.reserve(p.pixels.size() * 3);
    // Undoes readPng's packing, each cast keeping the low eight bits: 0x001A4D gives 0, 26, 77.
    // Rows are left unpadded, hence the stride of width * 3.
    for (std::uint32_t px : p.pixels) {
        rgb.push_back(static_cast<unsigned char>(px >> 16));
        rgb.push_back(static_cast<unsigned char>(px >> 8));
        rgb.push_back(static_cast<unsigned char>(px));
    }
    return p.width > 0 && p.height > 0 &&
           stbi_write_png(path.c_str(), p.width, p.height, 3, rgb.data(), p.width * 3) != 0;
}

std::map<std::string, std::string> pngTexts(const std::string& path)
{
    std::map<std::string, std::string> texts;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return texts;
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = reader ? png_create_info_struct(reader) : nullptr;
    // A libpng error jumps back here with a nonzero value, which skips the block and goes on to
    // the cleanup, so the reader and the file are released either way.
    if (info && !setjmp(png_jmpbuf(reader))) {
        png_init_io(reader, file);
        png_read_info(reader, info);
        png_textp text = nullptr;
        int count = png_get_text(reader, info, &text, nullptr);
        // libpng keeps the length of an uncompressed iTXt text in itxt_length, that of a tEXt one
        // in text_length. A repeated keyword keeps its last text. The strings are copies, so they
        // outlive the reader.
        for (int i = 0; i < count; i++)
            texts[text[i].key] = std::string(text[i].text, text[i].compression == PNG_ITXT_COMPRESSION_NONE
                                                               ? text[i].itxt_length
                                                               : text[i].text_length);
    }
    png_destroy_read_struct(&reader, &info, nullptr);
    std::fclose(file);
    return texts;
}
