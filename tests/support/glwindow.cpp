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
    if (!openWindow())
        throw std::runtime_error("cannot open the GL window");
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
