// The comment editor through zembra-run: opened from the main menu's comment
// line (line 7), typed on with the face buttons and the on-screen keyboard,
// saved with SELECT.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/menu_run_fixture.h"

namespace {

class TextEditor : public MenuRunTest {
protected:
    std::string Comment() const { return Text("home/txt/default.txt"); }
};

// On the keyboard's first set, UP+RIGHT holds the group "! g h i": B types
// "h" and A types "i".
TEST_F(TextEditor, TypedCommentIsSavedWithCrLf)
{
    std::string presses = Presses({"DOWN", "A", "START", "UP+RIGHT+B", "UP+RIGHT+A", "START", "A", "B", "START",
                                   "UP+RIGHT+A", "START", "SELECT"},
                                  10, 20);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 30) + presses + " --dump " + std::to_string(next + 20) +
                  ":state.json"),
              0)
        << errors;
    EXPECT_EQ(Comment(), "HI \r\nI\r\n");  // the keyboard opens on the capitals
    EXPECT_EQ(DumpValue("state.json", "menu_open"), "true");
    EXPECT_EQ(DumpValue("state.json", "menu_line"), "7");
}

TEST_F(TextEditor, ASelectionIsDrawnInverted)
{
    std::string presses = Presses({"DOWN", "A", "START", "UP+RIGHT+B", "UP+RIGHT+A", "UP+RIGHT+B", "UP+RIGHT+A",
                                   "START", "RTRIGGER+SELECT", "LEFT", "LEFT", "LEFT"},
                                  10, 20);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 30) + presses + " --screen " +
                  std::to_string(next + 20) + ":selection.png"),
              0)
        << errors;
    ExpectScreen("selection.png", "text_editor_selection");
}

TEST_F(TextEditor, DeletingEverythingRemovesTheFileAndTheMenuOffersANewComment)
{
    const std::string text = "ab\r\n";
    ASSERT_TRUE(WriteBytes(dir / "home/txt/default.txt", Bytes(text.begin(), text.end())));
    // "View comment", then to the line end, two backspaces and SELECT.
    std::string presses = Presses({"DOWN", "A", "LTRIGGER+RIGHT", "X", "X", "SELECT"}, 10, 20);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 30) + presses + " --screen " +
                  std::to_string(next + 20) + ":after.png"),
              0)
        << errors;
    EXPECT_EQ(ReadBytes(dir / "home/txt/default.txt").size(), 0u);
    struct stat info;
    EXPECT_NE(stat((dir / "home/txt/default.txt").c_str(), &info), 0);
    // The comment line (y 125) reads "New comment" again, as in a menu that
    // never had a comment file.
    std::remove((dir / "home/txt/default.txt").c_str());
    std::string down = Presses({"DOWN"}, 10);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 22) + down + " --screen " + std::to_string(next + 20) +
                  ":start.png"),
              0)
        << errors;
    Picture now, start;
    ASSERT_TRUE(ReadPicture(dir / "after.png", now));
    ASSERT_TRUE(ReadPicture(dir / "start.png", start));
    for (int y = 125; y < 135; ++y)
        for (int x = 10; x < 100; ++x)
            ASSERT_EQ(0, std::memcmp(now.At(x, y), start.At(x, y), 3)) << x << "," << y;
}

// A comment that cannot be written (here its name is taken by a folder) is
// said so, and the editor stays open with the text as it was typed.
TEST_F(TextEditor, ACommentThatCannotBeWrittenIsSaidSoAndStaysInTheEditor)
{
    std::filesystem::create_directories(dir / "home/txt/default.txt");
    // "New comment", two spaces typed, SELECT; later, one more space.
    std::string presses = Presses({"DOWN", "A", "A", "A", "SELECT"}, 10, 20);
    const long failed = next - 20 + 10, later = next + 80;
    presses += " --button " + std::to_string(later) + ":A:2";
    ASSERT_EQ(Run("--menu --frames " + std::to_string(later + 20) + presses + " --screen " +
                  std::to_string(failed) + ":failed.png --screen " + std::to_string(later + 10) + ":later.png"),
              0)
        << errors;
    ExpectScreen("failed.png", "text_editor_cannot_save");
    ExpectScreen("later.png", "text_editor_kept_after_failure");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "home/txt/default.txt"));
}

// A comment typed for the demo cartridge is the file requester's preview
// line when the demo is highlighted there.
TEST_F(TextEditor, TheSavedCommentIsTheRequestersPreviewOfItsGame)
{
    ASSERT_EQ(mkdir((dir / "cartridges").c_str(), 0777), 0);
    ASSERT_TRUE(WriteBytes(dir / "cartridges/demo.ctg", ReadBytes(kDemo)));
    std::string type = Presses({"DOWN", "A", "START", "UP+RIGHT+B", "UP+RIGHT+A", "START", "SELECT"}, 10, 20);
    std::string open = Presses({"UP", "A", "DOWN"}, next + 20);
    ASSERT_EQ(Run("--cart cartridges/demo.ctg --menu --frames " + std::to_string(next + 22) + type + open +
                  " --screen " + std::to_string(next + 20) + ":preview.png"),
              0)
        << errors;
    EXPECT_EQ(Text("home/txt/demo.txt"), "HI\r\n");
    // " HI " in yellow at (10, 230).
    EXPECT_GT(PixelsOfColour("preview.png", 0, 230, 320, 10, 255, 255, 0), 10);
}

}  // namespace
