// The build of the one program object from the shader pair.
#include "shaders/shaders.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

GLhandleARB programObj = 0;
GLint location_gradTexture = -1;
GLint location_time = -1;

static GLhandleARB vertexShader = 0;
static GLhandleARB fragmentShader = 0;
static const GLcharARB* vertexShaderStrings[1];
static const GLcharARB* fragmentShaderStrings[1];
static GLint vertexCompiled = 0;
static GLint fragmentCompiled = 0;
static GLint shadersLinked = 0;
static char str[4096];

// No real shader comes near this: a longer file is refused before anything is
// allocated, which also keeps its length within the int that holds it.
static const long long maxShaderFileLength = 16LL << 20;

unsigned char* readShaderFile(const char* filename)
{
    std::FILE* file = platformOpenFile(filename);
    if (!file) {
        printError("ERROR", "Cannot open shader file!");
        return nullptr;
    }
    // A directory, FIFO, device or socket has no length to read up to: a FIFO
    // would wait for a writer, a device would never end.
    if (!platformRegularFile(file)) {
        printError("ERROR", "Shader file is not a regular file!");
        std::fclose(file);
        return nullptr;
    }

    long long length = platformFileLength(file);
    if (length < 0) {
        printError("ERROR", "Cannot read shader file length!");
        std::fclose(file);
        return nullptr;
    }
    if (length > maxShaderFileLength) {
        printError("ERROR", "Shader file is too large!");
        std::fclose(file);
        return nullptr;
    }
    int bytesinfile = static_cast<int>(length);
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(std::size_t(bytesinfile) + 1));
    if (!buffer) {
        printError("ERROR", "Not enough memory to read shader file!");
        std::fclose(file);
        return nullptr;
    }

    // Where text mode turns CR LF into LF fewer bytes arrive than the file
    // holds: the text ends where the read ended. A short count alone is no
    // failure, so the stream's error flag tells.
    int bytesread = static_cast<int>(std::fread(buffer, 1, bytesinfile, file));
    if (std::ferror(file)) {
        printError("ERROR", "Cannot read shader file!");
        std::free(buffer);
        std::fclose(file);
        return nullptr;
    }
    buffer[bytesread] = 0;
    std::fclose(file);
    return buffer;
}

// Reads, compiles and checks one stage. A file that could not be read gives
// the stage no source and no compile: GL then refuses the link, which is
// reported, and no null source ever reaches it.
static void compileShader(GLhandleARB shader, const char* filename, const GLcharARB** strings,
                          GLint* compiled, const char* caption)
{
    unsigned char* assembly = readShaderFile(filename);
    if (!assembly) {
        *compiled = 0;
        return;
    }
    strings[0] = reinterpret_cast<const GLcharARB*>(assembly);
    glfn::glShaderSourceARB(shader, 1, strings, nullptr);
    glfn::glCompileShaderARB(shader);
    std::free(assembly);
    strings[0] = nullptr;
    glfn::glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, compiled);
    if (*compiled == 0) {
        glfn::glGetInfoLogARB(shader, GLsizei(sizeof str), nullptr, str);
        printError(caption, str);
    }
}

void createShaders()
{
    // Without the whole table nothing is built: programObj stays 0, which
    // tells the scene pass to leave the shader entry points alone.
    if (!shaderObjectsLoaded())
        return;

    vertexShader = glfn::glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    compileShader(vertexShader, "Tessaglowtest5.vert", vertexShaderStrings, &vertexCompiled,
                  "Vertex shader compile error");
    fragmentShader = glfn::glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    compileShader(fragmentShader, "Tessaglowtest5.frag", fragmentShaderStrings, &fragmentCompiled,
                  "Fragment shader compile error");

    programObj = glfn::glCreateProgramObjectARB();
    glfn::glAttachObjectARB(programObj, vertexShader);
    glfn::glAttachObjectARB(programObj, fragmentShader);
    glfn::glLinkProgramARB(programObj);
    glfn::glGetObjectParameterivARB(programObj, GL_OBJECT_LINK_STATUS_ARB, &shadersLinked);
    if (shadersLinked == 0) {
        glfn::glGetInfoLogARB(programObj, GLsizei(sizeof str), nullptr, str);
        printError("Program object linking error", str);
    }

    location_gradTexture = glfn::glGetUniformLocationARB(programObj, "gradTexture");
    if (location_gradTexture == -1)
        printError("Binding error", "Failed to locate uniform variable 'gradTexture'.");
    location_time = glfn::glGetUniformLocationARB(programObj, "time");
    if (location_time == -1)
        printError("Binding error", "Failed to locate uniform variable 'time'.");
}
