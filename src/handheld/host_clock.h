// The wall clock of the host, reached through this one seam and nowhere
// else: the host console's pacing, the frame presenter's speed limiter and
// its frame counter read the time and wait here. The program runs on SDL's
// ticks and delays; the headless runner and the tests install the virtual
// clock, which stands still until something waits on it, so a run gives the
// same result however fast the host is.
//
// Only the emulation thread uses the seam.
#pragma once

#include <cstdint>

struct sHostClock {
    // Milliseconds since an arbitrary start; wraps after 49 days, so compare
    // two readings by their signed difference.
    uint32_t (*ticks)();
    // Returns after at least ms milliseconds of this clock's time.
    void (*delay)(uint32_t ms);
};

uint32_t host_ticks();
void host_delay(uint32_t ms);

// Installs a clock; one with a missing operation puts SDL's clock back.
void set_host_clock(const sHostClock& clock);
// SDL_GetTicks and SDL_Delay: the program's clock, and the one in place at
// start.
void use_sdl_clock();
// A clock that never sleeps: it starts at `start`, and a delay moves it on by
// its length at once.
void use_virtual_clock(uint32_t start = 0);
// Moves the virtual clock on, as if the host had been busy for ms
// milliseconds. Does nothing while another clock is installed.
void advance_virtual_clock(uint32_t ms);

// True when a is earlier than b, across the wrap of the millisecond count.
inline bool ticks_before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }
