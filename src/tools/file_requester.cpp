#include "tools/file_requester.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "games/game_previews.h"
#include "games/games.h"
#include "handheld/device.h"
#include "handheld/file_list.h"
#include "handheld/host_clock.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "games/game_disks.h"
#include "keyboard/onscreen_keyboard.h"
#include "mapping/cheats.h"
#include "mapping/keymap.h"

namespace {

constexpr int ROWS = 20;
constexpr int ROW_TOP = 15;
constexpr int ROW_HEIGHT = 10;
constexpr int NAME_COLUMNS = 28;
constexpr uint32_t REPEAT_US = 150000;  // an unchanged mask counts again after this
constexpr size_t PREVIEW_TEXT_MAX = 63;
constexpr size_t PREVIEW_TEXT_CUT = 50;

// Where each kind of file is looked for first.
enum StartDir { START_KEYMAP, START_JOYSTICK, START_SETTINGS, START_CHEATS, START_CARTRIDGES, START_DISKS, START_DIRS };
constexpr const char* START_FOLDERS[START_DIRS] = {"kbd", "joy", "set", "cht", "cartridges", "disks"};

struct RequesterState {
    bool started = false;
    std::string start_dirs[START_DIRS];
    int selection = 0;
    int typed_letter = 0;  // type-ahead: the last letter and its last match
    int typed_match = -1;
};

RequesterState state;

int start_dir_of(FileType kind)
{
    switch (kind) {
    case FILE_KEYMAP: return START_KEYMAP;
    case FILE_JOYSTICK: return START_JOYSTICK;
    case FILE_SETTINGS: return START_SETTINGS;
    case FILE_CHEATS: return START_CHEATS;
    case FILE_DISK: return START_DISKS;
    default: return START_CARTRIDGES;
    }
}

void build_start_dirs()
{
    char cwd[256];
    const char* work = getcwd(cwd, sizeof cwd) ? cwd : ".";
    for (int i = 0; i < START_DIRS; ++i)
        state.start_dirs[i] = std::string(work) + "/" + START_FOLDERS[i] + "/";
}

int count()
{
    return static_cast<int>(file_list.size());
}

// One opening of the requester.
struct Opening {
    FileType kind = FILE_OTHER;
    std::string path;
    int first = 0;  // the first visible row
    uint32_t last_mask = 0;
    uint32_t last_time = 0;
    bool keyboard_shown = false;
    bool typed = false;  // the last action was a type-ahead jump
    bool preview_stale = true;
    bool has_thumbnail = false;
    bool has_text = false;
    std::string text;

    const FileEntry* selected() const
    {
        return state.selection >= 0 && state.selection < count() ? &file_list[size_t(state.selection)] : nullptr;
    }

    void list(const std::string& directory)
    {
        path = directory;
        list_directory(path.c_str(), kind);
        preview_stale = true;
    }

    void update_preview()
    {
        preview_stale = false;
        has_thumbnail = has_text = false;
        const FileEntry* entry = selected();
        if (!entry || entry->is_directory)
            return;
        has_thumbnail = thumbnail_preview(entry->name.c_str());
        has_text = comment_preview(entry->name.c_str(), &text);
    }

    void draw()
    {
        if (preview_stale)
            update_preview();
        show_help_background();
        if (has_text) {
            char line[PREVIEW_TEXT_MAX + 1];
            std::snprintf(line, sizeof line, " %s ", text.c_str());
            if (std::strlen(line) >= PREVIEW_TEXT_CUT) {
                line[PREVIEW_TEXT_CUT] = ' ';
                line[PREVIEW_TEXT_CUT + 1] = '\0';
            }
            draw_text(10, 230, line, map_rgb(255, 255, 0));
        }
        restore_background_rect(0, ROW_TOP, 170, 200);
        if (has_thumbnail)
            blit_at(170, 125, preview_thumbnail);
        for (int row = 0; row < ROWS && first + row < count(); ++row) {
            const int index = first + row;
            char name[NAME_COLUMNS + 1];
            std::snprintf(name, sizeof name, "%-*.*s", NAME_COLUMNS, NAME_COLUMNS,
                          file_list[size_t(index)].name.c_str());
            const uint16_t colour = index == state.selection ? map_rgb(0, 255, 255) : map_rgb(128, 128, 255);
            draw_text(0, ROW_TOP + ROW_HEIGHT * row, name, colour);
        }
        if (keyboard_shown) {
            vorlek_place(0, -90);
            vorlek_render(shell_settings.vorlek_trans != 0);
        }
        flip_screen();
    }

    // Buttons that differ from the last accepted ones, or the same ones held
    // for the repeat time (letting go of every button counts too; no button
    // held is nothing to draw again for). Between two readings it sleeps, so
    // the handheld is not kept busy.
    ButtonState wait_event() const
    {
        ButtonState buttons;
        for (;;) {
            buttons_read_together(buttons);
            if (buttons.mask != last_mask || (buttons.mask && buttons.time_us - last_time > REPEAT_US))
                return buttons;
            buttons_pause(buttons);
        }
    }

    void select(int index)
    {
        state.selection = index;
        preview_stale = true;
    }

    // The parent directory, with the one we came from selected.
    void go_up()
    {
        if (path == "./")
            return;
        std::string trimmed = path;
        if (!trimmed.empty() && trimmed.back() == '/')
            trimmed.pop_back();
        const size_t slash = trimmed.rfind('/');
        if (slash == std::string::npos)
            return;  // the host's root
        const std::string came_from = trimmed.substr(slash + 1) + "/";
        list(trimmed.substr(0, slash + 1));
        select(0);
        for (int i = 0; i < count(); ++i) {
            if (file_list[size_t(i)].is_directory && file_list[size_t(i)].name == came_from) {
                select(i);
                first = i - 3;
                break;
            }
        }
    }

    // A letter typed on the keyboard: its next match below the last one when
    // typed again, else the first entry from the top that begins with it.
    void type_ahead(int letter)
    {
        letter = std::toupper(letter);
        auto begins_with = [letter](int index) {
            const std::string& name = file_list[size_t(index)].name;
            return !name.empty() && std::toupper(static_cast<unsigned char>(name[0])) == letter;
        };
        const int next = state.typed_match + 1;
        if (typed && state.typed_letter == letter && state.typed_match >= 0 && next < count() && begins_with(next)) {
            state.typed_match = next;
        } else {
            state.typed_match = -1;
            for (int i = 0; i < count(); ++i) {
                if (begins_with(i)) {
                    state.typed_match = i;
                    break;
                }
            }
        }
        state.typed_letter = letter;
        if (state.typed_match >= 0)
            select(state.typed_match);
        preview_stale = true;
    }

    // RTRIGGER on a file: removed from the list and the host after B.
    void delete_selected()
    {
        const FileEntry* entry = selected();
        const std::string file = path + entry->name;
        state.start_dirs[start_dir_of(kind)] = path;
        draw_text(190, 70, "Delete a file", map_rgb(255, 0, 0));
        draw_text(170, 80, "press B to confirm !", map_rgb(255, 0, 0));
        flip_screen();
        buttons_wait_release();
        ButtonState buttons;
        buttons_wait_press(buttons);
        buttons_wait_release();
        if (buttons.mask & BUTTON_B) {
            file_list_remove(state.selection);
            std::remove(file.c_str());
            preview_stale = true;
        }
    }

    void keep_in_view()
    {
        first = std::min(count() - ROWS, first);
        if (first < 0)
            first = 0;
        if (state.selection >= count())
            state.selection = count() - 1;
        if (state.selection < 0)
            state.selection = 0;
        if (state.selection >= first + ROWS)
            first = state.selection - (ROWS - 1);
        if (state.selection < first)
            first = state.selection;
    }
};

// A raw dump family is listed under a name no file has; its loader finds
// (or misses) the dumps themselves.
bool is_dump_family(const FileEntry& entry)
{
    return entry.type == FILE_CARTRIDGE && !is_rpk_archive(entry.name.c_str()) &&
           file_type_of(entry.name.c_str()) != FILE_CARTRIDGE;
}

int load_chosen(const std::string& file, const FileEntry& entry)
{
    struct stat info;
    if (!is_dump_family(entry) && stat(file.c_str(), &info) != 0)
        return -1;
    int failed;
    switch (entry.type) {
    case FILE_IMAGE:
    case FILE_CARTRIDGE: failed = load_game_file(file.c_str(), entry.type); break;
    case FILE_KEYMAP: failed = keymap_load(file.c_str()); break;
    case FILE_SETTINGS: failed = settings_load(file.c_str()); break;
    case FILE_JOYSTICK: failed = joystick_load(file.c_str()); break;
    case FILE_CHEATS: failed = cheats_load(file.c_str()); break;
    case FILE_DISK: failed = load_disk_file(file.c_str()); break;
    default: failed = 0; break;  // nothing loads a ".zip"
    }
    return failed ? -1 : 1;
}

}  // namespace

void file_requester_reset()
{
    state = RequesterState{};
}

int file_requester(FileType kind)
{
    if (!state.started) {
        build_start_dirs();
        state.started = true;
    }
    Opening opening;
    opening.kind = kind;
    buttons_wait_release();

    file_list.clear();
    thumbnail_index_build();
    comment_index_build();
    opening.list(state.start_dirs[start_dir_of(kind)]);
    if (state.selection >= count())
        state.selection = 0;
    opening.keep_in_view();

    for (;;) {
        opening.draw();
        const ButtonState buttons = opening.wait_event();
        const uint32_t m = buttons.mask;
        const FileEntry* entry = opening.selected();
        bool typed = false;
        bool activate = false;
        if (opening.keyboard_shown) {
            const int c = vorlek_read_input(buttons);
            if (c == VORLEK_SELECT || c == VORLEK_START) {
                opening.keyboard_shown = false;
                buttons_wait_release();
                opening.last_mask = 0;
                opening.last_time = buttons.time_us;
                opening.keep_in_view();
                continue;
            }
            activate = c == ' ';
            if (c > ' ') {
                opening.type_ahead(c);
                typed = true;
            } else if (!activate) {
                typed = opening.typed;  // letting go between two letters is no action
            }
        } else if (m & BUTTON_START) {
            opening.keyboard_shown = true;
            vorlek_ignore_held(buttons);  // START closes it again only once let go
        } else if (m & (BUTTON_A | BUTTON_B)) {
            activate = true;
        } else if (m & BUTTON_X) {
            opening.go_up();
        } else if (m & (BUTTON_Y | BUTTON_SELECT)) {
            buttons_wait_release();
            return 0;
        } else if (m & BUTTON_UP) {
            opening.select(state.selection - 1);
        } else if (m & BUTTON_DOWN) {
            opening.select(state.selection + 1);
        } else if (m == BUTTON_LEFT) {
            opening.select(state.selection - 10);
        } else if (m == BUTTON_RIGHT) {
            opening.select(state.selection + 10);
        } else if ((m & BUTTON_RTRIGGER) && entry && !entry->is_directory) {
            opening.delete_selected();
        }
        if (activate && entry && !entry->is_directory) {
            // The requester ends with this file; the next opening for the kind
            // starts where it is.
            const std::string file = opening.path + entry->name;
            state.start_dirs[start_dir_of(kind)] = opening.path;
            buttons_wait_release();
            return load_chosen(file, *entry);
        }
        if (activate && entry && entry->name == "..") {
            opening.go_up();
        } else if (activate && entry) {
            opening.list(opening.path + entry->name);
            opening.select(0);
        }
        opening.typed = typed;
        opening.keep_in_view();
        opening.last_mask = m;
        opening.last_time = buttons.time_us;
    }
}
