// Live editing: the two shader files are watched by their status, and the
// program is rebuilt when one of them changes. Where the system tells of a
// change (inotify on Linux), the files are looked at once it has been quiet
// for a moment; the looks a few times a second stay, for what it does not
// tell (a folder on a network file system, a system without notices).
#include "shaders/shaders.h"

#include "platform/platform.h"

// A change is noticed at the next look and built at the one after, so within
// half a second of being made.
static const double pollInterval = 0.2;
// A change the system told of is looked at once no other has come for this
// long: an editor's save in steps (a file made, written, renamed) comes
// within it.
static const double noticeSettle = 0.03;

static double lastPoll = 0.0;
static FileStatus builtStatus[2];  // when the pair was last read for a build
static FileStatus seenStatus[2];   // at the last look
static bool checking = false;      // a check of builtStatus's pair runs
static PlatformFileWatch* notices = nullptr;
static bool noticesAsked = false;
static double noticedAt = -1.0;  // the last notice not yet looked into, or -1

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

bool pairUnchangedSinceNoted()
{
    FileStatus status[2];
    readPairStatus(status);
    return samePair(status, builtStatus);
}

bool shaderCheckRunning()
{
    return checking;
}

// A check that passed is built here, unless a file changed while it ran:
// what is built must be what was checked, and the change gets a check of its
// own at the next looks.
static void takeCheckResult(ShaderCheck result)
{
    checking = false;
    FileStatus status[2];
    readPairStatus(status);
    if (result == ShaderCheck::Passed && samePair(status, builtStatus))
        rebuildShaders();
}

void watchShaders(double now)
{
    if (!shaderObjectsLoaded())
        return;
    // A check under way is asked at every frame, so that its end is taken up
    // at once.
    if (checking) {
        ShaderCheck result = pollShaderCheck();
        if (result != ShaderCheck::Running)
            takeCheckResult(result);
    }
    if (!noticesAsked) {
        noticesAsked = true;
        notices = platformWatchFiles({vertexShaderFile, fragmentShaderFile});
    }
    if (notices && platformFilesChanged(notices))
        noticedAt = now;
    bool noticeSettled = noticedAt >= 0 && now - noticedAt >= noticeSettle;
    if (!noticeSettled && now - lastPoll < pollInterval)
        return;
    lastPoll = now;
    if (noticeSettled)
        noticedAt = -1.0;

    FileStatus status[2];
    readPairStatus(status);
    // A notice that has been quiet is a save that is done.
    bool settled = noticeSettled || samePair(status, seenStatus);
    seenStatus[0] = status[0];
    seenStatus[1] = status[1];
    if (!settled || checking || samePair(status, builtStatus)) {
        // A change told of while a check runs is looked into once more
        // after it, without waiting for the next look.
        if (noticeSettled && checking)
            noticedAt = now;
        return;
    }

    // Whatever the result, this status has had its build: a broken pair shows
    // its failures once, not at every look.
    const char* changed = sameStatus(status[1], builtStatus[1]) ? vertexShaderFile : fragmentShaderFile;
    builtStatus[0] = status[0];
    builtStatus[1] = status[1];
    checking = startShaderCheck(changed);
    if (!checking)
        rebuildShaders();
}
