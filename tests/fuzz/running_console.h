// A console as the program runs it, for the fuzz targets and their seeds:
// our free firmware as the console image, the video, sound and speech chips
// attached, and the demo cartridge inserted, booted for a few frames. Both
// images come from the build (ZEMBRA_FIRMWARE).
#pragma once

#include <cstdint>
#include <string>

#include "chips/tms5220.h"
#include "chips/tms9901.h"
#include "chips/tms9918a.h"
#include "chips/tms9919.h"
#include "core/cartridge.h"
#include "core/ti994a.h"
#include "core/tms9900.h"

class cRunningConsole {
public:
    cRunningConsole()
    {
        const std::string firmware = ZEMBRA_FIRMWARE;
        auto* image = new cCartridge((firmware + "/ti-994a.ctg").c_str());
        image->SetFileName(nullptr);  // no battery file next to the fuzzer
        auto* sound = new cTMS9919;
        console = new cTI994A(image, new cTMS9918A, sound, new cTMS5220(sound));
        auto* cart = new cCartridge((firmware + "/demo.ctg").c_str());
        cart->SetFileName(nullptr);
        valid = image->IsValid() && cart->IsValid();
        console->InsertCartridge(cart, true);
    }
    ~cRunningConsole() { delete console; }
    cRunningConsole(const cRunningConsole&) = delete;
    cRunningConsole& operator=(const cRunningConsole&) = delete;

    // Steps of the console (its video frames come as they fall due); a
    // bounded count, as a loaded image may put the next frame anywhere.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            console->Step();
    }
    void RunFrames(int frames)
    {
        for (int i = 0; i < frames; ++i)
            console->RunFrame();
    }
    // A TI key held for a few frames, as a user presses it.
    void PressKey(int key)
    {
        console->GetPIC()->VKeyDown(1, key);
        RunFrames(4);
        console->GetPIC()->VKeyUp(1);
        RunFrames(4);
    }

    cTI994A* console;
    bool valid;
};
