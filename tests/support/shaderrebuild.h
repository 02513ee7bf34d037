// Live editing in-process, with the real driver: the start-up build from a
// pair written into a working directory of the test's own, and every shader
// and program object made after it, seen through the program's entry points.
#pragma once

#include "boxcaptions.h"
#include "shaderfixtures.h"
#include "scene/scene.h"
#include "shaders/shaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// The pair that replaces goodVertex/goodFragment: another text, both uniforms.
inline const char* const otherFragment = "uniform sampler2D gradTexture;\n"
                                         "varying float shade;\n"
                                         "void main()\n"
                                         "{\n"
                                         "    gl_FragColor = texture2D(gradTexture, vec2(0.25)) * shade;\n"
                                         "}\n";

inline std::vector<std::string> captions(const std::vector<Box>& boxes)
{
    std::vector<std::string> out;
    for (const Box& b : boxes)
        out.push_back(b.first);
    return out;
}
inline std::vector<std::string> captions(const std::vector<ReportedFailure>& failures)
{
    std::vector<std::string> out;
    for (const ReportedFailure& f : failures)
        out.push_back(f.caption);
    return out;
}

// What a rebuild reports for one mistake: the failure alone, without the
// link and uniforms that fail because of it.
inline const std::vector<std::string> fragmentBrokenReport{"Fragment shader compile error"};
inline const std::vector<std::string> fileUnreadReport{"ERROR"};

// Every shader and program object made since the last clear, by name, seen
// through the entry-point table the program itself calls. Room for the leak
// test's is made beforehand, so that recording them takes no heap.
inline std::vector<GLhandleARB> objectsMade;
inline PFNGLCREATESHADEROBJECTARBPROC realCreateShader = nullptr;
inline PFNGLCREATEPROGRAMOBJECTARBPROC realCreateProgram = nullptr;

inline GLhandleARB APIENTRY recordShader(GLenum type)
{
    GLhandleARB name = realCreateShader(type);
    objectsMade.push_back(name);
    return name;
}

inline GLhandleARB APIENTRY recordProgram()
{
    GLhandleARB name = realCreateProgram();
    objectsMade.push_back(name);
    return name;
}

inline bool linked(GLhandleARB program)
{
    GLint status = 0;
    glfn::glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    return status != 0;
}

inline void writePair(const std::optional<std::string>& vert, const std::optional<std::string>& frag)
{
    if (vert)
        writeFile(vertexShaderFile, *vert);
    else
        std::remove(vertexShaderFile);
    if (frag)
        writeFile(fragmentShaderFile, *frag);
    else
        std::remove(fragmentShaderFile);
}

class ShaderRebuild : public testing::Test {
protected:
    WorkingDirectory dir;

    void SetUp() override
    {
        lookupEntryPoint = glfwGetProcAddress;
        printError = recordBox;
        loadExtensions();
        ASSERT_TRUE(shaderObjectsLoaded());
        realCreateShader = glfn::glCreateShaderObjectARB;
        realCreateProgram = glfn::glCreateProgramObjectARB;
        glfn::glCreateShaderObjectARB = recordShader;
        glfn::glCreateProgramObjectARB = recordProgram;
    }
    void TearDown() override
    {
        glfn::glCreateShaderObjectARB = realCreateShader;
        glfn::glCreateProgramObjectARB = realCreateProgram;
    }
    // The start-up build from this pair, with its boxes then forgotten.
    void startWith(const std::optional<std::string>& vert, const std::optional<std::string>& frag)
    {
        writePair(vert, frag);
        programObj = 0;
        createShaders();
        recordedBoxes.clear();
        rebuildFailures.clear();
        objectsMade.clear();
    }
};
