// A private X server (Xvfb) for one test process, so that tests never share
// focus, keys or the keyboard layout with anything else.
#pragma once

#include <string>

// Starts Xvfb once per process (with -noreset, so a layout set with setxkbmap
// survives its clients) and points DISPLAY at it. Returns the display name.
const std::string& startPrivateXServer();

// Runs setxkbmap on the private server, e.g. setKeyboardLayout("fr").
void setKeyboardLayout(const char* layout);

// Starts openbox on the private server, for tests that need a desktop as
// users have it: frames, focus that follows the user, windows placed by it.
// Its windows' frames are then the top-level windows.
void startWindowManager();
