// A host clock that moves only while the program sleeps, as a busy loop sees
// the handheld's clock: a wait that reads the buttons without sleeping would
// never see time pass. So that such a wait still ends, a hundred readings
// in a row count as a millisecond spent busy (`busy_ms`). The buttons of a
// script are pressed and let go at their times, as key events.
#pragma once

#include <cstdint>
#include <vector>

#include "handheld/host_clock.h"
#include "support/button_events.h"

struct SleepOnlyPress {
    uint32_t down_ms, up_ms;
    int button;  // ButtonBit number: 0 UP ... 11 RTRIGGER
};

class cSleepOnlyClock {
public:
    // Installs the clock (from 0 ms); the destructor puts SDL's back.
    explicit cSleepOnlyClock(std::vector<SleepOnlyPress> script)
    {
        State() = {0, 0, 0, std::move(script)};
        set_host_clock({Ticks, Delay});
    }
    ~cSleepOnlyClock() { use_sdl_clock(); }
    cSleepOnlyClock(const cSleepOnlyClock&) = delete;
    cSleepOnlyClock& operator=(const cSleepOnlyClock&) = delete;

    uint32_t Now() const { return State().now; }
    uint32_t BusyMs() const { return State().busy_ms; }

private:
    struct sState {
        uint32_t now, reads_in_a_row, busy_ms;
        std::vector<SleepOnlyPress> script;
    };
    static sState& State()
    {
        static sState state;
        return state;
    }
    static void Advance(uint32_t ms)
    {
        sState& s = State();
        for (; ms > 0; --ms) {
            ++s.now;
            for (const SleepOnlyPress& p : s.script) {
                if (s.now == p.down_ms)
                    push_button_event(p.button, true);
                if (s.now == p.up_ms)
                    push_button_event(p.button, false);
            }
        }
    }
    static uint32_t Ticks()
    {
        sState& s = State();
        if (++s.reads_in_a_row == 100) {
            s.reads_in_a_row = 0;
            ++s.busy_ms;
            Advance(1);
        }
        return s.now;
    }
    static void Delay(uint32_t ms)
    {
        State().reads_in_a_row = 0;
        Advance(ms);
    }
};
