// The GL entry points: the table's functions looked up by name through the
// context's own lookup, framebuffer objects, and what the context draws.
#include "gl/gl.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace glfn {
#define DEFINE_ENTRY_POINT(type, name) type name = nullptr;
// Every pointer starts null, so one that was never looked up counts as not loaded.
GL_ENTRY_POINTS(DEFINE_ENTRY_POINT)
#undef DEFINE_ENTRY_POINT
}  // namespace glfn

// Each looked up by its own name, stored in the variable of that name.
#define LOAD_ENTRY_POINT(type, name) glfn::name = reinterpret_cast<type>(gl.getProcAddress(#name));
// Folds one pointer's test into a local named `loaded`, which the expanding function must declare
// as true first; a single null makes it false.
#define IS_LOADED(type, name) loaded = loaded && glfn::name != nullptr;

bool shaderObjectsLoaded()
{
    bool loaded = true;
    SHADER_OBJECT_ENTRY_POINTS(IS_LOADED)
    return loaded;
}

void loadShaderObjectEntryPoints(const GlContext& gl)
{
    SHADER_ENTRY_POINTS(LOAD_ENTRY_POINT)
}

bool contextVersionAtLeast(int major, int minor)
{
    // GL_VERSION starts with the version, "major.minor" ("4.5 (Compatibility
    // Profile) Mesa ..."), whatever made the context.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int hasMajor = 0, hasMinor = 0;
    // The version string is null when no context is current; that, or text without two leading
    // numbers, counts as too old.
    if (!version || std::sscanf(version, "%d.%d", &hasMajor, &hasMinor) != 2)
        return false;
    // The minor number matters only when the majors are equal: 4.0 satisfies 3.3, while 3.1 does
    // not.
    return hasMajor > major || (hasMajor == major && hasMinor >= minor);
}

DrawingArea largestDrawn(bool framebuffer)
{
    GLint viewport[2] = {0, 0}, renderbuffer = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    DrawingArea largest{viewport[0], viewport[1]};
    if (framebuffer) {
        // GL gives one limit for both sides, so a viewport of 32768x32768 with renderbuffers up to
        // 16384 comes down to 16384x16384.
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
        largest.width = std::min(largest.width, int(renderbuffer));
        largest.height = std::min(largest.height, int(renderbuffer));
    }
    return largest;
}

std::string tooLargeToDraw(int width, int height, bool framebuffer)
{
    DrawingArea largest = largestDrawn(framebuffer);
    // A size exactly at the limit still fits; one side over it is enough to refuse.
    if (width <= largest.width && height <= largest.height)
        return "";
    return std::to_string(width) + "x" + std::to_string(height) + " is larger than this GL draws (" +
           std::to_string(largest.width) + "x" + std::to_string(largest.height) + " pixels)";
}

bool loadFramebufferEntryPoints(const GlContext& gl)
{
    // Asked before any lookup, because some systems return a non-null address even for a function
    // the context does not support.
    bool offered = contextVersionAtLeast(3, 0) || gl.extensionSupported("GL_ARB_framebuffer_object");
    if (!offered)
        return false;
    FRAMEBUFFER_ENTRY_POINTS(LOAD_ENTRY_POINT)
    bool loaded = true;
    FRAMEBUFFER_ENTRY_POINTS(IS_LOADED)
    return loaded;
}

GLuint makeFramebuffer(const FramebufferDesc& desc)
{
    using namespace glfn;
    GLuint framebuffer = 0, colour = 0, depth = 0;
    // Calls through the table's pointers, so loadFramebufferEntryPoints must have returned true
    // first.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, desc.colourFormat, desc.width, desc.height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (desc.depth) {
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, desc.width, desc.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    // The storage calls above are not checked one by one: a renderbuffer left without storage
    // makes the framebuffer incomplete, which shows here.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return 0;
    // The draw and read buffers belong to the bound framebuffer object, so the window's own stay
    // as they were.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    return framebuffer;
}
