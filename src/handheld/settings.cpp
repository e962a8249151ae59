#include "handheld/settings.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/regular_file.h"
#include "handheld/device.h"
#include "handheld/text_file.h"

ShellSettings shell_settings;

namespace {

struct SettingKey {
    const char* key;
    int ShellSettings::*field;
};

// The settings file's lines, in the order they are written.
constexpr SettingKey settings_keys[] = {
    {"psp_cpu_clock", &ShellSettings::cpu_clock_mhz},
    {"vorlek_trans", &ShellSettings::keyboard_see_through},
    {"psp_skip_max_frame", &ShellSettings::frames_to_skip},
    {"ti99_snd_enable", &ShellSettings::sound_on},
    {"ti99_render_mode", &ShellSettings::screen_fit},
    {"ti99_speed_limiter", &ShellSettings::speed_limit_fps},
    {"ti99_view_fps", &ShellSettings::show_fps},
    {"ti99_vsync", &ShellSettings::vsync},
    {"ti99_memory_expansion", &ShellSettings::memory_expansion},
    {"volume", &ShellSettings::volume},
};

// The joystick file's lines, in the order they are written.
constexpr SettingKey joystick_keys[] = {
    {"psp_reverse_analog", &ShellSettings::reverse_analog},
    {"ti99_auto_fire_period", &ShellSettings::auto_fire_period},
};

template <size_t N>
int load_keys(const char* path, const SettingKey (&keys)[N], ShellSettings& into)
{
    FILE* file = OpenRegularFile(path, "r");
    if (!file)
        return 1;
    char line[TEXT_LINE_SIZE];
    while (read_text_line(file, line)) {
        const char* key;
        int value;
        if (!split_key_value(line, &key, &value))
            continue;
        for (const SettingKey& k : keys)
            if (strcasecmp(key, k.key) == 0)
                into.*k.field = value;
    }
    bool ok = !ferror(file);
    fclose(file);
    return ok ? 0 : 1;
}

template <size_t N>
void write_keys(FILE* file, const SettingKey (&keys)[N], const ShellSettings& record = shell_settings)
{
    for (const SettingKey& k : keys)
        fprintf(file, "%s=%d\n", k.key, record.*k.field);
}

void hand_clock_to_device(int mhz)
{
    device_set_cpu_clock(mhz);
    shell_settings.applied_clock = mhz;
}

}  // namespace

void settings_reset()
{
    shell_settings.cpu_clock_mhz = DEVICE_CLOCK_DEFAULT;
    shell_settings.keyboard_see_through = 1;
    shell_settings.sound_on = 1;
    shell_settings.screen_fit = 1;
    shell_settings.speed_limit_fps = 60;
    shell_settings.show_fps = 0;
    shell_settings.vsync = 0;
    shell_settings.memory_expansion = 1;
    shell_settings.volume = DEVICE_VOLUME_DEFAULT;
    shell_settings.screenshot_number = 0;
    if (device_volume() != DEVICE_VOLUME_DEFAULT)
        device_set_volume(DEVICE_VOLUME_DEFAULT);
    if (shell_settings.applied_clock != DEVICE_CLOCK_DEFAULT)
        hand_clock_to_device(DEVICE_CLOCK_DEFAULT);
}

int settings_load(const char* path)
{
    ShellSettings loaded = shell_settings;
    // Files from before the setting had the expansion.
    loaded.memory_expansion = 1;
    if (load_keys(path, settings_keys, loaded) != 0)
        return 1;
    shell_settings = loaded;
    apply_clock();
    return 0;
}

void settings_write(FILE* file)
{
    write_keys(file, settings_keys);
}

void settings_write_record(FILE* file, const ShellSettings& record)
{
    write_keys(file, settings_keys, record);
}

int settings_copy_changes(const ShellSettings& before, const ShellSettings& after, ShellSettings& into)
{
    int copied = 0;
    for (const SettingKey& k : settings_keys) {
        if (before.*k.field != after.*k.field) {
            into.*k.field = after.*k.field;
            ++copied;
        }
    }
    return copied;
}

void joystick_reset()
{
    shell_settings.auto_fire_period = 10;
    shell_settings.reverse_analog = 0;
    shell_settings.auto_fire_on = 0;
    shell_settings.auto_fire_state = 0;
}

int joystick_load(const char* path)
{
    ShellSettings loaded = shell_settings;
    if (load_keys(path, joystick_keys, loaded) != 0)
        return 1;
    shell_settings = loaded;
    return 0;
}

void joystick_write(FILE* file)
{
    write_keys(file, joystick_keys);
}

void apply_clock()
{
    if (shell_settings.cpu_clock_mhz != shell_settings.applied_clock)
        hand_clock_to_device(shell_settings.cpu_clock_mhz);
    if (shell_settings.volume != device_volume())
        device_set_volume(shell_settings.volume);
}
