#include "tools/file_requester.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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
constexpr int TEXT_X = 4;
constexpr int NAME_COLUMNS = 27;
constexpr int TITLE_Y = 3;
constexpr int TITLE_COLUMNS = 52;
constexpr int HINT_Y = 218;
constexpr const char* HINT = "A load  X up  Y back  RTRIGGER delete  START type";
constexpr uint32_t REPEAT_US = 150000;  // an unchanged mask counts again after this
constexpr size_t PREVIEW_TEXT_MAX = 63;
constexpr size_t PREVIEW_TEXT_CUT = 50;
constexpr int PROMPT_X = 170;
constexpr int PROMPT_Y = 70;
constexpr int PROMPT_COLUMNS = 24;
constexpr int DELETE_NAMES_SHOWN = 8;
constexpr uint32_t FAILURE_MS = 1000;

// Where each kind of file is looked for first.
enum StartDir { START_KEYMAP, START_JOYSTICK, START_SETTINGS, START_CHEATS, START_CARTRIDGES, START_DISKS, START_DIRS };
constexpr const char* START_FOLDERS[START_DIRS] = {"kbd", "joy", "set", "cht", "cartridges", "disks"};

struct RequesterState {
    bool started = false;
    std::string start_dirs[START_DIRS];
    int selection = 0;
    int typed_letter = 0;  // type-ahead: the last letter and its last match
    int typed_match = -1;
    std::string wanted;  // the entry the next opening selects, when listed
};

RequesterState state;

// The title line: what an opening lists.
const char* title_of(FileType kind)
{
    switch (kind) {
    case FILE_KEYMAP: return "Keyboard mappings";
    case FILE_JOYSTICK: return "Joystick files";
    case FILE_SETTINGS: return "Settings files";
    case FILE_CHEATS: return "Cheat files";
    case FILE_IMAGE: return "Saved states";
    case FILE_DISK: return "Disk images";
    default: return "Cartridges";
    }
}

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
        // A cartridge on a board of its own says which, before its comment.
        std::string board;
        if (board_preview((path + "/" + entry->name).c_str(), &board)) {
            text = "[" + board + "]" + (has_text ? " " + text : std::string());
            has_text = true;
        }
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
        draw_title();
        for (int row = 0; row < ROWS && first + row < count(); ++row) {
            const int index = first + row;
            char name[NAME_COLUMNS + 1];
            std::snprintf(name, sizeof name, "%-*.*s", NAME_COLUMNS, NAME_COLUMNS,
                          file_list[size_t(index)].name.c_str());
            const uint16_t colour = index == state.selection ? map_rgb(0, 255, 255) : map_rgb(128, 128, 255);
            draw_text(TEXT_X, ROW_TOP + ROW_HEIGHT * row, name, colour);
        }
        draw_text(TEXT_X, HINT_Y, HINT, map_rgb(160, 160, 160));
        if (keyboard_shown) {
            osk_place(0, -90);
            osk_render(shell_settings.keyboard_see_through != 0);
        }
        flip_screen();
    }

    // What is listed and the folder it is in (below the working directory
    // as a relative path; a long one keeps its end).
    void draw_title() const
    {
        char cwd[256];
        std::string folder = path;
        if (getcwd(cwd, sizeof cwd)) {
            const std::string work = std::string(cwd) + "/";
            if (folder.compare(0, work.size(), work) == 0)
                folder.erase(0, work.size());
        }
        std::string line = std::string(title_of(kind)) + ": ";
        const size_t room = TITLE_COLUMNS - line.size();
        if (folder.size() > room)
            folder = "..." + folder.substr(folder.size() - (room - 3));
        line += folder.empty() ? "./" : folder;
        draw_text(TEXT_X, TITLE_Y, line.c_str(), map_rgb(255, 255, 255));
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

    // RTRIGGER on a file: removed from the list and the host after B, with
    // every file of a dump family; the prompt names them.
    void delete_selected()
    {
        const FileEntry* entry = selected();
        const std::string file = path + entry->name;
        state.start_dirs[start_dir_of(kind)] = path;
        std::vector<std::string> files;
        if (entry->type == FILE_CARTRIDGE)
            files = cartridge_family_files(file.c_str());
        if (files.empty())
            files.push_back(file);  // a file of its own, or a link to nothing
        const uint16_t red = map_rgb(255, 0, 0);
        const int shown = std::min<int>(int(files.size()), DELETE_NAMES_SHOWN);
        fill_rect(PROMPT_X - 2, PROMPT_Y - 1, 320 - PROMPT_X + 2, ROW_HEIGHT * (shown + 3) + 2, 0);
        draw_text(PROMPT_X, PROMPT_Y, files.size() > 1 ? "Delete these files" : "Delete a file", red);
        for (int i = 0; i < shown; ++i) {
            const std::string& name = files[size_t(i)];
            const std::string line = name.substr(name.rfind('/') + 1).substr(0, PROMPT_COLUMNS);
            draw_text(PROMPT_X, PROMPT_Y + ROW_HEIGHT * (i + 1), line.c_str(), red);
        }
        if (int(files.size()) > shown)
            draw_text(PROMPT_X, PROMPT_Y + ROW_HEIGHT * shown, "...", red);
        draw_text(PROMPT_X, PROMPT_Y + ROW_HEIGHT * (shown + 1), "press B to confirm !", red);
        flip_screen();
        buttons_wait_release();
        ButtonState buttons;
        buttons_wait_press(buttons);
        buttons_wait_release();
        if (!(buttons.mask & BUTTON_B))
            return;
        std::string failure;
        for (const std::string& name : files)
            if (std::remove(name.c_str()) != 0 && failure.empty())
                failure = name + ": " + std::strerror(errno);
        preview_stale = true;
        if (!failure.empty()) {
            // What is left of the family stays listed.
            std::fprintf(stderr, "%s: cannot delete %s\n", program_invocation_short_name, failure.c_str());
            list(path);
            draw();
            fill_rect(PROMPT_X - 2, PROMPT_Y - 1, 320 - PROMPT_X + 2, ROW_HEIGHT * 3 + 2, 0);
            draw_text(PROMPT_X, PROMPT_Y, "Can't delete file !", red);
            const std::string why = failure.substr(failure.rfind('/', failure.find(": ")) + 1);
            draw_text(PROMPT_X, PROMPT_Y + ROW_HEIGHT, why.substr(0, PROMPT_COLUMNS).c_str(), red);
            if (why.size() > size_t(PROMPT_COLUMNS))
                draw_text(PROMPT_X, PROMPT_Y + 2 * ROW_HEIGHT, why.substr(PROMPT_COLUMNS, PROMPT_COLUMNS).c_str(),
                          red);
            flip_screen();
            host_delay(FAILURE_MS);
            return;
        }
        file_list_remove(state.selection);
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

int load_chosen(const std::string& file, const FileEntry& entry)
{
    // A game file gone since the listing is said why by its loader.
    struct stat info;
    if (entry.type != FILE_CARTRIDGE && entry.type != FILE_IMAGE && stat(file.c_str(), &info) != 0)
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

void file_requester_open_at(const char* file)
{
    if (!state.started) {
        build_start_dirs();
        state.started = true;
    }
    std::string whole(file);
    if (whole.empty())
        return;
    if (whole[0] != '/') {
        char cwd[256];
        if (getcwd(cwd, sizeof cwd))
            whole = std::string(cwd) + "/" + whole;
    }
    const size_t slash = whole.rfind('/');
    const FileType kind = loaded_kind_of(whole.c_str()) == FILE_IMAGE ? FILE_IMAGE : FILE_CARTRIDGE;
    state.start_dirs[start_dir_of(kind)] = whole.substr(0, slash + 1);
    state.wanted = whole.substr(slash + 1);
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
    for (int i = 0; !state.wanted.empty() && i < count(); ++i)
        if (file_list[size_t(i)].name == state.wanted)
            state.selection = i;
    state.wanted.clear();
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
            const int c = osk_read_input(buttons);
            if (c == OSK_SELECT || c == OSK_START) {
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
            osk_ignore_held(buttons);  // START closes it again only once let go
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
