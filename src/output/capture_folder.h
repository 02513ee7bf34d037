// A capture's folder: its description (capture.json), whose capture the
// folder holds, which of its frames are whole, and the leftovers of writes
// that were killed. Nothing here draws or reads back; the frame loop in
// capture.cpp asks these before and after its frames.
#pragma once

#include "output/output.h"

#include <filesystem>
#include <string>

// The digits of a frame's number in its name: as many as the capture's last
// index has, so that the names sort in order at any count, and at least 5,
// as captures have always been named.
int frameDigits(int frames);
// The file name of frame `index` of capture `r` in its folder:
// frame-NNNNN.png, padded to frameDigits.
std::string frameName(const CaptureRequest& r, int index);
// The index a frame's file name (frame-, five digits or more, .png) gives,
// or -1 for any other name.
long long frameIndex(const std::string& name);

// Makes the folder and settles whose capture it holds: ours, its description
// written now if it had none, or another's, which is refused (or, with
// --overwrite, the frames this run writes and a description that differs
// removed first). A description that is not a regular file of at most 64 KiB
// holding a capture's fields is refused by name. False, said on standard
// error, when the capture cannot go on.
bool claimFolder(const CaptureRequest& r);

// Whether `path` is a whole frame: a regular file (not a link, FIFO or
// device, which are never opened to wait on), a PNG's signature first and
// its IEND chunk last.
bool wholePng(const std::filesystem::path& path);

// Removes the temporaries that killed writes left in `folder`: regular files
// of exactly the program's temporary form (platformIsTemporaryName) that have
// not changed for some seconds. One that changed since may be a part still
// writing beside this one, and is left to it; nothing is waited for.
void removeAbandonedTemporaries(const std::filesystem::path& folder);
