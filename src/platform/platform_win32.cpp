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

// Standard error, looked at once.
static void reachErrorConsole()
{
    static const bool reached = (reachConsole(STD_ERROR_HANDLE, stderr), true);
    (void)reached;
}

void platformErrorLine(const char* line)
{
    reachErrorConsole();

    std::string text = std::string(line) + "\n";
    OutputDebugStringA(text.c_str());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void platformOutput(const char* text)
{
    static const bool reached = (reachConsole(STD_OUTPUT_HANDLE, stdout), true);
    (void)reached;

    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The system's handle under standard error as the runtime now has it: the
// console reached above, a redirected file or pipe, or none.
static HANDLE errorStreamHandle()
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
}

bool platformErrorIsTerminal()
{
    reachErrorConsole();
    DWORD mode = 0;
    return GetConsoleMode(errorStreamHandle(), &mode) != 0;
}

void platformErrorText(const char* text)
{
    reachErrorConsole();
    // A console shows text in its own code page: UTF-8 goes to it as UTF-16.
    HANDLE console = errorStreamHandle();
    DWORD mode = 0;
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length > 1 && GetConsoleMode(console, &mode)) {
        std::wstring wide(size_t(length), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
        std::fflush(stderr);
        DWORD written = 0;
        WriteConsoleW(console, wide.c_str(), DWORD(length - 1), &written, nullptr);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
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

// A second name for the file, refused by the system when the name is taken
// (NTFS, and Wine over the host's file system).
bool platformLinkNew(const char* from, const char* to, bool* existed, std::string* reason)
{
    *existed = false;
    if (CreateHardLinkA(to, from, nullptr))
        return true;
    DWORD error = GetLastError();
    *existed = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    *reason = lastErrorText();
    return false;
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
