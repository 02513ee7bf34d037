// The few things that differ between Linux, Windows and macOS.
#pragma once

#include <cstdio>

// Shows a modal warning box with `caption`, `text` and a single OK button,
// owned by no window, and returns once the user has dismissed it.
// Returns false when no box could be shown at all.
bool platformMessageBox(const char* caption, const char* text);

// Length in bytes of an open file, asked of its descriptor (no seeking, no
// reading); -1 when the system cannot tell.
long long platformFileLength(std::FILE* file);
