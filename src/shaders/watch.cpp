// Live editing: the two shader files are watched by their status, and the
// program is rebuilt when one of them changes.
#include "shaders/shaders.h"

#include "platform/platform.h"

// A change is noticed at the next look and built at the one after, so within
// half a second of being made.
static const double pollInterval = 0.2;

static bool sameStatus(const FileStatus& a, const FileStatus& b)
{
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

static bool samePair(const FileStatus* a, const FileStatus* b)
{
    return sameStatus(a[0], b[0]) && sameStatus(a[1], b[1]);
}

static void readPairStatus(const ShaderProgram& program, FileStatus* status)
{
    status[0] = platformFileStatus(program.vertexShaderFile.c_str());
    status[1] = platformFileStatus(program.fragmentShaderFile.c_str());
}

void noteShaderFiles(LiveEdit* live, const ShaderProgram& program)
{
    readPairStatus(program, live->builtStatus);
    live->seenStatus[0] = live->builtStatus[0];
    live->seenStatus[1] = live->builtStatus[1];
}

bool shaderCheckRunning(const LiveEdit& live)
{
    return live.checking;
}

// A check that passed is built here, unless a file changed while it ran:
// what is built must be what was checked, and the change gets a check of its
// own at the next looks.
static void takeCheckResult(LiveEdit* live, ShaderProgram* program, FailureReport* report, ShaderCheck result)
{
    live->checking = false;
    FileStatus status[2];
    readPairStatus(*program, status);
    if (result == ShaderCheck::Passed && samePair(status, live->builtStatus))
        rebuildShaders(program, report);
}

void watchShaders(LiveEdit* live, ShaderProgram* program, FailureReport* report, double now)
{
    if (!shaderObjectsLoaded())
        return;
    // A check under way is asked at every frame, so that its end is taken up
    // at once.
    if (live->checking) {
        ShaderCheck result = pollShaderCheck(live, *program, report);
        if (result != ShaderCheck::Running)
            takeCheckResult(live, program, report, result);
    }
    if (now - live->lastPoll < pollInterval)
        return;
    live->lastPoll = now;

    FileStatus status[2];
    readPairStatus(*program, status);
    bool settled = samePair(status, live->seenStatus);
    live->seenStatus[0] = status[0];
    live->seenStatus[1] = status[1];
    if (!settled || live->checking || samePair(status, live->builtStatus))
        return;

    // Whatever the result, this status has had its build: a broken pair shows
    // its failures once, not at every look.
    const std::string& changed =
        sameStatus(status[1], live->builtStatus[1]) ? program->vertexShaderFile : program->fragmentShaderFile;
    live->builtStatus[0] = status[0];
    live->builtStatus[1] = status[1];
    live->checking = startShaderCheck(live, *program, changed.c_str());
    if (!live->checking)
        rebuildShaders(program, report);
}
