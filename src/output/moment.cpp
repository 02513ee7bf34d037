// The moment a picture shows, as the texts its file carries: the program, the
// size, the pair and each of the clocks, and the command line that draws the
// same picture again. The command is made from the moment alone, so that the
// picture it draws carries the same texts and is the same file.
#include "output/output.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The fewest significant digits that `readsBack` to the value, written
// without an exponent where some precision allows (30, not 3e+01).
template <class ReadsBack> static std::string fewestDigits(double value, int most, ReadsBack readsBack)
{
    std::string withExponent;
    for (int digits = 1; digits <= most; digits++) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (!readsBack(text))
            continue;
        if (std::string(text).find('e') == std::string::npos)
            return text;
        if (withExponent.empty())
            withExponent = text;
    }
    return withExponent;
}

std::string exactSeconds(double seconds)
{
    return fewestDigits(seconds, 17,
                        [seconds](const char* text) { return std::strtod(text, nullptr) == seconds; });
}

// A float as the command line sets it: read as a double, then rounded.
std::string exactSeconds(float seconds)
{
    return fewestDigits(double(seconds), 9, [seconds](const char* text) {
        return static_cast<float>(std::strtod(text, nullptr)) == seconds;
    });
}

PictureMoment frameMoment(const RenderTarget& target, const FrameInput& input, const Scene& scene,
                          const ShaderProgram& program, const std::string& vertexHash,
                          const std::string& fragmentHash)
{
    PictureMoment moment;
    moment.width = target.width;
    moment.height = target.height;
    moment.vertexShader = program.vertexShaderFile;
    moment.fragmentShader = program.fragmentShaderFile;
    moment.vertexHash = vertexHash;
    moment.fragmentHash = fragmentHash;
    moment.clock = input.clockStart + input.clock;
    moment.shaderTime = scene.timeFed;
    moment.animationClock = scene.animationClock;
    return moment;
}

// `word` as a POSIX shell reads it back: as it is when it holds nothing the
// shell would take apart, else in single quotes.
static std::string shellWord(const std::string& word)
{
    bool plain = !word.empty();
    for (unsigned char c : word)
        plain = plain && (std::isalnum(c) || std::string("_-+=.,:/@%").find(char(c)) != std::string::npos);
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The pair's options: none for the pair by its own names here, --shaders for
// it in another folder, else each file by name.
static std::vector<std::string> pairOptions(const PictureMoment& moment)
{
    namespace fs = std::filesystem;
    fs::path vertex(moment.vertexShader), fragment(moment.fragmentShader);
    fs::path folder = vertex.parent_path();
    bool ownNames = vertex.filename() == "Tessaglowtest5.vert" &&
                    fragment.filename() == "Tessaglowtest5.frag" && fragment.parent_path() == folder;
    if (ownNames && folder.empty())
        return {};
    if (ownNames && (folder / "Tessaglowtest5.vert").string() == moment.vertexShader &&
        (folder / "Tessaglowtest5.frag").string() == moment.fragmentShader)
        return {"--shaders", folder.string()};
    return {"--vertex", moment.vertexShader, "--fragment", moment.fragmentShader};
}

std::string momentCommand(const PictureMoment& moment)
{
    std::vector<std::string> words = {"noisesphere",
                                      "--screenshot",
                                      "moment.png",
                                      "--size",
                                      std::to_string(moment.width) + "x" + std::to_string(moment.height),
                                      "--time",
                                      exactSeconds(moment.clock)};
    // What the scene pass makes of a start alone (a clock of 0): the time
    // fed, and the animation clock reduced as it reduces it.
    float fedAtClock = static_cast<float>(moment.clock);
    float animationAtClock =
        static_cast<float>(std::fmod(std::fmod(moment.clock, animationPeriod), animationPeriod));
    if (moment.shaderTime != fedAtClock)
        words.insert(words.end(), {"--shader-time", exactSeconds(moment.shaderTime)});
    if (moment.animationClock != animationAtClock)
        words.insert(words.end(), {"--animation-time", exactSeconds(moment.animationClock)});
    for (const std::string& word : pairOptions(moment))
        words.push_back(word);
    std::string command;
    for (const std::string& word : words)
        command += (command.empty() ? "" : " ") + shellWord(word);
    return command;
}

std::vector<PictureText> momentTexts(const PictureMoment& moment)
{
    return {{"Software", "noisesphere " NOISESPHERE_VERSION},
            {"noisesphere:size", std::to_string(moment.width) + "x" + std::to_string(moment.height)},
            {"noisesphere:vertex", moment.vertexShader},
            {"noisesphere:vertex-hash", moment.vertexHash},
            {"noisesphere:fragment", moment.fragmentShader},
            {"noisesphere:fragment-hash", moment.fragmentHash},
            {"noisesphere:clock", exactSeconds(moment.clock)},
            {"noisesphere:shader-time", exactSeconds(moment.shaderTime)},
            {"noisesphere:animation-time", exactSeconds(moment.animationClock)},
            {"noisesphere:command", momentCommand(moment)}};
}
