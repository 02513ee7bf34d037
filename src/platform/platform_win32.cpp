// Windows: the system message box and the runtime's file calls.
#include "platform/platform.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

void platformMessageBox(const char* caption, const char* text)
{
    if (MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING) == 0)
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

// A windowed program starts with no console. Started from one, it writes
// there; a stream that was redirected (to a file, a pipe) is written there
// instead, and the console is left alone. Each stream is looked at once.
static bool attachedToConsole()
{
    static const bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
    return attached;
}

static void reachConsole(DWORD which, std::FILE* stream)
{
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        return;
    if (attachedToConsole())
        std::freopen("CONOUT$", "w", stream);
}

void platformErrorLine(const char* line)
{
    static const bool reached = (reachConsole(STD_ERROR_HANDLE, stderr), true);
    (void)reached;

    std::string text = std::string(line) + "\n";
    OutputDebugStringA(text.c_str());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

bool platformOutput(const char* text, std::string* reason)
{
    static const bool reached = (reachConsole(STD_OUTPUT_HANDLE, stdout), true);
    (void)reached;

    errno = 0;
    bool written = std::fputs(text, stdout) >= 0;
    written = std::fflush(stdout) == 0 && written && !std::ferror(stdout);
    if (!written)
        *reason = std::strerror(errno ? errno : EIO);
    return written;
}

// A windowed program's streams are reached through reachConsole; there is no
// SIGPIPE to ignore.
void platformKeepStandardStreams() {}

bool platformCanMakeFile(const char* folder, std::string* reason)
{
    // The runtime's _mktemp_s fills in the X's; _O_EXCL makes sure the file
    // is a new one.
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string probe = std::string(folder) + "/.noisesphere-XXXXXX";
        if (_mktemp_s(probe.data(), probe.size() + 1) != 0)
            break;
        int fd = _open(probe.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        _close(fd);
        _unlink(probe.c_str());
        return true;
    }
    *reason = std::strerror(errno);
    return false;
}

void platformBoxWithoutConsole(const char* caption, const char* text)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING);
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

// The system's words for the last Win32 error, without the line end.
static std::string lastErrorText()
{
    char text[512] = {};
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = FormatMessageA(flags, nullptr, GetLastError(), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
        text[--n] = 0;
    return n > 0 ? text : "unknown error";
}

bool platformWriteFile(const char* path, const void* bytes, size_t size, std::string* reason)
{
    // The new file's name: the final one, the process and a count, so that
    // two programs writing the same file never share one.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
        temporary = std::string(path) + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(attempt);
        fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }

    int error = 0;
    const char* end = static_cast<const char*>(bytes) + size;
    for (const char* at = static_cast<const char*>(bytes); at < end;) {
        errno = 0;
        unsigned chunk = static_cast<unsigned>(std::min<size_t>(size_t(end - at), 1u << 30));
        int n = _write(fd, at, chunk);
        if (n <= 0) {
            error = errno ? errno : ENOSPC;  // no progress and no reason: a full disk
            break;
        }
        at += n;
    }
    if (_close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        *reason = std::strerror(error);
        _unlink(temporary.c_str());
        return false;
    }
    // The runtime's rename refuses to replace a file; the system's does.
    if (!MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        *reason = lastErrorText();
        _unlink(temporary.c_str());
        return false;
    }
    return true;
}
