// Files a test reads and writes: what a program wrote, pictures, and folders
// of the test's own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The whole of a file ("" when it cannot be read): what a program wrote.
std::string fileText(const std::string& path);

// Writes `bytes` as the whole of the file at `path`.
void writeFile(const std::string& path, const std::string& bytes);

// Pixels row by row from the top, as 0xRRGGBB: a window's or a PNG file's.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};
// A PNG file's pixels (stb_image); an empty picture when it cannot be read.
Screenshot readPng(const std::string& path);
// The picture as a PNG file (stb_image_write); false when it cannot be written.
bool savePng(const Screenshot& p, const std::string& path);
// A PNG file's texts (tEXt, zTXt and iTXt chunks, libpng), by keyword;
// none when it cannot be read.
std::map<std::string, std::string> pngTexts(const std::string& path);

// The names in `folder`, sorted.
std::vector<std::string> filesIn(const std::string& folder);
// Every file under `folder`, by its path there, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder);

// A fresh, empty folder of the test's own, removed with all it holds.
struct TempFolder {
    std::string path;
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Where a failing case saves what a person should look at (the picture it
// expected and the one it saw): `name` in a folder of this process's own
// under the temporary folder, made on first use and kept, its path written on
// standard output. Only a failure calls it, so a passing run leaves nothing.
std::string keptForALook(const std::string& name);
