// The text editor's document: lines with soft breaks made by word wrap, a
// cursor with its scroll position, a selection and a clipboard. Pure logic:
// drawing and buttons belong to the editor screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int TEXT_MAX_LINES = 50000;
// The longest paragraph (its lines joined); input past it is ignored.
constexpr int TEXT_MAX_LINE_LENGTH = 2048;
constexpr int TEXT_ROWS = 22;  // the screen between the editor's title and hint lines
constexpr int TEXT_COLUMNS = 53;
constexpr int TEXT_WRAP_WIDTH = 53;

struct TextLine {
    std::string text;
    // The line goes on in the next one: a break made by word wrap. It stands
    // for no character; the blanks where the line was cut end this line.
    bool soft_break = false;
};

struct TextPosition {
    int line = 0;
    int column = 0;
};

inline bool operator==(TextPosition a, TextPosition b) { return a.line == b.line && a.column == b.column; }
inline bool operator<(TextPosition a, TextPosition b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

struct TextDocument {
    std::vector<TextLine> lines{1};  // never empty
    int first_line = 0;
    int first_column = 0;
    int cursor_line = 0;
    int cursor_column = 0;
    int preferred_column = 0;
    bool at_line_end = false;
    bool cursor_moved = false;
    bool blink_on = true;
    uint32_t blink_time = 0;
    bool selection_active = false;
    TextPosition selection_start;  // the end fixed when the selection was switched on
    TextPosition selection_end;    // follows the cursor
    bool modified = false;
    bool opened = false;  // file_name names the document's file
    std::string file_name;
};

// One piece per copied line; `soft_break` as the line had it.
using TextClipboard = std::vector<TextLine>;

void text_clear(TextDocument& doc);

// Opens `path`: when it is the document's own file the document stays as it
// is (cursor and scroll too) and the result is false; otherwise the document
// is read afresh (a missing file gives an empty one) and the result is true.
bool text_open(TextDocument& doc, const std::string& path);
// The file's bytes as lines: "\n", "\r" and "\r\n" end a line, tabs stay,
// other bytes below 32 become spaces, long lines are wrapped.
void text_load_bytes(TextDocument& doc, const std::string& bytes);

bool text_is_empty(const TextDocument& doc);
// What saving writes: each line's text, followed by CR LF unless the line
// has a soft break.
std::string text_bytes(const TextDocument& doc);

enum class TextSaveResult { Written, Removed, Failed };
// Writes the document to its file (through the safe-file helper) or, when it
// is empty, removes the file. Clears `modified` unless the write failed.
TextSaveResult text_save(TextDocument& doc);

// Cursor moves. Each keeps the cursor in the document, keeps it visible and
// extends an active selection.
void text_move_up(TextDocument& doc);
void text_move_down(TextDocument& doc);
void text_move_left(TextDocument& doc);
void text_move_right(TextDocument& doc);
void text_page_up(TextDocument& doc);
void text_page_down(TextDocument& doc);
void text_next_word(TextDocument& doc);
void text_previous_word(TextDocument& doc);
void text_document_start(TextDocument& doc);
void text_document_end(TextDocument& doc);  // last line, column 0
void text_line_start(TextDocument& doc);
void text_line_end(TextDocument& doc);

// Edits. Each clears the selection and re-wraps what it changed.
void text_insert_char(TextDocument& doc, char c);
void text_backspace(TextDocument& doc);  // with a selection: cut it
void text_delete(TextDocument& doc);     // with a selection: cut it
void text_new_line(TextDocument& doc);
void text_insert_tab(TextDocument& doc);

void text_toggle_selection(TextDocument& doc);
// Whether the character at (line, column) lies inside an active selection.
bool text_in_selection(const TextDocument& doc, int line, int column);
void text_copy(const TextDocument& doc, TextClipboard& clipboard);
void text_cut(TextDocument& doc, TextClipboard& clipboard);
// Only when no selection is active.
void text_paste(TextDocument& doc, const TextClipboard& clipboard);

// Joins the paragraph of `line` (the lines joined by soft breaks around it)
// and cuts it again at the wrap width; the cursor stays on its character.
void text_rewrap_paragraph(TextDocument& doc, int line);

// Scrolls so that the cursor is visible.
void text_scroll_to_cursor(TextDocument& doc);
