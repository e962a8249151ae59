// The help viewer through zembra-run, opened from the main menu's "Help"
// line: its first page, scrolling, and the text without a help file. Pages
// are compared with the first page of a help file that starts where the
// scrolled one should.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/menu_run_fixture.h"

namespace {

class HelpViewer : public MenuRunTest {
protected:
    // A help file of lines "line FIRST" .. "line LAST".
    void WriteHelp(int first, int last)
    {
        std::string text;
        for (int n = first; n <= last; ++n)
            text += "line " + std::to_string(n) + (n % 3 ? "\n" : "\r\n");
        ASSERT_TRUE(WriteBytes(dir / "help.txt", Bytes(text.begin(), text.end())));
    }

    // Opens the help from the main menu, presses `buttons` in the viewer and
    // takes the screen as `file`; then SELECT goes back to the menu.
    void ShowHelp(const std::vector<const char*>& buttons, const std::string& file, const std::string& extra = "")
    {
        std::string open = Presses({"UP", "A"}, 10);
        std::string in_viewer = Presses(buttons, next);
        long shown = next;
        std::string leave = Presses({"SELECT"}, shown + 2);
        ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 5) + open + in_viewer + " --screen " +
                      std::to_string(shown) + ":" + file + leave + " --dump " + std::to_string(next + 5) +
                      ":left.json" + extra),
                  0)
            << errors;
        EXPECT_EQ(DumpValue("left.json", "menu_open"), "true");
        EXPECT_EQ(DumpValue("left.json", "menu_line"), "5");
    }

    void ExpectSameScreen(const std::string& a, const std::string& b)
    {
        Bytes first = ReadBytes(dir / a);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, ReadBytes(dir / b)) << a << " and " << b;
    }
};

TEST_F(HelpViewer, ShowsTheFirstPage)
{
    WriteHelp(1, 30);
    ShowHelp({}, "first.png");
    ExpectScreen("first.png", "help_viewer_first_page");
}

struct Scroll {
    const char* name;
    int lines;  // of the help file
    std::vector<const char*> buttons;
    int top;    // the line then shown first
};

void PrintTo(const Scroll& s, std::ostream* os)
{
    *os << s.name;
}

class HelpViewerScroll : public HelpViewer, public ::testing::WithParamInterface<Scroll> {};

// RIGHT pages down only while a whole further page is there; LEFT pages up to
// the first line; UP and DOWN move by one line and stop at the ends.
const Scroll scrolls[] = {
    {"RightOf30Lines", 30, {"RIGHT"}, 25},
    {"RightOf25LinesStays", 25, {"RIGHT"}, 1},
    {"RightRightLeft", 60, {"RIGHT", "RIGHT", "LEFT"}, 25},
    {"LeftFromLine4", 60, {"DOWN", "DOWN", "DOWN", "LEFT"}, 1},
    {"DownTwice", 30, {"DOWN", "DOWN"}, 3},
    {"UpAtTheTop", 30, {"UP"}, 1},
    {"DownAtTheEnd", 2, {"DOWN", "DOWN"}, 2},
};

TEST_P(HelpViewerScroll, ShowsThePageItScrolledTo)
{
    const Scroll& s = GetParam();
    WriteHelp(1, s.lines);
    ShowHelp(s.buttons, "scrolled.png");
    WriteHelp(s.top, s.lines);
    ShowHelp({}, "expected.png");
    ExpectSameScreen("scrolled.png", "expected.png");
}

INSTANTIATE_TEST_SUITE_P(Presses, HelpViewerScroll, ::testing::ValuesIn(scrolls),
                         [](const ::testing::TestParamInfo<Scroll>& info) { return std::string(info.param.name); });

TEST_F(HelpViewer, WithoutAHelpFileSaysSo)
{
    // No help text anywhere: only the build's skins, in the working
    // directory, and no data folder after the program's own places.
    ASSERT_EQ(symlink(ZEMBRA_PICTURES "/graphics", (dir / "graphics").c_str()), 0);
    ShowHelp({}, "missing.png", " --data " + (dir / "nothing"));
    const std::string line = "no help file found !\n";
    ASSERT_TRUE(WriteBytes(dir / "help.txt", Bytes(line.begin(), line.end())));
    ShowHelp({}, "expected.png");
    ExpectSameScreen("missing.png", "expected.png");
}

}  // namespace
