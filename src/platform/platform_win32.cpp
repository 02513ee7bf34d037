// Windows: the system message box and the runtime's file calls.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

void platformMessageBox(const char* caption, const char* text)
{
    if (MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING) == 0)
        std::fprintf(stderr, "%s: %s\n", caption, text);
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
