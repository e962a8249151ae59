// The program's shell start: the first poll of the running console opens the
// main menu, and SELECT opens it again; shell_init alone leaves the console
// running.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fcntl.h>

#include "base/safe_file.h"

#include "host/sdl_ti994a.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "shell/shell.h"
#include "support/scratch_dir.h"
#include "support/scripted_buttons.h"
#include "support/shell_fixture.h"

namespace {

int requester_calls;

int file_requester(FileType)
{
    ++requester_calls;
    return 0;
}

class ShellStart : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        make_game_dirs();
        // The program's start finds the build's skins in its working
        // directory.
        ASSERT_EQ(symlink(ZEMBRA_BUILD_DATA "/graphics", path("graphics").c_str()), 0);
        requester_calls = 0;
        previous_poll = cSdlTI994A::InputPoll;
    }
    void TearDown() override
    {
        menu_screens = {};
        cSdlTI994A::InputPoll = previous_poll;
        ShellTest::TearDown();
    }

    // A on "Load Cartridge" (which counts in `requester_calls`), then SELECT
    // leaves the menu.
    void PlayLoadCartridgeThenLeave()
    {
        uint32_t t = clock.Now();
        clock.Play({{t + 50, SCRIPT_A}, {t + 400, SCRIPT_SELECT}});
    }

    cScriptedButtons clock;
    void (*previous_poll)() = nullptr;
};

TEST_F(ShellStart, TheProgramStartsInTheMainMenu)
{
    shell_start();
    drain_events();
    menu_screens.file_requester = file_requester;
    PlayLoadCartridgeThenLeave();
    ASSERT_TRUE(cSdlTI994A::InputPoll);
    cSdlTI994A::InputPoll();
    EXPECT_EQ(requester_calls, 1);
    EXPECT_FALSE(shell_settings.menu_active);
}

TEST_F(ShellStart, WithoutTheMainMenuTheFirstPollOpensNothing)
{
    shell_init();
    drain_events();
    menu_screens.file_requester = file_requester;
    PlayLoadCartridgeThenLeave();
    shell_poll();
    EXPECT_EQ(requester_calls, 0);
}

// A write killed on a card without unnamed temporary files leaves its
// temporary beside the slot; the next start removes it, and only such files
// that nobody holds and that are older than the start.
TEST_F(ShellStart, TheStartSweepsStrayTemporaries)
{
    std::fflush(nullptr);
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        cSafeFile::UseNamedTemporaries(true);
        cSafeFile out;
        if (!out.Open("save/sav_GAME_0.img"))
            _exit(1);
        std::fputs("half a save", out.File());
        std::fflush(out.File());
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = ListDirectory(path("save"));
    ASSERT_EQ(left.size(), 1u);
    const std::string killed = "save/" + left[0];

    auto age = [&](const std::string& name, int seconds) {
        struct timespec times[2];
        clock_gettime(CLOCK_REALTIME, &times[0]);
        times[0].tv_sec -= seconds;
        times[1] = times[0];
        ASSERT_EQ(utimensat(AT_FDCWD, path(name).c_str(), times, 0), 0) << name;
    };
    age(killed, 60);
    const std::vector<std::string> strays = {"set/default.set.tmp-000017", "battery.ram.tmp-123456",
                                             "txt/GAME.txt.tmp-999999"};
    const std::vector<std::string> kept = {"save/sav_GAME_1.img", "save/x.tmp-12345", "save/x.tmp-1234567",
                                           "save/x.tmp-abcdef", "cartridges.tmp-000001/keep", "save/.tmp-123456",
                                           "scr/held.png.tmp-000002", "scr/new.png.tmp-000003"};
    ASSERT_EQ(mkdir(path("cartridges.tmp-000001").c_str(), 0755), 0);
    for (const std::string& name : strays) {
        write_file(path(name), "x");
        age(name, 60);
    }
    for (const std::string& name : kept) {
        write_file(path(name), "x");
        age(name, name == "scr/new.png.tmp-000003" ? -5 : 60);  // that one written after the start
    }
    age("cartridges.tmp-000001", 60);
    int held = open(path("scr/held.png.tmp-000002").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    shell_init();
    close(held);
    EXPECT_FALSE(FileExists(path(killed))) << killed;
    for (const std::string& name : strays)
        EXPECT_FALSE(FileExists(path(name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(FileExists(path(name))) << name;
}

}  // namespace
