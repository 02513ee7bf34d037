// The real program's clock, set by the test: a small shared file that the
// preloaded exact clock (tests/support/probe/exact_clock.cpp) maps into the program.
// It holds the seconds the program's clock reads, and the count of frames the
// program has shown, so a test can wait for frames rather than for time.
#pragma once

#include "exact_clock.h"
#include "files.h"
#include "xwindows.h"

#include <cstdint>
#include <string>

struct ProgramClock {
    using Shared = ExactClockFile;
    TempFolder folder;  // holds the clock's file, gone with it
    std::string path;
    Shared* shared = nullptr;

    explicit ProgramClock(double seconds);
    ~ProgramClock();
    ProgramClock(const ProgramClock&) = delete;
    ProgramClock& operator=(const ProgramClock&) = delete;

    // What the program is handed at launch to use this clock.
    std::string preload() const;

    void set(double seconds);
    std::uint64_t framesShown() const { return shared->swaps.load(); }
    // Waits until `frames` more frames have been shown; false when that takes
    // longer than `seconds`.
    bool waitFrames(int frames, double seconds = 20.0) const;
};

// The picture of `w` once a few frames have been shown at the clock
// `seconds`; the clock is then set to `resume` and a few frames shown. The
// sphere's silhouette follows its spin, so pictures compare only at one clock.
Screenshot captureAtClock(Window w, ProgramClock& clock, double seconds, double resume);
