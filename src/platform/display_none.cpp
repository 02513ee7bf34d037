// Windows and macOS: the window library speaks no X, so there is no X
// display to wait for.
#include "platform/platform.h"

bool platformDisplayAnswers(double, void** connection)
{
    *connection = nullptr;
    return true;
}

void platformCloseDisplayConnection(void*) {}
