// Rebuilds checked first: a changed pair is compiled and linked by the program
// itself, started again as `--check` in a child process with limits on its
// time and memory, before it is built in the program. A driver that crashes,
// hangs or eats the memory on a pair takes the child with it, not the window.
#include "shaders/shaders.h"

#include "platform/platform.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

std::string checkProgram;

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

static PlatformChild* check = nullptr;
static std::string checkOutput;
static std::string checkedFile;  // the file that changed, named when the check itself fails

int checkWidth = 640, checkHeight = 480;
double checkFrameLimit = 1.0;
// The check draws without a window system where it can (EGL, Linux only),
// which starts in a fraction of a hidden window's time; a check that finds
// no such context is run again with the hidden window, from then on.
#ifdef __linux__
static bool checkHeadless = true;
#else
static bool checkHeadless = false;
#endif
static const char* const noHeadlessContext = "noisesphere: cannot draw off screen: ";

static std::string limitText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

bool startShaderCheck(const char* changedFile)
{
    std::string program = checkProgram.empty() ? platformSelfPath() : checkProgram;
    std::vector<std::string> args{program, "--check"};
    std::string folder = std::filesystem::path(vertexShaderFile).parent_path().string();
    if (!folder.empty()) {
        args.push_back("--shaders");
        args.push_back(folder);
    }
    if (checkHeadless)
        args.push_back("--headless");
    args.insert(args.end(), {"--size", std::to_string(checkWidth) + "x" + std::to_string(checkHeight),
                             "--frame-limit", limitText(checkFrameLimit)});
    std::string reason;
    check = program.empty() ? nullptr : platformStartChild(args, checkLimits, &reason);
    if (!check) {
        platformErrorLine(("noisesphere: cannot check the shader pair in a process of its own (" +
                           (program.empty() ? std::string("the program's path is not known") : reason) +
                           "); building it here")
                              .c_str());
        return false;
    }
    checkOutput.clear();
    checkedFile = changedFile;
    return true;
}

// A check without a window system that found none: started again with the
// hidden window. True when it was.
static bool startedAgainWithWindow(const ChildEnd& end)
{
    if (!checkHeadless || end.how != ChildEnd::Exited || end.status == 0 ||
        checkOutput.find(noHeadlessContext) == std::string::npos)
        return false;
    checkHeadless = false;
    return startShaderCheck(std::string(checkedFile).c_str());
}

// The check's line for a frame over its limit, less the file it names
// ("a frame takes 1.9 s at 640x480, over the 1 s limit"); "" when it wrote
// none.
static std::string frameTooSlow()
{
    static const std::regex form(R"(^.*: (a frame takes .* s at \d+x\d+, over the .* s limit)$)");
    std::smatch m;
    for (const std::string& line : textLines(checkOutput.c_str()))
        if (std::regex_match(line, m, form))
            return m[1].str();
    return "";
}

// Whether the program in use was linked: a failed check then leaves the last
// good picture on screen.
static bool pairBuilt()
{
    GLint linked = 0;
    if (programObj != 0)
        glfn::glGetObjectParameterivARB(programObj, GL_OBJECT_LINK_STATUS_ARB, &linked);
    return linked != 0;
}

// The caption of a compile-log line the check wrote ("FILE:LINE:..."), by the
// stage whose file it names; null for any other line.
static const char* compileLogCaption(const std::string& line)
{
    auto names = [&](const char* file) {
        std::string prefix = std::string(file) + ":";
        return line.compare(0, prefix.size(), prefix) == 0 && line.size() > prefix.size() &&
               std::isdigit(static_cast<unsigned char>(line[prefix.size()]));
    };
    if (names(vertexShaderFile))
        return "Vertex shader compile error";
    if (names(fragmentShaderFile))
        return "Fragment shader compile error";
    return nullptr;
}

// A pair that does not build: the check's lines reported as it wrote them,
// which is what a build here would have written, without building it here
// (a file of many errors takes the driver minutes). For the panel, a stage's
// log lines are one failure under its caption, and each other line one
// failure, "[FILE: ]CAPTION: TEXT".
static void relayCheckLines(int status)
{
    std::vector<std::string> lines = textLines(checkOutput.c_str());
    for (std::size_t i = 0; i < lines.size();) {
        if (const char* caption = compileLogCaption(lines[i])) {
            std::vector<std::string> log;
            std::string text;
            for (; i < lines.size() && compileLogCaption(lines[i]) == caption; i++) {
                log.push_back(lines[i]);
                text += (text.empty() ? "" : "\n") + lines[i];
            }
            reportRelayed(caption, text.c_str(), log);
            continue;
        }
        std::string rest = lines[i];
        for (const char* file : {vertexShaderFile, fragmentShaderFile})
            if (rest.rfind(std::string(file) + ": ", 0) == 0)
                rest = rest.substr(std::string(file).size() + 2);
        std::size_t colon = rest.find(": ");
        std::string caption = colon == std::string::npos ? checkedFile : rest.substr(0, colon);
        std::string text = colon == std::string::npos ? rest : rest.substr(colon + 2);
        reportRelayed(caption.c_str(), text.c_str(), {lines[i]});
        i++;
    }
    if (checkOutput.size() >= outputKept)
        reportFailure(checkedFile.c_str(),
                      ("the check of this pair wrote more than " + std::to_string(outputKept / 1024) +
                       " KiB; the rest is not shown")
                          .c_str(),
                      nullptr);
    else if (lines.empty())
        reportFailure(
            checkedFile.c_str(),
            ("the check of this pair ended with status " + std::to_string(status) + " and said nothing")
                .c_str(),
            nullptr);
}

// A check that ended before it could say anything, or drew too slowly: one
// failure, naming the file that changed, and what stays on screen.
static void reportCheckLost(const std::string& what, const char* stays)
{
    reportFailure(checkedFile.c_str(), (what + stays).c_str(), nullptr);
}

// What ended a check that failed without a compile or link error, in words
// ("the GL driver crashed building or drawing this pair (signal 11)"); ""
// for a check that ended by itself with its failures written.
static std::string checkLostText(const ChildEnd& end)
{
    if (end.how == ChildEnd::Crashed)
        return "the GL driver crashed building or drawing this pair (" + end.crash + ")";
    if (end.how == ChildEnd::TimedOut)
        return std::string("the GL driver took more than ") + checkTime + " building and drawing this pair";
    if (end.how == ChildEnd::OutOfMemory)
        return std::string("the GL driver ran out of memory (") + checkMemory +
               ") building or drawing this pair (" + end.crash + ")";
    return frameTooSlow();
}

ShaderCheck pollShaderCheck()
{
    ChildEnd end;
    if (!check)
        return ShaderCheck::Failed;
    if (!platformPollChild(check, &checkOutput, outputKept, &end))
        return ShaderCheck::Running;
    endShaderCheck();
    if (end.how == ChildEnd::Exited && end.status == 0)
        return ShaderCheck::Passed;
    if (startedAgainWithWindow(end))
        return ShaderCheck::Running;

    beginRebuildReport();
    std::string lost = checkLostText(end);
    if (!lost.empty())
        reportCheckLost(lost, pairBuilt() ? "; the last good picture stays" : "; the sphere stays as it is");
    else
        relayCheckLines(end.status);
    endRebuildReport(false, 0.0);
    return ShaderCheck::Failed;
}

bool startUpCheckRefused()
{
    if (!check)
        return false;
    // What is built must be what was checked: a pair changed while its
    // check ran is checked again (a few times at most: a file written
    // without end is built as the start-up finds it).
    ChildEnd end;
    for (int changes = 0;;) {
        while (!platformPollChild(check, &checkOutput, outputKept, &end))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        endShaderCheck();
        if (startedAgainWithWindow(end))
            continue;
        if (pairUnchangedSinceNoted() || ++changes > 3)
            break;
        noteShaderFiles();
        if (!startShaderCheck(std::string(checkedFile).c_str()))
            return false;
    }
    std::string lost = checkLostText(end);
    if (lost.empty())
        return false;
    reportCheckLost(lost, failuresToStandardError ? "" : "; the sphere is drawn without shaders");
    return true;
}

void endShaderCheck()
{
    platformEndChild(check);
    check = nullptr;
}
