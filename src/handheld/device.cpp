#include "handheld/device.h"

#include <SDL.h>

#include <cstdio>

#include "handheld/host_clock.h"
#include "platform/host_keys.h"
#include "platform/mixer.h"
#include "platform/register_windows.h"
#include "handheld/screen.h"

const char* const button_names[BUTTON_COUNT] = {
    "UP", "RIGHT", "DOWN", "LEFT", "X", "A", "B", "Y",
    "SELECT", "START", "LTRIGGER", "RTRIGGER",
    "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT",
};

namespace {

struct ButtonKey {
    int code;  // Linux input key code
    uint32_t bit;
};

constexpr ButtonKey button_keys[] = {
    {LINUX_KEY_UP, BUTTON_UP},
    {LINUX_KEY_RIGHT, BUTTON_RIGHT},
    {LINUX_KEY_DOWN, BUTTON_DOWN},
    {LINUX_KEY_LEFT, BUTTON_LEFT},
    {LINUX_KEY_SPACE, BUTTON_X},
    {LINUX_KEY_LEFTCTRL, BUTTON_A},
    {LINUX_KEY_LEFTALT, BUTTON_B},
    {LINUX_KEY_LEFTSHIFT, BUTTON_Y},
    {LINUX_KEY_ESC, BUTTON_SELECT},
    {LINUX_KEY_ENTER, BUTTON_START},
    {LINUX_KEY_TAB, BUTTON_LTRIGGER},
    {LINUX_KEY_BACKSPACE, BUTTON_RTRIGGER},
};

// Clock-control and memory-controller registers.
constexpr uint32_t CLOCK_CONTROL = 0x00;
constexpr uint32_t PLL_CONTROL = 0x10;
constexpr uint32_t USB_HOST_DIVIDER = 0x6C;
constexpr uint32_t SDRAM_REFRESH_COUNTER = 0x88;
constexpr uint32_t SDRAM_REFRESH_CONSTANT = 0x8C;
constexpr uint32_t CLOCK_DIVIDERS = 0x40022220;
constexpr uint32_t PLL_ENABLE_AND_STABILISATION = 0x120;

constexpr int VOLUME_STEP = 2;

int current_clock = DEVICE_CLOCK_DEFAULT;
int volume = DEVICE_VOLUME_DEFAULT;
uint32_t held_mask = 0;
uint32_t last_mask = 0;
// The system is asked for new events (an SDL pump, the costly part of a
// read) at most once a frame by buttons_read_queued.
constexpr uint32_t kPumpPeriodMs = 1000 / 60;
bool pumped = false;
uint32_t last_pump_ms = 0;
KeyEventSink key_sink = nullptr;
unsigned read_count = 0;
constexpr uint32_t kIdlePauseMs = 10;
constexpr uint32_t kHeldPauseMs = 1;

void program_clock(uint32_t hz)
{
    uint32_t period_ns = 1000000000u / hz;
    uint32_t refresh = ((15625u / period_ns) >> 6) + 1;
    if (refresh >= 256)
        refresh = 255;
    uint32_t pll_m = hz / 6000000u - 2;
    uint32_t usb_div = hz / 96000000u - 1;

    register_write32(CLOCK_WINDOW, USB_HOST_DIVIDER, usb_div);
    register_write32(CLOCK_WINDOW, CLOCK_CONTROL, CLOCK_DIVIDERS);
    register_write32(CLOCK_WINDOW, PLL_CONTROL, (pll_m << 23) | PLL_ENABLE_AND_STABILISATION);
    register_write16(MEMORY_CONTROLLER_WINDOW, SDRAM_REFRESH_CONSTANT, uint16_t(refresh));
    register_write16(MEMORY_CONTROLLER_WINDOW, SDRAM_REFRESH_COUNTER, uint16_t(refresh));
}

uint32_t button_of_key(int code)
{
    for (const ButtonKey& k : button_keys)
        if (k.code == code)
            return k.bit;
    return 0;
}

}  // namespace

int button_key_code(int button)
{
    for (const ButtonKey& k : button_keys)
        if (k.bit == 1u << button)
            return k.code;
    return LINUX_KEY_NONE;
}

void device_init()
{
    // The state starts as at power-on, so a fresh start sees 200 MHz,
    // volume 50 and no button held.
    current_clock = DEVICE_CLOCK_DEFAULT;
    volume = DEVICE_VOLUME_DEFAULT;
    held_mask = 0;
    last_mask = 0;
    pumped = false;
    register_windows_open();
}

void device_release()
{
    if (current_clock != DEVICE_CLOCK_DEFAULT) {
        current_clock = DEVICE_CLOCK_DEFAULT;
        program_clock(uint32_t(DEVICE_CLOCK_DEFAULT) * 1000000u);
    }
    register_windows_close();
}

void device_exit()
{
    device_release();
    // Every file the program writes is on disk already (base/safe_file.h):
    // a sync() of the whole system here would only wait for others' data.
    fflush(nullptr);
    fcloseall();
}

void device_set_cpu_clock(int mhz)
{
    if (mhz < DEVICE_CLOCK_MIN || mhz > DEVICE_CLOCK_MAX || mhz == current_clock)
        return;
    current_clock = mhz;
    program_clock(uint32_t(mhz) * 1000000u);
}

int device_cpu_clock()
{
    return current_clock;
}

void device_apply_volume()
{
    mixer_write_volume(uint32_t(volume) + 256u * uint32_t(volume));
}

void device_set_volume(int value)
{
    volume = value < 0 ? 0 : value > 100 ? 100 : value;
    device_apply_volume();
}

void device_volume_up()
{
    volume = volume + VOLUME_STEP > 100 ? 100 : volume + VOLUME_STEP;
    device_apply_volume();
}

void device_volume_down()
{
    volume = volume - VOLUME_STEP < 0 ? 0 : volume - VOLUME_STEP;
    device_apply_volume();
}

int device_volume()
{
    return volume;
}

namespace {

// `taken`, when given, tells whether an event was waiting.
bool read_event(ButtonState& state, uint32_t now_ms, bool pump, bool* taken = nullptr)
{
    ++read_count;
    if (pump) {
        SDL_PumpEvents();
        pumped = true;
        last_pump_ms = now_ms;
    }
    SDL_Event event;
    const bool waiting = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS) == 1;
    if (taken)
        *taken = waiting;
    if (waiting) {
        // A desktop window's close button (and SIGINT/SIGTERM, which SDL
        // turns into the same event) ends the program.
        if (event.type == SDL_QUIT)
            quit_program(0);
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            uint32_t bit = button_of_key(host_key_code(event.key.keysym));
            if (event.type == SDL_KEYDOWN)
                held_mask |= bit;
            else
                held_mask &= ~bit;
        }
        last_mask = held_mask;
    }
    state.mask = last_mask;
    state.time_us = now_ms * 1000u;
    return state.mask != 0;
}

}  // namespace

bool buttons_read(ButtonState& state)
{
    return read_event(state, host_ticks(), true);
}

bool buttons_next_event(ButtonState& state)
{
    bool taken = false;
    read_event(state, host_ticks(), true, &taken);
    return taken;
}

void buttons_set_key_sink(KeyEventSink sink)
{
    key_sink = sink;
}

bool buttons_read_queued(ButtonState& state)
{
    uint32_t now_ms = host_ticks();
    bool pump = !pumped || now_ms - last_pump_ms >= kPumpPeriodMs;
    if (key_sink) {
        // Typing comes in bursts: every key event the sink takes is worked
        // off now, up to the first event that is a button's or no key's.
        if (pump) {
            SDL_PumpEvents();
            pumped = true;
            last_pump_ms = now_ms;
            pump = false;
        }
        constexpr Uint32 kTyping = SDL_EVENTMASK(SDL_KEYDOWN) | SDL_EVENTMASK(SDL_KEYUP) |
                                   SDL_EVENTMASK(SDL_JOYAXISMOTION) | SDL_EVENTMASK(SDL_JOYHATMOTION) |
                                   SDL_EVENTMASK(SDL_JOYBUTTONDOWN) | SDL_EVENTMASK(SDL_JOYBUTTONUP);
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 1 &&
               (SDL_EVENTMASK(event.type) & kTyping) && key_sink(event))
            SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS);
    }
    return read_event(state, now_ms, pump);
}

namespace {

// What the next waiting event does to the held buttons: 1 when it presses one
// that is not held, -1 when it releases one that is, 0 otherwise or with no
// event waiting.
int waiting_button_change()
{
    SDL_PumpEvents();
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) != 1)
        return 0;
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP)
        return 0;
    uint32_t bit = button_of_key(host_key_code(event.key.keysym));
    if (event.type == SDL_KEYDOWN)
        return bit && !(held_mask & bit) ? 1 : 0;
    return held_mask & bit ? -1 : 0;
}

}  // namespace

bool buttons_read_together(ButtonState& state)
{
    uint32_t before = held_mask;
    buttons_read(state);
    // Buttons pressed or let go together arrive as one event each, most
    // often while a menu sleeps: the changes already waiting in the same
    // direction count with the first. So a menu sees A and B pressed
    // together as A+B, and letting go of both as no button, while a quick
    // tap (a press, then a release) is still seen.
    if (held_mask != before) {
        int direction = (held_mask & ~before) ? 1 : -1;
        while (waiting_button_change() == direction)
            buttons_read(state);
    }
    return state.mask != 0;
}

void buttons_wait_press(ButtonState& state)
{
    while (!buttons_read_together(state))
        host_delay(100);
}

void buttons_wait_release()
{
    ButtonState state;
    while (buttons_read(state))
        host_delay(kHeldPauseMs);
}

void buttons_pause(const ButtonState& state)
{
    host_delay(state.mask ? kHeldPauseMs : kIdlePauseMs);
}

unsigned buttons_read_count()
{
    return read_count;
}
