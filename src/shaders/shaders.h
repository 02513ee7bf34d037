// Shader support: the warning box, the GL shader entry points and the build of
// the one program object.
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

// How the shader support reports a failure. At start-up each shows in its box
// through printError, in the order the steps meet them. A rebuild of the
// running pair shows no box, and neither does any build while
// failuresToStandardError is set (modes meant for scripts): the failure goes
// to standard error instead, a driver's log line by line in the compiler's
// FILE:LINE:COLUMN form, and a rebuild's failures are drawn over the picture
// (drawFailurePanel) until a build succeeds.
//
// reportFailure: a fixed message, about `filename` where it names a file
// (null otherwise); one line "[FILE: ]CAPTION: TEXT".
// reportLog: a driver's info log, the compile log of the stage read from
// `filename`, or the link's with a null `filename`, whose lines are written
// "CAPTION: LINE".
void reportFailure(const char* errtype, const char* errmsg, const char* filename);
void reportLog(const char* errtype, const char* log, const char* filename);
extern bool failuresToStandardError;
extern int failuresReported;  // every failure so far, however it was reported

// One line of a driver's info log as compilers write it, naming `filename`:
// Mesa's "0:233(13): error: ..." becomes "FILE:233:13: error: ...", NVIDIA's
// "0(233) : error C0000: ..." "FILE:233: error: C0000: ...", and "ERROR:
// 0:233: ..." (AMD's and Intel's Windows drivers) "FILE:233: error: ...". A
// line of no known form is prefixed with "FILE: ".
std::string compilerStyleLine(const std::string& line, const char* filename);

// The lines of a text (a log, a message), each without its line end (LF or
// CR LF); empty ones left out. What standard error and the panel both show.
std::vector<std::string> textLines(const char* text);

// Around one rebuild: its failures are reported without boxes and kept for
// the panel; a rebuild that gives a usable program clears them.
void beginRebuildReport();
void endRebuildReport(bool succeeded);

// The failures of the last rebuild, caption and text in the order they came;
// empty while no rebuild has failed since the last good build.
extern std::vector<std::pair<std::string, std::string>> rebuildFailures;

// Draws rebuildFailures in a panel along the window's top edge, over the
// finished frame, and leaves the GL state as it found it. With no failure
// pending it returns at once, making no GL call.
void drawFailurePanel();

// The lines the panel shows in a drawing area of width x height pixels:
// each failure's caption, then its text, cut to at most a third of the
// height (the last line then tells how many were left out) and each line to
// the width; bytes the font cannot draw are shown as '?'. With `captions`,
// which of them are captions.
std::vector<std::string> failurePanelLines(int width, int height, std::vector<bool>* captions = nullptr);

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

// The table. The namespace keeps it apart from the system header's
// prototypes.
namespace glfn {
#define DECLARE_ENTRY_POINT(type, name) extern type name;
SHADER_ENTRY_POINTS(DECLARE_ENTRY_POINT)
#undef DECLARE_ENTRY_POINT
}  // namespace glfn

// How loadExtensions looks an entry point up: the window library's lookup for
// the current context by default. Tests point it elsewhere to take one away.
extern GLFWglproc (*lookupEntryPoint)(const char* name);

// How loadExtensions asks the context for an extension: the window library's
// test of the extension string by default. Tests point it elsewhere to hide
// one, since a driver may only withdraw the two together.
extern int (*extensionSupported)(const char* name);

// Asks the context for the two shader extensions and fills the table. When an
// extension is missing the table stays empty; when a function is missing it
// stays null. Either is reported in one box.
void loadExtensions();

// True when every shader-object entry point of the table is loaded
// (glActiveTexture, core GL and never called, does not count, nor do the
// buffer-object functions).
bool shaderObjectsLoaded();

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

unsigned char* readShaderFile(const char* filename);
void createShaders();

// True once for each program a build has put in programObj (at start-up or
// by a rebuild), at the first frame that draws with it: the scene pass then
// hands it the time the one before stood at.
bool takeNewProgram();

// Live editing: builds the pair again from its files, with the steps of
// createShaders, its failures reported without a box. A new program that links
// and has both uniforms takes the place of the one in use, whose objects are
// deleted, and clears the failure panel. Any other result reports its
// failures, its objects are deleted, and the program in use stays; with none
// in use the sphere goes on without shaders. A program kept from a start-up
// whose link failed counts as none: a good rebuild deletes and replaces it, a
// failed one leaves it as it was (still drawing without shaders).
void rebuildShaders();

// Called once a frame with the clock. Five times a second it takes the
// status of the two files (never their text), and rebuilds when that status
// differs from the one the last build (good or not) was made from and has not
// changed since the previous look: an editor's save that comes in steps is
// built once it has settled. A pair that stays broken is not rebuilt until
// one of its files changes again. Without the whole entry-point table there
// is nothing to rebuild, and nothing is watched.
void watchShaders(double now);

// Takes the files' status as the one the next build is made from; called by
// createShaders right before it reads them, so that a change made during
// start-up (while a box is up, say) is still noticed.
void noteShaderFiles();
