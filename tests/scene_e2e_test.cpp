// The real noisesphere binary drawing its scene with the shader pair in data/,
// driven by real keys and watched through screenshots. These hold for any
// shader pair whose picture changes with the time feed and with the spin;
// they use real time with wide margins, never exact frame times.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "shaders/shaders.h"
#include "xdriver.h"
#include "xserver.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <initializer_list>
#include <ostream>
#include <string>

namespace {

// Keycodes by their place on a US keyboard. On the French layout the keys at
// the US A and Q places swap, as do the keys at the US W and Z places.
constexpr unsigned kcA = 38, kcQ = 24, kcS = 39, kcW = 25, kcZ = 52, kcX = 53;

double wallSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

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

std::string pictureName(const char* what)
{
    return testing::TempDir() + "scene_e2e_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + what + ".png";
}

class SceneProgram : public testing::Test {
protected:
    pid_t pid = 0;
    Window win = 0;
    double launchedAt = 0;

    void start(const char* layout)
    {
        setKeyboardLayout(layout);
        launchedAt = wallSeconds();
        pid = launchProgram(NOISESPHERE_DATA_DIR);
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

    // Holds the keys down across a good many frames, then lets them go.
    void tap(std::initializer_list<unsigned> keys, double seconds = 0.6)
    {
        for (unsigned k : keys)
            pressKeycode(k, true);
        sleepSeconds(seconds);
        for (unsigned k : keys)
            pressKeycode(k, false);
        sleepSeconds(0.2);
    }

    // Every picture over `seconds` is `ref`, pixel for pixel.
    bool staysAs(const Screenshot& ref, double seconds, const char* what)
    {
        bool same = true;
        for (double waited = 0; waited < seconds && same; waited += 0.25) {
            sleepSeconds(0.25);
            Screenshot now = capture(win);
            if (now.pixels != ref.pixels) {
                savePng(ref, pictureName((std::string(what) + "_before").c_str()));
                savePng(now, pictureName((std::string(what) + "_after").c_str()));
                same = false;
            }
        }
        return same;
    }
    // A picture other than `ref` shows within `seconds`.
    bool movesFrom(const Screenshot& ref, double seconds = 5.0)
    {
        return eventually(seconds, [&] { return capture(win).pixels != ref.pixels; });
    }
    // Holds S and X until the picture stands still, and returns it.
    Screenshot freeze()
    {
        pressKeycode(kcS, true);
        pressKeycode(kcX, true);
        sleepSeconds(0.6);
        return capture(win);
    }
    void releaseFreeze()
    {
        pressKeycode(kcS, false);
        pressKeycode(kcX, false);
        sleepSeconds(0.2);
    }
    void waitUntilRunFor(double seconds)
    {
        double left = launchedAt + seconds - wallSeconds();
        if (left > 0)
            sleepSeconds(left);
    }
};

TEST_F(SceneProgram, SAndXHeldFreezeThePictureAndZResumesTheSpinWithAJump)
{
    start("us");
    Screenshot running = capture(win);
    savePng(running, pictureName("running"));
    ASSERT_TRUE(movesFrom(running)) << "the picture does not move at all";

    // X at about 10 s, S with it so that the time feed stands still as well:
    // from then on every frame is the same picture.
    waitUntilRunFor(10.0);
    Screenshot frozen = freeze();
    savePng(frozen, pictureName("frozen"));
    EXPECT_TRUE(staysAs(frozen, 4.0, "held")) << "a frame changed while S and X were held";
    releaseFreeze();
    EXPECT_TRUE(staysAs(frozen, 0.6, "released")) << "the switches did not keep their values";

    // Z five seconds after X: sphere and light move again, from where they
    // would be had they never stopped (about 15 s on). The picture jumps.
    waitUntilRunFor(15.0);
    tap({kcZ});
    Screenshot resumed = capture(win);
    savePng(resumed, pictureName("resumed"));
    EXPECT_NE(resumed.pixels, frozen.pixels) << "Z did not resume the animation";
    EXPECT_TRUE(movesFrom(resumed)) << "the animation does not go on after Z";
}

struct LayoutCase {
    const char* layout;
    unsigned aKey;      // the key that types a
    unsigned notAKey;   // the key at the other one's place, which types q
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.layout;
}

class TimeFeedByLayout : public SceneProgram, public testing::WithParamInterface<LayoutCase> {};

TEST_P(TimeFeedByLayout, TheKeyThatTypesAResumesTheTimeFeed)
{
    ASSERT_TRUE(programBuildsFromData()) << "no program builds from data/, so the time feed cannot reach the picture";
    start(GetParam().layout);
    // Spin and time stopped; then the key that types q does nothing, and the
    // key that types a brings the time feed back while the spin stays off.
    Screenshot frozen = freeze();
    releaseFreeze();
    ASSERT_TRUE(staysAs(frozen, 0.6, "released"));
    tap({GetParam().notAKey});
    EXPECT_TRUE(staysAs(frozen, 0.6, "q")) << "the key that types q acted";
    tap({GetParam().aKey});
    EXPECT_TRUE(movesFrom(frozen)) << "the key that types a did not resume the time feed";
}

INSTANTIATE_TEST_SUITE_P(Layouts, TimeFeedByLayout,
                         testing::Values(LayoutCase{"us", kcA, kcQ}, LayoutCase{"fr", kcQ, kcA}));

TEST_F(SceneProgram, OnAFrenchLayoutTheKeyThatTypesZActsAndTheOneAtTheUsZPlaceDoesNot)
{
    start("fr");
    Screenshot frozen = freeze();  // S and X stay where they are on this layout
    EXPECT_TRUE(staysAs(frozen, 1.0, "held")) << "a frame changed while S and X were held";
    releaseFreeze();
    tap({kcZ});                    // types w here
    EXPECT_TRUE(staysAs(frozen, 0.6, "w")) << "the key that types w acted";
    tap({kcW});                    // types z here
    EXPECT_TRUE(movesFrom(frozen)) << "the key that types z did not resume the spin";
}

}  // namespace
