#include "glwindow.h"

#include "xserver.h"

#include <gtest/gtest.h>

#include <stdexcept>

void openProgramWindow()
{
    if (window)
        return;
    startPrivateXServer();
    if (!glfwInit())
        throw std::runtime_error("glfwInit failed");
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 32);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    window = glfwCreateWindow(640, 480, "noisesphere test", nullptr, nullptr);
    if (!window)
        throw std::runtime_error("cannot open the GL window");
    glfwMakeContextCurrent(window);
}

// The test binaries that link this file start with the window open.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    openProgramWindow();
    int result = RUN_ALL_TESTS();
    glfwTerminate();
    return result;
}
