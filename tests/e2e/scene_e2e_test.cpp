// The real noisesphere binary drawing its scene with the shader pair in data/,
// driven by real keys and watched through screenshots. Its clock is set by the
// test (the exact clock, preloaded), so a picture is known for a given time:
// the same clock, switches and shader time give the same picture, pixel for
// pixel. These hold for any shader pair whose picture changes with the time
// feed and with the spin.
#include <gtest/gtest.h>

#include "programclock.h"
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "files.h"
#include "pictures.h"
#include "launched.h"
#include "xwindows.h"
#include "xserver.h"

#include <unistd.h>

#include <climits>
#include <initializer_list>
#include <ostream>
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
        FailureReport report;
        loadExtensions({glfwGetProcAddress, glfwExtensionSupported}, &report);
        ShaderProgram program;
        createShaders(&program, &report);
        built = program.programObj != 0;
        if (built)
            glfn::glUseProgramObjectARB(0);
        if (chdir(cwd) != 0)
            return false;
    }
    return built == 1;
}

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

class SceneProgram : public LaunchedProgramWithParam<LayoutCase> {
protected:
    ProgramClock clock{0.0};

    void startIn(const char* layout, double seconds)
    {
        setKeyboardLayout(layout);
        clock.set(seconds);
        launch(linuxBuild(), NOISESPHERE_DATA_DIR,
               {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}});
        ASSERT_NE(win, 0u);
        focusWindow(win);
        // The sphere is up once the picture is more than the background.
        ASSERT_TRUE(eventually(20.0, [&] { return sphereShown(capture(win)); })) << "no sphere drawn";
    }
    void TearDown() override
    {
        for (unsigned k : {kcA, kcQ, kcS, kcW, kcZ, kcX})
            pressKeycode(k, false);
        LaunchedProgram::TearDown();
        setKeyboardLayout("us");
    }

    // The background in the corners and a good disc of something else.
    static bool sphereShown(const Screenshot& p)
    {
        if (p.width != 640 || p.height != 480 || !isBackground(p.at(0, 0)) || !isBackground(p.at(639, 479)))
            return false;
        int drawn = 0;
        for (std::uint32_t px : p.pixels)
            drawn += !isBackground(px);
        return drawn > 20000;
    }

    // Waits for frames, not for time: a few frames after a key event or a
    // change of the clock, every frame shown reads the new state.
    void frames(int n = 4) { ASSERT_TRUE(clock.waitFrames(n)) << "the program stopped showing frames"; }
    void hold(std::initializer_list<unsigned> keys)
    {
        for (unsigned k : keys)
            pressKeycode(k, true);
        frames();
    }
    void release(std::initializer_list<unsigned> keys)
    {
        for (unsigned k : keys)
            pressKeycode(k, false);
        frames();
    }
    void tap(std::initializer_list<unsigned> keys)
    {
        hold(keys);
        release(keys);
    }
    // The picture once frames at the present state are shown: two captures,
    // frames apart, alike.
    Screenshot steady()
    {
        frames();
        Screenshot last = capture(win);
        for (int k = 0; k < 20; k++) {
            frames(2);
            Screenshot now = capture(win);
            if (now.pixels == last.pixels)
                break;
            last = now;
        }
        return last;
    }
    // The clock set, and the picture at that time.
    Screenshot at(double seconds)
    {
        clock.set(seconds);
        return steady();
    }
    // Every picture over a good many frames is `ref`, pixel for pixel.
    bool staysAs(const Screenshot& ref, const char* what)
    {
        for (int k = 0; k < 5; k++) {
            frames(2);
            Screenshot now = capture(win);
            if (now.pixels != ref.pixels) {
                savePng(ref, pictureName(what, "expected"));
                savePng(now, pictureName(what, "shown"));
                return false;
            }
        }
        return true;
    }
    // `ref` is shown within a good many frames (both saved when it is not).
    bool shows(const Screenshot& ref, const char* what)
    {
        Screenshot now;
        for (int k = 0; k < 20; k++) {
            frames(2);
            if ((now = capture(win)).pixels == ref.pixels)
                return true;
        }
        savePng(ref, pictureName(what, "expected"));
        savePng(now, pictureName(what, "shown"));
        return false;
    }
    std::string pictureName(const char* what, const char* which)
    {
        return keptForALook(std::string("scene_e2e_") + GetParam().layout + "_" + what + "_" + which +
                            ".png");
    }
};

TEST_P(SceneProgram, KeysByLetterFreezeAndResumeTimeFeedAndSpin)
{
    ASSERT_TRUE(programBuildsFromData())
        << "no program builds from data/, so the time feed cannot reach the picture";
    const LayoutCase& c = GetParam();
    startIn(c.layout, 10.0);

    // Spin and noise follow the clock; the same clock, the same picture.
    Screenshot at10 = at(10.0);
    ASSERT_NE(at(10.5).pixels, at10.pixels) << "the picture does not follow the clock";
    clock.set(10.0);
    ASSERT_TRUE(shows(at10, "back_at_10")) << "the same clock gave another picture";

    // S: the noise stands at the time last fed while the spin goes on.
    hold({c.s});
    Screenshot spunTo15 = at(15.0);  // spin at 15 s, noise at 10 s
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

    // Z and X together: X, read later, wins; likewise S over A. X and S go
    // down first and up last, so that no frame reads Z or A alone.
    hold({c.x, c.s, c.z, c.a});
    clock.set(20.0);
    EXPECT_TRUE(staysAs(spunTo15, "both_held")) << "Z won over X, or A over S";
    release({c.a, c.z, c.s, c.x});

    // The key that types a: the noise jumps to the current time.
    tap({c.a});
    EXPECT_NE(capture(win).pixels, spunTo15.pixels) << "the key that types a did not resume the time feed";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Layouts, SceneProgram,
                         testing::Values(LayoutCase{"us", kcA, kcS, kcZ, kcX, kcQ, kcW},
                                         LayoutCase{"fr", kcQ, kcS, kcW, kcX, kcA, kcZ}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.layout; });
// clang-format on

}  // namespace
