// Shader support: the warning box, the GL entry points (shader and
// framebuffer objects), framebuffer objects and the build of the one program
// object.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include <string>
#include <utility>
#include <vector>

// Shows a modal warning box captioned `errtype` with the text `errmsg` and
// returns once the user has dismissed it: the platform's box. Tests point it
// at a recorder, since a real box blocks until someone dismisses it.
extern void (*printError)(const char* errtype, const char* errmsg);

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
void reportFailure(const char* errtype, const char* errmsg, const char* filename);
void reportLog(const char* errtype, const char* log, const char* filename);
void reportWarning(const char* errtype, const char* errmsg, const char* filename);
// reportRelayed: a failure another process reported (a rebuild's check), its
// `lines` written to standard error as that process wrote them.
void reportRelayed(const char* errtype, const char* errmsg, const std::vector<std::string>& lines);
extern bool failuresToStandardError;
extern int failuresReported;  // every failure and warning so far, however reported

// One line of a driver's info log as compilers write it, naming `filename`:
// Mesa's "0:233(13): error: ..." becomes "FILE:233:13: error: ...", NVIDIA's
// "0(233) : error C0000: ..." "FILE:233: error: C0000: ...", and "ERROR:
// 0:233: ..." (AMD's and Intel's Windows drivers) "FILE:233: error: ...". A
// line of no known form is prefixed with "FILE: ".
std::string compilerStyleLine(const std::string& line, const char* filename);

// The lines of a text (a log, a message), each without its line end (LF or
// CR LF); empty ones left out.
std::vector<std::string> textLines(const char* text);

// Around one rebuild: its failures are reported without boxes and kept for
// the panel. One that gives a usable program says so on standard error, with
// the files as opened and the `milliseconds` it took ("noisesphere: rebuilt
// Tessaglowtest5.vert, Tessaglowtest5.frag in 41 ms"); its warnings stay on
// the panel.
void beginRebuildReport();
void endRebuildReport(bool succeeded, double milliseconds);

// One failure of the last rebuild: its caption ("Fragment shader compile
// error"), whether it is a warning, and the lines standard error has for it.
struct ReportedFailure {
    std::string caption;
    bool warning;
    std::vector<std::string> lines;
};
// The failures and warnings of the last rebuild, in the order they came;
// empty while the last build had none.
extern std::vector<ReportedFailure> rebuildFailures;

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

// Draws the band into the current context's framebuffer, and leaves the GL
// state as it found it. Nothing for a band of no lines.
void drawTextBand(const TextBand& band);

// `line` as a band in a drawing area of width x height pixels shows it:
// wrapped into rows no wider than the band (at a space where one is near the
// edge), bytes the font cannot draw shown as '?'.
std::vector<std::string> bandRows(const std::string& line, int width, int height);

// Draws rebuildFailures in a band along the window's top edge, over the
// finished frame. With nothing pending it returns at once, making no GL call.
void drawFailurePanel();

// The lines the panel shows in a drawing area of width x height pixels: each
// failure's caption (orange, or yellow for a warning), then its lines as on
// standard error, wrapped to the width; as many as fit in a third of the
// height, the last of them then telling how many were left out.
std::vector<PanelLine> failurePanelLines(int width, int height);

// The entry points, looked up at run time under the GL functions' own names:
// glActiveTexture (core GL, never called), the fourteen shader-object
// functions, and the six buffer-object functions (GL 1.5) through which a
// capture reads frames back into pixel-buffer objects, each with its pointer
// type. The one list that the table, the lookup and the tests expand:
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
#define PIXEL_BUFFER_ENTRY_POINTS(X)       \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)   \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)   \
    X(PFNGLBUFFERDATAPROC, glBufferData)   \
    X(PFNGLMAPBUFFERPROC, glMapBuffer)     \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer) \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)
#define SHADER_ENTRY_POINTS(X)                 \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
    SHADER_OBJECT_ENTRY_POINTS(X)              \
    PIXEL_BUFFER_ENTRY_POINTS(X)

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

// How every entry point of the table is looked up: the window library's
// lookup for the current context by default, EGL's for a context made without
// a window system. Tests point it elsewhere to take one away.
extern GLFWglproc (*lookupEntryPoint)(const char* name);

// How the context is asked for an extension: the window library's test of
// the extension string by default, a test of GL's own string for a context
// made without a window system. Tests point it elsewhere to hide one, since a
// driver may only withdraw the two shader extensions together.
extern int (*extensionSupported)(const char* name);

// Asks the context for the two shader extensions and fills the table. When an
// extension is missing the table stays empty; when a function is missing it
// stays null. Either is reported in one box.
void loadExtensions();

// True when every shader-object entry point of the table is loaded
// (glActiveTexture, core GL and never called, does not count, nor do the
// buffer-object functions).
bool shaderObjectsLoaded();

// Fills the framebuffer-object part of the table, when the context offers
// framebuffer objects (GL 3.0, or GL_ARB_framebuffer_object). True when every
// one of them is loaded; nothing is reported.
bool loadFramebufferEntryPoints();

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

// True when the six buffer-object entry points are loaded. Whether the GL
// reads pixels into buffer objects (GL 2.1, or ARB_pixel_buffer_object) is
// for the caller to ask.
bool pixelBuffersLoaded();

// The program object and its uniforms; location_* are -1 for a uniform that
// was not found.
//
// programObj is non-zero only when shaderObjectsLoaded(): the program is not
// built without the whole table. So programObj == 0 is the one test the frame
// loop needs: then it draws with the fixed-function pipeline and calls no
// glfn:: entry point; otherwise glUseProgramObjectARB, glUniform1fARB and
// glUniform1iARB are all loaded. A program that failed to link keeps its
// non-zero name: binding it is refused by GL, which stays on the
// fixed-function pipeline, and its locations are -1.
extern GLhandleARB programObj;
extern GLint location_gradTexture;
extern GLint location_time;

// The shader pair's files, "Tessaglowtest5.vert" and "Tessaglowtest5.frag":
// by bare name in the working directory, or in the folder set before the
// first build. Every report names a file by this path, as it was opened.
extern const char* vertexShaderFile;
extern const char* fragmentShaderFile;
void setShaderFolder(const std::string& folder);

// With no folder asked for: where neither file of the pair is in the working
// directory and both are in `installedFolder` (the program's own installed
// pair), that folder is used, and said on standard error in one line
// ("noisesphere: no shader pair here; using /usr/share/noisesphere"). True
// when it is used; otherwise the working directory stays.
bool useInstalledPairWhenNoneHere(const std::string& installedFolder);

unsigned char* readShaderFile(const char* filename);
void createShaders();

// True once for each program a build has put in programObj (at start-up or
// by a rebuild), at the first frame that draws with it: the scene pass then
// hands it the time the one before stood at.
bool takeNewProgram();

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
void rebuildShaders();

// Called once a frame with the clock. Five times a second it takes the
// status of the two files (never their text), and rebuilds when that status
// differs from the one the last build (good or not) was made from and has not
// changed since the previous look: an editor's save that comes in steps is
// built once it has settled. A pair that stays broken is not rebuilt until
// one of its files changes again. Without the whole entry-point table there
// is nothing to rebuild, and nothing is watched.
void watchShaders(double now);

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
// checkWidth, checkHeight: the size its frame is drawn at (the window's);
// checkFrameLimit: the longest that frame may take, in seconds (0: no limit).
//
// checkProgram: the program the check runs, the running program itself while
// empty (tests, whose own binary is not the program, name the real one).
// startShaderCheck: false, said on standard error, when no child could be
// started; the pair is then built here, as before.
// pollShaderCheck: called every frame while a check runs; never waits.
// endShaderCheck: kills a check still running (at the program's end).
// startUpCheckRefused: the start-up's check, started with startShaderCheck
// after noteShaderFiles, waited for (and started again while the files
// changed under it). True when the pair must not be built: the check crashed, ran
// out of time or memory, or drew too slowly, said as one failure (in its box
// too at the window's start-up, where the sphere is then drawn without
// shaders). False when it passed, when no check could be run, and when the
// pair does not compile or link: the build here then reports it as the
// start-up always did.
extern std::string checkProgram;
extern int checkWidth, checkHeight;
extern double checkFrameLimit;
bool startUpCheckRefused();
bool startShaderCheck(const char* changedFile);
enum class ShaderCheck { Running, Passed, Failed };
ShaderCheck pollShaderCheck();
void endShaderCheck();
// True while the watch waits for a check.
bool shaderCheckRunning();

// --check: builds the pair once, its failures reported as a rebuild reports
// them (each mistake once, a missing uniform as a warning); true when it
// compiled and linked.
bool checkShaders();

// Takes the files' status as the one the next build is made from; called by
// createShaders right before it reads them, so that a change made during
// start-up (while a box is up, say) is still noticed.
void noteShaderFiles();
// True while the files still have the status noteShaderFiles took.
bool pairUnchangedSinceNoted();
