// In-process GL tests: the real GLFW window and context, opened as the program
// opens them, on a private X server.
#pragma once

#include "shell/shell.h"

// Opens `window` (640x480, the program's pixel format) with its context
// current. Safe to call more than once.
void openProgramWindow();
