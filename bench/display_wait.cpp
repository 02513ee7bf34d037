// What asking the X display first costs at start-up, against what starting
// the window library costs anyway: on a private Xvfb, in one process, the
// question (platformDisplayAnswers, its connection closed once the window
// library has made its own) and the window library's start and end
// (glfwInit, glfwTerminate) alternate, run after run. Prints the first of
// each (the one a program start pays, its code not yet paged in), the median
// of the rest, and the ratio of the medians.
//
//   display_wait [runs, default 41]
#include "platform/platform.h"
#include "xserver.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

static double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::atoi(argv[1]) : 41;
    if (runs < 2) {
        std::fprintf(stderr, "usage: display_wait [runs, at least 2]\n");
        return 2;
    }
    startPrivateXServer();
    unsetenv("WAYLAND_DISPLAY");
    std::vector<double> asked, started;
    for (int run = 0; run < runs; run++) {
        auto start = std::chrono::steady_clock::now();
        void* connection = nullptr;
        if (!platformDisplayAnswers(5.0, &connection)) {
            std::fprintf(stderr, "display_wait: the private display did not answer\n");
            return 1;
        }
        asked.push_back(secondsSince(start));
        start = std::chrono::steady_clock::now();
        if (glfwInit() != GLFW_TRUE) {
            std::fprintf(stderr, "display_wait: the window library did not start\n");
            return 1;
        }
        glfwTerminate();
        started.push_back(secondsSince(start));
        start = std::chrono::steady_clock::now();
        platformCloseDisplayConnection(connection);
        asked.back() += secondsSince(start);
    }
    std::printf("%d runs of each, alternating\n", runs);
    std::printf("display asked:          first %.3f ms, median of the rest %.3f ms\n", asked[0] * 1e3,
                median({asked.begin() + 1, asked.end()}) * 1e3);
    std::printf("window library started: first %.3f ms, median of the rest %.3f ms\n", started[0] * 1e3,
                median({started.begin() + 1, started.end()}) * 1e3);
    std::printf("ratio asked / started: first %.3f, medians %.3f\n", asked[0] / started[0],
                median({asked.begin() + 1, asked.end()}) / median({started.begin() + 1, started.end()}));
    return 0;
}
