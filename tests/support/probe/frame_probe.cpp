// Loaded into the real program with LD_PRELOAD, it watches what each frame of
// the loop costs: display-list calls, clock reads, title changes, file status
// looks (stat) and heap allocations made by the program's own code (not by GL
// or the window library). It can also end the run after a number of frames or
// seconds, by raising the window's close flag as a user's close request would,
// fix the clock, resize the window, and save the last frame it counted.
//
//   PROBE_REPORT=path     where to write the report (key=value lines)
//   PROBE_WARMUP=n        frames to let pass before counting (default 5)
//   PROBE_FRAMES=n        close the window after n counted frames
//   PROBE_SECONDS=s       or after s seconds of counted frames
//   PROBE_LAUNCHED_AT=t   wall-clock seconds at launch, for the start-up time
//   PROBE_CLOCK=t         glfwGetTime always returns t: every frame the same
//   PROBE_SIZE=WxH        resize the window to W x H after the first frame
//   PROBE_DUMP=path       with PROBE_FRAMES, save the last frame there (binary PPM)
#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}

namespace {

std::uintptr_t programStart = 0, programEnd = 0;  // the executable's own code
std::atomic<long> ownAllocations{0}, allAllocations{0}, ownFileLooks{0};

bool fromProgram(void* caller)
{
    auto a = reinterpret_cast<std::uintptr_t>(caller);
    return a >= programStart && a < programEnd;
}

void countAllocation(void* caller)
{
    allAllocations.fetch_add(1, std::memory_order_relaxed);
    if (fromProgram(caller))
        ownAllocations.fetch_add(1, std::memory_order_relaxed);
}

int findProgram(dl_phdr_info* info, size_t, void*)
{
    // The first object listed is the executable itself.
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            programStart = info->dlpi_addr + ph.p_vaddr;
            programEnd = programStart + ph.p_memsz;
        }
    }
    return 1;
}

double wallSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// CPU time of the whole process, every thread of the GL driver included: what
// a frame costs, whatever else the machine is doing meanwhile.
double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

long envLong(const char* name, long fallback)
{
    const char* v = std::getenv(name);
    return v ? std::atol(v) : fallback;
}

// Per-frame counters, reset at each swap.
long callLists = 0, clockReads = 0, titleSets = 0, ownAtFrameStart = 0;
// Over the counted frames.
long counted = 0, maxCallLists = 0, minCallLists = 1L << 30, maxClockReads = 0, totalTitleSets = 0;
long ownCounted = 0, allAtCountStart = 0, looksAtCountStart = 0, warmup = 5, frameLimit = 0;
double secondsLimit = 0, countStart = 0, cpuAtCountStart = 0, firstFrameAt = 0;
bool closing = false;
bool clockFixed = false;
double fixedClock = 0;
int resizeWidth = 0, resizeHeight = 0, frameWidth = 0, frameHeight = 0;

void writeReport()
{
    const char* path = std::getenv("PROBE_REPORT");
    if (!path)
        return;
    FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    double elapsed = wallSeconds() - countStart;
    const char* launched = std::getenv("PROBE_LAUNCHED_AT");
    std::fprintf(f, "frames=%ld\nseconds=%.6f\nfps=%.3f\n", counted, elapsed, counted / elapsed);
    std::fprintf(f, "cpu_ms_per_frame=%.4f\n", (cpuSeconds() - cpuAtCountStart) * 1000.0 / counted);
    std::fprintf(f, "max_call_lists=%ld\nmin_call_lists=%ld\nmax_clock_reads=%ld\n", maxCallLists,
                 minCallLists, maxClockReads);
    std::fprintf(f, "title_sets=%ld\nown_allocations=%ld\nall_allocations=%ld\n", totalTitleSets, ownCounted,
                 allAllocations.load() - allAtCountStart);
    std::fprintf(f, "file_looks=%ld\n", ownFileLooks.load() - looksAtCountStart);
    if (launched)
        std::fprintf(f, "startup_seconds=%.6f\n", firstFrameAt - std::atof(launched));
    std::fprintf(f, "width=%d\nheight=%d\n", frameWidth, frameHeight);
    std::fclose(f);
}

template <class F> F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The frame just drawn, still in the back buffer, as a binary PPM.
void dumpFrame(const char* path)
{
    static auto readPixels =
        next<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels");
    static auto pixelStore = next<void (*)(GLenum, GLint)>("glPixelStorei");
    static auto readBuffer = next<void (*)(GLenum)>("glReadBuffer");
    FILE* f = std::fopen(path, "wb");
    if (!f || frameWidth <= 0 || frameHeight <= 0) {
        if (f)
            std::fclose(f);
        return;
    }
    std::vector<unsigned char> rgb(size_t(frameWidth) * frameHeight * 3);
    readBuffer(GL_BACK);
    pixelStore(GL_PACK_ALIGNMENT, 1);
    readPixels(0, 0, frameWidth, frameHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::fprintf(f, "P6\n%d %d\n255\n", frameWidth, frameHeight);
    // GL's rows run bottom to top, PPM's top to bottom.
    for (int y = frameHeight - 1; y >= 0; y--)
        std::fwrite(&rgb[size_t(y) * frameWidth * 3], 1, size_t(frameWidth) * 3, f);
    std::fclose(f);
}

}  // namespace

extern "C" {

void* malloc(size_t n)
{
    countAllocation(__builtin_return_address(0));
    return __libc_malloc(n);
}

void* calloc(size_t n, size_t size)
{
    countAllocation(__builtin_return_address(0));
    return __libc_calloc(n, size);
}

void* realloc(void* p, size_t n)
{
    countAllocation(__builtin_return_address(0));
    return __libc_realloc(p, n);
}

void glCallList(GLuint list)
{
    static auto real = next<void (*)(GLuint)>("glCallList");
    callLists++;
    real(list);
}

int stat(const char* path, struct stat* info) noexcept
{
    static auto real = next<int (*)(const char*, struct stat*)>("stat");
    if (fromProgram(__builtin_return_address(0)))
        ownFileLooks.fetch_add(1, std::memory_order_relaxed);
    return real(path, info);
}

double glfwGetTime()
{
    static auto real = next<double (*)()>("glfwGetTime");
    clockReads++;
    return clockFixed ? fixedClock : real();
}

void glfwSetWindowTitle(GLFWwindow* w, const char* title)
{
    static auto real = next<void (*)(GLFWwindow*, const char*)>("glfwSetWindowTitle");
    titleSets++;
    real(w, title);
}

void glfwSwapBuffers(GLFWwindow* w)
{
    static auto real = next<void (*)(GLFWwindow*)>("glfwSwapBuffers");
    static auto setShouldClose = next<void (*)(GLFWwindow*, int)>("glfwSetWindowShouldClose");
    static auto setSize = next<void (*)(GLFWwindow*, int, int)>("glfwSetWindowSize");
    static auto getSize = next<void (*)(GLFWwindow*, int*, int*)>("glfwGetFramebufferSize");
    static long seen = 0;
    getSize(w, &frameWidth, &frameHeight);
    // The last frame of a run by frame count is saved before it is shown.
    const char* dump = std::getenv("PROBE_DUMP");
    if (dump && frameLimit > 0 && seen >= warmup && !closing && counted + 1 == frameLimit)
        dumpFrame(dump);
    real(w);
    if (seen++ == 0) {
        firstFrameAt = wallSeconds();
        if (resizeWidth > 0 && resizeHeight > 0)
            setSize(w, resizeWidth, resizeHeight);
    }
    if (seen == warmup) {
        countStart = wallSeconds();
        cpuAtCountStart = cpuSeconds();
        allAtCountStart = allAllocations.load();
        looksAtCountStart = ownFileLooks.load();
    } else if (seen > warmup && !closing) {
        counted++;
        ownCounted += ownAllocations.load() - ownAtFrameStart;
        if (callLists > maxCallLists)
            maxCallLists = callLists;
        if (callLists < minCallLists)
            minCallLists = callLists;
        if (clockReads > maxClockReads)
            maxClockReads = clockReads;
        totalTitleSets += titleSets;
        bool done = (frameLimit > 0 && counted >= frameLimit) ||
                    (secondsLimit > 0 && wallSeconds() - countStart >= secondsLimit);
        if (done) {
            writeReport();
            closing = true;
            setShouldClose(w, 1);
        }
    }
    // The next frame starts here (the keys are read, then the title).
    callLists = clockReads = titleSets = 0;
    ownAtFrameStart = ownAllocations.load();
}

}  // extern "C"

__attribute__((constructor)) static void startProbe()
{
    dl_iterate_phdr(findProgram, nullptr);
    warmup = envLong("PROBE_WARMUP", 5);
    frameLimit = envLong("PROBE_FRAMES", 0);
    if (const char* s = std::getenv("PROBE_SECONDS"))
        secondsLimit = std::atof(s);
    if (const char* c = std::getenv("PROBE_CLOCK")) {
        clockFixed = true;
        fixedClock = std::atof(c);
    }
    if (const char* size = std::getenv("PROBE_SIZE"))
        std::sscanf(size, "%dx%d", &resizeWidth, &resizeHeight);
}
