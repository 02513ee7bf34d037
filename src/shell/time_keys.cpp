// The scene clock in the window and the keys that hold it: Space, the arrows
// and Home.
#include "shell/shell.h"

double sceneClock(const SceneClock& clock, double now)
{
    return clock.paused ? clock.pausedAt : now - clock.behind;
}

// Paused, the clock stands at `shown`; resumed at `now`, it goes on from
// where it stood.
static void pauseOrResume(SceneClock* clock, double shown, double now)
{
    if (clock->paused)
        clock->behind = now - clock->pausedAt;
    else
        clock->pausedAt = shown;
    clock->paused = !clock->paused;
}

// 0 on the scene clock from `now` on, the starts the command line gave taken
// away too, so that the frames that follow are those of --time 0.
static void clockToZero(SceneClock* clock, FrameInput* input, double now)
{
    input->clockStart = input->shaderStart = input->animationStart = 0.0;
    clock->pausedAt = 0.0;
    clock->behind = now;
}

void followTimeKeys(const ProgramWindow& window, TimeKeys* keys, SceneClock* clock, FrameInput* input,
                    double now)
{
    if (actsOnce(readKey(window, GLFW_KEY_SPACE), &keys->pauseDown))
        pauseOrResume(clock, input->clock, now);
    bool forward = actsOnce(readKey(window, GLFW_KEY_RIGHT), &keys->forwardDown);
    bool back = actsOnce(readKey(window, GLFW_KEY_LEFT), &keys->backDown);
    if (clock->paused && forward)
        clock->pausedAt += frameStepSeconds;
    if (clock->paused && back)
        clock->pausedAt -= frameStepSeconds;
    if (actsOnce(readKey(window, GLFW_KEY_HOME), &keys->homeDown))
        clockToZero(clock, input, now);
}
