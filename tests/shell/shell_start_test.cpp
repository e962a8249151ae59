// The program's shell start: the first poll of the running console opens the
// main menu, and SELECT opens it again; shell_init alone leaves the console
// running.
#include <gtest/gtest.h>

#include "host/sdl_ti994a.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "shell/shell.h"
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

}  // namespace
