// While the main menu runs the sound output is paused (when sound is on) and
// `menu_active` is set; leaving the menu plays the sound again and clears it.
// The menu runs in this process on a scripted clock that presses the buttons
// at given times, as the handheld's user would.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "handheld/host_clock.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "platform/host_keys.h"
#include "shell/shell.h"
#include "support/shell_fixture.h"

namespace {

struct ScriptedPress {
    uint32_t down_ms;
    int button;  // ButtonBit number
};

std::vector<ScriptedPress> script;
uint32_t now_ms;

void push_button(int button, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym = host_keysym(button_key_code(button));
    SDL_PushEvent(&e);
}

// Every reading is a millisecond; each press is let go 10 ms after it.
void advance(uint32_t ms)
{
    for (; ms > 0; --ms) {
        ++now_ms;
        for (const ScriptedPress& p : script) {
            if (now_ms == p.down_ms)
                push_button(p.button, true);
            if (now_ms == p.down_ms + 10)
                push_button(p.button, false);
        }
    }
}

uint32_t scripted_ticks()
{
    advance(1);
    return now_ms;
}

void scripted_delay(uint32_t ms)
{
    advance(ms);
}

struct SeenBySettings {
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
        shell_init();
        drain_events();
        SDL_AudioSpec spec{};
        spec.freq = 44100;
        spec.format = AUDIO_S16SYS;
        spec.channels = 1;
        spec.samples = 1024;
        spec.callback = silence;
        ASSERT_EQ(SDL_OpenAudio(&spec, nullptr), 0) << SDL_GetError();
        SDL_PauseAudio(0);
        now_ms = 0;
        seen = {};
        menu_screens = {};
        menu_screens.keyboard_menu = keyboard_screen;
        SetHostClock({scripted_ticks, scripted_delay});
    }

    void TearDown() override
    {
        UseSdlClock();
        menu_screens = {};
        SDL_CloseAudio();
        ShellTest::TearDown();
    }
};

constexpr int BUTTON_NUMBER_DOWN = 2;
constexpr int BUTTON_NUMBER_A = 5;
constexpr int BUTTON_NUMBER_SELECT = 8;

TEST_F(MainMenuSound, IsPausedWhileTheMenuRunsWhenSoundIsOn)
{
    const struct {
        int sound_enabled;
        SDL_audiostatus in_menu;
    } cases[] = {{1, SDL_AUDIO_PAUSED}, {0, SDL_AUDIO_PLAYING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound_enabled);
        shell_settings.ti99_snd_enable = c.sound_enabled;
        seen = {};
        // Three lines down from "Load Cartridge", A opens the keyboard menu;
        // SELECT leaves.
        uint32_t t = now_ms;
        script = {{t + 50, BUTTON_NUMBER_DOWN},
                  {t + 350, BUTTON_NUMBER_DOWN},
                  {t + 650, BUTTON_NUMBER_DOWN},
                  {t + 950, BUTTON_NUMBER_A},
                  {t + 1250, BUTTON_NUMBER_SELECT}};
        main_menu_reset();
        EXPECT_EQ(main_menu(), 1);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.audio, c.in_menu);
        EXPECT_TRUE(seen.menu_active);
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
        EXPECT_FALSE(shell_settings.menu_active);
    }
}

}  // namespace
