// The menu shell's settings record: what the settings and joystick files
// keep, the run's own state, the home directory and the current game's name.
// The per-game files module (games/games.h) names, reads and writes the
// files; this reads and writes their lines.
#pragma once

#include <cstddef>
#include <cstdio>

#include "handheld/file_type.h"

// The game name and the home directory hold up to 255 characters.
constexpr size_t SHELL_TEXT_SIZE = 256;
// Any path made from the home directory, a sub-directory and the game name.
constexpr size_t SHELL_PATH_SIZE = 2 * SHELL_TEXT_SIZE + 64;

// "Skip frame" auto: a frame is not drawn when the one before it was
// presented late, so emulation and sound keep their pace on a slow clock.
constexpr int SKIP_FRAME_AUTO = -1;

struct ShellSettings {
    // Kept in the settings file (".set"), under the keys of its key table.
    int cpu_clock_mhz;         // 200 to 430
    int keyboard_see_through;  // on-screen keyboard: 0 opaque, 1 transparent
    int frames_to_skip;        // between presented frames, or SKIP_FRAME_AUTO
    int sound_on;
    int screen_fit;            // 0 normal (centred), 1 fit (stretched)
    int speed_limit_fps;       // frames per second, 0 no limit
    int show_fps;
    int vsync;                 // stored and shown only
    int memory_expansion;      // the 32 KiB memory expansion; a file without the key has it
    int volume;                // the device's volume, 0 to 100
    // Kept in the joystick file (".joy").
    int reverse_analog;
    int auto_fire_period;      // frames
    // Kept only while running.
    int screenshot_number;      // next screenshot file, 0 to 9
    int screenshot_countdown;   // presented frames until the screenshot is taken
    int applied_clock;          // the clock last handed to the device, MHz
    int measured_frame_rate;
    int measured_skipped_frames;  // of them, not drawn by the auto frame skip
    int skip_countdown;
    int auto_fire_on;
    int auto_fire_state;
    bool menu_active;           // the main menu runs; the frame presenter waits
    char game_name[SHELL_TEXT_SIZE];
    char home_dir[SHELL_TEXT_SIZE];
};

extern ShellSettings shell_settings;

// The defaults of the settings-file fields except frames_to_skip, and
// screenshot number 0; hands 200 MHz to the device unless already applied.
void settings_reset();
// Reads a settings file; absent keys keep their values. The clock is applied
// when it changed. 0 on success, 1 when the file cannot be read (nothing
// changes).
int settings_load(const char* path);
// The settings file's lines, one "key=value" per field.
void settings_write(FILE* file);
// The same lines for another record.
void settings_write_record(FILE* file, const ShellSettings& record);
// Copies into `into` every settings-file field in which `after` differs
// from `before`; the number of fields copied.
int settings_copy_changes(const ShellSettings& before, const ShellSettings& after, ShellSettings& into);

void joystick_reset();
// Reads a joystick file over the current values. 0 on success, 1 when the
// file cannot be read (nothing changes).
int joystick_load(const char* path);
// The joystick file's lines.
void joystick_write(FILE* file);

// Hands cpu_clock_mhz to the device when it differs from the applied clock,
// and the volume when it differs from the device's.
void apply_clock();
