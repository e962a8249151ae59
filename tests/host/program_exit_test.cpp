// How the program ends: the menu's Exit or the window's close (SIGTERM and
// SIGINT come as the same event) end the process at once, and what the game
// keeps must be written on the way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartridge.h"
#include "core/test_programs.h"
#include "support/scratch_dir.h"

namespace {

class ProgramExit : public ::testing::Test {
protected:
    ProgramExit()
    {
        EXPECT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
        EXPECT_EQ(symlink(ZEMBRA_BUILD_DATA "/graphics", (dir / "graphics").c_str()), 0);
    }
    static std::string Text(const std::string& path)
    {
        Bytes bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }

    cScratchDir dir;
};

// The running game's battery RAM is written to its file, as a change of
// cartridge writes it.
TEST_F(ProgramExit, EndingTheProgramWritesTheGamesBatteryFile)
{
    // battery_write, as the console ROM, writes the cartridge's battery page.
    cCartridge console;
    std::vector<uint8_t> rom = ReadTestProgram("battery_write");
    ASSERT_FALSE(rom.empty());
    std::memcpy(console.DefineRegion(0, 1, BANK_ROM)->banks[0].data.get(), rom.data(),
                std::min<size_t>(rom.size(), 0x1000));
    console.DefineRegion(1, 1, BANK_ROM);
    console.DefineRegion(8, 1, BANK_RAM);
    ASSERT_TRUE(console.SaveImage((dir / "ti-994a.ctg").c_str()));
    cCartridge game;
    game.SetTitle("Battery");
    game.DefineRegion(3, 1, BANK_BATTERY_RAM);
    ASSERT_TRUE(game.SaveImage((dir / "battery.ctg").c_str()));

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.Path().c_str()) != 0)
            _exit(127);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        int errors = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(errors, STDERR_FILENO);
        execl(ZEMBRA_PROGRAM, ZEMBRA_PROGRAM, "battery.ctg", static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(1200000);  // the console has written the page long since
    EXPECT_FALSE(FileExists(dir / "battery.ram")) << "written before the end";
    kill(pid, SIGTERM);
    int status = 0;
    for (int wait = 0; wait < 100 && waitpid(pid, &status, WNOHANG) == 0; ++wait)
        usleep(100000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Text(dir / "err.txt");
    Bytes saved = ReadBytes(dir / "battery.ram");
    EXPECT_FALSE(saved.empty()) << Text(dir / "err.txt");
}

}  // namespace
