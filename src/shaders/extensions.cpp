// The shader extensions asked of the context, and their entry points loaded
// into the table, each missing one reported.
#include "shaders/shaders.h"

void loadExtensions(const GlContext& gl, FailureReport* report)
{
    // The extension string decides, not the lookups: a driver told to hide an
    // extension still hands out its functions.
    if (!gl.extensionSupported("GL_ARB_shading_language_100")) {
        reportFailure(report, "GL init error", "GL_ARB_shading_language_100 extension was not found",
                      nullptr);
        return;
    }
    if (!gl.extensionSupported("GL_ARB_shader_objects")) {
        reportFailure(report, "GL init error", "GL_ARB_shader_objects extension was not found", nullptr);
        return;
    }

    loadShaderObjectEntryPoints(gl);

    // glActiveTexture is core GL and never called: it takes no part here.
    if (!shaderObjectsLoaded())
        reportFailure(report, "GL init error", "One or more GL_ARB_shader_objects functions were not found",
                      nullptr);
}
