// Every screen of the shell, left alone, sleeps between its looks at the
// buttons instead of keeping the handheld's processor busy. In zembra-run a
// menu's clock moves a millisecond with every reading and by the length of
// every sleep, so a screen that reads without sleeping reads a thousand
// times a second of that clock, one that sleeps a millisecond five hundred.
// Each screen is opened from the main menu and counted over two idle
// seconds (--dump's button_reads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/menu_run_fixture.h"

namespace {

struct IdleCase {
    const char* name;
    std::vector<const char*> presses;  // from the main menu on "Load Cartridge"
};

const IdleCase kScreens[] = {
    {"MainMenu", {}},
    {"SettingsMenu", {"LTRIGGER"}},
    {"JoystickMenu", {"DOWN", "DOWN", "DOWN", "DOWN", "A"}},
    {"CheatMenu", {"DOWN", "DOWN", "A"}},
    {"CheatImport", {"DOWN", "DOWN", "A", "UP", "UP", "UP", "A"}},
    {"KeyboardMenu", {"DOWN", "DOWN", "DOWN", "A"}},
    {"DisksMenu", {"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"}},
    {"KeyboardMenuWithTheKeyboard", {"DOWN", "DOWN", "DOWN", "A", "START"}},
    {"FileRequester", {"A"}},
    {"FileRequesterWithTheKeyboard", {"A", "START"}},
    {"FileRequesterDeletePrompt", {"A", "DOWN", "RTRIGGER"}},
    {"CommentEditor", {"DOWN", "A"}},
    {"CommentEditorWithTheKeyboard", {"DOWN", "A", "START"}},
    {"HelpViewer", {"UP", "A"}},
    {"ExitPrompt", {"UP", "UP", "UP", "UP", "UP", "UP", "UP", "A"}},
};

class IdleScreen : public MenuRunTest, public testing::WithParamInterface<IdleCase> {};

TEST_P(IdleScreen, ReadsTheButtonsAtMostAHundredTimesASecond)
{
    ASSERT_EQ(mkdir((dir / "cartridges").c_str(), 0777), 0);
    ASSERT_TRUE(WriteBytes(dir / "cartridges/game.ctg", ReadBytes(kDemo)));
    std::string presses = Presses(GetParam().presses, 10);
    // The last press is let go and its screen drawn well before the count.
    const long from = next + 30, to = from + 120;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(to) + presses + " --dump " + std::to_string(from) +
                  ":from.json --dump " + std::to_string(to) + ":to.json"),
              0)
        << errors;
    EXPECT_EQ(DumpValue("to.json", "menu_open"), "true");
    const long reads = std::stol(DumpValue("to.json", "button_reads")) -
                       std::stol(DumpValue("from.json", "button_reads"));
    EXPECT_GT(reads, 0);
    EXPECT_LE(reads, 200);
}

INSTANTIATE_TEST_SUITE_P(Screens, IdleScreen, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

}  // namespace
