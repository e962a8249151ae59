// The button mapping in force: three layers (standard, "L_", "R_") of one
// entry per button, and the mapping file that stores it per game.
#pragma once

#include <cstdio>

#include "handheld/device.h"

enum MappingLayer {
    LAYER_STANDARD = 0,
    LAYER_L = 1,
    LAYER_R = 2,
    MAPPING_LAYER_COUNT = 3,
};

// Entries are key-map codes (0 to 121) or one of these.
enum : int {
    MAPPING_UNASSIGNED = -1,
    MAPPING_HOLD_L = -2,  // holding the button switches to the "L_" layer
    MAPPING_HOLD_R = -3,  // holding the button switches to the "R_" layer
};

struct ButtonMapping {
    int layer[MAPPING_LAYER_COUNT][BUTTON_COUNT];
};

// The key prefixes of the layers in the mapping file: "", "L_", "R_".
extern const char* const mapping_layer_prefixes[MAPPING_LAYER_COUNT];

// The mapping that keymap_reset puts in force: the direction buttons move
// the TI cursor, A and Y type "1" and "2", B fires, X is RETURN, and the two
// triggers hold the layers whose entries carry the hotkey commands.
extern const ButtonMapping default_button_mapping;

extern ButtonMapping button_mapping;
// Which extra layer is held; cleared whenever a mapping is loaded.
extern bool mapping_layer_l_on;
extern bool mapping_layer_r_on;

// Puts the default mapping in force.
void keymap_reset();
// Reads a mapping file over the defaults, so absent lines keep them. The
// layer switches are cleared whether the file opened or not. 0 on success; 1
// when the file cannot be read, leaving the mapping as it was.
int keymap_load(const char* path);
// The mapping file's lines: every layer's entry of every button.
void keymap_write(FILE* file);
