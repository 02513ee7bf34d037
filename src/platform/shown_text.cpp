// Text as the program's messages show it: the one escape of every line
// written to standard error and of the failure panel, and messages of
// several lines written a line at a time.
#include "platform/platform.h"

#include <string>
#include <vector>

std::string shownText(const std::string& text)
{
    // Control characters would move the terminal's cursor or end the line
    // early: each is shown as its C escape.
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else if (c < 0x20 || c == 0x7f)
            shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else
            shown += char(c);
    }
    return shown;
}

std::vector<std::string> textLines(const char* text)
{
    std::vector<std::string> lines;
    std::string all = text;
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void platformErrorLines(const std::string& text)
{
    for (const std::string& line : textLines(text.c_str()))
        platformErrorLine(line.c_str());
}
