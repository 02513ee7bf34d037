// Live editing: the two shader files are watched by their status, and the
// program is rebuilt when one of them changes.
#include "shaders/shaders.h"

#include "platform/platform.h"

// A change is noticed at the next look and built at the one after, so within
// half a second of being made.
static const double pollInterval = 0.2;

static double lastPoll = 0.0;
static FileStatus builtStatus[2];  // when the pair was last read for a build
static FileStatus seenStatus[2];   // at the last look
static bool checking = false;      // a check of builtStatus's pair runs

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

void noteShaderFiles(const ShaderProgram& program)
{
    readPairStatus(program, builtStatus);
    seenStatus[0] = builtStatus[0];
    seenStatus[1] = builtStatus[1];
}

bool shaderCheckRunning()
{
    return checking;
}

// A check that passed is built here, unless a file changed while it ran:
// what is built must be what was checked, and the change gets a check of its
// own at the next looks.
static void takeCheckResult(ShaderProgram* program, ShaderCheck result)
{
    checking = false;
    FileStatus status[2];
    readPairStatus(*program, status);
    if (result == ShaderCheck::Passed && samePair(status, builtStatus))
        rebuildShaders(program);
}

void watchShaders(ShaderProgram* program, double now)
{
    if (!shaderObjectsLoaded())
        return;
    // A check under way is asked at every frame, so that its end is taken up
    // at once.
    if (checking) {
        ShaderCheck result = pollShaderCheck(*program);
        if (result != ShaderCheck::Running)
            takeCheckResult(program, result);
    }
    if (now - lastPoll < pollInterval)
        return;
    lastPoll = now;

    FileStatus status[2];
    readPairStatus(*program, status);
    bool settled = samePair(status, seenStatus);
    seenStatus[0] = status[0];
    seenStatus[1] = status[1];
    if (!settled || checking || samePair(status, builtStatus))
        return;

    // Whatever the result, this status has had its build: a broken pair shows
    // its failures once, not at every look.
    const std::string& changed =
        sameStatus(status[1], builtStatus[1]) ? program->vertexShaderFile : program->fragmentShaderFile;
    builtStatus[0] = status[0];
    builtStatus[1] = status[1];
    checking = startShaderCheck(*program, changed.c_str());
    if (!checking)
        rebuildShaders(program);
}
