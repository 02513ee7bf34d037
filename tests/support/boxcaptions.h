// The warning boxes a pair that cannot be built brings up. Their captions in
// the order they are shown: the failure itself, then the link's, then one for
// each of the two uniforms the program cannot find.
#pragma once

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
