// Shader pairs run on the GPU inside the test process (the program's window
// and context open, see glwindow.h): pairs built from sources, points fed
// through a pair into a float render target and read back, and the lit sphere
// drawn through a pair and read back as the window shows it.
#pragma once

#include "scene/scene.h"
#include "shaders/shaders.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using Point = std::array<float, 4>;

// The program's own entry points, loaded as at start-up: the shader objects
// and the framebuffer objects the render targets need.
inline void loadEntryPoints()
{
    printError = [](const char* caption, const char* text) { ADD_FAILURE() << caption << ": " << text; };
    loadExtensions();
    if (!shaderObjectsLoaded())
        throw std::runtime_error("the shader entry points did not load");
    if (!loadFramebufferEntryPoints())
        throw std::runtime_error("the framebuffer entry points did not load");
}

inline std::string fileIn(const std::string& dir, const char* name)
{
    std::ifstream in(dir + "/" + name);
    if (!in)
        throw std::runtime_error("cannot read " + dir + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string dataFile(const char* name)
{
    return fileIn(NOISESPHERE_DATA_DIR, name);
}

inline std::string infoLog(GLhandleARB object)
{
    char log[8192] = "";
    glfn::glGetInfoLogARB(object, sizeof log, nullptr, log);
    return log;
}

// A linked program from the two sources; the test fails with GL's logs when
// a stage does not compile or the program does not link.
inline GLhandleARB buildProgram(const std::string& vertex, const std::string& fragment)
{
    GLhandleARB program = glfn::glCreateProgramObjectARB();
    const std::string* sources[2] = {&vertex, &fragment};
    const GLenum types[2] = {GL_VERTEX_SHADER_ARB, GL_FRAGMENT_SHADER_ARB};
    for (int i = 0; i < 2; i++) {
        GLhandleARB shader = glfn::glCreateShaderObjectARB(types[i]);
        const char* text = sources[i]->c_str();
        glfn::glShaderSourceARB(shader, 1, &text, nullptr);
        glfn::glCompileShaderARB(shader);
        GLint compiled = 0;
        glfn::glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
        EXPECT_NE(compiled, 0) << (i ? "fragment" : "vertex") << " stage:\n" << infoLog(shader);
        glfn::glAttachObjectARB(program, shader);
    }
    glfn::glLinkProgramARB(program);
    GLint linked = 0;
    glfn::glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    EXPECT_NE(linked, 0) << infoLog(program);
    return linked ? program : 0;
}

// A real shader file with its own main renamed away and `testMain` put in its
// place, so a test calls the shader's functions as they are.
inline std::string shaderWith(const char* file, const std::string& testMain)
{
    std::string source = dataFile(file);
    std::string version;
    if (source.compare(0, 8, "#version") == 0) {
        size_t eol = source.find('\n');
        version = source.substr(0, eol + 1);
        source.erase(0, eol + 1);
    }
    return version + "#define main sphereMain\n#line 2\n" + source + "\n#undef main\n" + testMain;
}

inline std::string fragmentWith(const std::string& testMain)
{
    return shaderWith("Tessaglowtest5.frag", testMain);
}

inline std::string vertexWith(const std::string& testMain)
{
    return shaderWith("Tessaglowtest5.vert", testMain);
}

// Writes what a vertex stage under test hands on.
inline const char* const resultFragmentShader = R"(
varying vec4 result;
void main()
{
    gl_FragColor = result;
}
)";

// Feeds each point to a one-pixel GL_POINTS primitive and reads back what the
// fragment stage wrote for it, as floats.
inline const char* const pointVertexShader = R"(
varying vec4 point;
void main()
{
    point = gl_MultiTexCoord0;
    gl_Position = gl_Vertex;
}
)";

const int targetSize = 64;  // 4096 points per pass

inline GLuint gradTexture = 0;
inline GLuint target = 0;

// A framebuffer drawing into a new width x height colour buffer of `format`,
// without a depth buffer, made as the program makes its own; `what` names it
// when it cannot be made.
inline GLuint makeTarget(GLenum format, int width, int height, const char* what)
{
    GLuint framebuffer = makeFramebuffer({width, height, format, false});
    if (!framebuffer)
        throw std::runtime_error(std::string(what) + " render target incomplete");
    glfn::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return framebuffer;
}

// The float render target, and the lookup texture left bound on unit 0 as
// the program leaves it.
inline void setUpTarget()
{
    if (target)
        return;
    target = makeTarget(GL_RGBA32F, targetSize, targetSize, "float");
    initGradTexture(&gradTexture);
}

inline void setFilter(GLint filter)
{
    glBindTexture(GL_TEXTURE_2D, gradTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// How run() hands a point to the vertex stage: as texture coordinate 0, the
// pixel's place as the vertex; or the other way round, for a vertex stage
// that reads the sphere point from gl_Vertex.
enum PointAs { pointAsTexCoord, pointAsVertex };

// What `program` writes for each point (at most targetSize^2 of them).
inline std::vector<std::array<float, 4>> run(GLhandleARB program, const std::vector<Point>& points,
                                             PointAs as = pointAsTexCoord, float time = 0.0f)
{
    glfn::glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, targetSize, targetSize);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glfn::glUseProgramObjectARB(program);
    glfn::glUniform1iARB(glfn::glGetUniformLocationARB(program, "gradTexture"), 0);
    GLint timeAt = glfn::glGetUniformLocationARB(program, "time");
    if (timeAt >= 0)
        glfn::glUniform1fARB(timeAt, time);
    glBegin(GL_POINTS);
    for (size_t n = 0; n < points.size(); n++) {
        const Point& p = points[n];
        float x = (float(n % targetSize) + 0.5f) * 2.0f / targetSize - 1.0f;
        float y = (float(n / targetSize) + 0.5f) * 2.0f / targetSize - 1.0f;
        if (as == pointAsTexCoord) {
            glTexCoord4f(p[0], p[1], p[2], p[3]);
            glVertex2f(x, y);
        } else {
            glTexCoord2f(x, y);
            glVertex4f(p[0], p[1], p[2], p[3]);
        }
    }
    glEnd();
    glfn::glUseProgramObjectARB(0);
    std::vector<std::array<float, 4>> out(targetSize * targetSize);
    glReadPixels(0, 0, targetSize, targetSize, GL_RGBA, GL_FLOAT, out.data());
    glfn::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    out.resize(points.size());
    return out;
}

class ShaderPair : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loadEntryPoints();
        setUpTarget();
    }
    void TearDown() override { setFilter(GL_NEAREST); }
};

// The sphere drawn through the real pair, placed as the scene pass places
// it: view from (0, -4, 0), the 30 degree tilt, light 0 at radius 5 turned by
// `lightAngle`, the sphere spun by `spinAngle`. Drawn into the 640x480 window,
// or at another size into a target of that size.
struct Picture {
    int width = 640, height = 480;
    std::vector<unsigned char> rgb;
    // Whether pixel n shows the sphere: anything but the clear colour, which
    // the corner shows.
    bool onSphere(size_t n) const
    {
        return rgb[n * 3] != rgb[0] || rgb[n * 3 + 1] != rgb[1] || rgb[n * 3 + 2] != rgb[2];
    }
    // Mean of (r + g + b) / 3 over the part of the sphere's disc where
    // `keep(dx)` holds, dx being the distance right of the disc's centre.
    template <class F> double meanLevel(F keep) const
    {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                int dx = x - width / 2, dy = y - height / 2;
                if (dx * dx + dy * dy > 140 * 140 || !keep(dx))
                    continue;
                const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
                sum += (p[0] + p[1] + p[2]) / 3.0;
                count++;
            }
        return sum / count;
    }
};

// A colour target of width x height (no depth buffer: the sphere is convex
// and its back faces are culled), made once per size.
inline GLuint sizedTarget(int width, int height)
{
    static std::vector<std::array<GLuint, 3>> made;  // width, height, framebuffer
    for (const auto& m : made)
        if (int(m[0]) == width && int(m[1]) == height)
            return m[2];
    GLuint framebuffer = makeTarget(GL_RGBA8, width, height, "sized");
    made.push_back({GLuint(width), GLuint(height), framebuffer});
    return framebuffer;
}

inline Picture renderSphere(GLhandleARB program, float time, float lightAngle, float spinAngle,
                            int width = 640, int height = 480)
{
    Picture pic;
    pic.width = width;
    pic.height = height;
    bool inWindow = width == 640 && height == 480;
    if (!inWindow)
        glfn::glBindFramebuffer(GL_FRAMEBUFFER, sizedTarget(width, height));
    glViewport(0, 0, pic.width, pic.height);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glClearColor(0.0f, 0.1f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(pic.width) / pic.height, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, -4, 0, 0, 0, 0, 0, 0, 1);
    glRotatef(30, 1, 0, 0);

    glfn::glUseProgramObjectARB(program);
    glfn::glUniform1fARB(glfn::glGetUniformLocationARB(program, "time"), time);
    glfn::glUniform1iARB(glfn::glGetUniformLocationARB(program, "gradTexture"), 0);
    glPushMatrix();
    glRotatef(lightAngle, 0, 0, 1);
    glTranslatef(5, 0, 0);
    const GLfloat origin[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, origin);
    glPopMatrix();
    glPushMatrix();
    glRotatef(spinAngle, 0, 0, 1);
    glColor3f(1, 1, 1);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    GLUquadric* sphere = gluNewQuadric();
    gluQuadricNormals(sphere, GLU_SMOOTH);
    gluQuadricTexture(sphere, GL_TRUE);
    gluSphere(sphere, 1.0, 40, 20);
    gluDeleteQuadric(sphere);
    glPopMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glfn::glUseProgramObjectARB(0);

    pic.rgb.resize(size_t(pic.width) * pic.height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, pic.width, pic.height, GL_RGB, GL_UNSIGNED_BYTE, pic.rgb.data());
    if (!inWindow)
        glfn::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pic;
}

class LitSphere : public ShaderPair {
protected:
    GLhandleARB program = 0;
    void SetUp() override
    {
        program = buildProgram(dataFile("Tessaglowtest5.vert"), dataFile("Tessaglowtest5.frag"));
        ASSERT_NE(program, 0u);
    }
};
