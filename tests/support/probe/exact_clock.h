// What the exact clock probe (exact_clock.cpp, preloaded into the program)
// and the test that sets its clock (the driver's ProgramClock) share: a small
// file, mapped shared by both, named to the probe in EXACT_CLOCK_FILE.
#pragma once

#include <atomic>
#include <cstdint>

inline constexpr const char* exactClockFileVariable = "EXACT_CLOCK_FILE";

struct ExactClockFile {
    // The seconds glfwGetTime returns: a value the test writes is what the
    // program's next read gets.
    double seconds;
    // The program's buffer swaps so far, counted by the probe: the test
    // waits on it for frames to pass.
    std::atomic<std::uint64_t> swaps;
};
