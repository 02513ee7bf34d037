// The Windows build, noisesphere.exe, run under Wine on the private X server
// and driven like the Linux build: its window and title, how it ends, its
// warning boxes (found by name and answered with a click on OK), the sphere
// without shaders, the runtime's file length, a frame against the Linux
// build's, and keys by letter.
//
// Run by scripts/test-windows.sh, which builds the .exe and the Wine prefix
// and names them in NOISESPHERE_WINDOWS_EXE and WINEPREFIX.
#include <gtest/gtest.h>

#include "xdriver.h"
#include "xserver.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::regex titleFormat(R"(GLSL Perlin noise \((\d+)\.(\d) FPS\))");

double shownRate(const std::string& title)
{
    std::smatch m;
    if (!std::regex_match(title, m, titleFormat))
        return -1;
    return std::stod(m[1].str() + "." + m[2].str());
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The texts of the message boxes in the order shown, from Wine's message-box
// trace in the program's standard error.
std::vector<std::string> boxTexts(const std::string& stderrText)
{
    static const std::regex shown(R"(trace:msgbox:MSGBOX_OnInit L"(.*)\"\s*$)");
    std::vector<std::string> out;
    std::istringstream lines(stderrText);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, shown))
            out.push_back(m[1]);
    }
    return out;
}

// A folder of the test's own, removed with it.
struct Folder {
    fs::path path;
    Folder()
    {
        std::string pattern = testing::TempDir() + "noisesphere_win_XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() { fs::remove_all(path); }
    void copyShaderPair() const
    {
        for (const char* name : {"Tessaglowtest5.vert", "Tessaglowtest5.frag"})
            fs::copy_file(fs::path(NOISESPHERE_DATA_DIR) / name, path / name);
    }
};

// A shader pair whose picture depends on neither the clock nor the spin: the
// sphere seen from above through a fixed transform, coloured by the lookup
// texture at its texture coordinates. "time" stays in use, to no effect.
const char* fixedVertexShader = R"(
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = vec4(0.6 * gl_Vertex.x, 0.8 * gl_Vertex.y, -0.5 * gl_Vertex.z, 1.0);
}
)";
const char* fixedFragmentShader = R"(
uniform sampler2D gradTexture;
uniform float time;
void main()
{
    vec4 texel = texture2D(gradTexture, 4.0 * gl_TexCoord[0].st);
    gl_FragColor = time < -1.0 ? vec4(1.0) : vec4(texel.rgb, 1.0);
}
)";

const std::string windowsExe = [] {
    const char* exe = std::getenv("NOISESPHERE_WINDOWS_EXE");
    return exe ? std::string(exe) : std::string();
}();

// The program's windows that are up: its own and the boxes it shows.
std::vector<Window> windowsOf(pid_t pid)
{
    std::vector<Window> out;
    for (Window w : topLevelWindows())
        if (windowPid(w) == pid)
            out.push_back(w);
    return out;
}

bool isUp(Window w)
{
    std::vector<Window> up = topLevelWindows();
    return std::find(up.begin(), up.end(), w) != up.end();
}

// Wine's warning icon is an orange triangle; a box with the error icon, or
// with none, has no such pixels.
int warningIconPixels(const Screenshot& s)
{
    int n = 0;
    for (std::uint32_t px : s.pixels) {
        int r = px >> 16 & 0xFF, g = px >> 8 & 0xFF, b = px & 0xFF;
        n += r > 200 && g > 90 && g < 200 && b < 80;
    }
    return n;
}

const std::uint32_t background = 0x001A4D;  // the clear colour (0, 0.1, 0.3)

int pixelsOtherThan(const Screenshot& s, std::uint32_t colour)
{
    return int(std::count_if(s.pixels.begin(), s.pixels.end(),
                             [&](std::uint32_t px) { return px != colour; }));
}

// The Windows program under Wine, started in a folder, with its window found.
class WindowsProgram : public testing::Test {
protected:
    pid_t pid = 0;
    Window win = 0;
    std::string err;

    static void SetUpTestSuite()
    {
        ASSERT_FALSE(windowsExe.empty()) << "NOISESPHERE_WINDOWS_EXE names no program: run scripts/test-windows.sh";
        ASSERT_TRUE(fs::exists(windowsExe)) << windowsExe;
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr) << "no Wine prefix of the test's own";
    }

    void start(const fs::path& dir, std::map<std::string, std::string> env = {})
    {
        programCommand = {"wine", windowsExe};
        env.emplace("WINEDEBUG", "-all,+msgbox");  // the boxes' texts, in order
        err = (dir / "stderr.txt").string();
        pid = launchProgram(dir.string(), env, "/dev/null", err);
        // The program's own window is the one titled by the window library
        // or by the frame loop; its boxes belong to the same process.
        eventually(60.0, [&] {
            for (Window w : windowsOf(pid)) {
                std::string title = windowTitle(w);
                if (title == "noisesphere" || std::regex_match(title, titleFormat))
                    win = w;
            }
            return win != 0;
        });
        ASSERT_NE(win, 0u) << "no window of noisesphere.exe appeared under Wine";
    }

    std::string waitForRate(double seconds = 30.0)
    {
        std::string title;
        eventually(seconds, [&] { return shownRate(title = windowTitle(win)) > 0; });
        return title;
    }

    // Wine gives the focus to a window that is clicked.
    void focusProgram() { clickAt(win, 320, 240); }

    int pressEscapeAndWait()
    {
        focusProgram();
        pressKeysym(XK_Escape, true);
        int status = waitForExit(pid, 30.0);
        pressKeysym(XK_Escape, false);
        pid = 0;
        return status;
    }

    // Answers every box of the program, in turn, by clicking its OK button
    // (centred, near the box's bottom edge); returns their captions.
    std::vector<std::string> answerBoxes(int expected)
    {
        std::vector<std::string> captions;
        for (int i = 0; i < expected; i++) {
            Window box = 0;
            eventually(30.0, [&] {
                for (Window w : windowsOf(pid))
                    if (w != win)
                        box = w;
                return box != 0;
            });
            if (!box)
                break;
            EXPECT_EQ(windowsOf(pid).size(), 2u) << "one box at a time, beside the program";
            EXPECT_EQ(windowTitle(win), "noisesphere") << "a frame was drawn while a box was up";
            // A box just mapped may not be painted yet.
            Screenshot shot;
            EXPECT_TRUE(eventually(10.0, [&] { return warningIconPixels(shot = capture(box)) > 100; }))
                << windowTitle(box) << ": no warning icon";
            captions.push_back(windowTitle(box));
            clickAt(box, shot.width / 2, shot.height - 20);
            EXPECT_TRUE(eventually(20.0, [&] { return !isUp(box); }))
                << captions.back() << " stayed up after a click on OK";
        }
        return captions;
    }

    void TearDown() override
    {
        if (pid > 0)
            waitForExit(pid, 0.0);  // kills what is left
    }
};

TEST_F(WindowsProgram, TitleUpdatesAndEscapeEndsWithStatusZero)
{
    Folder dir;
    dir.copyShaderPair();
    start(dir.path);
    std::string first;
    ASSERT_TRUE(eventually(30.0, [&] { return std::regex_match(first = windowTitle(win), titleFormat); }))
        << first;
    std::string later = waitForRate();
    EXPECT_GT(shownRate(later), 0) << later;
    std::string after;
    EXPECT_TRUE(eventually(10.0, [&] { return (after = windowTitle(win)) != later; }))
        << "the title stayed " << later;
    EXPECT_EQ(boxTexts(fileText(err)), std::vector<std::string>{}) << "the pair gave a box";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

TEST_F(WindowsProgram, CloseRequestEndsWithStatusZero)
{
    Folder dir;
    dir.copyShaderPair();
    start(dir.path);
    waitForRate();
    sendCloseRequest(win);
    EXPECT_EQ(waitForExit(pid, 30.0), 0);
    pid = 0;
}

struct BoxCase {
    const char* name;
    std::vector<const char*> files;       // of the shader pair, copied
    bool oversizedVertexFile;             // a sparse vertex file larger than 2 GiB
    std::map<std::string, std::string> env;
    std::vector<std::string> captions;
    std::vector<std::string> texts;       // each matched as a whole, as a regular expression
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowsBoxes : public WindowsProgram, public testing::WithParamInterface<BoxCase> {};

TEST_P(WindowsBoxes, ShownInOrderThenTheFrameLoopRuns)
{
    const BoxCase& c = GetParam();
    Folder dir;
    for (const char* name : c.files)
        fs::copy_file(fs::path(NOISESPHERE_DATA_DIR) / name, dir.path / name);
    if (c.oversizedVertexFile) {
        std::ofstream(dir.path / "Tessaglowtest5.vert").close();
        fs::resize_file(dir.path / "Tessaglowtest5.vert", (3ull << 30) + 7);
    }
    start(dir.path, c.env);
    EXPECT_EQ(answerBoxes(int(c.captions.size())), c.captions);

    std::vector<std::string> texts = boxTexts(fileText(err));
    ASSERT_EQ(texts.size(), c.texts.size()) << fileText(err);
    for (size_t i = 0; i < texts.size(); i++)
        EXPECT_TRUE(std::regex_match(texts[i], std::regex(c.texts[i])))
            << "box " << i << ": " << texts[i] << ", expected " << c.texts[i];

    std::string title = waitForRate();
    EXPECT_GT(shownRate(title), 0) << title;
    EXPECT_EQ(windowsOf(pid).size(), 1u) << "a box came after the last one expected";
    // Drawn all the same, without shaders where none could be built.
    Screenshot frame = capture(win);
    EXPECT_GT(pixelsOtherThan(frame, background), frame.width * frame.height / 10) << "no sphere";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

const std::string cannotOpen = "Cannot open shader file!";
const std::string infoLog = ".+";  // GL's own words
const std::string noGradTexture = "Failed to locate uniform variable 'gradTexture'\\.";
const std::string noTime = "Failed to locate uniform variable 'time'\\.";

INSTANTIATE_TEST_SUITE_P(Cases, WindowsBoxes, testing::Values(
    BoxCase{"BothFilesMissing", {}, false, {},
            {"ERROR", "ERROR", "Program object linking error", "Binding error", "Binding error"},
            {cannotOpen, cannotOpen, infoLog, noGradTexture, noTime}},
    BoxCase{"VertexFileLargerThan2GiB", {"Tessaglowtest5.frag"}, true, {},
            {"ERROR", "Program object linking error", "Binding error", "Binding error"},
            {"Shader file is too large!", infoLog, noGradTexture, noTime}},
    // Mesa keeps the two shader extensions behind one switch: withdrawing
    // the objects withdraws the language too, which is asked first.
    BoxCase{"ShaderObjectsWithdrawn", {"Tessaglowtest5.vert", "Tessaglowtest5.frag"}, false,
            {{"MESA_EXTENSION_OVERRIDE", "-GL_ARB_shader_objects"}},
            {"GL init error"}, {"GL_ARB_(shading_language_100|shader_objects) extension was not found"}}),
    [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

// Both builds draw with Mesa's llvmpipe, so the same pair in the same state
// gives the same picture, up to rounding at the edges.
TEST_F(WindowsProgram, FrameMatchesTheLinuxBuilds)
{
    Folder dir;
    writeFile(dir.path / "Tessaglowtest5.vert", fixedVertexShader);
    writeFile(dir.path / "Tessaglowtest5.frag", fixedFragmentShader);

    start(dir.path);
    waitForRate();
    Screenshot windows = capture(win);
    EXPECT_EQ(boxTexts(fileText(err)), std::vector<std::string>{}) << "the fixed pair gave a box";
    EXPECT_EQ(pressEscapeAndWait(), 0);

    programCommand = {NOISESPHERE_BIN};
    pid = launchProgram(dir.path.string());
    Window linuxWin = waitForWindowOfPid(pid, 20.0);
    ASSERT_NE(linuxWin, 0u);
    std::string title;
    eventually(20.0, [&] { return shownRate(title = windowTitle(linuxWin)) > 0; });
    Screenshot linux = capture(linuxWin);
    waitForExit(pid, 0.0);
    pid = 0;

    ASSERT_EQ(windows.width, linux.width);
    ASSERT_EQ(windows.height, linux.height);
    ASSERT_GT(pixelsOtherThan(linux, background), linux.width * linux.height / 10) << "no sphere";
    int differing = 0, largest = 0;
    for (size_t i = 0; i < linux.pixels.size(); i++) {
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int(windows.pixels[i] >> shift & 0xFF) -
                                             int(linux.pixels[i] >> shift & 0xFF)));
        differing += worst > 0;
        largest = std::max(largest, worst);
    }
    double fraction = double(differing) / double(linux.pixels.size());
    RecordProperty("differing_pixels", differing);
    RecordProperty("largest_channel_difference", largest);
    std::printf("Windows against Linux: %d of %zu pixels differ (%.4f %%), largest channel difference %d\n",
                differing, linux.pixels.size(), 100 * fraction, largest);
    if (fraction > 0.001) {
        savePng(windows, testing::TempDir() + "noisesphere_windows_frame.png");
        savePng(linux, testing::TempDir() + "noisesphere_linux_frame.png");
    }
    EXPECT_LT(fraction, 0.001);
}

// Under a French layout the letters sit elsewhere: a where US has q, z where
// US has w (s and x stay). Each key acts by the letter it types, which shows
// in the picture: frozen while both switches are off, moving once one is on.
TEST_F(WindowsProgram, KeysActByTheLetterTheyTypeUnderAFrenchLayout)
{
    setKeyboardLayout("fr");
    struct ResetLayout {
        ~ResetLayout() { setKeyboardLayout("us"); }
    } resetLayout;
    Folder dir;
    dir.copyShaderPair();
    start(dir.path);
    waitForRate();
    focusProgram();

    auto press = [](unsigned long keysym) {
        pressKeysym(keysym, true);
        sleepSeconds(0.3);  // held for a few frames
        pressKeysym(keysym, false);
        sleepSeconds(0.2);
    };
    auto frozen = [&] {
        Screenshot before = capture(win);
        sleepSeconds(0.3);
        return capture(win).pixels == before.pixels;
    };

    press(XK_s);
    press(XK_x);
    EXPECT_TRUE(frozen()) << "s and x did not freeze the picture";
    press(XK_q);  // on the key where US has a
    press(XK_w);  // on the key where US has z
    EXPECT_TRUE(frozen()) << "a key acted by its place, not its letter";
    press(XK_a);
    EXPECT_FALSE(frozen()) << "a did not switch the time feed on";
    press(XK_s);
    EXPECT_TRUE(frozen());
    press(XK_z);
    EXPECT_FALSE(frozen()) << "z did not switch the animation on";
    EXPECT_EQ(pressEscapeAndWait(), 0);
}

}  // namespace
