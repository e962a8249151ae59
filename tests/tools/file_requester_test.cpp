#include "tools/file_requester.h"

#include <unistd.h>

#include <vector>

#include "games/shell_hooks.h"
#include "handheld/host_clock.h"
#include "handheld/png_file.h"
#include "handheld/settings.h"
#include "keyboard/onscreen_keyboard.h"
#include "mapping/cheats.h"
#include "platform/host_keys.h"
#include "shell/shell.h"
#include "support/scripted_buttons.h"
#include "support/shell_fixture.h"
#include "support/sleep_only_clock.h"

namespace {

std::string loaded;
int load_result = 0;

int record_load(const char* path, std::string*)
{
    loaded = path;
    return load_result;
}

class FileRequester : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        make_game_dirs();
        shell_init(nullptr, ZEMBRA_BUILD_DATA);
        file_requester_reset();
        osk_reset();
        at = clock.Now() + 50;
        drain_events();
        shell_hooks.load_cartridge = record_load;
        loaded.clear();
        load_result = 0;
        std::filesystem::create_directory(m_home / "cartridges");
        std::filesystem::create_directory(m_home / "cartridges/games");
        for (const char* name : {"cartridges/b.ctg", "cartridges/A.CTG", "cartridges/notes.txt",
                                 "cartridges/games/inner.ctg"})
            write_file(path(name), "x");
    }

    void TearDown() override
    {
        drain_events();
        device_release();
        ShellTest::TearDown();
    }

    // The buttons pressed together, held for `hold` ms, then a pause.
    void press(uint32_t buttons, uint32_t hold = 20)
    {
        for (int button = 0; button < BUTTON_COUNT; ++button)
            if (buttons & (1u << button))
                script.push_back({at, button, hold});
        at += hold + 150;  // more than the 100 ms a wait for a press sleeps
    }
    void presses(std::initializer_list<uint32_t> sequence)
    {
        for (uint32_t buttons : sequence)
            press(buttons);
    }

    // Runs the requester on the script, which ends in SELECT so that a
    // script that chooses nothing still ends.
    int run(FileType kind)
    {
        press(BUTTON_SELECT);
        clock.Play(script);
        const int result = file_requester(kind);
        clock.Play({});
        script.clear();
        drain_events();
        at = clock.Now() + 50;
        return result;
    }

    cScriptedButtons clock;
    std::vector<ScriptedPress> script;
    uint32_t at = 0;
};

TEST_F(FileRequester, GoingUpSelectsTheDirectoryWeCameFromAndTheNextOpeningStartsWhereWeEnded)
{
    // .., games/, A.CTG, b.ctg: into games/, up again, into it once more, and
    // inner.ctg chosen.
    presses({BUTTON_DOWN, BUTTON_A, BUTTON_X, BUTTON_B, BUTTON_DOWN, BUTTON_A});
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_EQ(loaded, path("cartridges/games/inner.ctg"));
    EXPECT_STREQ(shell_settings.game_name, "inner");

    // The next opening is in games/ with the same entry highlighted; ".."
    // leads up with games/ selected.
    loaded.clear();
    press(BUTTON_A);
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_EQ(loaded, path("cartridges/games/inner.ctg"));
    presses({BUTTON_UP, BUTTON_A, BUTTON_DOWN, BUTTON_DOWN, BUTTON_A});
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_EQ(loaded, path("cartridges/b.ctg"));

    // Other kinds start in their own directories; Y leaves without a choice.
    write_file(path("set/fast.set"), "ti99_speed_limiter=30\n");
    presses({BUTTON_Y});
    EXPECT_EQ(run(FILE_SETTINGS), 0);
    presses({BUTTON_DOWN, BUTTON_A});
    EXPECT_EQ(run(FILE_SETTINGS), 1);
    EXPECT_EQ(shell_settings.speed_limit_fps, 30);
}

TEST_F(FileRequester, WhatAChoiceGives)
{
    // A zip listed for cheats loads nothing and counts as done.
    write_file(path("cht/pack.zip"), "PK");
    cheats[0] = Cheat{CHEAT_ACTIVE, 0x8300, 1, "kept"};
    presses({BUTTON_DOWN, BUTTON_A});
    EXPECT_EQ(run(FILE_CHEATS), 1);
    EXPECT_EQ(cheats[0].state, CHEAT_ACTIVE);

    // A memory image goes to the console as a game change: the game is the
    // one the slot file names.
    write_file(path("cartridges/sav_Parsec_2.img"), "");
    write_file(path("cartridges/b.ctg.zip"), "PK");
    shell_hooks.load_memory_image = record_load;
    presses({BUTTON_DOWN, BUTTON_DOWN, BUTTON_A});  // from entry 1 of .., games/, b.ctg.zip, sav_Parsec_2.img
    EXPECT_EQ(run(FILE_IMAGE), 1);
    EXPECT_EQ(loaded, path("cartridges/sav_Parsec_2.img"));
    EXPECT_STREQ(shell_settings.game_name, "Parsec");
    loaded.clear();

    // A loader that fails gives -1; a game file gone since the listing (here:
    // a link to nothing) goes to its loader all the same, which says why.
    ASSERT_EQ(symlink(path("cartridges/missing.ctg").c_str(), path("cartridges/gone.ctg").c_str()), 0);
    // The selection is kept from the last opening (entry 3), the list is
    // .., games/, A.CTG, b.ctg, gone.ctg.
    load_result = 1;
    presses({BUTTON_DOWN, BUTTON_A});
    EXPECT_EQ(run(FILE_CARTRIDGE), -1);
    EXPECT_EQ(loaded, path("cartridges/gone.ctg"));
    presses({BUTTON_UP, BUTTON_A});  // b.ctg
    EXPECT_EQ(run(FILE_CARTRIDGE), -1);
    EXPECT_EQ(loaded, path("cartridges/b.ctg"));
}

TEST_F(FileRequester, RightTriggerThenBDeletesAnyOtherButtonKeeps)
{
    // .., games/, A.CTG, b.ctg
    presses({BUTTON_DOWN, BUTTON_DOWN, BUTTON_RTRIGGER, BUTTON_A, BUTTON_DOWN, BUTTON_RTRIGGER, BUTTON_B, BUTTON_A});
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_TRUE(std::filesystem::exists(path("cartridges/A.CTG")));  // kept after A ...
    EXPECT_FALSE(std::filesystem::exists(path("cartridges/b.ctg")));  // ... gone after the second try
    EXPECT_EQ(loaded, path("cartridges/A.CTG"));  // b.ctg left the list; A.CTG is chosen again
    // A directory is never deleted.
    presses({BUTTON_UP, BUTTON_RTRIGGER, BUTTON_B});
    EXPECT_EQ(run(FILE_CARTRIDGE), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path("cartridges/games")));
}

TEST_F(FileRequester, HeldButtonsRepeatEvery150Milliseconds)
{
    for (int i = 0; i < 30; ++i)
        write_file(path("cartridges/f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ctg"), "x");
    // .., games/, A.CTG, b.ctg, f00 ... f29: DOWN held for 500 ms moves four
    // times (at once, then after 151, 302 and 453 ms); RIGHT alone moves ten
    // on, LEFT alone ten back.
    press(BUTTON_DOWN, 500);
    presses({BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_LEFT, BUTTON_A});
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_EQ(loaded, path("cartridges/f10.ctg"));  // 4 + 20 - 10 = entry 14
    // RIGHT pressed with DOWN is no move by ten: DOWN+RIGHT, then DOWN once
    // RIGHT is let go, each move one.
    script.push_back({at, 2, 170});  // DOWN
    press(BUTTON_RIGHT);
    press(BUTTON_A);
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_EQ(loaded, path("cartridges/f12.ctg"));
    // LEFT pressed together with UP moves one up: UP wins.
    presses({BUTTON_LEFT | BUTTON_UP, BUTTON_A});
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_EQ(loaded, path("cartridges/f11.ctg"));
}

TEST_F(FileRequester, SleepsBetweenReadingsOfTheButtons)
{
    cSleepOnlyClock sleeping({{200, 210, SCRIPT_SELECT}});
    EXPECT_EQ(file_requester(FILE_CARTRIDGE), 0);
    EXPECT_EQ(sleeping.BusyMs(), 0u);
    EXPECT_GE(sleeping.Now(), 210u);
}

TEST_F(FileRequester, ShowsTheSlotThumbnailAndCommentOfTheHighlightedGame)
{
    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, 16,
                                                screen->format->Rmask, screen->format->Gmask,
                                                screen->format->Bmask, 0);
    SDL_FillRect(picture, nullptr, map_rgb(255, 0, 0));
    ASSERT_TRUE(png_save(picture, path("save/sav_b_3.png").c_str()));
    SDL_FreeSurface(picture);
    write_file(path("txt/B.txt"), "A game with a comment line longer than fifty characters here\nsecond\n");

    auto pixel = [](int x, int y) {
        return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch)[x];
    };
    auto yellow_in_comment_line = [&] {
        int n = 0;
        for (int y = 230; y < 240; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                n += pixel(x, y) == map_rgb(255, 255, 0);
        return n;
    };
    // On A.CTG: no preview. On b.ctg: the thumbnail and the comment, cut to
    // 50 characters (none beyond x = 10 + 6 x 50).
    presses({BUTTON_DOWN, BUTTON_DOWN});
    EXPECT_EQ(run(FILE_CARTRIDGE), 0);
    EXPECT_NE(pixel(200, 150), map_rgb(255, 0, 0));
    EXPECT_EQ(yellow_in_comment_line(), 0);
    presses({BUTTON_DOWN});
    EXPECT_EQ(run(FILE_CARTRIDGE), 0);
    EXPECT_EQ(pixel(200, 150), map_rgb(255, 0, 0));
    EXPECT_GT(yellow_in_comment_line(), 0);
    for (int y = 230; y < 240; ++y)
        for (int x = 10 + 6 * 51; x < SCREEN_WIDTH; ++x)
            EXPECT_NE(pixel(x, y), map_rgb(255, 255, 0)) << x << "," << y;
}

TEST_F(FileRequester, TypedLettersJumpToTheNamesThatBeginWithThem)
{
    for (const char* name : {"cartridges/Gamma.ctg", "cartridges/golf.ctg", "cartridges/Hero.ctg"})
        write_file(path(name), "x");
    std::filesystem::remove_all(m_home / "cartridges/games");  // "games/" would begin with G too
    // Where the keyboard's first set has "g".
    uint32_t group = 0, face = 0;
    const uint32_t directions[3][3] = {{BUTTON_UP | BUTTON_LEFT, BUTTON_UP, BUTTON_UP | BUTTON_RIGHT},
                                       {BUTTON_LEFT, 0, BUTTON_RIGHT},
                                       {BUTTON_DOWN | BUTTON_LEFT, BUTTON_DOWN, BUTTON_DOWN | BUTTON_RIGHT}};
    const uint32_t faces[4] = {BUTTON_X, BUTTON_Y, BUTTON_B, BUTTON_A};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (int slot = 0; slot < 4; ++slot)
                if (osk_layout(0, x, y, slot) == 'g') {
                    group = directions[y][x];
                    face = faces[slot];
                }
    ASSERT_NE(face, 0u);
    auto type_g = [&] { press(group | face); };
    // .., A.CTG, b.ctg, Gamma.ctg, golf.ctg, Hero.ctg: G, G, G gives
    // Gamma, golf, Gamma again; START closes the keyboard and A chooses.
    press(BUTTON_START);
    type_g();
    type_g();
    type_g();
    presses({BUTTON_START, BUTTON_A});
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_EQ(loaded, path("cartridges/Gamma.ctg"));
    press(BUTTON_START);
    type_g();
    type_g();
    presses({BUTTON_START, BUTTON_A});
    EXPECT_EQ(run(FILE_CARTRIDGE), 1);
    EXPECT_EQ(loaded, path("cartridges/golf.ctg"));
}

}  // namespace
