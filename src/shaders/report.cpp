// Where the build's failures go: standard error in the compiler's form, and
// the warning box at start-up, or, once the frame loop runs, the failure panel
// over the picture.
#include "shaders/shaders.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>
#include <string>

void beginRebuildReport(FailureReport* report)
{
    report->rebuilding = true;
    report->rebuildFailures.clear();
}

void endRebuildReport(FailureReport* report, const ShaderProgram& program, bool succeeded,
                      double milliseconds)
{
    report->rebuilding = false;
    if (succeeded)
        platformErrorLine(("noisesphere: rebuilt " + program.vertexShaderFile + ", " +
                           program.fragmentShaderFile + " in " + std::to_string(std::lround(milliseconds)) +
                           " ms")
                              .c_str());
}

// The driver log forms that name a place: the source string (always 0 here:
// the whole file is one string), the line and, where the driver gives it, the
// column.
//   Mesa:                 0:233(13): error: syntax error, ...
//   NVIDIA:               0(233) : error C0000: syntax error, ...
//   AMD, Intel (Windows): ERROR: 0:233: 'x' : undeclared identifier
static const std::regex mesaForm(R"(^\d+:(\d+)\((\d+)\): (.*)$)");
static const std::regex nvidiaForm(R"(^\d+\((\d+)\) : (error|warning) (\w+): (.*)$)");
static const std::regex windowsForm(R"(^(ERROR|WARNING): \d+:(\d+): (.*)$)");

std::string compilerStyleLine(const std::string& line, const char* filename)
{
    std::string file = filename;
    std::smatch m;
    if (std::regex_match(line, m, mesaForm))
        return file + ":" + m[1].str() + ":" + m[2].str() + ": " + m[3].str();
    if (std::regex_match(line, m, nvidiaForm))
        return file + ":" + m[1].str() + ": " + m[2].str() + ": " + m[3].str() + ": " + m[4].str();
    if (std::regex_match(line, m, windowsForm)) {
        std::string severity = m[1].str() == "ERROR" ? "error" : "warning";
        return file + ":" + m[2].str() + ": " + severity + ": " + m[3].str();
    }
    return file + ": " + line;
}

static bool inBoxes(const FailureReport& report)
{
    return !report.rebuilding && !report.failuresToStandardError;
}

// Every failure goes to standard error, where a terminal user sees it beside
// any box; then to its box at start-up, or to the panel during a rebuild,
// its caption and lines escaped as standard error has them.
static void report(FailureReport* report, const char* errtype, const char* text, bool warning,
                   const std::vector<std::string>& lines)
{
    (warning ? report->warningsReported : report->failuresReported)++;
    for (const std::string& line : lines)
        platformErrorLine(line.c_str());
    if (inBoxes(*report)) {
        printError(errtype, text);
    } else if (report->rebuilding) {
        ReportedFailure shown{shownText(errtype), warning, {}};
        for (const std::string& line : lines)
            shown.lines.push_back(shownText(line));
        report->rebuildFailures.push_back(shown);
    }
}

void reportFailure(FailureReport* failures, const char* errtype, const char* errmsg, const char* filename)
{
    std::string line = std::string(errtype) + ": " + errmsg;
    report(failures, errtype, errmsg, false, {filename ? std::string(filename) + ": " + line : line});
}

void reportWarning(FailureReport* failures, const char* errtype, const char* errmsg, const char* filename)
{
    std::string line = std::string("warning: ") + errtype + ": " + errmsg;
    report(failures, errtype, errmsg, true, {std::string(filename ? filename : "noisesphere") + ": " + line});
}

void reportRelayed(FailureReport* failures, const char* errtype, const char* errmsg,
                   const std::vector<std::string>& lines)
{
    report(failures, errtype, errmsg, false, lines);
}

// Mesa's linker ends some of its messages with a stray "\n.", and repeats a
// message for each place it meets the fault: the dot begins the next line,
// or is a line of its own.
static bool punctuationOnly(const std::string& line)
{
    return line.find_first_not_of(".,;: \t") == std::string::npos;
}

std::vector<std::string> driverLogLines(const char* log)
{
    std::vector<std::string> lines;
    for (std::string line : textLines(log)) {
        if (punctuationOnly(line))
            continue;
        std::size_t text = line.find_first_not_of(".,;");
        if (text > 0 && std::isalpha(static_cast<unsigned char>(line[text])))
            line = line.substr(text);
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            lines.push_back(line);
    }
    return lines;
}

void reportLog(FailureReport* failures, const char* errtype, const char* log, const char* filename)
{
    std::vector<std::string> lines;
    for (const std::string& line : driverLogLines(log))
        lines.push_back(filename ? compilerStyleLine(line, filename) : std::string(errtype) + ": " + line);
    if (lines.empty())  // a driver that failed without a word
        lines.push_back(filename ? std::string(filename) + ": " + errtype : errtype);
    report(failures, errtype, log, false, lines);
}
