// A host clock for menus run inside a test: every reading is a millisecond,
// a delay moves it on at once, and the buttons of a script are pressed at
// their times and let go 10 ms later (or as long after as they are held), as
// the handheld's key events.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "support/button_events.h"

struct ScriptedPress {
    uint32_t down_ms;
    int button;  // ButtonBit number: 0 UP ... 11 RTRIGGER
    uint32_t hold_ms = 10;
};

class cScriptedButtons {
public:
    // Installs the clock; the destructor puts SDL's back.
    cScriptedButtons()
    {
        Current() = this;
        set_host_clock({Ticks, Delay});
    }
    ~cScriptedButtons()
    {
        use_sdl_clock();
        Current() = nullptr;
    }
    cScriptedButtons(const cScriptedButtons&) = delete;
    cScriptedButtons& operator=(const cScriptedButtons&) = delete;

    uint32_t Now() const { return m_Now; }
    void Play(std::vector<ScriptedPress> script) { m_Script = std::move(script); }

private:
    static cScriptedButtons*& Current()
    {
        static cScriptedButtons* current = nullptr;
        return current;
    }
    void Advance(uint32_t ms)
    {
        for (; ms > 0; --ms) {
            ++m_Now;
            for (const ScriptedPress& p : m_Script) {
                if (m_Now == p.down_ms)
                    push_button_event(p.button, true);
                if (m_Now == p.down_ms + p.hold_ms)
                    push_button_event(p.button, false);
            }
        }
    }
    static uint32_t Ticks()
    {
        Current()->Advance(1);
        return Current()->m_Now;
    }
    static void Delay(uint32_t ms) { Current()->Advance(ms); }

    uint32_t m_Now = 0;
    std::vector<ScriptedPress> m_Script;
};

// Button numbers of the script.
enum : int {
    SCRIPT_UP = 0,
    SCRIPT_DOWN = 2,
    SCRIPT_A = 5,
    SCRIPT_B = 6,
    SCRIPT_SELECT = 8,
};
