// Where there is no EGL (Windows, macOS): the off-screen modes draw with a
// hidden window only, and --headless is said to be unavailable.
#include "gl/gl.h"

#include "platform/platform.h"

HeadlessContext::~HeadlessContext() = default;

bool openHeadlessContext(HeadlessContext*)
{
    platformErrorLine("noisesphere: cannot draw off screen: this build draws off screen only through a "
                      "hidden window (it has no EGL)");
    return false;
}
