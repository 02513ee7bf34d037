// GL: the entry-point table every GL call beyond GL 1.1 goes through, where
// a context's addresses come from, framebuffer objects, the largest area GL
// draws, and the contexts themselves: the window's, and one made without any
// window system.
#pragma once

#define GLFW_INCLUDE_GLEXT
#include <GLFW/glfw3.h>

#include <bitset>
#include <string>

// The entry points, looked up at run time under the GL functions' own names:
// glActiveTexture (core GL, never called) and the fourteen shader-object
// functions, each with its pointer type. The one list that the table, the lookup and the tests expand:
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
#define SHADER_ENTRY_POINTS(X)                 \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
    SHADER_OBJECT_ENTRY_POINTS(X)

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

// A GL context as the entry-point table sees it: where the addresses of its
// functions come from and which extensions it has. Whatever opens a context
// gives one (openWindow the window library's lookups, openHeadlessContext
// EGL's and a test of GL's own extension string); everything that loads
// entry points takes it. A test hides an entry point or an extension by
// pointing a field of the one it passes elsewhere (a driver may only withdraw
// the two shader extensions together).
struct GlContext {
    GLFWglproc (*getProcAddress)(const char* name) = nullptr;
    int (*extensionSupported)(const char* name) = nullptr;
};

// Fills the shader part of the table (glActiveTexture and the shader-object
// functions) through the context's lookup; a function it lacks stays null.
// Whether the extensions are there is the caller's to ask first.
void loadShaderObjectEntryPoints(const GlContext& gl);

// True when every shader-object entry point of the table is loaded
// (glActiveTexture, core GL and never called, does not count, nor do the
// buffer-object functions).
bool shaderObjectsLoaded();

// Fills the framebuffer-object part of the table, when the context offers
// framebuffer objects (GL 3.0, or GL_ARB_framebuffer_object). True when every
// one of them is loaded; nothing is reported.
bool loadFramebufferEntryPoints(const GlContext& gl);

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

// The largest drawing area the current context's GL draws, in pixels: what
// its viewport takes, and for a framebuffer object (`framebuffer`) what its
// renderbuffers take too. The one rule of the window, the framebuffer
// target and the camera.
struct DrawingArea {
    int width = 0, height = 0;
};
DrawingArea largestDrawn(bool framebuffer);
// Where width x height is more than largestDrawn allows, the one message for
// it: "WxH is larger than this GL draws (MxN pixels)"; else "".
std::string tooLargeToDraw(int width, int height, bool framebuffer);

// The window asked for: its drawing area (the size a framebuffer object is
// made at too), or the primary monitor, or a window that never shows (its
// frames go to a framebuffer object, or none are drawn).
struct WindowDesc {
    int width = 640, height = 480;  // in pixels
    bool fullScreen = false;        // the primary monitor at its current mode
    bool hidden = false;            // never shown
    bool vsync = false;             // swap interval 1 instead of 0
};

// The one window, made by main and open from start-up to exit: the window
// library's window with its GL context, and whether it is minimised, as the
// window library last reported (it is told, not asked: on X11 each question
// is a round trip to the server). The keys that went down since the window's
// loop last took them are told too: a press and its release can both come
// between two frames, and the keys' state read after them shows neither.
struct ProgramWindow {
    GLFWwindow* window = nullptr;
    bool iconified = false;
    std::bitset<GLFW_KEY_LAST + 1> keysPressed;  // by GLFW_KEY_ code; repeats not counted
};

// Initialises the window library, which from then on keeps its last error's
// text for reportNoWindow. False when it cannot start (no display).
bool startWindowLibrary();

// Opens the window with its GL context as `desc` asks into `window` and makes
// the context current, its lookups (the window library's) given in `gl`.
// False when no window could be opened (no display, no usable GL).
bool openWindow(const WindowDesc& desc, ProgramWindow* window, GlContext* gl);

// A second context sharing the window's objects (programs, textures,
// display lists), current on one other thread at a time, for building a
// program off the drawing thread: a hidden window of the window's format, so
// that what the driver makes at a first draw there is what the window's
// draws use. Opened and closed on the main thread, as the window library
// asks; null when the system gives none.
GLFWwindow* openSharedContext(GLFWwindow* window);
void closeSharedContext(GLFWwindow* context);

// Says on standard error that no window could be opened, with the window
// library's reason; on Windows, outside the modes for scripts (`inBox`), in a
// warning box too.
void reportNoWindow(bool inBox);

// The most bytes a window's frame may take, at 4 a pixel: X11 carries a
// frame to the server in requests whose length is counted in 32 bits of
// 4-byte words, and the program is aborted or crashes (xcb, the driver) on a
// frame of 4 GiB less a request of 16 MiB: 32767x32767 is one. Off screen no
// frame goes to the server.
const long long largestWindowBytes = (1LL << 32) - (1LL << 24);

// Whether the window is still open: false once it was asked to close.
bool windowOpen(const ProgramWindow& window);

// A GL context current without any window system (EGL's surfaceless or
// device platform), for drawing off screen where no window opens, or with
// --headless. Linux only: elsewhere the off-screen modes draw with a hidden
// window. Whatever it holds is released when it goes, on every path.
struct HeadlessContext {
    void* display = nullptr;  // EGLDisplay and EGLContext, kept opaque here
    void* context = nullptr;
    GlContext gl;               // EGL's lookups, once the context is made
    const char* platform = "";  // once open: "EGL surfaceless" or "EGL device"
    HeadlessContext() = default;
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;
    ~HeadlessContext();
};

// Makes a desktop OpenGL compatibility context without a surface, makes it
// current and gives its lookups in headless->gl. False when none can be made, said on standard
// error in one line: "noisesphere: cannot draw off screen: <EGL's reason>".
bool openHeadlessContext(HeadlessContext* headless);
