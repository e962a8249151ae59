#include "mapping/keymap.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "base/regular_file.h"
#include "mapping/input.h"
#include "handheld/text_file.h"

const char* const mapping_layer_prefixes[MAPPING_LAYER_COUNT] = {"", "L_", "R_"};

// By button: UP, RIGHT, DOWN, LEFT, X, A, B, Y, SELECT, START, LTRIGGER,
// RTRIGGER, JOY_UP, JOY_RIGHT, JOY_DOWN, JOY_LEFT.
const ButtonMapping default_button_mapping = {{
    {KEYMAP_UP, KEYMAP_RIGHT, KEYMAP_DOWN, KEYMAP_LEFT, KEYMAP_RETURN, KEYMAP_1, KEYMAP_JOY_FIRE, KEYMAP_2,
     MAPPING_UNASSIGNED, MAPPING_UNASSIGNED, MAPPING_HOLD_L, MAPPING_HOLD_R,
     KEYMAP_JOY_UP, KEYMAP_JOY_RIGHT, KEYMAP_JOY_DOWN, KEYMAP_JOY_LEFT},
    {KEYMAP_UP, KEYMAP_C_RENDER, KEYMAP_DOWN, KEYMAP_C_RENDER, KEYMAP_C_LOAD, KEYMAP_C_JOY, KEYMAP_C_SAVE,
     KEYMAP_C_FPS, MAPPING_UNASSIGNED, MAPPING_UNASSIGNED, MAPPING_HOLD_L, MAPPING_HOLD_R,
     KEYMAP_JOY_UP, KEYMAP_JOY_RIGHT, KEYMAP_JOY_DOWN, KEYMAP_JOY_LEFT},
    {KEYMAP_UP, KEYMAP_C_INCFIRE, KEYMAP_DOWN, KEYMAP_C_DECFIRE, KEYMAP_C_RESET, KEYMAP_4, KEYMAP_C_AUTOFIRE,
     KEYMAP_SPACE, MAPPING_UNASSIGNED, MAPPING_UNASSIGNED, MAPPING_HOLD_L, MAPPING_HOLD_R,
     KEYMAP_JOY_UP, KEYMAP_JOY_RIGHT, KEYMAP_JOY_DOWN, KEYMAP_JOY_LEFT},
}};

ButtonMapping button_mapping;
bool mapping_layer_l_on = false;
bool mapping_layer_r_on = false;

namespace {

// The layer and button a mapping-file key names, or false.
bool mapping_key(const char* key, int* layer, int* button)
{
    // Prefixed keys first: "L_UP" must not be taken for a plain key.
    for (int l = MAPPING_LAYER_COUNT - 1; l >= 0; --l) {
        const char* prefix = mapping_layer_prefixes[l];
        size_t length = strlen(prefix);
        if (strncasecmp(key, prefix, length) != 0)
            continue;
        for (int b = 0; b < BUTTON_COUNT; ++b) {
            if (strcasecmp(key + length, button_names[b]) == 0) {
                *layer = l;
                *button = b;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void keymap_reset()
{
    button_mapping = default_button_mapping;
}

int keymap_load(const char* path)
{
    mapping_layer_l_on = false;
    mapping_layer_r_on = false;
    FILE* file = OpenRegularFile(path, "r");
    if (!file)
        return 1;
    ButtonMapping loaded = default_button_mapping;
    char line[TEXT_LINE_SIZE];
    while (read_text_line(file, line)) {
        const char* key;
        int value, layer, button;
        if (split_key_value(line, &key, &value) && mapping_key(key, &layer, &button))
            loaded.layer[layer][button] = value;
    }
    bool ok = !ferror(file);
    fclose(file);
    if (!ok)
        return 1;
    button_mapping = loaded;
    return 0;
}

void keymap_write(FILE* file)
{
    for (int l = 0; l < MAPPING_LAYER_COUNT; ++l)
        for (int b = 0; b < BUTTON_COUNT; ++b)
            fprintf(file, "%s%s=%d\n", mapping_layer_prefixes[l], button_names[b], button_mapping.layer[l][b]);
}
