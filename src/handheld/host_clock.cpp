#include "handheld/host_clock.h"

#include <SDL.h>

namespace {

uint32_t SdlTicks() { return SDL_GetTicks(); }
void SdlDelay(uint32_t ms) { SDL_Delay(ms); }

uint32_t virtualNow = 0;
uint32_t VirtualTicks() { return virtualNow; }
void VirtualDelay(uint32_t ms) { virtualNow += ms; }

sHostClock current = {SdlTicks, SdlDelay};

}  // namespace

uint32_t host_ticks() { return current.ticks(); }
void host_delay(uint32_t ms) { current.delay(ms); }

void set_host_clock(const sHostClock& clock)
{
    if (clock.ticks && clock.delay)
        current = clock;
    else
        use_sdl_clock();
}

void use_sdl_clock() { current = {SdlTicks, SdlDelay}; }

void use_virtual_clock(uint32_t start)
{
    virtualNow = start;
    current = {VirtualTicks, VirtualDelay};
}

void advance_virtual_clock(uint32_t ms)
{
    if (current.ticks == VirtualTicks)
        virtualNow += ms;
}
