// What the frame loop's key reading costs: the four letter keys A, S, Z and X
// as the loop reads them each frame (each validated by one key-name lookup),
// against a plain key-state read and a bare key-name lookup. One key is
// pressed and released first: until a key has been down the loop asks for no
// key name at all.
//
//   build/bench/keys_bench
//
// It starts its own Xvfb, so it needs no display.
#include <benchmark/benchmark.h>

#include "shell/shell.h"
#include "xwindows.h"
#include "xserver.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/keysym.h>

#include <cstdio>

namespace {

// The window the keys are read from, as the program holds it.
ProgramWindow programWindow;
GLFWwindow*& window = programWindow.window;

void fourLetterKeys(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(letterKeyDown(programWindow, 'A'));
        benchmark::DoNotOptimize(letterKeyDown(programWindow, 'S'));
        benchmark::DoNotOptimize(letterKeyDown(programWindow, 'Z'));
        benchmark::DoNotOptimize(letterKeyDown(programWindow, 'X'));
    }
}
BENCHMARK(fourLetterKeys);

void fourKeyStates(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(glfwGetKey(window, GLFW_KEY_A));
        benchmark::DoNotOptimize(glfwGetKey(window, GLFW_KEY_S));
        benchmark::DoNotOptimize(glfwGetKey(window, GLFW_KEY_Z));
        benchmark::DoNotOptimize(glfwGetKey(window, GLFW_KEY_X));
    }
}
BENCHMARK(fourKeyStates);

void oneKeyName(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(glfwGetKeyName(GLFW_KEY_A, 0));
}
BENCHMARK(oneKeyName);

}  // namespace

int main(int argc, char** argv)
{
    startPrivateXServer();
    if (!glfwInit() || !(window = glfwCreateWindow(640, 480, "keys bench", nullptr, nullptr))) {
        std::fprintf(stderr, "keys_bench: no window\n");
        return 1;
    }
    focusWindow(glfwGetX11Window(window));
    pressKeysym(XK_space, true);
    bool spaceDown = eventually(3.0, [] {
        glfwPollEvents();
        return glfwGetKey(window, GLFW_KEY_SPACE) == GLFW_PRESS;
    });
    letterKeyDown(programWindow, 'A');  // sees the space bar down
    pressKeysym(XK_space, false);
    glfwPollEvents();
    if (!spaceDown) {
        std::fprintf(stderr, "keys_bench: the space bar did not reach the window\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    glfwTerminate();
    return 0;
}
