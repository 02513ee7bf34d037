// noisesphere: a sphere shaded with animated 4D Perlin noise.
//
// main decides the order of everything: start-up, the frame loop, shutdown.
#include "scene/scene.h"
#include "shaders/shaders.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;

    // Start-up: window and context. The library's result is not examined: a
    // failed initialisation makes the window fail too.
    glfwInit();
    if (!openWindow()) {
        glfwTerminate();
        return 1;
    }

    // Start-up: shaders, fixed GL state, lookup texture, sphere.
    loadExtensions();
    createShaders();
    setFixedGLState();
    initGradTexture(&gradTextureID);
    glfwSwapInterval(0);
    initSphereList(&sphereList, 1.0);

    // Frame loop.
    int running = GL_TRUE;
    while (running) {
        showFPS();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setupCamera();
        renderScene();
        drawFailurePanel();

        // Events are processed once per frame, right before the swap. A close
        // request only raises a flag in GLFW 3: from then on the window counts
        // as closed, and the frame it arrived in is not shown.
        glfwPollEvents();
        if (windowOpen())
            glfwSwapBuffers(window);

        // Keys are read as held, in this order, so S wins over A and X over Z.
        if (letterKeyDown('A'))
            updateTime = GL_TRUE;
        if (letterKeyDown('S'))
            updateTime = GL_FALSE;
        if (letterKeyDown('Z'))
            animateObject = GL_TRUE;
        if (letterKeyDown('X'))
            animateObject = GL_FALSE;
        running = !keyDown(GLFW_KEY_ESCAPE) && windowOpen();

        // Live editing: a changed shader pair is rebuilt, and the next frame
        // draws with it.
        if (running)
            watchShaders(readClock());
    }

    // Shutdown: every GL object goes with the context.
    glfwTerminate();
    return 0;
}
