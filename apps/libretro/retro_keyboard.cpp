#include "retro_keyboard.h"

#include <libretro.h>

#include "chips/ti_keyboard.h"
#include "chips/tms9901.h"

static_assert(RETROK_LAST <= 324, "a key code past the keyboard's table");

namespace {

constexpr int kModifierHostKey = 330;  // + 0 SHIFT, 1 FCTN, 2 CTRL
constexpr int kAlphaLockHostKey = 333;
constexpr uint8_t kModifierKeys[3] = {TI_SHIFT, TI_FCTN, TI_CTRL};

// The host's modifier keys: 0 Shift, 1 Alt, 2 Ctrl; -1 for any other key.
int ModifierOf(unsigned keycode)
{
    switch (keycode) {
    case RETROK_LSHIFT: case RETROK_RSHIFT: return 0;
    case RETROK_LALT: case RETROK_RALT: return 1;
    case RETROK_LCTRL: case RETROK_RCTRL: return 2;
    default: return -1;
    }
}

struct sNamedKey {
    unsigned keycode;
    uint8_t key;
    uint8_t modifier;
};

// Whatever they type: ENTER, and FCTN+S (left; erase in BASIC's line
// editor), the FCTN arrows, DEL and INS; F1-F10 are the FCTN digits.
constexpr sNamedKey kNamedKeys[] = {
    {RETROK_RETURN, TI_ENTER, TI_NONE}, {RETROK_KP_ENTER, TI_ENTER, TI_NONE},
    {RETROK_BACKSPACE, TI_S, TI_FCTN},  {RETROK_LEFT, TI_S, TI_FCTN},  {RETROK_RIGHT, TI_D, TI_FCTN},
    {RETROK_UP, TI_E, TI_FCTN},         {RETROK_DOWN, TI_X, TI_FCTN},
    {RETROK_DELETE, TI_1, TI_FCTN},     {RETROK_INSERT, TI_2, TI_FCTN},
    {RETROK_F1, TI_1, TI_FCTN}, {RETROK_F2, TI_2, TI_FCTN}, {RETROK_F3, TI_3, TI_FCTN}, {RETROK_F4, TI_4, TI_FCTN},
    {RETROK_F5, TI_5, TI_FCTN}, {RETROK_F6, TI_6, TI_FCTN}, {RETROK_F7, TI_7, TI_FCTN}, {RETROK_F8, TI_8, TI_FCTN},
    {RETROK_F9, TI_9, TI_FCTN}, {RETROK_F10, TI_0, TI_FCTN},
};

// The TI key printed on a host key (letters, digits and the TI's own
// punctuation keys), or TI_NONE.
uint8_t PrintedKey(unsigned keycode)
{
    if (keycode >= RETROK_a && keycode <= RETROK_z)
        return uint8_t(TI_A + (keycode - RETROK_a));
    if (keycode >= RETROK_0 && keycode <= RETROK_9)
        return uint8_t(TI_0 + (keycode - RETROK_0));
    switch (keycode) {
    case RETROK_SPACE: return TI_SPACE;
    case RETROK_COMMA: return TI_COMMA;
    case RETROK_PERIOD: return TI_PERIOD;
    case RETROK_SLASH: return TI_SLASH;
    case RETROK_SEMICOLON: return TI_SEMICOLON;
    case RETROK_EQUALS: return TI_EQUALS;
    default: return TI_NONE;
    }
}


}  // namespace

void cRetroKeyboard::KeyEvent(cTMS9901& pic, bool down, unsigned keycode, uint32_t character)
{
    if (keycode == RETROK_UNKNOWN || keycode >= unsigned(kKeyCodes))
        return;  // a character without a key: nothing to hold
    // The host's key repeat is no new press.
    if (held[keycode] == down)
        return;
    held[keycode] = down;
    // Each press of Caps Lock is a press of the TI's latching key.
    if (keycode == RETROK_CAPSLOCK) {
        if (down) {
            alphaLock = !alphaLock;
            if (alphaLock)
                pic.VKeyDown(kAlphaLockHostKey, TI_ALPHA);
            else
                pic.VKeyUp(kAlphaLockHostKey);
        }
        return;
    }
    if (int modifier = ModifierOf(keycode); modifier >= 0) {
        modifierKeys[modifier] += down ? 1 : -1;
        UpdateModifiers(pic);
        return;
    }
    if (!down) {
        pic.VKeyUp(int(keycode));
        const bool pressed = !waiting[keycode];
        waiting[keycode] = false;
        if (typed[keycode]) {
            typed[keycode] = false;
            --typedHeld;
            // Let go before it was pressed: its modifiers go back at once.
            if (pressed)
                modifiersDue = true;
            else
                UpdateModifiers(pic);
            return;
        }
        UpdateModifiers(pic);
        return;
    }

    TiKeys keys{};
    bool ownModifiers = false;
    for (const sNamedKey& named : kNamedKeys) {
        if (named.keycode == keycode) {
            keys = ti_keys_with(named.key, named.modifier);
            ownModifiers = true;
            break;
        }
    }
    if (!ownModifiers) {
        const uint8_t printed = PrintedKey(keycode);
        if (printed != TI_NONE && (modifierKeys[1] > 0 || modifierKeys[2] > 0))
            keys = ti_keys_with(printed, TI_NONE);  // with the FCTN or CTRL held for Alt or Ctrl
        else if (character > 0 && character < 0x80 && ti_keys_of_character(int(character), keys))
            ownModifiers = true;
        else if (printed != TI_NONE)
            keys = ti_keys_with(printed, TI_NONE);
        else
            return;
    }
    // A character's own SHIFT or FCTN goes alone: the host's Shift that typed
    // '"' must not reach the TI with FCTN+P.
    bool modifiersChanged = false;
    if (ownModifiers) {
        typed[keycode] = true;
        ++typedHeld;
        modifiersChanged = UpdateModifiers(pic);
    }
    // The combination's SHIFT or FCTN now, its key after the frame.
    for (int i = 0; i + 1 < keys.count; ++i)
        pic.VKeyDown(int(keycode), keys.key[i]);
    const uint8_t key = keys.key[keys.count - 1];
    if (modifiersChanged || keys.count > 1) {
        waiting[keycode] = true;
        waitingKey[keycode] = key;
        return;
    }
    pic.VKeyDown(int(keycode), key);
}

void cRetroKeyboard::FrameDone(cTMS9901& pic)
{
    for (int k = 0; k < kKeyCodes; ++k) {
        if (!waiting[k])
            continue;
        waiting[k] = false;
        pic.VKeyDown(k, waitingKey[k]);
    }
    if (modifiersDue) {
        modifiersDue = false;
        UpdateModifiers(pic);
    }
}

bool cRetroKeyboard::UpdateModifiers(cTMS9901& pic)
{
    bool changed = false;
    for (int m = 0; m < 3; ++m) {
        bool press = typedHeld == 0 && modifierKeys[m] > 0;
        if (press == modifierPressed[m])
            continue;
        changed = true;
        modifierPressed[m] = press;
        if (press)
            pic.VKeyDown(kModifierHostKey + m, kModifierKeys[m]);
        else
            pic.VKeyUp(kModifierHostKey + m);
    }
    return changed;
}

void cRetroKeyboard::Clear()
{
    *this = cRetroKeyboard();
}
