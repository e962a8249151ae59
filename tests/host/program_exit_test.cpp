// How the program ends: the menu's Exit or the window's close (SIGTERM and
// SIGINT come as the same event) end the process at once, and what the game
// keeps must be written on the way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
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

    cScratchDir dir;
};

// The running game's battery RAM is written to its file, as a change of
// cartridge writes it; when it cannot be (a full card, here a file size
// limit of one byte), the program says so and its exit status too.
class ProgramExitBattery : public ProgramExit, public ::testing::WithParamInterface<bool> {
protected:
    bool Full() const { return GetParam(); }
};

TEST_P(ProgramExitBattery, EndingTheProgramWritesTheGamesBatteryFile)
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

    // The error stream is a pipe, which no file size limit reaches.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.Path().c_str()) != 0)
            _exit(127);
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDERR_FILENO);
        if (Full()) {
            // Writes past one byte fail (EFBIG), as on a full card.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {1, 1};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execl(ZEMBRA_PROGRAM, ZEMBRA_PROGRAM, "battery.ctg", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_ends[1]);
    fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    std::string text;
    auto drain = [&] {
        char buffer[4096];
        ssize_t got;
        while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(got));
    };
    usleep(1200000);  // the console has written the page long since
    EXPECT_FALSE(FileExists(dir / "battery.ram")) << "written before the end";
    kill(pid, SIGTERM);
    int status = 0;
    for (int wait = 0; wait < 100 && waitpid(pid, &status, WNOHANG) == 0; ++wait) {
        drain();
        usleep(100000);
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        close(pipe_ends[0]);
        FAIL() << "the program did not end";
    }
    drain();
    close(pipe_ends[0]);
    const std::string& errors = text;
    if (!Full()) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
        Bytes saved = ReadBytes(dir / "battery.ram");
        EXPECT_FALSE(saved.empty()) << errors;
        return;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << errors;
    EXPECT_NE(errors.find("zembra: cannot write the battery file ./battery.ram: File too large"), std::string::npos)
        << errors;
    EXPECT_FALSE(FileExists(dir / "battery.ram"));
    std::vector<std::string> names = ListDirectory(dir.Path());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.find(".tmp-") != std::string::npos; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Card, ProgramExitBattery, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Full" : "Room"; });

}  // namespace
