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

uint32_t HostTicks() { return current.ticks(); }
void HostDelay(uint32_t ms) { current.delay(ms); }

void SetHostClock(const sHostClock& clock)
{
    if (clock.ticks && clock.delay)
        current = clock;
    else
        UseSdlClock();
}

void UseSdlClock() { current = {SdlTicks, SdlDelay}; }

void UseVirtualClock(uint32_t start)
{
    virtualNow = start;
    current = {VirtualTicks, VirtualDelay};
}

void AdvanceVirtualClock(uint32_t ms)
{
    if (current.ticks == VirtualTicks)
        virtualNow += ms;
}
