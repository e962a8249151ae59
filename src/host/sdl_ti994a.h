// The host console: the emulated console tied to the host. It runs the
// machine loop, paces emulated time against the host clock, raises a video
// frame every cyclesPerFrame cycles (on the processor's deadline, so frames
// never drift), polls input, feeds keys and the joystick into the system
// interface, and adds the Gram Kracker when its image is present.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

#include "core/ti994a.h"
#include "host/console_interface.h"

class cSdlTMS9919;

class cSdlTI994A : public cTI994A {
public:
    cSdlTI994A(cCartridge* consoleImage, cTMS9918A* vdp, cTMS9919* sound, cTMS5220* speech);
    ~cSdlTI994A() override;

    void Sleep(int cycles, int milliseconds) override;
    void WakeEmulation(int milliseconds) override;
    void InsertCartridge(cCartridge* cartridge, bool reset) override;
    void RemoveCartridge(cCartridge* cartridge, bool reset) override;
    void Reset() override;
    int Run() override;
    bool SaveImage(const char* fileName) override;
    bool LoadImage(const char* fileName) override;

    void AttachJoystick(int number, SDL_Joystick* joystick);
    int JoystickIndex(int number) const { return joystickIndex[number & 1]; }
    cCartridge* GetGramKracker() const { return gramKracker; }

    // The periodic callback of the processor: input and pacing.
    static void FrameTick();
    // The processor's deadline callback: the video frame, then the next
    // deadline a frame later.
    static void FrameDue();

    // What FrameTick polls for input; the menu shell's shell_poll plugs in
    // here. The stand-in reads the buttons so the window stays responsive.
    static void (*InputPoll)();
    // Called after every video frame; the headless runner acts here.
    static void (*FrameHook)();
    // False turns pacing off (the headless runner's --turbo).
    static bool Pacing;

    static cSdlTI994A* HostConsole;

protected:
    void GramKrackerSetUp();
    void TrapModuleSpace();
    bool DefinesModulePages(const cCartridge* cartridge) const;
    void Tick();
    void Frame();

    uint32_t refTicks = 0;
    uint32_t refClock = 0;
    SDL_sem* emulationSem = nullptr;
    SDL_sem* speechSem = nullptr;
    int joystickIndex[2] = {-1, -1};
    cSdlTMS9919* hostSound = nullptr;  // the sound chip when it is the host's
    cCartridge* gramKracker = nullptr;
    int gramKrackerMode = 0;
    bool gramKrackerOn = false;
};
