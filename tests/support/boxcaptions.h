// The warning boxes a pair that cannot be built brings up. Their captions in
// the order they are shown: the failure itself, then the link's, then one for
// each of the two uniforms the program cannot find.
#pragma once

#include "files.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One stage's file cannot be read (missing, a FIFO, too large).
inline const std::vector<std::string> oneFileUnreadBoxes{"ERROR", "Program object linking error",
                                                         "Binding error", "Binding error"};
// Neither stage's file can be read.
inline const std::vector<std::string> bothFilesUnreadBoxes{"ERROR", "ERROR", "Program object linking error",
                                                           "Binding error", "Binding error"};
// The fragment stage does not compile.
inline const std::vector<std::string> fragmentBrokenBoxes{
    "Fragment shader compile error", "Program object linking error", "Binding error", "Binding error"};

// One warning box: caption and text.
using Box = std::pair<std::string, std::string>;

// The boxes whose texts are the program's own words, not GL's.
inline const Box openError{"ERROR", "Cannot open shader file!"};
inline const Box gradTextureMissing{"Binding error", "Failed to locate uniform variable 'gradTexture'."};
inline const Box timeMissing{"Binding error", "Failed to locate uniform variable 'time'."};

// The pixels of the warning icon's orange triangle in a picture of a box (as
// Wine and SDL draw it); a box with the error icon, or with none, has none.
inline int warningIconPixels(const Screenshot& s)
{
    int n = 0;
    for (std::uint32_t px : s.pixels) {
        int r = px >> 16 & 0xFF, g = px >> 8 & 0xFF, b = px & 0xFF;
        n += r > 200 && g > 90 && g < 200 && b < 80;
    }
    return n;
}
