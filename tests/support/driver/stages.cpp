/*
 * Writes the loop out as separate shader statements, whose result feeds the blue channel so that
 * they are not dead code.
 */
#include "stages.h"

std::string slowToBuildFragment(int statements)
{
    std::string text = "uniform float time;\n"
                       "uniform sampler2D gradTexture;\n"
                       "void main()\n"
                       "{\n"
                       "    float x = time;\n"
                       "    if (x < -1.0e30) {\n";
    // For i = 8 the statement adds 0.002000 * sin(x + 8.0); the constants repeat every 91
    // statements.
    for (int i = 0; i < statements; i++)
        text += "        x = x * 0.999 + " + std::to_string(0.001 * (i % 7 + 1)) + " * sin(x + " +
                std::to_string(i % 13) + ".0);\n";
    return text + "    }\n"
                  "    gl_FragColor = vec4(1.0, 0.0, step(1.0e30, x), 1.0) +\n"
                  "                   vec4(min(texture2D(gradTexture, vec2(0.5)).a, 0.0));\n"
                  "}\n";
}
