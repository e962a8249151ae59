#include "shell/keyboard_typing.h"

#include "handheld/device.h"
#include "host/present_frame.h"
#include "keyboard/onscreen_keyboard.h"
#include "mapping/input.h"

namespace {

constexpr uint32_t KEY_HOLD_US = 300000;  // a typed key is held this long
constexpr uint32_t READ_US = 150000;      // the keyboard is read at most this often

enum class Stage {
    CLOSED,
    OPENING,  // opened; the next poll starts it
    OPEN,
    CLOSING,  // closed, every button still to be let go
};

struct Typing {
    Stage stage = Stage::CLOSED;
    KeyMapCode held = -1;  // the key typed and still held, or -1
    uint32_t last_action_us = 0;
};

Typing typing;

void show(bool open)
{
    keyboard_overlay.open = open;
    keyboard_overlay.place = vorlek_place;
    keyboard_overlay.render = [](int transparent) { vorlek_render(transparent != 0); };
    keyboard_overlay.area = [](int* x, int* y, int* width, int* height) {
        SDL_Rect area = vorlek_area();
        *x = area.x;
        *y = area.y;
        *width = area.w;
        *height = area.h;
    };
    keyboard_overlay.changed = vorlek_changed;
}

void release_typed_key()
{
    if (typing.held >= 0)
        send_ti_key(typing.held, false);
    typing.held = -1;
}

// The wait for every button to be let go takes polls rather than holding
// the console still, so nothing held while the keyboard closed reaches the
// mapping as a new press.
void close(Stage after)
{
    release_typed_key();
    show(false);
    typing.stage = after;
}

}  // namespace

void vorlek_open()
{
    if (typing.stage == Stage::CLOSED || typing.stage == Stage::CLOSING)
        typing.stage = Stage::OPENING;
}

bool vorlek_is_open()
{
    return typing.stage != Stage::CLOSED;
}

void vorlek_typing_reset()
{
    typing = Typing();
    show(false);
}

bool vorlek_poll()
{
    if (typing.stage == Stage::CLOSED)
        return false;
    ButtonState buttons;
    if (typing.stage == Stage::CLOSING) {
        if (buttons_read(buttons))
            return true;
        typing.stage = Stage::CLOSED;
        return true;
    }
    buttons_read(buttons);
    if (typing.stage == Stage::OPENING) {
        release_all_input();
        typing.held = -1;
        typing.stage = Stage::OPEN;
        // START is most likely still held: it does not close the keyboard
        // again until it has been let go.
        vorlek_ignore_held(buttons);
        show(true);
    }
    const uint32_t now = buttons.time_us;
    if (typing.held >= 0) {
        if (now - typing.last_action_us > KEY_HOLD_US) {
            release_typed_key();
            typing.last_action_us = now;
        }
        return true;
    }
    if (now - typing.last_action_us <= READ_US)
        return true;
    typing.last_action_us = now;
    buttons_read(buttons);
    const int typed = vorlek_read_input(buttons);
    if (typed > VORLEK_START) {
        const KeyMapCode code = ti_key_from_char(typed);
        if (code >= 0) {
            send_ti_key(code, true);
            typing.held = code;
        }
    } else if (typed == VORLEK_START) {
        close(Stage::CLOSING);
    } else if (typed == VORLEK_SELECT) {
        close(Stage::CLOSING);
        if (input_hooks.open_main_menu)
            input_hooks.open_main_menu();
        release_all_input();
    }
    return true;
}
