// Captures from the real binary, into real folders: a folder of another
// capture refused untouched, and replaced with --overwrite; a description
// that is not one refused by name; a capture killed in the middle and
// finished by --resume; names planted in the folder replaced, never followed,
// and nothing removed that the program did not write; parts drawn side by
// side into one folder, on FAT too; the progress line on a terminal, and
// nothing of it elsewhere.
#include <gtest/gtest.h>

#include "shaderfixtures.h"
#include "files.h"
#include "launch.h"
#include "xserver.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names alone, to say what differs.
std::string names(const std::map<std::string, std::string>& files)
{
    std::string out;
    for (const auto& [name, bytes] : files)
        out += name + "(" + std::to_string(bytes.size()) + ") ";
    return out;
}

// A capture of the pair in `dir`/pair, into `dir`/`folder`, small and short
// unless `args` say otherwise (a later option of the same name is refused, so
// each is given once; one given as "" is left out).
std::vector<std::string> captureCommand(const TempFolder& dir, const std::string& folder,
                                        std::map<std::string, std::string> args,
                                        const std::vector<std::string>& flags = {})
{
    std::map<std::string, std::string> all = {{"--size", "160x120"},
                                              {"--frames", "6"},
                                              {"--fps", "10"},
                                              {"--time", "1"},
                                              {"--shaders", dir / "pair"}};
    for (const auto& [option, value] : args)
        all[option] = value;
    std::vector<std::string> command = {"--capture", folder};
    for (const auto& [option, value] : all)
        if (!value.empty())
            command.insert(command.end(), {option, value});
    command.insert(command.end(), flags.begin(), flags.end());
    return linuxBuild(command);
}

class Capture : public testing::Test {
protected:
    TempFolder dir;
    void SetUp() override
    {
        startPrivateXServer();
        fs::create_directory(dir / "pair");
        copyShaderPair(dir / "pair");
    }
    // A capture run to its end, which must succeed.
    void capture(const std::string& folder, std::map<std::string, std::string> args = {},
                 const std::vector<std::string>& flags = {})
    {
        ProgramRun run = runProgram(captureCommand(dir, folder, std::move(args), flags), dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.err, "");
    }
};

// A folder holding another capture's frames, how that capture differs (or
// what was done to the folder), and the reason said, as a regular expression
// (the shader pair's hashes cannot be written down).
struct OtherCase {
    const char* name;
    std::map<std::string, std::string> args;  // this capture's, against the base one's
    std::function<void(const TempFolder&)> change;
    std::string reason;
};

void PrintTo(const OtherCase& c, std::ostream* os)
{
    *os << c.name;
}

void unchanged(const TempFolder&) {}

class AnotherCapture : public Capture, public testing::WithParamInterface<OtherCase> {};

TEST_P(AnotherCapture, IsRefusedUntouchedAndReplacedWithOverwrite)
{
    const OtherCase& c = GetParam();
    capture("frames");
    GetParam().change(dir);
    std::map<std::string, std::string> before = filesUnder(dir / "frames");

    ProgramRun refused = runProgram(captureCommand(dir, "frames", c.args), dir.path);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(
        std::regex_match(refused.err, std::regex("noisesphere: frames holds frames of another capture \\(" +
                                                 c.reason + "\\); --overwrite replaces them\n")))
        << refused.err;
    EXPECT_EQ(filesUnder(dir / "frames"), before) << "the refused capture touched the folder";

    // Replaced: the folder then holds this capture alone, as a clean one.
    capture("frames", c.args, {"--overwrite"});
    capture("clean", c.args);
    std::map<std::string, std::string> replaced = filesUnder(dir / "frames"),
                                       clean = filesUnder(dir / "clean");
    EXPECT_EQ(replaced, clean) << names(replaced) << "against " << names(clean);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, AnotherCapture, testing::Values(
    OtherCase{"Size", {{"--size", "80x60"}}, unchanged, "size 160x120, not 80x60"},
    OtherCase{"Time", {{"--time", "2.5"}}, unchanged, "time 1.0, not 2.5"},
    OtherCase{"ShaderTime", {{"--shader-time", "2.5"}}, unchanged, "shader-time 1.0, not 2.5"},
    OtherCase{"AnimationTimeAtTheTime", {{"--animation-time", "1"}, {"--shader-time", "3"}}, unchanged,
              "shader-time 1.0, not 3.0"},
    OtherCase{"Rate", {{"--fps", "24"}}, unchanged, "fps 10.0, not 24.0"},
    OtherCase{"Frames", {{"--frames", "4"}}, unchanged, "frames 6, not 4"},
    OtherCase{"SizeAndRate", {{"--size", "80x60"}, {"--fps", "24"}}, unchanged,
              "size 160x120, not 80x60; fps 10.0, not 24.0"},
    OtherCase{"EditedShaderFile", {},
              [](const TempFolder& dir) {
                  writeFile(dir / "pair/Tessaglowtest5.frag",
                            fileText(dir / "pair/Tessaglowtest5.frag") + "// edited\n");
              },
              "shader pair ([0-9a-f]{16}), not (?!\\1)[0-9a-f]{16}"},
    OtherCase{"FramesWithoutDescription", {},
              [](const TempFolder& dir) { fs::remove(dir / "frames/capture.json"); },
              "frames without capture.json"}),
    [](const testing::TestParamInfo<OtherCase>& info) { return info.param.name; });
// clang-format on

void setAge(const std::string& path, std::chrono::seconds age)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

struct stat statusOf(const std::string& path)
{
    struct stat info = {};
    stat(path.c_str(), &info);
    return info;
}

TEST_F(Capture, KilledInTheMiddleThenResumedEqualsACleanCapture)
{
    // Long enough to be killed in the middle: 150 frames at 640x480.
    std::map<std::string, std::string> args = {{"--size", "640x480"}, {"--frames", "150"}, {"--fps", "60"}};
    capture("clean", args);

    pid_t pid = launchProgram(captureCommand(dir, "run", args), dir.path);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir / "run/frame-00020.png") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGKILL);
    EXPECT_EQ(waitForExit(pid, 10), 128 + SIGKILL);
    std::map<std::string, std::string> killed = filesUnder(dir / "run");
    ASSERT_GT(killed.size(), 20u);
    ASSERT_LT(killed.size(), 151u) << "the capture ended before it was killed";

    // What else a kill leaves: a frame cut short (by a writer that wrote in
    // place) and a temporary that was never renamed. The resume comes a
    // minute later: the temporaries the kill left are that old by then.
    std::string cut = "run/frame-00003.png";
    writeFile(dir / cut, fileText(dir / cut).substr(0, 3000));
    writeFile(dir / "run/.noisesphere-a1B2c3.partial", "half a frame");
    for (const std::string& name : filesIn(dir / "run"))
        if (name.rfind(".noisesphere-", 0) == 0)
            setAge(dir / ("run/" + name), std::chrono::seconds(60));
    std::string kept = "run/frame-00005.png";
    struct stat before = statusOf(dir / kept);

    capture("run", args, {"--resume"});
    std::map<std::string, std::string> resumed = filesUnder(dir / "run"), clean = filesUnder(dir / "clean");
    EXPECT_EQ(resumed, clean) << names(resumed) << "against " << names(clean);
    struct stat after = statusOf(dir / kept);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a whole frame was written again";
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "a whole frame was written again";
}

TEST_F(Capture, ThreePartsSideBySideEqualOneRun)
{
    std::map<std::string, std::string> args = {{"--size", "320x240"}, {"--frames", "30"}};
    capture("one", args);

    std::vector<pid_t> parts;
    for (const char* range : {"0-9", "10-19", "20-29"}) {
        args["--frame-range"] = range;
        parts.push_back(launchProgram(captureCommand(dir, "parts", args), dir.path, {}, "/dev/null",
                                      dir / (std::string("part-") + range + ".txt")));
    }
    for (pid_t pid : parts)
        EXPECT_EQ(waitForExit(pid, 60), 0);
    for (const char* range : {"0-9", "10-19", "20-29"})
        EXPECT_EQ(fileText(dir / (std::string("part-") + range + ".txt")), "") << range;
    std::map<std::string, std::string> parted = filesUnder(dir / "parts"), one = filesUnder(dir / "one");
    EXPECT_EQ(parted, one) << names(parted) << "against " << names(one);
}

// `command` run with a pseudo-terminal for its standard error: script(1)
// gives it one, and copies what it writes there (line ends as the terminal
// turns them, CR LF) to its own standard output.
ProgramRun runOnATerminal(const std::vector<std::string>& command, const std::string& workdir)
{
    std::string line;
    for (const std::string& word : command)
        line += "'" + word + "' ";
    return runProgram({"script", "-qec", line, "/dev/null"}, workdir);
}

TEST_F(Capture, ShowsItsProgressOnATerminalAlone)
{
    ProgramRun run = runOnATerminal(captureCommand(dir, "frames", {{"--frames", "40"}}), dir.path);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("(\rframe [0-9]+/40 \xC2\xB7 [0-9.]+ frames/s( \xC2\xB7 [0-9]+ s left)? *)*"
                            "\rframe 40/40 \xC2\xB7 [0-9.]+ frames/s \xC2\xB7 0 s left *\r\n")))
        << run.out;

    // To a pipe: nothing.
    ProgramRun piped = runProgram(captureCommand(dir, "frames", {{"--frames", "40"}}), dir.path);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
}

// What can stand under capture.json in a shared folder, made by `plant`
// there; the line said, less "noisesphere: frames/capture.json is not a
// capture's description: "; and what --overwrite then says ("" when it
// replaces it and captures).
struct PlantedDescription {
    const char* name;
    std::function<void(const std::string& path)> plant;
    std::string reason;
    std::string overwritten;
};

void PrintTo(const PlantedDescription& c, std::ostream* os)
{
    *os << c.name;
}

// A device of the test's own under `path`: the one /dev/null is, made in the
// scratch folder, which the program must never open. Only root makes one: the
// test is skipped elsewhere.
void plantDevice(const std::string& path)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a device takes root";
    ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
}

std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

class PlantedDescriptionCase : public Capture, public testing::WithParamInterface<PlantedDescription> {};

TEST_P(PlantedDescriptionCase, IsNamedInOneLineAndNeverWaitedOn)
{
    const PlantedDescription& c = GetParam();
    fs::create_directory(dir / "frames");
    c.plant(dir / "frames/capture.json");
    if (IsSkipped() || HasFatalFailure())
        return;

    auto start = std::chrono::steady_clock::now();
    ProgramRun refused = runProgram(captureCommand(dir, "frames", {}), dir.path, {}, 20);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(refused.err, "noisesphere: frames/capture.json is not a capture's description: " + c.reason +
                               (c.overwritten.empty() ? "; --overwrite replaces it\n" : "\n"));
    EXPECT_LT(seconds, 5.0) << "the description was waited on";
    EXPECT_EQ(filesIn(dir / "frames"), std::vector<std::string>{"capture.json"})
        << "the refused capture wrote";

    ProgramRun replaced = runProgram(captureCommand(dir, "frames", {}, {"--overwrite"}), dir.path, {}, 20);
    if (!c.overwritten.empty()) {
        EXPECT_EQ(replaced.status, 1);
        EXPECT_EQ(replaced.err, c.overwritten);
        return;
    }
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    capture("clean");
    EXPECT_EQ(filesUnder(dir / "frames"), filesUnder(dir / "clean"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PlantedDescriptionCase, testing::Values(
    PlantedDescription{"Folder", [](const std::string& p) { fs::create_directory(p); },
                       "it is a directory",
                       "noisesphere: cannot remove frames/capture.json: Is a directory\n"},
    PlantedDescription{"LinkToAFolder", [](const std::string& p) { fs::create_directory_symlink("..", p); },
                       "it is a link to a directory", ""},
    PlantedDescription{"Fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                       "it is a FIFO", ""},
    PlantedDescription{"Device", plantDevice, "it is a device", ""},
    PlantedDescription{"LinkToADevice",
                       [](const std::string& p) {
                           plantDevice(fs::path(p).parent_path().parent_path() / "device");
                           fs::create_symlink("../device", p);
                       },
                       "it is a link to a device", ""},
    PlantedDescription{"TooLarge",
                       [](const std::string& p) { writeFile(p, "{" + std::string(70000, ' ') + "}"); },
                       "it is larger than 64 KiB", ""},
    PlantedDescription{"TooDeep", [](const std::string& p) { writeFile(p, nested(20000)); },
                       "it is nested deeper than 16 levels", ""},
    PlantedDescription{"NotJson", [](const std::string& p) { writeFile(p, "{\"width\": 160,"); },
                       "it is not JSON", ""},
    PlantedDescription{"NotAnObject", [](const std::string& p) { writeFile(p, "[160, 120]"); },
                       "it holds an array, not an object", ""},
    PlantedDescription{"WrongKinds",
                       [](const std::string& p) {
                           writeFile(p, R"({"program": "noisesphere", "version": "1.0.0", "width": "160",
                                           "height": [120], "time": 1.0, "fps": 10.0, "frames": 6})");
                       },
                       "height is an array, not a number; width is a string, not a number; it has no shaders",
                       ""}),
    [](const testing::TestParamInfo<PlantedDescription>& info) { return info.param.name; });
// clang-format on

TEST_F(Capture, RemovesOnlyItsOwnLongAbandonedTemporariesAndWaitsForNone)
{
    fs::create_directory(dir / "frames");
    // Names a person or another program may give, all long unchanged.
    const std::vector<std::string> theirs = {"render.tmp2024-06", "mix.tmp1-2", ".capture-json-notes",
                                             ".noisesphere-backup", ".noisesphere-abc123.partial.bak"};
    for (const std::string& name : theirs) {
        writeFile(dir / ("frames/" + std::string(name)), "someone's");
        setAge(dir / ("frames/" + std::string(name)), std::chrono::seconds(3600));
    }
    // Of the temporaries' form, but a folder and a link: never removed.
    for (const char* folder : {".noisesphere-abcdef", ".noisesphere-abcdeg.partial"}) {
        fs::create_directory(dir / ("frames/" + std::string(folder)));
        setAge(dir / ("frames/" + std::string(folder)), std::chrono::seconds(3600));
    }
    fs::create_symlink("render.tmp2024-06", dir / "frames/.noisesphere-abcdeh.partial");
    // Left by killed writes: one long unchanged, one dated ahead of the clock
    // (another machine's), one still being written.
    writeFile(dir / "frames/.noisesphere-Old123.partial", "half a frame");
    setAge(dir / "frames/.noisesphere-Old123.partial", std::chrono::seconds(60));
    writeFile(dir / "frames/.noisesphere-Ahead1.partial", "half a frame");
    setAge(dir / "frames/.noisesphere-Ahead1.partial", -std::chrono::seconds(3600));
    writeFile(dir / "frames/.noisesphere-Live12.partial", "half a frame");

    auto start = std::chrono::steady_clock::now();
    capture("frames");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0) << "the capture waited on a temporary";

    std::vector<std::string> left = filesIn(dir / "frames");
    auto has = [&left](const std::string& name) { return std::count(left.begin(), left.end(), name) == 1; };
    for (const std::string& name : theirs)
        EXPECT_TRUE(has(name)) << name << " was removed";
    for (const char* name :
         {".noisesphere-abcdef", ".noisesphere-abcdeg.partial", ".noisesphere-abcdeh.partial",
          ".noisesphere-Ahead1.partial", ".noisesphere-Live12.partial"})
        EXPECT_TRUE(has(name)) << name << " was removed";
    EXPECT_FALSE(has(".noisesphere-Old123.partial")) << "an abandoned temporary was left";
    EXPECT_EQ(fileText(dir / "frames/render.tmp2024-06"), "someone's");
}

TEST_F(Capture, NamesPlantedInTheFolderAreReplacedNeverFollowed)
{
    capture("clean");
    capture("frames");
    writeFile(dir / "precious.txt", "precious");
    auto plant = [&] {
        fs::remove(dir / "frames/frame-00001.png");
        fs::create_symlink("../precious.txt", dir / "frames/frame-00001.png");
    };

    // A capture of the same description writes its frames again: the link
    // is replaced as a name.
    plant();
    capture("frames");
    EXPECT_EQ(fileText(dir / "precious.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "frames/frame-00001.png")));
    EXPECT_EQ(filesUnder(dir / "frames"), filesUnder(dir / "clean"));

    // --resume keeps only regular, whole frames: a link, a FIFO and a device
    // under frames' names are drawn again, none of them opened.
    plant();
    fs::remove(dir / "frames/frame-00002.png");
    ASSERT_EQ(mkfifo((dir / "frames/frame-00002.png").c_str(), 0600), 0);
    fs::remove(dir / "frames/frame-00003.png");
    plantDevice(dir / "frames/frame-00003.png");
    if (IsSkipped() || HasFatalFailure())
        return;
    ProgramRun resumed = runProgram(captureCommand(dir, "frames", {}, {"--resume"}), dir.path, {}, 20);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    EXPECT_EQ(fileText(dir / "precious.txt"), "precious");
    for (const char* name : {"frame-00001.png", "frame-00002.png", "frame-00003.png"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / ("frames/" + std::string(name))))) << name;
    EXPECT_EQ(filesUnder(dir / "frames"), filesUnder(dir / "clean"));
}

TEST_F(Capture, OverwriteReplacesOnlyTheFramesOfItsRange)
{
    capture("frames");
    std::map<std::string, struct stat> before;
    for (const std::string& name : filesIn(dir / "frames"))
        before[name] = statusOf(dir / ("frames/" + std::string(name)));

    // The same capture: frames 0 and 1 are drawn again, the others and the
    // description are left as they are.
    capture("frames", {{"--frame-range", "0-1"}}, {"--overwrite"});
    for (const auto& [name, info] : before) {
        struct stat now = statusOf(dir / ("frames/" + std::string(name)));
        bool replaced = name == "frame-00000.png" || name == "frame-00001.png";
        // A removed file's inode may be given to the next new one: the time
        // it was written tells the new file from the old too.
        bool changed = now.st_ino != info.st_ino || now.st_mtim.tv_sec != info.st_mtim.tv_sec ||
                       now.st_mtim.tv_nsec != info.st_mtim.tv_nsec;
        EXPECT_EQ(changed, replaced) << name;
    }

    // A frame that cannot be removed (a folder under its name) is said so.
    fs::remove(dir / "frames/frame-00001.png");
    fs::create_directory(dir / "frames/frame-00001.png");
    ProgramRun failed =
        runProgram(captureCommand(dir, "frames", {{"--frame-range", "0-1"}}, {"--overwrite"}), dir.path);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "noisesphere: cannot remove frames/frame-00001.png: Is a directory\n");
}

// FAT, through fusefat in a private mount namespace (the kernel here may have
// no vfat): a file system without hard links, whose fchmod is refused.
TEST_F(Capture, PartsSideBySideOnFatEqualOneRun)
{
    if (system("command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null") != 0 ||
        access("/dev/fuse", R_OK | W_OK) != 0 || system("unshare -m true 2>/dev/null") != 0)
        GTEST_SKIP() << "needs fusefat, mkfs.vfat (dosfstools), /dev/fuse and unshare -m";
    std::map<std::string, std::string> args = {{"--size", "320x240"}, {"--frames", "30"}};
    capture("one", args);

    // Clusters of 32 KiB: the folder never grows past its first, which
    // fusefat does wrongly (a create beside a rename then fails ENOENT).
    ASSERT_EQ(runProgram({"mkfs.vfat", "-s", "64", "-C", dir / "fat.img", "32768"}, dir.path).status, 0);
    fs::create_directory(dir / "fat");
    std::string script = "fusefat -o rw+ fat.img fat >/dev/null || exit 9\n";
    for (const char* range : {"0-9", "10-19", "20-29"}) {
        args["--frame-range"] = range;
        for (const std::string& word : captureCommand(dir, "fat/parts", args))
            script += "'" + word + "' ";
        script += "2>part-" + std::string(range) + ".txt &\n";
    }
    script += "wait\n";
    for (const std::string& word : linuxBuild({"--screenshot", "fat/shot.png", "--shaders", dir / "pair"}))
        script += "'" + word + "' ";
    script += "|| exit 8\ncp -r fat/parts fat/shot.png . ; umount fat\n";
    ProgramRun run = runProgram({"unshare", "-m", "sh", "-c", script}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* range : {"0-9", "10-19", "20-29"})
        EXPECT_EQ(fileText(dir / (std::string("part-") + range + ".txt")), "") << range;
    // fusefat itself now and then leaves a stale entry behind a rename,
    // holding the renamed file's clusters under the temporary's name cut
    // short or its 8.3 alias (".noisesphere-XM2BXZ.partia", "~19"): what the
    // capture names (its frames, its description, a whole temporary left
    // behind) is compared, and nothing else.
    std::map<std::string, std::string> parted = filesUnder(dir / "parts"), one = filesUnder(dir / "one");
    std::regex named("frame-.*|capture\\.json|\\.noisesphere-[A-Za-z0-9]{6}\\.partial");
    for (auto it = parted.begin(); it != parted.end();)
        it = std::regex_match(it->first, named) ? std::next(it) : parted.erase(it);
    EXPECT_EQ(parted, one) << names(parted) << "against " << names(one);
    EXPECT_GT(fileText(dir / "shot.png").size(), 1000u);
}

// Resumed, the progress counts the frames this run draws: those missing.
TEST_F(Capture, ResumedShowsTheProgressOfTheMissingFramesAlone)
{
    capture("frames", {{"--frames", "40"}});
    for (const char* name : {"frame-00003.png", "frame-00017.png", "frame-00039.png"})
        fs::remove(dir / ("frames/" + std::string(name)));
    ProgramRun run =
        runOnATerminal(captureCommand(dir, "frames", {{"--frames", "40"}}, {"--resume"}), dir.path);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\rframe 3/3 \xC2\xB7 [^\r]*\r\n$"))) << run.out;
    EXPECT_EQ(run.out.find("/40 "), std::string::npos) << run.out;
}

// A frame list draws its frames and no other, each named and timed by its
// own index: lists that make up the capture between them equal one run.
TEST_F(Capture, AFrameListDrawsItsFramesAloneAndListsMakingUpTheCaptureEqualOneRun)
{
    std::map<std::string, std::string> args = {{"--frames", "10"}};
    capture("one", args);
    args["--frame-range"] = "8-,0-1,4";
    capture("parts", args);
    EXPECT_EQ(filesIn(dir / "parts"),
              (std::vector<std::string>{"capture.json", "frame-00000.png", "frame-00001.png",
                                        "frame-00004.png", "frame-00008.png", "frame-00009.png"}));
    args["--frame-range"] = "2-3,5-7";
    capture("parts", args);
    std::map<std::string, std::string> parted = filesUnder(dir / "parts"), one = filesUnder(dir / "one");
    EXPECT_EQ(parted, one) << names(parted) << "against " << names(one);
}

// --duration S is round(S x --fps) frames: the same capture, description
// and all, as --frames gives.
TEST_F(Capture, ADurationIsItsFramesAtTheRateRounded)
{
    for (const auto& [seconds, frames] : {std::make_pair("0.25", "3"), std::make_pair("0.14", "1")}) {
        std::string byDuration = std::string("duration-") + seconds,
                    byFrames = std::string("frames-") + frames;
        capture(byDuration, {{"--frames", ""}, {"--duration", seconds}});
        capture(byFrames, {{"--frames", frames}});
        std::map<std::string, std::string> a = filesUnder(dir / byDuration), b = filesUnder(dir / byFrames);
        EXPECT_EQ(a, b) << seconds << " s: " << names(a) << "against " << names(b);
    }
}

nlohmann::json description(const std::string& folder)
{
    return nlohmann::json::parse(fileText(folder + "/capture.json"));
}

// Frame names have as many digits as the last frame's number, and 5 at
// least, so that they sort in order at any count; the description says how
// many.
TEST_F(Capture, FrameNamesHaveTheDigitsOfTheLastFrameFiveAtLeast)
{
    capture("five", {{"--frames", "100000"}, {"--frame-range", "0,99999"}, {"--size", "16x16"}});
    capture("six", {{"--frames", "100001"}, {"--frame-range", "0,99999-"}, {"--size", "16x16"}});
    EXPECT_EQ(filesIn(dir / "five"),
              (std::vector<std::string>{"capture.json", "frame-00000.png", "frame-99999.png"}));
    EXPECT_EQ(filesIn(dir / "six"), (std::vector<std::string>{"capture.json", "frame-000000.png",
                                                              "frame-099999.png", "frame-100000.png"}));
    EXPECT_EQ(description(dir / "five")["digits"], 5);
    EXPECT_EQ(description(dir / "six")["digits"], 6);
}

// A description written before it said the digits, whose names all had 5:
// still this capture's where ours have 5 too, and another's where they have
// more.
TEST_F(Capture, AFolderDescribedWithoutDigitsIsOneOfFiveDigitNames)
{
    auto withoutDigits = [](const std::string& folder) {
        nlohmann::json old = description(folder);
        old.erase("digits");
        writeFile(folder + "/capture.json", old.dump(2) + "\n");
    };
    capture("frames");
    withoutDigits(dir / "frames");
    std::map<std::string, std::string> before = filesUnder(dir / "frames");
    capture("frames", {}, {"--resume"});
    EXPECT_EQ(filesUnder(dir / "frames"), before);

    std::map<std::string, std::string> big = {
        {"--frames", "100001"}, {"--frame-range", "0"}, {"--size", "16x16"}};
    capture("big", big);
    withoutDigits(dir / "big");
    fs::rename(dir / "big/frame-000000.png", dir / "big/frame-00000.png");
    ProgramRun refused = runProgram(captureCommand(dir, "big", big, {"--resume"}), dir.path);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "noisesphere: big holds frames of another capture (digits 5, not 6); "
                           "--overwrite replaces them\n");
}

// The peak resident memory, in bytes, of a capture of `frames` frames into
// `dir`/`folder` once it has written its fifth frame, named `fifthName` (it
// is then killed); -1 when that took more than 20 s.
long long peakWhileCapturing(const TempFolder& dir, const std::string& folder, const std::string& frames,
                             const std::string& fifthName, const std::vector<std::string>& flags)
{
    std::string fifth = dir / (folder + "/" + fifthName);
    pid_t pid = launchProgram(
        captureCommand(dir, folder, {{"--size", "640x480"}, {"--frames", frames}}, flags), dir.path);
    auto start = std::chrono::steady_clock::now();
    bool started = false;
    while (!(started = fs::exists(fifth)) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string status = fileText("/proc/" + std::to_string(pid) + "/status");
    kill(pid, SIGKILL);
    EXPECT_EQ(waitForExit(pid, 10), 128 + SIGKILL);
    std::smatch peak;
    if (!started || !std::regex_search(status, peak, std::regex("\nVmHWM:\\s+([0-9]+) kB")))
        return -1;
    return std::stoll(peak[1].str()) * 1024;
}

// Nothing is kept per frame: a capture of the most frames there can be
// writes its first frames at once, in the memory of a short one, resumed or
// not; and under 200 MB, but in a build under AddressSanitizer, whose shadow
// memory counts too.
TEST_F(Capture, OfTheMostFramesStartsAtOnceInTheMemoryOfAShortOne)
{
    for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"--resume"}}) {
        std::string kind = flags.empty() ? "plain" : "resumed";
        long long most = peakWhileCapturing(dir, "most-" + kind, "2147483647", "frame-0000000004.png", flags);
        long long few = peakWhileCapturing(dir, "few-" + kind, "1000", "frame-00004.png", flags);
        ASSERT_GT(most, 0) << kind << ": no fifth frame within 20 s";
        ASSERT_GT(few, 0) << kind << ": no fifth frame within 20 s";
        EXPECT_LT(most, few + (64 << 20)) << kind << ": " << most << " bytes against " << few;
#ifndef __SANITIZE_ADDRESS__
        EXPECT_LT(most, 200'000'000) << kind;
#endif
    }
}

}  // namespace
