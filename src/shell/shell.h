// Application shell: the window, start-up's fixed GL state, the keys and the
// frame-rate title.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

// The one window and its GL context, open from start-up to exit.
extern GLFWwindow* window;

// Opens the 640x480 window with its GL context and makes the context current.
// False when no window could be opened (no display, no usable GL).
bool openWindow();

// Start-up's fixed GL state, set once after the shaders are built: back faces
// culled, depth test on, the dark blue clear colour, texturing on.
void setFixedGLState();

// Frame-rate title.
extern double t0;                // time of the last title update
extern int frames;               // frames counted since then, that one included
extern char titlestring[200];
void showFPS();

// Keys, read as their current state after the last event processing.
// A closed window reads every key as released.
bool windowOpen();
bool keyDown(int key);           // a special key, by its GLFW_KEY_ code
bool letterKeyDown(char letter); // the key that types `letter` in the active layout
