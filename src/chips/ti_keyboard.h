// The TI keyboard's legends: the keys that type each character on the
// TI-99/4A. The desktop program's typing and the libretro core's keyboard
// both type through this one table.
#pragma once

#include <cstdint>

// The TI keys (eTIKey) pressed together for one character, up to three.
struct TiKeys {
    uint8_t key[3];
    int count;

    bool operator==(const TiKeys& other) const;
};

// A TI key alone (modifier TI_NONE) or after TI_SHIFT or TI_FCTN.
TiKeys ti_keys_with(uint8_t key, uint8_t modifier);

// The keys that type `character` on the TI (printable ASCII, '\n' and '\r'
// as ENTER); false for a character the TI has no key for. The small letters
// are the bare keys (the TI shows them small while ALPHA LOCK is up), the
// capitals SHIFT with them.
bool ti_keys_of_character(int character, TiKeys& keys);
