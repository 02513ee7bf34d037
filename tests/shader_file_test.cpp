// Reading a shader file when it cannot be read: a missing file, one too large
// for the reader, and one too large for the memory the process may have.
#include <gtest/gtest.h>

#include "shaderfixtures.h"
#include "shaders/shaders.h"

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class ShaderFile : public testing::Test {
protected:
    WorkingDirectory dir;
    void SetUp() override { recordBoxes(); }
};

// A file of `length` bytes that takes no room on disk.
void writeHoleFile(const char* name, long long length)
{
    writeFile(name, "");
    ASSERT_EQ(truncate(name, length), 0);
}

// The process's address space in use now, in bytes.
long long addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long long kib = 0;
    while (status >> key)
        if (key == "VmSize:" && status >> kib)
            break;
    return kib * 1024;
}

TEST_F(ShaderFile, MissingFileIsReportedAndGivesNoBuffer)
{
    EXPECT_EQ(readShaderFile("Tessaglowtest5.vert"), nullptr);
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"ERROR", "Cannot open shader file!"}}));
}

TEST_F(ShaderFile, LengthBeyondAnIntIsReportedAndNothingIsRead)
{
    writeHoleFile("huge.vert", static_cast<long long>(INT_MAX) + 1);
    EXPECT_EQ(readShaderFile("huge.vert"), nullptr);
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"ERROR", "Shader file is too large!"}}));
}

TEST_F(ShaderFile, BufferThatCannotBeAllocatedIsReported)
{
    const long long length = 1LL << 30;
    writeHoleFile("big.vert", length);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(addressSpaceInUse() + length / 4);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    unsigned char* buffer = readShaderFile("big.vert");
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(buffer, nullptr);
    std::free(buffer);
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"ERROR", "Not enough memory to read shader file!"}}));
}

}  // namespace
