#include "shell/shell.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/safe_file.h"
#include "games/games.h"
#include "games/shell_hooks.h"
#include "handheld/data_files.h"
#include "handheld/file_list.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "handheld/text_file.h"
#include "host/console_interface.h"
#include "host/file_lookup.h"
#include "host/program_start.h"
#include "host/sdl_ti994a.h"
#include "host/user_home.h"
#include "mapping/cheats.h"
#include "mapping/input.h"
#include "mapping/keymap.h"
#include "mapping/slots.h"
#include "mapping/typing.h"
#include "platform/host_keys.h"
#include "keyboard/onscreen_keyboard.h"
#include "menus/cheat_menu.h"
#include "menus/keyboard_menu.h"
#include "games/game_disks.h"
#include "menus/disks_menu.h"
#include "menus/main_menu.h"
#include "menus/menu_screen.h"
#include "menus/settings_menu.h"
#include "shell/keyboard_typing.h"
#include "tools/file_requester.h"
#include "tools/help_viewer.h"
#include "tools/text_editor.h"

namespace {

// A write cut short by a kill or a power cut on a card without unnamed
// temporary files leaves "<file>.tmp-NNNNNN" beside its file; one beside a
// slot never saved again would stay for good. Swept from every folder the
// shell writes: its home, the shell's folders there, and the working
// directory, where the battery files go.
void sweep_stray_temporaries(time_t start)
{
    const std::string home = shell_settings.home_dir;
    cSafeFile::RemoveStrays(".", start);
    cSafeFile::RemoveStrays(home.c_str(), start);
    for (const char* const* folder = kShellFolders; *folder; ++folder)
        cSafeFile::RemoveStrays((home + "/" + *folder).c_str(), start);
}

}  // namespace

bool shell_init(const char* home_dir, const char* last_data_dir)
{
    memset(&shell_settings, 0, sizeof shell_settings);
    cheats_clear();
    slots_clear();
    memset(&button_mapping, 0, sizeof button_mapping);
    mapping_layer_l_on = mapping_layer_r_on = false;
    input_reset();
    main_menu_reset();
    help_viewer_reset();
    settings_menus_reset();
    cheat_menu_reset();
    text_editor_reset();
    file_requester_reset();
    menu_screens.file_requester = file_requester;
    osk_typing_reset();
    keyboard_menu_reset();
    menu_screens.keyboard_menu = keyboard_menu;
    disks_menu_reset();
    disk_drive_chosen = 1;
    // The main menu is plugged in by shell_use_main_menu.
    input_hooks = InputHooks{};
    input_hooks.after_console_reset = [] { set_game_name(""); };
    input_hooks.open_onscreen_keyboard = osk_open;
    input_hooks.onscreen_keyboard_poll = osk_poll;

    std::vector<std::string> data = DataDirectories();
    if (last_data_dir && *last_data_dir)
        data.push_back(last_data_dir);
    set_data_directories(data);

    // A directory too long for the field is not cut (that would name another
    // directory): a given one that does not fit is not taken, and "." still
    // names a working directory that does not.
    if (home_dir && strlen(home_dir) < sizeof shell_settings.home_dir)
        copy_text_cut(shell_settings.home_dir, sizeof shell_settings.home_dir, home_dir, SHELL_TEXT_SIZE);
    else if (!getcwd(shell_settings.home_dir, sizeof shell_settings.home_dir))
        copy_text_cut(shell_settings.home_dir, sizeof shell_settings.home_dir, ".", 1);

    sweep_stray_temporaries(time(nullptr));

    bool screen_ready = screen_init();
    if (screen_ready) {
        osk_reset();
        osk_load_skin();
        osk_set_target(screen);
    }
    settings_reset();
    continue_screenshot_numbers();
    joystick_reset();
    keymap_reset();
    set_game_name("");
    load_game_files();
    remember_default_settings();
    apply_clock();
    return screen_ready;
}

int shell_poll()
{
    return input_poll();
}

bool shell_start()
{
    if (!shell_init())
        return false;
    shell_use_console_loaders();
    shell_use_main_menu(true);
    if (host_has_pc_keyboard())
        typing_use_desktop_keyboard();
    cSdlTI994A::InputPoll = [] { shell_poll(); };
    console_built_hook = [] { load_game_disks(nullptr); };
    return true;
}

void shell_use_console_loaders()
{
    shell_hooks.load_cartridge = [](const char* path, std::string* why) { return Console().LoadCartridge(path, why); };
    shell_hooks.load_memory_image = [](const char* path, std::string* why) { return Console().LoadMemoryImage(path, why); };
    shell_hooks.insert_cartridge = [](cCartridge* cartridge) { return Console().InsertGameCartridge(cartridge); };
    shell_hooks.inserted_cartridge = [] { return static_cast<const cCartridge*>(current_cartridge); };
}

int shell_load_start_file(const char* path, std::string* why)
{
    // Dumps and archives as the file requester lists them.
    const std::string listed = cartridge_listing_path(path);
    if (load_game_file(listed.c_str(), loaded_kind_of(path)) != 0) {
        *why = game_load_problem();
        return 1;
    }
    file_requester_open_at(listed.c_str());
    return 0;
}

int shell_start_file(const char* path, std::string* why)
{
    const int result = shell_load_start_file(path, why);
    if (result == 0)
        input_set_start_menu(false);
    return result;
}

void shell_use_main_menu(bool at_start)
{
    input_hooks.open_main_menu = [] { main_menu(); };
    input_set_start_menu(at_start);
}
