// The shader pair's hash: which pair drew, named in a capture's description
// and in the benchmark's report alike.
#include "output/output.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

static std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FNV-1a, 64 bits, over each file's length and bytes.
std::string shaderPairHash(const std::string& vertexShader, const std::string& fragmentShader)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto add = [&hash](const std::string& bytes) {
        for (unsigned char c : std::to_string(bytes.size()) + ":" + bytes)
            hash = (hash ^ c) * 0x100000001b3u;
    };
    add(fileBytes(vertexShader));
    add(fileBytes(fragmentShader));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}
