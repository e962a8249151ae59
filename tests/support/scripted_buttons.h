// A host clock for menus run inside a test: every reading is a millisecond,
// a delay moves it on at once, and the buttons of a script are pressed at
// their times and let go 10 ms later, as the handheld's key events.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "handheld/device.h"
#include "handheld/host_clock.h"
#include "platform/host_keys.h"

struct ScriptedPress {
    uint32_t down_ms;
    int button;  // ButtonBit number: 0 UP ... 11 RTRIGGER
};

class cScriptedButtons {
public:
    // Installs the clock; the destructor puts SDL's back.
    cScriptedButtons()
    {
        Current() = this;
        SetHostClock({Ticks, Delay});
    }
    ~cScriptedButtons()
    {
        UseSdlClock();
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
    static void Push(int button, bool down)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym = host_keysym(button_key_code(button));
        SDL_PushEvent(&e);
    }
    void Advance(uint32_t ms)
    {
        for (; ms > 0; --ms) {
            ++m_Now;
            for (const ScriptedPress& p : m_Script) {
                if (m_Now == p.down_ms)
                    Push(p.button, true);
                if (m_Now == p.down_ms + 10)
                    Push(p.button, false);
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
