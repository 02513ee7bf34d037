// The GL entry points: the two shader extensions asked of the context, and the
// twenty-one functions looked up by name.
#include "shaders/shaders.h"

GLFWglproc (*lookupEntryPoint)(const char* name) = glfwGetProcAddress;
int (*extensionSupported)(const char* name) = glfwExtensionSupported;

namespace glfn {
#define DEFINE_ENTRY_POINT(type, name) type name = nullptr;
SHADER_ENTRY_POINTS(DEFINE_ENTRY_POINT)
#undef DEFINE_ENTRY_POINT
}  // namespace glfn

bool shaderObjectsLoaded()
{
    bool loaded = true;
#define IS_LOADED(type, name) loaded = loaded && glfn::name != nullptr;
    SHADER_OBJECT_ENTRY_POINTS(IS_LOADED)
#undef IS_LOADED
    return loaded;
}

bool pixelBuffersLoaded()
{
    bool loaded = true;
#define IS_LOADED(type, name) loaded = loaded && glfn::name != nullptr;
    PIXEL_BUFFER_ENTRY_POINTS(IS_LOADED)
#undef IS_LOADED
    return loaded;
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

    // Each looked up by its own name, stored in the variable of that name.
#define LOAD_ENTRY_POINT(type, name) glfn::name = reinterpret_cast<type>(lookupEntryPoint(#name));
    SHADER_ENTRY_POINTS(LOAD_ENTRY_POINT)
#undef LOAD_ENTRY_POINT

    // glActiveTexture is core GL and never called: it takes no part here.
    if (!shaderObjectsLoaded())
        reportFailure("GL init error", "One or more GL_ARB_shader_objects functions were not found", nullptr);
}
