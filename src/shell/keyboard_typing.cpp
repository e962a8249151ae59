#include "shell/keyboard_typing.h"

#include "handheld/device.h"
#include "host/present_frame.h"
#include "keyboard/onscreen_keyboard.h"
#include "mapping/input.h"
#include "mapping/typing.h"

namespace {

enum class Stage {
    CLOSED,
    OPENING,  // opened; the next poll starts it
    OPEN,
    CLOSING,  // closed, every button still to be let go
};

struct Typing {
    Stage stage = Stage::CLOSED;
};

Typing typing;

void show(bool open)
{
    keyboard_overlay.open = open;
    keyboard_overlay.place = osk_place;
    keyboard_overlay.render = [](int transparent) { osk_render(transparent != 0); };
    keyboard_overlay.area = [](int* x, int* y, int* width, int* height) {
        SDL_Rect area = osk_area();
        *x = area.x;
        *y = area.y;
        *width = area.w;
        *height = area.h;
    };
    keyboard_overlay.changed = osk_changed;
}

// A character goes into the typing queue as the TI keys that give it
// there, so a small letter is the bare key and a capital SHIFT with it.
// ALPHA LOCK is the latch.
void type_character(int character)
{
    if (character == OSK_CAPSLOCK) {
        typing_toggle_alpha_lock();
        return;
    }
    TiKeys keys;
    if (ti_keys_of_character(character, keys) || ti_keys_of_code(ti_key_from_char(character), keys))
        typing_type_keys(keys);
}

// The wait for every button to be let go takes polls rather than holding
// the console still, so nothing held while the keyboard closed reaches the
// mapping as a new press.
void close(Stage after)
{
    show(false);
    typing.stage = after;
}

}  // namespace

void osk_open()
{
    if (typing.stage == Stage::CLOSED || typing.stage == Stage::CLOSING)
        typing.stage = Stage::OPENING;
}

bool osk_is_open()
{
    return typing.stage != Stage::CLOSED;
}

void osk_typing_reset()
{
    typing = Typing();
    show(false);
}

bool osk_poll()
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
    if (typing.stage == Stage::OPENING) {
        buttons_read(buttons);
        release_all_input();
        typing.stage = Stage::OPEN;
        // START is most likely still held: it does not close the keyboard
        // again until it has been let go.
        osk_ignore_held(buttons);
        show(true);
    }
    // Every button event since the last poll, one after the other, so a
    // press let go again before this poll still types its character.
    while (typing.stage == Stage::OPEN && buttons_next_event(buttons)) {
        const int typed = osk_read_input(buttons);
        if (typed > OSK_START) {
            type_character(typed);
        } else if (typed == OSK_START) {
            close(Stage::CLOSING);
        } else if (typed == OSK_SELECT) {
            close(Stage::CLOSING);
            if (input_hooks.open_main_menu)
                input_hooks.open_main_menu();
            release_all_input();
        }
    }
    return true;
}
