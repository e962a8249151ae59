// The program's start: device, shell, console ROM lookup, the machine built
// from its chips, and the machine loop; and the cartridge loader
// (LoadCartridge, in host/console_interface.h).
#pragma once

#include <string>

#include "host/console_interface.h"

class cCartridge;

// The layer above starts itself here, first of all (the menu shell: its
// state, its loaders, the console's input poll); null starts nothing.
using StartShell = void (*)();

// The game cartridge inserted by LoadCartridge, or null. The host console
// itself is cSdlTI994A::HostConsole.
extern cCartridge* current_cartridge;

// Device start, exit hook, StartEmulator; the arguments are ignored.
int ZembraMain(int argc, char** argv, StartShell startShell);
// -1 when no console ROM image is found or it does not load (the reason on
// the error stream); otherwise runs for ever.
int StartEmulator(StartShell startShell);
// LoadCartridge, with "FILE: problem" in *error (when given) for a file
// that does not load.
int LoadCartridge(const char* path, std::string* error);
// Reads the console ROM image. False, with "FILE: problem" in *error, for a
// file that does not load or defines nothing.
bool LoadConsoleImage(const char* path, cCartridge** image, std::string* error);
