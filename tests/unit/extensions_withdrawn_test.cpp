// A context whose driver withdraws a shader extension from its extension
// string (MESA_EXTENSION_OVERRIDE, set by CTest before the context exists)
// while the extension's functions still resolve. Mesa keeps the two shader
// extensions behind one switch, so withdrawing GL_ARB_shader_objects
// withdraws GL_ARB_shading_language_100 too: what is expected follows from
// what the context really offers.
#include <gtest/gtest.h>

#include "scene/scene.h"
#include "shaderfixtures.h"
#include "shaders/shaders.h"

#include <cstdlib>
#include <string>

namespace {

int lookups = 0;
GLFWglproc countedLookup(const char* name)
{
    lookups++;
    return glfwGetProcAddress(name);
}

TEST(WithdrawnExtension, OneBoxAnEmptyTableAndNothingBuilt)
{
    // The extension named in the override is gone from the string, not out of
    // reach.
    const char* override = std::getenv("MESA_EXTENSION_OVERRIDE");
    ASSERT_NE(override, nullptr);
    ASSERT_EQ(override[0], '-');
    ASSERT_FALSE(glfwExtensionSupported(override + 1)) << override;
    ASSERT_NE(glfwGetProcAddress("glCreateShaderObjectARB"), nullptr);
    const bool noLanguage = !glfwExtensionSupported("GL_ARB_shading_language_100");

    WorkingDirectory dir;
    writeFile("Tessaglowtest5.vert", goodVertex);
    writeFile("Tessaglowtest5.frag", goodFragment);
    GlContext gl = windowContext();
    gl.getProcAddress = countedLookup;
    recordBoxes();

    FailureReport report;
    loadExtensions(gl, &report);
    // The language extension is asked first; the first one missing is the
    // only one reported.
    const char* text = noLanguage ? "GL_ARB_shading_language_100 extension was not found"
                                  : "GL_ARB_shader_objects extension was not found";
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"GL init error", text}}));
    EXPECT_EQ(lookups, 0);
    EXPECT_FALSE(shaderObjectsLoaded());
    EXPECT_EQ(glfn::glActiveTexture, nullptr);

    recordedBoxes.clear();
    ShaderProgram program;
    createShaders(&program, &report);
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_EQ(program.programObj, 0u);
    EXPECT_EQ(program.location_gradTexture, -1);
    EXPECT_EQ(program.location_time, -1);
    // A frame with the table empty: calling any entry point would crash here.
    setupCamera();
    Scene scene;
    renderScene(FrameInput{}, &program, &scene);
}

}  // namespace
