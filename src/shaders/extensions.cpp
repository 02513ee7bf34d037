// The GL shader entry points: the two extensions asked of the context, and the
// fifteen functions looked up by name.
#include "shaders/shaders.h"

GLFWglproc (*lookupEntryPoint)(const char* name) = glfwGetProcAddress;
int (*extensionSupported)(const char* name) = glfwExtensionSupported;

namespace glfn {
PFNGLACTIVETEXTUREPROC glActiveTexture = nullptr;
PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB = nullptr;
PFNGLDELETEOBJECTARBPROC glDeleteObjectARB = nullptr;
PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB = nullptr;
PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB = nullptr;
PFNGLSHADERSOURCEARBPROC glShaderSourceARB = nullptr;
PFNGLCOMPILESHADERARBPROC glCompileShaderARB = nullptr;
PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB = nullptr;
PFNGLATTACHOBJECTARBPROC glAttachObjectARB = nullptr;
PFNGLGETINFOLOGARBPROC glGetInfoLogARB = nullptr;
PFNGLLINKPROGRAMARBPROC glLinkProgramARB = nullptr;
PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB = nullptr;
PFNGLUNIFORM4FARBPROC glUniform4fARB = nullptr;
PFNGLUNIFORM1FARBPROC glUniform1fARB = nullptr;
PFNGLUNIFORM1IARBPROC glUniform1iARB = nullptr;
}

// Stores the lookup of the entry point's own name in the variable of that name.
#define LOAD_ENTRY_POINT(name) \
    (glfn::name = reinterpret_cast<decltype(glfn::name)>(lookupEntryPoint(#name)))

bool shaderObjectsLoaded()
{
    using namespace glfn;
    return glCreateProgramObjectARB && glDeleteObjectARB && glUseProgramObjectARB &&
           glCreateShaderObjectARB && glShaderSourceARB && glCompileShaderARB &&
           glGetObjectParameterivARB && glAttachObjectARB && glGetInfoLogARB &&
           glLinkProgramARB && glGetUniformLocationARB && glUniform4fARB && glUniform1fARB &&
           glUniform1iARB;
}

void loadExtensions()
{
    // The extension string decides, not the lookups: a driver told to hide an
    // extension still hands out its functions.
    if (!extensionSupported("GL_ARB_shading_language_100")) {
        reportFailure("GL init error", "GL_ARB_shading_language_100 extension was not found", nullptr);
        return;
    }
    if (!extensionSupported("GL_ARB_shader_objects")) {
        reportFailure("GL init error", "GL_ARB_shader_objects extension was not found", nullptr);
        return;
    }

    LOAD_ENTRY_POINT(glActiveTexture);
    LOAD_ENTRY_POINT(glCreateProgramObjectARB);
    LOAD_ENTRY_POINT(glDeleteObjectARB);
    LOAD_ENTRY_POINT(glUseProgramObjectARB);
    LOAD_ENTRY_POINT(glCreateShaderObjectARB);
    LOAD_ENTRY_POINT(glShaderSourceARB);
    LOAD_ENTRY_POINT(glCompileShaderARB);
    LOAD_ENTRY_POINT(glGetObjectParameterivARB);
    LOAD_ENTRY_POINT(glAttachObjectARB);
    LOAD_ENTRY_POINT(glGetInfoLogARB);
    LOAD_ENTRY_POINT(glLinkProgramARB);
    LOAD_ENTRY_POINT(glGetUniformLocationARB);
    LOAD_ENTRY_POINT(glUniform4fARB);
    LOAD_ENTRY_POINT(glUniform1fARB);
    LOAD_ENTRY_POINT(glUniform1iARB);

    // glActiveTexture is core GL and never called: it takes no part here.
    if (!shaderObjectsLoaded())
        reportFailure("GL init error", "One or more GL_ARB_shader_objects functions were not found",
                      nullptr);
}
