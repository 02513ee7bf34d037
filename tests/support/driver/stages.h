// Shader stages saved over a running pair by the tests and the benchmarks.
#pragma once

#include <string>

// A fragment stage of `statements` statements behind a branch never taken:
// llvmpipe takes seconds to turn it into machine code at its first draw
// (1,200 statements about 1.3 s here, 2,000 about 3 s) and almost nothing
// to draw it. It uses both uniforms and draws the sphere red (0xFF0000).
std::string slowToBuildFragment(int statements);
