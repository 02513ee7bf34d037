// The real noisesphere binary drawing its scene with the shader pair in data/,
// driven by real keys and watched through screenshots. Its clock is set by the
// test (the exact clock, preloaded), so a picture is known for a given time:
// the same clock, switches and shader time give the same picture, pixel for
// pixel. These hold for any shader pair whose picture changes with the time
// feed and with the spin.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "shaders/shaders.h"
#include "xdriver.h"
#include "xserver.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Keycodes by their place on a US keyboard. On the French layout the keys at
// the US A and Q places swap, as do the keys at the US W and Z places.
constexpr unsigned kcA = 38, kcQ = 24, kcS = 39, kcW = 25, kcZ = 52, kcX = 53;

// Whether the code builds a program from data/ in this context, as the
// binary does at start-up: without one, the time feed cannot show.
bool programBuildsFromData()
{
    static int built = -1;
    if (built < 0) {
        char cwd[PATH_MAX] = {};
        if (!getcwd(cwd, sizeof cwd) || chdir(NOISESPHERE_DATA_DIR) != 0)
            return false;
        printError = [](const char*, const char*) {};
        loadExtensions();
        createShaders();
        built = programObj != 0;
        if (built)
            glfn::glUseProgramObjectARB(0);
        if (chdir(cwd) != 0)
            return false;
    }
    return built == 1;
}

// The program's clock: a file of one double, mapped into the program by the
// preloaded exact clock.
struct ProgramClock {
    std::string path = testing::TempDir() + "scene_e2e_clock";
    volatile double* seconds = nullptr;
    ProgramClock()
    {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ftruncate(fd, sizeof(double)) != 0)
            throw std::runtime_error("cannot make the clock file");
        void* p = mmap(nullptr, sizeof(double), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (p == MAP_FAILED)
            throw std::runtime_error("cannot map the clock file");
        seconds = static_cast<volatile double*>(p);
    }
    ~ProgramClock()
    {
        munmap(const_cast<double*>(seconds), sizeof(double));
        unlink(path.c_str());
    }
    void set(double s) { *seconds = s; }
};

// The keys that type each letter in a layout, and two that type other letters
// at places where a program reading US places would find a and z.
struct LayoutCase {
    const char* layout;
    unsigned a, s, z, x;
    unsigned typesQ, typesW;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.layout;
}

class SceneProgram : public testing::TestWithParam<LayoutCase> {
protected:
    ProgramClock clock;
    pid_t pid = 0;
    Window win = 0;

    void start(const char* layout, double seconds)
    {
        setKeyboardLayout(layout);
        clock.set(seconds);
        pid = launchProgram(NOISESPHERE_DATA_DIR, {{"LD_PRELOAD", EXACT_CLOCK}, {"EXACT_CLOCK_FILE", clock.path}});
        win = waitForWindowOfPid(pid, 20.0);
        ASSERT_NE(win, 0u) << "no window appeared";
        focusWindow(win);
        // The sphere is up once the picture is more than the background.
        ASSERT_TRUE(eventually(20.0, [&] { return sphereShown(capture(win)); })) << "no sphere drawn";
    }
    void TearDown() override
    {
        for (unsigned k : {kcA, kcQ, kcS, kcW, kcZ, kcX})
            pressKeycode(k, false);
        if (pid > 0)
            waitForExit(pid, 0.0);  // kills it
        setKeyboardLayout("us");
    }

    // The background in the corners and a good disc of something else.
    static bool sphereShown(const Screenshot& p)
    {
        auto background = [](std::uint32_t px) { return (px >> 8) == 0x001A; };  // (0, 26, 76 or 77)
        if (p.width != 640 || p.height != 480 || !background(p.at(0, 0)) || !background(p.at(639, 479)))
            return false;
        int drawn = 0;
        for (std::uint32_t px : p.pixels)
            drawn += !background(px);
        return drawn > 20000;
    }

    void hold(std::initializer_list<unsigned> keys)
    {
        for (unsigned k : keys)
            pressKeycode(k, true);
        sleepSeconds(0.2);  // a good many frames read them
    }
    void release(std::initializer_list<unsigned> keys)
    {
        for (unsigned k : keys)
            pressKeycode(k, false);
        sleepSeconds(0.1);
    }
    void tap(std::initializer_list<unsigned> keys)
    {
        hold(keys);
        release(keys);
    }

    // The picture once the frames drawn before the last change are gone:
    // two captures in a row alike.
    Screenshot settled()
    {
        sleepSeconds(0.1);
        Screenshot last = capture(win), now;
        for (int k = 0; k < 50; k++, last = now) {
            sleepSeconds(0.03);
            now = capture(win);
            if (now.pixels == last.pixels)
                break;
        }
        return last;
    }
    // Every picture over a short while is `ref`, pixel for pixel.
    bool staysAs(const Screenshot& ref, const char* what)
    {
        for (int k = 0; k < 6; k++) {
            sleepSeconds(0.05);
            Screenshot now = capture(win);
            if (now.pixels != ref.pixels) {
                savePng(ref, pictureName(what, "expected"));
                savePng(now, pictureName(what, "shown"));
                return false;
            }
        }
        return true;
    }
    // `ref` is shown within a second.
    bool shows(const Screenshot& ref, const char* what)
    {
        if (eventually(1.0, [&] { return capture(win).pixels == ref.pixels; }))
            return true;
        savePng(ref, pictureName(what, "expected"));
        savePng(capture(win), pictureName(what, "shown"));
        return false;
    }
    bool movesFrom(const Screenshot& ref)
    {
        return eventually(2.0, [&] { return capture(win).pixels != ref.pixels; });
    }
    std::string pictureName(const char* what, const char* which)
    {
        return testing::TempDir() + "scene_e2e_" + GetParam().layout + "_" + what + "_" + which + ".png";
    }
};

TEST_P(SceneProgram, KeysByLetterFreezeAndResumeTimeFeedAndSpin)
{
    ASSERT_TRUE(programBuildsFromData()) << "no program builds from data/, so the time feed cannot reach the picture";
    const LayoutCase& c = GetParam();
    start(c.layout, 10.0);

    // Spin and noise follow the clock.
    Screenshot at10 = settled();
    clock.set(10.5);
    ASSERT_TRUE(movesFrom(at10)) << "the picture does not follow the clock";

    // S: the noise stands at the time last fed while the spin goes on.
    clock.set(10.0);
    ASSERT_TRUE(shows(at10, "back_at_10")) << "the same clock gave another picture";
    hold({c.s});
    clock.set(15.0);
    Screenshot spunTo15 = settled();  // spin at 15 s, noise at 10 s
    EXPECT_NE(spunTo15.pixels, at10.pixels) << "the spin stopped with the time feed";
    clock.set(10.0);
    EXPECT_TRUE(shows(at10, "feed_off_back_at_10")) << "the noise moved while S was held";

    // X at 10 s: nothing moves for five seconds, the switches keep their
    // values when the keys are let go, and the keys that type q and w (at the
    // US places of a and z on a French layout) do nothing.
    hold({c.x});
    clock.set(15.0);
    EXPECT_TRUE(staysAs(at10, "held")) << "a frame changed while S and X were held";
    release({c.s, c.x});
    EXPECT_TRUE(staysAs(at10, "released")) << "the switches did not keep their values";
    tap({c.typesQ, c.typesW});
    EXPECT_TRUE(staysAs(at10, "q_and_w")) << "the key that types q or w acted";

    // Z at 15 s: sphere and light jump to where they would be had they never
    // stopped, which is the picture the spin reached at 15 s with the noise
    // still at 10 s.
    tap({c.z});
    EXPECT_TRUE(shows(spunTo15, "resumed")) << "Z did not resume the spin where it would have been";

    // Z and X together: X, read later, wins; likewise S over A.
    hold({c.z, c.x, c.a, c.s});
    clock.set(20.0);
    EXPECT_TRUE(staysAs(spunTo15, "both_held")) << "Z won over X, or A over S";
    release({c.z, c.x, c.a, c.s});

    // The key that types a: the noise jumps to the current time.
    tap({c.a});
    EXPECT_TRUE(movesFrom(spunTo15)) << "the key that types a did not resume the time feed";
}

INSTANTIATE_TEST_SUITE_P(Layouts, SceneProgram,
                         testing::Values(LayoutCase{"us", kcA, kcS, kcZ, kcX, kcQ, kcW},
                                         LayoutCase{"fr", kcQ, kcS, kcW, kcX, kcA, kcZ}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.layout; });

}  // namespace
