// What the shell needs from parts of the program that plug in later: the host
// console's loaders. Each hook starts as a stand-in that reports failure; the
// part that owns the real operation sets it at start.
#pragma once

struct ShellHooks {
    // Loads a memory image or a cartridge into the console: 0 on success,
    // otherwise the console's error. The stand-ins return 1.
    int (*load_memory_image)(const char* path);
    int (*load_cartridge)(const char* path);
};

extern ShellHooks shell_hooks;

// Puts every hook back to its stand-in.
void shell_hooks_reset();
