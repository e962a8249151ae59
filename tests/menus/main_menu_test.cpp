// The main menu through zembra-run: what it shows (expected pictures of
// --screen) and what its lines do, seen in the files the shell writes and in
// --dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cartridge.h"
#include "support/menu_run_fixture.h"

namespace {

// The lines of a --dump file that a memory image keeps: the processor, the
// video processor and the GROM address. (The cycle count is the host's, and
// the sound generator's state is not part of the image.)
std::string MachineState(const std::string& dump)
{
    static const char* const kept_keys[] = {"\"pc\"", "\"wp\"", "\"st\"", "\"r\"", "\"vdp_registers\"",
                                            "\"vdp_status\"", "\"grom_address\""};
    std::string kept, line;
    for (char c : dump) {
        line += c;
        if (c != '\n')
            continue;
        for (const char* key : kept_keys)
            if (line.find(key) != std::string::npos)
                kept += line;
        line.clear();
    }
    return kept;
}

class MainMenu : public MenuRunTest {};

TEST_F(MainMenu, OpensAtStartOnLoadCartridge)
{
    for (const char* run : {"first", "second"}) {
        ASSERT_EQ(Run(std::string("--menu --frames 12 --screen 10:") + run + ".png --dump 11:" + run + ".json"), 0)
            << errors;
    }
    ExpectScreen("first.png", "main_menu_open");
    EXPECT_EQ(ReadBytes(dir / "first.png"), ReadBytes(dir / "second.png"));
    EXPECT_EQ(DumpValue("first.json", "menu_open"), "true");
    EXPECT_EQ(DumpValue("first.json", "menu_line"), "6");
    // The console has not run a single frame.
    EXPECT_EQ(DumpValue("first.json", "clocks"), DumpValue("second.json", "clocks"));
}

TEST_F(MainMenu, UpFromTheFirstLineHighlightsExitAndDownGoesBack)
{
    std::string ups = Presses({"UP", "UP", "UP", "UP", "UP", "UP"}, 10);
    long first_line = next;
    std::string up = Presses({"UP"}, first_line);
    long exit_line = next;
    std::string down = Presses({"DOWN"}, exit_line + 2);
    ASSERT_EQ(Run("--menu --frames 200" + ups + up + " --dump " + std::to_string(first_line - 1) + ":top.json" +
                  " --screen " + std::to_string(exit_line) + ":exit.png --dump " + std::to_string(exit_line) +
                  ":exit.json" + down + " --dump " + std::to_string(next) + ":down.json"),
              0)
        << errors;
    EXPECT_EQ(DumpValue("top.json", "menu_line"), "0");
    EXPECT_EQ(DumpValue("exit.json", "menu_line"), "15");
    ExpectScreen("exit.png", "main_menu_exit_line");
    EXPECT_EQ(DumpValue("down.json", "menu_line"), "0");
}

// SELECT opens the menu over the running console; "Save Slot" with A saves
// the machine and a thumbnail of its picture, which the menu then shows.
TEST_F(MainMenu, SaveSlotWritesTheImageAndAThumbnailThatTheMenuShows)
{
    std::string presses = Presses({"SELECT", "UP", "UP", "UP", "A"}, 60);
    long saved = next;
    ASSERT_EQ(Run("--frames " + std::to_string(saved + 70) + presses + " --screen " + std::to_string(saved + 62) +
                  ":saved.png --dump " + std::to_string(saved + 62) + ":saved.json"),
              0)
        << errors;
    EXPECT_FALSE(ReadBytes(dir / "home/save/sav_default_0.img").empty());
    Picture thumbnail;
    ASSERT_TRUE(ReadPicture(dir / "home/save/sav_default_0.png", thumbnail));
    EXPECT_EQ(thumbnail.width, 128);
    EXPECT_EQ(thumbnail.height, 96);
    EXPECT_EQ(DumpValue("saved.json", "slots_used"), "[true, false, false, false, false]");
    EXPECT_EQ(DumpValue("saved.json", "menu_line"), "3");
    ExpectScreen("saved.png", "main_menu_slot_thumbnail");
}

// The hotkey save says so over the running console for a second: the
// console picture goes on under it, and after the second it is gone.
TEST_F(MainMenu, TheHotkeySaveSaysSoOverThePicture)
{
    ASSERT_EQ(Run("--frames 160 --button 60:LTRIGGER+B:3 --screen 64:saved.png --screen 90:still.png "
                  "--screen 150:after.png --dump 64:at.json --dump 90:later.json"),
              0)
        << errors;
    EXPECT_FALSE(ReadBytes(dir / "home/save/sav_default_0.img").empty());
    ExpectScreen("saved.png", "hotkey_save_message");
    EXPECT_GT(PixelsOfColour("still.png", 120, 110, 100, 10, 255, 255, 0), 0);  // "Saved to slot 0"
    EXPECT_EQ(PixelsOfColour("after.png", 120, 110, 100, 10, 255, 255, 0), 0);
    EXPECT_NE(DumpValue("at.json", "instructions"), DumpValue("later.json", "instructions"));
}

// A slot whose image fails its checksum reads "- damaged" in the slot list.
TEST_F(MainMenu, ADamagedSlotShowsAsDamaged)
{
    std::filesystem::create_directories(dir / "home/save");
    std::string image = "TI-994/A Memory Image File\n\x1A";
    image += std::string("\x18\0\0\0", 4) + std::string("\0\0\2\0\0\0", 6) + std::string("\x19\0\4\0wxyz", 8);
    ASSERT_TRUE(WriteBytes(dir / "home/save/sav_default_1.img", Bytes(image.begin(), image.end())));
    ASSERT_TRUE(WriteBytes(dir / "home/save/sav_default_2.img", Bytes(image.begin(), image.begin() + 28)));
    ASSERT_EQ(Run("--menu --frames 12 --screen 10:damaged.png --dump 10:damaged.json"), 0) << errors;
    EXPECT_EQ(DumpValue("damaged.json", "slots_used"), "[false, true, true, false, false]");
    EXPECT_EQ(DumpValue("damaged.json", "slots_damaged"), "[false, true, false, false, false]");
    ExpectScreen("damaged.png", "main_menu_slot_damaged");
}

// Exit writes the game's battery file first: when it cannot (a folder in its
// place), the menu says so before the program ends, the error stream names
// the file and the exit status is 1. The cartridge's battery RAM lies under the scratchpad,
// which the console fills at once.
TEST_F(MainMenu, ExitTellsABatteryFileThatCannotBeWritten)
{
    {
        cCartridge cart;
        cart.DefineRegion(8, 1, BANK_BATTERY_RAM);
        cart.SetTitle("BATTERY");
        ASSERT_TRUE(cart.SaveImage((dir / "battery.ctg").c_str()));
        cart.SetFileName(nullptr);
    }
    ASSERT_EQ(mkdir((dir / "battery.ram").c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(dir / "battery.ram/in-the-way", Bytes{1}));
    std::string presses = Presses({"SELECT", "UP", "UP", "UP", "UP", "UP", "UP", "UP", "A", "B"}, 60);
    const long told = next + 20;
    ASSERT_EQ(Run("--cart battery.ctg --frames " + std::to_string(told + 120) + presses + " --screen " +
                  std::to_string(told) + ":told.png"),
              1)
        << errors;
    EXPECT_NE(errors.find("cannot write the battery file ./battery.ram"), std::string::npos) << errors;
    ExpectScreen("told.png", "main_menu_battery_not_saved");
}

// The state saved into a slot comes back exactly after more emulation: the
// processor, video and sound state and all memory as they were at the save.
TEST_F(MainMenu, LoadSlotBringsBackTheSavedState)
{
    std::string save = Presses({"SELECT", "UP", "UP", "UP", "A"}, 60);
    long at_save = next;
    std::string leave = Presses({"Y"}, at_save + 70);
    std::string load = Presses({"SELECT", "UP", "A"}, next + 100);
    long at_load = next;
    ASSERT_EQ(Run("--frames " + std::to_string(at_load + 100) + save + leave + load + " --dump " +
                  std::to_string(at_save + 20) + ":saved.json --dump-memory " + std::to_string(at_save + 20) +
                  ":saved.bin --dump " + std::to_string(at_save + 120) + ":later.json --dump " +
                  std::to_string(at_load + 20) + ":loaded.json --dump-memory " + std::to_string(at_load + 20) +
                  ":loaded.bin --dump " + std::to_string(at_load + 90) + ":after.json"),
              0)
        << errors;
    EXPECT_EQ(DumpValue("later.json", "menu_open"), "false");
    EXPECT_NE(MachineState(Text("later.json")), MachineState(Text("saved.json")));
    EXPECT_EQ(DumpValue("loaded.json", "menu_line"), "2");
    EXPECT_EQ(MachineState(Text("loaded.json")), MachineState(Text("saved.json")));
    EXPECT_EQ(ReadBytes(dir / "loaded.bin"), ReadBytes(dir / "saved.bin"));
    // "File loaded !" for a second, then the console runs.
    EXPECT_EQ(DumpValue("after.json", "menu_open"), "false");
}

TEST_F(MainMenu, DeleteSlotRemovesBothFilesAndAnEmptySlotTouchesNothing)
{
    for (const char* file : {"sav_default_0.img", "sav_default_0.png", "sav_default_2.img", "sav_default_2.png"})
        ASSERT_TRUE(WriteBytes(dir / (std::string("home/save/") + file), Bytes{1, 2, 3}));
    std::string remove = Presses({"UP", "UP", "A"}, 10);
    long deleted = next;
    std::string empty = Presses({"RIGHT", "A"}, deleted + 70);
    long message = next;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(message + 70) + remove + empty + " --dump " +
                  std::to_string(deleted + 20) + ":deleted.json --screen " + std::to_string(message) +
                  ":empty.png --dump " + std::to_string(message) + ":empty.json"),
              0)
        << errors;
    EXPECT_FALSE(FileExists(dir / "home/save/sav_default_0.img"));
    EXPECT_FALSE(FileExists(dir / "home/save/sav_default_0.png"));
    EXPECT_EQ(DumpValue("deleted.json", "slots_used"), "[false, false, true, false, false]");
    // Slot 1 is empty: "Slot is empty !" in yellow, and the other slot's
    // files are as they were.
    EXPECT_EQ(DumpValue("empty.json", "slot"), "1");
    EXPECT_GT(PixelsOfColour("empty.png", 120, 110, 200, 10, 255, 255, 0), 50);
    EXPECT_EQ(ReadBytes(dir / "home/save/sav_default_2.img"), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadBytes(dir / "home/save/sav_default_2.png"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(FileExists(dir / "home/save/sav_default_1.img"));
}

// RIGHT and LEFT on the slot lines only choose the slot, with wrap-around;
// slot 0 is used, so a load would leave the menu.
TEST_F(MainMenu, RightOnLoadSlotWithSlotFourWrapsToZeroWithoutLoading)
{
    ASSERT_EQ(Run("--frames 10 --save-image 5:home/save/sav_default_0.img"), 0) << errors;
    std::string to_four = Presses({"UP", "UP", "UP", "UP", "RIGHT", "RIGHT", "RIGHT", "RIGHT"}, 10);
    long four = next;
    std::string wrap = Presses({"RIGHT"}, four);
    long zero = next;
    std::string back = Presses({"LEFT"}, zero);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 10) + to_four + wrap + back + " --dump " +
                  std::to_string(four - 1) + ":four.json --dump " + std::to_string(zero - 1) + ":zero.json --dump " +
                  std::to_string(next) + ":back.json"),
              0)
        << errors;
    EXPECT_EQ(DumpValue("four.json", "slot"), "4");
    EXPECT_EQ(DumpValue("zero.json", "slot"), "0");
    EXPECT_EQ(DumpValue("back.json", "slot"), "4");
    EXPECT_EQ(DumpValue("back.json", "menu_open"), "true");
    EXPECT_EQ(DumpValue("back.json", "menu_line"), "2");
}

// The volume steps by 2 with the menu's repeat, as every other value does: a
// tap once, a button held for a second once at once and again each 150 ms
// (6 or 7 steps, with the phase of the menu's looks at the buttons).
TEST_F(MainMenu, HeldRightOrLeftStepsTheVolumeWithTheMenusRepeat)
{
    std::string presses = Presses({"UP", "UP", "UP", "UP", "UP"}, 10);
    const long tap = next, held = tap + 30, back = held + 80, end = back + 80;
    presses += " --button " + std::to_string(tap) + ":RIGHT:2 --button " + std::to_string(held) +
               ":RIGHT:60 --button " + std::to_string(back) + ":LEFT:60";
    ASSERT_EQ(Run("--menu --frames " + std::to_string(end) + presses + " --dump " + std::to_string(tap) +
                  ":before.json --dump " + std::to_string(held - 1) + ":tap.json --dump " +
                  std::to_string(back - 1) + ":held.json --dump " + std::to_string(end) + ":back.json"),
              0)
        << errors;
    EXPECT_EQ(DumpValue("before.json", "menu_line"), "1");
    EXPECT_EQ(DumpValue("before.json", "volume"), "50");
    EXPECT_EQ(DumpValue("tap.json", "volume"), "52");
    const int raised = std::stoi(DumpValue("held.json", "volume"));
    EXPECT_GE(raised, 52 + 12);
    EXPECT_LE(raised, 52 + 14);
    const int lowered = std::stoi(DumpValue("back.json", "volume"));
    EXPECT_GE(lowered, raised - 14);
    EXPECT_LE(lowered, raised - 12);
}

TEST_F(MainMenu, AAndBTogetherDoNothing)
{
    std::string presses = Presses({"UP", "UP", "UP", "A+B"}, 10);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 80) + presses + " --dump " + std::to_string(next + 70) +
                  ":after.json"),
              0)
        << errors;
    EXPECT_FALSE(FileExists(dir / "home/save/sav_default_0.img"));
    EXPECT_EQ(DumpValue("after.json", "menu_open"), "true");
    EXPECT_EQ(DumpValue("after.json", "menu_line"), "3");
}

TEST_F(MainMenu, ExitAsksForBAndAGoesBackToTheSameLine)
{
    std::string to_exit = Presses({"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"}, 10);
    long asked = next;
    std::string cancel = Presses({"A"}, asked);
    long cancelled = next;
    std::string quit = Presses({"A", "B"}, cancelled);
    long quit_at = next;
    ASSERT_EQ(Run("--menu --frames 1000" + to_exit + cancel + quit + " --screen " + std::to_string(asked - 2) +
                  ":asked.png --dump " + std::to_string(cancelled - 2) + ":cancelled.json --dump 900:never.json"),
              0)
        << errors;
    ExpectScreen("asked.png", "main_menu_exit_confirmation");
    EXPECT_EQ(DumpValue("cancelled.json", "menu_open"), "true");
    EXPECT_EQ(DumpValue("cancelled.json", "menu_line"), "15");
    // B ended the program with status 0 long before tick 900.
    EXPECT_LT(quit_at, 900);
    EXPECT_FALSE(FileExists(dir / "never.json"));
}

// B on "press B to confirm !" ends the run at the tick it is seen: what was
// due before is written, the sound up to then included, nothing after, and
// the status is 0.
TEST_F(MainMenu, ExitEndsTheRunAtOnceWithTheOutputsUpToThen)
{
    std::string to_exit = Presses({"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"}, 10);
    const long asked = next;
    std::string quit = Presses({"B"}, asked);
    ASSERT_EQ(Run("--menu --frames 1000 --audio sound.wav" + to_exit + quit + " --dump " +
                  std::to_string(asked - 1) + ":before.json --dump " + std::to_string(asked + 10) +
                  ":after.json"),
              0)
        << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(DumpValue("before.json", "menu_line"), "15");
    EXPECT_FALSE(FileExists(dir / "after.json"));
    // B is seen within 100 ms of its press.
    const size_t bytes = ReadBytes(dir / "sound.wav").size();
    EXPECT_GE(bytes, 44u + size_t(asked) * 735u * 2u);
    EXPECT_LE(bytes, 44u + size_t(asked + 7) * 735u * 2u);
}

// The demo cartridge is started, then RTRIGGER in the menu resets the
// console, which shows its title screen with the cartridge's entry again.
TEST_F(MainMenu, RTriggerResetsTheConsole)
{
    const std::string demo = " --cart " + kDemo + " --key 80:1";
    std::string reset = Presses({"SELECT", "RTRIGGER"}, 150);
    ASSERT_EQ(Run("--frames 400" + demo + reset + " --dump-vram 400:reset.bin --dump 400:reset.json"), 0) << errors;
    ASSERT_EQ(Run("--frames 400" + demo + Presses({"SELECT", "Y"}, 150) + " --dump-vram 400:kept.bin"), 0) << errors;
    auto title_shown = [this](const char* file) {
        Bytes vram = ReadBytes(dir / file);
        return std::string(vram.begin(), vram.begin() + std::min<size_t>(vram.size(), 0x300))
                   .find("PRESS 1 FOR ZEMBRA DEMO") != std::string::npos;
    };
    EXPECT_TRUE(title_shown("reset.bin"));
    EXPECT_FALSE(title_shown("kept.bin"));
    EXPECT_EQ(DumpValue("reset.json", "menu_open"), "false");
}

// "Save Screenshot" leaves the menu, and the frame presenter takes the
// console picture on the tenth frame it shows after that. The demo's sprite
// screen moves on every frame, so only that one frame matches.
TEST_F(MainMenu, SaveScreenshotIsTakenOnTheTenthFrameAfterLeaving)
{
    const std::string sprites = " --cart " + kDemo + " --key 80:1 --key 150:5";
    std::string presses = Presses({"SELECT", "UP", "UP", "UP", "UP", "UP", "UP", "A"}, 200);
    const long pressed = next - 16, last = next + 30;
    std::string outputs;
    for (long tick = pressed; tick <= last; ++tick)
        outputs += " --dump " + std::to_string(tick) + ":" + std::to_string(tick) + ".json --screenshot " +
                   std::to_string(tick) + ":" + std::to_string(tick) + ".png";
    ASSERT_EQ(Run("--frames " + std::to_string(last) + sprites + presses + outputs), 0) << errors;

    long first_frame = 0;  // the first tick with the console running again
    for (long tick = pressed; tick <= last && !first_frame; ++tick)
        if (DumpValue(std::to_string(tick) + ".json", "menu_open") == "false")
            first_frame = tick;
    ASSERT_NE(first_frame, 0);
    ASSERT_LE(first_frame + 10, last);
    Bytes shot = ReadBytes(dir / "home/scr/screenshot_0.png");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot, ReadBytes(dir / (std::to_string(first_frame + 9) + ".png")));
    EXPECT_NE(shot, ReadBytes(dir / (std::to_string(first_frame + 8) + ".png")));
    EXPECT_NE(shot, ReadBytes(dir / (std::to_string(first_frame + 10) + ".png")));
    EXPECT_EQ(DumpValue(std::to_string(last) + ".json", "screenshot"), "1");
}

// A new run numbers its screenshots on from the newest one in scr/, so an
// earlier run's pictures are not written over before the ten go round.
TEST_F(MainMenu, ScreenshotNumbersGoOnFromTheNewestPicture)
{
    struct Case {
        std::vector<int> oldest_first;  // screenshot_N.png in scr/, each newer than the one before
        const char* next;
    };
    const Case cases[] = {
        {{}, "0"},
        {{0, 1}, "2"},
        {{4, 5, 6, 7, 8, 9, 0, 1, 2, 3}, "4"},
        {{0, 9}, "0"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir / "home/scr");
        std::filesystem::create_directory(dir / "home/scr");
        auto time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (int number : c.oldest_first) {
            const std::string picture = dir / ("home/scr/screenshot_" + std::to_string(number) + ".png");
            ASSERT_TRUE(WriteBytes(picture, Bytes{1}));
            std::filesystem::last_write_time(picture, time += std::chrono::seconds(1));
        }
        ASSERT_EQ(Run("--frames 2 --dump 1:start.json"), 0) << errors;
        EXPECT_EQ(DumpValue("start.json", "screenshot"), c.next) << c.oldest_first.size() << " pictures";
    }
}

// The menu clears the console picture when it is left: the whole picture
// comes back, not only the lines that change afterwards. The demo's joystick
// screen stands still but for its sprite, so it looks the same before the menu
// and after, in the console picture, on the display and in a slot thumbnail.
TEST_F(MainMenu, LeavingTheMenuShowsTheWholeConsolePictureAgain)
{
    const std::string joystick = " --cart " + kDemo + " --key 80:1 --key 150:6";
    std::string presses = Presses({"SELECT", "SELECT", "SELECT", "UP", "UP", "UP", "A"}, 250, 20);
    ASSERT_EQ(Run("--frames " + std::to_string(next + 30) + joystick + presses +
                  " --screenshot 240:before.png --screen 240:before_screen.png --screenshot 285:after.png"
                  " --screen 285:after_screen.png"),
              0)
        << errors;
    EXPECT_TRUE(ReadBytes(dir / "after.png") == ReadBytes(dir / "before.png"));
    EXPECT_TRUE(ReadBytes(dir / "after_screen.png") == ReadBytes(dir / "before_screen.png"));
    // The thumbnail saved on the second opening is of that picture too: not
    // mostly black.
    Picture thumbnail;
    ASSERT_TRUE(ReadPicture(dir / "home/save/sav_demo_0.png", thumbnail));
    int black = 0;
    for (int row = 0; row < thumbnail.height; ++row)
        for (int col = 0; col < thumbnail.width; ++col) {
            const uint8_t* p = thumbnail.At(col, row);
            black += p[0] == 0 && p[1] == 0 && p[2] == 0;
        }
    EXPECT_LT(black, thumbnail.width * thumbnail.height / 4);
}

TEST_F(MainMenu, ShowsTheFirst23CharactersOfALongGameName)
{
    const std::string name = "A_forty_character_game_name_for_the_menu";
    ASSERT_EQ(name.size(), 40u);
    ASSERT_TRUE(WriteBytes(dir / name + ".ctg", ReadBytes(kDemo)));
    ASSERT_EQ(Run("--cart " + name + ".ctg --menu --frames 12 --screen 10:name.png --dump 10:name.json"), 0)
        << errors;
    EXPECT_EQ(DumpValue("name.json", "game"), "\"" + name + "\"");
    ExpectScreen("name.png", "main_menu_long_game_name");
}

TEST_F(MainMenu, BackToTI99RunsTheConsoleAgain)
{
    std::string presses = Presses({"SELECT", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"}, 60);
    ASSERT_EQ(Run("--frames " + std::to_string(next + 60) + presses + " --dump " + std::to_string(next - 2) +
                  ":menu.json --dump " + std::to_string(next + 60) + ":after.json"),
              0)
        << errors;
    EXPECT_EQ(DumpValue("menu.json", "menu_line"), "13");
    EXPECT_EQ(DumpValue("after.json", "menu_open"), "false");
    EXPECT_GT(std::stoul(DumpValue("after.json", "clocks")), std::stoul(DumpValue("menu.json", "clocks")));
}

}  // namespace
