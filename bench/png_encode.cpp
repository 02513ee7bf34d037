// What a captured frame's PNG encoding costs with each zlib strategy and row
// filter, and from RGBA rows (as a capture reads them back, the fourth byte
// left out by libpng) or RGB rows: CPU time of this thread, which other work
// on the machine moves far less than a wall time, and the file's size. The
// settings alternate, round after round, and each gives its median.
//
//   build/bench/png_encode FRAME.png [rounds, default 15]
//
// FRAME.png is a frame the program saved (a --screenshot at the size). The
// first setting is the program's encoder as it was before Z_RLE, the third
// the program's now.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

struct Setting {
    const char* name;
    int strategy;  // zlib's: Z_DEFAULT_STRATEGY, Z_RLE, Z_FILTERED
    int filter;    // libpng's PNG_FILTER_* for every row
    int channels;  // 4: RGBA rows, the last byte left out; 3: RGB rows
};

static void append(png_structp png, png_bytep data, size_t size)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

static void noFlush(png_structp) {}

static std::string encode(const Setting& s, const std::vector<unsigned char>& pixels, int width, int height)
{
    std::string out;
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(writer);
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        return "";
    }
    png_set_write_fn(writer, &out, append, noFlush);
    png_set_compression_level(writer, 1);
    png_set_compression_strategy(writer, s.strategy);
    png_set_filter(writer, PNG_FILTER_TYPE_BASE, s.filter);
    png_set_IHDR(writer, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(writer, info);
    if (s.channels == 4)
        png_set_filler(writer, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < height; y++)
        png_write_row(writer, pixels.data() + size_t(y) * size_t(width) * size_t(s.channels));
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return out;
}

static double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_encode FRAME.png [rounds]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "png_encode: cannot read %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "png_encode: cannot read %s: %s\n", argv[1], image.message);
        return 1;
    }
    int width = int(image.width), height = int(image.height);
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; i++)
        std::copy(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 3, rgb.begin() + 3 * i);

    const Setting settings[] = {
        {"level 1, up (RGBA)", Z_DEFAULT_STRATEGY, PNG_FILTER_UP, 4},
        {"level 1, up (RGB)", Z_DEFAULT_STRATEGY, PNG_FILTER_UP, 3},
        {"level 1, Z_RLE, up (RGBA)", Z_RLE, PNG_FILTER_UP, 4},
        {"level 1, Z_RLE, up (RGB)", Z_RLE, PNG_FILTER_UP, 3},
        {"level 1, Z_RLE, sub (RGBA)", Z_RLE, PNG_FILTER_SUB, 4},
        {"level 1, Z_RLE, paeth (RGBA)", Z_RLE, PNG_FILTER_PAETH, 4},
        {"level 1, Z_FILTERED, up (RGBA)", Z_FILTERED, PNG_FILTER_UP, 4},
        {"level 1, Z_HUFFMAN_ONLY, up (RGBA)", Z_HUFFMAN_ONLY, PNG_FILTER_UP, 4},
    };
    const size_t count = sizeof settings / sizeof settings[0];
    std::vector<std::vector<double>> ms(count);
    std::vector<size_t> bytes(count);
    for (int round = 0; round < rounds; round++)
        for (size_t k = 0; k < count; k++) {
            size_t i = round % 2 ? count - 1 - k : k;  // each order half the time
            const Setting& s = settings[i];
            double start = threadSeconds();
            std::string png = encode(s, s.channels == 4 ? rgba : rgb, width, height);
            ms[i].push_back((threadSeconds() - start) * 1000.0);
            bytes[i] = png.size();
        }
    std::printf("%dx%d, %d rounds, CPU ms an encoding (median) and bytes:\n", width, height, rounds);
    for (size_t i = 0; i < count; i++) {
        std::sort(ms[i].begin(), ms[i].end());
        std::printf("  %-36s %7.2f ms  %9zu bytes  %.2f of the first's time, %.2f of its size\n",
                    settings[i].name, ms[i][ms[i].size() / 2], bytes[i],
                    ms[i][ms[i].size() / 2] / ms[0][ms[0].size() / 2], double(bytes[i]) / double(bytes[0]));
    }
    return 0;
}
