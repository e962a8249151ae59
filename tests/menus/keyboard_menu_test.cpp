// The keyboard menu through zembra-run, opened from the main menu's
// "Keyboard" line: entries stepped round their ends, an entry typed on the
// on-screen keyboard and what it then does while the console runs, the
// mapping file saved and loaded by a new run, the defaults put back, and Y
// leaving without putting the edit in force. What the mapping is, is read
// from the mapping file "Save Keyboard" writes.
#include <cstdio>
#include <cstring>

#include "support/key_echo.h"
#include "support/menu_run_fixture.h"

namespace {

// A message stays a second: the next press comes after it.
constexpr long kMessageTicks = 70;

class KeyboardMenuRun : public MenuRunTest {
protected:
    // From the main menu the program starts in: DOWN to "Keyboard", A.
    std::string Open(long first = 10) { return Presses({"DOWN", "DOWN", "DOWN", "A"}, first); }

    // The presses that take the highlight from "Load Keyboard" up to the
    // RTrigger line.
    std::string ToRTrigger() { return Presses({"UP", "UP", "UP", "UP", "UP"}, next); }

    // "Save Keyboard" from the RTrigger line (six lines down, one gap), and
    // the second of waiting for its message.
    std::string Save()
    {
        std::string presses = Presses({"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"}, next);
        next += kMessageTicks;
        return presses;
    }

    std::string Saved() const { return Text("home/kbd/default.kbd"); }

    // The line of the mapping file for a key, "" when missing.
    std::string Line(const std::string& key) const
    {
        std::string text = "\n" + Saved();
        size_t at = text.find("\n" + key + "=");
        if (at == std::string::npos)
            return "";
        size_t end = text.find('\n', at + 1);
        return text.substr(at + 1, end - at - 1);
    }

    int RunFor(const std::string& presses, long extra = 10)
    {
        return Run("--menu --frames " + std::to_string(next + extra) + presses);
    }

    bool MakeEchoConsole() { return MakeKeyEchoConsole(dir / "echo.ctg"); }
    std::string Echoed(const std::string& file) const { return KeyEchoText(dir / file); }
};

TEST_F(KeyboardMenuRun, EntriesRunFromRMappingToTheLastCommandAndRound)
{
    // RTRIGGER's standard entry is "R MAPPING" (-3): LEFT gives 121.
    std::string presses = Open();
    presses += ToRTrigger();
    presses += Presses({"LEFT"}, next);
    presses += Save();
    ASSERT_EQ(RunFor(presses), 0) << errors;
    EXPECT_EQ(Line("RTRIGGER"), "RTRIGGER=121");

    // From the defaults again, LEFT, then RIGHT: -3 again.
    ASSERT_EQ(std::remove((dir / "home/kbd/default.kbd").c_str()), 0);
    presses = Open();
    presses += ToRTrigger();
    presses += Presses({"LEFT", "RIGHT"}, next);
    presses += Save();
    ASSERT_EQ(RunFor(presses), 0) << errors;
    EXPECT_EQ(Line("RTRIGGER"), "RTRIGGER=-3");
    EXPECT_EQ(Line("L_RTRIGGER"), "L_RTRIGGER=-3");
}

TEST_F(KeyboardMenuRun, AnEntryTypedOnTheKeyboardIsWhatTheButtonTypesSavedAndLoadedByANewRun)
{
    ASSERT_TRUE(MakeEchoConsole());
    // START on the RTrigger line, "A" (up and left, Y) from the capitals it
    // opens on, START closes the keyboard, then "Save Keyboard", SELECT back
    // to the main menu, Y to the console, and RTRIGGER.
    std::string presses = Open();
    presses += ToRTrigger();
    presses += Presses({"START"}, next, 20);
    presses += Presses({"UP+LEFT+Y", "START"}, next, 20);
    presses += Save();
    presses += Presses({"SELECT", "Y", "RTRIGGER"}, next);
    ASSERT_EQ(Run("--rom " + (dir / "echo.ctg") + " --menu --frames " + std::to_string(next + 10) + presses +
                  " --dump-vram " + std::to_string(next + 10) + ":vram.bin"),
              0)
        << errors;
    EXPECT_EQ(Line("RTRIGGER"), "RTRIGGER=10");
    EXPECT_EQ(Echoed("vram.bin"), "A");

    // A new run reads the mapping file of the game at start. RTRIGGER holds
    // no layer any more: A pressed while it is held types "1", not the R_
    // layer's "4".
    next = 0;
    std::string again = Presses({"Y", "RTRIGGER", "RTRIGGER"}, 10, 20);
    again += " --button " + std::to_string(next) + ":RTRIGGER:30 --button " + std::to_string(next + 10) + ":A:5";
    next += 40;
    ASSERT_EQ(Run("--rom " + (dir / "echo.ctg") + " --menu --frames " + std::to_string(next + 10) + again +
                  " --dump-vram " + std::to_string(next + 10) + ":again.bin"),
              0)
        << errors;
    EXPECT_EQ(Echoed("again.bin"), "AAA1");
}

TEST_F(KeyboardMenuRun, LoadKeyboardReadsAMappingFileChosenInTheFileRequester)
{
    // The requester for mapping files starts in kbd/ of the working
    // directory: "..", then the file.
    ASSERT_EQ(mkdir((dir / "kbd").c_str(), 0777), 0);
    const std::string mine = "RTRIGGER=10\n";
    ASSERT_TRUE(WriteBytes(dir / "kbd/mine.kbd", Bytes(mine.begin(), mine.end())));
    std::string presses = Open();
    presses += Presses({"A", "DOWN", "A"}, next);  // "Load Keyboard", then the file
    next += kMessageTicks;
    presses += Presses({"DOWN", "A"}, next);  // "Save Keyboard"
    next += kMessageTicks;
    ASSERT_EQ(RunFor(presses), 0) << errors;
    EXPECT_EQ(Line("RTRIGGER"), "RTRIGGER=10");
    EXPECT_EQ(Line("R_A"), "R_A=4");  // the rest as by default
}

TEST_F(KeyboardMenuRun, ResetKeyboardPutsTheDefaultsBack)
{
    // The defaults: "Save Keyboard" is one line below "Load Keyboard".
    std::string first = Open();
    first += Presses({"DOWN", "A"}, next);
    next += kMessageTicks;
    ASSERT_EQ(RunFor(first), 0) << errors;
    const std::string defaults = Saved();
    ASSERT_FALSE(defaults.empty());

    // RTRIGGER changed and saved, then "Reset Keyboard" (three lines below
    // "Save Keyboard") and saved again.
    std::string presses = Open();
    presses += ToRTrigger();
    presses += Presses({"LEFT"}, next);
    presses += Save();
    presses += Presses({"DOWN", "DOWN", "A"}, next);
    next += kMessageTicks;
    presses += Presses({"UP", "UP", "A"}, next);
    next += kMessageTicks;
    ASSERT_EQ(RunFor(presses), 0) << errors;
    EXPECT_EQ(Saved(), defaults);
}

TEST_F(KeyboardMenuRun, YLeavesWithoutPuttingTheEditInForce)
{
    std::string first = Open();
    first += Presses({"DOWN", "A"}, next);
    next += kMessageTicks;
    ASSERT_EQ(RunFor(first), 0) << errors;
    const std::string defaults = Saved();
    ASSERT_FALSE(defaults.empty());

    // RTRIGGER changed, Y out, the menu again: it edits the mapping in force.
    std::string presses = Open();
    presses += ToRTrigger();
    presses += Presses({"LEFT", "Y"}, next);
    presses += Presses({"A"}, next + 10);
    presses += Save();
    ASSERT_EQ(std::remove((dir / "home/kbd/default.kbd").c_str()), 0);
    ASSERT_EQ(RunFor(presses), 0) << errors;
    EXPECT_EQ(Saved(), defaults);
}

}  // namespace
