// Shader support: the warning box, the GL entry points (shader and
// framebuffer objects), framebuffer objects and the build of the one program
// object.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include "platform/platform.h"

#include <string>
#include <utility>
#include <vector>

struct ShaderProgram;

// Shows a modal warning box captioned `errtype` with the text `errmsg` and
// returns once the user has dismissed it: the platform's box. Tests point it
// at a recorder, since a real box blocks until someone dismisses it.
extern void (*printError)(const char* errtype, const char* errmsg);

struct FailureReport;  // below, beside the panel it keeps

// How the shader support reports a failure. Every failure is written to
// standard error, a driver's log line by line in the compiler's
// FILE:LINE:COLUMN form. At start-up each also shows in its box through
// printError, in the order the steps meet them. A rebuild of the running pair
// shows no box, and neither does any build while failuresToStandardError is
// set (modes meant for scripts); a rebuild's failures are drawn over the
// picture (drawFailurePanel) until the next rebuild.
//
// reportFailure: a fixed message, about `filename` where it names a file
// (null otherwise); one line "FILE: CAPTION: TEXT", or "CAPTION: TEXT".
// reportLog: a driver's info log, the compile log of the stage read from
// `filename`, or the link's with a null `filename`, whose lines are written
// "CAPTION: LINE".
// reportWarning: what does not stop a rebuild (a uniform the linked program
// lacks): one line "noisesphere: warning: CAPTION: TEXT" (or "FILE:
// warning: ..."), and on the panel a caption in the warning colour.
void reportFailure(FailureReport* report, const char* errtype, const char* errmsg, const char* filename);
void reportLog(FailureReport* report, const char* errtype, const char* log, const char* filename);
void reportWarning(FailureReport* report, const char* errtype, const char* errmsg, const char* filename);
// reportRelayed: a failure another process reported (a rebuild's check), its
// `lines` written to standard error as that process wrote them.
void reportRelayed(FailureReport* report, const char* errtype, const char* errmsg,
                   const std::vector<std::string>& lines);

// One line of a driver's info log as compilers write it, naming `filename`:
// Mesa's "0:233(13): error: ..." becomes "FILE:233:13: error: ...", NVIDIA's
// "0(233) : error C0000: ..." "FILE:233: error: C0000: ...", and "ERROR:
// 0:233: ..." (AMD's and Intel's Windows drivers) "FILE:233: error: ...". A
// line of no known form is prefixed with "FILE: ".
std::string compilerStyleLine(const std::string& line, const char* filename);

// The lines of a text (a log, a message), each without its line end (LF or
// CR LF); empty ones left out.
std::vector<std::string> textLines(const char* text);

// The lines of a driver's info log as they are reported: those of
// textLines, each once (the first time it comes), without the lines of
// punctuation alone and the stray punctuation that begins a line before its
// words.
std::vector<std::string> driverLogLines(const char* log);

// Around one rebuild: its failures are reported without boxes and kept for
// the panel. One that gives a usable program says so on standard error, with
// the files as opened and the `milliseconds` it took ("noisesphere: rebuilt
// Tessaglowtest5.vert, Tessaglowtest5.frag in 41 ms"); its warnings stay on
// the panel.
void beginRebuildReport(FailureReport* report);
void endRebuildReport(FailureReport* report, const ShaderProgram& program, bool succeeded,
                      double milliseconds);

// One line of text drawn over the picture, in its colour.
struct PanelLine {
    std::string text;
    unsigned char red, green, blue;
};

// A band of text over the finished frame, the width of the window, along its
// top or its bottom edge, drawn with the font's quads on a backdrop of one
// colour. Its lines are drawn as given: fit them with bandRows first.
struct TextBand {
    std::vector<PanelLine> lines;
    bool alongBottom = false;
    float backdrop[4] = {0.0f, 0.0f, 0.0f, 0.8f};
};

// One failure of the last rebuild: its caption ("Fragment shader compile
// error"), whether it is a warning, and the lines standard error has for it.
struct ReportedFailure {
    std::string caption;
    bool warning;
    std::vector<std::string> lines;
};

// The report of failures, made by main and handed to whatever may fail: where
// they go, how many there were, and those of the last rebuild, kept for the
// panel (empty while the last build had none).
struct FailureReport {
    bool failuresToStandardError = false;  // no box: a mode meant for scripts
    int failuresReported = 0;              // every failure so far, however reported
    int warningsReported = 0;              // and every warning, which fails nothing
    bool rebuilding = false;               // between beginRebuildReport and endRebuildReport
    std::vector<ReportedFailure> rebuildFailures;
    // The panel as last laid out, and for which failures and drawing area:
    // the lines are made again only when either changes.
    TextBand panel = {{}, false, {0.12f, 0.0f, 0.0f, 0.8f}};
    int laidOutFailures = -1, laidOutWidth = 0, laidOutHeight = 0;
};

// Draws the band into the current context's framebuffer, and leaves the GL
// state as it found it. Nothing for a band of no lines.
void drawTextBand(const TextBand& band);

// `line` as a band in a drawing area of width x height pixels shows it:
// wrapped into rows no wider than the band (at a space where one is near the
// edge), bytes the font cannot draw shown as '?'.
std::vector<std::string> bandRows(const std::string& line, int width, int height);

// Draws the report's rebuildFailures in a band along the window's top edge,
// over the finished frame. With nothing pending it returns at once, making no
// GL call.
void drawFailurePanel(FailureReport* report);

// The lines the panel shows in a drawing area of width x height pixels: each
// failure's caption (orange, or yellow for a warning), then its lines as on
// standard error, wrapped to the width; as many as fit in a third of the
// height, the last of them then telling how many were left out.
std::vector<PanelLine> failurePanelLines(const FailureReport& report, int width, int height);

// The entry points, looked up at run time under the GL functions' own names:
// glActiveTexture (core GL, never called) and the fourteen shader-object
// functions, each with its pointer type. The one list that the table, the lookup and the tests expand:
// X(type, name) for each.
#define SHADER_OBJECT_ENTRY_POINTS(X)                              \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB)   \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB)                 \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB)         \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB)     \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB)                 \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB)               \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB)                 \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB)                     \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB)                   \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB)     \
    X(PFNGLUNIFORM4FARBPROC, glUniform4fARB)                       \
    X(PFNGLUNIFORM1FARBPROC, glUniform1fARB)                       \
    X(PFNGLUNIFORM1IARBPROC, glUniform1iARB)
#define SHADER_ENTRY_POINTS(X)                 \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
    SHADER_OBJECT_ENTRY_POINTS(X)

// The framebuffer-object entry points that drawing off screen needs (core in
// GL 3.0, ARB_framebuffer_object before it, under the same names).
#define FRAMEBUFFER_ENTRY_POINTS(X)                                \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                 \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                 \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)               \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)               \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)         \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)

// The table: every GL entry point the program looks up. The namespace keeps
// it apart from the system header's prototypes.
#define GL_ENTRY_POINTS(X) \
    SHADER_ENTRY_POINTS(X) \
    FRAMEBUFFER_ENTRY_POINTS(X)
namespace glfn {
#define DECLARE_ENTRY_POINT(type, name) extern type name;
GL_ENTRY_POINTS(DECLARE_ENTRY_POINT)
#undef DECLARE_ENTRY_POINT
}  // namespace glfn

// A GL context as the entry-point table sees it: where the addresses of its
// functions come from and which extensions it has. Whatever opens a context
// gives one (openWindow the window library's lookups, openHeadlessContext
// EGL's and a test of GL's own extension string); everything that loads
// entry points takes it. A test hides an entry point or an extension by
// pointing a field of the one it passes elsewhere (a driver may only withdraw
// the two shader extensions together).
struct GlContext {
    GLFWglproc (*getProcAddress)(const char* name) = nullptr;
    int (*extensionSupported)(const char* name) = nullptr;
};

// Asks the context for the two shader extensions and fills the table. When an
// extension is missing the table stays empty; when a function is missing it
// stays null. Either is reported in one box.
void loadExtensions(const GlContext& gl, FailureReport* report);

// True when every shader-object entry point of the table is loaded
// (glActiveTexture, core GL and never called, does not count, nor do the
// buffer-object functions).
bool shaderObjectsLoaded();

// Fills the framebuffer-object part of the table, when the context offers
// framebuffer objects (GL 3.0, or GL_ARB_framebuffer_object). True when every
// one of them is loaded; nothing is reported.
bool loadFramebufferEntryPoints(const GlContext& gl);

// A framebuffer object of width x height pixels: a colour renderbuffer of
// `colourFormat` (GL_RGBA8, GL_RGBA32F...) and, with `depth`, a 24-bit depth
// renderbuffer.
struct FramebufferDesc {
    int width, height;
    GLenum colourFormat;
    bool depth;
};
// Makes one, with the framebuffer entry points loaded, and leaves it bound
// for drawing and reading. Its name, or 0 when GL cannot make it whole (out
// of memory, a format it cannot draw into).
GLuint makeFramebuffer(const FramebufferDesc& desc);

// True when the current context's GL version is major.minor or later.
bool contextVersionAtLeast(int major, int minor);

// The largest drawing area the current context's GL draws, in pixels: what
// its viewport takes, and for a framebuffer object (`framebuffer`) what its
// renderbuffers take too. The one rule of the window, the framebuffer
// target and the camera.
struct DrawingArea {
    int width = 0, height = 0;
};
DrawingArea largestDrawn(bool framebuffer);
// Where width x height is more than largestDrawn allows, the one message for
// it: "WxH is larger than this GL draws (MxN pixels)"; else "".
std::string tooLargeToDraw(int width, int height, bool framebuffer);

// The shader program, made by main and handed to whatever builds it or draws
// with it: the pair's files, the program object built from them and its
// uniforms, whose location_* are -1 for a uniform that was not found.
//
// programObj is non-zero only when shaderObjectsLoaded(): the program is not
// built without the whole table. So programObj == 0 is the one test the frame
// loop needs: then it draws with the fixed-function pipeline and calls no
// glfn:: entry point; otherwise glUseProgramObjectARB, glUniform1fARB and
// glUniform1iARB are all loaded. A program that failed to link keeps its
// non-zero name: binding it is refused by GL, which stays on the
// fixed-function pipeline, and its locations are -1.
//
// The files, "Tessaglowtest5.vert" and "Tessaglowtest5.frag", are by bare
// name in the working directory, or in the folder set before the first build.
// Every report names a file by this path, as it was opened.
struct ShaderProgram {
    std::string vertexShaderFile = "Tessaglowtest5.vert";
    std::string fragmentShaderFile = "Tessaglowtest5.frag";
    GLhandleARB programObj = 0;
    GLint location_gradTexture = -1;
    GLint location_time = -1;
    GLhandleARB vertexShader = 0, fragmentShader = 0;  // the program's two stages
    bool isNew = false;                                // made by a build, not yet drawn with
};
void setShaderFolder(ShaderProgram* program, const std::string& folder);

// With no folder asked for: where neither file of the pair is in the working
// directory and both are in `installedFolder` (the program's own installed
// pair), that folder is used, and said on standard error in one line
// ("noisesphere: no shader pair here; using /usr/share/noisesphere"). True
// when it is used; otherwise the working directory stays.
bool useInstalledPairWhenNoneHere(ShaderProgram* program, const std::string& installedFolder);

unsigned char* readShaderFile(FailureReport* report, const char* filename);
void createShaders(ShaderProgram* program, FailureReport* report);

// True once for each program a build has put in programObj (at start-up or
// by a rebuild), at the first frame that draws with it: the scene pass then
// hands it the time the one before stood at.
bool takeNewProgram(ShaderProgram* program);

// Live editing: builds the pair again from its files, with the steps of
// createShaders, its failures reported without a box, one for each mistake: a
// stage that does not compile (or cannot be read) is reported alone, without
// the link and uniforms that fail because of it. A new program that links
// takes the place of the one in use, whose objects are deleted; a uniform it
// lacks is reported as a warning and never fed (its location -1), as at
// start-up. Any other result reports its failures, its objects are deleted,
// and the program in use stays; with none in use the sphere goes on without
// shaders. A program kept from a start-up whose link failed counts as none: a
// good rebuild deletes and replaces it, a failed one leaves it as it was
// (still drawing without shaders).
void rebuildShaders(ShaderProgram* program, FailureReport* report);

// The live edit asked for: the folder of the shader pair, watched for
// changes ("" for the working directory).
struct LiveEditDesc {
    std::string shaderFolder;
    double frameLimit = -1.0;  // --frame-limit: the longest a checked frame may take; -1 unset, 0 none
};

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
// --check [--shaders DIR] [--headless] --size WxH --frame-limit SECONDS` in a
// child process with at most 10 s of wall time (then it is killed) and 1 GiB
// of memory, its output read through a pipe, and builds it here only when
// the check passed and the files have not changed since. The frame loop goes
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

// --check: builds the pair once, its failures reported as a rebuild reports
// them (each mistake once, a missing uniform as a warning); true when it
// compiled and linked.
bool checkShaders(ShaderProgram* program, FailureReport* report);

// Takes the files' status as the one the next build is made from; called
// right before createShaders reads them, so that a change made during
// start-up (while a box is up, say) is still noticed.
void noteShaderFiles(LiveEdit* live, const ShaderProgram& program);
// True while the files still have the status noteShaderFiles took.
bool pairUnchangedSinceNoted(const LiveEdit& live, const ShaderProgram& program);
