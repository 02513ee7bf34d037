// The pair's files by their status (never their text): what a build was
// made from, against what they are now.
#include "live/live.h"

#include "platform/platform.h"

// An editor that saves by renaming a new file into place changes the inode, so the save shows even
// at equal size and time.
bool sameFileStatus(const FileStatus& a, const FileStatus& b)
{
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanoseconds == b.modifiedNanoseconds;
}

bool samePairStatus(const FileStatus* a, const FileStatus* b)
{
    return sameFileStatus(a[0], b[0]) && sameFileStatus(a[1], b[1]);
}

// The caller gives room for two; watchShaders relies on this order, vertex then fragment, to name
// the changed file.
void readPairStatus(const ShaderProgram& program, FileStatus* status)
{
    status[0] = platformFileStatus(program.vertexShaderFile.c_str());
    status[1] = platformFileStatus(program.fragmentShaderFile.c_str());
}

void noteShaderFiles(LiveEdit* live, const ShaderProgram& program)
{
    readPairStatus(program, live->builtStatus);
    // The last look starts out equal too, so a later change must hold for two looks, or follow a
    // quiet notice, before it is built.
    live->seenStatus[0] = live->builtStatus[0];
    live->seenStatus[1] = live->builtStatus[1];
}

bool pairUnchangedSinceNoted(const LiveEdit& live, const ShaderProgram& program)
{
    FileStatus status[2];
    readPairStatus(program, status);
    // Compared with builtStatus, since watchShaders overwrites seenStatus at each look.
    return samePairStatus(status, live.builtStatus);
}
