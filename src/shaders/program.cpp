// The build of the one program object from the shader pair, at start-up and
// again whenever the pair's files change.
#include "shaders/shaders.h"

#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

static std::string vertexShaderPath = "Tessaglowtest5.vert";
static std::string fragmentShaderPath = "Tessaglowtest5.frag";
const char* vertexShaderFile = vertexShaderPath.c_str();
const char* fragmentShaderFile = fragmentShaderPath.c_str();

void setShaderFolder(const std::string& folder)
{
    namespace fs = std::filesystem;
    vertexShaderPath = (fs::path(folder) / "Tessaglowtest5.vert").string();
    fragmentShaderPath = (fs::path(folder) / "Tessaglowtest5.frag").string();
    vertexShaderFile = vertexShaderPath.c_str();
    fragmentShaderFile = fragmentShaderPath.c_str();
}

static bool pairFileThere(const std::string& path)
{
    return platformFileStatus(path.c_str()).exists;
}

bool useInstalledPairWhenNoneHere(const std::string& installedFolder)
{
    namespace fs = std::filesystem;
    if (installedFolder.empty() || pairFileThere(vertexShaderPath) || pairFileThere(fragmentShaderPath))
        return false;
    for (const char* name : {"Tessaglowtest5.vert", "Tessaglowtest5.frag"})
        if (!pairFileThere((fs::path(installedFolder) / name).string()))
            return false;
    setShaderFolder(installedFolder);
    platformErrorLine(("noisesphere: no shader pair here; using " + installedFolder).c_str());
    return true;
}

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
static bool programIsNew = false;  // made by a build, not yet drawn with

// No real shader comes near this: a longer file is refused before anything is
// allocated, which also keeps its length within the int that holds it.
static const long long maxShaderFileLength = 16LL << 20;

unsigned char* readShaderFile(const char* filename)
{
    std::FILE* file = platformOpenFile(filename);
    if (!file) {
        reportFailure("ERROR", "Cannot open shader file!", filename);
        return nullptr;
    }
    // A directory, FIFO, device or socket has no length to read up to: a FIFO
    // would wait for a writer, a device would never end.
    if (!platformRegularFile(file)) {
        reportFailure("ERROR", "Shader file is not a regular file!", filename);
        std::fclose(file);
        return nullptr;
    }

    long long length = platformFileLength(file);
    if (length < 0) {
        reportFailure("ERROR", "Cannot read shader file length!", filename);
        std::fclose(file);
        return nullptr;
    }
    if (length > maxShaderFileLength) {
        reportFailure("ERROR", "Shader file is too large!", filename);
        std::fclose(file);
        return nullptr;
    }
    int bytesinfile = static_cast<int>(length);
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(std::size_t(bytesinfile) + 1));
    if (!buffer) {
        reportFailure("ERROR", "Not enough memory to read shader file!", filename);
        std::fclose(file);
        return nullptr;
    }

    // Where text mode turns CR LF into LF fewer bytes arrive than the file
    // holds: the text ends where the read ended. A short count alone is no
    // failure, so the stream's error flag tells.
    int bytesread = static_cast<int>(std::fread(buffer, 1, bytesinfile, file));
    if (std::ferror(file)) {
        reportFailure("ERROR", "Cannot read shader file!", filename);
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
        reportLog(caption, str, filename);
    }
}

// The steps of one build of the pair, in order, each failure reported as it
// comes. At start-up every step's failure is reported, those that follow from
// an earlier one too: each has a box of its own. A rebuild reports each
// mistake once: a stage that did not compile (or could not be read) alone,
// without the link and the uniforms that then fail too, the uniforms only of
// a program that linked, and as warnings, since it is drawn all the same. The
// objects made are handed out through the pointers as each step makes them;
// nothing else is touched but the status results and str.
static void buildProgram(bool startUp, GLhandleARB* vertex, GLhandleARB* fragment, GLhandleARB* program,
                         GLint* gradTextureLocation, GLint* timeLocation)
{
    *vertex = glfn::glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    compileShader(*vertex, vertexShaderFile, vertexShaderStrings, &vertexCompiled,
                  "Vertex shader compile error");
    *fragment = glfn::glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    compileShader(*fragment, fragmentShaderFile, fragmentShaderStrings, &fragmentCompiled,
                  "Fragment shader compile error");

    *program = glfn::glCreateProgramObjectARB();
    glfn::glAttachObjectARB(*program, *vertex);
    glfn::glAttachObjectARB(*program, *fragment);
    glfn::glLinkProgramARB(*program);
    glfn::glGetObjectParameterivARB(*program, GL_OBJECT_LINK_STATUS_ARB, &shadersLinked);
    bool stagesCompiled = vertexCompiled != 0 && fragmentCompiled != 0;
    if (shadersLinked == 0 && (startUp || stagesCompiled)) {
        glfn::glGetInfoLogARB(*program, GLsizei(sizeof str), nullptr, str);
        reportLog("Program object linking error", str, nullptr);
    }

    auto reportMissing = startUp ? reportFailure : reportWarning;
    bool uniformsReported = startUp || shadersLinked != 0;
    *gradTextureLocation = glfn::glGetUniformLocationARB(*program, "gradTexture");
    if (*gradTextureLocation == -1 && uniformsReported)
        reportMissing("Binding error", "Failed to locate uniform variable 'gradTexture'.", nullptr);
    *timeLocation = glfn::glGetUniformLocationARB(*program, "time");
    if (*timeLocation == -1 && uniformsReported)
        reportMissing("Binding error", "Failed to locate uniform variable 'time'.", nullptr);
}

// Deleting the program detaches its two stages, which then go with it.
static void deleteProgram(GLhandleARB vertex, GLhandleARB fragment, GLhandleARB program)
{
    for (GLhandleARB object : {program, vertex, fragment})
        if (object != 0)
            glfn::glDeleteObjectARB(object);
}

void createShaders()
{
    // Without the whole table nothing is built: programObj stays 0, which
    // tells the scene pass to leave the shader entry points alone.
    if (!shaderObjectsLoaded())
        return;

    noteShaderFiles();
    buildProgram(true, &vertexShader, &fragmentShader, &programObj, &location_gradTexture, &location_time);
    programIsNew = true;
}

bool checkShaders()
{
    if (!shaderObjectsLoaded())
        return false;
    buildProgram(false, &vertexShader, &fragmentShader, &programObj, &location_gradTexture, &location_time);
    return shadersLinked != 0;
}

bool takeNewProgram()
{
    bool isNew = programIsNew;
    programIsNew = false;
    return isNew;
}

void rebuildShaders()
{
    if (!shaderObjectsLoaded())
        return;

    GLhandleARB vertex = 0, fragment = 0, program = 0;
    GLint gradTextureLocation = -1, timeLocation = -1;
    auto started = std::chrono::steady_clock::now();
    beginRebuildReport();
    buildProgram(false, &vertex, &fragment, &program, &gradTextureLocation, &timeLocation);
    bool usable = shadersLinked != 0;
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    endRebuildReport(usable, took.count());
    if (!usable) {
        deleteProgram(vertex, fragment, program);
        return;
    }

    // No program is current between frames, so the old one goes at once.
    deleteProgram(vertexShader, fragmentShader, programObj);
    vertexShader = vertex;
    fragmentShader = fragment;
    programObj = program;
    location_gradTexture = gradTextureLocation;
    location_time = timeLocation;
    programIsNew = true;
}
