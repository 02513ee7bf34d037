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

unsigned char* readShaderFile(const char* filename);
void createShaders();
