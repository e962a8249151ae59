/*
 * Ties the emulated console to the host's display, sound, clock and files, and gives the shell its
 * way in. RunFrames drives the console: input, one emulated frame, presentation, then a wait if
 * emulated time is ahead. The shell's calls go through cConsoleInterface, which reaches the
 * machine by the static HostConsole pointer; with no console they do nothing or return a default.
 * The Gram Kracker, when found, lies under the cartridge, so inserting and removing a cartridge
 * must hand the module space over and back.
 */
#include "host/sdl_ti994a.h"

#include <cstdio>
#include <string>

#include "chips/tms5220.h"
#include "chips/tms9901.h"
#include "chips/tms9918a.h"
#include "core/cartridge.h"
#include "core/disk_controller.h"
#include "disk_controller_rom.h"
#include "host/file_lookup.h"
#include "handheld/host_clock.h"
#include "host/sdl_video.h"
#include "host/sdl_audio.h"
#include "handheld/device.h"

// Set by the constructor and cleared by the destructor. With two consoles alive, the one built
// last is the one the shell reaches.
cSdlTI994A* cSdlTI994A::HostConsole;

namespace {

// Until the menu shell's input poll plugs in, reading the buttons keeps the
// window responsive (and lets its close button end the program).
void ReadButtons()
{
    // The state is thrown away; the read is made for its effect on the window.
    ButtonState state;
    buttons_read(state);
}

constexpr uint32_t kCyclesPerMillisecond = 3000;
constexpr uint32_t kReferenceMove = 300000;  // five minutes of host time

// The shell's setting, for the console it builds after reading it.
bool memory_expansion_wanted = true;

}  // namespace

void (*cSdlTI994A::InputPoll)() = ReadButtons;

cSdlTI994A::cSdlTI994A(cCartridge* consoleImage, cTMS9918A* vdpChip, cTMS9919* soundChip, cTMS5220* speechChip)
    : cTI994A(consoleImage, vdpChip, soundChip, speechChip)
{
    // These casts give null for a chip that is not the host's own kind, and Frame and Present then
    // skip that part.
    hostSound = dynamic_cast<cSdlTMS9919*>(sound);
    hostVideo = dynamic_cast<cSdlTMS9918A*>(vdp);
    HostConsole = this;
    SetMemoryExpansion(memory_expansion_wanted);
    GramKrackerSetUp();
    diskController = AttachDiskController(this, kDiskControllerRom, kDiskControllerRomSize);
}

cSdlTI994A::~cSdlTI994A()
{
    if (cCartridge* inserted = cartridge) {
        RemoveCartridge(inserted, true);
        delete inserted;
    }
    // GramKrackerSetUp turned the first bank of each GROM region into BANK_ROM. The type must go
    // back before the delete, or the banks would not count as battery memory when the image is
    // destroyed.
    if (gramKracker) {
        // Its GROM banks are kept in the battery file.
        for (Region& region : gramKracker->gromRegions)
            if (region.bankCount > 0)
                region.banks[0].type = BANK_BATTERY_RAM;
        delete gramKracker;
        gramKracker = nullptr;
    }
    if (HostConsole == this)
        HostConsole = nullptr;
}

// ---------------------------------------------------------------------------
// The Gram Kracker: a GROM and RAM module whose image, when present, gives
// the machine its GROMs 3-7 and a banked module space underneath any
// cartridge. Regions the image lacks are simply not mapped.

void cSdlTI994A::GramKrackerSetUp()
{
    const char* path = FindFile("Gram Kracker.ctg", "roms");
    if (!path)
        return;
    auto* image = new cCartridge(path);
    if (!image->IsValid()) {
        delete image;
        return;
    }
    gramKracker = image;
    gramKrackerMode = 2;  // write protect
    for (Region& region : gramKracker->gromRegions)
        if (region.bankCount > 0)
            region.banks[0].type = BANK_ROM;

    // With a cartridge already in, the image is kept but nothing of it is mapped over that
    // cartridge.
    if (cartridge)
        return;
    for (int g = 3; g < 8; ++g) {
        Region& region = gramKracker->gromRegions[g];
        if (region.bankCount < 1)
            continue;
        // A region with no bank chosen yet starts on its first one, so that there is a bank to
        // map.
        if (!region.currentBank)
            region.currentBank = &region.banks[0];
        MapGrom(g, &region);
    }
    // Worked out again from the unchanged gromAddress once the GROMs are mapped.
    gromPointer = gromMemory + gromAddress;
    for (int page = 6; page < 8; ++page) {
        Region& region = gramKracker->regions[page];
        if (region.bankCount < 1)
            continue;
        if (!region.currentBank)
            region.currentBank = &region.banks[0];
        MapPage(page, &region);
    }
    TrapModuleSpace();
}

// Makes writes to 0x6000-0x7FFF, 8,192 addresses, reach the bank switch trap, which is how the
// Gram Kracker's module space changes banks. A trap number of 16 or more means there is none to
// set, and nothing is changed.
void cSdlTI994A::TrapModuleSpace()
{
    if (bankSwitchTrap >= 16)
        return;
    for (uint32_t a = 0x6000; a < 0x8000; ++a)
        cpu->SetTrap(uint16_t(a), MEM_WRITE_TRAP, true, bankSwitchTrap);
    cpu->SetMemoryType(false, 0x6000, 0x2000);
}

// Pages are 4K, so regions 6 and 7 are the module space at 0x6000-0x7FFF. A null cartridge defines
// none, and one with only GROMs leaves the Gram Kracker's pages in use.
bool cSdlTI994A::DefinesModulePages(const cCartridge* cart) const
{
    return cart && (cart->regions[6].bankCount > 0 || cart->regions[7].bankCount > 0);
}

void cSdlTI994A::InsertCartridge(cCartridge* cart, bool reset)
{
    // The old traps go before the base class maps the cartridge, so those set for the Gram Kracker
    // do not stay on pages the cartridge brings itself.
    if (DefinesModulePages(cart) && bankSwitchTrap < 16)
        cpu->ClearTraps(bankSwitchTrap);
    cTI994A::InsertCartridge(cart, reset);
}

void cSdlTI994A::RemoveCartridge(cCartridge* cart, bool reset)
{
    // Asked before the base class takes the cartridge out, while cart can still be compared with
    // the inserted one.
    bool modulePages = cart == cartridge && DefinesModulePages(cart);
    cTI994A::RemoveCartridge(cart, reset);
    if (gramKracker && gramKrackerMode == 2 && modulePages)
        TrapModuleSpace();
}

// ---------------------------------------------------------------------------
// Frames, pacing and the front end's loop

bool cSdlTI994A::SaveImage(const char* fileName)
{
    return cTI994A::SaveImage(fileName);
}

bool cSdlTI994A::LoadImage(const char* fileName)
{
    // Changed disks are written before the image replaces the machine's state. A failed write is
    // reported but does not stop the load.
    std::string why;
    if (diskController && !diskController->Flush(&why))
        std::fprintf(stderr, "zembra: %s\n", why.c_str());
    if (!cTI994A::LoadImage(fileName))
        return false;
    if (*ImageNote())
        std::fprintf(stderr, "zembra: %s: %s\n", fileName, ImageNote());
    // The image brings its own cycle count: pacing measures from here.
    refClock = cpu->GetClocks();
    refTicks = host_ticks();
    return true;
}

void cSdlTI994A::Frame()
{
    cTI994A::Frame();
    if (hostSound)
        hostSound->SyncSettings();
    // The speech made in this frame is ready for the mix.
    if (speech)
        speech->Sync();
}

void cSdlTI994A::Present()
{
    if (hostVideo)
        hostVideo->PresentPending();
}

// Compares emulated with host milliseconds since the reference point. After 60,000 cycles, 20 ms,
// with 15 ms gone on the host, it waits 5 ms; with 25 ms gone the difference is -5 as a signed
// number and it does not wait.
void cSdlTI994A::Pace()
{
    uint32_t clock = cpu->GetClocks();
    uint32_t now = host_ticks();
    uint32_t ahead = (clock - refClock) / kCyclesPerMillisecond;
    if (int32_t(ahead - (now - refTicks)) > 0)
        host_delay(ahead - (now - refTicks));
    // Moving the reference every five minutes keeps the cycle difference, about 900 million by
    // then, well inside 32 bits. It also forgives any lag still left. The ticks are read again
    // because the delay above may have used some.
    if (now - refTicks > kReferenceMove) {
        refClock = clock;
        refTicks = host_ticks();
    }
}

// A false from afterFrame ends the loop after the frame has been shown and before any wait.
void RunFrames(cSdlTI994A& console, bool pacing, bool (*afterFrame)())
{
    for (;;) {
        if (cSdlTI994A::InputPoll)
            cSdlTI994A::InputPoll();
        console.RunFrame();
        console.Present();
        if (afterFrame && !afterFrame())
            return;
        if (pacing)
            console.Pace();
    }
}

// ---------------------------------------------------------------------------
// The shell's entry points

cConsoleInterface& Console()
{
    // Built at the first call, so callers do not depend on the order in which globals are set up.
    static cConsoleInterface console;
    return console;
}

// A release needs only the host key. A modifier counts only together with a nonzero tiKey;
// otherwise the key goes down alone.
void cConsoleInterface::KeyEvent(int hostKey, int tiKey, int modifierKey, bool down)
{
    if (!cSdlTI994A::HostConsole)
        return;
    cTMS9901* pic = cSdlTI994A::HostConsole->GetPIC();
    if (!down)
        pic->VKeyUp(hostKey);
    else if (tiKey && modifierKey)
        pic->VKeysDown(hostKey, tiKey, modifierKey);
    else
        pic->VKeyDown(hostKey, tiKey);
}

// Drives joystick 1 only. Mask 0x19 gives the button, X = 1 and Y = 1. When opposite bits are both
// set, 0x08 wins over 0x04 and 0x02 over 0x01.
void cConsoleInterface::SetJoystickState(int mask)
{
    if (!cSdlTI994A::HostConsole)
        return;
    cTMS9901* pic = cSdlTI994A::HostConsole->GetPIC();
    pic->SetJoystickButton(1, mask & 0x10);
    pic->SetJoystickX(1, (mask & 0x08) ? 1 : (mask & 0x04) ? -1 : 0);
    pic->SetJoystickY(1, (mask & 0x02) ? -1 : (mask & 0x01) ? 1 : 0);
}

void cConsoleInterface::ReleaseAllKeys()
{
    if (cSdlTI994A::HostConsole)
        cSdlTI994A::HostConsole->GetPIC()->ResetInputs();
}

// With no console it returns false and leaves the buffer as it was.
bool cConsoleInterface::CopyConsoleMemory(uint8_t* to)
{
    if (!cSdlTI994A::HostConsole)
        return false;
    cSdlTI994A::HostConsole->GetCPU()->CopyMemory(to);
    return true;
}

void cConsoleInterface::PokeConsoleMemory(uint16_t address, uint8_t value)
{
    if (!cSdlTI994A::HostConsole)
        return;
    cTMS9900& cpu = *cSdlTI994A::HostConsole->GetCPU();
    // The top four address bits pick the page: 0x6123 is in page 6. A write is dropped silently
    // only when that page is pointed and the address is marked read-only.
    if (cpu.IsPagePointed(address >> 12) && (cpu.MemoryFlags[address] & MEM_READ_ONLY))
        return;
    cpu.Poke(address, value);
}

void cConsoleInterface::Reset()
{
    if (cSdlTI994A::HostConsole)
        cSdlTI994A::HostConsole->Reset();
}

// 0 when the whole image was written, 1 otherwise.
int cConsoleInterface::SaveMemoryImage(const char* path)
{
    if (!cSdlTI994A::HostConsole)
        return 1;
    return cSdlTI994A::HostConsole->SaveImage(path) ? 0 : 1;
}

// 0 when the image was loaded, 1 when it was refused, as the shell's loaders
// report.
void cConsoleInterface::SetMemoryExpansion(bool on)
{
    // Remembered even with no console, so one built later starts with the same choice; a running
    // one is changed at once.
    memory_expansion_wanted = on;
    if (cSdlTI994A::HostConsole)
        cSdlTI994A::HostConsole->SetMemoryExpansion(on);
}

int cConsoleInterface::LoadMemoryImage(const char* path, std::string* error)
{
    cSdlTI994A* console = cSdlTI994A::HostConsole;
    if (console && console->LoadImage(path))
        return 0;
    if (error)
        *error = console ? console->ImageError() : "no console to load it into";
    return 1;
}

const char* cConsoleInterface::MemoryImageNote()
{
    return cSdlTI994A::HostConsole ? cSdlTI994A::HostConsole->ImageNote() : "";
}

// ---------------------------------------------------------------------------
// Disks

namespace {

// Holds the outcome of the last InsertDisk or FlushDisks, each of which clears it first. The
// pointer DiskError returns should be used or copied before either is called again.
std::string diskError;

cDiskController* Disks()
{
    return cSdlTI994A::HostConsole ? cSdlTI994A::HostConsole->GetDiskController() : nullptr;
}

}  // namespace

int cConsoleInterface::InsertDisk(int drive, const char* path)
{
    cDiskController* disks = Disks();
    diskError.clear();
    if (!disks || !path) {
        diskError = "no disk controller";
        return 1;
    }
    return disks->Insert(drive, path, &diskError) ? 0 : 1;
}

void cConsoleInterface::EjectDisk(int drive)
{
    if (cDiskController* disks = Disks())
        disks->Eject(drive);
}

const char* cConsoleInterface::DiskImagePath(int drive)
{
    cDiskController* disks = Disks();
    return disks ? disks->ImagePath(drive).c_str() : "";
}

// Having no controller counts as success, since there is nothing to write.
bool cConsoleInterface::FlushDisks()
{
    cDiskController* disks = Disks();
    diskError.clear();
    return !disks || disks->Flush(&diskError);
}

const char* cConsoleInterface::DiskError()
{
    return diskError.c_str();
}
