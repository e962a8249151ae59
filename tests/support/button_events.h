// The handheld's buttons as a test presses them: key events that read as
// the buttons on every build.
#pragma once

#include <SDL.h>

#include "handheld/device.h"
#include "platform/host_keys.h"

// Button `button` (a ButtonBit number: 0 UP ... 11 RTRIGGER) pressed or let go.
inline void push_button_event(int button, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym = host_keysym(button_key_code(button));
    SDL_PushEvent(&e);
}
