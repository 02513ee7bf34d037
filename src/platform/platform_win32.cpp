// Windows: the system message box and the runtime's file length.
#include "platform/platform.h"

#include <io.h>
#include <windows.h>

void platformMessageBox(const char* caption, const char* text)
{
    if (MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING) == 0)
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

long long platformFileLength(std::FILE* file)
{
    return _filelengthi64(_fileno(file));
}
