// Shader support: the warning box, the GL shader entry points and the build of
// the one program object.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

// Shows a modal warning box captioned `errtype` with the text `errmsg` and
// returns once the user has dismissed it: the platform's box. Tests point it
// at a recorder, since a real box blocks until someone dismisses it.
extern void (*printError)(const char* errtype, const char* errmsg);

// The shader entry points, looked up at run time under the GL functions' own
// names. The namespace keeps them apart from the system header's prototypes.
namespace glfn {
extern PFNGLACTIVETEXTUREPROC glActiveTexture;
extern PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB;
extern PFNGLDELETEOBJECTARBPROC glDeleteObjectARB;
extern PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB;
extern PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB;
extern PFNGLSHADERSOURCEARBPROC glShaderSourceARB;
extern PFNGLCOMPILESHADERARBPROC glCompileShaderARB;
extern PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB;
extern PFNGLATTACHOBJECTARBPROC glAttachObjectARB;
extern PFNGLGETINFOLOGARBPROC glGetInfoLogARB;
extern PFNGLLINKPROGRAMARBPROC glLinkProgramARB;
extern PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB;
extern PFNGLUNIFORM4FARBPROC glUniform4fARB;
extern PFNGLUNIFORM1FARBPROC glUniform1fARB;
extern PFNGLUNIFORM1IARBPROC glUniform1iARB;
}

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
// (glActiveTexture, core GL and never called, does not count).
bool shaderObjectsLoaded();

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

// The shader pair's files, opened by bare name in the working directory:
// "Tessaglowtest5.vert" and "Tessaglowtest5.frag".
extern const char* const vertexShaderFile;
extern const char* const fragmentShaderFile;

unsigned char* readShaderFile(const char* filename);
void createShaders();

// Live editing: builds the pair again from its files, with the steps and boxes
// of createShaders. A new program that links and has both uniforms takes the
// place of the one in use, whose objects are deleted. Any other result shows
// its boxes, its objects are deleted, and the program in use stays; with none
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
