// What tests look for in the program's pictures, whoever took them (a window's
// screenshot, a PNG file, the GL's own frame read back).
#pragma once

#include "files.h"

#include <cstdint>

// Whether `px` (0xRRGGBB) is the program's clear colour, (0, 0.1, 0.3): (0,
// 26, 76 or 77) as drivers round it.
bool isBackground(std::uint32_t px);

// The lowest row, counted from the top, in which two pictures differ; -1 when
// they are the same. Pictures of two sizes differ down to the last row.
int lowestChangedRow(const Screenshot& a, const Screenshot& b);
