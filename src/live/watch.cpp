// Live editing: the two shader files are watched by their status, and the
// program is rebuilt when one of them changes. Where the system tells of a
// change (inotify on Linux), the files are looked at once it has been quiet
// for a moment; the looks a few times a second stay, for what it does not
// tell (a folder on a network file system, a system without notices).
#include "live/live.h"

#include "platform/platform.h"

// A change is noticed at the next look and built at the one after, so within
// half a second of being made.
static const double pollInterval = 0.2;
// A change the system told of is looked at once no other has come for this
// long: an editor's save in steps (a file made, written, renamed) comes
// within it.
static const double noticeSettle = 0.03;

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
    if (result == ShaderCheck::Passed && samePairStatus(status, live->builtStatus) &&
        !startPairBuild(live, *program, *report))
        rebuildShaders(program, report);
}

// Takes the system's notices (asked for at the first frame): true when the
// last one has been quiet for noticeSettle.
static bool noticeQuiet(LiveEdit* live, const ShaderProgram& program, double now)
{
    if (!live->noticesAsked) {
        live->noticesAsked = true;
        live->notices = platformWatchFiles({program.vertexShaderFile, program.fragmentShaderFile});
    }
    if (live->notices && platformFilesChanged(live->notices))
        live->noticedAt = now;
    return live->noticedAt >= 0 && now - live->noticedAt >= noticeSettle;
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
    // So is a build's.
    takePairBuild(live, program, report);
    bool busy = live->checking || live->build;
    bool noticeSettled = noticeQuiet(live, *program, now);
    if (!noticeSettled && now - live->lastPoll < pollInterval)
        return;
    live->lastPoll = now;
    if (noticeSettled)
        live->noticedAt = -1.0;

    FileStatus status[2];
    readPairStatus(*program, status);
    // A notice that has been quiet is a save that is done.
    bool settled = noticeSettled || samePairStatus(status, live->seenStatus);
    live->seenStatus[0] = status[0];
    live->seenStatus[1] = status[1];
    if (!settled || busy || samePairStatus(status, live->builtStatus)) {
        // A change told of while a check or a build runs is looked into once
        // more after it, without waiting for the next look.
        if (noticeSettled && busy)
            live->noticedAt = now;
        return;
    }

    // Whatever the result, this status has had its build: a broken pair shows
    // its failures once, not at every look.
    const std::string& changed = sameFileStatus(status[1], live->builtStatus[1])
                                     ? program->vertexShaderFile
                                     : program->fragmentShaderFile;
    live->builtStatus[0] = status[0];
    live->builtStatus[1] = status[1];
    live->checking = startShaderCheck(live, *program, changed.c_str());
    if (!live->checking)
        rebuildShaders(program, report);
}

void endLiveEdit(LiveEdit* live)
{
    endShaderCheck(live);
    endPairBuild(live);
    platformEndFileWatch(live->notices);
    live->notices = nullptr;
    live->noticesAsked = false;
}
