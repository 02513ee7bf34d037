// GLU's header, where each system keeps it. Include it after the window
// library's header, which sets up what the system GL headers need.
#pragma once

#if defined(_WIN32)
#include <windows.h>  // GLU's header wants CALLBACK and friends
#include <GL/glu.h>
#elif defined(__APPLE__)
#include <OpenGL/glu.h>
#else
#include <GL/glu.h>
#endif
