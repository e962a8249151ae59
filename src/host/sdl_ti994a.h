// The host console: the emulated console tied to the host. It paces emulated
// time against the host clock, brings the sound and speech up to each frame,
// feeds keys and the joystick into the system interface, and adds the Gram
// Kracker when its image is present. The front end's loop drives it a frame
// at a time (RunFrames).
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

#include "core/ti994a.h"
#include "host/console_interface.h"

class cDiskController;
class cSdlTMS9918A;
class cSdlTMS9919;

class cSdlTI994A : public cTI994A {
public:
    cSdlTI994A(cCartridge* consoleImage, cTMS9918A* vdp, cTMS9919* sound, cTMS5220* speech);
    ~cSdlTI994A() override;

    void InsertCartridge(cCartridge* cartridge, bool reset) override;
    void RemoveCartridge(cCartridge* cartridge, bool reset) override;
    bool SaveImage(const char* fileName) override;
    bool LoadImage(const char* fileName) override;

    cCartridge* GetGramKracker() const { return gramKracker; }
    // Our disk controller card, always in the console (null only when its
    // slot was taken).
    cDiskController* GetDiskController() const { return diskController; }

    // Waits while emulated time runs ahead of the host clock: 3,000 cycles
    // to the millisecond on average since the reference point, so it catches
    // up after a stall by not waiting until the average is back.
    void Pace();
    // Puts the frame just run on the display, when the video chip is the
    // host's.
    void Present();

    // What the front end's loop polls for input before each frame; the menu
    // shell's shell_poll plugs in here. The stand-in reads the buttons so the
    // window stays responsive.
    static void (*InputPoll)();

    static cSdlTI994A* HostConsole;

protected:
    void GramKrackerSetUp();
    void TrapModuleSpace();
    bool DefinesModulePages(const cCartridge* cartridge) const;
    void Frame() override;

    uint32_t refTicks = 0;
    uint32_t refClock = 0;
    cSdlTMS9919* hostSound = nullptr;  // the sound chip when it is the host's
    cSdlTMS9918A* hostVideo = nullptr; // the video chip when it is the host's
    cCartridge* gramKracker = nullptr;
    int gramKrackerMode = 0;
    cDiskController* diskController = nullptr;  // owned by the console's device slots
};

// The front end's loop: before each frame the input poll (which may open a
// menu and return when it is left), then the frame, its presentation,
// afterFrame (when given) and the pacing (when pacing). Runs while
// afterFrame returns true, for ever without one.
void RunFrames(cSdlTI994A& console, bool pacing, bool (*afterFrame)() = nullptr);
