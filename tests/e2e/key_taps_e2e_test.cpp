// Keys tapped for less than a frame, through the real binary: a pair that
// takes over a second a frame, and XTEST taps of 0.1 s that begin just after
// a frame was shown, so that the next frame's event processing comes after
// the key is up again. ESC and the close button end the program within two
// frames, P saves one picture, S freezes the shaders' time.
#include <gtest/gtest.h>

#include "files.h"
#include "launched.h"
#include "programclock.h"
#include "xwindows.h"

#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace {

// 50,000 steps at every pixel (under llvmpipe's cap of 65,535 a loop): some
// 1.3 s a frame at 64x48 here, on one thread, since the frame is one tile.
// Red is the shaders' time, an eighth of a turn a second; the loop's sum adds
// nothing a byte can show, but cannot be left out.
const char* const slowFragment = R"(uniform float time;
uniform sampler2D gradTexture;
void main()
{
    float x = texture2D(gradTexture, vec2(0.5)).a;
    for (int i = 0; i < 50000; i++) {
        x += sin(x + float(i) * time + gl_FragCoord.x);
        x += sin(x + float(i) * time + gl_FragCoord.y);
        x += sin(x - float(i) * time + gl_FragCoord.x);
    }
    gl_FragColor = vec4(fract(time * 0.125), 0.5, 0.25, 1.0) + vec4(x * 1e-30);
}
)";

// The real program drawing the slow pair in a small window, on a clock the
// test sets, which also counts the frames shown.
class SlowFrames : public LaunchedProgram {
protected:
    TempFolder dir;
    ProgramClock clock{1.0};

    void SetUp() override
    {
        writeFile(dir / "Tessaglowtest5.vert",
                  fileText(std::string(NOISESPHERE_DATA_DIR) + "/Tessaglowtest5.vert"));
        writeFile(dir / "Tessaglowtest5.frag", slowFragment);
        // No limit on the frame, or the check would refuse the pair.
        launch(linuxBuild({"--size", "64x48", "--frame-limit", "0"}), dir.path,
               {{"LD_PRELOAD", clock.preload()}, {"EXACT_CLOCK_FILE", clock.path}}, "/dev/null",
               dir / "stderr.txt");
        ASSERT_NE(win, Window(0));
        focusWindow(win);
        ASSERT_TRUE(clock.waitFrames(1, 60.0)) << fileText(dir / "stderr.txt");
        // A tap must fall inside a frame for the test to mean anything.
        auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(clock.waitFrames(2, 60.0));
        double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 2;
        ASSERT_GT(frame, 0.4) << "the slow pair draws a frame in " << frame
                              << " s here: too fast to tap within";
    }

    // Waits for a frame to be shown, then taps the key for 0.1 s; the frames
    // shown so far.
    std::uint64_t tapAfterAFrame(unsigned long keysym)
    {
        EXPECT_TRUE(clock.waitFrames(1, 10.0));
        std::uint64_t shown = clock.framesShown();
        pressKeysym(keysym, true);
        sleepSeconds(0.1);
        pressKeysym(keysym, false);
        return shown;
    }
    // The red at the window's centre, which is on the sphere, once `frames`
    // more frames have been shown. A frame this small reaches the X server
    // only with the next frame's event processing (the driver's image waits
    // in the connection's buffer): what shows is the frame before the last.
    unsigned centreRedAfter(int frames)
    {
        EXPECT_TRUE(clock.waitFrames(frames, 10.0 * frames));
        return capture(win).at(32, 24) >> 16;
    }
};

TEST_F(SlowFrames, ATapOfEscapeShorterThanAFrameEndsTheProgramWithinTwoFrames)
{
    std::uint64_t shown = tapAfterAFrame(XK_Escape);
    EXPECT_EQ(waitForEnd(20.0), 0) << "still running after a tap of ESC";
    EXPECT_LE(clock.framesShown() - shown, 2u);
}

TEST_F(SlowFrames, ClosingTheWindowDuringASlowFrameEndsTheProgramWithinTwoFrames)
{
    ASSERT_TRUE(clock.waitFrames(1, 10.0));
    std::uint64_t shown = clock.framesShown();
    sendCloseRequest(win);
    EXPECT_EQ(waitForEnd(20.0), 0) << "still running after the window was closed";
    EXPECT_LE(clock.framesShown() - shown, 2u);
}

TEST_F(SlowFrames, ATapOfPShorterThanAFrameSavesOnePicture)
{
    const std::regex pictureName(R"(noisesphere-[0-9]{8}-[0-9]{6}-[0-9]{3}\.png)");
    auto saved = [&] {
        int count = 0;
        for (const std::string& name : filesIn(dir.path))
            count += std::regex_match(name, pictureName);
        return count;
    };
    tapAfterAFrame(XK_p);
    ASSERT_TRUE(clock.waitFrames(2, 10.0));
    EXPECT_EQ(saved(), 1) << fileText(dir / "stderr.txt");
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

// At 1 s red is 0.125 of a byte's range, at 5 s 0.625. A frame reads the
// keys after it was drawn: the second frame after a tap shows what it did,
// and the third's swap shows the second.
TEST_F(SlowFrames, ATapOfSShorterThanAFrameFreezesTheTimeAndOfAFeedsItAgain)
{
    ASSERT_EQ(centreRedAfter(2), 32u);
    tapAfterAFrame(XK_s);
    ASSERT_TRUE(clock.waitFrames(1, 10.0));  // the frame that read the tap
    clock.set(5.0);
    EXPECT_EQ(centreRedAfter(3), 32u) << "the time moved on after a tap of S";

    tapAfterAFrame(XK_a);
    EXPECT_EQ(centreRedAfter(3), 159u) << "a tap of A did not feed the time again";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

}  // namespace
