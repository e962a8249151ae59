#include "menus/cheat_menu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/regular_file.h"
#include "host/console_interface.h"
#include "games/games.h"
#include "handheld/device.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "handheld/text_file.h"
#include "mapping/cheats.h"
#include "menus/menu_screen.h"
#include "menus/menu_table.h"
#include "tools/text_editor.h"

CheatSearch cheat_search_state;

namespace {

constexpr int LINE_X = 10;
constexpr int VALUE_X = 90;
constexpr int LIST_Y = 65;
constexpr int MESSAGE_X = 150, MESSAGE_Y = 180;
constexpr int IMPORT_ROWS = 22;
constexpr int TITLE_RIGHT_X = 314, TITLE_Y = 5;
constexpr int HINT_X = 100, HINT_Y = 205;
// What the search lines do, beside the lines that end the menu.
constexpr const char* HINT_LINES[] = {"Search: the value changed / stayed;", "Add: keep a match as a cheat"};

enum { LINE_SCAN_OLD, LINE_SCAN_NEW, LINE_POKE, LINE_ADD, LINE_SAVE_RAM, LINE_ENABLE, LINE_ALL, LINE_VALUE,
       LINE_IMPORT, LINE_EDIT, LINE_DELETE, LINE_LOAD, LINE_SAVE, LINE_RESET, LINE_BACK, CHEAT_LINES };
constexpr int ADD_Y = 35;  // the matches are shown right of "Add Cheat", on two lines

int highlighted = LINE_LOAD;
MenuRepeat repeat;

bool import_read = false;
std::vector<std::string> import_lines;
int import_cursor = 0;
int import_top = 0;
MenuRepeat import_repeat;

uint16_t line_colour(int line)
{
    if (line == highlighted)
        return menu_colour(MENU_HIGHLIGHT);
    return menu_colour(line == LINE_DELETE ? MENU_NOTICE : MENU_LINE);
}

void draw_padded(int x, int y, const char* text, int width, uint16_t colour)
{
    char padded[128];
    snprintf(padded, sizeof padded, "%-*.*s", width, width, text);
    draw_text(x, y, padded, colour);
}

void draw_matches(uint16_t colour)
{
    const CheatSearch& s = cheat_search_state;
    if (s.match_count == 0) {
        draw_padded(VALUE_X, ADD_Y, "No match", 38, colour);
        return;
    }
    const int shown = s.match_count < CHEAT_MATCHES_SHOWN ? s.match_count : CHEAT_MATCHES_SHOWN;
    for (int row = 0; row < 2; ++row) {
        char text[64] = "";
        size_t used = 0;
        for (int i = 5 * row; i < shown && i < 5 * row + 5; ++i)
            used += static_cast<size_t>(snprintf(text + used, sizeof text - used, i == 5 * row ? "%04X" : ",%04X", s.matches[i]));
        if (row == 1 && s.match_count >= CHEAT_MATCHES_SHOWN)
            snprintf(text + used, sizeof text - used, " ... (%d)", s.match_count);
        if (text[0] || row == 0)
            draw_padded(VALUE_X, ADD_Y + 10 * row, text, 38, colour);
    }
}

void draw_cheat_list()
{
    for (int k = 0; k < CHEAT_COUNT; ++k) {
        const Cheat& c = cheats[k];
        char text[64];
        if (c.state == CHEAT_EMPTY)
            snprintf(text, sizeof text, "[ ]     -   Empty");
        else
            snprintf(text, sizeof text, "[%c] %04X-%02X %s", c.state == CHEAT_ACTIVE ? 'X' : ' ', c.address, c.value,
                     c.name);
        draw_padded(VALUE_X, LIST_Y + 10 * k, text, 36,
                    menu_colour(k == cheat_search_state.selected_cheat ? MENU_SELECTED : MENU_LINE));
    }
}

uint8_t& search_byte(int line)
{
    CheatSearch& s = cheat_search_state;
    return line == LINE_SCAN_OLD ? s.scan_old : line == LINE_SCAN_NEW ? s.scan_new : s.poke_value;
}

void byte_value(int line, char* out, size_t size) { snprintf(out, size, "%02X", search_byte(line)); }

extern const MenuTable cheat_table;

void draw_cheat_menu()
{
    show_help_background();
    draw_menu_lines(cheat_table, LINE_X, VALUE_X, line_colour);
    draw_matches(line_colour(LINE_ADD));
    draw_cheat_list();
    const std::string title = std::string("Cheats: ") + shell_settings.game_name;
    const std::string shown = title.size() > 30 ? title.substr(0, 30) : title;
    draw_text(TITLE_RIGHT_X - 6 * int(shown.size()), TITLE_Y, shown.c_str(), map_rgb(255, 255, 255));
    for (int i = 0; i < 2; ++i)
        draw_text(HINT_X, HINT_Y + 10 * i, HINT_LINES[i], map_rgb(160, 160, 160));
}

void message(const char* text, MenuColour colour) { menu_message(draw_cheat_menu, MESSAGE_X, MESSAGE_Y, text, colour); }

// "Reset cheat" and RTRIGGER: every entry emptied.
void reset_cheats()
{
    message("Reset cheat !", MENU_NOTICE);
    cheats_clear();
}

// The selected cheat, or null (with the message) when it is empty.
Cheat* selected_used_cheat()
{
    Cheat& c = cheats[cheat_search_state.selected_cheat];
    if (c.state == CHEAT_EMPTY) {
        message("Cheat is empty !", MENU_NOTICE);
        return nullptr;
    }
    return &c;
}

int first_empty_or_selected()
{
    for (int k = 0; k < CHEAT_COUNT; ++k)
        if (cheats[k].state == CHEAT_EMPTY)
            return k;
    return cheat_search_state.selected_cheat;
}

void step_selected_cheat(int direction)
{
    int& k = cheat_search_state.selected_cheat;
    k = (k + direction + CHEAT_COUNT) % CHEAT_COUNT;
}

void read_import_list()
{
    if (import_read)
        return;
    import_read = true;
    import_cursor = import_top = 0;
    import_lines.clear();
    char path[SHELL_PATH_SIZE];
    snprintf(path, sizeof path, "%s/cheat.txt", shell_settings.home_dir);
    FILE* file = OpenRegularFile(path, "r");
    if (!file) {
        import_lines.push_back("no cheat file found !");
        return;
    }
    char line[TEXT_LINE_SIZE];
    while (static_cast<int>(import_lines.size()) < CHEAT_IMPORT_MAX_LINES && read_text_line(file, line)) {
        if (line[strspn(line, " ")] == '\0')
            continue;  // empty or only spaces
        import_lines.push_back(line);
    }
    fclose(file);
}

void draw_import()
{
    show_help_background();
    for (int i = 0; i < IMPORT_ROWS; ++i) {
        const int line = import_top + i;
        const bool exists = line < static_cast<int>(import_lines.size());
        draw_padded(0, 5 + 10 * i, exists ? import_lines[static_cast<size_t>(line)].c_str() : "", 52,
                    menu_colour(line == import_cursor ? MENU_SELECTED : MENU_LINE));
    }
}

// The lines' actions; true when the menu is left.

bool step_search_byte(int direction)
{
    uint8_t& v = search_byte(highlighted);
    v = static_cast<uint8_t>(v + direction);
    cheat_search();
    return false;
}

bool add_matches(int)
{
    if (!cheat_add_matches())
        message("No address to add !", MENU_NOTICE);
    return false;
}

bool save_ram(int)
{
    cheat_take_snapshot();
    cheat_search();
    message("Ram saved !", MENU_NOTICE);
    return false;
}

bool step_cheat(int direction)
{
    step_selected_cheat(direction);
    return false;
}

bool enable_cheat(int)
{
    if (Cheat* c = selected_used_cheat())
        c->state = c->state == CHEAT_ACTIVE ? CHEAT_INACTIVE : CHEAT_ACTIVE;
    return false;
}

bool toggle_all(int)
{
    if (!cheat_toggle_all())
        message("Cheats are empty !", MENU_NOTICE);
    return false;
}

bool change_value(int direction)
{
    if (Cheat* c = selected_used_cheat())
        c->value = static_cast<uint8_t>(c->value + direction);
    return false;
}

bool import_cheat(int)
{
    cheat_import(first_empty_or_selected());
    repeat.forget();
    return false;
}

bool step_import_cheat(int direction)
{
    step_selected_cheat(direction);
    repeat.forget();
    return false;
}

bool edit_cheat_file(int)
{
    char path[SHELL_PATH_SIZE];
    snprintf(path, sizeof path, "%s/cheat.txt", shell_settings.home_dir);
    text_editor(path);
    repeat.forget();
    return false;
}

bool delete_cheat(int)
{
    if (Cheat* c = selected_used_cheat())
        *c = Cheat{};
    return false;
}

bool load_cheat_file(int)
{
    if (menu_screens.file_requester) {
        const int result = menu_screens.file_requester(FILE_CHEATS);
        if (result > 0)
            message("File loaded !", MENU_NOTICE);
        else if (result < 0)
            message("Can't load file !", MENU_WARNING);
        repeat.forget();
    }
    return false;
}

bool save_cheat_file(int)
{
    if (cheats_save() == 0)
        message("File saved !", MENU_NOTICE);
    else
        message("Can't save file !", MENU_WARNING);
    return false;
}

bool reset_cheat_line(int)
{
    reset_cheats();
    return false;
}

bool leave(int) { return true; }

const MenuItem cheat_items[CHEAT_LINES] = {
    {"Scan Old   :", 5, byte_value, step_search_byte, nullptr, nullptr},
    {"Scan New   :", 15, byte_value, step_search_byte, nullptr, nullptr},
    {"Poke Value :", 25, byte_value, step_search_byte, nullptr, nullptr},
    {"Add Cheat  :", ADD_Y, nullptr, add_matches, nullptr, nullptr},
    {"Save RAM", 45, nullptr, save_ram, nullptr, nullptr},
    {"Enable : ", 65, nullptr, enable_cheat, step_cheat, nullptr},
    {"All    : ", 75, nullptr, toggle_all, nullptr, nullptr},
    {"Value  : ", 85, nullptr, change_value, step_cheat, nullptr},
    {"Import : ", 95, nullptr, import_cheat, step_import_cheat, nullptr},
    {"Edit   : ", 105, nullptr, edit_cheat_file, nullptr, nullptr},
    {"Delete : ", 125, nullptr, delete_cheat, step_cheat, nullptr},
    {"Load cheat", 175, nullptr, load_cheat_file, nullptr, nullptr},
    {"Save cheat", 185, nullptr, save_cheat_file, nullptr, nullptr},
    {"Reset cheat", 195, nullptr, reset_cheat_line, nullptr, nullptr},
    {"Back to Menu", 215, nullptr, leave, nullptr, nullptr},
};

// START, LTRIGGER and RTRIGGER together end the program; LTRIGGER opens the
// keyboard menu in its place, RTRIGGER empties the cheats, SELECT and Y
// leave (UP and DOWN held with them move first).
MenuKeys cheat_keys(uint32_t mask)
{
    if (menu_quit_buttons(mask))
        quit_program(0);
    if (mask & BUTTON_LTRIGGER) {
        if (menu_screens.keyboard_menu)
            menu_screens.keyboard_menu();
        return MenuKeys::Leave;
    }
    if (mask & BUTTON_RTRIGGER) {
        reset_cheats();
        return MenuKeys::Stay;
    }
    if ((mask & (BUTTON_SELECT | BUTTON_Y)) && !(mask & (BUTTON_UP | BUTTON_DOWN)))
        return MenuKeys::Leave;
    return MenuKeys::Pass;
}

const MenuTable cheat_table = {cheat_items, CHEAT_LINES, highlighted, repeat, draw_cheat_menu, cheat_keys};

}  // namespace

void cheat_take_snapshot()
{
    std::vector<uint8_t>& snapshot = cheat_search_state.snapshot;
    snapshot.resize(0x10000);
    if (!Console().CopyConsoleMemory(snapshot.data()))
        snapshot.clear();
}

void cheat_search()
{
    CheatSearch& s = cheat_search_state;
    s.match_count = 0;
    std::vector<uint8_t> memory(0x10000);
    if (s.snapshot.size() != 0x10000 || !Console().CopyConsoleMemory(memory.data()))
        return;
    for (uint32_t i = 0; i < 0x10000; ++i) {
        if (s.snapshot[i] == s.scan_old && memory[i] == s.scan_new) {
            if (s.match_count < CHEAT_MATCHES_SHOWN)
                s.matches[s.match_count] = static_cast<uint16_t>(i);
            ++s.match_count;
        }
    }
}

bool cheat_add_matches()
{
    const CheatSearch& s = cheat_search_state;
    if (s.match_count == 0)
        return false;
    int wanted = 0;
    for (const Cheat& c : cheats)
        wanted += c.state == CHEAT_EMPTY;
    if (wanted == 0)
        wanted = 1;
    const int shown = s.match_count < CHEAT_MATCHES_SHOWN ? s.match_count : CHEAT_MATCHES_SHOWN;
    for (int i = 0; i < shown && i < wanted; ++i) {
        Cheat& c = cheats[first_empty_or_selected()];
        c = Cheat{};
        c.state = CHEAT_INACTIVE;
        c.address = s.matches[i];
        c.value = s.poke_value;
        snprintf(c.name, sizeof c.name, "Cheat %04X", c.address);
    }
    return true;
}

bool cheat_toggle_all()
{
    int first = -1;
    for (int k = 0; k < CHEAT_COUNT && first < 0; ++k)
        if (cheats[k].state != CHEAT_EMPTY)
            first = k;
    if (first < 0)
        return false;
    const uint8_t state = cheats[first].state == CHEAT_ACTIVE ? CHEAT_INACTIVE : CHEAT_ACTIVE;
    for (Cheat& c : cheats)
        if (c.state != CHEAT_EMPTY)
            c.state = state;
    return true;
}

bool cheat_import_line(const char* line, int entry)
{
    unsigned address = 0, value = 0;
    if (entry < 0 || entry >= CHEAT_COUNT || sscanf(line, "%x-%x", &address, &value) != 2)
        return false;
    Cheat& c = cheats[entry];
    c = Cheat{};
    c.state = CHEAT_ACTIVE;
    c.address = static_cast<uint16_t>(address);
    c.value = static_cast<uint8_t>(value);
    const char* minus = strchr(line, '-');
    const char* space = minus ? strchr(minus, ' ') : nullptr;
    if (space) {
        while (*space == ' ')
            ++space;
        copy_text_cut(c.name, sizeof c.name, space, CHEAT_NAME_LENGTH);
    }
    return true;
}

const std::vector<std::string>& cheat_import_lines()
{
    read_import_list();
    return import_lines;
}

bool cheat_import(int entry)
{
    buttons_wait_release();
    read_import_list();
    const int count = static_cast<int>(import_lines.size());
    for (;;) {
        const uint32_t mask = menu_next_press(import_repeat, draw_import);
        if (menu_quit_buttons(mask))
            quit_program(0);
        if (mask & BUTTON_SELECT)
            break;
        if (mask & (BUTTON_A | BUTTON_B)) {
            if (cheat_import_line(import_lines[static_cast<size_t>(import_cursor)].c_str(), entry)) {
                buttons_wait_release();
                return true;
            }
            continue;
        }
        if (mask & BUTTON_UP)
            import_cursor = import_cursor > 0 ? import_cursor - 1 : 0;
        else if (mask & BUTTON_DOWN)
            import_cursor = import_cursor < count - 1 ? import_cursor + 1 : import_cursor;
        else if (mask == BUTTON_LEFT)
            import_cursor = import_cursor < 23 ? 0 : import_cursor - 22;
        else if (mask == BUTTON_RIGHT)
            import_cursor = import_cursor + 23 < count ? import_cursor + 22 : count - 1;
        if (import_cursor < import_top)
            import_top = import_cursor;
        else if (import_cursor >= import_top + IMPORT_ROWS)
            import_top = import_cursor - IMPORT_ROWS + 1;
    }
    buttons_wait_release();
    return false;
}

int cheat_menu()
{
    buttons_wait_release();
    if (cheat_search_state.snapshot.empty())
        cheat_take_snapshot();
    cheat_search();
    run_menu_table(cheat_table);
    menu_leave();
    return 1;
}

void cheat_menu_reset()
{
    cheat_search_state = CheatSearch{};
    highlighted = LINE_LOAD;
    repeat = MenuRepeat{};
    import_read = false;
    import_lines.clear();
    import_cursor = import_top = 0;
    import_repeat = MenuRepeat{};
}
