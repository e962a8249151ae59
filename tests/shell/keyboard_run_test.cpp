// The on-screen keyboard through zembra-run, as a user types on it: START
// over the running console, the face buttons with the directions held, the
// triggers for the other sets. A program of ours (key_echo) writes what it
// scans into video memory; the pictures show the keyboard over the free
// console's title screen.
#include <cstring>

#include "keyboard/onscreen_keyboard.h"
#include "support/key_echo.h"
#include "support/menu_run_fixture.h"

namespace {

// The 150 ms between two reads of the keyboard and the 300 ms a typed key
// is held, in ticks: a character is typed every 40 ticks, its buttons held
// for 12 so a read sees them.
constexpr long kCharacterTicks = 40;
constexpr long kHoldTicks = 12;
// The main menu the program starts in is left with Y; START opens the
// keyboard.
constexpr long kOpenTick = 30;

class KeyboardRun : public MenuRunTest {
protected:
    // --menu, Y out of the main menu, START: the keyboard is open from
    // tick kOpenTick + 10.
    std::string Opened() const
    {
        return " --menu --button 10:Y:2 --button " + std::to_string(kOpenTick) + ":START:3";
    }

    // One --button per character, kCharacterTicks apart from `first`.
    static std::string Typing(std::initializer_list<const char*> buttons, long first)
    {
        std::string options;
        long tick = first;
        for (const char* button : buttons) {
            options += " --button " + std::to_string(tick) + ":" + button + ":" + std::to_string(kHoldTicks);
            tick += kCharacterTicks;
        }
        return options;
    }

    bool MakeEchoConsole() { return MakeKeyEchoConsole(dir / "echo.ctg"); }
    std::string Echoed(const std::string& file) const { return KeyEchoText(dir / file); }

    // A copy of one of the build's skins in the working directory.
    bool UseOnlySkin(const std::string& skin, const std::string& as)
    {
        const std::string from = std::string(ZEMBRA_PICTURES) + "/graphics/" + skin + "/";
        mkdir((dir / "graphics").c_str(), 0777);
        mkdir((dir / ("graphics/" + as)).c_str(), 0777);
        for (const char* name : osk_picture_files) {
            if (!WriteBytes(dir / ("graphics/" + as + "/" + name), ReadBytes(from + name)))
                return false;
        }
        return true;
    }
};

TEST_F(KeyboardRun, TypesAWordAndADigitIntoTheRunningProgram)
{
    ASSERT_TRUE(MakeEchoConsole());
    const long first = kOpenTick + 20;
    // "G", "O" from the capitals it opens on, the numbers, "7", then START
    // closes the keyboard.
    const std::string typing = Typing({"UP+RIGHT+Y", "RIGHT+Y", "LTRIGGER", "DOWN+LEFT+A", "START"}, first);
    const long end = first + 5 * kCharacterTicks + 20;
    ASSERT_EQ(Run("--rom " + (dir / "echo.ctg") + Opened() + typing + " --frames " + std::to_string(end) +
                  " --dump-vram " + std::to_string(end) + ":vram.bin --dump " + std::to_string(end) + ":state.json"),
              0)
        << errors;
    EXPECT_EQ(Echoed("vram.bin"), "GO7");
    EXPECT_EQ(DumpValue("state.json", "menu_open"), "false");

    // Closed, the buttons are the mapping's again: A types "1".
    ASSERT_EQ(Run("--rom " + (dir / "echo.ctg") + Opened() + typing + " --button " + std::to_string(end) +
                  ":A:5 --frames " + std::to_string(end + 20) + " --dump-vram " + std::to_string(end + 20) +
                  ":after.bin"),
              0)
        << errors;
    EXPECT_EQ(Echoed("after.bin"), "GO71");
}

TEST_F(KeyboardRun, SelectFromTheKeyboardOpensTheMainMenu)
{
    const long select = kOpenTick + 20;
    ASSERT_EQ(Run(Opened() + " --button " + std::to_string(select) + ":SELECT:12 --frames " +
                  std::to_string(select + 30) + " --dump " + std::to_string(select + 30) + ":state.json"),
              0)
        << errors;
    EXPECT_EQ(DumpValue("state.json", "menu_open"), "true");
}

TEST_F(KeyboardRun, IsDrawnOverTheConsolePicture)
{
    // Opaque, in the default skin, the centre group selected.
    WriteBytes(dir / "home/set/default.set", Bytes{'v', 'o', 'r', 'l', 'e', 'k', '_', 't', 'r', 'a', 'n', 's', '=', '0', '\n'});
    ASSERT_EQ(Run(Opened() + " --frames 60 --screen 60:opaque.png"), 0) << errors;
    ExpectScreen("opaque.png", "keyboard_default_opaque");

    // The numbers with the group down and to the left held, in the only
    // skin there is, not named "default".
    ASSERT_TRUE(UseOnlySkin("contrast", "mine"));
    ASSERT_EQ(Run(Opened() + " --data " + (dir / "nothing") + " --button 50:LTRIGGER:12 --button 80:DOWN+LEFT:30 --frames 100 --screen 100:contrast.png"),
              0)
        << errors;
    ExpectScreen("contrast.png", "keyboard_contrast_numbers_group");
}

TEST_F(KeyboardRun, TheTransparentFormShowsOnlyItsPictureForTheCentreGroup)
{
    ASSERT_EQ(Run(Opened() + " --frames 60 --screen 60:transparent.png"), 0) << errors;
    ExpectScreen("transparent.png", "keyboard_default_transparent");
}

TEST_F(KeyboardRun, NoSkinAnywhereEndsTheProgram)
{
    struct stat status;
    if (stat("/opt/zembra/graphics", &status) == 0)
        GTEST_SKIP() << "this machine has installed skins";
    EXPECT_EQ(Run("--data " + (dir / "nothing") + " --frames 10"), 1);
    EXPECT_EQ(errors, "no keyboard skin in ./graphics/ directory !\n");
}

}  // namespace
