#include "platform/host_keys.h"

#ifndef ZEMBRA_HANDHELD
#define ZEMBRA_HANDHELD 0
#endif

namespace {

struct DesktopKey {
    SDLKey sym;
    int code;
};

// The desktop keys that stand for the handheld's buttons (README lists them).
constexpr DesktopKey desktop_keys[] = {
    {SDLK_UP, LINUX_KEY_UP},
    {SDLK_RIGHT, LINUX_KEY_RIGHT},
    {SDLK_DOWN, LINUX_KEY_DOWN},
    {SDLK_LEFT, LINUX_KEY_LEFT},
    {SDLK_SPACE, LINUX_KEY_SPACE},
    {SDLK_LCTRL, LINUX_KEY_LEFTCTRL},
    {SDLK_LALT, LINUX_KEY_LEFTALT},
    {SDLK_LSHIFT, LINUX_KEY_LEFTSHIFT},
    {SDLK_ESCAPE, LINUX_KEY_ESC},
    {SDLK_RETURN, LINUX_KEY_ENTER},
    {SDLK_TAB, LINUX_KEY_TAB},
    {SDLK_BACKSPACE, LINUX_KEY_BACKSPACE},
    // SELECT again, for the TI keyboard on a desktop, which takes Escape's
    // neighbours but not this one.
    {SDLK_F12, LINUX_KEY_ESC},
};

}  // namespace

SDL_keysym host_keysym(int code)
{
    SDL_keysym key{};
    key.scancode = Uint8(code);
    key.sym = SDLK_UNKNOWN;
    for (const DesktopKey& k : desktop_keys)
        if (k.code == code && key.sym == SDLK_UNKNOWN)
            key.sym = k.sym;
    return key;
}

int host_key_code(const SDL_keysym& key)
{
    if (ZEMBRA_HANDHELD)
        return key.scancode;
    for (const DesktopKey& k : desktop_keys)
        if (k.sym == key.sym)
            return k.code;
    return LINUX_KEY_NONE;
}

bool host_has_pc_keyboard()
{
    return !ZEMBRA_HANDHELD;
}
