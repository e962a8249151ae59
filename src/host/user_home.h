// The installed program's home: it keeps its settings and saves in the
// per-user directory, whatever directory it was started from, so a user's
// saves never land in a stranger place.
#pragma once

#include <string>

// The shell's folders below the home directory (settings, joystick,
// mapping, cheats, save slots, screenshots, comments), null-terminated.
extern const char* const kShellFolders[];

// Makes the shell's folders and "cartridges" in home, and copies from data
// what the shell reads from its working directory (the help text, the
// pictures, the keyboard skins) and the demo cartridge: every file below
// data but the console images in roms/, each only where home has none of
// its own. False, with the reason in *error, when a folder cannot be made or
// a file cannot be copied (a full card): then everything this call made is
// removed again, so that the next start tries the whole copy again.
bool PrepareUserHome(const std::string& home, const std::string& data, std::string* error);
