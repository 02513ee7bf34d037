// A GL context without any window system, through EGL: Mesa's surfaceless
// platform, or the EGL device platform (one display per GPU), whichever
// gives a desktop OpenGL compatibility context first. Linux only.
#include "gl/gl.h"

#include "platform/platform.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// EGL's error codes by name: what EGL gives as its reason.
static std::string eglErrorName(EGLint error)
{
    static const struct {
        EGLint code;
        const char* name;
    } names[] = {
        {EGL_SUCCESS, "EGL_SUCCESS"},
        {EGL_NOT_INITIALIZED, "EGL_NOT_INITIALIZED"},
        {EGL_BAD_ACCESS, "EGL_BAD_ACCESS"},
        {EGL_BAD_ALLOC, "EGL_BAD_ALLOC"},
        {EGL_BAD_ATTRIBUTE, "EGL_BAD_ATTRIBUTE"},
        {EGL_BAD_CONFIG, "EGL_BAD_CONFIG"},
        {EGL_BAD_CONTEXT, "EGL_BAD_CONTEXT"},
        {EGL_BAD_CURRENT_SURFACE, "EGL_BAD_CURRENT_SURFACE"},
        {EGL_BAD_DISPLAY, "EGL_BAD_DISPLAY"},
        {EGL_BAD_MATCH, "EGL_BAD_MATCH"},
        {EGL_BAD_NATIVE_PIXMAP, "EGL_BAD_NATIVE_PIXMAP"},
        {EGL_BAD_NATIVE_WINDOW, "EGL_BAD_NATIVE_WINDOW"},
        {EGL_BAD_PARAMETER, "EGL_BAD_PARAMETER"},
        {EGL_BAD_SURFACE, "EGL_BAD_SURFACE"},
        {EGL_CONTEXT_LOST, "EGL_CONTEXT_LOST"},
    };
    for (const auto& n : names)
        if (n.code == error)
            return n.name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04X", unsigned(error));
    return std::string("EGL error ") + hex;
}

// The failed call and EGL's error for it.
static std::string eglFailure(const char* call)
{
    return std::string(call) + " failed (" + eglErrorName(eglGetError()) + ")";
}

// Whether a space-separated extension list names `name` as a whole word.
static bool listed(const char* list, const char* name)
{
    size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += length)
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// The context's extension test on this path: GL's own extension
// string, which a compatibility context always has.
static int glExtensionSupported(const char* name)
{
    return listed(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

// Lets go of the context and the display, if any: on every path out, and
// between one platform tried and the next.
static void release(HeadlessContext* headless)
{
    EGLDisplay display = headless->display;
    if (display == EGL_NO_DISPLAY)
        return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (headless->context)
        eglDestroyContext(display, headless->context);
    eglTerminate(display);
    eglReleaseThread();
    headless->display = nullptr;
    headless->context = nullptr;
}

HeadlessContext::~HeadlessContext()
{
    release(this);
}

// Starts `display` and makes a current desktop OpenGL compatibility context
// on it, drawing into no surface. "" when it does, else what failed; the
// display is kept in `headless` either way, for release.
static std::string makeContext(HeadlessContext* headless, EGLDisplay display)
{
    if (display == EGL_NO_DISPLAY)
        return eglFailure("eglGetPlatformDisplayEXT");
    headless->display = display;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        return eglFailure("eglInitialize");
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!listed(extensions, "EGL_KHR_surfaceless_context"))
        return "no EGL_KHR_surfaceless_context";
    if (!eglBindAPI(EGL_OPENGL_API))
        return eglFailure("eglBindAPI(EGL_OPENGL_API)");

    // No config is needed where none is drawn into a surface; a display
    // without EGL_KHR_no_config_context gets the first one that draws desktop
    // OpenGL.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (!listed(extensions, "EGL_KHR_no_config_context")) {
        const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLint found = 0;
        if (!eglChooseConfig(display, wanted, &config, 1, &found))
            return eglFailure("eglChooseConfig");
        if (found == 0)
            return "no config draws desktop OpenGL";
    }
    // The fixed-function pipeline needs a compatibility context: asked for by
    // name where EGL knows profiles, the default context otherwise.
    bool profiles = major > 1 || minor >= 5 || listed(extensions, "EGL_KHR_create_context");
    const EGLint compatibility[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                    EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context =
        eglCreateContext(display, config, EGL_NO_CONTEXT, profiles ? compatibility : nullptr);
    if (context == EGL_NO_CONTEXT)
        return eglFailure("eglCreateContext");
    headless->context = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return eglFailure("eglMakeCurrent");
    return "";
}

// Tries the surfaceless platform, then each device of the device platform.
// True once one gives a context, left in `headless`; else why each failed.
static bool makeAnyContext(HeadlessContext* headless, std::vector<std::string>* reasons)
{
    // Client extensions: which platforms this EGL offers at all (none when
    // no vendor's EGL is installed).
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!listed(client, "EGL_EXT_platform_base") || !getPlatformDisplay)
        return false;

    if (listed(client, "EGL_MESA_platform_surfaceless")) {
        std::string reason = makeContext(
            headless, getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
        if (reason.empty()) {
            headless->platform = "EGL surfaceless";
            return true;
        }
        release(headless);
        reasons->push_back("surfaceless platform: " + reason);
    }
    if (listed(client, "EGL_EXT_platform_device") && listed(client, "EGL_EXT_device_enumeration")) {
        auto queryDevices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLint count = 0;
        std::vector<EGLDeviceEXT> devices(16);
        if (!queryDevices || !queryDevices(EGLint(devices.size()), devices.data(), &count))
            reasons->push_back("device platform: " + eglFailure("eglQueryDevicesEXT"));
        else if (count == 0)
            reasons->push_back("device platform: no device");
        for (EGLint i = 0; i < count; i++) {
            std::string reason =
                makeContext(headless, getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr));
            if (reason.empty()) {
                headless->platform = "EGL device";
                return true;
            }
            release(headless);
            reasons->push_back("device " + std::to_string(i) + ": " + reason);
        }
    }
    return false;
}

bool openHeadlessContext(HeadlessContext* headless)
{
    std::vector<std::string> reasons;
    if (!makeAnyContext(headless, &reasons)) {
        if (reasons.empty())
            reasons.push_back("EGL offers no platform without a window system (neither "
                              "EGL_MESA_platform_surfaceless nor EGL_EXT_platform_device)");
        std::string line = "noisesphere: cannot draw off screen: ";
        for (size_t i = 0; i < reasons.size(); i++)
            line += (i ? "; " : "") + reasons[i];
        platformErrorLine(line.c_str());
        return false;
    }
    headless->gl = {eglGetProcAddress, glExtensionSupported};
    return true;
}
