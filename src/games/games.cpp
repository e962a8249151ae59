#include "games/games.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "base/safe_file.h"
#include "games/game_disks.h"
#include "games/shell_hooks.h"
#include "handheld/screen.h"
#include "host/console_interface.h"
#include "handheld/settings.h"
#include "handheld/text_file.h"
#include "mapping/cheats.h"
#include "mapping/keymap.h"
#include "mapping/slots.h"

namespace {

constexpr const char* DEFAULT_GAME = "default";

ShellSettings default_settings;

// The file replaced only by a complete new version: 0, or 1 when it cannot be.
int write_lines_safely(const char* path, void (*write_lines)(FILE* file))
{
    cSafeFile out;
    if (!out.Open(path))
        return 1;
    write_lines(out.File());
    return out.Commit() ? 0 : 1;
}

void write_default_settings(FILE* file)
{
    settings_write_record(file, default_settings);
}

bool file_exists(const char* path)
{
    return access(path, F_OK) == 0;
}

// The current game's save slots, and whether it has a comment file.
void scan_game()
{
    screen_set_title(shell_settings.game_name);
    slots_scan();
    char comment[SHELL_PATH_SIZE];
    comment_file_exists = game_file_path(comment, sizeof comment, "txt", ".txt") && file_exists(comment);
}

// The game is named by the file name without its extension; a "." in a
// directory name is no extension.
void set_game_name_from_file(const char* path)
{
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    char stem[SHELL_PATH_SIZE];
    copy_text_cut(stem, sizeof stem, name, sizeof stem - 1);
    if (char* dot = strrchr(stem, '.'))
        *dot = '\0';
    set_game_name(stem);
}

}  // namespace

void load_game_files()
{
    char path[SHELL_PATH_SIZE];
    if (game_file_path(path, sizeof path, "kbd", ".kbd") && file_exists(path))
        keymap_load(path);
    if (game_file_path(path, sizeof path, "joy", ".joy") && file_exists(path))
        joystick_load(path);
    if (game_file_path(path, sizeof path, "cht", ".cht"))
        cheats_load(path);
    else
        cheats_clear();
    if (game_file_path(path, sizeof path, "set", ".set"))
        settings_load(path);
    apply_machine_settings();
}

void apply_machine_settings()
{
    Console().SetMemoryExpansion(shell_settings.memory_expansion != 0);
}

void remember_default_settings()
{
    default_settings = shell_settings;
}

int keep_setting_changes(const ShellSettings& before)
{
    if (settings_copy_changes(before, shell_settings, default_settings) == 0)
        return 0;
    char path[SHELL_PATH_SIZE];
    int length = snprintf(path, sizeof path, "%s/set/%s.set", shell_settings.home_dir, DEFAULT_GAME);
    if (length < 0 || size_t(length) >= sizeof path)
        return 1;
    return write_lines_safely(path, write_default_settings);
}

int settings_save()
{
    return write_game_file("set", ".set", settings_write);
}

int joystick_save()
{
    return write_game_file("joy", ".joy", joystick_write);
}

int keymap_save()
{
    return write_game_file("kbd", ".kbd", keymap_write);
}

int cheats_save()
{
    return write_game_file("cht", ".cht", cheats_write);
}

void set_game_name(const char* path)
{
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    size_t length = strlen(name);
    // A save-slot file "sav_<game>_<slot>" names the game it belongs to.
    if (strncasecmp(name, "sav_", 4) == 0) {
        const char* last = strrchr(name + 4, '_');
        if (last && last[1] >= '0' && last[1] <= '5') {
            length = size_t(last - (name + 4));
            name += 4;
        }
    }
    copy_text_cut(shell_settings.game_name, sizeof shell_settings.game_name, name, length);
    if (shell_settings.game_name[0] == '\0')
        copy_text_cut(shell_settings.game_name, sizeof shell_settings.game_name, DEFAULT_GAME, SHELL_TEXT_SIZE);
    scan_game();
}

int load_game_file(const char* path, FileType kind)
{
    if (kind != FILE_IMAGE && kind != FILE_CARTRIDGE)
        return 1;
    char previous_game[SHELL_TEXT_SIZE];
    memcpy(previous_game, shell_settings.game_name, sizeof previous_game);
    set_game_name_from_file(path);
    std::string cartridge;
    int result = kind == FILE_IMAGE ? load_image_file(path, &cartridge) : load_cartridge_file(path);
    if (result == 0 && !cartridge.empty())
        set_game_name_from_file(cartridge.c_str());
    if (result != 0) {
        // The console still holds the previous game, so its files stay in use.
        memcpy(shell_settings.game_name, previous_game, sizeof previous_game);
        scan_game();
        return result;
    }
    load_game_files();
    load_game_disks(kind == FILE_CARTRIDGE ? path : nullptr);
    return 0;
}

bool game_file_path(char* out, size_t size, const char* directory, const char* extension)
{
    int length = snprintf(out, size, "%s/%s/%s%s", shell_settings.home_dir, directory, shell_settings.game_name,
                          extension);
    return length >= 0 && size_t(length) < size;
}

int write_game_file(const char* directory, const char* extension, void (*write_lines)(FILE* file))
{
    char path[SHELL_PATH_SIZE];
    if (!game_file_path(path, sizeof path, directory, extension))
        return 1;
    return write_lines_safely(path, write_lines);
}
