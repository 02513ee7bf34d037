// Reading what Wine traces into a program's standard error (WINEDEBUG):
// the message boxes it showed, and the GL calls it made.
#pragma once

#include <string>
#include <vector>

// The texts of the message boxes in the order shown, from the message-box
// trace (+msgbox).
std::vector<std::string> boxTexts(const std::string& stderrText);

// From the GL trace (+opengl), the last "time" that the program sent, and the
// last angle it turned about z: each frame turns the orbit first, then the
// spin. -1 for what the trace does not hold.
struct Traced {
    double time = -1, spin = -1;
};
Traced lastTraced(const std::string& trace);
