// Refusing before the work: every file and folder the command line names is
// checked before any window opens, so that a benchmark, screenshot or capture
// never runs only to find it cannot save what it made.
#include "shell/shell.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// The folders the check made, the innermost first.
static std::vector<fs::path> foldersMade;

static bool refused(const char* verb, const std::string& path, const std::string& reason)
{
    platformErrorLine(
        ("noisesphere: cannot " + std::string(verb) + " " + shownText(path) + ": " + reason).c_str());
    return false;
}

// A file is written under a new name in its folder and renamed over its own:
// that folder must take a new file. A folder in its place is refused; a
// device or a pipe there is written as it is, and left alone here.
static bool fileWritable(const std::string& path)
{
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (fs::is_directory(status))
        return refused("write", path, std::strerror(EISDIR));
    if (fs::exists(status) && !fs::is_regular_file(status))
        return true;
    fs::path folder = fs::path(path).parent_path();
    // A link is followed: its target is the file replaced, beside itself.
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        fs::path target = fs::canonical(path, error);
        if (!error)
            folder = target.parent_path();
    }
    std::string reason;
    if (!platformCanMakeFile(folder.empty() ? "." : folder.string().c_str(), &reason))
        return refused("write", path, reason);
    return true;
}

// A folder must be there or be made, and take a new file. The folders the
// check makes stay when it passes: the capture would make them anyway, and
// parts of one capture started side by side must not take each other's
// folder away. When it fails they are removed again, the innermost first.
static bool folderWritable(const std::string& path)
{
    fs::path folder(path);
    if (!folder.has_filename())
        folder = folder.parent_path();  // "frames/" is "frames"
    std::error_code error;
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, error)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    if (missing.empty() && !fs::is_directory(folder, error))
        return refused("make", path, std::strerror(ENOTDIR));
    fs::create_directories(folder, error);
    bool writable = !error;
    std::string reason = error ? error.message() : "";
    if (writable)
        writable = platformCanMakeFile(folder.string().c_str(), &reason);
    for (const fs::path& made : missing)
        if (!writable)
            fs::remove(made, error);
    if (writable)
        foldersMade = missing;
    return writable || refused(missing.empty() ? "write in" : "make", path, reason);
}

// A capture's folder, or its film, which is a file; the stream on standard
// output needs nothing.
static bool captureWritable(const std::string& name)
{
    CaptureKind kind = captureKind(name);
    return kind == CaptureKind::Stream ||
           (kind == CaptureKind::Film ? fileWritable(name) : folderWritable(name));
}

bool outputsWritable(const Options& asked)
{
    return (asked.benchmark.resultsFile.empty() || fileWritable(asked.benchmark.resultsFile)) &&
           (asked.picture.screenshotFile.empty() || fileWritable(asked.picture.screenshotFile)) &&
           (asked.picture.captureFolder.empty() || captureWritable(asked.picture.captureFolder));
}

void removeFoldersMadeForNothing()
{
    // Only a folder still empty goes: one that a part beside this run has
    // written into stays.
    std::error_code error;
    for (const fs::path& made : foldersMade)
        fs::remove(made, error);
    foldersMade.clear();
}
