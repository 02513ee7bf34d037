/*
 * Goes through Wine's trace text line by line and picks out lines by their fixed wording. One
 * function gathers the text of each message box, the other keeps the last values it meets.
 */
#include "winetrace.h"

#include <regex>
#include <sstream>

std::vector<std::string> boxTexts(const std::string& stderrText)
{
    // The greedy group runs to the last quote on the line, so quotes within the text are kept.
    static const std::regex shown(R"(trace:msgbox:MSGBOX_OnInit L"(.*)\"\s*$)");
    std::vector<std::string> out;
    std::istringstream lines(stderrText);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, shown))
            out.push_back(m[1]);
    }
    return out;
}

Traced lastTraced(const std::string& trace)
{
    Traced t;
    const std::string sent = "glUniform1fARB location ", turned = "glRotatef angle ";
    const std::string aboutZ = ", x 0.000000, y 0.000000, z 1.000000";
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        size_t at;
        // The 5 skips ", v0 " itself: ", v0 2.5" gives 2.5. Later lines overwrite earlier ones.
        if ((at = line.find(sent)) != std::string::npos && line.find(", v0 ", at) != std::string::npos)
            t.time = std::stod(line.substr(line.find(", v0 ", at) + 5));
        else if ((at = line.find(turned)) != std::string::npos && line.find(aboutZ, at) != std::string::npos)
            t.spin = std::stod(line.substr(at + turned.size()));
    }
    return t;
}
