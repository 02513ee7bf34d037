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
