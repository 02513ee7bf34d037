/*
 * Shares one mapped file with the program: the test writes the time there and reads back the count
 * of buffer swaps.
 */
#include "programclock.h"

#include "xwindows.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

ProgramClock::ProgramClock(double seconds)
{
    path = folder / "clock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    // Growing the empty file fills it with zeros, so the frame count starts at 0 and the whole
    // mapping is backed.
    if (fd < 0 || ftruncate(fd, sizeof(Shared)) != 0)
        throw std::runtime_error("cannot make the clock file");
    void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        throw std::runtime_error("cannot map the clock file");
    shared = static_cast<Shared*>(p);
    set(seconds);
}

ProgramClock::~ProgramClock()
{
    munmap(shared, sizeof(Shared));
}

std::string ProgramClock::preload() const
{
    return EXACT_CLOCK;
}

void ProgramClock::set(double seconds)
{
    *static_cast<volatile double*>(&shared->seconds) = seconds;
}

bool ProgramClock::waitFrames(int frames, double seconds) const
{
    std::uint64_t until = framesShown() + frames;
    return eventually(seconds, [&] { return framesShown() >= until; });
}

Screenshot captureAtClock(Window w, ProgramClock& clock, double seconds, double resume)
{
    clock.set(seconds);
    // A frame already under way may have read the old time, and its swap counts too, so one frame
    // would not be enough.
    clock.waitFrames(3);
    Screenshot shot = capture(w);
    clock.set(resume);
    clock.waitFrames(3);
    return shot;
}
