// Frame lists: the frames of a capture that one run draws, written as render
// farms write them ("0-99,200-299", "5", "100-").
#pragma once

#include <string>
#include <vector>

// The frames from `first` to `last`, both drawn.
struct FrameSpan {
    int first, last;
};
// Spans that do not overlap, in the order of their frames.
using FrameList = std::vector<FrameSpan>;

// Reads `text` into `list`: spans separated by commas, each "A" (frame A
// alone), "A-B" (A to B) or "A-" (A to the last frame), in any order, of a
// capture of `frames` frames, so that every index is from 0 to frames - 1,
// no span ends before it starts and none overlaps another. False, with what
// is wrong in words in `fault` ("0-4 and 3-5 overlap, in '0-4,3-5'"), for
// anything else.
bool readFrameList(const std::string& text, int frames, FrameList* list, std::string* fault);

// How many frames `list` holds.
long long framesIn(const FrameList& list);

// Whether frame `index` is in `list`.
bool inFrameList(const FrameList& list, int index);
