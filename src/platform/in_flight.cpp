// The table of files in flight. A signal handler reads it at any moment, on
// any thread, so it is file-scope state (a handler takes no parameters) made
// only of lock-free atomics and fixed buffers: no allocation, no lock.
#include "platform/in_flight.h"

#include <atomic>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#include <cstdio>
#else
#include <time.h>
#include <unistd.h>
#endif

namespace {

// A slot is free, being filled by the thread that claimed it, or holds a
// path in flight.
enum SlotState { Free, Filling, Held };

// Enough for every capture worker and the main thread with room to spare;
// a path as long as Linux's PATH_MAX.
const int slotCount = 128;
const std::size_t pathBytes = 4096;

struct Slot {
    std::atomic<int> state;
    char path[pathBytes];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the table's atomics");

Slot slots[slotCount];
// The changes to the table under way, and whether the program is ending.
// Every access is sequentially consistent: a change that begins after the
// handler has set `ending` sees it, and one that began before is counted in
// `changers` when the handler looks.
std::atomic<int> changers{0};
std::atomic<int> ending{0};

void pause1ms()
{
#ifdef _WIN32
    Sleep(1);
#else
    struct timespec ms = {0, 1000000};
    nanosleep(&ms, nullptr);
#endif
}

void removeFile(const char* path)
{
#ifdef _WIN32
    DeleteFileA(path);
#else
    unlink(path);
#endif
}

}  // namespace

bool inFlightEnter()
{
    changers++;
    if (ending.load() == 0)
        return true;
    changers--;
    return false;
}

void inFlightLeave()
{
    changers--;
}

void inFlightAdd(const char* path)
{
    std::size_t length = std::strlen(path);
    if (length >= pathBytes)
        return;
    for (Slot& slot : slots) {
        int free = Free;
        if (!slot.state.compare_exchange_strong(free, Filling))
            continue;
        std::memcpy(slot.path, path, length + 1);
        slot.state.store(Held);
        return;
    }
}

void inFlightRemove(const char* path)
{
    // Only the thread that added a path removes it, so a held slot's path
    // does not change under this comparison.
    for (Slot& slot : slots)
        if (slot.state.load() == Held && std::strcmp(slot.path, path) == 0) {
            slot.state.store(Free);
            return;
        }
}

void inFlightRemoveAll()
{
    ending.store(1);
    // A change under way is a few system calls (mkstemps and a copy); one
    // held up longer (a file system that does not answer) is not waited for.
    for (int waited = 0; changers.load() > 0 && waited < 1000; waited++)
        pause1ms();
    for (Slot& slot : slots)
        if (slot.state.load() == Held)
            removeFile(slot.path);
}

int inFlightCount()
{
    int count = 0;
    for (Slot& slot : slots)
        count += slot.state.load() == Held;
    return count;
}
