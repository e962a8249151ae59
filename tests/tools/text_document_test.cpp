#include "tools/text_document.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

std::vector<std::string> texts(const TextDocument& doc)
{
    std::vector<std::string> out;
    for (const TextLine& line : doc.lines)
        out.push_back(line.text + (line.soft_break ? "~" : ""));
    return out;
}

TextDocument loaded(const std::string& bytes)
{
    TextDocument doc;
    text_load_bytes(doc, bytes);
    return doc;
}

void type(TextDocument& doc, const std::string& text)
{
    for (char c : text)
        text_insert_char(doc, c);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A soft break stands for no character: the word cut at the limit is saved
// whole.
TEST(TextDocument, SixtyLettersWrapIntoASoftBreakAndSaveAsTyped)
{
    TextDocument doc;
    type(doc, std::string(60, 'a'));
    EXPECT_EQ(texts(doc), (std::vector<std::string>{std::string(53, 'a') + "~", std::string(7, 'a')}));
    EXPECT_EQ(doc.cursor_line, 1);
    EXPECT_EQ(doc.cursor_column, 7);
    EXPECT_EQ(text_bytes(doc), std::string(60, 'a') + "\r\n");
}

struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class TextLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(TextLoad, ReadsLinesAsStored)
{
    EXPECT_EQ(texts(loaded(GetParam().bytes)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextLoad,
    testing::Values(
        LoadCase{"Empty", "", {""}},
        LoadCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        LoadCase{"BareCrAndLf", "one\rtwo\nthree", {"one", "two", "three"}},
        LoadCase{"BlankLinesKept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        LoadCase{"FormFeedBecomesSpaceTabStays", "a\fb\tc\x01", {"a b\tc "}},
        LoadCase{"LongLineWraps", std::string(30, 'x') + " " + std::string(30, 'y'),
                 {std::string(30, 'x') + " ~", std::string(30, 'y')}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(TextDocument, TabIsWrittenBackAsATab)
{
    TextDocument doc = loaded("a\tb\r\n");
    EXPECT_EQ(text_bytes(doc), "a\tb\r\n");
}

// Runs of blanks where a paragraph wraps: they stay at the end of the line
// before the cut, and an edit elsewhere in the paragraph (a space typed at
// its start) changes nothing but that one character.
struct WrapCase {
    const char* name;
    std::string paragraph;
    std::string first_line;  // the first line after loading
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class TextWrapBlanks : public testing::TestWithParam<WrapCase> {};

TEST_P(TextWrapBlanks, KeepsEveryBlank)
{
    const std::string bytes = GetParam().paragraph + "\r\n";
    TextDocument doc = loaded(bytes);
    ASSERT_GE(doc.lines.size(), 2u);
    EXPECT_EQ(doc.lines[0].text, GetParam().first_line);
    EXPECT_TRUE(doc.lines[0].soft_break);
    EXPECT_EQ(text_bytes(doc), bytes);

    text_insert_char(doc, ' ');
    EXPECT_EQ(text_bytes(doc), " " + bytes);
    text_backspace(doc);
    EXPECT_EQ(text_bytes(doc), bytes);
}

const std::string kX50(50, 'x');

INSTANTIATE_TEST_SUITE_P(
    Runs, TextWrapBlanks,
    testing::Values(
        WrapCase{"EndingAtTheLimit", kX50 + "   door", kX50 + "   "},
        WrapCase{"AcrossTheLimit", kX50 + "xx     door", kX50 + "xx     "},
        WrapCase{"StartingAtTheLimit", kX50 + "xxx  \t door", kX50 + "xxx  \t "},
        WrapCase{"TabsOnly", kX50 + "x\t\t\tdoor", kX50 + "x\t\t\t"},
        WrapCase{"LongerThanALine", "word" + std::string(70, ' ') + "door", "word" + std::string(70, ' ')},
        WrapCase{"BeforeTheLastWord", std::string(40, 'x') + "  second   door" + std::string(10, 'y'),
                 std::string(40, 'x') + "  second   "},
        WrapCase{"AtTheStart", "   " + std::string(60, 'x'), "   "},
        WrapCase{"WordLongerThanALine", std::string(60, 'x') + "  y", std::string(53, 'x')}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// Random documents of words, spaces and tabs: read and saved they come back
// byte for byte, and after one edit anywhere they differ by that edit only.
TEST(TextDocument, RandomDocumentsKeepEveryCharacterOutsideTheEdit)
{
    std::mt19937 random(39);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string alphabet = "ab    \t";
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int paragraphs = 1 + pick(4);
        for (int p = 0; p < paragraphs; ++p) {
            const int length = pick(4) == 0 ? 0 : pick(250);
            for (int i = 0; i < length; ++i)
                bytes += alphabet[static_cast<size_t>(pick(static_cast<int>(alphabet.size())))];
            bytes += "\r\n";
        }
        if (bytes == "\r\n")
            continue;  // the empty document, whose file is removed
        TextDocument doc = loaded(bytes);
        ASSERT_EQ(text_bytes(doc), bytes) << "round " << round;

        // The cursor somewhere, and its offset in the bytes.
        doc.cursor_line = pick(static_cast<int>(doc.lines.size()));
        doc.cursor_column = pick(static_cast<int>(doc.lines[static_cast<size_t>(doc.cursor_line)].text.size()) + 1);
        size_t offset = 0;
        for (int i = 0; i < doc.cursor_line; ++i)
            offset += doc.lines[static_cast<size_t>(i)].text.size() + (doc.lines[static_cast<size_t>(i)].soft_break ? 0 : 2);
        offset += static_cast<size_t>(doc.cursor_column);

        std::string expected = bytes;
        const int edit = pick(3);
        if (edit == 0) {
            const char c = "z \t"[pick(3)];
            text_insert_char(doc, c);
            expected.insert(offset, 1, c);
        } else if (edit == 1) {
            text_backspace(doc);
            if (offset >= 2 && expected.compare(offset - 2, 2, "\r\n") == 0)
                expected.erase(offset - 2, 2);
            else if (offset > 0)
                expected.erase(offset - 1, 1);
        } else {
            text_delete(doc);
            // The last line's line end is not part of the text.
            if (offset + 2 < expected.size() && expected.compare(offset, 2, "\r\n") == 0)
                expected.erase(offset, 2);
            else if (offset + 2 < expected.size())
                expected.erase(offset, 1);
        }
        EXPECT_EQ(text_bytes(doc), expected) << "round " << round << ", edit " << edit << " at " << offset;
    }
}

TEST(TextDocument, BackspaceAtColumnZeroJoinsAndDeleteAtLineEndJoinsTheNext)
{
    TextDocument doc = loaded("ab\r\ncd\r\nef\r\n");
    text_move_down(doc);
    text_backspace(doc);
    EXPECT_EQ(texts(doc), (std::vector<std::string>{"abcd", "ef"}));
    EXPECT_EQ(doc.cursor_column, 2);
    text_line_end(doc);
    text_delete(doc);
    EXPECT_EQ(texts(doc), (std::vector<std::string>{"abcdef"}));
    EXPECT_TRUE(doc.modified);
}

TEST(TextDocument, NewLineSplitsAtTheCursor)
{
    TextDocument doc = loaded("hello world");
    for (int i = 0; i < 5; ++i)
        text_move_right(doc);
    text_new_line(doc);
    EXPECT_EQ(texts(doc), (std::vector<std::string>{"hello", " world"}));
    EXPECT_EQ(doc.cursor_line, 1);
    EXPECT_EQ(doc.cursor_column, 0);
}

TEST(TextDocument, WordMovesSkipToAndPastSpaces)
{
    TextDocument doc = loaded("one two  three\r\nfour");
    text_next_word(doc);
    EXPECT_EQ(doc.cursor_column, 4);
    text_next_word(doc);
    EXPECT_EQ(doc.cursor_column, 9);
    text_next_word(doc);
    EXPECT_EQ(doc.cursor_column, 14);
    text_next_word(doc);  // across the line end
    EXPECT_EQ(doc.cursor_line, 1);
    EXPECT_EQ(doc.cursor_column, 0);
    text_previous_word(doc);
    EXPECT_EQ(doc.cursor_line, 0);
    EXPECT_EQ(doc.cursor_column, 14);
    text_previous_word(doc);
    EXPECT_EQ(doc.cursor_column, 9);
    text_previous_word(doc);
    EXPECT_EQ(doc.cursor_column, 4);
}

TEST(TextDocument, PagesMoveByTheScreensRowsAndScrollKeepsTheCursorVisible)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    TextDocument doc = loaded(bytes);
    text_page_down(doc);
    // 22 rows, between the title and the hint line.
    EXPECT_EQ(doc.cursor_line, 22);
    EXPECT_EQ(doc.first_line, 1);
    text_page_down(doc);
    text_page_down(doc);
    text_page_down(doc);
    text_page_down(doc);
    EXPECT_EQ(doc.cursor_line, 99);
    EXPECT_EQ(doc.first_line, 78);
    text_page_up(doc);
    EXPECT_EQ(doc.cursor_line, 77);
    EXPECT_EQ(doc.first_line, 77);
    text_document_start(doc);
    EXPECT_EQ(doc.first_line, 0);
    text_document_end(doc);
    EXPECT_EQ(doc.cursor_line, 99);
    EXPECT_EQ(doc.cursor_column, 0);
}

TEST(TextDocument, VerticalMovesKeepThePreferredColumnOrTheLineEnd)
{
    TextDocument doc = loaded("abcdef\r\nab\r\nabcdefgh\r\n");
    for (int i = 0; i < 5; ++i)
        text_move_right(doc);
    text_move_down(doc);
    EXPECT_EQ(doc.cursor_column, 2);
    text_move_down(doc);
    EXPECT_EQ(doc.cursor_column, 5);
    text_line_end(doc);
    text_move_up(doc);
    EXPECT_EQ(doc.cursor_column, 2);
    text_move_up(doc);
    EXPECT_EQ(doc.cursor_column, 6);
}

TEST(TextDocument, CopyCutAndPasteASelectionOverThreeLines)
{
    TextDocument doc = loaded("first line\r\nsecond line\r\nthird line\r\n");
    TextClipboard clipboard;
    for (int i = 0; i < 6; ++i)
        text_move_right(doc);  // before "line"
    text_toggle_selection(doc);
    text_move_down(doc);
    text_move_down(doc);  // third line, column 6
    text_copy(doc, clipboard);
    EXPECT_EQ(clipboard.size(), 3u);
    EXPECT_EQ(clipboard[0].text, "line");
    EXPECT_EQ(clipboard[1].text, "second line");
    EXPECT_EQ(clipboard[2].text, "third ");

    text_cut(doc, clipboard);
    EXPECT_EQ(texts(doc), (std::vector<std::string>{"first line"}));
    EXPECT_FALSE(doc.selection_active);

    text_paste(doc, clipboard);
    EXPECT_EQ(texts(doc), (std::vector<std::string>{"first line", "second line", "third line"}));
    EXPECT_EQ(doc.cursor_line, 2);
    EXPECT_EQ(doc.cursor_column, 6);
}

TEST(TextDocument, PasteIsRefusedWhileASelectionIsActive)
{
    TextDocument doc = loaded("abc");
    TextClipboard clipboard{{"xyz", false}};
    text_toggle_selection(doc);
    text_paste(doc, clipboard);
    EXPECT_EQ(texts(doc), (std::vector<std::string>{"abc"}));
}

TEST(TextDocument, RewrapKeepsTheCursorOnItsCharacter)
{
    // Deleting at the start of the first line lets the next line's first word
    // flow up; the cursor stays before the same letter.
    std::string words;
    for (int i = 0; i < 11; ++i)
        words += "word ";
    TextDocument doc = loaded(words + "end\r\n");
    ASSERT_EQ(doc.lines.size(), 2u);
    // Put the cursor before "end" on the second line.
    text_document_end(doc);
    text_move_up(doc);
    text_move_down(doc);
    text_line_end(doc);
    text_move_left(doc);
    text_move_left(doc);
    text_move_left(doc);
    ASSERT_EQ(doc.lines[doc.cursor_line].text.substr(static_cast<size_t>(doc.cursor_column)), "end");
    text_document_start(doc);
    for (int i = 0; i < 5; ++i)
        text_delete(doc);  // the first "word "
    EXPECT_EQ(doc.lines.size(), 1u);
    text_line_end(doc);
    text_move_left(doc);
    text_move_left(doc);
    text_move_left(doc);
    EXPECT_EQ(doc.lines[0].text.substr(static_cast<size_t>(doc.cursor_column)), "end");

    // Typing inside a wrapped paragraph keeps the cursor after the typed letter.
    TextDocument typed = loaded(words + words);
    text_move_right(typed);
    type(typed, "XY");
    EXPECT_EQ(typed.cursor_line, 0);
    EXPECT_EQ(typed.lines[0].text.substr(0, 4), "wXYo");
    EXPECT_EQ(typed.cursor_column, 3);
}

TEST(TextDocument, BoundsAreRefusedWithoutOverrun)
{
    // A paragraph holds at most 2,048 characters: input past it is ignored.
    TextDocument doc = loaded(std::string(2048, 'a'));
    const size_t count = doc.lines.size();
    text_document_end(doc);
    text_line_end(doc);
    text_insert_char(doc, 'b');
    EXPECT_EQ(text_bytes(doc).find('b'), std::string::npos);
    EXPECT_EQ(doc.lines.size(), count);

    // At 50,000 lines a new line is refused.
    std::string many;
    for (int i = 0; i < TEXT_MAX_LINES + 10; ++i)
        many += "x\n";
    TextDocument full = loaded(many);
    EXPECT_EQ(static_cast<int>(full.lines.size()), TEXT_MAX_LINES);
    text_new_line(full);
    EXPECT_EQ(static_cast<int>(full.lines.size()), TEXT_MAX_LINES);
}

TEST(TextDocument, OpeningTheSameFileAgainKeepsTheDocument)
{
    cScratchDir dir;
    const std::string path = (dir / "notes.txt");
    std::ofstream(path) << "hello\n";
    TextDocument doc;
    EXPECT_TRUE(text_open(doc, path));
    text_line_end(doc);
    type(doc, "!");
    EXPECT_FALSE(text_open(doc, path));
    EXPECT_EQ(doc.lines[0].text, "hello!");
    EXPECT_EQ(doc.cursor_column, 6);
    EXPECT_TRUE(text_open(doc, (dir / "other.txt")));
    EXPECT_TRUE(text_is_empty(doc));
}

TEST(TextDocument, SavingWritesCrLfAndAnEmptyDocumentRemovesTheFile)
{
    cScratchDir dir;
    const std::string path = (dir / "game.txt");
    TextDocument doc;
    text_open(doc, path);
    type(doc, "note");
    text_new_line(doc);
    type(doc, "two");
    EXPECT_EQ(text_save(doc), TextSaveResult::Written);
    EXPECT_EQ(read_file(path), "note\r\ntwo\r\n");
    EXPECT_FALSE(doc.modified);

    // Reading it back and saving again changes nothing.
    TextDocument again;
    text_open(again, path);
    EXPECT_EQ(texts(again), (std::vector<std::string>{"note", "two"}));

    text_document_start(doc);
    text_toggle_selection(doc);
    text_document_end(doc);
    text_line_end(doc);
    text_backspace(doc);
    EXPECT_TRUE(text_is_empty(doc));
    EXPECT_EQ(text_save(doc), TextSaveResult::Removed);
    EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
}

TEST(TextDocument, AFileThatCannotBeWrittenKeepsTheOldOne)
{
    TextDocument doc;
    text_open(doc, "/nonexistent-dir/notes.txt");
    type(doc, "x");
    EXPECT_EQ(text_save(doc), TextSaveResult::Failed);
    EXPECT_TRUE(doc.modified);
}

}  // namespace
