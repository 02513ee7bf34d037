/*
 * Compares pixels by exact value, with no tolerance beyond the two blues taken as background.
 */
#include "pictures.h"

#include <algorithm>

bool isBackground(std::uint32_t px)
{
    return (px >> 8) == 0x001A && ((px & 0xFF) == 76 || (px & 0xFF) == 77);
}

int lowestChangedRow(const Screenshot& a, const Screenshot& b)
{
    if (a.width != b.width || a.height != b.height)
        return std::max(a.height, b.height) - 1;
    // Bottom up, so the first difference met is the lowest.
    for (int y = a.height - 1; y >= 0; y--)
        for (int x = 0; x < a.width; x++)
            if (a.at(x, y) != b.at(x, y))
                return y;
    return -1;
}
