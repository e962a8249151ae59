#include "tools/text_editor.h"

#include "games/games.h"
#include "handheld/device.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "handheld/host_clock.h"
#include "keyboard/onscreen_keyboard.h"
#include "mapping/slots.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

TextDocument document;
TextClipboard clipboard;

// Text colour index 10 of the editor's palette; the background is the help
// picture.
constexpr uint8_t TEXT_RED = 0, TEXT_GREEN = 255, TEXT_BLUE = 255;

constexpr int ORIGIN_X = 160 - TEXT_COLUMNS * 3;  // column 0
constexpr int ORIGIN_Y = 120 - TEXT_ROWS * 5;     // row 0

constexpr uint32_t FIRST_REPEAT_US = 150000;
constexpr uint32_t SLOW_REPEAT_US = 300000;
constexpr uint32_t FAST_REPEAT_US = 10000;
constexpr uint32_t BLINK_MS = 500;

constexpr int TITLE_X = 1, TITLE_Y = 0;
constexpr int HINT_Y = 230;
constexpr const char* HINT = "START keyboard  SELECT save and leave  B new line";

constexpr uint32_t QUIT_BUTTONS = BUTTON_START | BUTTON_LTRIGGER | BUTTON_RTRIGGER;

void draw_document(bool keyboard_shown)
{
    show_help_background();
    const std::string title = ("Comment: " + std::string(shell_settings.game_name)).substr(0, TEXT_COLUMNS);
    draw_text(TITLE_X, TITLE_Y, title.c_str(), map_rgb(255, 255, 255));
    draw_text(TITLE_X, HINT_Y, HINT, map_rgb(160, 160, 160));
    const uint16_t colour = map_rgb(TEXT_RED, TEXT_GREEN, TEXT_BLUE);
    for (int row = 0; row < TEXT_ROWS; ++row) {
        const int line = document.first_line + row;
        if (line >= static_cast<int>(document.lines.size()))
            break;
        const std::string& text = document.lines[static_cast<size_t>(line)].text;
        for (int c = 0; c < TEXT_COLUMNS; ++c) {
            const int column = document.first_column + c;
            if (column >= static_cast<int>(text.size()))
                break;
            const auto byte = static_cast<uint8_t>(text[static_cast<size_t>(column)]);
            const uint8_t code = byte == '\t' ? 1 : byte < 32 ? ' ' : byte;
            const int x = ORIGIN_X + 6 * c;
            const int y = ORIGIN_Y + 10 * row;
            if (text_in_selection(document, line, column))
                draw_glyph(x, y, colour, colour, code, false, true);
            else
                draw_glyph(x, y, colour, colour, code, true, false);
        }
    }
    const uint32_t now = host_ticks();
    if (now - document.blink_time > BLINK_MS) {
        document.blink_on = !document.blink_on;
        document.blink_time = now;
    }
    if ((document.blink_on || document.cursor_moved) && document.cursor_line >= document.first_line &&
        document.cursor_column >= document.first_column)
        fill_rect(6 * (document.cursor_column - document.first_column) + ORIGIN_X,
                  10 * (document.cursor_line - document.first_line) + ORIGIN_Y, 0, 10, colour);
    if (keyboard_shown) {
        osk_place(0, 0);
        osk_render(shell_settings.keyboard_see_through != 0);
    }
    flip_screen();
}

// Finishes the editor: saves when modified, keeps the comment flag true to
// the file. False when the file could not be written: that is said, and the
// text stays in the editor.
bool leave_editor()
{
    if (document.modified) {
        switch (text_save(document)) {
        case TextSaveResult::Written:
            comment_file_exists = true;
            break;
        case TextSaveResult::Removed:
            comment_file_exists = false;
            break;
        case TextSaveResult::Failed:
            show_failure_over_picture("Can't save file !");
            buttons_wait_release();
            return false;
        }
    }
    buttons_wait_release();
    return true;
}

// One handled mask while the keyboard is hidden; false when the editor ends.
bool handle_buttons(uint32_t m, bool& keyboard_shown)
{
    if (m == 0) {
        document.cursor_moved = false;
        return true;
    }
    document.cursor_moved = true;
    if ((m & QUIT_BUTTONS) == QUIT_BUTTONS)
        quit_program(0);
    if (m & BUTTON_START) {
        keyboard_shown = true;
        buttons_wait_release();
        return true;
    }
    if (m & BUTTON_RTRIGGER) {
        if (m & BUTTON_UP) text_page_up(document);
        else if (m & BUTTON_DOWN) text_page_down(document);
        else if (m & BUTTON_RIGHT) text_next_word(document);
        else if (m & BUTTON_LEFT) text_previous_word(document);
        else if (m & BUTTON_SELECT) {
            text_toggle_selection(document);
            buttons_wait_release();
        }
        else if (m & BUTTON_X) text_copy(document, clipboard);
        else if (m & BUTTON_B) text_cut(document, clipboard);
        else if (m & BUTTON_A) text_paste(document, clipboard);
        else if (m & BUTTON_Y) {
            text_rewrap_paragraph(document, document.cursor_line);
            text_scroll_to_cursor(document);
        }
        return true;
    }
    if (m & BUTTON_LTRIGGER) {
        if (m & (BUTTON_UP | BUTTON_X)) text_document_start(document);
        else if (m & (BUTTON_DOWN | BUTTON_B)) text_document_end(document);
        else if (m & (BUTTON_LEFT | BUTTON_Y)) text_line_start(document);
        else if (m & (BUTTON_RIGHT | BUTTON_A)) text_line_end(document);
        return true;
    }
    if (m & BUTTON_UP) text_move_up(document);
    else if (m & BUTTON_DOWN) text_move_down(document);
    else if (m & BUTTON_RIGHT) text_move_right(document);
    else if (m & BUTTON_LEFT) text_move_left(document);
    else if (m & BUTTON_X) text_backspace(document);
    else if (m & BUTTON_Y) text_delete(document);
    else if (m & BUTTON_A) text_insert_char(document, ' ');
    else if (m & BUTTON_B) text_new_line(document);
    else if (m & BUTTON_SELECT)
        return !leave_editor();
    return true;
}

// A character from the on-screen keyboard.
void handle_character(int c, bool& keyboard_shown)
{
    document.cursor_moved = true;
    if (c == OSK_SELECT || c == OSK_START) {
        keyboard_shown = false;
        buttons_wait_release();
    } else if (c >= 32) {
        text_insert_char(document, static_cast<char>(c));
    } else if (c == OSK_TAB) {
        text_insert_tab(document);
    } else if (c == OSK_BACKSPACE) {
        text_backspace(document);
    } else if (c == OSK_RETURN) {
        text_new_line(document);
    }
}

}  // namespace

TextDocument& text_editor_document() { return document; }

void text_editor_reset()
{
    text_clear(document);
    clipboard.clear();
}

void text_editor(const char* path)
{
    text_open(document, path);
    bool keyboard_shown = false;
    uint32_t last_mask = 0;
    uint32_t reference = 0;
    bool fast_repeat = false;
    buttons_wait_release();
    ButtonState state{0, 0};
    buttons_read(state);
    reference = state.time_us;
    for (;;) {
        draw_document(keyboard_shown);
        // Wait for the next mask to handle.
        uint32_t mask = 0;
        bool handle = false;
        for (;;) {
            buttons_read(state);
            const uint32_t d = state.time_us - reference;
            if (last_mask == 0) {
                if (state.mask != 0) {
                    mask = state.mask;
                    reference = state.time_us;
                    fast_repeat = false;
                    handle = true;
                    break;
                }
                if (d > FIRST_REPEAT_US) {
                    reference = state.time_us;
                    document.cursor_moved = false;
                    break;  // draw again so the cursor keeps blinking
                }
            } else if (state.mask != last_mask) {
                mask = state.mask;
                reference = state.time_us;
                fast_repeat = false;
                handle = true;
                break;
            } else if (fast_repeat ? d > FAST_REPEAT_US : d > FIRST_REPEAT_US) {
                if (!fast_repeat && d > SLOW_REPEAT_US)
                    fast_repeat = true;
                mask = state.mask;
                reference = state.time_us;
                handle = true;
                break;
            }
            buttons_pause(state);
        }
        if (!handle)
            continue;
        last_mask = mask;
        if (keyboard_shown) {
            handle_character(osk_read_input(state), keyboard_shown);
            if (!keyboard_shown)
                last_mask = 0;
        } else if (!handle_buttons(mask, keyboard_shown)) {
            return;
        }
    }
}

void edit_comments()
{
    char path[SHELL_PATH_SIZE];
    // The first comment of a home without txt/ still has somewhere to go.
    std::snprintf(path, sizeof path, "%s/txt", shell_settings.home_dir);
    mkdir(path, 0777);
    std::snprintf(path, sizeof path, "%s/txt/%s.txt", shell_settings.home_dir, shell_settings.game_name);
    text_editor(path);
}
