// Windows: the system message box and the runtime's file calls.
#include "platform/platform.h"
#include "platform/in_flight.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

void platformMessageBox(const char* caption, const char* text)
{
    if (MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING) == 0)
        platformErrorLines(std::string(caption) + ": " + text);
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

    std::string text = shownText(line) + "\n";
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

// A console's Ctrl-C, Ctrl-Break or closing, on a thread of its own: nothing
// new is made from then on, the writes under way get a moment to finish
// (Windows removes no file that is still open), what is left in flight is
// removed, and the console's default handler then ends the program.
static BOOL WINAPI endOnConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    inFlightRemoveAll();
    for (int waited = 0; inFlightCount() > 0 && waited < 200; waited++)
        Sleep(10);
    inFlightRemoveAll();
    return FALSE;
}

void platformRemoveTemporariesOnSignals()
{
    SetConsoleCtrlHandler(endOnConsoleEvent, TRUE);
}

// Once the program is ending, a write waits for its end rather than make a
// file.
static void beginInFlight()
{
    if (!inFlightEnter())
        Sleep(INFINITE);
}

void platformTemporaryCreated(const char* path)
{
    beginInFlight();
    inFlightAdd(path);
    inFlightLeave();
}

void platformTemporaryDone(const char* path)
{
    inFlightRemove(path);
}

static int openTemporaryBeside(const std::string& path, std::string* temporary);

bool platformCanMakeFile(const char* folder, std::string* reason)
{
    // A temporary as a write makes it, beside a name in the folder.
    std::string probe;
    int fd = openTemporaryBeside(std::string(folder) + "/probe", &probe);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    _close(fd);
    _unlink(probe.c_str());
    platformTemporaryDone(probe.c_str());
    return true;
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

std::string platformInstalledPairFolder()
{
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return "";
    return std::filesystem::path(path).parent_path().string();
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

// Writes all of `bytes` to `fd`, in order: 0, or the runtime's reason.
static int writeAll(int fd, const void* bytes, size_t size)
{
    const char* end = static_cast<const char*>(bytes) + size;
    for (const char* at = static_cast<const char*>(bytes); at < end;) {
        errno = 0;
        unsigned chunk = static_cast<unsigned>(std::min<size_t>(size_t(end - at), 1u << 30));
        int n = _write(fd, at, chunk);
        if (n <= 0)
            return errno ? errno : ENOSPC;  // no progress and no reason: a full disk
        at += n;
    }
    return 0;
}

// A device (NUL, CON, COM1) or a pipe, written directly: true when `path` is
// one, with the outcome in `error`.
static bool writtenDirectly(const char* path, const void* bytes, size_t size, int* error)
{
    // Opening an existing file for writing, without truncating it, changes
    // nothing: a regular file is closed again and replaced whole.
    int fd = _open(path, _O_WRONLY | _O_BINARY);
    if (fd < 0)
        return false;
    struct _stat64 info;
    if (_fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG) {
        _close(fd);
        return false;
    }
    *error = writeAll(fd, bytes, size);
    if (_close(fd) != 0 && *error == 0)
        *error = errno;
    return true;
}

// A new, empty file beside `path`, of the temporaries' form
// (platformTemporaryTemplate): its descriptor, with its name in `temporary`,
// or -1.
static int openTemporaryBeside(const std::string& path, std::string* temporary)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state =
        GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
    size_t slash = path.find_last_of("/\\:");
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = platformTemporaryTemplate(folder);
        size_t end = name.size() - size_t(platformTemporarySuffixLength());
        for (size_t i = end - 6; i < end; i++) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            name[i] = letters[(state >> 33) % (sizeof letters - 1)];
        }
        *temporary = name;
        beginInFlight();
        int fd = _open(temporary->c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        int error = errno;
        if (fd >= 0)
            inFlightAdd(temporary->c_str());
        inFlightLeave();
        errno = error;
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes all of `bytes` into the new file `fd`, committed to the disk before
// it takes a name, as on the other systems, and closes it: 0, or the
// runtime's reason.
static int writeCommitted(int fd, const void* bytes, size_t size)
{
    int error = writeAll(fd, bytes, size);
    if (error == 0 && _commit(fd) != 0)
        error = errno;
    if (_close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// A new file beside `path` holding `bytes`: 0 with its name in `temporary`,
// or the runtime's reason (and nothing left).
static int writeTemporary(const char* path, const void* bytes, size_t size, std::string* temporary)
{
    int fd = openTemporaryBeside(path, temporary);
    if (fd < 0)
        return errno;
    int error = writeCommitted(fd, bytes, size);
    if (error != 0) {
        _unlink(temporary->c_str());
        platformTemporaryDone(temporary->c_str());
    }
    return error;
}

// `path` replaced whole by a new file written beside it: true, or false with
// the reason (and the new file removed).
static bool writeReplacing(const char* path, const void* bytes, size_t size, std::string* reason)
{
    std::string temporary;
    int error = writeTemporary(path, bytes, size, &temporary);
    if (error != 0) {
        *reason = std::strerror(error);
        return false;
    }
    // The runtime's rename refuses to replace a file; the system's does.
    bool moved = MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING) != 0;
    if (!moved) {
        *reason = lastErrorText();
        _unlink(temporary.c_str());
    }
    platformTemporaryDone(temporary.c_str());
    return moved;
}

bool platformWriteFile(const char* path, const void* bytes, size_t size, std::string* reason, double)
{
    // A folder is refused in the words the other systems use.
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *reason = std::strerror(EISDIR);
        return false;
    }
    int error = 0;
    if (writtenDirectly(path, bytes, size, &error)) {
        if (error != 0)
            *reason = std::strerror(error);
        return error == 0;
    }

    // Anything else is written into a new file beside it, which then replaces
    // it whole.
    return writeReplacing(path, bytes, size, reason);
}

bool platformReplaceName(const char* path, const void* bytes, size_t size, std::string* reason)
{
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *reason = std::strerror(EISDIR);
        return false;
    }
    return writeReplacing(path, bytes, size, reason);
}

// Whether CreateHardLink was refused by a file system without hard links
// (FAT, exFAT, some network shares).
static bool hardLinksRefused(DWORD error)
{
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED;
}

bool platformWriteNew(const char* path, const void* bytes, size_t size, bool* existed, std::string* reason)
{
    *existed = false;
    std::string temporary;
    int error = writeTemporary(path, bytes, size, &temporary);
    if (error != 0) {
        *reason = std::strerror(error);
        return false;
    }
    bool linked = CreateHardLinkA(path, temporary.c_str(), nullptr) != 0;
    DWORD linkError = linked ? 0 : GetLastError();
    std::string linkReason = linked ? "" : lastErrorText();
    _unlink(temporary.c_str());
    platformTemporaryDone(temporary.c_str());
    if (linked)
        return true;
    *existed = linkError == ERROR_FILE_EXISTS || linkError == ERROR_ALREADY_EXISTS;
    if (*existed || !hardLinksRefused(linkError)) {
        *reason = linkReason;
        return false;
    }
    // No hard links here: an exclusive create, written in place.
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *existed = errno == EEXIST;
        *reason = std::strerror(errno);
        return false;
    }
    error = writeCommitted(fd, bytes, size);
    if (error != 0) {
        _unlink(path);
        *reason = std::strerror(error);
    }
    return error == 0;
}

std::string platformSelfPath()
{
    char path[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

struct PlatformChild {
    HANDLE process;  // null once it has been waited for
    HANDLE job;      // its limits; closing it kills whatever still runs in it
    HANDLE pipe;     // the read end
    ULONGLONG deadline;
    unsigned long long memoryBytes;
};

// One argument as the runtime's command-line parser reads it back: quoted,
// with the backslashes before a quote (or the closing one) doubled.
static std::string quoteArgument(const std::string& arg)
{
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            backslashes++;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

// Starts `args` suspended, puts it in `job` and lets it run, its standard
// input `input` and its standard output and error `output` (both inherited
// handles). Its process handle, or null with the system's reason.
static HANDLE startInJob(const std::vector<std::string>& args, HANDLE job, HANDLE input, HANDLE output,
                         std::string* reason)
{
    std::string commandLine;
    for (const std::string& arg : args)
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(arg);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION started = {};
    // Suspended until it is in the job, so that none of it runs unlimited.
    if (!CreateProcessA(args[0].c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
        *reason = lastErrorText();
        return nullptr;
    }
    if (!AssignProcessToJobObject(job, started.hProcess)) {
        *reason = lastErrorText();
        TerminateProcess(started.hProcess, 1);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        return nullptr;
    }
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    return started.hProcess;
}

// A job whose handle, closed however the program ends, kills what runs in
// it, with `flags` besides; null, with the system's reason, when none can be
// made.
static HANDLE killingJob(DWORD flags, unsigned long long memoryBytes, std::string* reason)
{
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | flags;
    info.ProcessMemoryLimit = SIZE_T(memoryBytes);
    if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)) {
        *reason = lastErrorText();
        if (job)
            CloseHandle(job);
        return nullptr;
    }
    return job;
}

PlatformChild* platformStartChild(const std::vector<std::string>& args, const ChildLimits& limits,
                                  std::string* reason)
{
    // The job limits the child's committed memory, kills it when the program
    // ends and keeps the system's crash dialog away.
    HANDLE job = killingJob(JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION,
                            limits.memoryBytes, reason);
    if (!job)
        return nullptr;

    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
        *reason = lastErrorText();
        CloseHandle(job);
        return nullptr;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
    HANDLE process = startInJob(args, job, input, writeEnd, reason);
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
    if (!process) {
        CloseHandle(readEnd);
        CloseHandle(job);
        return nullptr;
    }
    ULONGLONG milliseconds = ULONGLONG(limits.seconds * 1000.0);
    return new PlatformChild{process, job, readEnd, GetTickCount64() + milliseconds, limits.memoryBytes};
}

// What the pipe holds now, asked first so that the read never waits; a few
// MiB a call at most.
static void readChildOutput(PlatformChild* child, std::string* output, std::size_t keep)
{
    char buffer[65536];
    for (int reads = 0; reads < 64; reads++) {
        DWORD available = 0, n = 0;
        if (!PeekNamedPipe(child->pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)
            return;
        if (!ReadFile(child->pipe, buffer, std::min<DWORD>(available, sizeof buffer), &n, nullptr) || n == 0)
            return;
        if (output->size() < keep)
            output->append(buffer, std::min<std::size_t>(n, keep - output->size()));
    }
}

bool platformPollChild(PlatformChild* child, std::string* output, std::size_t keep, ChildEnd* end)
{
    if (!child->process)
        return true;
    readChildOutput(child, output, keep);
    bool ended = WaitForSingleObject(child->process, 0) == WAIT_OBJECT_0;
    if (!ended && GetTickCount64() < child->deadline)
        return false;
    if (!ended) {
        TerminateJobObject(child->job, 1);
        WaitForSingleObject(child->process, INFINITE);
        CloseHandle(child->process);
        child->process = nullptr;
        end->how = ChildEnd::TimedOut;
        return true;
    }
    readChildOutput(child, output, keep);
    DWORD code = 0;
    GetExitCodeProcess(child->process, &code);
    CloseHandle(child->process);
    child->process = nullptr;

    // An exit code of the NTSTATUS error range is an exception that ended it.
    if (code >= 0xC0000000u) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
        QueryInformationJobObject(child->job, JobObjectExtendedLimitInformation, &info, sizeof info, nullptr);
        char text[32];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        end->how =
            info.PeakProcessMemoryUsed > child->memoryBytes / 2 ? ChildEnd::OutOfMemory : ChildEnd::Crashed;
        end->crash = text;
    } else {
        end->how = ChildEnd::Exited;
        end->status = int(code);
    }
    return true;
}

void platformEndChild(PlatformChild* child)
{
    if (!child)
        return;
    if (child->process) {
        TerminateJobObject(child->job, 1);
        WaitForSingleObject(child->process, INFINITE);
        CloseHandle(child->process);
    }
    CloseHandle(child->pipe);
    CloseHandle(child->job);
    delete child;
}

bool platformWrittenAsIs(const char* path)
{
    // Opened for writing without truncating, as platformWriteFile opens it:
    // nothing of it changes.
    int fd = _open(path, _O_WRONLY | _O_BINARY);
    if (fd < 0)
        return false;
    struct _stat64 info;
    bool asIs = _fstat64(fd, &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFREG &&
                (info.st_mode & _S_IFMT) != _S_IFDIR;
    _close(fd);
    return asIs;
}

// A file that can be run: there, and no folder.
static bool runnable(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// `path`, or `path`.exe when it has no ending of its own and only that is there.
static std::string runnableAs(const std::string& path)
{
    if (runnable(path))
        return path;
    size_t dot = path.rfind('.'), slash = path.find_last_of("/\\:");
    bool hasEnding = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return !hasEnding && runnable(path + ".exe") ? path + ".exe" : "";
}

std::string platformFindProgram(const std::string& name)
{
    if (name.empty())
        return "";
    if (name.find_first_of("/\\:") != std::string::npos)
        return runnableAs(name);
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t at = 0; at < folders.size();) {
        size_t semicolon = folders.find(';', at);
        if (semicolon == std::string::npos)
            semicolon = folders.size();
        std::string folder = folders.substr(at, semicolon - at);
        if (!folder.empty()) {
            std::string found = runnableAs(folder + "\\" + name);
            if (!found.empty())
                return found;
        }
        at = semicolon + 1;
    }
    return "";
}

bool platformMakeNewFile(const std::string& folder, std::string* path, std::string* reason)
{
    int fd = openTemporaryBeside((folder.empty() ? "." : folder) + "\\name", path);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    _close(fd);
    return true;
}

// Writes all of `bytes` to the handle: "" or the system's reason.
static std::string writeHandle(HANDLE handle, const void* bytes, std::size_t size)
{
    const char* end = static_cast<const char*>(bytes) + size;
    for (const char* at = static_cast<const char*>(bytes); at < end;) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(std::size_t(end - at), 1u << 30)), n = 0;
        if (!WriteFile(handle, at, chunk, &n, nullptr)) {
            DWORD error = GetLastError();
            // A pipe whose reader has gone, in the other systems' words.
            return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ? std::strerror(EPIPE)
                                                                        : lastErrorText();
        }
        at += n;
    }
    return "";
}

bool platformOutputBytes(const void* bytes, std::size_t size, std::string* reason)
{
    // Straight to the handle: the runtime's stream would turn line ends.
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        *reason = std::strerror(EBADF);
        return false;
    }
    *reason = writeHandle(output, bytes, size);
    return reason->empty();
}

struct PlatformFeed {
    HANDLE process;
    HANDLE job;     // closing it kills whatever still runs in it
    HANDLE input;   // the write end of the child's standard input
    HANDLE output;  // the read end of its standard output and error
    std::size_t keep;
    std::string kept;
    std::thread reader;
};

static void readFeedOutput(PlatformFeed* feed)
{
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(feed->output, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        feed->kept.append(buffer, n);
        if (feed->kept.size() > feed->keep)
            feed->kept.erase(0, feed->kept.size() - feed->keep);
    }
}

PlatformFeed* platformStartFeed(const std::vector<std::string>& args, std::size_t keep, std::string* reason)
{
    HANDLE job = killingJob(0, 0, reason);
    if (!job)
        return nullptr;
    // Two pipes, the child's ends inherited and the program's not.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &inherited, 0) || !CreatePipe(&outRead, &outWrite, &inherited, 0)) {
        *reason = lastErrorText();
        for (HANDLE h : {inRead, inWrite, job})
            if (h)
                CloseHandle(h);
        return nullptr;
    }
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    HANDLE process = startInJob(args, job, inRead, outWrite, reason);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    if (!process) {
        CloseHandle(inWrite);
        CloseHandle(outRead);
        CloseHandle(job);
        return nullptr;
    }
    PlatformFeed* feed = new PlatformFeed{process, job, inWrite, outRead, keep, "", {}};
    feed->reader = std::thread(readFeedOutput, feed);
    return feed;
}

bool platformFeed(PlatformFeed* feed, const void* bytes, std::size_t size, std::string* reason)
{
    *reason = writeHandle(feed->input, bytes, size);
    return reason->empty();
}

void platformEndFeed(PlatformFeed* feed, ChildEnd* end, std::string* output)
{
    CloseHandle(feed->input);
    WaitForSingleObject(feed->process, INFINITE);
    feed->reader.join();
    DWORD code = 0;
    GetExitCodeProcess(feed->process, &code);
    // An exit code of the NTSTATUS error range is an exception that ended it.
    if (code >= 0xC0000000u) {
        char text[32];
        std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        end->how = ChildEnd::Crashed;
        end->crash = text;
    } else {
        end->how = ChildEnd::Exited;
        end->status = int(code);
    }
    *output = feed->kept;
    CloseHandle(feed->output);
    CloseHandle(feed->process);
    CloseHandle(feed->job);
    delete feed;
}

void platformCpuTimes(double* user, double* system)
{
    // FILETIMEs count 100 ns.
    FILETIME created, exited, kernel, userTime;
    *user = *system = 0.0;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &userTime))
        return;
    auto seconds = [](const FILETIME& t) {
        return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    *user = seconds(userTime);
    *system = seconds(kernel);
}
