#include "handheld/device.h"

#include "handheld/host_clock.h"
#include "platform/host_keys.h"
#include "platform/mixer.h"
#include "platform/register_windows.h"
#include "support/shell_fixture.h"

namespace {

struct ClockRegisters {
    uint32_t usb_divider, clock_control, pll_control;
    uint16_t refresh_constant, refresh_counter;
};

ClockRegisters read_clock_registers()
{
    return {register_value32(CLOCK_WINDOW, 0x6C), register_value32(CLOCK_WINDOW, 0x00),
            register_value32(CLOCK_WINDOW, 0x10), register_value16(MEMORY_CONTROLLER_WINDOW, 0x8C),
            register_value16(MEMORY_CONTROLLER_WINDOW, 0x88)};
}

struct ClockCase {
    int mhz;
    uint32_t pll_control;
    uint32_t usb_divider;
    uint16_t refresh;
};

class ClockTest : public ::testing::TestWithParam<ClockCase> {
protected:
    void SetUp() override { device_init(); }
    void TearDown() override { device_release(); }
};

TEST_P(ClockTest, ProgramsTheRegistersInOrder)
{
    const ClockCase c = GetParam();
    // From another clock, so that 200 MHz is a change too.
    device_set_cpu_clock(c.mhz == 250 ? 260 : 250);
    register_log_clear();

    device_set_cpu_clock(c.mhz);

    EXPECT_EQ(device_cpu_clock(), c.mhz);
    ClockRegisters r = read_clock_registers();
    EXPECT_EQ(r.usb_divider, c.usb_divider);
    EXPECT_EQ(r.clock_control, 0x40022220u);
    EXPECT_EQ(r.pll_control, c.pll_control);
    EXPECT_EQ(r.refresh_constant, c.refresh);
    EXPECT_EQ(r.refresh_counter, c.refresh);

    ASSERT_EQ(register_write_count(), 5u);
    const uint16_t order[] = {0x6C, 0x00, 0x10, 0x8C, 0x88};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(register_write_at(i).offset, order[i]) << i;
        EXPECT_EQ(register_write_at(i).bits, i < 3 ? 32 : 16) << i;
        EXPECT_EQ(register_write_at(i).window, i < 3 ? CLOCK_WINDOW : MEMORY_CONTROLLER_WINDOW) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Frequencies, ClockTest,
                         ::testing::Values(ClockCase{200, 0x0F800120, 1, 49}, ClockCase{250, 0x13800120, 1, 62},
                                           ClockCase{300, 0x18000120, 2, 82}, ClockCase{400, 0x20000120, 3, 123},
                                           ClockCase{430, 0x22800120, 3, 123}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) {
                             return std::to_string(info.param.mhz) + "MHz";
                         });

TEST(DeviceClock, OutOfRangeAndRepeatedValuesWriteNothing)
{
    device_init();
    for (int mhz : {199, 431, -5, 0, 200}) {  // 200 is the clock at start
        device_set_cpu_clock(mhz);
        EXPECT_EQ(register_write_count(), 0u) << mhz;
        EXPECT_EQ(device_cpu_clock(), 200) << mhz;
    }
    device_set_cpu_clock(300);
    EXPECT_EQ(register_write_count(), 5u);
    device_set_cpu_clock(300);
    EXPECT_EQ(register_write_count(), 5u);
    device_release();
}

TEST(DeviceClock, ReleaseRestores200MegahertzOnlyWhenChanged)
{
    device_init();
    device_release();
    EXPECT_EQ(register_write_count(), 0u);

    device_init();
    device_set_cpu_clock(350);
    register_log_clear();
    device_release();
    EXPECT_EQ(device_cpu_clock(), 200);
    EXPECT_EQ(register_write_count(), 5u);
    EXPECT_EQ(register_value32(CLOCK_WINDOW, 0x10), 0x0F800120u);
}

TEST(DeviceVolume, StepsByTwoWithinZeroToHundred)
{
    device_init();
    mixer_record_clear();
    device_apply_volume();
    EXPECT_EQ(mixer_last_value(), 50u + 256u * 50u);

    for (int i = 0; i < 25; ++i)
        device_volume_up();
    EXPECT_EQ(device_volume(), 100);
    EXPECT_EQ(mixer_last_value(), 0x6464u);
    unsigned writes = mixer_write_count();
    device_volume_up();
    device_volume_up();
    EXPECT_EQ(device_volume(), 100);
    EXPECT_EQ(mixer_last_value(), 0x6464u);
    EXPECT_EQ(mixer_write_count(), writes + 2);

    device_volume_down();
    EXPECT_EQ(device_volume(), 98);
    EXPECT_EQ(mixer_last_value(), 0x6262u);
    for (int i = 0; i < 60; ++i)
        device_volume_down();
    EXPECT_EQ(device_volume(), 0);
    EXPECT_EQ(mixer_last_value(), 0u);
}

using Buttons = ShellTest;

TEST_F(Buttons, EachKeyEventChangesTheMaskByOneRead)
{
    ASSERT_TRUE(screen_init());
    drain_events();
    ButtonState s{};
    push_key(true, SDLK_LALT, LINUX_KEY_LEFTALT);     // B
    push_key(true, SDLK_LCTRL, LINUX_KEY_LEFTCTRL);   // A
    push_key(false, SDLK_LALT, LINUX_KEY_LEFTALT);
    EXPECT_TRUE(buttons_read(s));
    EXPECT_EQ(s.mask, 0x40u);
    buttons_read(s);
    EXPECT_EQ(s.mask, 0x60u);
    buttons_read(s);
    EXPECT_EQ(s.mask, 0x20u);

    // A key that is no button, and an event that is no key, change nothing.
    push_key(true, SDLK_a, 2);
    SDL_Event other{};
    other.type = SDL_USEREVENT;
    SDL_PushEvent(&other);
    EXPECT_TRUE(buttons_read(s));
    EXPECT_EQ(s.mask, 0x20u);
    buttons_read(s);
    EXPECT_EQ(s.mask, 0x20u);

    // No event: the same mask with a fresh time stamp.
    uint32_t before = s.time_us;
    SDL_Delay(3);
    EXPECT_TRUE(buttons_read(s));
    EXPECT_EQ(s.mask, 0x20u);
    EXPECT_GE(s.time_us - before, 2000u);
    EXPECT_EQ(s.time_us % 1000u, 0u);

    push_key(false, SDLK_LCTRL, LINUX_KEY_LEFTCTRL);
    EXPECT_FALSE(buttons_read(s));
    EXPECT_EQ(s.mask, 0u);
}

// The console's input poll asks the system for events once a frame, but
// what is queued already (all the headless runner sends) is read one event
// a read, as buttons_read reads it, however often it reads in a frame.
TEST_F(Buttons, QueuedReadsTakeOneEventEach)
{
    ASSERT_TRUE(screen_init());
    drain_events();
    use_virtual_clock(1000);
    ButtonState s{};
    buttons_read_queued(s);
    push_key(true, SDLK_LALT, LINUX_KEY_LEFTALT);    // B
    push_key(true, SDLK_LCTRL, LINUX_KEY_LEFTCTRL);  // A
    push_key(false, SDLK_LALT, LINUX_KEY_LEFTALT);
    for (uint32_t mask : {0x40u, 0x60u, 0x20u, 0x20u}) {
        buttons_read_queued(s);
        EXPECT_EQ(s.mask, mask);
        EXPECT_EQ(s.time_us, 1000u * 1000u);
    }
    advance_virtual_clock(20);
    push_key(false, SDLK_LCTRL, LINUX_KEY_LEFTCTRL);
    EXPECT_FALSE(buttons_read_queued(s));
    EXPECT_EQ(s.time_us, 1020u * 1000u);
    use_sdl_clock();
}

TEST_F(Buttons, EveryButtonKeyHasItsBit)
{
    ASSERT_TRUE(screen_init());
    drain_events();
    const struct {
        SDLKey sym;
        int code;
        uint32_t bit;
    } keys[] = {
        {SDLK_UP, LINUX_KEY_UP, BUTTON_UP},           {SDLK_RIGHT, LINUX_KEY_RIGHT, BUTTON_RIGHT},
        {SDLK_DOWN, LINUX_KEY_DOWN, BUTTON_DOWN},     {SDLK_LEFT, LINUX_KEY_LEFT, BUTTON_LEFT},
        {SDLK_SPACE, LINUX_KEY_SPACE, BUTTON_X},      {SDLK_LCTRL, LINUX_KEY_LEFTCTRL, BUTTON_A},
        {SDLK_LALT, LINUX_KEY_LEFTALT, BUTTON_B},     {SDLK_LSHIFT, LINUX_KEY_LEFTSHIFT, BUTTON_Y},
        {SDLK_ESCAPE, LINUX_KEY_ESC, BUTTON_SELECT},  {SDLK_RETURN, LINUX_KEY_ENTER, BUTTON_START},
        {SDLK_TAB, LINUX_KEY_TAB, BUTTON_LTRIGGER},   {SDLK_BACKSPACE, LINUX_KEY_BACKSPACE, BUTTON_RTRIGGER},
    };
    ButtonState s{};
    for (const auto& k : keys) {
        push_key(true, k.sym, k.code);
        buttons_read(s);
        EXPECT_EQ(s.mask, k.bit) << k.code;
        push_key(false, k.sym, k.code);
        buttons_read(s);
        EXPECT_EQ(s.mask, 0u) << k.code;
    }
}

TEST_F(Buttons, WaitsForPressAndRelease)
{
    ASSERT_TRUE(screen_init());
    drain_events();
    push_key(true, SDLK_RETURN, LINUX_KEY_ENTER);
    ButtonState s{};
    buttons_wait_press(s);
    EXPECT_EQ(s.mask, uint32_t(BUTTON_START));

    push_key(true, SDLK_SPACE, LINUX_KEY_SPACE);
    push_key(false, SDLK_RETURN, LINUX_KEY_ENTER);
    push_key(false, SDLK_SPACE, LINUX_KEY_SPACE);
    buttons_wait_release();
    EXPECT_FALSE(buttons_read(s));
}

// Presses waiting together are reported together, and so are releases; a
// press followed by a release is not merged, so a tap is never lost.
TEST_F(Buttons, ChangesWaitingTogetherAreReportedTogether)
{
    ASSERT_TRUE(screen_init());
    drain_events();
    ButtonState s{};
    push_key(true, SDLK_LCTRL, LINUX_KEY_LEFTCTRL);
    push_key(true, SDLK_LALT, LINUX_KEY_LEFTALT);
    buttons_wait_press(s);
    EXPECT_EQ(s.mask, uint32_t(BUTTON_A | BUTTON_B));
    // Letting go of both is no press of the one let go last.
    push_key(false, SDLK_LALT, LINUX_KEY_LEFTALT);
    push_key(false, SDLK_LCTRL, LINUX_KEY_LEFTCTRL);
    push_key(true, SDLK_SPACE, LINUX_KEY_SPACE);
    buttons_wait_press(s);
    EXPECT_EQ(s.mask, uint32_t(BUTTON_X));
    push_key(false, SDLK_SPACE, LINUX_KEY_SPACE);
    buttons_wait_release();

    push_key(true, SDLK_LCTRL, LINUX_KEY_LEFTCTRL);
    push_key(false, SDLK_LCTRL, LINUX_KEY_LEFTCTRL);
    push_key(true, SDLK_LALT, LINUX_KEY_LEFTALT);
    buttons_wait_press(s);
    EXPECT_EQ(s.mask, uint32_t(BUTTON_A));
    buttons_read(s);
    buttons_wait_press(s);
    EXPECT_EQ(s.mask, uint32_t(BUTTON_B));
}

}  // namespace
