// The few things that differ between Linux, Windows and macOS.
#pragma once

#include <cstdio>
#include <string>

// Shows a modal warning box with `caption`, `text` and a single OK button,
// owned by no window, and returns once the user has dismissed it. Where no
// box can be shown at all, the two go to standard error: a report must never
// vanish. A text with more lines than fit on the screen is cut to its first
// lines and a last line telling how many were left out, and no box outlives
// the program. On Linux the box is SDL's own on X where an X display opens,
// else zenity's on Wayland, fitted to the smallest output the window library
// knows: GLFW must be initialised.
void platformMessageBox(const char* caption, const char* text);

// Writes one line of a report where a developer looks: standard error, and on
// Windows also the debugger's output and the console the program was started
// from (a windowed program has none of its own).
void platformErrorLine(const char* line);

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

// Whether a new file can be made in `folder`: one is made there, with a name
// of the form the program's writes use (.noisesphere-XXXXXX), and removed.
// False, with the system's reason, when it cannot.
bool platformCanMakeFile(const char* folder, std::string* reason);

// On Windows, where a windowed program started from the desktop has no console
// to read standard error in, shows `text` in a warning box too; elsewhere it
// does nothing, since standard error is read where the program was started.
void platformBoxWithoutConsole(const char* caption, const char* text);

// Writes `size` bytes to `path` so that nothing half-written is ever left
// under that name: into a new file beside it, which is then renamed over
// `path`. False, with the system's reason in `reason`, when that fails; the
// new file is then removed and `path` is left as it was.
bool platformWriteFile(const char* path, const void* bytes, size_t size, std::string* reason);

// `text` as a box that shows at most `maxLines` lines shows it: unchanged when
// it fits (or when maxLines is 0, not known), else its first maxLines - 1
// lines and a last line "(N more lines not shown)". Used by SDL's box (Linux
// and macOS), which grows with its text, and by the failure panel.
std::string fitLines(const std::string& text, int maxLines);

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
