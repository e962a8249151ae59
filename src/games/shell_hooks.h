// The host console's loaders as the per-game files reach them. Each hook
// starts as a stand-in that reports failure; the shell's start (shell_start)
// plugs in the real ones.
#pragma once

#include <string>

class cCartridge;

struct ShellHooks {
    // Loads a memory image or a cartridge into the console: 0 on success,
    // otherwise the console's error, with the reason in *why ("FILE:
    // problem" for a cartridge, the problem alone for an image). The
    // stand-ins return 1.
    int (*load_memory_image)(const char* path, std::string* why);
    int (*load_cartridge)(const char* path, std::string* why);
    // Puts a cartridge made in memory (from dumps or an archive) into the
    // console in place of the game cartridge, taking it over: 0, otherwise
    // the console's error. The stand-in deletes it and returns 1.
    int (*insert_cartridge)(cCartridge* cartridge);
    // The game cartridge in the console, or null (also the stand-in).
    const cCartridge* (*inserted_cartridge)();
};

extern ShellHooks shell_hooks;

// Puts every hook back to its stand-in.
void shell_hooks_reset();
