// A front end of a test's own, in a few lines: it drives the console a frame
// at a time and opens the main menu between two frames, as every front end
// may. The machine goes on after the menu exactly as if it had not opened.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "chips/tms9918a.h"
#include "core/cartridge.h"
#include "core/ti994a.h"
#include "core/tms9900.h"
#include "handheld/settings.h"
#include "menus/main_menu.h"
#include "shell/shell.h"
#include "support/scripted_buttons.h"
#include "support/shell_fixture.h"

namespace {

std::unique_ptr<cTI994A> FreeConsole()
{
    auto* image = new cCartridge;
    EXPECT_TRUE(image->LoadImage((std::string(ZEMBRA_FIRMWARE) + "/ti-994a.ctg").c_str()));
    return std::make_unique<cTI994A>(image);
}

std::vector<uint8_t> Machine(const cTI994A& console)
{
    const cTMS9900& cpu = *console.GetCPU();
    std::vector<uint8_t> state(cpu.Memory, cpu.Memory + 0x10000);
    state.insert(state.end(), console.GetVDP()->vram, console.GetVDP()->vram + kVRAMSize);
    for (uint32_t v : {uint32_t(cpu.GetPC()), uint32_t(cpu.GetWP()), uint32_t(cpu.GetST()), cpu.GetClocks()})
        for (int i = 0; i < 4; ++i)
            state.push_back(uint8_t(v >> (8 * i)));
    return state;
}

class FrontEnd : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        make_game_dirs();
        shell_init(nullptr, ZEMBRA_BUILD_DATA);
        drain_events();
    }
};

TEST_F(FrontEnd, OpensTheMainMenuBetweenTwoFrames)
{
    constexpr int kFrames = 40, kMenuAt = 20;
    auto alone = FreeConsole();
    for (int n = 0; n < kFrames; ++n)
        alone->RunFrame();
    const std::vector<uint8_t> expected = Machine(*alone);
    alone.reset();

    cScriptedButtons clock;
    auto console = FreeConsole();
    for (int n = 0; n < kFrames; ++n) {
        if (n == kMenuAt) {
            main_menu_reset();
            clock.Play({{clock.Now() + 50, SCRIPT_SELECT}});  // back to the console
            EXPECT_EQ(main_menu(), 1);
            EXPECT_FALSE(shell_settings.menu_active);
        }
        console->RunFrame();
    }
    EXPECT_EQ(Machine(*console), expected);
}

}  // namespace
