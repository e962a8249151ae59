// The program's start: device, shell, console ROM lookup, the machine built
// from its chips, and the machine loop; and the cartridge loader
// (Console().LoadCartridge, in host/console_interface.h).
#pragma once

#include <string>

#include "host/console_interface.h"

class cCartridge;

// The layer above starts itself here, first of all (the menu shell: its
// state, its loaders, the console's input poll); null starts nothing. False
// when the display cannot be opened (screen_error tells why).
using StartShell = bool (*)();
// Loads the file named on the command line into the built machine, as the
// file requester would (a cartridge or a memory image); 0 when it loaded,
// otherwise the reason is in *why.
using StartFile = int (*)(const char* path, std::string* why);

// Called once the machine is built, before the start file: the shell puts
// back the disks of the game it starts with. Null does nothing.
extern void (*console_built_hook)();

// The game cartridge inserted by LoadCartridge, or null. The host console
// itself is cSdlTI994A::HostConsole.
extern cCartridge* current_cartridge;

// Device start, exit hook, StartEmulator. The handheld build ignores the
// arguments; the desktop reads `[--scale N] [--fullscreen] [--dskN IMAGE] [FILE]`
// (host/program_arguments.h) and hands FILE to startFile. Returns the exit
// status: 0 after --help or --version, 1 when the program cannot start
// (the reason on the error stream), 2 for a bad argument.
int ZembraMain(int argc, char** argv, StartShell startShell, StartFile startFile = nullptr);
// -1 when the display cannot be opened, no console ROM image loads or the
// start file does not (the reason on the error stream); otherwise runs for
// ever.
// disks: the images for drives 1-3 (null for none), inserted after the
// start file.
int StartEmulator(StartShell startShell, const char* file = nullptr, StartFile startFile = nullptr,
                  const char* const* disks = nullptr);
// Writes the disks' changes back as the program's end does, once; false
// (the reason on the error stream) when one could not be written.
bool SaveDisksAtExit();
// The console image of the first lookup place that holds one: a file there
// that does not load is named on the error stream ("PROGRAM: skipping FILE:
// problem") and the next place is tried. Null when none loads.
cCartridge* FindConsoleImage(const char* program);
// Reads the console ROM image. False, with "FILE: problem" in *error, for a
// file that does not load or defines nothing.
bool LoadConsoleImage(const char* path, cCartridge** image, std::string* error);
