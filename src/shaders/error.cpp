// The warning box through which every failure is reported.
#include "shaders/shaders.h"

#include "platform/platform.h"

void (*printError)(const char* errtype, const char* errmsg) = platformMessageBox;
