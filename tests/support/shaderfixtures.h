// Shader-support tests: warning boxes recorded at the printError seam, and
// small shader files written into a working directory of the test's own.
#pragma once

#include "boxcaptions.h"
#include "files.h"
#include "shaders/shaders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

inline std::vector<Box> recordedBoxes;

inline void recordBox(const char* caption, const char* text)
{
    recordedBoxes.emplace_back(caption, text);
}

// From now on boxes are recorded instead of shown, starting with none.
inline void recordBoxes()
{
    recordedBoxes.clear();
    printError = recordBox;
}

// A fresh, empty folder that is the working directory until destroyed.
struct WorkingDirectory {
    TempFolder folder;
    std::string path = folder.path, previous;
    WorkingDirectory()
    {
        char here[4096];
        previous = getcwd(here, sizeof here);
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    ~WorkingDirectory() { EXPECT_EQ(chdir(previous.c_str()), 0); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
};

// Copies the program's shader pair from data/ into the folder `dir`.
inline void copyShaderPair(const std::string& dir)
{
    for (const char* name : {"Tessaglowtest5.vert", "Tessaglowtest5.frag"})
        std::filesystem::copy_file(std::filesystem::path(NOISESPHERE_DATA_DIR) / name,
                                   std::filesystem::path(dir) / name);
}

// A pair that compiles, links and uses both uniforms.
inline const char* const goodVertex = "uniform float time;\n"
                                      "varying float shade;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    shade = sin(time);\n"
                                      "    gl_Position = ftransform();\n"
                                      "}\n";
inline const char* const goodFragment =
    "uniform sampler2D gradTexture;\n"
    "varying float shade;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(gradTexture, vec2(0.5)) + vec4(shade);\n"
    "}\n";
// A fragment stage that does not compile: a syntax error on its third line.
inline const char* const badFragment = "void main()\n{\n    gl_FragColor = vec4(1.0) +;\n}\n";
