// Linux and macOS: the POSIX file, stream and child-process calls (the
// warning box is box_sdl.cpp's).
#include "platform/platform.h"
#include "platform/in_flight.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif
#ifdef __linux__
#include <linux/magic.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

void platformErrorLine(const char* line)
{
    std::fprintf(stderr, "%s\n", shownText(line).c_str());
}

// The running executable's own path, its links resolved: where it was
// installed, whatever link or PATH entry it was started through.
static std::string executablePath()
{
#ifdef __APPLE__
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> path(size + 1);
    if (_NSGetExecutablePath(path.data(), &size) != 0)
        return "";
    char resolved[PATH_MAX];
    return realpath(path.data(), resolved) ? resolved : "";
#else
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    path[n] = 0;
    return path;
#endif
}

std::string platformInstalledPairFolder()
{
    std::string exe = executablePath();
    if (exe.empty())
        return "";
    namespace fs = std::filesystem;
    return (fs::path(exe).parent_path() / ".." / "share" / "noisesphere").lexically_normal().string();
}

std::FILE* platformOpenFile(const char* filename)
{
    // O_NONBLOCK makes the open itself return at once. It is cleared again for
    // a regular file, which then reads as any stream does; anything else keeps
    // it, so that not even a stray read from it could hang.
    int fd = open(filename, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "r");
    if (!file)
        close(fd);
    return file;
}

bool platformRegularFile(std::FILE* file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

long long platformFileLength(std::FILE* file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_size);
}

FileStatus platformFileStatus(const char* path)
{
    FileStatus status = {};
    struct stat info;
    if (stat(path, &info) != 0)
        return status;
    status.exists = true;
    status.device = static_cast<unsigned long long>(info.st_dev);
    status.inode = static_cast<unsigned long long>(info.st_ino);
    status.size = static_cast<long long>(info.st_size);
#ifdef __APPLE__
    status.modifiedSeconds = static_cast<long long>(info.st_mtimespec.tv_sec);
    status.modifiedNanoseconds = static_cast<long>(info.st_mtimespec.tv_nsec);
#else
    status.modifiedSeconds = static_cast<long long>(info.st_mtim.tv_sec);
    status.modifiedNanoseconds = static_cast<long>(info.st_mtim.tv_nsec);
#endif
    return status;
}

bool platformOutput(const char* text, std::string* reason)
{
    errno = 0;
    bool written = std::fputs(text, stdout) >= 0;
    written = std::fflush(stdout) == 0 && written && !std::ferror(stdout);
    if (!written)
        *reason = std::strerror(errno ? errno : EIO);
    return written;
}

void platformKeepStandardStreams()
{
    // open takes the lowest free number: the closed stream's, in order.
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    signal(SIGPIPE, SIG_IGN);
}

// The signals that end a run from outside: Ctrl-C, kill's default, and the
// terminal going away.
static const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

static sigset_t endingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : endingSignals)
        sigaddset(&set, sig);
    return set;
}

// The files in flight are removed, then the signal is raised again with its
// default action, which ends the program as it would have (status 128 + the
// signal) once this handler returns: until then it is blocked here. The
// rest of the program, the report included, never runs again.
static void endOnSignal(int sig)
{
    inFlightRemoveAll();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

void platformRemoveTemporariesOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = endOnSignal;
    action.sa_mask = endingSignalSet();  // one handler at a time on a thread
    action.sa_flags = SA_RESTART;
    for (int sig : endingSignals) {
        // A signal ignored from the start (nohup's SIGHUP) stays ignored.
        struct sigaction before = {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

// A file in flight is made and entered in the table with the ending signals
// held off in this thread, so that its handler never runs between the two
// here; on another thread it waits for the entry (inFlightRemoveAll). Once
// the program is ending nothing new is made: this thread waits, signals
// held, for the handler to end the program.
static void beginInFlight(sigset_t* before)
{
    sigset_t ending = endingSignalSet();
    pthread_sigmask(SIG_BLOCK, &ending, before);
    if (!inFlightEnter())
        for (;;)
            pause();
}

// `made` (null when nothing was made) goes into the table, and the signals
// are let through again. errno is kept.
static void endInFlight(const sigset_t& before, const char* made)
{
    int error = errno;
    if (made)
        inFlightAdd(made);
    inFlightLeave();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
}

void platformTemporaryCreated(const char* path)
{
    sigset_t before;
    beginInFlight(&before);
    endInFlight(before, path);
}

void platformTemporaryDone(const char* path)
{
    inFlightRemove(path);
}

// A new file from the temporaries' template `name` (mkstemps), in flight
// from the moment it exists: its descriptor, or -1 with errno set.
static int makeTemporary(std::string* name)
{
    sigset_t before;
    beginInFlight(&before);
    int fd = mkstemps(&(*name)[0], platformTemporarySuffixLength());
    endInFlight(before, fd >= 0 ? name->c_str() : nullptr);
    return fd;
}

bool platformCanMakeFile(const char* folder, std::string* reason)
{
    std::string probe = platformTemporaryTemplate(std::string(folder) + "/");
    int fd = makeTemporary(&probe);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    platformTemporaryDone(probe.c_str());
    return true;
}

void platformBoxWithoutConsole(const char*, const char*) {}

bool platformErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void platformErrorText(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// Writes all of `bytes` to `fd`, in order: 0, or the system's reason.
static int writeAll(int fd, const void* bytes, size_t size)
{
    const char* end = static_cast<const char*>(bytes) + size;
    for (const char* at = static_cast<const char*>(bytes); at < end;) {
        errno = 0;
        ssize_t n = write(fd, at, size_t(end - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return errno ? errno : ENOSPC;  // no progress and no reason: a full disk
        at += n;
    }
    return 0;
}

// The folder part of `path`, with its final slash ("" for a bare name).
static std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Whether the entry `path` lies in /proc, whose links (/dev/stdout's
// /proc/self/fd/1) name an open file rather than a place: what they read as
// ("pipe:[1234]", a deleted file's name) cannot be written beside.
static bool inProcFolder(const std::string& path)
{
#ifdef __linux__
    struct statfs info;
    std::string folder = folderOf(path);
    return statfs(folder.empty() ? "." : folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
#else
    (void)path;
    return false;
#endif
}

// Where an output goes: the path left once every symbolic link on the way has
// been followed, what is there, and whether a link in /proc stands in the way.
struct OutputTarget {
    std::string path;
    bool exists = false;
    struct stat info = {};
    bool throughProc = false;
};

// Follows `path`'s links to their final target, each relative link resolved
// against the folder it lies in: 0, or the system's reason.
static int findOutputTarget(const char* path, OutputTarget* target)
{
    target->path = path;
    for (int links = 0;; links++) {
        if (lstat(target->path.c_str(), &target->info) != 0) {
            if (errno != ENOENT)
                return errno;
            target->exists = false;
            // A name that ends in a slash names a folder, which is not made.
            if (!target->path.empty() && target->path.back() == '/')
                return EISDIR;
            return 0;
        }
        target->exists = true;
        if (!S_ISLNK(target->info.st_mode))
            return 0;
        if (inProcFolder(target->path)) {
            target->throughProc = true;
            return 0;
        }
        if (links == 40)
            return ELOOP;  // as many as the kernel follows
        std::string link(size_t(target->info.st_size > 0 ? target->info.st_size : 255) + 1, '\0');
        ssize_t n = readlink(target->path.c_str(), &link[0], link.size());
        if (n < 0)
            return errno;
        link.resize(size_t(n));
        target->path = !link.empty() && link[0] == '/' ? link : folderOf(target->path) + link;
    }
}

// The descriptor of this process that `target` names in /proc (its
// /proc/self/fd/N), or -1.
static int ownDescriptor(const OutputTarget& target)
{
    if (!target.throughProc)
        return -1;
    std::string folder = folderOf(target.path), name = target.path.substr(folder.size());
    struct stat named, own;
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos ||
        stat(folder.c_str(), &named) != 0 || stat("/proc/self/fd/", &own) != 0 ||
        named.st_dev != own.st_dev || named.st_ino != own.st_ino)
        return -1;
    return std::stoi(name);
}

// Opens what is not a regular file for writing, without waiting forever on a
// FIFO that no one reads (given up on after `fifoReaderWaitSeconds`): -1 with
// errno set when it cannot be.
static int openDirectly(const OutputTarget& target, double fifoReaderWaitSeconds)
{
    // One of the program's own descriptors (/dev/stdout, /dev/fd/2) is written
    // as the stream it is, where it stands, whatever it is: a socket or a pipe
    // opens by no name.
    int own = ownDescriptor(target);
    if (own >= 0)
        return dup(own);
    if (!target.throughProc && S_ISSOCK(target.info.st_mode)) {
        // A socket does not open; a stream is connected to it.
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (target.path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(address.sun_path, target.path.c_str(), target.path.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
            int error = errno;
            close(fd);
            errno = error;
            return -1;
        }
        return fd;
    }
    // O_NONBLOCK makes the open of a FIFO with no reader fail at once
    // (ENXIO) rather than hang; it is tried again until a reader comes.
    int fd = -1;
    for (double waited = 0;; waited += 0.01) {
        fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || errno != ENXIO || !S_ISFIFO(target.info.st_mode) || waited >= fifoReaderWaitSeconds)
            break;
        usleep(10000);
    }
    if (fd < 0)
        return -1;
    // From here on a slow reader holds the writes up, as it would any writer.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A regular file reached through another process's descriptor is written
    // over whole.
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A device, FIFO or socket, written in order: 0, or the system's reason.
static int writeDirectly(const OutputTarget& target, const void* bytes, size_t size,
                         double fifoReaderWaitSeconds)
{
    int fd = openDirectly(target, fifoReaderWaitSeconds);
    if (fd < 0)
        return errno;
    int error = writeAll(fd, bytes, size);
    if (close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// The permissions a new file is made with: 0666 less the umask.
static mode_t newFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Whether a file system that keeps no modes (FAT) refused fchmod: EPERM on
// Linux's vfat, ENOSYS through FUSE, ENOTSUP elsewhere. The file then has the
// modes the file system gives every file, which is no failure.
static bool modesNotKept(int error)
{
    return error == EPERM || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Writes all of `bytes` into the new file `fd` and closes it: synced to the
// disk first, so that once it takes a name not even a power cut leaves that
// name holding part of a file. Measured on ext4: about 1 ms for a 640x480
// picture, against some 40 ms to draw and encode it. 0, or the system's
// reason.
static int writeSynced(int fd, mode_t mode, const void* bytes, size_t size)
{
    // mkstemp makes the file for its owner alone: it gets the mode asked for.
    int error = 0;
    if (fchmod(fd, mode) != 0 && !modesNotKept(errno))
        error = errno;
    if (error == 0)
        error = writeAll(fd, bytes, size);
    // A file system that cannot sync says so with EINVAL, and the file is
    // written all the same.
    if (error == 0 && fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    // Some file systems say that the disk is full only when the file is closed.
    if (close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// A new file of the temporaries' form in `folder` ("" or ending in a slash),
// written whole: 0 with its name in `temporary`, or the system's reason (and
// nothing left).
static int writeTemporary(const std::string& folder, mode_t mode, const void* bytes, size_t size,
                          std::string* temporary)
{
    // A short name of a fixed form: any name the target may have leaves room
    // for it, and one that a killed program left is known for what it is.
    *temporary = platformTemporaryTemplate(folder);
    int fd = makeTemporary(temporary);
    if (fd < 0)
        return errno;
    int error = writeSynced(fd, mode, bytes, size);
    if (error != 0) {
        unlink(temporary->c_str());
        platformTemporaryDone(temporary->c_str());
    }
    return error;
}

// A regular file, or none yet, replaced whole: written into a new file in its
// folder, which is then renamed over it. 0, or the system's reason; the new
// file is then removed and the target left as it was.
static int writeReplacing(const OutputTarget& target, const void* bytes, size_t size)
{
    // The new file gets the old file's mode, or a new file's.
    bool regular = target.exists && S_ISREG(target.info.st_mode);
    std::string temporary;
    int error = writeTemporary(folderOf(target.path), regular ? target.info.st_mode & 07777 : newFileMode(),
                               bytes, size, &temporary);
    if (error != 0)
        return error;
    if (std::rename(temporary.c_str(), target.path.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
    }
    platformTemporaryDone(temporary.c_str());
    return error;
}

bool platformWriteFile(const char* path, const void* bytes, size_t size, std::string* reason,
                       double fifoReaderWaitSeconds)
{
    OutputTarget target;
    int error = findOutputTarget(path, &target);
    if (error == 0) {
        if (!target.exists || S_ISREG(target.info.st_mode))
            error = writeReplacing(target, bytes, size);
        else if (S_ISDIR(target.info.st_mode))
            error = EISDIR;
        else
            error = writeDirectly(target, bytes, size, fifoReaderWaitSeconds);
    }
    if (error != 0)
        *reason = std::strerror(error);
    return error == 0;
}

bool platformReplaceName(const char* path, const void* bytes, size_t size, std::string* reason)
{
    // The name itself, as lstat sees it: no link on the way is followed.
    OutputTarget target;
    target.path = path;
    target.exists = lstat(path, &target.info) == 0;
    int error = 0;
    if (!target.exists && errno != ENOENT)
        error = errno;
    else if (target.exists && S_ISDIR(target.info.st_mode))
        error = EISDIR;
    else
        error = writeReplacing(target, bytes, size);
    if (error != 0)
        *reason = std::strerror(error);
    return error == 0;
}

// Whether link() was refused by a file system that has no hard links: EPERM
// on FAT and exFAT, the others on some network shares and through FUSE.
static bool hardLinksRefused(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// `path` made by an exclusive create and written in place: 0, EEXIST when it
// was there, or the system's reason (and the file made then removed).
static int writeExclusive(const char* path, const void* bytes, size_t size)
{
    // Half written under its final name, it is in flight until it is whole.
    sigset_t before;
    beginInFlight(&before);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0600);
    endInFlight(before, fd >= 0 ? path : nullptr);
    if (fd < 0)
        return errno;
    int error = writeSynced(fd, newFileMode(), bytes, size);
    if (error != 0)
        unlink(path);
    platformTemporaryDone(path);
    return error;
}

bool platformWriteNew(const char* path, const void* bytes, size_t size, bool* existed, std::string* reason)
{
    *existed = false;
    std::string temporary;
    int error = writeTemporary(folderOf(path), newFileMode(), bytes, size, &temporary);
    if (error == 0) {
        if (link(temporary.c_str(), path) != 0)
            error = errno;
        unlink(temporary.c_str());
        platformTemporaryDone(temporary.c_str());
        if (hardLinksRefused(error))
            error = writeExclusive(path, bytes, size);
    }
    *existed = error == EEXIST;
    if (error != 0)
        *reason = std::strerror(error);
    return error == 0;
}

std::string platformSelfPath()
{
#ifdef __APPLE__
    char path[4096];
    uint32_t size = sizeof path;
    return _NSGetExecutablePath(path, &size) == 0 ? path : "";
#else
    return "/proc/self/exe";
#endif
}

// AddressSanitizer maps terabytes of shadow memory as a program starts, which
// a data limit refuses: a build under it starts its children without one.
#if defined(__SANITIZE_ADDRESS__)
static const bool childMemoryLimited = false;
#else
static const bool childMemoryLimited = true;
#endif

struct PlatformChild {
    pid_t pid;  // 0 once it has been waited for
    int pipe;   // the read end, non-blocking
    std::chrono::steady_clock::time_point deadline;
    unsigned long long memoryBytes;
};

// Forks and runs `argv` (null-terminated) in the child, its standard input
// `input` (none when -1) and its standard output and error `output`, its
// data held to `memory` where given and no core file left. Everything the
// child needs is made before the fork: between fork and exec a child of a
// threaded program may only make system calls. The child's process number,
// or -1 with errno set.
static pid_t startProgram(std::vector<char*>& argv, int input, int output, const struct rlimit* memory)
{
    struct rlimit noCore = {0, 0};
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The program's handlers would remove its files in flight: the child
        // ends on a signal as any program does (one ignored stays ignored).
        for (int sig : endingSignals) {
            struct sigaction current = {};
            if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == endOnSignal)
                signal(sig, SIG_DFL);
        }
#ifdef __linux__
        // Killed by the kernel when the thread that started it ends (the
        // program's main thread: when the program ends, even by a crash); a
        // program that ended before the request took hold is caught here.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
#endif
        if (memory)
            setrlimit(RLIMIT_DATA, memory);
        setrlimit(RLIMIT_CORE, &noCore);  // a driver that crashes leaves no core file
        if (input >= 0)
            dup2(input, 0);
        dup2(output, 1);
        dup2(output, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

static std::vector<char*> argumentVector(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

PlatformChild* platformStartChild(const std::vector<std::string>& args, const ChildLimits& limits,
                                  std::string* reason)
{
    std::vector<char*> argv = argumentVector(args);
    int fds[2];
    if (pipe(fds) != 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    int input = open("/dev/null", O_RDONLY);
    for (int fd : {fds[0], fds[1], input})
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    struct rlimit memory = {rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes)};
    pid_t pid = startProgram(argv, input, fds[1], childMemoryLimited ? &memory : nullptr);
    int error = errno;
    close(fds[1]);
    if (input >= 0)
        close(input);
    if (pid < 0) {
        close(fds[0]);
        *reason = std::strerror(error);
        return nullptr;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    auto seconds = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(limits.seconds));
    return new PlatformChild{pid, fds[0], std::chrono::steady_clock::now() + seconds, limits.memoryBytes};
}

// What the pipe holds now, up to a few MiB a call so that a child that writes
// without end cannot hold a frame up.
static void readChildOutput(PlatformChild* child, std::string* output, std::size_t keep)
{
    char buffer[65536];
    for (int reads = 0; reads < 64; reads++) {
        ssize_t n = read(child->pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        if (output->size() < keep)
            output->append(buffer, std::min<std::size_t>(std::size_t(n), keep - output->size()));
    }
}

bool platformPollChild(PlatformChild* child, std::string* output, std::size_t keep, ChildEnd* end)
{
    if (child->pid == 0)
        return true;
    readChildOutput(child, output, keep);
    int status = 0;
    struct rusage usage = {};
    pid_t done = wait4(child->pid, &status, WNOHANG, &usage);
    if (done == 0 && std::chrono::steady_clock::now() < child->deadline)
        return false;
    if (done == 0) {
        // Killed at once: a process killed by SIGKILL ends without running
        // any more of its own code, so this wait is short.
        kill(child->pid, SIGKILL);
        waitpid(child->pid, &status, 0);
        child->pid = 0;
        end->how = ChildEnd::TimedOut;
        return true;
    }
    child->pid = 0;
    readChildOutput(child, output, keep);
    if (done < 0) {  // it cannot be waited for: say nothing came of it
        end->how = ChildEnd::Crashed;
        end->crash = std::strerror(errno);
    } else if (WIFSIGNALED(status)) {
        // A driver that hit its memory limit dies with most of it in use, one
        // that crashed otherwise with little. ru_maxrss is in KiB on Linux,
        // in bytes on macOS.
        unsigned long long peak = static_cast<unsigned long long>(usage.ru_maxrss);
#ifndef __APPLE__
        peak *= 1024;
#endif
        end->how = peak > child->memoryBytes / 2 ? ChildEnd::OutOfMemory : ChildEnd::Crashed;
        end->crash = "signal " + std::to_string(WTERMSIG(status));
    } else {
        end->how = ChildEnd::Exited;
        end->status = WEXITSTATUS(status);
    }
    return true;
}

void platformEndChild(PlatformChild* child)
{
    if (!child)
        return;
    if (child->pid != 0) {
        kill(child->pid, SIGKILL);
        waitpid(child->pid, nullptr, 0);
    }
    close(child->pipe);
    delete child;
}

bool platformWrittenAsIs(const char* path)
{
    // As platformWriteFile finds it: the target its links lead to, or one of
    // the program's own streams (/dev/stdout), is what gets the bytes.
    OutputTarget target;
    return findOutputTarget(path, &target) == 0 && target.exists && !S_ISREG(target.info.st_mode) &&
           !S_ISDIR(target.info.st_mode);
}

// A regular file this program may run.
static bool runnable(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string platformFindProgram(const std::string& name)
{
    if (name.empty())
        return "";
    if (name.find('/') != std::string::npos)
        return runnable(name) ? name : "";
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t at = 0; at <= folders.size();) {
        size_t colon = folders.find(':', at);
        if (colon == std::string::npos)
            colon = folders.size();
        std::string folder = folders.substr(at, colon - at);
        std::string candidate = (folder.empty() ? "." : folder) + "/" + name;  // "" is the working directory
        if (runnable(candidate))
            return candidate;
        at = colon + 1;
    }
    return "";
}

bool platformMakeNewFile(const std::string& folder, std::string* path, std::string* reason)
{
    std::string name = platformTemporaryTemplate((folder.empty() ? "." : folder) + "/");
    int fd = makeTemporary(&name);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    fchmod(fd, newFileMode());  // mkstemps makes it the owner's alone
    close(fd);
    *path = name;
    return true;
}

bool platformOutputBytes(const void* bytes, std::size_t size, std::string* reason)
{
    int error = writeAll(STDOUT_FILENO, bytes, size);
    if (error != 0)
        *reason = std::strerror(error);
    return error == 0;
}

struct PlatformFeed {
    pid_t pid;
    int input;   // the write end of the child's standard input
    int output;  // the read end of its standard output and error
    std::size_t keep;
    std::string kept;    // the last `keep` bytes it wrote, once the reader has ended
    std::thread reader;  // reads `output` to its end
};

// Reads the child's output until every writer has closed it, keeping its end.
static void readFeedOutput(PlatformFeed* feed)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(feed->output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        feed->kept.append(buffer, size_t(n));
        if (feed->kept.size() > feed->keep)
            feed->kept.erase(0, feed->kept.size() - feed->keep);
    }
}

PlatformFeed* platformStartFeed(const std::vector<std::string>& args, std::size_t keep, std::string* reason)
{
    std::vector<char*> argv = argumentVector(args);
    int in[2], out[2];
    if (pipe(in) != 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    if (pipe(out) != 0) {
        *reason = std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return nullptr;
    }
    for (int fd : {in[0], in[1], out[0], out[1]})
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    pid_t pid = startProgram(argv, in[0], out[1], nullptr);
    int error = errno;
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        *reason = std::strerror(error);
        return nullptr;
    }
    PlatformFeed* feed = new PlatformFeed{pid, in[1], out[0], keep, "", {}};
    feed->reader = std::thread(readFeedOutput, feed);
    return feed;
}

bool platformFeed(PlatformFeed* feed, const void* bytes, std::size_t size, std::string* reason)
{
    int error = writeAll(feed->input, bytes, size);
    if (error != 0)
        *reason = std::strerror(error);
    return error == 0;
}

void platformEndFeed(PlatformFeed* feed, ChildEnd* end, std::string* output)
{
    close(feed->input);
    int status = 0;
    pid_t done;
    while ((done = waitpid(feed->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    int error = errno;
    feed->reader.join();
    close(feed->output);
    *output = feed->kept;
    if (done < 0) {
        end->how = ChildEnd::Crashed;
        end->crash = std::strerror(error);
    } else if (WIFSIGNALED(status)) {
        end->how = ChildEnd::Crashed;
        end->crash = "signal " + std::to_string(WTERMSIG(status));
    } else {
        end->how = ChildEnd::Exited;
        end->status = WEXITSTATUS(status);
    }
    delete feed;
}

void platformCpuTimes(double* user, double* system)
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    *user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    *system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}
