// Linux and macOS: SDL2's simple message box and POSIX fstat.
#include "platform/platform.h"

#include <SDL.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

// Length of the well-formed UTF-8 sequence at `s`, or 0 when the byte there
// does not start one (no overlong forms, no surrogates, nothing above U+10FFFF).
static int utf8SequenceLength(const unsigned char* s)
{
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    unsigned char c = s[0];
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(s[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return s[1] >= lo && s[1] <= hi && cont(s[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return s[1] >= lo && s[1] <= hi && cont(s[2]) && cont(s[3]) ? 4 : 0;
    }
    return 0;
}

// SDL's box takes UTF-8 and silently drops what is not, while GL's info log
// holds whatever bytes the shader source held. Each byte that is not part of
// a well-formed sequence is shown as U+FFFD, so the rest of the text survives
// and the spot stays visible.
static std::string utf8Text(const char* bytes)
{
    std::string out;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes); *s;) {
        int n = utf8SequenceLength(s);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            s++;
        } else {
            out.append(reinterpret_cast<const char*>(s), n);
            s += n;
        }
    }
    return out;
}

void platformMessageBox(const char* caption, const char* text)
{
    // SDL draws its own dialog and needs no SDL_Init for it; the text is shown
    // as it is, with no markup or shell in between. On X11 the dialog runs in a
    // child process of SDL's, so the locale it sets and the display it opens
    // do not touch the program or its GLFW window.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, utf8Text(caption).c_str(),
                                 utf8Text(text).c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", caption, text);
}

long long platformFileLength(std::FILE* file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
        return -1;
    return static_cast<long long>(info.st_size);
}
