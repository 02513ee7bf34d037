// A stand-in for ffmpeg.exe, for the Windows build's films under Wine: it
// writes its arguments, one a line, to stand-in-args.txt and every byte it
// reads on standard input to stand-in-input.raw, both in its working folder,
// then "a film" to the file its last argument names, and ends with status 0.
// With NOISESPHERE_STAND_IN_FAILS set it writes three lines to standard error
// instead, and ends with status 4. Built with MinGW by
// scripts/test-windows.sh.
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>

int main(int argc, char** argv)
{
    _setmode(_fileno(stdin), _O_BINARY);
    std::FILE* args = std::fopen("stand-in-args.txt", "wb");
    std::FILE* input = std::fopen("stand-in-input.raw", "wb");
    if (!args || !input)
        return 2;
    for (int i = 0; i < argc; i++)
        std::fprintf(args, "%s\n", argv[i]);
    std::fclose(args);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        std::fwrite(buffer, 1, n, input);
    std::fclose(input);
    if (std::getenv("NOISESPHERE_STAND_IN_FAILS")) {
        std::fprintf(stderr, "first\nsecond\nthird\n");
        return 4;
    }
    std::FILE* film = std::fopen(argv[argc - 1], "wb");
    if (!film)
        return 3;
    std::fputs("a film", film);
    std::fclose(film);
    return 0;
}
