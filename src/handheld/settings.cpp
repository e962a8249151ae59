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
    {"psp_cpu_clock", &ShellSettings::psp_cpu_clock},
    {"vorlek_trans", &ShellSettings::vorlek_trans},
    {"psp_skip_max_frame", &ShellSettings::psp_skip_max_frame},
    {"ti99_snd_enable", &ShellSettings::ti99_snd_enable},
    {"ti99_render_mode", &ShellSettings::ti99_render_mode},
    {"ti99_speed_limiter", &ShellSettings::ti99_speed_limiter},
    {"ti99_view_fps", &ShellSettings::ti99_view_fps},
    {"ti99_vsync", &ShellSettings::ti99_vsync},
    {"ti99_memory_expansion", &ShellSettings::ti99_memory_expansion},
    {"volume", &ShellSettings::volume},
};

// The joystick file's lines, in the order they are written.
constexpr SettingKey joystick_keys[] = {
    {"psp_reverse_analog", &ShellSettings::psp_reverse_analog},
    {"ti99_auto_fire_period", &ShellSettings::ti99_auto_fire_period},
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
    shell_settings.psp_cpu_clock = DEVICE_CLOCK_DEFAULT;
    shell_settings.vorlek_trans = 1;
    shell_settings.ti99_snd_enable = 1;
    shell_settings.ti99_render_mode = 1;
    shell_settings.ti99_speed_limiter = 60;
    shell_settings.ti99_view_fps = 0;
    shell_settings.ti99_vsync = 0;
    shell_settings.ti99_memory_expansion = 1;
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
    loaded.ti99_memory_expansion = 1;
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
    shell_settings.ti99_auto_fire_period = 10;
    shell_settings.psp_reverse_analog = 0;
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
    if (shell_settings.psp_cpu_clock != shell_settings.applied_clock)
        hand_clock_to_device(shell_settings.psp_cpu_clock);
    if (shell_settings.volume != device_volume())
        device_set_volume(shell_settings.volume);
}
