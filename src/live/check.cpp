// Rebuilds checked first: a changed pair is compiled and linked by the program
// itself, started again as `--check` in a child process with limits on its
// time and memory, before it is built in the program. A driver that crashes,
// hangs or eats the memory on a pair takes the child with it, not the window.
#include "live/live.h"

#include "platform/platform.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// What a check may take. llvmpipe builds the real pair with some 110 MiB of
// data (it needs more than 256 MiB, and at least 2.5 GiB of address space,
// its threads' stacks and the JIT reserved up front, so the data is what is
// limited on POSIX systems).
static const ChildLimits checkLimits = {10.0, 1ULL << 30};
static const char* const checkTime = "10 s";
static const char* const checkMemory = "1 GiB";

// What is kept of the check's output: a driver's log reaches the program cut
// to 4,095 characters, so a whole report of both stages fits many times over.
static const std::size_t outputKept = 64 * 1024;

// How a check without a window system that found no context begins its line.
static const char* const noHeadlessContext = "noisesphere: cannot draw off screen: ";

static std::string limitText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

bool startShaderCheck(LiveEdit* live, const ShaderProgram& pair, const char* changedFile)
{
    std::string program = live->checkProgram.empty() ? platformSelfPath() : live->checkProgram;
    // Each file by the name it was opened by, so that the check reads the
    // same files and its lines name them as this program does.
    std::vector<std::string> args{
        program, "--check", "--vertex", pair.vertexShaderFile, "--fragment", pair.fragmentShaderFile};
    if (live->checkHeadless)
        args.push_back("--headless");
    args.insert(args.end(),
                {"--size", std::to_string(live->checkWidth) + "x" + std::to_string(live->checkHeight),
                 "--frame-limit", limitText(live->checkFrameLimit)});
    std::string reason;
    live->check = program.empty() ? nullptr : platformStartChild(args, checkLimits, &reason);
    if (!live->check) {
        platformErrorLine(("noisesphere: cannot check the shader pair in a process of its own (" +
                           (program.empty() ? std::string("the program's path is not known") : reason) +
                           "); building it here")
                              .c_str());
        return false;
    }
    live->checkOutput.clear();
    live->checkedFile = changedFile;
    return true;
}

// A check without a window system that found none: started again with the
// hidden window. True when it was.
static bool startedAgainWithWindow(LiveEdit* live, const ShaderProgram& program, const ChildEnd& end)
{
    if (!live->checkHeadless || end.how != ChildEnd::Exited || end.status == 0 ||
        live->checkOutput.find(noHeadlessContext) == std::string::npos)
        return false;
    live->checkHeadless = false;
    return startShaderCheck(live, program, std::string(live->checkedFile).c_str());
}

// The check's line for a frame over its limit, less the file it names
// ("a frame takes 1.9 s at 640x480, over the 1 s limit"); "" when it wrote
// none.
static std::string frameTooSlow(const LiveEdit& live)
{
    static const std::regex form(R"(^.*: (a frame takes .* s at \d+x\d+, over the .* s limit)$)");
    std::smatch m;
    for (const std::string& line : textLines(live.checkOutput.c_str()))
        if (std::regex_match(line, m, form))
            return m[1].str();
    return "";
}

// Whether the program in use was linked: a failed check then leaves the last
// good picture on screen.
static bool pairBuilt(const ShaderProgram& program)
{
    GLint linked = 0;
    if (program.programObj != 0)
        glfn::glGetObjectParameterivARB(program.programObj, GL_OBJECT_LINK_STATUS_ARB, &linked);
    return linked != 0;
}

// The caption of a compile-log line the check wrote ("FILE:LINE:..."), by the
// stage whose file it names; null for any other line. The check names the
// files as its lines show them, escaped.
static const char* compileLogCaption(const ShaderProgram& program, const std::string& line)
{
    auto names = [&](const std::string& file) {
        std::string prefix = shownText(file) + ":";
        return line.compare(0, prefix.size(), prefix) == 0 && line.size() > prefix.size() &&
               std::isdigit(static_cast<unsigned char>(line[prefix.size()]));
    };
    if (names(program.vertexShaderFile))
        return "Vertex shader compile error";
    if (names(program.fragmentShaderFile))
        return "Fragment shader compile error";
    return nullptr;
}

// A pair that does not build: the check's lines reported as it wrote them,
// which is what a build here would have written, without building it here
// (a file of many errors takes the driver minutes). For the panel, a stage's
// log lines are one failure under its caption, and each other line one
// failure, "[FILE: ]CAPTION: TEXT".
static void relayCheckLines(const LiveEdit& live, const ShaderProgram& program, FailureReport* report,
                            int status)
{
    std::vector<std::string> lines = textLines(live.checkOutput.c_str());
    for (std::size_t i = 0; i < lines.size();) {
        if (const char* caption = compileLogCaption(program, lines[i])) {
            std::vector<std::string> log;
            std::string text;
            for (; i < lines.size() && compileLogCaption(program, lines[i]) == caption; i++) {
                log.push_back(lines[i]);
                text += (text.empty() ? "" : "\n") + lines[i];
            }
            reportRelayed(report, caption, text.c_str(), log);
            continue;
        }
        std::string rest = lines[i];
        for (const std::string& file :
             {shownText(program.vertexShaderFile), shownText(program.fragmentShaderFile)})
            if (rest.rfind(file + ": ", 0) == 0)
                rest = rest.substr(file.size() + 2);
        std::size_t colon = rest.find(": ");
        std::string caption = colon == std::string::npos ? live.checkedFile : rest.substr(0, colon);
        std::string text = colon == std::string::npos ? rest : rest.substr(colon + 2);
        reportRelayed(report, caption.c_str(), text.c_str(), {lines[i]});
        i++;
    }
    if (live.checkOutput.size() >= outputKept)
        reportFailure(report, live.checkedFile.c_str(),
                      ("the check of this pair wrote more than " + std::to_string(outputKept / 1024) +
                       " KiB; the rest is not shown")
                          .c_str(),
                      nullptr);
    else if (lines.empty())
        reportFailure(
            report, live.checkedFile.c_str(),
            ("the check of this pair ended with status " + std::to_string(status) + " and said nothing")
                .c_str(),
            nullptr);
}

// A check that ended before it could say anything, or drew too slowly: one
// failure, naming the file that changed, and what stays on screen.
static void reportCheckLost(const LiveEdit& live, FailureReport* report, const std::string& what,
                            const char* stays)
{
    reportFailure(report, live.checkedFile.c_str(), (what + stays).c_str(), nullptr);
}

// What ended a check that failed without a compile or link error, in words
// ("the GL driver crashed building or drawing this pair (signal 11)"); ""
// for a check that ended by itself with its failures written.
static std::string checkLostText(const LiveEdit& live, const ChildEnd& end)
{
    if (end.how == ChildEnd::Crashed)
        return "the GL driver crashed building or drawing this pair (" + end.crash + ")";
    if (end.how == ChildEnd::TimedOut)
        return std::string("the GL driver took more than ") + checkTime + " building and drawing this pair";
    if (end.how == ChildEnd::OutOfMemory)
        return std::string("the GL driver ran out of memory (") + checkMemory +
               ") building or drawing this pair (" + end.crash + ")";
    return frameTooSlow(live);
}

ShaderCheck pollShaderCheck(LiveEdit* live, const ShaderProgram& program, FailureReport* report)
{
    ChildEnd end;
    if (!live->check)
        return ShaderCheck::Failed;
    if (!platformPollChild(live->check, &live->checkOutput, outputKept, &end))
        return ShaderCheck::Running;
    endShaderCheck(live);
    if (end.how == ChildEnd::Exited && end.status == 0)
        return ShaderCheck::Passed;
    if (startedAgainWithWindow(live, program, end))
        return ShaderCheck::Running;

    beginRebuildReport(report);
    std::string lost = checkLostText(*live, end);
    if (!lost.empty())
        reportCheckLost(*live, report, lost,
                        pairBuilt(program) ? "; the last good picture stays" : "; the sphere stays as it is");
    else
        relayCheckLines(*live, program, report, end.status);
    endRebuildReport(report, program, false, 0.0);
    return ShaderCheck::Failed;
}

bool startUpCheckRefused(LiveEdit* live, const ShaderProgram& program, FailureReport* report)
{
    if (!live->check)
        return false;
    // What is built must be what was checked: a pair changed while its
    // check ran is checked again (a few times at most: a file written
    // without end is built as the start-up finds it).
    ChildEnd end;
    for (int changes = 0;;) {
        while (!platformPollChild(live->check, &live->checkOutput, outputKept, &end))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        endShaderCheck(live);
        if (startedAgainWithWindow(live, program, end))
            continue;
        if (pairUnchangedSinceNoted(*live, program) || ++changes > 3)
            break;
        noteShaderFiles(live, program);
        if (!startShaderCheck(live, program, std::string(live->checkedFile).c_str()))
            return false;
    }
    std::string lost = checkLostText(*live, end);
    if (lost.empty())
        return false;
    reportCheckLost(*live, report, lost,
                    report->failuresToStandardError ? "" : "; the sphere is drawn without shaders");
    return true;
}

void endShaderCheck(LiveEdit* live)
{
    platformEndChild(live->check);
    live->check = nullptr;
}
