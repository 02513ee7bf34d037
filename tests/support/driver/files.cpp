/*
 * Moves whole files in and out of strings, makes uniquely named folders under the system's
 * temporary directory and lists what a folder holds. Text and binary share the same path, and
 * filesUnder builds its map by handing each regular file to fileText.
 */
#include "files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TempFolder::TempFolder()
{
    // mkdtemp overwrites the six X's in this string's own buffer, so path is copied from it
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "noisesphere_XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;  // a destructor must not throw
    std::filesystem::remove_all(path, ignored);
}

std::string keptForALook(const std::string& name)
{
    static std::string folder;
    // One folder serves the whole process. It is assigned only after mkdtemp succeeds, so a call
    // that throws leaves it empty and the next tries again.
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "noisesphere_failed_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        std::printf("pictures of the failure kept in %s\n", folder.c_str());
    }
    return folder + "/" + name;
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> filesUnder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = fileText(entry.path().string());
    return files;
}
