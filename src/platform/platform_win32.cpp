// Windows: the system message box and the runtime's file length and status.
#include "platform/platform.h"

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

void platformMessageBox(const char* caption, const char* text)
{
    if (MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING) == 0)
        std::fprintf(stderr, "%s: %s\n", caption, text);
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
