// The host console as the layers above it see it: keys, joystick 1, reset,
// memory images and cartridges, through one object, Console(). Everything
// reaches the one host console (cSdlTI994A::HostConsole); with none built,
// each call does nothing.
#pragma once

#include <cstdint>
#include <string>

class cCartridge;

class cConsoleInterface {
public:
    // A host key (0 to 511) holds up to two TI keys (eTIKey) while down; its
    // release releases what it held.
    void KeyEvent(int hostKey, int tiKey, int modifierKey, bool down);
    // Joystick 1: bit 0 up, 1 down, 2 left, 3 right, 4 fire.
    void SetJoystickState(int mask);
    void ReleaseAllKeys();
    // The console's address space as its processor shows it (cartridge banks
    // included), which cheats read: false, and nothing copied, without a console.
    bool CopyConsoleMemory(uint8_t* to64KiB);
    // A cheat's poke. A page of switched ROM banks is the banks themselves and
    // is not poked (the cartridge's ROM stays as it was loaded).
    void PokeConsoleMemory(uint16_t address, uint8_t value);
    // The console's Reset (the processor, video and speech), between two frames.
    void Reset();
    // 0 when the whole image was written, 1 when it was not (a previous file
    // of that name stays as it was).
    int SaveMemoryImage(const char* path);
    // 0 when the image was loaded, 1 when it was refused (the machine then stays
    // as it was), with the reason in *error when given.
    int LoadMemoryImage(const char* path, std::string* error = nullptr);
    // What the last loaded image could not put back (a disk or an open file no
    // longer there), "" when it put back all.
    const char* MemoryImageNote();
    // Writes the game's battery file as the program's end does, once: the
    // cartridge leaves the console, so nothing may run it after this. True when
    // it was written or there was nothing to write; otherwise the reason is on
    // the error stream, and the program's exit status says so. Later calls give
    // the first one's answer.
    bool SaveBatteryAtExit();
    // The game's battery file exists but does not read: its saves are not kept
    // until the file is mended or removed (the load said so on the error stream).
    bool GameBatteryUnreadable();
    // The 32 KiB memory expansion on or off, in the host console and in any
    // built after this call (it is on until turned off).
    void SetMemoryExpansion(bool on);
    // Replaces the game cartridge and resets the console: 0. A file that does
    // not load changes nothing: 1 (also without a console).
    // With "FILE: problem" in *error (when given) for a file that does not load.
    int LoadCartridge(const char* path, std::string* error = nullptr);
    // The same with a cartridge put together in memory (from dumps or an .rpk
    // archive), which the console takes over; its battery file is read once the
    // previous game's is written. 1, with the cartridge deleted, when it holds
    // nothing or there is no console.
    int InsertGameCartridge(cCartridge* cartridge);

    // The disk controller's drives 1-3. InsertDisk: 0 when the image went in,
    // 1 when it was refused (the drive stays as it was; DiskError says why).
    // Ejecting writes the disk's changes back first.
    int InsertDisk(int drive, const char* path);
    void EjectDisk(int drive);
    // The image in the drive, "" when it is empty.
    const char* DiskImagePath(int drive);
    // Writes every changed disk back to its file, as closing a file does: at a
    // change of game, a state loaded, the program's end. False (the reason in
    // DiskError) when one could not be written.
    bool FlushDisks();
    const char* DiskError();
};

// The one console interface of the program.
cConsoleInterface& Console();
