// The cheat list: up to ten bytes forced into the console's memory, kept per
// game in the cheat file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdint>

constexpr int CHEAT_COUNT = 10;
constexpr size_t CHEAT_NAME_LENGTH = 24;

enum CheatState : uint8_t {
    CHEAT_EMPTY = 0,
    CHEAT_ACTIVE = 1,
    CHEAT_INACTIVE = 2,
};

struct Cheat {
    uint8_t state;     // CheatState
    uint16_t address;  // CPU address
    uint8_t value;     // the byte to force
    char name[CHEAT_NAME_LENGTH + 1];
};

extern Cheat cheats[CHEAT_COUNT];

// Empties every entry.
void cheats_clear();
// Empties the list, then reads up to ten cheats from a cheat file. 0 on
// success; 1 when the file cannot be read (the list then stays empty).
int cheats_load(const char* path);
// Writes the value of every active entry into the console's memory array,
// byte by byte, ROM addresses included; once per input poll.
void cheats_apply();
// The cheat file's lines: one "state,address,value,name" per used entry.
void cheats_write(FILE* file);
