// Linux and macOS: SDL2's simple message box and the POSIX file calls.
#include "platform/platform.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <signal.h>
#ifdef __linux__
#include <pthread.h>
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Length of the well-formed UTF-8 sequence at `s`, or 0 when the byte there
// does not start one (no overlong forms, no surrogates, nothing above U+10FFFF).
static int utf8SequenceLength(const unsigned char* s)
{
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(s[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return s[1] >= lo && s[1] <= hi && cont(s[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return s[1] >= lo && s[1] <= hi && cont(s[2]) && cont(s[3]) ? 4 : 0;
    }
    return 0;
}

// SDL's box takes UTF-8 and silently drops what is not, while GL's info log
// holds whatever bytes the shader source held. Each byte that is not part of
// a well-formed sequence is shown as U+FFFD, so the rest of the text survives
// and the spot stays visible.
static std::string utf8Text(const char* bytes)
{
    std::string out;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes); *s;) {
        int n = utf8SequenceLength(s);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            s++;
        } else {
            out.append(reinterpret_cast<const char*>(s), n);
            s += n;
        }
    }
    return out;
}

// SDL's box grows with its text and is centred on the screen: a long log would
// run off both ends, OK button and all. Where an X display opens, SDL draws the
// box itself on it (in a Wayland session too, through Xwayland), and it is
// measured there; only where none opens does SDL run zenity, which draws on
// Wayland. Each is fitted by what it was measured to draw. SDL's box, with the
// X core fonts: 15 pixels a line, and 82 for its margins and button.
static const int boxLineHeight = 15;
static const int boxFrameHeight = 82;

// The lines that fit in `height` pixels of screen, or 0 when it is not known.
static int linesWithin(int height, int frameHeight, int lineHeight)
{
    int lines = height > 0 ? (height - frameHeight) / lineHeight : 0;
    return lines > 0 ? lines : 0;
}

// Whether SDL's video starts, on X alone where X is what the box is drawn on;
// `height` is then the usable height of its first display, or 0 when it
// cannot tell.
static bool sdlDisplayHeight(int* height)
{
    // SDL would turn SIGINT and SIGTERM into events no one reads for as long
    // as its video is up; they must still end the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef __linux__
    // X alone, where the box is drawn: SDL's Wayland video crashes on a
    // compositor that offers no seat, and measures a screen the box is not on.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    SDL_Rect usable;
    *height = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? usable.h : 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

#ifdef __linux__
// zenity's box, with GTK's default theme and Debian's fonts: 18 pixels a line,
// and 161 for its title bar, icon, margins, button and the shadow around it,
// which the compositor places as part of the window. Wayland tells a client
// nothing of the room a panel takes: weston's, at the top, is 32 pixels high.
static const int zenityLineHeight = 18;
static const int zenityFrameHeight = 161;
static const int waylandPanelHeight = 32;

// The height of the smallest output the window library knows, in the units
// the compositor lays windows out in (its pixels over the output's scale), or
// 0 when it knows none. The compositor chooses the output zenity's box lands on.
static int smallestOutputHeight()
{
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    int smallest = 0;
    for (int i = 0; i < count; i++) {
        int x, y, width, height;
        float xscale = 1, yscale = 1;
        glfwGetMonitorWorkarea(monitors[i], &x, &y, &width, &height);
        glfwGetMonitorContentScale(monitors[i], &xscale, &yscale);
        if (yscale > 0)
            height = static_cast<int>(height / yscale);
        if (height > 0 && (smallest == 0 || height < smallest))
            smallest = height;
    }
    return smallest;
}
#endif

// How many lines of text the box SDL is about to show can hold within the
// screen it appears on, or 0 when that cannot be told.
static int boxLinesThatFit()
{
    int height = 0;
    if (sdlDisplayHeight(&height))
        return linesWithin(height, boxFrameHeight, boxLineHeight);
#ifdef __linux__
    return linesWithin(smallestOutputHeight() - waylandPanelHeight, zenityFrameHeight, zenityLineHeight);
#else
    return 0;
#endif
}

// On X11 SDL shows the box from a child process that it forks and waits for.
// Should the program end meanwhile (a signal, a kill), that child would stay
// and keep up both the box and, through the X connection it inherited, the
// dead program's window. While `on`, a child forked by this thread is killed by
// the kernel when its parent ends; a parent that ended before the request
// took hold is caught by the check that follows it.
#ifdef __linux__
static thread_local bool showingBox = false;
static pid_t boxParent = 0;

static void boxChildDiesWithParent()
{
    if (!showingBox)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != boxParent)
        _exit(1);
}

static void tieBoxChildren(bool on)
{
    static const bool forkHandled = pthread_atfork(nullptr, nullptr, boxChildDiesWithParent) == 0;
    (void)forkHandled;
    boxParent = getpid();
    showingBox = on;
}
#else
// macOS shows the box within the program's own process.
static void tieBoxChildren(bool) {}
#endif

void platformMessageBox(const char* caption, const char* text)
{
    std::string shown = fitLines(utf8Text(text), boxLinesThatFit());

    // SDL draws its own dialog and needs no SDL_Init for it; the text is shown
    // as it is, with no markup or shell in between. On X11 the dialog runs in a
    // child process of SDL's, so the locale it sets and the display it opens
    // do not touch the program or its GLFW window.
    tieBoxChildren(true);
    int result =
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, utf8Text(caption).c_str(), shown.c_str(), nullptr);
    tieBoxChildren(false);
    if (result != 0)
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

void platformErrorLine(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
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

bool platformCanMakeFile(const char* folder, std::string* reason)
{
    std::string probe = std::string(folder) + "/.noisesphere-XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

void platformBoxWithoutConsole(const char*, const char*) {}

bool platformWriteFile(const char* path, const void* bytes, size_t size, std::string* reason)
{
    // The new file's name: the final one, the process and a count, so that
    // two programs writing the same file never share one. Made with the usual
    // permissions (0666 less the umask), which the rename keeps.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
        temporary = std::string(path) + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }

    int error = 0;
    for (const char* at = static_cast<const char*>(bytes); at < static_cast<const char*>(bytes) + size;) {
        errno = 0;
        ssize_t n = write(fd, at, static_cast<const char*>(bytes) + size - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = errno ? errno : ENOSPC;  // no progress and no reason: a full disk
            break;
        }
        at += n;
    }
    // Some file systems say that the disk is full only when the file is closed.
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path) != 0)
        error = errno;
    if (error != 0) {
        *reason = std::strerror(error);
        unlink(temporary.c_str());
    }
    return error == 0;
}
