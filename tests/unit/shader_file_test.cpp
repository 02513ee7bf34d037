// Reading a shader file when it cannot be read: a missing file, one that is
// not a regular file, one whose read fails, one too large for the reader, and
// one too large for the memory the process may have.
#include <gtest/gtest.h>

#include "shaderfixtures.h"
#include "shaders/shaders.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>

namespace {

class ShaderFile : public testing::Test {
protected:
    WorkingDirectory dir;
    FailureReport report;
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

// While it lives, the process may map only `headroom` bytes more than it has
// now: any allocation of that size or more fails.
struct AddressSpaceLimit {
    rlimit saved;
    explicit AddressSpaceLimit(long long headroom)
    {
        EXPECT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(addressSpaceInUse() + headroom);
        EXPECT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved); }
};

const long long MiB = 1LL << 20;

TEST_F(ShaderFile, MissingFileIsReportedAndGivesNoBuffer)
{
    EXPECT_EQ(readShaderFile(&report, "Tessaglowtest5.vert"), nullptr);
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"ERROR", "Cannot open shader file!"}}));
}

struct NotRegularCase {
    const char* name;
    std::string (*make)();  // creates the thing in the working directory, gives its path
    const char* text;       // of the one box
};

void PrintTo(const NotRegularCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShaderFileNotRegular : public ShaderFile, public testing::WithParamInterface<NotRegularCase> {};

// A FIFO with no writer used to hold the program in its open for ever; the
// alarm ends the test instead of the suite's timeout.
TEST_P(ShaderFileNotRegular, IsReportedAndGivesNoBuffer)
{
    std::string path = GetParam().make();
    ASSERT_FALSE(path.empty());
    alarm(20);
    unsigned char* buffer = readShaderFile(&report, path.c_str());
    alarm(0);
    EXPECT_EQ(buffer, nullptr);
    std::free(buffer);
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"ERROR", GetParam().text}}));
}

const char* const notRegular = "Shader file is not a regular file!";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShaderFileNotRegular, testing::Values(
    NotRegularCase{"FifoWithNoWriter", [] {
        return mkfifo("Tessaglowtest5.vert", 0600) == 0 ? std::string("Tessaglowtest5.vert") : "";
    }, notRegular},
    NotRegularCase{"Directory", [] {
        return mkdir("Tessaglowtest5.vert", 0700) == 0 ? std::string("Tessaglowtest5.vert") : "";
    }, notRegular},
    NotRegularCase{"Device", [] { return std::string("/dev/zero"); }, notRegular},
    // A socket cannot even be opened as a file.
    NotRegularCase{"Socket", [] {
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, "Tessaglowtest5.vert");
        bool bound = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(s);  // the socket file stays behind
        return bound ? std::string("Tessaglowtest5.vert") : "";
    }, "Cannot open shader file!"}),
    [](const testing::TestParamInfo<NotRegularCase>& info) { return info.param.name; });
// clang-format on

// A regular file whose read fails: the loopback device has no link speed, and
// the kernel answers a read of that attribute with an error.
TEST_F(ShaderFile, ReadThatFailsIsReportedAndGivesNoBuffer)
{
    const char* path = "/sys/class/net/lo/speed";
    struct stat info;
    int fd = open(path, O_RDONLY);
    char byte;
    bool readFails = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                     read(fd, &byte, 1) < 0;
    if (fd >= 0)
        close(fd);
    if (!readFails)
        GTEST_SKIP() << path << " is not a regular file whose read fails here";

    EXPECT_EQ(readShaderFile(&report, path), nullptr);
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"ERROR", "Cannot read shader file!"}}));
}

class ShaderFileTooLarge : public ShaderFile, public testing::WithParamInterface<long long> {};

// Refused before anything is allocated: with no room for a buffer of that
// size, the report is still the length's, not the memory's.
TEST_P(ShaderFileTooLarge, IsReportedBeforeAnyAllocation)
{
    writeHoleFile("huge.vert", GetParam());
    unsigned char* buffer;
    {
        AddressSpaceLimit limit(4 * MiB);
        buffer = readShaderFile(&report, "huge.vert");
    }
    EXPECT_EQ(buffer, nullptr);
    std::free(buffer);
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"ERROR", "Shader file is too large!"}}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lengths, ShaderFileTooLarge,
                         testing::Values(16 * MiB + 1, 1024 * MiB, static_cast<long long>(INT_MAX) + 1));
// clang-format on

TEST_F(ShaderFile, FileAtTheLimitIsReadWhole)
{
    writeFile("big.vert", "void main() {}\n");
    ASSERT_EQ(truncate("big.vert", 16 * MiB), 0);
    unsigned char* buffer = readShaderFile(&report, "big.vert");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "void main() {}\n");
    std::free(buffer);
    EXPECT_TRUE(recordedBoxes.empty());
}

TEST_F(ShaderFile, BufferThatCannotBeAllocatedIsReported)
{
    writeHoleFile("big.vert", 16 * MiB);
    unsigned char* buffer;
    {
        AddressSpaceLimit limit(4 * MiB);
        buffer = readShaderFile(&report, "big.vert");
    }
    EXPECT_EQ(buffer, nullptr);
    std::free(buffer);
    EXPECT_EQ(recordedBoxes, (std::vector<Box>{{"ERROR", "Not enough memory to read shader file!"}}));
}

}  // namespace
