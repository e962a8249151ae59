// The emulator program as a user meets it: what it says and its exit status
// when it cannot start, its command line, and its window (under Xvfb, read
// back through Xlib): `zembra demo.ctg` shows the demo listed, scaled by 3.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "support/golden_picture.h"
#include "support/scratch_dir.h"

bool WriteTypeEchoCartridge(const std::string& path);  // type_echo_cartridge.cpp

namespace {

const std::string kFirmware = ZEMBRA_FIRMWARE;

class ZembraProgramTest : public ::testing::Test {
protected:
    // The build's keyboard skins in the working directory, where the
    // program run from its build finds them.
    ZembraProgramTest()
    {
        EXPECT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
        EXPECT_EQ(symlink(ZEMBRA_BUILD_DATA "/graphics", (dir / "graphics").c_str()), 0);
    }

    // Runs zembra in the scratch directory with HOME inside it and the
    // environment given (no display unless it says so); returns its exit
    // status and keeps what it printed.
    int Run(const std::string& environment, const std::string& arguments)
    {
        std::string command = "cd '" + dir.Path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME='" +
                              (dir / "home") + "' " + environment + " timeout 20 '" ZEMBRA_PROGRAM "' " + arguments +
                              " </dev/null >out.txt 2>err.txt";
        int status = std::system(command.c_str());
        out = Text(dir / "out.txt");
        err = Text(dir / "err.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Text(const std::string& path)
    {
        Bytes bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    cScratchDir dir;
    std::string out, err;
};

// Each way the start can fail ends the program at once with its reason.
TEST_F(ZembraProgramTest, AFailedStartSaysWhyAndExitsOne)
{
    ASSERT_EQ(mkdir((dir / "roms").c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(dir / "roms/ti-994a.ctg", Bytes(64, 0x55)));
    const struct {
        const char* environment;
        const char* message;
    } cases[] = {
        {"SDL_VIDEODRIVER=bogus", "zembra: cannot start SDL: "},
        // No display: refused before SDL's text-mode drivers draw into the
        // terminal (checked below: nothing on the standard output).
        {"", "zembra: no display to open a window on (DISPLAY is not set)\n"},
        {"DISPLAY=:4321", "zembra: no display to open a window on (cannot open DISPLAY :4321)\n"},
        // The damaged image is named, and no other place has one.
        {"SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy",
         "zembra: skipping roms/ti-994a.ctg: "},
        {"SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "Unable to locate console ROMs!\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.environment, ""), 1) << c.environment << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.environment << ": " << err;
        EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    }
    // A game to start with that does not load ends the start as well.
    ASSERT_TRUE(WriteBytes(dir / "ti-994a.ctg", ReadBytes(kFirmware + "/ti-994a.ctg")));
    ASSERT_TRUE(WriteBytes(dir / "broken.ctg", Bytes(64, 0x55)));
    EXPECT_EQ(Run("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "broken.ctg"), 1) << err;
    // With the reason, once.
    EXPECT_NE(err.find("zembra: broken.ctg does not load: not a cartridge image (it does not start with"),
              std::string::npos)
        << err;
    // A dump family's name is taken though no file has it; what is missing
    // is said.
    EXPECT_EQ(Run("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "Parsec.bin"), 1) << err;
    EXPECT_NE(err.find("zembra: Parsec.bin does not load: no dumps of this name"), std::string::npos) << err;

    for (const char* environment : {"", "DISPLAY=:4321", "TERM=xterm"}) {
        EXPECT_EQ(Run(environment, ""), 1) << environment;
        EXPECT_EQ(out, "") << environment;
    }
}

TEST_F(ZembraProgramTest, BadArgumentsNameThemselves)
{
    ASSERT_TRUE(WriteBytes(dir / "game.txt", Bytes(16, 0)));
    ASSERT_EQ(mkfifo((dir / "pipe.rpk").c_str(), 0644), 0);
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--scale 0", "zembra: --scale 0: expected a number from 1 to 8\n"},
        {"--scale 12", "zembra: --scale 12: expected a number from 1 to 8\n"},
        {"--scale", "zembra: --scale needs a number from 1 to 8\n"},
        {"--window", "zembra: unknown option --window\n"},
        {"game.txt",
         "zembra: game.txt: neither a cartridge (.ctg, .rpk, NAMEC.bin, NAME.bin ...) nor a memory image (.img)\n"},
        {"missing.ctg", "zembra: missing.ctg: cannot read it: No such file or directory\n"},
        {"pipe.rpk", "zembra: pipe.rpk: cannot read it: not a regular file\n"},
        {"--dsk1", "zembra: --dsk1 needs a disk image\n"},
        {"--dsk2 missing.dsk", "zembra: --dsk2 missing.dsk: No such file or directory\n"},
        {"--dsk3 game.txt", "zembra: --dsk3 game.txt: 16 bytes are no whole number of 256-byte sectors"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run("SDL_VIDEODRIVER=bogus", c.arguments), 2) << c.arguments;
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << c.arguments << ": " << err;
        EXPECT_NE(err.find("usage: zembra"), std::string::npos);
    }
    EXPECT_EQ(Run("SDL_VIDEODRIVER=bogus", "--help"), 0);
    EXPECT_EQ(out.rfind("usage: zembra [--scale N] [--fullscreen] [--dsk1 IMAGE] [--dsk2 IMAGE] [--dsk3 IMAGE] [FILE]\n", 0),
              0u)
        << out;
    EXPECT_EQ(Run("SDL_VIDEODRIVER=bogus", "--version"), 0);
    EXPECT_EQ(out, "zembra 1.1.0\n");
}

// An X server of its own for one test, on a display number it picks.
class cXvfb {
public:
    cXvfb(int width, int height, const std::string& log)
    {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0) {
            close(ready[0]);
            std::string fd = std::to_string(ready[1]);
            std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(output, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        char number[16] = {};
        if (m_Pid > 0 && poll(&wait, 1, 10000) == 1 && read(ready[0], number, sizeof number - 1) > 0)
            m_Display = ":" + std::to_string(std::atoi(number));
        close(ready[0]);
    }
    ~cXvfb()
    {
        if (m_Pid > 0) {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    // Empty when the server did not start.
    const std::string& Display() const { return m_Display; }

private:
    pid_t m_Pid = -1;
    std::string m_Display;
};

// The whole X screen as 8-bit RGB.
bool Capture(Display* display, int width, int height, Picture& picture)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return false;
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(size_t(width) * height * 3);
    uint8_t* to = picture.rgb.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = XGetPixel(image, x, y);
            *to++ = uint8_t((pixel & image->red_mask) >> 16);
            *to++ = uint8_t((pixel & image->green_mask) >> 8);
            *to++ = uint8_t(pixel & image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

bool WritePicture(const std::string& path, const Picture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

// An X server for one test; servers started at the same moment (other test
// runs) may race for a display number, and the loser is tried again. Null
// when none started.
Display* OpenServer(std::unique_ptr<cXvfb>& server, int width, int height, const std::string& log)
{
    Display* display = nullptr;
    for (int attempt = 0; attempt < 5 && !display; ++attempt) {
        server.reset(new cXvfb(width, height, log));
        if (!server->Display().empty())
            display = XOpenDisplay(server->Display().c_str());
    }
    return display;
}

// The program, run until the test ends it, whichever way the test ends.
struct sProgram {
    pid_t pid = -1;
    ~sProgram()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// zembra FILE in `dir` on the display, its errors in dir/err.txt.
pid_t StartProgram(const std::string& dir, const std::string& display, const char* file)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_VIDEODRIVER");
        int errors = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors, STDERR_FILENO);
        execl(ZEMBRA_PROGRAM, ZEMBRA_PROGRAM, file, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits, up to 15 s, until the screen shows something and stops changing;
// `current` is the last capture.
bool WaitSteady(Display* display, int width, int height, Picture& current)
{
    Picture previous;
    for (int attempt = 0; attempt < 60; ++attempt) {
        usleep(250000);
        if (!Capture(display, width, height, current))
            return false;
        bool lit = false;
        for (uint8_t byte : current.rgb)
            lit = lit || byte;
        if (lit && current.rgb == previous.rgb)
            return true;
        previous = current;
    }
    return false;
}

// The titles of the top-level windows, and the window of the one given.
std::vector<std::string> WindowTitles(Display* display, const std::string& wanted = "", Window* found = nullptr)
{
    std::vector<std::string> titles;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(display, children[i], &name) && name) {
                titles.push_back(name);
                if (found && titles.back() == wanted)
                    *found = children[i];
                XFree(name);
            }
        }
        XFree(children);
    }
    return titles;
}

// Started with the demo cartridge, the program runs it at once (no menu)
// in a window three times the screen's size: the free console lists it.
TEST_F(ZembraProgramTest, StartsTheGameItIsGivenInAScaledWindow)
{
    constexpr int kWidth = 960, kHeight = 720;
    std::unique_ptr<cXvfb> server;
    Display* display = OpenServer(server, kWidth, kHeight, dir / "xvfb.txt");
    ASSERT_NE(display, nullptr) << "Xvfb did not start (scripts/setup installs xvfb): " << Text(dir / "xvfb.txt");
    ASSERT_TRUE(WriteBytes(dir / "ti-994a.ctg", ReadBytes(kFirmware + "/ti-994a.ctg")));
    ASSERT_TRUE(WriteBytes(dir / "demo.ctg", ReadBytes(kFirmware + "/demo.ctg")));

    sProgram program;
    program.pid = StartProgram(dir.Path(), server->Display(), "demo.ctg");
    ASSERT_GE(program.pid, 0);

    // The title screen waits for a key: the picture stops changing.
    Picture current;
    bool steady = WaitSteady(display, kWidth, kHeight, current);
    // The window's title names the game.
    std::vector<std::string> titles = WindowTitles(display);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Zembra - demo"), titles.end()) << titles.size();
    XCloseDisplay(display);
    std::string errors = Text(dir / "err.txt");
    ASSERT_TRUE(steady) << "the window never settled; " << errors;
    ASSERT_TRUE(WritePicture(dir / "window.png", current));
    ExpectGoldenPicture(dir / "window.png", "zembra_window_demo", dir.Path(), errors);
}

// Key presses and releases sent to the window as the X server sends a
// typist's, 20 ms apart; a character that needs Shift gets Shift around it.
void SendText(Display* display, Window window, const std::string& text, Time& time)
{
    auto send = [&](unsigned keycode, bool press, unsigned state) {
        XKeyEvent event{};
        event.type = press ? KeyPress : KeyRelease;
        event.display = display;
        event.window = window;
        event.root = DefaultRootWindow(display);
        event.subwindow = None;
        event.time = time += 20;
        event.same_screen = True;
        event.keycode = keycode;
        event.state = state;
        XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    };
    const unsigned shift = XKeysymToKeycode(display, XK_Shift_L);
    for (char c : text) {
        const KeySym symbol = KeySym(static_cast<unsigned char>(c));
        const unsigned keycode = XKeysymToKeycode(display, symbol);
        int count = 0;
        KeySym* symbols = XGetKeyboardMapping(display, KeyCode(keycode), 1, &count);
        const bool shifted = count > 0 && symbols[0] != symbol;
        XFree(symbols);
        if (shifted)
            send(shift, true, 0);
        send(keycode, true, shifted ? ShiftMask : 0);
        send(keycode, false, shifted ? ShiftMask : 0);
        if (shifted)
            send(shift, false, ShiftMask);
    }
    XFlush(display);
}

// Keys typed into the window reach the running program as the TI keys that
// give them: a program of ours echoes what the console's scan reads.
TEST_F(ZembraProgramTest, TheKeyboardTypesIntoTheRunningProgram)
{
    constexpr int kWidth = 960, kHeight = 720;
    std::unique_ptr<cXvfb> server;
    Display* display = OpenServer(server, kWidth, kHeight, dir / "xvfb.txt");
    ASSERT_NE(display, nullptr) << "Xvfb did not start (scripts/setup installs xvfb): " << Text(dir / "xvfb.txt");
    ASSERT_TRUE(WriteBytes(dir / "ti-994a.ctg", ReadBytes(kFirmware + "/ti-994a.ctg")));
    ASSERT_TRUE(WriteTypeEchoCartridge(dir / "echo.ctg"));

    sProgram program;
    program.pid = StartProgram(dir.Path(), server->Display(), "echo.ctg");
    ASSERT_GE(program.pid, 0);
    Picture current;
    ASSERT_TRUE(WaitSteady(display, kWidth, kHeight, current)) << Text(dir / "err.txt");
    Window window = 0;
    WindowTitles(display, "Zembra - echo", &window);
    ASSERT_NE(window, Window(0));

    // "1" starts the program; the words come as one burst of keys.
    Time time = 1000;
    SendText(display, window, "1", time);
    ASSERT_TRUE(WaitSteady(display, kWidth, kHeight, current));
    SendText(display, window, "Hello, \"ALL\" 7*6?", time);
    const bool steady = WaitSteady(display, kWidth, kHeight, current);
    XCloseDisplay(display);
    std::string errors = Text(dir / "err.txt");
    ASSERT_TRUE(steady) << "the window never settled; " << errors;
    ASSERT_TRUE(WritePicture(dir / "typed.png", current));
    ExpectGoldenPicture(dir / "typed.png", "zembra_window_typed", dir.Path(), errors);
}

// A scale whose window would be larger than the display is lowered to the
// largest that fits, and the program says so.
TEST_F(ZembraProgramTest, AScaleLargerThanTheDisplayIsLoweredToTheLargestThatFits)
{
    std::unique_ptr<cXvfb> server;
    Display* display = OpenServer(server, 800, 600, dir / "xvfb.txt");
    ASSERT_NE(display, nullptr) << "Xvfb did not start (scripts/setup installs xvfb): " << Text(dir / "xvfb.txt");
    ASSERT_TRUE(WriteBytes(dir / "ti-994a.ctg", ReadBytes(kFirmware + "/ti-994a.ctg")));

    sProgram program;
    program.pid = fork();
    ASSERT_GE(program.pid, 0);
    if (program.pid == 0) {
        if (chdir(dir.Path().c_str()) != 0)
            _exit(127);
        setenv("DISPLAY", server->Display().c_str(), 1);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_VIDEODRIVER");
        int errors = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors, STDERR_FILENO);
        execl(ZEMBRA_PROGRAM, ZEMBRA_PROGRAM, "--scale", "8", static_cast<char*>(nullptr));
        _exit(127);
    }
    Window window = 0;
    std::vector<std::string> titles;
    for (int attempt = 0; attempt < 100 && titles.empty(); ++attempt) {
        usleep(100000);
        titles = WindowTitles(display, "Zembra", &window);
    }
    ASSERT_EQ(titles, std::vector<std::string>{"Zembra"}) << Text(dir / "err.txt");
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    XCloseDisplay(display);
    EXPECT_EQ(std::make_pair(attributes.width, attributes.height), std::make_pair(640, 480));
    EXPECT_NE(Text(dir / "err.txt").find("zembra: scale 8 (2560x1920) is larger than the display (800x600): "
                                         "using scale 2\n"),
              std::string::npos)
        << Text(dir / "err.txt");
}

}  // namespace
