// The warning box through which every failure is reported.
#include "shaders/shaders.h"

#include "platform/platform.h"

#include <cstdio>

void (*showWarningBox)(const char* caption, const char* text) = platformWarningBox;

// Where no box can be shown at all, standard error is the last resort: a report
// must never vanish.
void platformWarningBox(const char* caption, const char* text)
{
    if (!platformMessageBox(caption, text))
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

void printError(const char* errtype, const char* errmsg)
{
    showWarningBox(errtype, errmsg);
}
