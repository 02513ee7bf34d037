// The few things that differ between Linux, Windows and macOS.
#pragma once

#include <cstdio>

// Shows a modal warning box with `caption`, `text` and a single OK button,
// owned by no window, and returns once the user has dismissed it. Where no
// box can be shown at all, the two go to standard error: a report must never
// vanish.
void platformMessageBox(const char* caption, const char* text);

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
