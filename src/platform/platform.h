// The few things that differ between Linux, Windows and macOS.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Shows a modal warning box with `caption`, `text` and a single OK button,
// owned by no window, and returns once the user has dismissed it. Where no
// box can be shown at all, the two go to standard error: a report must never
// vanish. A text with more lines than fit on the screen is cut to its first
// lines and a last line telling how many were left out, and no box outlives
// the program. On Linux the box is SDL's own on X where an X display opens,
// else zenity's on Wayland, fitted to the smallest output the window library
// knows: GLFW must be initialised.
void platformMessageBox(const char* caption, const char* text);

// `text` as a message shows it: each control character as its C escape
// ("\n", "\x1b"), so that a name, a value or a driver's text echoed cannot
// move the terminal's cursor, set its title or split the line. Applied more
// than once it changes nothing more.
std::string shownText(const std::string& text);

// Writes one line of a report where a developer looks: standard error, and on
// Windows also the debugger's output and the console the program was started
// from (a windowed program has none of its own). The line is written as
// shownText shows it: a message of several lines is written a line at a time.
void platformErrorLine(const char* line);
// The lines of a text (a log, a message), each without its line end (LF or
// CR LF); empty ones left out.
std::vector<std::string> textLines(const char* text);
// A message of several lines (a box's text where no box shows, ffmpeg's last
// lines after the program's own), written by platformErrorLine a line at a
// time, as textLines gives them.
void platformErrorLines(const std::string& text);

// Writes `text` to standard output where a user or a script reads it: on
// Windows, where a windowed program has no console of its own, a redirected
// standard output, or else the console the program was started from. False,
// with the system's reason in `reason`, when it could not be written whole (a
// full disk, a pipe whose reader is gone).
bool platformOutput(const char* text, std::string* reason);

// Makes sure standard input, output and error are open before anything else
// opens a file or a connection: one that was closed is pointed at the null
// device, so that no connection (the window system's) takes its number and
// receives what is meant for the stream. A write to a pipe whose reader is
// gone then fails as a write, rather than ending the program before it has
// written its files.
void platformKeepStandardStreams();

// Every file the program writes is first written under a temporary name in
// its folder, of one fixed form that no one picks for a file of their own:
// ".noisesphere-", six letters or digits, ".partial". The template for
// mkstemps (or its like) in `folder` ("" or ending in a separator), the
// length of its fixed ending, and whether a bare file name has exactly that
// form: the only names the program ever removes as a write's leftovers.
std::string platformTemporaryTemplate(const std::string& folder);
int platformTemporarySuffixLength();
bool platformIsTemporaryName(const std::string& name);

// A run ended from outside (SIGINT, SIGTERM or SIGHUP; on Windows a
// console's Ctrl-C, Ctrl-Break or closing) first removes the files it has in
// flight, then ends as the signal ends any program (status 128 + its number;
// on Windows the console's own), writing nothing more. main installs this
// before anything is written; a signal ignored from the start stays ignored.
void platformRemoveTemporariesOnSignals();

// Every file written under a temporary name (or in place under its final
// name, half written until it is whole) is in flight from its creation to its
// rename or removal: a writer says so with these two, from any thread, and
// a signal then removes it. platformWriteFile, platformReplaceName and
// platformWriteNew do so themselves, and platformMakeNewFile says Created
// (its caller says Done); a writer of its own (a child process writing a
// file the program names) calls Created before the file can exist and Done
// once it has its final name or is gone.
void platformTemporaryCreated(const char* path);
void platformTemporaryDone(const char* path);

// Whether the X display that DISPLAY names answers a connection within
// `seconds`: a server that accepts connections and never replies would hold
// the window library's start-up forever. True where nothing is asked: no
// DISPLAY, a Wayland session (WAYLAND_DISPLAY set), a system without X. The
// connection it made, if any, is kept in `connection` until the window
// library has made its own, then closed with platformCloseDisplayConnection:
// a server with no client left resets itself (Xvfb does, for a second
// client or none), and would do so in between.
bool platformDisplayAnswers(double seconds, void** connection);
void platformCloseDisplayConnection(void* connection);

// Whether a new file can be made in `folder`: one is made there, with a name
// of the form above, and removed. False, with the system's reason, when it
// cannot.
bool platformCanMakeFile(const char* folder, std::string* reason);

// Whether standard error is a terminal a person reads (on Windows, a
// console), rather than a file or a pipe.
bool platformErrorIsTerminal();

// The CPU time the whole process (every thread, the GL driver's too) has used
// so far, in seconds, in user mode and in the kernel.
void platformCpuTimes(double* user, double* system);

// Writes `text` to standard error as it is, with no line end: a progress line
// rewritten in place. Where platformErrorLine writes, less the debugger.
void platformErrorText(const char* text);

// On Windows, where a windowed program started from the desktop has no console
// to read standard error in, shows `text` in a warning box too; elsewhere it
// does nothing, since standard error is read where the program was started.
void platformBoxWithoutConsole(const char* caption, const char* text);

// Writes `size` bytes to where `path` leads, never replacing what is not a
// regular file. A regular file, or a name not there yet, is written so that
// nothing half-written is ever left under that name: into a new file beside
// it (see platformTemporaryTemplate), which is then renamed over it, keeping
// the old file's mode, where the file system keeps modes. A symbolic link is followed to its final target, which is
// written so (on Windows the link itself is replaced). A device, FIFO, socket
// or the program's own descriptor (/dev/stdout) is written directly, in
// order; a folder is refused. A FIFO that no one reads yet is waited for, up
// to `fifoReaderWaitSeconds`, for a reader to open it (on Windows a pipe
// opens at once or not at all, and nothing is waited for). False, with the
// system's reason in `reason`, when that fails; the new file is then removed
// and `path` is left as it was.
bool platformWriteFile(const char* path, const void* bytes, size_t size, std::string* reason,
                       double fifoReaderWaitSeconds = 10.0);

// Writes `size` bytes as a regular file named `path`, whatever has that name
// now, following nothing: written under a temporary name in the same folder,
// synced and renamed over `path`, so that a symbolic link, FIFO or device
// there is replaced as a name and what it led to is left alone. A regular
// file there keeps its mode; a folder is refused. For the files in a folder
// of the program's own (a capture's frames), where a name someone else
// planted must not send the bytes elsewhere. False, with the system's reason,
// when that fails; the temporary is then removed.
bool platformReplaceName(const char* path, const void* bytes, size_t size, std::string* reason);

// True when `path` names what is there and is neither a regular file nor a
// folder: a device (/dev/null, NUL), a FIFO or a pipe, a socket, or one of
// the program's own streams (/dev/stdout), which platformWriteFile writes
// directly.
bool platformWrittenAsIs(const char* path);

// Writes `size` bytes as a new file named `path`, only if no file has that
// name yet: of programs doing so at once, exactly one writes it and the others
// find it there. Written whole under a temporary name, then linked to `path`;
// on a file system without hard links (FAT, exFAT, some network shares) made
// by an exclusive create and written in place, so that another program may
// find it empty for a moment. True when this call wrote it; false with
// `*existed` when `path` was there already, or with the system's reason.
bool platformWriteNew(const char* path, const void* bytes, size_t size, bool* existed, std::string* reason);

// `text` as a box that shows at most `maxLines` lines shows it: unchanged when
// it fits (or when maxLines is 0, not known), else its first maxLines - 1
// lines and a last line "(N more lines not shown)". Used by SDL's box (Linux
// and macOS), which grows with its text, and by the failure panel.
std::string fitLines(const std::string& text, int maxLines);

// The folder the program's own installed shader pair lives in, found from
// where the running executable is (never a fixed path): on Linux and macOS
// ../share/noisesphere from the executable's folder, as an installation under
// any prefix lays it out; on Windows the executable's own folder, as the zip
// lays it out. "" when the system cannot tell where the executable is.
std::string platformInstalledPairFolder();

// Opens `filename` for reading in text mode ("r") without waiting on it: a
// FIFO with no writer or a device opens at once instead of holding the program
// up. Null when it cannot be opened. Only a regular file is meant to be read
// from the stream; ask platformRegularFile first.
std::FILE* platformOpenFile(const char* filename);

// True when the open file is a regular file: not a directory, FIFO, device or
// socket.
bool platformRegularFile(std::FILE* file);

// Length in bytes of an open file, asked of its descriptor (no seeking, no
// reading); -1 when the system cannot tell.
long long platformFileLength(std::FILE* file);

// What tells one state of a file from another: whether it is there, which file
// it is (device and inode: a new file renamed over the old one has its own),
// its size and its modification time, to the nanosecond where the system
// keeps it.
struct FileStatus {
    bool exists;
    unsigned long long device;
    unsigned long long inode;
    long long size;
    long long modifiedSeconds;
    long modifiedNanoseconds;
};

// The status of the file at `path` by a plain stat, without opening it. A path
// that cannot be stat'ed counts as missing, with every other field 0.
FileStatus platformFileStatus(const char* path);

// The running program's own executable, to start again as a child:
// /proc/self/exe on Linux, the module's path on Windows, the executable's path
// on macOS. Empty when the system cannot tell.
std::string platformSelfPath();

// A child process of the program's, its standard output and error read
// together through one pipe. What is kept of it is the platform's own.
struct PlatformChild;

// What a child may take: wall time, after which it is killed, and memory (its
// data on POSIX systems, RLIMIT_DATA; its committed memory on Windows, a job's
// JOB_OBJECT_LIMIT_PROCESS_MEMORY).
struct ChildLimits {
    double seconds;
    unsigned long long memoryBytes;
};

// How a child ended.
struct ChildEnd {
    enum How { Exited, Crashed, TimedOut, OutOfMemory } how = Exited;
    int status = 0;     // Exited: its exit status
    std::string crash;  // Crashed: "signal 11", or on Windows "exception 0xC0000005"
};

// Starts `args` (the executable's path first) as a child under `limits`, its
// standard input empty, in the program's working directory and environment.
// The child is killed when the program ends, however it ends. Null, with the
// system's reason in `reason`, when it cannot be started.
PlatformChild* platformStartChild(const std::vector<std::string>& args, const ChildLimits& limits,
                                  std::string* reason);

// Without waiting: appends what the child has written since the last call to
// `output`, keeping at most `keep` bytes in all (the rest is read and dropped,
// so that the child never waits on a full pipe), and kills it once its time
// is up. True once it has ended, with how in `end`: a child that died of a
// signal or exception while it held more than half its memory counts as out
// of memory. Left for platformEndChild to free either way.
bool platformPollChild(PlatformChild* child, std::string* output, std::size_t keep, ChildEnd* end);

// Kills the child if it still runs, waits for it (no zombie is left) and
// frees what was kept of it. A null child is left alone.
void platformEndChild(PlatformChild* child);

// Where the program `name` is run from: `name` itself when it holds a folder
// separator, else the first folder on PATH that holds it (on Windows also as
// `name`.exe), in either case only as a regular file that can be run. ""
// when there is none.
std::string platformFindProgram(const std::string& name);

// Makes a new, empty file in `folder` whose name has the form of the
// program's temporaries (platformTemporaryTemplate), with the mode a new file
// gets, and gives its path in `path`: a name no other file has, for another
// program to write into and the caller to rename. It is in flight from then
// on, until the caller says platformTemporaryDone. False, with the system's
// reason, when it cannot be made.
bool platformMakeNewFile(const std::string& folder, std::string* path, std::string* reason);

// Writes `size` bytes to standard output as they are (on Windows in binary,
// no line ends turned), all of them, in order. False, with the system's
// reason, when they could not be written whole (a pipe whose reader is gone:
// "Broken pipe").
bool platformOutputBytes(const void* bytes, std::size_t size, std::string* reason);

// A child process the program writes to: its standard input is a pipe from
// the program, and its standard output and error go together into another,
// which a thread of the feed's own reads all the time, so that the child
// never waits on it, keeping the last bytes. What is kept of it is the
// platform's own.
struct PlatformFeed;

// Starts `args` (the executable's path first, as platformFindProgram gives
// it) as such a child, in the program's working directory and environment,
// keeping the last `keep` bytes of what it writes. The child is killed when
// the program ends, however it ends. Null, with the system's reason in
// `reason`, when it cannot be started.
PlatformFeed* platformStartFeed(const std::vector<std::string>& args, std::size_t keep, std::string* reason);

// Writes `size` bytes to the child's standard input, all of them, in order,
// waiting while the child is busy. False, with the system's reason, when the
// child no longer reads them (it has ended, or closed its input).
bool platformFeed(PlatformFeed* feed, const void* bytes, std::size_t size, std::string* reason);

// Closes the child's standard input, so that it sees the end of what it
// reads, waits for it to end and frees the feed: how it ended in `end`, and
// the last bytes it wrote in `output`.
void platformEndFeed(PlatformFeed* feed, ChildEnd* end, std::string* output);

// Notice from the system that files changed, where it gives one (inotify on
// Linux; elsewhere none, and the caller looks at the files' status itself).
// platformWatchFiles watches the folders of `paths` for a file of one of
// those names written and closed, moved in, made, removed, moved away or
// touched; null where the system gives no notice or the watch cannot be set.
// platformFilesChanged: without waiting, true when one of the files has
// changed since the last call. platformEndFileWatch frees it (null is left
// alone).
struct PlatformFileWatch;
PlatformFileWatch* platformWatchFiles(const std::vector<std::string>& paths);
bool platformFilesChanged(PlatformFileWatch* watch);
void platformEndFileWatch(PlatformFileWatch* watch);
