// Shader support: the warning box, the GL shader entry points and the build of
// the one program object.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

// Shows a modal warning box captioned `errtype` with the text `errmsg` and
// returns once the user has dismissed it.
void printError(const char* errtype, const char* errmsg);

// How printError shows its box: the platform's box by default. Tests point it
// at a recorder, since a real box blocks until someone dismisses it.
extern void (*showWarningBox)(const char* caption, const char* text);
void platformWarningBox(const char* caption, const char* text);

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

void loadExtensions();

// The program object and its uniforms. programObj stays 0 when no program
// could be built; location_* are -1 for a uniform that was not found.
extern GLhandleARB programObj;
extern GLint location_gradTexture;
extern GLint location_time;

unsigned char* readShaderFile(const char* filename);
void createShaders();
