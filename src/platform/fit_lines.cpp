// Cutting a text to the lines a box or a panel can show: the same on every
// platform.
#include "platform/platform.h"

std::string fitLines(const std::string& text, int maxLines)
{
    // Lines as the box counts them: a newline at the very end opens none.
    int lines = 0;
    for (size_t i = 0; i < text.size(); i++)
        if (text[i] == '\n' || i + 1 == text.size())
            lines++;
    if (maxLines <= 0 || lines <= maxLines)
        return text;
    int kept = maxLines - 1;
    size_t end = 0;
    for (int i = 0; i < kept; i++)
        end = text.find('\n', end) + 1;
    return text.substr(0, end) + "(" + std::to_string(lines - kept) + " more lines not shown)";
}
