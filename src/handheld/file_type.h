// The kind of a host file, decided by its extension.
#pragma once

enum FileType {
    FILE_OTHER = 0,
    FILE_CARTRIDGE = 1,  // ".ctg"
    FILE_IMAGE = 2,      // ".img"
    FILE_KEYMAP = 3,     // ".kbd"
    FILE_JOYSTICK = 4,   // ".joy"
    FILE_CHEATS = 5,     // ".cht"
    FILE_ZIP = 6,        // ".zip"
    FILE_SETTINGS = 7,   // ".set"
    FILE_DISK = 8,       // ".dsk"
};
