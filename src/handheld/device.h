// Device controls of the handheld: its processor clock, its output volume, and
// its twelve buttons read as a mask of held buttons with a time stamp.
#pragma once

#include <cstdint>

// The held-button bits. Bits 12 to 15 belong to the mask layout and the
// mapping tables, but no key sets them.
enum ButtonBit : uint32_t {
    BUTTON_UP        = 0x0001,
    BUTTON_RIGHT     = 0x0002,
    BUTTON_DOWN      = 0x0004,
    BUTTON_LEFT      = 0x0008,
    BUTTON_X         = 0x0010,
    BUTTON_A         = 0x0020,
    BUTTON_B         = 0x0040,
    BUTTON_Y         = 0x0080,
    BUTTON_SELECT    = 0x0100,
    BUTTON_START     = 0x0200,
    BUTTON_LTRIGGER  = 0x0400,
    BUTTON_RTRIGGER  = 0x0800,
    BUTTON_JOY_UP    = 0x1000,
    BUTTON_JOY_RIGHT = 0x2000,
    BUTTON_JOY_DOWN  = 0x4000,
    BUTTON_JOY_LEFT  = 0x8000,
};

constexpr int BUTTON_COUNT = 16;

// The button names by bit number, as the mapping file and the menus use them
// ("UP", "RIGHT", ... "JOY_LEFT").
extern const char* const button_names[BUTTON_COUNT];

struct ButtonState {
    uint32_t mask;     // held buttons
    uint32_t time_us;  // host milliseconds x 1000; wraps, compare by unsigned subtraction
};

// The Linux input key code that button 0 to 11 arrives as; 0 for the four
// JOY_ numbers and anything else.
int button_key_code(int button);

constexpr int DEVICE_CLOCK_MIN = 200;
constexpr int DEVICE_CLOCK_MAX = 430;
constexpr int DEVICE_CLOCK_DEFAULT = 200;
constexpr int DEVICE_VOLUME_DEFAULT = 50;

// Opens the clock register windows (recording ones where the hardware is not
// there or not reachable). Does not change the clock.
void device_init();
// Restores 200 MHz when another clock is set and releases the register
// windows; the part of device_exit that leaves the process usable.
void device_release();
// The last step of the exit handler: device_release, then every stdio stream
// flushed and closed.
void device_exit();

// 200 to 430 MHz; other values, and the clock already set, change nothing.
void device_set_cpu_clock(int mhz);
int device_cpu_clock();

// 0 to 100; other values are brought into that range.
void device_set_volume(int volume);
void device_volume_up();
void device_volume_down();
void device_apply_volume();
int device_volume();

// Consumes at most one pending event; returns whether any button is held.
// The time stamp comes from the host clock (handheld/host_clock.h).
bool buttons_read(ButtonState& state);
// The same for the running console's input poll, many times a frame: the
// system is asked for new events only once a frame (16 ms of the host
// clock); the reads between take what is queued already, one event each.
bool buttons_read_queued(ButtonState& state);
// Takes the next waiting event, if there is one: true when it did, with the
// buttons as that event left them. A reader that must see every press, even
// one let go before it looks, reads until this is false.
bool buttons_next_event(ButtonState& state);

// On a desktop the running console's poll may hand the key and game
// controller events to the TI keyboard and joystick first: a sink that
// returns true took the event, which then changes no button. Only
// buttons_read_queued asks it, so the menus read the keys as buttons. Null
// (the default, and the handheld's) takes none.
union SDL_Event;
using KeyEventSink = bool (*)(const SDL_Event& event);
void buttons_set_key_sink(KeyEventSink sink);

// buttons_read, and after a press (or release) the presses (or releases) of
// further buttons already waiting behind it, so buttons pressed or let go
// together are reported together.
bool buttons_read_together(ButtonState& state);
// Returns once some button is held, sleeping 100 ms between reads. Presses
// (or releases) of further buttons already waiting behind a press (or
// release) are read with it, so buttons pressed or let go together are
// reported together.
void buttons_wait_press(ButtonState& state);
// Reads, a millisecond apart, until no button is held.
void buttons_wait_release();
// The sleep between two readings of a screen that waits for the buttons to
// change: 10 ms while none is held, so an idle screen leaves the processor
// alone, and 1 ms while one is, for its repeat and its release.
void buttons_pause(const ButtonState& state);
// How often the buttons have been read since the start (every call of the
// reads above), for telling how busy a waiting screen keeps the device.
unsigned buttons_read_count();
