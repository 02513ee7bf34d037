// Windows: the system message box and the runtime's file calls.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <string>

void platformMessageBox(const char* caption, const char* text)
{
    if (MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING) == 0)
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

void platformErrorLine(const char* line)
{
    // A windowed program starts with no console. Started from one, it writes
    // there; with standard error redirected (to a file, a pipe), it writes
    // there instead, and the console is left alone.
    static const bool consoleAttached = [] {
        HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        if (err != nullptr && err != INVALID_HANDLE_VALUE)
            return false;
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return false;
        return std::freopen("CONOUT$", "w", stderr) != nullptr;
    }();
    (void)consoleAttached;

    std::string text = std::string(line) + "\n";
    OutputDebugStringA(text.c_str());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::FILE* platformOpenFile(const char* filename)
{
    // The runtime's open does not wait: a pipe with no server fails at once,
    // and a device such as CON or NUL opens and is then refused by its type.
    int fd = _open(filename, _O_RDONLY | _O_TEXT);
    if (fd < 0)
        return nullptr;
    std::FILE* file = _fdopen(fd, "r");
    if (!file)
        _close(fd);
    return file;
}

bool platformRegularFile(std::FILE* file)
{
    struct _stat64 info;
    return _fstat64(_fileno(file), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
}

long long platformFileLength(std::FILE* file)
{
    return _filelengthi64(_fileno(file));
}

// The runtime keeps whole seconds and no inode: a file renamed over the old
// one shows as a change of its modification time or size.
FileStatus platformFileStatus(const char* path)
{
    FileStatus status = {};
    struct _stat64 info;
    if (_stat64(path, &info) != 0)
        return status;
    status.exists = true;
    status.device = static_cast<unsigned long long>(info.st_dev);
    status.inode = static_cast<unsigned long long>(info.st_ino);
    status.size = static_cast<long long>(info.st_size);
    status.modifiedSeconds = static_cast<long long>(info.st_mtime);
    return status;
}
