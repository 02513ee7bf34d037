// The one window and its GL context.
#include "shell/shell.h"

GLFWwindow* window = nullptr;

bool openWindow()
{
    // 8 bits for each of red, green, blue and alpha, 32 for depth, no stencil:
    // a request, met by the closest format the system offers. The window is
    // resizable, as GLFW's windows are unless told otherwise.
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, 32);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    window = glfwCreateWindow(640, 480, "noisesphere", nullptr, nullptr);
    if (!window)
        return false;
    glfwMakeContextCurrent(window);
    return true;
}

void setFixedGLState()
{
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.1f, 0.3f, 1.0f);
    glEnable(GL_TEXTURE_1D);  // no 1D texture is ever made; enabled all the same
    glEnable(GL_TEXTURE_2D);
}

bool windowOpen()
{
    return window && !glfwWindowShouldClose(window);
}
