#include "handheld/settings.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "games/games.h"

#include "platform/register_windows.h"
#include "mapping/cheats.h"
#include "mapping/keymap.h"
#include "mapping/slots.h"
#include "shell/shell.h"
#include "support/shell_fixture.h"

namespace {

class Settings : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        make_game_dirs();
        shell_init(nullptr, ZEMBRA_BUILD_DATA);
        register_log_clear();
    }

    void TearDown() override
    {
        device_release();
        ShellTest::TearDown();
    }
};

TEST_F(Settings, StartGivesTheDefaultsAndTheDefaultGame)
{
    EXPECT_STREQ(shell_settings.game_name, "default");
    EXPECT_EQ(std::filesystem::path(shell_settings.home_dir), std::filesystem::current_path());
    const ShellSettings& s = shell_settings;
    EXPECT_EQ(s.cpu_clock_mhz, 200);
    EXPECT_EQ(s.keyboard_see_through, 1);
    EXPECT_EQ(s.frames_to_skip, 0);
    EXPECT_EQ(s.sound_on, 1);
    EXPECT_EQ(s.screen_fit, 1);
    EXPECT_EQ(s.speed_limit_fps, 60);
    EXPECT_EQ(s.show_fps, 0);
    EXPECT_EQ(s.vsync, 0);
    EXPECT_EQ(s.reverse_analog, 0);
    EXPECT_EQ(s.auto_fire_period, 10);
    EXPECT_EQ(s.applied_clock, 200);
    EXPECT_FALSE(s.menu_active);
    EXPECT_NE(screen, nullptr);
}

TEST_F(Settings, FilesAreWrittenLineForLine)
{
    shell_settings.cpu_clock_mhz = 300;
    shell_settings.frames_to_skip = 3;
    shell_settings.speed_limit_fps = 0;
    shell_settings.vsync = 1;
    shell_settings.reverse_analog = 1;
    shell_settings.auto_fire_period = 19;
    ASSERT_EQ(settings_save(), 0);
    ASSERT_EQ(joystick_save(), 0);
    EXPECT_EQ(read_file(path("set/default.set")),
              "psp_cpu_clock=300\n"
              "vorlek_trans=1\n"
              "psp_skip_max_frame=3\n"
              "ti99_snd_enable=1\n"
              "ti99_render_mode=1\n"
              "ti99_speed_limiter=0\n"
              "ti99_view_fps=0\n"
              "ti99_vsync=1\n"
              "ti99_memory_expansion=1\n"
              "volume=50\n");
    EXPECT_EQ(read_file(path("joy/default.joy")), "psp_reverse_analog=1\nti99_auto_fire_period=19\n");

    for (int l = 0; l < MAPPING_LAYER_COUNT; ++l)
        for (int b = 0; b < BUTTON_COUNT; ++b)
            button_mapping.layer[l][b] = l * 100 + b - 3;
    ASSERT_EQ(keymap_save(), 0);
    std::string expected;
    for (const char* prefix : {"", "L_", "R_"})
        for (int b = 0; b < BUTTON_COUNT; ++b)
            expected += std::string(prefix) + button_names[b] + "=" +
                        std::to_string((prefix[0] == 'L' ? 100 : prefix[0] == 'R' ? 200 : 0) + b - 3) + "\n";
    EXPECT_EQ(read_file(path("kbd/default.kbd")), expected);
    EXPECT_EQ(expected.substr(0, 9), "UP=-3\nRIG");

    cheats_clear();
    cheats[1] = Cheat{CHEAT_ACTIVE, 0x8370, 0x05, "Lives"};
    cheats[4] = Cheat{CHEAT_INACTIVE, 0x00AB, 0xFF, "Cheat 00AB"};
    ASSERT_EQ(cheats_save(), 0);
    EXPECT_EQ(read_file(path("cht/default.cht")), "1,8370,5,Lives\n2,ab,ff,Cheat 00AB\n");
}

TEST_F(Settings, WrittenFilesReadBack)
{
    shell_settings.cpu_clock_mhz = 330;
    shell_settings.keyboard_see_through = 0;
    shell_settings.screen_fit = 0;
    shell_settings.show_fps = 1;
    ASSERT_EQ(settings_save(), 0);
    shell_settings.reverse_analog = 1;
    shell_settings.auto_fire_period = 4;
    ASSERT_EQ(joystick_save(), 0);
    ShellSettings saved = shell_settings;

    settings_reset();
    joystick_reset();
    ASSERT_EQ(settings_load(path("set/default.set").c_str()), 0);
    ASSERT_EQ(joystick_load(path("joy/default.joy").c_str()), 0);
    EXPECT_EQ(shell_settings.cpu_clock_mhz, saved.cpu_clock_mhz);
    EXPECT_EQ(shell_settings.keyboard_see_through, 0);
    EXPECT_EQ(shell_settings.screen_fit, 0);
    EXPECT_EQ(shell_settings.show_fps, 1);
    EXPECT_EQ(shell_settings.reverse_analog, 1);
    EXPECT_EQ(shell_settings.auto_fire_period, 4);
    EXPECT_EQ(shell_settings.applied_clock, 330);
    EXPECT_EQ(device_cpu_clock(), 330);
}

TEST_F(Settings, ReadingFollowsTheLineRules)
{
    write_file("s.set",
               "# psp_cpu_clock=400\n"          // comment
               "psp_cpu_clock =410\n"           // the key does not match
               "TI99_SPEED_LIMITER=  +30junk\r\n"  // any case; spaces, sign, digits up to junk
               "ti99_view_fps=\n"               // no digits: 0
               "ti99_vsync 1\n"                 // no "="
               "unknown_key=5\n"
               "psp_skip_max_frame=-7\n"        // no range check
               "vorlek_trans=99999999999\n" +   // beyond int
                   std::string(600, 'x') + "ti99_render_mode=0\n"  // the rest of a long line is no line
               "ti99_snd_enable=0");            // last line without line feed
    shell_settings.show_fps = 1;
    ASSERT_EQ(settings_load("s.set"), 0);
    EXPECT_EQ(shell_settings.cpu_clock_mhz, 200);
    EXPECT_EQ(shell_settings.speed_limit_fps, 30);
    EXPECT_EQ(shell_settings.show_fps, 0);
    EXPECT_EQ(shell_settings.vsync, 0);
    EXPECT_EQ(shell_settings.frames_to_skip, -7);
    EXPECT_EQ(shell_settings.keyboard_see_through, 2147483647);
    EXPECT_EQ(shell_settings.screen_fit, 1);
    EXPECT_EQ(shell_settings.sound_on, 0);
    EXPECT_EQ(register_write_count(), 0u);
}

TEST_F(Settings, OneLineChangesOnlyItsField)
{
    ShellSettings before = shell_settings;
    write_file("s.set", "ti99_speed_limiter=30\n");
    ASSERT_EQ(settings_load("s.set"), 0);
    ShellSettings expected = before;
    expected.speed_limit_fps = 30;
    EXPECT_EQ(memcmp(&shell_settings, &expected, sizeof expected), 0);
    EXPECT_EQ(register_write_count(), 0u);
}

// A file from before the memory expansion was a setting had it; one with
// the key says so for its game, and the volume comes with it.
TEST_F(Settings, TheMemoryExpansionAndTheVolumeFromAFile)
{
    write_file("off.set", "ti99_memory_expansion=0\nvolume=72\n");
    ASSERT_EQ(settings_load("off.set"), 0);
    EXPECT_EQ(shell_settings.memory_expansion, 0);
    EXPECT_EQ(device_volume(), 72);
    write_file("old.set", "ti99_vsync=1\n");
    ASSERT_EQ(settings_load("old.set"), 0);
    EXPECT_EQ(shell_settings.memory_expansion, 1);
    EXPECT_EQ(device_volume(), 72);
}

// What a user changes is kept in set/default.set, and only what changed:
// a game's own values in force around it stay out of the defaults.
TEST_F(Settings, ChangesAreKeptInTheDefaultsFile)
{
    remember_default_settings();
    EXPECT_EQ(keep_setting_changes(shell_settings), 0);
    EXPECT_FALSE(std::filesystem::exists(path("set/default.set")));  // nothing changed, nothing written
    shell_settings.cpu_clock_mhz = 333;  // as a game's own file would set it
    ShellSettings before = shell_settings;
    shell_settings.vsync = 1;
    ASSERT_EQ(keep_setting_changes(before), 0);
    const std::string written = read_file(path("set/default.set"));
    EXPECT_NE(written.find("ti99_vsync=1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("psp_cpu_clock=200\n"), std::string::npos) << written;
}

TEST_F(Settings, ClockFromAFileIsRecordedButAppliedOnlyInRange)
{
    write_file("s.set", "psp_cpu_clock=500\n");
    ASSERT_EQ(settings_load("s.set"), 0);
    EXPECT_EQ(shell_settings.applied_clock, 500);
    EXPECT_EQ(device_cpu_clock(), 200);
    EXPECT_EQ(register_write_count(), 0u);

    write_file("s.set", "psp_cpu_clock=260\n");
    ASSERT_EQ(settings_load("s.set"), 0);
    EXPECT_EQ(device_cpu_clock(), 260);
    EXPECT_EQ(register_write_count(), 5u);
    ASSERT_EQ(settings_load("s.set"), 0);  // unchanged: handed over once
    EXPECT_EQ(register_write_count(), 5u);

    settings_reset();
    EXPECT_EQ(shell_settings.applied_clock, 200);
    EXPECT_EQ(device_cpu_clock(), 200);
}

TEST_F(Settings, ResetKeepsFrameSkipping)
{
    shell_settings.frames_to_skip = 5;
    shell_settings.speed_limit_fps = 10;
    shell_settings.screenshot_number = 7;
    settings_reset();
    EXPECT_EQ(shell_settings.frames_to_skip, 5);
    EXPECT_EQ(shell_settings.speed_limit_fps, 60);
    EXPECT_EQ(shell_settings.screenshot_number, 0);

    shell_settings.auto_fire_on = 1;
    shell_settings.auto_fire_state = 1;
    shell_settings.reverse_analog = 1;
    joystick_reset();
    EXPECT_EQ(shell_settings.auto_fire_on, 0);
    EXPECT_EQ(shell_settings.auto_fire_state, 0);
    EXPECT_EQ(shell_settings.reverse_analog, 0);
}

TEST_F(Settings, FilesThatCannotBeReadChangeNothing)
{
    ShellSettings before = shell_settings;
    EXPECT_EQ(settings_load("missing.set"), 1);
    EXPECT_EQ(joystick_load("missing.joy"), 1);
    EXPECT_EQ(settings_load(path("set").c_str()), 1);  // a directory
    EXPECT_EQ(memcmp(&shell_settings, &before, sizeof before), 0);
}

TEST_F(Settings, MissingDirectoriesMakeSavesFail)
{
    std::filesystem::remove_all(path("set"));
    std::filesystem::remove_all(path("joy"));
    std::filesystem::remove_all(path("kbd"));
    std::filesystem::remove_all(path("cht"));
    EXPECT_EQ(settings_save(), 1);
    EXPECT_EQ(joystick_save(), 1);
    EXPECT_EQ(keymap_save(), 1);
    EXPECT_EQ(cheats_save(), 1);
}

TEST_F(Settings, FailedSaveKeepsThePreviousFile)
{
    // The settings file's place is taken by a directory: the rename fails and
    // nothing beside it is left behind.
    std::filesystem::create_directory(path("set/default.set"));
    write_file(path("set/default.set/keep"), "x");
    EXPECT_EQ(settings_save(), 1);
    EXPECT_EQ(read_file(path("set/default.set/keep")), "x");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(path("set")))
        entries += e.exists();
    EXPECT_EQ(entries, 1);
}

TEST_F(Settings, GameNameComesFromThePath)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/home/u/save/sav_NAME_3", "NAME"},
        {"save/SAV_Parsec_0", "Parsec"},
        {"sav_NAME_9", "sav_NAME_9"},
        {"sav_A_B_4", "A_B"},
        {"sav_NAME", "sav_NAME"},
        {"sav__2", "default"},
        {"/roms/cartridges/NAME", "NAME"},
        {"NAME", "NAME"},
        {"", "default"},
        {"dir/", "default"},
    };
    for (const auto& c : cases) {
        set_game_name(c.path);
        EXPECT_STREQ(shell_settings.game_name, c.name) << c.path;
        // The window's title names the game, except the default one.
        char* title = nullptr;
        SDL_WM_GetCaption(&title, nullptr);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::string(title), std::strcmp(c.name, "default") ? std::string("Zembra - ") + c.name : "Zembra");
    }

    std::string long_name(300, 'g');
    set_game_name(("cartridges/" + long_name).c_str());
    EXPECT_EQ(std::string(shell_settings.game_name), long_name.substr(0, 255));
    char path_buffer[SHELL_PATH_SIZE];
    EXPECT_TRUE(game_file_path(path_buffer, sizeof path_buffer, "set", ".set"));

    // A name cut at 255 bytes keeps its last character whole.
    std::string accented = std::string(254, 'a') + "\xC3\xA9";
    set_game_name(accented.c_str());
    EXPECT_EQ(std::string(shell_settings.game_name), std::string(254, 'a'));
}

std::string loaded_path;
int loader_result = 0;

int fake_loader(const char* p, std::string*)
{
    loaded_path = p;
    return loader_result;
}

TEST_F(Settings, GameChangeReadsTheNewGamesFiles)
{
    shell_hooks.load_cartridge = fake_loader;
    shell_hooks.load_memory_image = fake_loader;
    write_file(path("save/sav_Parsec_1.img"), "");
    write_file(path("set/Parsec.set"), "psp_cpu_clock=300\n");
    write_file(path("joy/Parsec.joy"), "ti99_auto_fire_period=3\n");
    write_file(path("cht/Parsec.cht"), "1,8370,5,Lives\n");
    cheats[0] = Cheat{CHEAT_ACTIVE, 1, 2, "old"};

    loader_result = 0;
    EXPECT_EQ(load_game_file("/roms/v1.2/Parsec.ctg", FILE_CARTRIDGE), 0);
    EXPECT_EQ(loaded_path, "/roms/v1.2/Parsec.ctg");
    EXPECT_STREQ(shell_settings.game_name, "Parsec");
    EXPECT_TRUE(save_slots[1].used);  // the slots were scanned for the new game
    EXPECT_EQ(shell_settings.cpu_clock_mhz, 300);
    EXPECT_EQ(device_cpu_clock(), 300);
    EXPECT_EQ(shell_settings.auto_fire_period, 3);
    EXPECT_EQ(cheats[0].address, 0x8370);

    // A game without files of its own keeps the settings and clock in force,
    // but never the cheats.
    EXPECT_EQ(load_game_file("save/sav_Other_2.img", FILE_IMAGE), 0);
    EXPECT_STREQ(shell_settings.game_name, "Other");
    EXPECT_FALSE(save_slots[1].used);
    EXPECT_EQ(device_cpu_clock(), 300);
    EXPECT_EQ(shell_settings.auto_fire_period, 3);
    EXPECT_EQ(cheats[0].state, CHEAT_EMPTY);

    // A directory name with a dot is no extension.
    EXPECT_EQ(load_game_file("/roms/v1.2/Munchman", FILE_CARTRIDGE), 0);
    EXPECT_STREQ(shell_settings.game_name, "Munchman");
}

TEST_F(Settings, FailedLoadKeepsTheGameAndItsFiles)
{
    shell_hooks.load_cartridge = fake_loader;
    write_file(path("set/Broken.set"), "psp_cpu_clock=400\n");
    write_file(path("save/sav_Parsec_3.img"), "");
    write_file(path("save/sav_Broken_0.img"), "");
    set_game_name("Parsec");
    loader_result = -1;
    EXPECT_EQ(load_game_file("Broken.ctg", FILE_CARTRIDGE), -1);
    EXPECT_STREQ(shell_settings.game_name, "Parsec");
    // Scanned for the new name, then back for the old one.
    EXPECT_TRUE(save_slots[3].used);
    EXPECT_FALSE(save_slots[0].used);
    EXPECT_EQ(device_cpu_clock(), 200);

    // Without a console loader plugged in, loads fail.
    shell_hooks_reset();
    EXPECT_EQ(load_game_file("Game.ctg", FILE_CARTRIDGE), 1);
    EXPECT_EQ(load_game_file("Game.img", FILE_IMAGE), 1);
    EXPECT_EQ(load_game_file("Game.kbd", FILE_KEYMAP), 1);
    EXPECT_STREQ(shell_settings.game_name, "Parsec");
}

TEST_F(Settings, MappingFileReadsOverTheDefaults)
{
    keymap_reset();
    EXPECT_EQ(button_mapping.layer[LAYER_R][5], 4);  // A types "4" in the R_ layer

    // A single line mapping B to the space key leaves every other entry at
    // its default.
    write_file("m.kbd", "B=82\n");
    mapping_layer_l_on = true;
    ASSERT_EQ(keymap_load("m.kbd"), 0);
    EXPECT_FALSE(mapping_layer_l_on);
    for (int l = 0; l < MAPPING_LAYER_COUNT; ++l)
        for (int b = 0; b < BUTTON_COUNT; ++b)
            EXPECT_EQ(button_mapping.layer[l][b], l == 0 && b == 6 ? 82 : default_button_mapping.layer[l][b])
                << l << " " << b;

    write_file("m.kbd", "l_up=-2\nR_JOY_LEFT=121\n#X=1\nr_=5\nUP =7\nL_L_UP=3\n");
    ASSERT_EQ(keymap_load("m.kbd"), 0);
    EXPECT_EQ(button_mapping.layer[LAYER_L][0], -2);
    EXPECT_EQ(button_mapping.layer[LAYER_R][15], 121);
    EXPECT_EQ(button_mapping.layer[LAYER_STANDARD][4], 102);  // "#X=1" is a comment
    EXPECT_EQ(button_mapping.layer[LAYER_STANDARD][0], 99);   // "UP " is no key
    EXPECT_EQ(button_mapping.layer[LAYER_STANDARD][6], 111);  // back to its default

    // A file that cannot be read keeps the mapping, and still clears the layers.
    button_mapping.layer[0][0] = 5;
    mapping_layer_r_on = true;
    EXPECT_EQ(keymap_load("missing.kbd"), 1);
    EXPECT_EQ(button_mapping.layer[0][0], 5);
    EXPECT_FALSE(mapping_layer_r_on);

    // Resetting puts the defaults back.
    keymap_reset();
    EXPECT_EQ(button_mapping.layer[0][0], 99);
    EXPECT_EQ(button_mapping.layer[LAYER_L][7], 112);
}

TEST_F(Settings, CheatFileReadsTenCheats)
{
    std::string text = "# state,address,value,name\n";
    for (int i = 0; i < 12; ++i)
        text += "1," + std::to_string(8300 + i) + ",1f,Cheat " + std::to_string(i) + "\n";
    write_file("c.cht", text);
    ASSERT_EQ(cheats_load("c.cht"), 0);
    for (int i = 0; i < CHEAT_COUNT; ++i) {
        EXPECT_EQ(cheats[i].state, CHEAT_ACTIVE) << i;
        EXPECT_EQ(cheats[i].address, 0x8300 + i) << i;
        EXPECT_STREQ(cheats[i].name, ("Cheat " + std::to_string(i)).c_str());
    }

    write_file("c.cht",
               "0,8370,5,empty entries are skipped\n"
               "2,83701,1FF,Name, with a comma and more than twenty-four\r\n"
               "1,,5,missing field\n"
               "x,8370,5,unreadable state\n"
               "1,zz,5,unreadable address\n"
               "1,8370\n"
               "2, 0xA0 , 07 ,\n"
               "256,1,1,state 0 in eight bits\n");
    ASSERT_EQ(cheats_load("c.cht"), 0);
    EXPECT_EQ(cheats[0].state, CHEAT_INACTIVE);
    EXPECT_EQ(cheats[0].address, 0x3701);
    EXPECT_EQ(cheats[0].value, 0xFF);
    EXPECT_STREQ(cheats[0].name, "Name, with a comma and m");
    EXPECT_EQ(cheats[1].state, CHEAT_INACTIVE);
    EXPECT_EQ(cheats[1].address, 0xA0);
    EXPECT_EQ(cheats[1].value, 7);
    EXPECT_STREQ(cheats[1].name, "");
    for (int i = 2; i < CHEAT_COUNT; ++i)
        EXPECT_EQ(cheats[i].state, CHEAT_EMPTY) << i;

    EXPECT_EQ(cheats_load("missing.cht"), 1);
    EXPECT_EQ(cheats[0].state, CHEAT_EMPTY);
}

TEST_F(Settings, StartReadsTheDefaultGamesFiles)
{
    write_file(path("set/default.set"), "psp_cpu_clock=280\nti99_view_fps=1\n");
    write_file(path("joy/default.joy"), "psp_reverse_analog=1\n");
    write_file(path("kbd/default.kbd"), "A=11\n");
    write_file(path("cht/default.cht"), "1,8000,2,x\n");
    screen_shutdown();
    shell_init(nullptr, ZEMBRA_BUILD_DATA);
    EXPECT_EQ(shell_settings.cpu_clock_mhz, 280);
    EXPECT_EQ(shell_settings.applied_clock, 280);
    EXPECT_EQ(device_cpu_clock(), 280);
    EXPECT_EQ(shell_settings.show_fps, 1);
    EXPECT_EQ(shell_settings.reverse_analog, 1);
    EXPECT_EQ(button_mapping.layer[LAYER_STANDARD][5], 11);
    EXPECT_EQ(cheats[0].address, 0x8000);
}

}  // namespace
