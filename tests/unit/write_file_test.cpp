// platformWriteFile, the one way every output is written, against each kind of
// thing a name can stand for: a regular file or none (replaced whole, through
// a short temporary beside it), symbolic links (followed), devices, FIFOs,
// sockets and the program's own descriptors (written directly), folders
// (refused), and file systems that refuse the write. Run as root, the cases
// that need it make their devices with mknod in a scratch folder and their
// file systems in a mount namespace of the test's own.
#include <gtest/gtest.h>

#include "files.h"
#include "platform/platform.h"
#include "waiting.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each case writes: more than the full file system below holds.
const std::string payload = [] {
    std::string bytes;
    for (int i = 0; bytes.size() < 256 * 1024; i++)
        bytes += "picture bytes " + std::to_string(i) + "\n";
    return bytes;
}();

// The world one case writes into: a scratch folder, what reads the other end
// of a FIFO, socket or pipe, and the file systems mounted over the folder's
// parts, taken down before it is removed.
struct Scratch {
    TempFolder dir;
    std::thread reader;
    std::string received;
    std::vector<std::string> mounts;
    int closeAfterWrite = -1;  // a pipe's write end, whose reader waits for its end
    int heldOpen = -1;         // the old file, held open through the write
    double wroteFor = 0;       // seconds platformWriteFile took

    // What the file held open reads now.
    std::string heldOpenText() const
    {
        char buffer[256];
        ssize_t n = pread(heldOpen, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }

    std::string operator/(const std::string& name) const { return dir / name; }

    // Reads `fd` to its end into `received`, then closes it.
    void readAll(int fd)
    {
        reader = std::thread([this, fd] {
            char buffer[65536];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
                received.append(buffer, size_t(n));
            close(fd);
        });
    }
    // Opens the FIFO at `path` for reading after `delay` seconds and reads it.
    void readFifo(const std::string& path, double delay)
    {
        reader = std::thread([this, path, delay] {
            sleepSeconds(delay);
            int fd = open(path.c_str(), O_RDONLY);
            char buffer[65536];
            for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
                received.append(buffer, size_t(n));
            close(fd);
        });
    }
    void mount(const std::string& source, const std::string& folder, const char* type, unsigned long flags,
               const char* data)
    {
        fs::create_directories(folder);
        ASSERT_EQ(::mount(source.c_str(), folder.c_str(), type, flags, data), 0) << std::strerror(errno);
        mounts.push_back(folder);
    }
    ~Scratch()
    {
        if (closeAfterWrite >= 0)
            close(closeAfterWrite);
        if (heldOpen >= 0)
            close(heldOpen);
        if (reader.joinable())
            reader.join();
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
    }
};

mode_t modeOf(const std::string& path)
{
    struct stat info = {};
    lstat(path.c_str(), &info);
    return info.st_mode;
}

std::string linkText(const std::string& path)
{
    std::error_code error;
    return fs::read_symlink(path, error).string();
}

// The permissions a new file gets under the umask the cases run with.
const mode_t newFileMode = 0644;

struct WriteCase {
    const char* name;
    bool needsRoot;
    // Makes the world and names what is written, relative to the working
    // directory (the scratch folder) or absolute.
    std::function<std::string(Scratch&)> arrange;
    std::string reason;  // "" when the write must succeed
    // What must hold afterwards.
    std::function<void(Scratch&)> check;
    bool machineDevice = false;           // writes the machine's /dev/null or /dev/full
    double fifoReaderWaitSeconds = 10.0;  // as the program waits
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

// Whether the machine's /dev/null and /dev/full are safe from being replaced
// should the writing go wrong: without root no one may replace them; as root
// each is mounted over itself, in this process's namespace alone, so that no
// rename can take its name.
bool devicesGuarded = false;

class PlatformWriteFile : public testing::TestWithParam<WriteCase> {
protected:
    static void SetUpTestSuite()
    {
        umask(022);
        if (geteuid() != 0) {
            devicesGuarded = access("/dev", W_OK) != 0;
            return;
        }
        // Mounts made here and by the cases stay in a namespace of this
        // process's own.
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        for (const char* device : {"/dev/null", "/dev/full"})
            ASSERT_EQ(mount(device, device, nullptr, MS_BIND, nullptr), 0)
                << device << ": " << std::strerror(errno);
        devicesGuarded = true;
    }
};

TEST_P(PlatformWriteFile, WritesWhatTheNameStandsFor)
{
    const WriteCase& c = GetParam();
    if (c.needsRoot && geteuid() != 0)
        GTEST_SKIP() << "needs root: devices and mounts";
    if (c.machineDevice && !devicesGuarded)
        GTEST_SKIP() << "the machine's /dev/null and /dev/full could be replaced";
    Scratch scratch;
    std::string before = fs::current_path().string();
    fs::current_path(scratch.dir.path);
    std::string path = c.arrange(scratch);
    ASSERT_FALSE(HasFatalFailure());

    std::string reason = "(untouched)";
    auto started = std::chrono::steady_clock::now();
    bool written =
        platformWriteFile(path.c_str(), payload.data(), payload.size(), &reason, c.fifoReaderWaitSeconds);
    scratch.wroteFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (scratch.closeAfterWrite >= 0)
        close(std::exchange(scratch.closeAfterWrite, -1));
    if (scratch.reader.joinable())
        scratch.reader.join();

    EXPECT_EQ(written, c.reason.empty()) << reason;
    EXPECT_EQ(written ? "" : reason, c.reason);
    c.check(scratch);
    fs::current_path(before);
}

// What a replaced file's name holds: the payload, with `mode`, and nothing
// else in its folder.
void replaced(const std::string& path, mode_t mode, const std::vector<std::string>& folderHolds)
{
    EXPECT_EQ(fileText(path), payload) << path;
    EXPECT_TRUE(S_ISREG(modeOf(path))) << path;
    EXPECT_EQ(modeOf(path) & 07777, mode) << path;
    EXPECT_EQ(filesIn(fs::path(path).parent_path().string()), folderHolds) << "left beside " << path;
}

const std::string longName = std::string(251, 'n') + ".png";  // 255 bytes, the most a name may have

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PlatformWriteFile, testing::Values(
    // Regular files, or none: written whole through a temporary beside them.
    WriteCase{"NewFile", false, [](Scratch&) { return std::string("shot.png"); }, "",
              [](Scratch& s) { replaced(s / "shot.png", newFileMode, {"shot.png"}); }},
    WriteCase{"ReplacesAFileKeepingItsMode", false,
              [](Scratch& s) {
                  writeFile(s / "shot.png", "old");
                  chmod((s / "shot.png").c_str(), 0604);
                  // Held open: the old file itself must be left as it was.
                  s.heldOpen = open((s / "shot.png").c_str(), O_RDONLY);
                  return std::string("shot.png");
              },
              "",
              [](Scratch& s) {
                  replaced(s / "shot.png", 0604, {"shot.png"});
                  EXPECT_EQ(s.heldOpenText(), "old") << "the old file was written in place";
              }},
    WriteCase{"LongestNameNew", false, [](Scratch&) { return longName; }, "",
              [](Scratch& s) { replaced(s / longName, newFileMode, {longName}); }},
    WriteCase{"LongestNameReplaced", false,
              [](Scratch& s) { writeFile(s / longName, "old"); return longName; }, "",
              [](Scratch& s) { replaced(s / longName, newFileMode, {longName}); }},
    WriteCase{"MissingFolder", false, [](Scratch&) { return std::string("missing/shot.png"); },
              "No such file or directory", [](Scratch& s) { EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{}); }},
    WriteCase{"ThroughAFile", false,
              [](Scratch& s) { writeFile(s / "file", "old"); return std::string("file/shot.png"); },
              "Not a directory", [](Scratch& s) { EXPECT_EQ(fileText(s / "file"), "old"); }},

    // Symbolic links: followed to their final target, which is replaced.
    WriteCase{"RelativeLinkToNewFile", false,
              [](Scratch& s) {
                  fs::create_directory(s / "real");
                  fs::create_symlink("real/target.png", s / "link.png");
                  return std::string("link.png");
              },
              "",
              [](Scratch& s) {
                  EXPECT_EQ(linkText(s / "link.png"), "real/target.png");
                  replaced(s / "real/target.png", newFileMode, {"target.png"});
              }},
    WriteCase{"ChainOfLinksToAFile", false,
              [](Scratch& s) {
                  // Each relative link counts from its own folder.
                  fs::create_directories(s / "a");
                  fs::create_directories(s / "b");
                  fs::create_directories(s / "c");
                  writeFile(s / "c/target.png", "old");
                  chmod((s / "c/target.png").c_str(), 0600);
                  fs::create_symlink("../b/second", s / "a/first");
                  fs::create_symlink(s / "c/target.png", s / "b/second");
                  return std::string("a/first");
              },
              "",
              [](Scratch& s) {
                  EXPECT_EQ(linkText(s / "a/first"), "../b/second");
                  EXPECT_EQ(linkText(s / "b/second"), s / "c/target.png");
                  replaced(s / "c/target.png", 0600, {"target.png"});
              }},
    WriteCase{"LinkLoop", false,
              [](Scratch& s) { fs::create_symlink("loop", s / "loop"); return std::string("loop"); },
              "Too many levels of symbolic links", [](Scratch& s) { EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{"loop"}); }},
    WriteCase{"LinkToAFolder", false,
              [](Scratch& s) {
                  fs::create_directory(s / "adir");
                  fs::create_symlink("adir", s / "link");
                  return std::string("link");
              },
              "Is a directory", [](Scratch& s) { EXPECT_EQ(filesIn(s / "adir"), std::vector<std::string>{}); }},

    // Folders: refused, in the system's words.
    WriteCase{"WorkingFolder", false, [](Scratch&) { return std::string("."); }, "Is a directory",
              [](Scratch& s) { EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{}); }},
    WriteCase{"FolderWithASlash", false,
              [](Scratch& s) { fs::create_directory(s / "adir"); return std::string("adir/"); }, "Is a directory",
              [](Scratch& s) { EXPECT_EQ(filesIn(s / "adir"), std::vector<std::string>{}); }},
    WriteCase{"MissingFolderWithASlash", false, [](Scratch&) { return std::string("adir/"); }, "Is a directory",
              [](Scratch& s) { EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{}); }},

    // Devices, FIFOs, sockets and descriptors: written directly, in order,
    // and still what they were.
    WriteCase{"NullDeviceMadeHere", true,
              [](Scratch& s) {
                  EXPECT_EQ(mknod((s / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
                  return std::string("null");
              },
              "", [](Scratch& s) { EXPECT_TRUE(S_ISCHR(modeOf(s / "null"))); EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{"null"}); }},
    WriteCase{"FullDeviceMadeHere", true,
              [](Scratch& s) {
                  EXPECT_EQ(mknod((s / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
                  return std::string("full");
              },
              "No space left on device", [](Scratch& s) { EXPECT_TRUE(S_ISCHR(modeOf(s / "full"))); EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{"full"}); }},
    WriteCase{"LinkToANullDevice", true,
              [](Scratch& s) {
                  EXPECT_EQ(mknod((s / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
                  fs::create_symlink("null", s / "link");
                  return std::string("link");
              },
              "", [](Scratch& s) { EXPECT_TRUE(S_ISCHR(modeOf(s / "null"))); EXPECT_EQ(linkText(s / "link"), "null"); }},
    // The machine's own: written, never replaced.
    WriteCase{"DevNull", false, [](Scratch&) { return std::string("/dev/null"); }, "",
              [](Scratch&) { EXPECT_TRUE(S_ISCHR(modeOf("/dev/null"))); }, true},
    WriteCase{"DevFull", false, [](Scratch&) { return std::string("/dev/full"); }, "No space left on device",
              [](Scratch&) { EXPECT_TRUE(S_ISCHR(modeOf("/dev/full"))); }, true},
    WriteCase{"FifoWithAReader", false,
              [](Scratch& s) {
                  EXPECT_EQ(mkfifo((s / "fifo").c_str(), 0644), 0);
                  s.readFifo(s / "fifo", 0.0);
                  return std::string("fifo");
              },
              "", [](Scratch& s) { EXPECT_EQ(s.received, payload); EXPECT_TRUE(S_ISFIFO(modeOf(s / "fifo"))); }},
    WriteCase{"FifoWhoseReaderComesLate", false,
              [](Scratch& s) {
                  EXPECT_EQ(mkfifo((s / "fifo").c_str(), 0644), 0);
                  s.readFifo(s / "fifo", 0.3);
                  return std::string("fifo");
              },
              "", [](Scratch& s) { EXPECT_EQ(s.received, payload); EXPECT_TRUE(S_ISFIFO(modeOf(s / "fifo"))); }},
    // Given up on, in the system's words, once the wait it was given is over
    // rather than waited for forever.
    WriteCase{"FifoThatNoOneReads", false,
              [](Scratch& s) { EXPECT_EQ(mkfifo((s / "fifo").c_str(), 0644), 0); return std::string("fifo"); },
              "No such device or address",
              [](Scratch& s) {
                  EXPECT_TRUE(S_ISFIFO(modeOf(s / "fifo")));
                  EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{"fifo"});
                  EXPECT_GE(s.wroteFor, 0.2) << "given up on before the wait was over";
                  EXPECT_LT(s.wroteFor, 5.0) << "the wait it was given was not kept to";
              },
              false, 0.2},
    WriteCase{"Socket", false,
              [](Scratch& s) {
                  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
                  sockaddr_un address = {};
                  address.sun_family = AF_UNIX;
                  std::strcpy(address.sun_path, "socket");
                  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                  EXPECT_EQ(listen(listener, 1), 0);
                  s.reader = std::thread([&s, listener] {
                      int fd = accept(listener, nullptr, nullptr);
                      char buffer[65536];
                      for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
                          s.received.append(buffer, size_t(n));
                      close(fd);
                      close(listener);
                  });
                  return std::string("socket");
              },
              "", [](Scratch& s) { EXPECT_EQ(s.received, payload); EXPECT_TRUE(S_ISSOCK(modeOf(s / "socket"))); }},
    // A pipe opens by no name: /dev/fd/N is the descriptor itself.
    WriteCase{"OwnDescriptorOfAPipe", false,
              [](Scratch& s) {
                  int ends[2];
                  EXPECT_EQ(pipe(ends), 0);
                  s.readAll(ends[0]);
                  s.closeAfterWrite = ends[1];
                  return "/dev/fd/" + std::to_string(ends[1]);
              },
              "", [](Scratch& s) { EXPECT_EQ(s.received, payload); EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{}); }},
    // Written where the stream stands, after what it holds, as standard
    // output sent to a file with >> takes it.
    WriteCase{"OwnDescriptorOfAFile", false,
              [](Scratch& s) {
                  writeFile(s / "log", "before\n");
                  s.closeAfterWrite = open((s / "log").c_str(), O_WRONLY | O_APPEND);
                  return "/proc/self/fd/" + std::to_string(s.closeAfterWrite);
              },
              "", [](Scratch& s) { EXPECT_EQ(fileText(s / "log"), "before\n" + payload); EXPECT_EQ(filesIn(s.dir.path), std::vector<std::string>{"log"}); }},

    // File systems that refuse the write: nothing is left behind, and the old
    // file is as it was.
    WriteCase{"ReadOnlyFolder", true,
              [](Scratch& s) {
                  fs::create_directory(s / "folder");
                  writeFile(s / "folder/shot.png", "old");
                  s.mount(s / "folder", s / "folder", nullptr, MS_BIND, nullptr);
                  s.mount(s / "folder", s / "folder", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
                  return std::string("folder/shot.png");
              },
              "Read-only file system",
              [](Scratch& s) { EXPECT_EQ(fileText(s / "folder/shot.png"), "old"); EXPECT_EQ(filesIn(s / "folder"), std::vector<std::string>{"shot.png"}); }},
    WriteCase{"FullFileSystem", true,
              [](Scratch& s) {
                  s.mount("tmpfs", s / "small", "tmpfs", 0, "size=64k");
                  writeFile(s / "small/shot.png", "old");
                  return std::string("small/shot.png");
              },
              "No space left on device",
              [](Scratch& s) { EXPECT_EQ(fileText(s / "small/shot.png"), "old"); EXPECT_EQ(filesIn(s / "small"), std::vector<std::string>{"shot.png"}); }}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
