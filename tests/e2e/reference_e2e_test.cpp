// The command line's one reference, the manual page, against the real
// program: every option the program takes is in the page and in --help, one
// line each there, and every option the page names is one the program takes.
#include <gtest/gtest.h>

#include "files.h"
#include "launch.h"

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::map<std::string, std::string> noDisplay{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

// The manual page's source, with roff's escaped hyphens as plain ones.
std::string manualPage()
{
    std::ifstream in(NOISESPHERE_TEST_DIR "/../packaging/noisesphere.1.in");
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::regex_replace(page, std::regex(R"(\\-)"), "-");
}

std::string helpText()
{
    TempFolder dir;
    ProgramRun run = runProgram(linuxBuild({"--help"}), dir.path, noDisplay);
    EXPECT_EQ(run.status, 0);
    return run.out;
}

// The options section of --help, which the program writes from its own
// table of options: one entry an option, its names, then lines under it.
std::map<std::string, std::vector<std::string>> helpEntries(const std::string& help)
{
    std::map<std::string, std::vector<std::string>> entries;
    std::istringstream lines(help.substr(help.find("Options:\n") + 9));
    std::string current;
    for (std::string line; std::getline(lines, line) && !line.empty();) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex("^  (-h, )?(--[a-z-]+)"))) {
            current = m[2];
            line = line.substr(m.length());
        }
        entries[current].push_back(line);
    }
    return entries;
}

// Every long option the page names as this program's: in an option's heading,
// in bold on its own in the text, and in the examples, where another
// program's options on the same line (parallel's before the command, ffmpeg's
// after a pipe) are not counted.
std::set<std::string> pageOptions(const std::string& page)
{
    std::set<std::string> named;
    std::istringstream lines(page);
    const std::regex option("--[a-z][a-z-]*"), bold(R"(\\fB(--[a-z][a-z-]*)\\fR)");
    for (std::string line; std::getline(lines, line);) {
        std::string mine;
        if (std::regex_search(line, std::regex(R"(^\.B[IR]? )")) || line.rfind("noisesphere", 0) == 0)
            mine = line;
        else if (line.rfind("parallel ", 0) == 0)
            mine = line.substr(line.find("noisesphere "));
        mine = mine.substr(0, mine.find(" | "));
        for (std::sregex_iterator it(mine.begin(), mine.end(), option), end; it != end; ++it)
            named.insert(it->str());
        for (std::sregex_iterator it(line.begin(), line.end(), bold), end; it != end; ++it)
            named.insert((*it)[1]);
    }
    return named;
}

TEST(Reference, EveryOptionIsInTheManualPageAndInTheHelpOnOneLine)
{
    const std::string page = manualPage();
    ASSERT_NE(page.find(".SH OPTIONS"), std::string::npos);
    const std::string help = helpText();
    auto entries = helpEntries(help);
    ASSERT_GT(entries.size(), 20u) << help;
    for (const auto& [name, lines] : entries) {
        // Under the names: one line that says what it does, then its
        // constraints ("with --capture only", "needs ...", "not with ...").
        // A type name alone ("--frame-limit SECONDS") has its line below.
        std::vector<std::string> said;
        for (const std::string& line : lines)
            if (!std::regex_match(line, std::regex(" +(with|needs|not with|--[a-z]).*| [A-Z|-]+")))
                said.push_back(line);
        EXPECT_EQ(said.size(), 1u) << name << " takes more than one line in --help:\n" << help;
        // Its own heading in the page's OPTIONS.
        EXPECT_TRUE(std::regex_search(page, std::regex("\n\\.B[IR]? [^\n]*" + name + "[ \"\n]")))
            << name << " has no heading in the manual page";
    }
    EXPECT_NE(help.find("man noisesphere"), std::string::npos) << "--help does not point to the page";
    for (const std::string& name : pageOptions(page))
        EXPECT_TRUE(entries.count(name)) << "the manual page names " << name << ", which --help lacks";
}

TEST(Reference, TheProgramTakesEveryOptionTheManualPageNames)
{
    const std::set<std::string> named = pageOptions(manualPage());
    ASSERT_GT(named.size(), 20u);
    // The check itself: a name the program does not know is said so.
    std::vector<std::string> asked(named.begin(), named.end());
    asked.push_back("--no-such-option");
    for (const std::string& name : asked) {
        TempFolder dir;
        ProgramRun run = runProgram(linuxBuild({name}), dir.path, noDisplay, 30.0);
        bool refused = run.err.find("noisesphere: " + name + ": unknown option") != std::string::npos;
        EXPECT_EQ(refused, name == "--no-such-option") << name << ": " << run.err;
    }
}

// The benchmark's report is explained in the page, key by key.
TEST(Reference, TheManualPageExplainsTheBenchmarksReport)
{
    const std::string page = manualPage();
    for (const char* key : {"program", "date", "command line", "context", "renderer", "gl version",
                            "shader pair", "build ms", "target", "swap interval", "vsync", "rounds",
                            "median fps", "frames", "fps", "frame ms", "cpu ms per frame"})
        EXPECT_NE(page.find(std::string("\\fI") + key + "\\fR"), std::string::npos)
            << "the report's " << key << " is not explained";
}

}  // namespace
