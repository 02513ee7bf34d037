// Live editing: the pair's files watched (the system's notices, and their
// status looked at), a change checked by the program itself in a child
// process with limits, and built once the check passed, beside the window on
// a context of its own that shares the window's.
#pragma once

#include "scene/scene.h"
#include "shaders/shaders.h"
#include "platform/platform.h"

#include <string>

// The live edit asked for: the folder of the shader pair, watched for
// changes ("" for the working directory), and either file named apart
// (--vertex, --fragment; "" for its own name in that folder).
struct LiveEditDesc {
    std::string shaderFolder;
    std::string vertexShaderFile, fragmentShaderFile;
    double frameLimit = -1.0;  // --frame-limit: the longest a checked frame may take; -1 unset, 0 none
};

struct PairBuild;  // build.cpp

// The live edit, made by main: the watch's looks at the pair's files, the
// system's notices of their changes and the check it runs in a child process.
struct LiveEdit {
    std::string checkProgram;        // see startShaderCheck
    double lastPoll = 0.0;           // the clock at the last look
    FileStatus builtStatus[2];       // when the pair was last read for a build
    FileStatus seenStatus[2];        // at the last look
    bool checking = false;           // a check of builtStatus's pair runs
    PlatformChild* check = nullptr;  // that check's child process
    std::string checkOutput;         // what it has written so far
    std::string checkedFile;         // the file that changed, named when the check itself fails

    // The check's frame: its size (the window's) and the longest it may
    // take, in seconds (0: no limit).
    int checkWidth = 640, checkHeight = 480;
    double checkFrameLimit = 1.0;
    // The check draws without a window system where it can (EGL, Linux
    // only), which starts in a fraction of a hidden window's time; a check
    // that finds no such context is run again with the hidden window, from
    // then on.
#ifdef __linux__
    bool checkHeadless = true;
#else
    bool checkHeadless = false;
#endif
    // A checked pair is built off the drawing thread where main gives the
    // window to share a context with, and the scene whose texture and sphere
    // its first frame is drawn with (build.cpp); else on the drawing thread.
    GLFWwindow* sharedWith = nullptr;
    Scene scene;
    bool buildFirstFrame = true;           // the build draws the first frame too (see build.cpp)
    GLFWwindow* buildContext = nullptr;    // opened at the first build, kept to the end
    PairBuild* build = nullptr;            // the build under way
    PlatformFileWatch* notices = nullptr;  // the system's notices of changes, where it gives them
    bool noticesAsked = false;             // whether they were asked for yet
    double noticedAt = -1.0;               // the last notice not yet looked into, or -1
};

// Ends a check still running and the system's notices (at the program's end).
void endLiveEdit(LiveEdit* live);

// Called once a frame with the clock. Five times a second, and once the
// system's notice of a change (inotify, where it gives one) has been quiet
// for 30 ms, it takes the status of the two files (never their text), and
// rebuilds when that status differs from the one the last build (good or
// not) was made from and has not changed since the previous look (or came
// after a quiet notice): an editor's save that comes in steps is built once
// it has settled. A pair that stays broken is not rebuilt until
// one of its files changes again. Without the whole entry-point table there
// is nothing to rebuild, and nothing is watched.
void watchShaders(LiveEdit* live, ShaderProgram* program, FailureReport* report, double now);

// Rebuilds are checked first (check.cpp): the watch has the pair built and
// one frame of it drawn by the program itself, started again as `noisesphere
// --check --vertex FILE --fragment FILE [--headless] --size WxH --frame-limit
// SECONDS` in a child process with at most 10 s of wall time (then it is
// killed) and 1 GiB of memory, its output read through a pipe, and builds it
// here only when the check passed and the files have not changed since. The frame loop goes
// on drawing meanwhile. A check that crashed, ran out of time or out of
// memory, or whose frame took longer than its limit, is reported as one
// failure naming `changedFile`; one that ended with a failure has its lines
// relayed as the report of the rebuild. The child draws without a window
// system (--headless) where it finds a context so, else in a hidden window.
//
// The frame's size and limit are the live edit's checkWidth, checkHeight
// and checkFrameLimit.
//
// checkProgram: the program the check runs, the running program itself while
// empty (tests, whose own binary is not the program, name the real one).
// startShaderCheck: false, said on standard error, when no child could be
// started; the pair is then built here, as before.
// pollShaderCheck: called every frame while a check runs; never waits.
// endShaderCheck: kills a check still running (at the program's end).
// startUpCheckRefused: the start-up's check, started with startShaderCheck
// after noteShaderFiles, waited for (and started again while the files
// changed under it). True when the pair must not be built: the check
// crashed, ran out of time or memory, or drew too slowly, said as one
// failure (in its box too at the window's start-up, where the sphere is then
// drawn without shaders). False when it passed, when no check could be run,
// and when the pair does not compile or link: the build here then reports it
// as the start-up always did.
bool startUpCheckRefused(LiveEdit* live, const ShaderProgram& program, FailureReport* report);
bool startShaderCheck(LiveEdit* live, const ShaderProgram& program, const char* changedFile);
enum class ShaderCheck { Running, Passed, Failed };
ShaderCheck pollShaderCheck(LiveEdit* live, const ShaderProgram& program, FailureReport* report);
void endShaderCheck(LiveEdit* live);
// True while the watch waits for a check.
bool shaderCheckRunning(const LiveEdit& live);

// The build of a pair that passed its check, off the drawing thread
// (build.cpp): on a context sharing the window's objects, on a thread of its
// own, the program is built and its first frame drawn (where a driver such as
// llvmpipe turns it into machine code) while the window goes on drawing the
// last good program, whose place it takes at the frame after it is done,
// reported as a rebuild is. startPairBuild: false when no context could be
// shared (none asked for, or the system gave none): the caller builds it
// here. takePairBuild: called every frame while a build runs; never waits;
// true once the build ended and was taken. endPairBuild, at the program's
// end, hides the window while a build still runs, waits for it, and closes
// the context.
// driverShaderCacheOff: whether Mesa's shader cache is turned off
// (MESA_SHADER_CACHE_DISABLE), which decides buildFirstFrame.
bool startPairBuild(LiveEdit* live, const ShaderProgram& program, const FailureReport& report);
bool driverShaderCacheOff();
bool takePairBuild(LiveEdit* live, ShaderProgram* program, FailureReport* report);
void endPairBuild(LiveEdit* live);

// --check: builds the pair once, its failures reported as a rebuild reports
// them (each mistake once, a missing uniform as a warning); true when it
// compiled and linked.
bool checkShaders(ShaderProgram* program, FailureReport* report);

// Takes the files' status as the one the next build is made from; called
// before the start-up's check reads them, so that a change made since (while
// a box is up, say) is still noticed, checked and built by the watch.
void noteShaderFiles(LiveEdit* live, const ShaderProgram& program);
// True while the files still have the status noteShaderFiles took.
bool pairUnchangedSinceNoted(const LiveEdit& live, const ShaderProgram& program);

// The pair's status now (vertex, fragment), and whether two statuses are the
// same: the same file (device and inode), size and modification time.
void readPairStatus(const ShaderProgram& program, FileStatus* status);
bool sameFileStatus(const FileStatus& a, const FileStatus& b);
bool samePairStatus(const FileStatus* a, const FileStatus* b);
