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

void setShaderFolder(ShaderProgram* program, const std::string& folder)
{
    namespace fs = std::filesystem;
    program->vertexShaderFile = (fs::path(folder) / "Tessaglowtest5.vert").string();
    program->fragmentShaderFile = (fs::path(folder) / "Tessaglowtest5.frag").string();
}

static bool pairFileThere(const std::string& path)
{
    return platformFileStatus(path.c_str()).exists;
}

bool useInstalledPairWhenNoneHere(ShaderProgram* program, const std::string& installedFolder)
{
    namespace fs = std::filesystem;
    if (installedFolder.empty() || pairFileThere(program->vertexShaderFile) ||
        pairFileThere(program->fragmentShaderFile))
        return false;
    for (const char* name : {"Tessaglowtest5.vert", "Tessaglowtest5.frag"})
        if (!pairFileThere((fs::path(installedFolder) / name).string()))
            return false;
    setShaderFolder(program, installedFolder);
    platformErrorLine(("noisesphere: no shader pair here; using " + installedFolder).c_str());
    return true;
}

// No real shader comes near this: a longer file is refused before anything is
// allocated, which also keeps its length within the int that holds it.
static const long long maxShaderFileLength = 16LL << 20;

unsigned char* readShaderFile(FailureReport* report, const char* filename)
{
    std::FILE* file = platformOpenFile(filename);
    if (!file) {
        reportFailure(report, "ERROR", "Cannot open shader file!", filename);
        return nullptr;
    }
    // A directory, FIFO, device or socket has no length to read up to: a FIFO
    // would wait for a writer, a device would never end.
    if (!platformRegularFile(file)) {
        reportFailure(report, "ERROR", "Shader file is not a regular file!", filename);
        std::fclose(file);
        return nullptr;
    }

    long long length = platformFileLength(file);
    if (length < 0) {
        reportFailure(report, "ERROR", "Cannot read shader file length!", filename);
        std::fclose(file);
        return nullptr;
    }
    if (length > maxShaderFileLength) {
        reportFailure(report, "ERROR", "Shader file is too large!", filename);
        std::fclose(file);
        return nullptr;
    }
    int bytesinfile = static_cast<int>(length);
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(std::size_t(bytesinfile) + 1));
    if (!buffer) {
        reportFailure(report, "ERROR", "Not enough memory to read shader file!", filename);
        std::fclose(file);
        return nullptr;
    }

    // Where text mode turns CR LF into LF fewer bytes arrive than the file
    // holds: the text ends where the read ended. A short count alone is no
    // failure, so the stream's error flag tells.
    int bytesread = static_cast<int>(std::fread(buffer, 1, bytesinfile, file));
    if (std::ferror(file)) {
        reportFailure(report, "ERROR", "Cannot read shader file!", filename);
        std::free(buffer);
        std::fclose(file);
        return nullptr;
    }
    buffer[bytesread] = 0;
    std::fclose(file);
    return buffer;
}

// A driver's info log is read into this much.
static const int infoLogLength = 4096;

// Reads, compiles and checks one stage: whether it compiled. A file that
// could not be read gives the stage no source and no compile: GL then refuses
// the link, which is reported, and no null source ever reaches it.
static bool compileShader(FailureReport* report, GLhandleARB shader, const char* filename,
                          const char* caption)
{
    unsigned char* assembly = readShaderFile(report, filename);
    if (!assembly)
        return false;
    const GLcharARB* strings[1] = {reinterpret_cast<const GLcharARB*>(assembly)};
    glfn::glShaderSourceARB(shader, 1, strings, nullptr);
    glfn::glCompileShaderARB(shader);
    std::free(assembly);
    GLint compiled = 0;
    glfn::glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (compiled == 0) {
        char str[infoLogLength];
        glfn::glGetInfoLogARB(shader, GLsizei(sizeof str), nullptr, str);
        reportLog(report, caption, str, filename);
    }
    return compiled != 0;
}

// The steps of one build of the pair, in order, each failure reported as it
// comes. At start-up every step's failure is reported, those that follow from
// an earlier one too: each has a box of its own. A rebuild reports each
// mistake once: a stage that did not compile (or could not be read) alone,
// without the link and the uniforms that then fail too, the uniforms only of
// a program that linked, and as warnings, since it is drawn all the same. The
// objects made are handed out in `built` as each step makes them, its files
// read from there; whether the program linked.
static bool buildProgram(FailureReport* report, bool startUp, ShaderProgram* built)
{
    built->vertexShader = glfn::glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    bool vertexCompiled = compileShader(report, built->vertexShader, built->vertexShaderFile.c_str(),
                                        "Vertex shader compile error");
    built->fragmentShader = glfn::glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    bool fragmentCompiled = compileShader(report, built->fragmentShader, built->fragmentShaderFile.c_str(),
                                          "Fragment shader compile error");

    GLhandleARB* program = &built->programObj;
    *program = glfn::glCreateProgramObjectARB();
    glfn::glAttachObjectARB(*program, built->vertexShader);
    glfn::glAttachObjectARB(*program, built->fragmentShader);
    glfn::glLinkProgramARB(*program);
    GLint shadersLinked = 0;
    glfn::glGetObjectParameterivARB(*program, GL_OBJECT_LINK_STATUS_ARB, &shadersLinked);
    bool stagesCompiled = vertexCompiled && fragmentCompiled;
    if (shadersLinked == 0 && (startUp || stagesCompiled)) {
        char str[infoLogLength];
        glfn::glGetInfoLogARB(*program, GLsizei(sizeof str), nullptr, str);
        reportLog(report, "Program object linking error", str, nullptr);
    }

    // A missing uniform stops only the window's start-up, in its box: in the
    // modes meant for scripts, as in a rebuild, a pair that links is drawn
    // all the same, the uniform never fed, and one that does not has had its
    // failure said.
    bool boxes = startUp && !report->failuresToStandardError;
    auto reportMissing = boxes ? reportFailure : reportWarning;
    bool uniformsReported = boxes || shadersLinked != 0;
    built->location_gradTexture = glfn::glGetUniformLocationARB(*program, "gradTexture");
    if (built->location_gradTexture == -1 && uniformsReported)
        reportMissing(report, "Binding error", "Failed to locate uniform variable 'gradTexture'.", nullptr);
    built->location_time = glfn::glGetUniformLocationARB(*program, "time");
    if (built->location_time == -1 && uniformsReported)
        reportMissing(report, "Binding error", "Failed to locate uniform variable 'time'.", nullptr);
    return shadersLinked != 0;
}

// Deleting the program detaches its two stages, which then go with it.
static void deleteProgram(const ShaderProgram& program)
{
    for (GLhandleARB object : {program.programObj, program.vertexShader, program.fragmentShader})
        if (object != 0)
            glfn::glDeleteObjectARB(object);
}

void createShaders(ShaderProgram* program, FailureReport* report)
{
    // Without the whole table nothing is built: programObj stays 0, which
    // tells the scene pass to leave the shader entry points alone.
    if (!shaderObjectsLoaded())
        return;

    buildProgram(report, true, program);
    program->isNew = true;
}

bool checkShaders(ShaderProgram* program, FailureReport* report)
{
    if (!shaderObjectsLoaded())
        return false;
    return buildProgram(report, false, program);
}

bool takeNewProgram(ShaderProgram* program)
{
    bool isNew = program->isNew;
    program->isNew = false;
    return isNew;
}

bool buildShadersApart(ShaderProgram* built, FailureReport* report)
{
    return buildProgram(report, false, built);
}

void deleteBuiltShaders(const ShaderProgram& built)
{
    deleteProgram(built);
}

void takeBuiltShaders(ShaderProgram* program, const ShaderProgram& built)
{
    // No program is current between frames, so the old one goes at once.
    deleteProgram(*program);
    *program = built;
    program->isNew = true;
}

void rebuildShaders(ShaderProgram* program, FailureReport* report)
{
    if (!shaderObjectsLoaded())
        return;

    ShaderProgram built;
    built.vertexShaderFile = program->vertexShaderFile;
    built.fragmentShaderFile = program->fragmentShaderFile;
    auto started = std::chrono::steady_clock::now();
    beginRebuildReport(report);
    bool usable = buildShadersApart(&built, report);
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    endRebuildReport(report, built, usable, took.count());
    if (usable)
        takeBuiltShaders(program, built);
    else
        deleteBuiltShaders(built);
}
