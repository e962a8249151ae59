#include "mapping/typing.h"

#include <deque>

#include "chips/tms9901.h"
#include "handheld/device.h"
#include "host/console_interface.h"
#include "mapping/input.h"

namespace {

enum Modifier : uint8_t { NONE, SHIFT, FCTN };

TiKeys keys_of(uint8_t key, Modifier modifier)
{
    return ti_keys_with(key, modifier == SHIFT ? TI_SHIFT : modifier == FCTN ? TI_FCTN : TI_NONE);
}

struct NamedKey {
    SDLKey sym;
    uint8_t key;
    Modifier modifier;
};

// FCTN+S is left and, in BASIC's line editor, erase; F1-F10 are the FCTN
// digits (DEL, INS, ERASE, CLEAR, BEGIN, PROC'D, AID, REDO, BACK).
constexpr NamedKey named_keys[] = {
    {SDLK_RETURN, TI_ENTER, NONE}, {SDLK_KP_ENTER, TI_ENTER, NONE},
    {SDLK_BACKSPACE, TI_S, FCTN},  {SDLK_LEFT, TI_S, FCTN},   {SDLK_RIGHT, TI_D, FCTN},
    {SDLK_UP, TI_E, FCTN},         {SDLK_DOWN, TI_X, FCTN},
    {SDLK_DELETE, TI_1, FCTN},     {SDLK_INSERT, TI_2, FCTN},
    {SDLK_F1, TI_1, FCTN}, {SDLK_F2, TI_2, FCTN}, {SDLK_F3, TI_3, FCTN}, {SDLK_F4, TI_4, FCTN},
    {SDLK_F5, TI_5, FCTN}, {SDLK_F6, TI_6, FCTN}, {SDLK_F7, TI_7, FCTN}, {SDLK_F8, TI_8, FCTN},
    {SDLK_F9, TI_9, FCTN}, {SDLK_F10, TI_0, FCTN},
};

// Joystick 1 on the numeric keypad, 0 or 5 firing.
struct KeypadJoystick {
    SDLKey sym;
    uint8_t directions;  // bits of the joystick codes from KEYMAP_JOY_UP
};
constexpr uint8_t J_UP = 1, J_DOWN = 2, J_LEFT = 4, J_RIGHT = 8, J_FIRE = 16;
constexpr KeypadJoystick keypad_joystick[] = {
    {SDLK_KP8, J_UP},  {SDLK_KP2, J_DOWN}, {SDLK_KP4, J_LEFT}, {SDLK_KP6, J_RIGHT},
    {SDLK_KP7, J_UP | J_LEFT}, {SDLK_KP9, J_UP | J_RIGHT}, {SDLK_KP1, J_DOWN | J_LEFT},
    {SDLK_KP3, J_DOWN | J_RIGHT}, {SDLK_KP0, J_FIRE}, {SDLK_KP5, J_FIRE},
};
constexpr int JOYSTICK_INPUTS = 5;

constexpr SDLKey BUTTON_MODE_KEY = SDLK_F11;

// The system interface's host keys this module presses with: two for a
// character (up to three TI keys), one for each modifier held on its own,
// one for ALPHA LOCK. Above the key-map codes, below zembra-run's --key.
constexpr int HOST_TYPED = 300;
constexpr int HOST_TYPED_EXTRA = 301;
constexpr int HOST_SHIFT = 302;
constexpr int HOST_FCTN = 303;
constexpr int HOST_CTRL = 304;
constexpr int HOST_ALPHA_LOCK = 305;

// The TI key printed on a desktop key, for FCTN and CTRL combinations.
uint8_t base_key(SDLKey sym)
{
    if (sym >= SDLK_a && sym <= SDLK_z)
        return uint8_t(TI_A + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return uint8_t(TI_0 + (sym - SDLK_0));
    switch (sym) {
    case SDLK_SPACE:
        return TI_SPACE;
    case SDLK_COMMA:
        return TI_COMMA;
    case SDLK_PERIOD:
        return TI_PERIOD;
    case SDLK_SLASH:
        return TI_SLASH;
    case SDLK_SEMICOLON:
        return TI_SEMICOLON;
    case SDLK_EQUALS:
        return TI_EQUALS;
    default:
        return TI_NONE;
    }
}

struct Typed {
    TiKeys keys;
    uint32_t id;
    bool held;  // its desktop key is still down
};

struct Typing {
    std::deque<Typed> queue;
    bool active = false;  // queue.front() is down on the TI
    bool key_down = false;  // its key is down, not only its modifiers
    int frames = 0;       // frames it has been held
    int gap = TYPED_GAP_FRAMES;  // frames every typed key has been up
    uint32_t next_id = 1;
    bool button_mode = false;
    bool alpha_lock = false;
    int modifiers[3] = {};  // desktop keys holding SHIFT, FCTN, CTRL on their own
    int joystick[JOYSTICK_INPUTS] = {};  // inputs holding each joystick direction and fire
    int stick_x = 0, stick_y = 0;  // the controller's stick: -1, 0, 1
    uint8_t hat = 0;               // its hat, SDL_HAT_ bits
    int buttons = 0;               // its buttons held
    uint8_t controller = 0;        // the joystick bits it holds
    bool down[SDLK_LAST] = {};
    uint32_t typed_by[SDLK_LAST] = {};  // the character each held key typed
};

Typing typing;

void press_modifiers(bool down)
{
    const int host[3] = {HOST_SHIFT, HOST_FCTN, HOST_CTRL};
    const int key[3] = {TI_SHIFT, TI_FCTN, TI_CTRL};
    for (int m = 0; m < 3; ++m) {
        Console().KeyEvent(host[m], 0, 0, false);
        if (down && typing.modifiers[m] > 0)
            Console().KeyEvent(host[m], key[m], 0, true);
    }
}

// A character's modifiers go down a frame before its key, as a hand presses
// them: a scan that read the modifiers' column just before the frame ended
// would otherwise see the key without them.
void press_modifiers_of(const TiKeys& keys)
{
    if (keys.count > 1)
        Console().KeyEvent(HOST_TYPED_EXTRA, keys.key[0], keys.count > 2 ? keys.key[1] : 0, true);
}

void press_key_of(const TiKeys& keys)
{
    Console().KeyEvent(HOST_TYPED, keys.key[keys.count - 1], 0, true);
}

void release_keys()
{
    Console().KeyEvent(HOST_TYPED, 0, 0, false);
    Console().KeyEvent(HOST_TYPED_EXTRA, 0, 0, false);
}

uint32_t queue_keys(const TiKeys& keys, bool held)
{
    const uint32_t id = typing.next_id++;
    typing.queue.push_back({keys, id, held});
    return id;
}

void let_go(uint32_t id)
{
    for (Typed& typed : typing.queue)
        if (typed.id == id)
            typed.held = false;
}

void hold_alpha_lock()
{
    Console().KeyEvent(HOST_ALPHA_LOCK, 0, 0, false);
    if (typing.alpha_lock)
        Console().KeyEvent(HOST_ALPHA_LOCK, TI_ALPHA, 0, true);
}

int modifier_of(SDLKey sym)
{
    switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return 0;
    case SDLK_LALT:
    case SDLK_RALT:
        return 1;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return 2;
    default:
        return -1;
    }
}

void move_joystick(uint8_t directions, bool down)
{
    for (int d = 0; d < JOYSTICK_INPUTS; ++d) {
        if (!(directions & (1 << d)))
            continue;
        int& count = typing.joystick[d];
        const bool before = count > 0;
        count += down ? 1 : -1;
        if (count < 0)
            count = 0;
        if ((count > 0) != before)
            send_ti_key(KEYMAP_JOY_UP + d, count > 0);
    }
}

// Beyond half-way the stick counts as moved.
constexpr int STICK_THRESHOLD = 16384;

void follow_controller()
{
    uint8_t bits = 0;
    if (typing.stick_y < 0 || (typing.hat & SDL_HAT_UP))
        bits |= J_UP;
    if (typing.stick_y > 0 || (typing.hat & SDL_HAT_DOWN))
        bits |= J_DOWN;
    if (typing.stick_x < 0 || (typing.hat & SDL_HAT_LEFT))
        bits |= J_LEFT;
    if (typing.stick_x > 0 || (typing.hat & SDL_HAT_RIGHT))
        bits |= J_RIGHT;
    if (typing.buttons > 0)
        bits |= J_FIRE;
    move_joystick(uint8_t(typing.controller & ~bits), false);
    move_joystick(uint8_t(bits & ~typing.controller), true);
    typing.controller = bits;
}

// The keys a desktop key press types: named keys as they are, with FCTN or
// CTRL held the TI key printed on it, otherwise the character it gives.
bool keys_of_press(const SDL_keysym& keysym, TiKeys& keys)
{
    if (ti_keys_of_named_key(keysym.sym, keys))
        return true;
    const bool fctn = typing.modifiers[1] > 0, ctrl = typing.modifiers[2] > 0;
    if (fctn || ctrl) {
        const uint8_t key = base_key(keysym.sym);
        if (key == TI_NONE)
            return false;
        uint8_t chord[4];
        int count = 0;
        if (typing.modifiers[0] > 0)
            chord[count++] = TI_SHIFT;
        if (fctn)
            chord[count++] = TI_FCTN;
        if (ctrl)
            chord[count++] = TI_CTRL;
        chord[count++] = key;
        // A character holds three keys at most: with SHIFT, FCTN and CTRL
        // all held, SHIFT is left out.
        const int first = count > 3 ? count - 3 : 0;
        keys = TiKeys{};
        for (int k = first; k < count; ++k)
            keys.key[keys.count++] = chord[k];
        return true;
    }
    return keysym.unicode < 0x80 && ti_keys_of_character(keysym.unicode, keys);
}

}  // namespace

bool typing_key_event(const SDL_KeyboardEvent& event)
{
    const SDLKey sym = event.keysym.sym;
    const bool down = event.type == SDL_KEYDOWN;
    if (sym == BUTTON_MODE_KEY) {
        if (down) {
            typing.button_mode = !typing.button_mode;
            release_all_input();
        }
        return true;
    }
    if (typing.button_mode || sym == SDLK_ESCAPE || sym == SDLK_F12)
        return false;
    if (sym <= SDLK_UNKNOWN || sym >= SDLK_LAST)
        return true;
    // SDL reports Caps Lock as a lock key: one event for each press, down
    // when the PC's lock goes on, up when it goes off. Each is a press of
    // the TI's latching key.
    if (sym == SDLK_CAPSLOCK) {
        typing_toggle_alpha_lock();
        return true;
    }
    // The PC's own key repeat is no new press, and a key let go that went
    // down before (in a menu) presses nothing here.
    if (down == typing.down[sym])
        return true;
    typing.down[sym] = down;

    const int modifier = modifier_of(sym);
    if (modifier >= 0) {
        typing.modifiers[modifier] += down ? 1 : -1;
        if (!typing.active)
            press_modifiers(true);
        return true;
    }
    for (const KeypadJoystick& k : keypad_joystick) {
        if (k.sym == sym) {
            move_joystick(k.directions, down);
            return true;
        }
    }
    if (!down) {
        let_go(typing.typed_by[sym]);
        typing.typed_by[sym] = 0;
        return true;
    }
    TiKeys keys;
    if (keys_of_press(event.keysym, keys))
        typing.typed_by[sym] = queue_keys(keys, true);
    return true;
}

bool ti_keys_of_named_key(SDLKey key, TiKeys& keys)
{
    for (const NamedKey& k : named_keys) {
        if (k.sym == key) {
            keys = keys_of(k.key, k.modifier);
            return true;
        }
    }
    return false;
}

bool ti_keys_of_code(int code, TiKeys& keys)
{
    if (code < 0 || code >= KEYMAP_FIRST_JOYSTICK)
        return false;
    const KeyMapInfo& info = key_map_info[code];
    keys = keys_of(info.ti_key, info.modifier == KEY_MOD_SHIFT ? SHIFT : info.modifier == KEY_MOD_FCTN ? FCTN : NONE);
    return true;
}

void typing_type_keys(const TiKeys& keys)
{
    queue_keys(keys, false);
}

void typing_toggle_alpha_lock()
{
    typing.alpha_lock = !typing.alpha_lock;
    hold_alpha_lock();
}

void typing_type_text(const char* text)
{
    for (; *text; ++text) {
        TiKeys keys;
        if (ti_keys_of_character(static_cast<unsigned char>(*text), keys))
            queue_keys(keys, false);
    }
}

void typing_poll()
{
    if (typing.active) {
        if (!typing.key_down) {
            press_key_of(typing.queue.front().keys);
            typing.key_down = true;
            return;
        }
        ++typing.frames;
        if (typing.frames < TYPED_HOLD_FRAMES || typing.queue.front().held)
            return;
        release_keys();
        typing.queue.pop_front();
        typing.active = false;
        typing.gap = 0;
        press_modifiers(true);
    } else if (typing.gap < TYPED_GAP_FRAMES) {
        ++typing.gap;
    }
    if (typing.gap < TYPED_GAP_FRAMES || typing.queue.empty())
        return;
    // A character's own combination stands alone: the modifiers held on the
    // PC (Shift for a '"', which is FCTN+P) are let go while it is down.
    press_modifiers(false);
    const TiKeys& keys = typing.queue.front().keys;
    typing.active = true;
    typing.frames = 0;
    typing.key_down = keys.count == 1;
    if (typing.key_down)
        press_key_of(keys);
    else
        press_modifiers_of(keys);
}

void typing_release_all()
{
    const bool button_mode = typing.button_mode;
    const bool alpha_lock = typing.alpha_lock;
    typing = Typing();
    typing.button_mode = button_mode;
    typing.alpha_lock = alpha_lock;
    hold_alpha_lock();
}

void typing_reset()
{
    typing = Typing();
    buttons_set_key_sink(nullptr);
}

void typing_use_desktop_keyboard()
{
    SDL_EnableUNICODE(1);
    buttons_set_key_sink([](const SDL_Event& event) {
        return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP ? typing_key_event(event.key)
                                                                    : typing_controller_event(event);
    });
}

bool typing_controller_event(const SDL_Event& event)
{
    if (typing.button_mode)
        return false;
    auto axis = [](int value) { return value <= -STICK_THRESHOLD ? -1 : value >= STICK_THRESHOLD ? 1 : 0; };
    switch (event.type) {
    case SDL_JOYAXISMOTION:
        if (event.jaxis.which != 0)
            return false;
        if (event.jaxis.axis == 0)
            typing.stick_x = axis(event.jaxis.value);
        else if (event.jaxis.axis == 1)
            typing.stick_y = axis(event.jaxis.value);
        break;
    case SDL_JOYHATMOTION:
        if (event.jhat.which != 0)
            return false;
        if (event.jhat.hat == 0)
            typing.hat = event.jhat.value;
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (event.jbutton.which != 0)
            return false;
        typing.buttons += event.type == SDL_JOYBUTTONDOWN ? 1 : -1;
        if (typing.buttons < 0)
            typing.buttons = 0;
        break;
    default:
        return false;
    }
    follow_controller();
    return true;
}

bool typing_button_mode()
{
    return typing.button_mode;
}

bool typing_alpha_lock()
{
    return typing.alpha_lock;
}
