// The cheat menu: a two-snapshot memory search (the byte then, the byte
// now), cheats made from its matches, edited, switched on and off, imported
// from "<home>/cheat.txt" and kept per game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int CHEAT_MATCHES_SHOWN = 10;
constexpr int CHEAT_IMPORT_MAX_LINES = 8192;

struct CheatSearch {
    uint8_t scan_old = 0;
    uint8_t scan_new = 0;
    uint8_t poke_value = 0;
    std::vector<uint8_t> snapshot;  // the memory array as it was; empty until the menu first opens
    uint16_t matches[CHEAT_MATCHES_SHOWN] = {};
    int match_count = 0;  // all matches, shown or not
    int selected_cheat = 0;
};

extern CheatSearch cheat_search_state;

// Returns 1. START, LTRIGGER and RTRIGGER together end the program.
int cheat_menu();

// Every address whose snapshot byte is scan old and whose byte in the memory
// array is scan new; the first ten are kept, all are counted.
void cheat_search();
// A new snapshot of the memory array.
void cheat_take_snapshot();
// Turns matches into inactive cheats with the poke value: as many as there
// are empty entries (one when the list is full, replacing the selected
// entry). False when there is no match.
bool cheat_add_matches();
// The first used entry's state flipped, given to every used entry. False
// when every entry is empty.
bool cheat_toggle_all();
// Fills entry `entry` from an import line "ADDR-VALUE name" (hexadecimal);
// false, changing nothing, for a line that does not read so.
bool cheat_import_line(const char* line, int entry);
// The import viewer over "<home>/cheat.txt"; true when a line was imported
// into entry `entry`.
bool cheat_import(int entry);
// The import list as read (once a run).
const std::vector<std::string>& cheat_import_lines();

// Everything as at start: search values, snapshot, import list, highlight.
void cheat_menu_reset();
