#include "tools/text_document.h"

#include "base/regular_file.h"
#include "base/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

int line_length(const TextDocument& doc, int line) { return static_cast<int>(doc.lines[line].text.size()); }

int last_line(const TextDocument& doc) { return static_cast<int>(doc.lines.size()) - 1; }

// The paragraph around `line`: from the line after the last hard break above
// it to the first line below (or at) it without a soft break.
void paragraph_bounds(const TextDocument& doc, int line, int& first, int& last)
{
    first = line;
    while (first > 0 && doc.lines[first - 1].soft_break)
        --first;
    last = line;
    while (last < last_line(doc) && doc.lines[last].soft_break)
        ++last;
}

// The paragraph's text: its lines joined as they are, since a soft break
// stands for no character.
int paragraph_length(const TextDocument& doc, int line)
{
    int first, last;
    paragraph_bounds(doc, line, first, last);
    int length = 0;
    for (int i = first; i <= last; ++i)
        length += line_length(doc, i);
    return length;
}

void clamp_cursor(TextDocument& doc)
{
    doc.cursor_line = std::clamp(doc.cursor_line, 0, last_line(doc));
    doc.cursor_column = std::clamp(doc.cursor_column, 0, line_length(doc, doc.cursor_line));
}

// After a horizontal move or an edit: the column to keep on vertical moves.
void settle_column(TextDocument& doc)
{
    doc.preferred_column = doc.cursor_column;
    doc.at_line_end = false;
}

void after_move(TextDocument& doc);

// After a vertical move: the line end when the cursor was put there, else
// the preferred column as far as the line reaches.
void land_on_line(TextDocument& doc)
{
    const int length = line_length(doc, doc.cursor_line);
    doc.cursor_column = doc.at_line_end ? length : std::min(doc.preferred_column, length);
    after_move(doc);
}

void after_move(TextDocument& doc)
{
    clamp_cursor(doc);
    if (doc.selection_active)
        doc.selection_end = {doc.cursor_line, doc.cursor_column};
    text_scroll_to_cursor(doc);
}

void after_edit(TextDocument& doc)
{
    doc.modified = true;
    doc.selection_active = false;
    clamp_cursor(doc);
    settle_column(doc);
    text_scroll_to_cursor(doc);
}

// Lines cut from `text` at the wrap width; `starts` receives where each
// begins in `text`. No character is dropped: the blanks at a cut stay at the
// end of the line before it, however many there are, so that joining the
// lines gives `text` back as the user typed it.
std::vector<std::string> cut_lines(const std::string& text, std::vector<int>& starts)
{
    std::vector<std::string> out;
    const int length = static_cast<int>(text.size());
    int pos = 0;
    for (;;) {
        starts.push_back(pos);
        if (length - pos <= TEXT_WRAP_WIDTH) {
            out.push_back(text.substr(pos));
            return out;
        }
        int cut = pos + TEXT_WRAP_WIDTH;
        if (is_blank(text[cut])) {
            while (cut < length && is_blank(text[cut]))
                ++cut;
        } else {
            int blank = cut - 1;
            while (blank >= pos && !is_blank(text[blank]))
                --blank;
            if (blank >= pos)
                cut = blank + 1;
        }
        if (cut == length) {  // only blanks after the limit: one line
            out.push_back(text.substr(pos));
            return out;
        }
        out.push_back(text.substr(pos, cut - pos));
        pos = cut;
    }
}

// Inserts `text` as one run at the cursor, one character at a time, within
// the paragraph's bound.
void insert_run(TextDocument& doc, const std::string& text)
{
    for (char c : text) {
        if (paragraph_length(doc, doc.cursor_line) >= TEXT_MAX_LINE_LENGTH)
            return;
        doc.lines[doc.cursor_line].text.insert(static_cast<size_t>(doc.cursor_column), 1, c);
        ++doc.cursor_column;
    }
}

// Splits the cursor line at the cursor; false when the document is full.
bool split_line(TextDocument& doc)
{
    if (static_cast<int>(doc.lines.size()) >= TEXT_MAX_LINES)
        return false;
    TextLine& line = doc.lines[doc.cursor_line];
    TextLine rest{line.text.substr(static_cast<size_t>(doc.cursor_column)), line.soft_break};
    line.text.resize(static_cast<size_t>(doc.cursor_column));
    line.soft_break = false;
    doc.lines.insert(doc.lines.begin() + doc.cursor_line + 1, std::move(rest));
    ++doc.cursor_line;
    doc.cursor_column = 0;
    return true;
}

// Joins line `line + 1` onto `line`, when the result fits.
bool join_next(TextDocument& doc, int line)
{
    if (line >= last_line(doc))
        return false;
    TextLine& upper = doc.lines[line];
    TextLine& lower = doc.lines[line + 1];
    if (upper.text.size() + lower.text.size() > static_cast<size_t>(TEXT_MAX_LINE_LENGTH))
        return false;
    upper.text += lower.text;
    upper.soft_break = lower.soft_break;
    doc.lines.erase(doc.lines.begin() + line + 1);
    return true;
}

void rewrap_around_cursor(TextDocument& doc)
{
    int line = doc.cursor_line;
    if (line > 0)
        text_rewrap_paragraph(doc, line - 1);  // the paragraph above may take text back
    text_rewrap_paragraph(doc, doc.cursor_line);
}

TextPosition selection_first(const TextDocument& doc)
{
    return std::min(doc.selection_start, doc.selection_end);
}

TextPosition selection_last(const TextDocument& doc)
{
    return std::max(doc.selection_start, doc.selection_end);
}

void delete_selection(TextDocument& doc)
{
    TextPosition from = selection_first(doc);
    TextPosition to = selection_last(doc);
    from.line = std::clamp(from.line, 0, last_line(doc));
    to.line = std::clamp(to.line, 0, last_line(doc));
    from.column = std::clamp(from.column, 0, line_length(doc, from.line));
    to.column = std::clamp(to.column, 0, line_length(doc, to.line));
    TextLine& first = doc.lines[from.line];
    if (from.line == to.line) {
        first.text.erase(static_cast<size_t>(from.column), static_cast<size_t>(to.column - from.column));
    } else {
        const TextLine& end = doc.lines[to.line];
        first.text = first.text.substr(0, static_cast<size_t>(from.column)) + end.text.substr(static_cast<size_t>(to.column));
        first.soft_break = end.soft_break;
        doc.lines.erase(doc.lines.begin() + from.line + 1, doc.lines.begin() + to.line + 1);
        if (first.text.size() > static_cast<size_t>(TEXT_MAX_LINE_LENGTH))
            first.text.resize(static_cast<size_t>(TEXT_MAX_LINE_LENGTH));
    }
    doc.cursor_line = from.line;
    doc.cursor_column = from.column;
    doc.selection_active = false;
}

}  // namespace

bool text_in_selection(const TextDocument& doc, int line, int column)
{
    if (!doc.selection_active)
        return false;
    const TextPosition here{line, column};
    return !(here < selection_first(doc)) && here < selection_last(doc);
}

void text_clear(TextDocument& doc)
{
    TextDocument fresh;
    fresh.blink_time = doc.blink_time;
    doc = fresh;
}

void text_load_bytes(TextDocument& doc, const std::string& bytes)
{
    std::vector<TextLine> lines;
    std::string current;
    bool pending = false;  // `current` holds a line still to be stored
    auto store = [&] {
        if (static_cast<int>(lines.size()) < TEXT_MAX_LINES)
            lines.push_back({current, false});
        current.clear();
        pending = false;
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n' || c == '\r') {
            store();
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            continue;
        }
        if (current.size() >= static_cast<size_t>(TEXT_MAX_LINE_LENGTH))
            store();  // a longer line goes on in the next one
        current.push_back(c == '\t' || c >= 32 ? static_cast<char>(c) : ' ');
        pending = true;
    }
    if (pending)
        store();
    if (lines.empty())
        lines.emplace_back();
    doc.lines = std::move(lines);
    doc.cursor_line = doc.cursor_column = 0;
    doc.first_line = doc.first_column = 0;
    doc.preferred_column = 0;
    doc.at_line_end = false;
    doc.selection_active = false;
    // Long lines wrap; work from the bottom so earlier line numbers hold.
    for (int line = last_line(doc); line >= 0; --line)
        if (line_length(doc, line) > TEXT_WRAP_WIDTH)
            text_rewrap_paragraph(doc, line);
    doc.cursor_line = doc.cursor_column = 0;
    doc.first_line = doc.first_column = 0;
    doc.modified = false;
}

bool text_open(TextDocument& doc, const std::string& path)
{
    if (doc.opened && doc.file_name == path)
        return false;
    text_clear(doc);
    doc.opened = true;
    doc.file_name = path.substr(0, 255);
    std::string bytes;
    if (FILE* file = OpenRegularFile(path.c_str(), "rb")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    text_load_bytes(doc, bytes);
    return true;
}

bool text_is_empty(const TextDocument& doc)
{
    return doc.lines.size() == 1 && doc.lines[0].text.empty();
}

std::string text_bytes(const TextDocument& doc)
{
    std::string out;
    for (const TextLine& line : doc.lines) {
        out += line.text;
        if (!line.soft_break)
            out += "\r\n";
    }
    return out;
}

TextSaveResult text_save(TextDocument& doc)
{
    if (text_is_empty(doc)) {
        doc.modified = false;
        if (std::remove(doc.file_name.c_str()) != 0 && errno != ENOENT)
            return TextSaveResult::Failed;
        return TextSaveResult::Removed;
    }
    cSafeFile out;
    if (!out.Open(doc.file_name.c_str()))
        return TextSaveResult::Failed;
    const std::string bytes = text_bytes(doc);
    std::fwrite(bytes.data(), 1, bytes.size(), out.File());
    if (!out.Commit())
        return TextSaveResult::Failed;
    doc.modified = false;
    return TextSaveResult::Written;
}

void text_scroll_to_cursor(TextDocument& doc)
{
    if (doc.cursor_line < doc.first_line)
        doc.first_line = doc.cursor_line;
    else if (doc.cursor_line >= doc.first_line + TEXT_ROWS)
        doc.first_line = doc.cursor_line - TEXT_ROWS + 1;
    if (doc.cursor_column < doc.first_column)
        doc.first_column = std::max(0, doc.cursor_column - TEXT_COLUMNS / 3);
    else if (doc.cursor_column > doc.first_column + TEXT_COLUMNS)
        doc.first_column = doc.cursor_column - TEXT_COLUMNS;
}

void text_move_up(TextDocument& doc)
{
    if (doc.cursor_line > 0)
        --doc.cursor_line;
    land_on_line(doc);
}

void text_move_down(TextDocument& doc)
{
    if (doc.cursor_line < last_line(doc))
        ++doc.cursor_line;
    land_on_line(doc);
}

void text_page_up(TextDocument& doc)
{
    doc.cursor_line = std::max(0, doc.cursor_line - TEXT_ROWS);
    land_on_line(doc);
}

void text_page_down(TextDocument& doc)
{
    doc.cursor_line = std::min(last_line(doc), doc.cursor_line + TEXT_ROWS);
    land_on_line(doc);
}

void text_move_left(TextDocument& doc)
{
    if (doc.cursor_column > 0) {
        --doc.cursor_column;
    } else if (doc.cursor_line > 0) {
        --doc.cursor_line;
        doc.cursor_column = line_length(doc, doc.cursor_line);
    }
    settle_column(doc);
    after_move(doc);
}

void text_move_right(TextDocument& doc)
{
    if (doc.cursor_column < line_length(doc, doc.cursor_line)) {
        ++doc.cursor_column;
    } else if (doc.cursor_line < last_line(doc)) {
        ++doc.cursor_line;
        doc.cursor_column = 0;
    }
    settle_column(doc);
    after_move(doc);
}

void text_next_word(TextDocument& doc)
{
    const std::string* text = &doc.lines[doc.cursor_line].text;
    int column = doc.cursor_column;
    int length = static_cast<int>(text->size());
    if (column >= length && doc.cursor_line < last_line(doc)) {
        ++doc.cursor_line;
        text = &doc.lines[doc.cursor_line].text;
        length = static_cast<int>(text->size());
        column = 0;
    } else {
        while (column < length && (*text)[column] != ' ')
            ++column;
    }
    while (column < length && (*text)[column] == ' ')
        ++column;
    doc.cursor_column = column;
    settle_column(doc);
    after_move(doc);
}

void text_previous_word(TextDocument& doc)
{
    int column = doc.cursor_column;
    if (column == 0) {
        if (doc.cursor_line > 0) {
            --doc.cursor_line;
            doc.cursor_column = line_length(doc, doc.cursor_line);
        }
        settle_column(doc);
        after_move(doc);
        return;
    }
    const std::string& text = doc.lines[doc.cursor_line].text;
    while (column > 0 && text[column - 1] == ' ')
        --column;
    while (column > 0 && text[column - 1] != ' ')
        --column;
    doc.cursor_column = column;
    settle_column(doc);
    after_move(doc);
}

void text_document_start(TextDocument& doc)
{
    doc.cursor_line = doc.cursor_column = 0;
    settle_column(doc);
    after_move(doc);
}

void text_document_end(TextDocument& doc)
{
    doc.cursor_line = last_line(doc);
    doc.cursor_column = 0;
    settle_column(doc);
    after_move(doc);
}

void text_line_start(TextDocument& doc)
{
    doc.cursor_column = 0;
    settle_column(doc);
    after_move(doc);
}

void text_line_end(TextDocument& doc)
{
    doc.cursor_column = line_length(doc, doc.cursor_line);
    doc.preferred_column = doc.cursor_column;
    doc.at_line_end = true;
    after_move(doc);
}

void text_insert_char(TextDocument& doc, char c)
{
    if (doc.selection_active)
        delete_selection(doc);
    clamp_cursor(doc);
    insert_run(doc, std::string(1, c));
    text_rewrap_paragraph(doc, doc.cursor_line);
    after_edit(doc);
}

void text_insert_tab(TextDocument& doc) { text_insert_char(doc, '\t'); }

void text_backspace(TextDocument& doc)
{
    clamp_cursor(doc);
    if (doc.selection_active) {
        delete_selection(doc);
    } else if (doc.cursor_column > 0) {
        doc.lines[doc.cursor_line].text.erase(static_cast<size_t>(doc.cursor_column - 1), 1);
        --doc.cursor_column;
    } else if (doc.cursor_line > 0 && doc.lines[doc.cursor_line - 1].soft_break &&
               !doc.lines[doc.cursor_line - 1].text.empty()) {
        // After a soft break the character before the cursor ends the line above.
        doc.lines[doc.cursor_line - 1].text.pop_back();
        --doc.cursor_line;
        doc.cursor_column = line_length(doc, doc.cursor_line);
    } else if (doc.cursor_line > 0) {
        const int column = line_length(doc, doc.cursor_line - 1);
        if (!join_next(doc, doc.cursor_line - 1))
            return;
        --doc.cursor_line;
        doc.cursor_column = column;
    } else {
        return;
    }
    rewrap_around_cursor(doc);
    after_edit(doc);
}

void text_delete(TextDocument& doc)
{
    clamp_cursor(doc);
    if (doc.selection_active) {
        delete_selection(doc);
    } else if (doc.cursor_column < line_length(doc, doc.cursor_line)) {
        doc.lines[doc.cursor_line].text.erase(static_cast<size_t>(doc.cursor_column), 1);
    } else if (doc.lines[doc.cursor_line].soft_break && doc.cursor_line < last_line(doc) &&
               !doc.lines[doc.cursor_line + 1].text.empty()) {
        // Before a soft break the character at the cursor starts the next line.
        doc.lines[doc.cursor_line + 1].text.erase(0, 1);
    } else if (!join_next(doc, doc.cursor_line)) {
        return;
    }
    rewrap_around_cursor(doc);
    after_edit(doc);
}

void text_new_line(TextDocument& doc)
{
    if (doc.selection_active)
        delete_selection(doc);
    clamp_cursor(doc);
    if (!split_line(doc))
        return;
    text_rewrap_paragraph(doc, doc.cursor_line - 1);
    text_rewrap_paragraph(doc, doc.cursor_line);
    after_edit(doc);
}

void text_toggle_selection(TextDocument& doc)
{
    doc.selection_active = !doc.selection_active;
    doc.selection_start = doc.selection_end = {doc.cursor_line, doc.cursor_column};
}

void text_copy(const TextDocument& doc, TextClipboard& clipboard)
{
    if (!doc.selection_active)
        return;
    clipboard.clear();
    const TextPosition from = selection_first(doc);
    const TextPosition to = selection_last(doc);
    for (int line = from.line; line <= to.line && line <= last_line(doc); ++line) {
        const std::string& text = doc.lines[line].text;
        const int begin = line == from.line ? std::min(from.column, static_cast<int>(text.size())) : 0;
        const int end = line == to.line ? std::min(to.column, static_cast<int>(text.size())) : static_cast<int>(text.size());
        clipboard.push_back({text.substr(static_cast<size_t>(begin), static_cast<size_t>(std::max(0, end - begin))),
                             line < to.line && doc.lines[line].soft_break});
    }
}

void text_cut(TextDocument& doc, TextClipboard& clipboard)
{
    if (!doc.selection_active)
        return;
    text_copy(doc, clipboard);
    delete_selection(doc);
    rewrap_around_cursor(doc);
    after_edit(doc);
}

void text_paste(TextDocument& doc, const TextClipboard& clipboard)
{
    if (doc.selection_active || clipboard.empty())
        return;
    clamp_cursor(doc);
    const int start_line = doc.cursor_line;
    for (size_t i = 0; i < clipboard.size(); ++i) {
        insert_run(doc, clipboard[i].text);
        if (i + 1 == clipboard.size())
            break;
        if (!clipboard[i].soft_break && !split_line(doc))
            break;
    }
    // Re-wrap every paragraph the paste touched, from the bottom up.
    int line = doc.cursor_line;
    while (line >= start_line) {
        text_rewrap_paragraph(doc, line);
        int first, last;
        paragraph_bounds(doc, std::min(line, last_line(doc)), first, last);
        line = first - 1;
    }
    after_edit(doc);
}

void text_rewrap_paragraph(TextDocument& doc, int line)
{
    if (line < 0 || line > last_line(doc))
        return;
    int first, last;
    paragraph_bounds(doc, line, first, last);
    std::string joined;
    int cursor_offset = -1;
    for (int i = first; i <= last; ++i) {
        if (i == doc.cursor_line)
            cursor_offset = static_cast<int>(joined.size()) + std::min(doc.cursor_column, line_length(doc, i));
        joined += doc.lines[i].text;
    }
    std::vector<int> starts;
    std::vector<std::string> cut = cut_lines(joined, starts);
    const int old_count = last - first + 1;
    const int new_count = static_cast<int>(cut.size());
    if (static_cast<int>(doc.lines.size()) - old_count + new_count > TEXT_MAX_LINES)
        return;  // no room for the wrapped lines: leave the paragraph as it is
    std::vector<TextLine> replacement;
    for (int i = 0; i < new_count; ++i)
        replacement.push_back({cut[static_cast<size_t>(i)], i + 1 < new_count});
    doc.lines.erase(doc.lines.begin() + first, doc.lines.begin() + last + 1);
    doc.lines.insert(doc.lines.begin() + first, replacement.begin(), replacement.end());
    if (cursor_offset >= 0) {
        int j = 0;
        while (j + 1 < new_count && cursor_offset > starts[static_cast<size_t>(j)] + static_cast<int>(cut[static_cast<size_t>(j)].size()))
            ++j;
        doc.cursor_line = first + j;
        doc.cursor_column = std::clamp(cursor_offset - starts[static_cast<size_t>(j)], 0,
                                       static_cast<int>(cut[static_cast<size_t>(j)].size()));
    } else if (doc.cursor_line > last) {
        doc.cursor_line += new_count - old_count;
    }
}
