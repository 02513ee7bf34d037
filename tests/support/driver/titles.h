// The program's window titles as a test reads them.
#pragma once

#include <string>

// Whether `title` is the frame-rate title, "GLSL Perlin noise (N.N FPS)", and
// the rate it shows (-1 for any other title).
bool isRateTitle(const std::string& title);
double shownRate(const std::string& title);
