// Text as the program's messages show it: the one escape of every line
// written to standard error and of the failure panel, and messages of
// several lines written a line at a time.
#include "platform/platform.h"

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

void platformErrorLines(const std::string& text)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            platformErrorLine(line.c_str());
        start = end + 1;
    }
}
