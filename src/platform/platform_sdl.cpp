// Linux and macOS: SDL2's simple message box and POSIX fstat.
#include "platform/platform.h"

#include <SDL.h>
#include <sys/stat.h>

bool platformMessageBox(const char* caption, const char* text)
{
    // SDL draws its own dialog and needs no SDL_Init for it; the text is shown
    // as it is, with no markup or shell in between.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr) == 0;
}

long long platformFileLength(std::FILE* file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_size);
}
