// While the main menu runs the sound output is paused (when sound is on) and
// `menu_active` is set; leaving the menu plays the sound again and clears it.
// The menu runs in this process on a scripted clock that presses the buttons.
#include <gtest/gtest.h>

#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "shell/shell.h"
#include "support/scripted_buttons.h"
#include "support/shell_fixture.h"

namespace {

struct SeenByKeyboardMenu {
    int calls = 0;
    SDL_audiostatus audio = SDL_AUDIO_STOPPED;
    bool menu_active = false;
} seen;

int keyboard_screen()
{
    ++seen.calls;
    seen.audio = SDL_GetAudioStatus();
    seen.menu_active = shell_settings.menu_active;
    return 1;
}

void silence(void*, Uint8* stream, int length)
{
    SDL_memset(stream, 0, size_t(length));
}

class MainMenuSound : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        make_game_dirs();
        shell_init(nullptr, ZEMBRA_BUILD_DATA);
        drain_events();
        SDL_AudioSpec spec{};
        spec.freq = 44100;
        spec.format = AUDIO_S16SYS;
        spec.channels = 1;
        spec.samples = 1024;
        spec.callback = silence;
        ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();
        SDL_PauseAudio(0);
        seen = {};
        menu_screens = {};
        menu_screens.keyboard_menu = keyboard_screen;
    }

    void TearDown() override
    {
        menu_screens = {};
        SDL_CloseAudio();
        ShellTest::TearDown();
    }

    cScriptedButtons clock;
};

TEST_F(MainMenuSound, IsPausedWhileTheMenuRunsWhenSoundIsOn)
{
    const struct {
        int sound_enabled;
        SDL_audiostatus in_menu;
    } cases[] = {{1, SDL_AUDIO_PAUSED}, {0, SDL_AUDIO_PLAYING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound_enabled);
        shell_settings.sound_on = c.sound_enabled;
        seen = {};
        // Three lines down from "Load Cartridge", A opens the keyboard menu;
        // then four more down and A on "Back to TI99".
        main_menu_reset();
        uint32_t t = clock.Now();
        std::vector<ScriptedPress> script;
        for (int step = 0; step < 3; ++step)
            script.push_back({t + 50 + 300 * uint32_t(step), SCRIPT_DOWN});
        script.push_back({t + 950, SCRIPT_A});
        for (int step = 0; step < 4; ++step)
            script.push_back({t + 1250 + 300 * uint32_t(step), SCRIPT_DOWN});
        script.push_back({t + 2450, SCRIPT_A});
        clock.Play(script);
        EXPECT_EQ(main_menu(), 1);
        EXPECT_EQ(selected_item, ITEM_BACK);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.audio, c.in_menu);
        EXPECT_TRUE(seen.menu_active);
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
        EXPECT_FALSE(shell_settings.menu_active);
    }
}

}  // namespace
