/*
 * Matches the whole title against one pattern, whose two groups are the digits either side of the
 * point.
 */
#include "titles.h"

#include <regex>

static const std::regex rateTitle(R"(GLSL Perlin noise \((\d+)\.(\d) FPS\))");

bool isRateTitle(const std::string& title)
{
    return std::regex_match(title, rateTitle);
}

double shownRate(const std::string& title)
{
    std::smatch m;
    if (!std::regex_match(title, m, rateTitle))
        return -1;
    return std::stod(m[1].str() + "." + m[2].str());
}
