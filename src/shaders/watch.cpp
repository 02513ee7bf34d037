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

static bool sameStatus(const FileStatus& a, const FileStatus& b)
{
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

static bool samePair(const FileStatus* a, const FileStatus* b)
{
    return sameStatus(a[0], b[0]) && sameStatus(a[1], b[1]);
}

static void readPairStatus(FileStatus* status)
{
    status[0] = platformFileStatus(vertexShaderFile);
    status[1] = platformFileStatus(fragmentShaderFile);
}

void noteShaderFiles()
{
    readPairStatus(builtStatus);
    seenStatus[0] = builtStatus[0];
    seenStatus[1] = builtStatus[1];
}

void watchShaders(double now)
{
    if (!shaderObjectsLoaded() || now - lastPoll < pollInterval)
        return;
    lastPoll = now;

    FileStatus status[2];
    readPairStatus(status);
    bool settled = samePair(status, seenStatus);
    seenStatus[0] = status[0];
    seenStatus[1] = status[1];
    if (!settled || samePair(status, builtStatus))
        return;

    // Whatever the result, this status has had its build: a broken pair shows
    // its failures once, not at every look.
    builtStatus[0] = status[0];
    builtStatus[1] = status[1];
    rebuildShaders();
}
