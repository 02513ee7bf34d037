// The shader pair's hash: which pair drew, named in a capture's description
// and in the benchmark's report alike; and each file's, which every picture
// carries.
#include "output/output.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A regular file's bytes; anything else counts as empty, since a FIFO or a
// device would hold the read.
static std::string fileBytes(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return "";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FNV-1a, 64 bits, over each file's length and bytes.
static void addFileToHash(std::uint64_t* hash, const std::string& path)
{
    std::string bytes = fileBytes(path);
    for (unsigned char c : std::to_string(bytes.size()) + ":" + bytes)
        *hash = (*hash ^ c) * 0x100000001b3u;
}

static std::string hashText(std::uint64_t hash)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

static const std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325u;

std::string shaderPairHash(const std::string& vertexShader, const std::string& fragmentShader)
{
    std::uint64_t hash = fnvOffsetBasis;
    addFileToHash(&hash, vertexShader);
    addFileToHash(&hash, fragmentShader);
    return hashText(hash);
}

std::string shaderFileHash(const std::string& shader)
{
    std::uint64_t hash = fnvOffsetBasis;
    addFileToHash(&hash, shader);
    return hashText(hash);
}
