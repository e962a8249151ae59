// The buttons while the console runs: the mapping layers, the direction
// exchange, hotkey commands and their guard, the late releases, auto-fire,
// cheats, and the key-map tables, all read back as a TI program sees them.
#include "mapping/input.h"

#include "input_fixture.h"
#include "mapping/cheats.h"
#include "handheld/settings.h"
#include "mapping/slots.h"

namespace {

using Input = InputTest;

TEST_F(Input, DirectionButtonsMoveTheJoystickUntilCJoy)
{
    press(B_UP);
    EXPECT_EQ(joystick(), JOY_UP_BIT);
    EXPECT_EQ(keys_held(), 0);
    release_and_deliver(B_UP);
    EXPECT_EQ(joystick(), 0);

    // LTRIGGER with A is "C_JOY": the direction buttons now move the cursor.
    press(B_LTRIGGER);
    press(B_A);
    release_and_deliver(B_A);
    release_and_deliver(B_LTRIGGER);
    EXPECT_EQ(shell_settings.reverse_analog, 1);
    press(B_UP);
    EXPECT_TRUE(key_held(TI_FCTN));
    EXPECT_TRUE(key_held(TI_E));
    EXPECT_EQ(keys_held(), 2);
    EXPECT_EQ(joystick(), 0);
    release_and_deliver(B_UP);
    EXPECT_EQ(keys_held(), 0);
}

TEST_F(Input, ReleaseUndoesItsPressWhateverChangedBetween)
{
    // The exchange switched while UP is held: its release still centres
    // the joystick it moved.
    press(B_UP);
    run_hotkey_command(KEYMAP_C_JOY);
    release_and_deliver(B_UP);
    EXPECT_EQ(joystick(), 0);
    EXPECT_EQ(keys_held(), 0);

    // RTRIGGER with A presses "4"; releasing RTRIGGER first keeps it, and
    // the release of A releases it.
    press(B_RTRIGGER);
    press(B_A);
    EXPECT_TRUE(key_held(TI_4));
    EXPECT_EQ(keys_held(), 1);
    release_and_deliver(B_RTRIGGER);
    EXPECT_TRUE(key_held(TI_4));
    release_and_deliver(B_A);
    EXPECT_EQ(keys_held(), 0);

    // Without a layer A types "1" again.
    press(B_A);
    EXPECT_TRUE(key_held(TI_1));
    release_and_deliver(B_A);
}

TEST_F(Input, CommandsActOnPressOnly)
{
    // LTRIGGER with B is "C_SAVE": it runs once, and the releases send nothing.
    press(B_LTRIGGER);
    press(B_B);
    std::string image = path("save/sav_default_0.img");
    EXPECT_TRUE(std::filesystem::exists(image));
    EXPECT_TRUE(save_slots[0].used);
    std::filesystem::remove(image);
    advance_virtual_clock(2000);
    release_and_deliver(B_B);
    release_and_deliver(B_LTRIGGER);
    polls(3);
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_EQ(keys_held(), 0);
    EXPECT_EQ(joystick(), 0);  // B's own entry, the fire button, was never sent
}

TEST_F(Input, QuickTapStillHoldsItsKeyAcrossAPoll)
{
    // X pressed and released before the console polls again.
    push_button(B_X, true);
    push_button(B_X, false);
    input_poll();
    EXPECT_TRUE(key_held(TI_ENTER));
    input_poll();  // sees the release
    EXPECT_TRUE(key_held(TI_ENTER));
    input_poll();  // delivers it
    EXPECT_FALSE(key_held(TI_ENTER));
}

TEST_F(Input, SecondCommandWithinASecondIsDropped)
{
    ASSERT_EQ(slot_save(0), 0);
    auto quick_load = [this] {
        press(B_LTRIGGER);
        press(B_X);
        release_and_deliver(B_X);
        release_and_deliver(B_LTRIGGER);
    };
    uint8_t& marker = console->GetCPU()->Memory[0x8380];
    uint8_t saved = marker;

    marker = uint8_t(saved + 1);
    quick_load();
    EXPECT_EQ(marker, saved);

    marker = uint8_t(saved + 1);
    advance_virtual_clock(999);
    quick_load();
    EXPECT_EQ(marker, uint8_t(saved + 1)) << "a second load within a second";

    // The guard counts from the command that ran.
    advance_virtual_clock(2);
    quick_load();
    EXPECT_EQ(marker, saved);
    EXPECT_EQ(keys_held(), 0);

    // A slot that is not used loads nothing.
    ASSERT_EQ(slot_delete(0), 0);
    marker = uint8_t(saved + 1);
    advance_virtual_clock(2000);
    quick_load();
    EXPECT_EQ(marker, uint8_t(saved + 1));
}

TEST_F(Input, AutoFireChangesAfterItsPeriod)
{
    const struct {
        int period;
        uint32_t interval_ms;  // the changes are strictly more than this apart
    } cases[] = {
        {0, 1000},
        {10, 90},  // 90,909 us
        {19, 50},
        {-1, 1000},  // from a file, out of range: runs as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        shell_settings.auto_fire_period = c.period;
        set_auto_fire(true);
        advance_virtual_clock(5000);
        input_poll();
        EXPECT_EQ(joystick(), JOY_FIRE_BIT);
        advance_virtual_clock(c.interval_ms);
        input_poll();
        EXPECT_EQ(joystick(), JOY_FIRE_BIT);
        advance_virtual_clock(1);
        input_poll();
        EXPECT_EQ(joystick(), 0);
        advance_virtual_clock(c.interval_ms + 1);
        input_poll();
        EXPECT_EQ(joystick(), JOY_FIRE_BIT);

        // Turned off while it holds fire, it lets go.
        set_auto_fire(false);
        EXPECT_EQ(joystick(), 0);
        EXPECT_EQ(shell_settings.auto_fire_state, 0);
        advance_virtual_clock(5000);
        input_poll();
        EXPECT_EQ(joystick(), 0);
    }
}

TEST_F(Input, TriggerMappedToAKeyTypesItAndHasNoLayer)
{
    button_mapping.layer[LAYER_STANDARD][B_RTRIGGER] = KEYMAP_A;
    press(B_RTRIGGER);
    EXPECT_TRUE(key_held(TI_A));
    press(B_A);
    EXPECT_TRUE(key_held(TI_1)) << "A types its standard entry, not the R_ one";
    EXPECT_FALSE(key_held(TI_4));
    release_and_deliver(B_A);
    release_and_deliver(B_RTRIGGER);
    EXPECT_EQ(keys_held(), 0);

    // An unassigned button, and SELECT and START while their menus are not
    // there, send nothing; SELECT still lets go of everything.
    press(B_UP);
    press(B_SELECT);
    EXPECT_EQ(joystick(), 0);
    press(B_START);
    button_mapping.layer[LAYER_STANDARD][B_Y] = MAPPING_UNASSIGNED;
    press(B_Y);
    EXPECT_EQ(keys_held(), 0);
}

TEST_F(Input, CodesPressTheirKeysWithTheirModifier)
{
    const struct {
        KeyMapCode code;
        std::vector<int> keys;
    } cases[] = {
        {0, {TI_0}},
        {10, {TI_A, TI_SHIFT}},       // "A"
        {36, {TI_A}},                 // "a", small while ALPHA LOCK is up
        {62, {TI_O, TI_FCTN}},        // "'"
        {82, {TI_SPACE}},
        {92, {TI_0, TI_SHIFT}},       // ")"
        {99, {TI_E, TI_FCTN}},        // UP
        {102, {TI_ENTER}},
        {104, {TI_FCTN}},             // ALT
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        send_ti_key(c.code, true);
        for (int key : c.keys)
            EXPECT_TRUE(key_held(key)) << key;
        EXPECT_EQ(keys_held(), int(c.keys.size()));
        send_ti_key(c.code, false);
        EXPECT_EQ(keys_held(), 0);
    }

    // Joystick codes set and clear their own direction; codes without a
    // meaning send nothing.
    send_ti_key(KEYMAP_JOY_LEFT, true);
    send_ti_key(KEYMAP_JOY_DOWN, true);
    EXPECT_EQ(joystick(), JOY_LEFT_BIT | JOY_DOWN_BIT);
    send_ti_key(KEYMAP_JOY_LEFT, false);
    EXPECT_EQ(joystick(), JOY_DOWN_BIT);
    for (KeyMapCode nothing : {-3, -1, 122, 1000})
        send_ti_key(nothing, true);
    EXPECT_EQ(joystick(), JOY_DOWN_BIT);
    EXPECT_EQ(keys_held(), 0);
    release_all_input();
    EXPECT_EQ(joystick(), 0);
}

TEST_F(Input, HotkeyCommands)
{
    ShellSettings& s = shell_settings;
    run_hotkey_command(KEYMAP_C_FPS);
    EXPECT_EQ(s.show_fps, 1);
    run_hotkey_command(KEYMAP_C_RENDER);
    EXPECT_EQ(s.screen_fit, 0);
    run_hotkey_command(KEYMAP_C_RENDER);
    EXPECT_EQ(s.screen_fit, 1);
    run_hotkey_command(KEYMAP_C_SCREEN);
    EXPECT_EQ(s.screenshot_countdown, 10);
    run_hotkey_command(KEYMAP_C_AUTOFIRE);
    EXPECT_EQ(s.auto_fire_on, 1);
    run_hotkey_command(KEYMAP_C_AUTOFIRE);
    EXPECT_EQ(s.auto_fire_on, 0);

    const struct {
        KeyMapCode code;
        int before, after;
    } periods[] = {
        {KEYMAP_C_INCFIRE, 18, 19}, {KEYMAP_C_INCFIRE, 19, 19}, {KEYMAP_C_DECFIRE, 1, 0}, {KEYMAP_C_DECFIRE, 0, 0},
    };
    for (const auto& p : periods) {
        s.auto_fire_period = p.before;
        run_hotkey_command(p.code);
        EXPECT_EQ(s.auto_fire_period, p.after) << p.code << " from " << p.before;
    }

    // Reset: the console starts again and the game is "default".
    set_game_name("Parsec");
    for (int i = 0; i < 3; ++i)
        console->Step();
    ASSERT_NE(console->GetCPU()->GetPC(), 0x0100);
    run_hotkey_command(KEYMAP_C_RESET);
    EXPECT_EQ(console->GetCPU()->GetPC(), 0);
    EXPECT_TRUE(console->GetCPU()->GetInterruptPending() & 1);  // the reset is taken by the next step
    EXPECT_STREQ(s.game_name, "default");
}

TEST_F(Input, ActiveCheatsAreWrittenOnEveryPoll)
{
    cheats[0] = Cheat{CHEAT_ACTIVE, 0x8380, 0x5A, "lives"};
    cheats[1] = Cheat{CHEAT_INACTIVE, 0x8382, 0x77, "off"};
    cheats[2] = Cheat{CHEAT_ACTIVE, 0x0010, 0xA5, "rom"};
    uint8_t* memory = console->GetCPU()->Memory;
    memory[0x8382] = 0x11;
    for (int i = 0; i < 2; ++i) {
        memory[0x8380] = 0;
        input_poll();
        EXPECT_EQ(memory[0x8380], 0x5A);
    }
    EXPECT_EQ(memory[0x8382], 0x11);
    EXPECT_EQ(memory[0x0010], 0xA5);  // a ROM byte is overwritten too
}

TEST_F(Input, CharactersGiveTheirCodes)
{
    const struct {
        int character;
        KeyMapCode code;
    } cases[] = {
        {'0', 0}, {'A', 10}, {'a', 36}, {'\'', 62}, {'"', 74}, {'\\', 93}, {' ', 82},
        {3, 95}, {5, 102}, {10, 106}, {11, 101},  // TAB, RETURN, CAPSLOCK, DELETE
        {-1, -1}, {127, -1}, {0xE9, -1}, {0, -1},  // the cursor keys cannot be typed
    };
    for (const auto& c : cases)
        EXPECT_EQ(ti_key_from_char(c.character), c.code) << c.character;
}

TEST_F(Input, RestoringHotkeysKeepsTheOtherEntries)
{
    button_mapping.layer[LAYER_L][B_B] = 5;          // default C_SAVE
    button_mapping.layer[LAYER_R][B_RIGHT] = -1;     // default C_INCFIRE
    button_mapping.layer[LAYER_L][B_UP] = 7;         // default UP
    button_mapping.layer[LAYER_STANDARD][B_X] = 3;   // default RETURN
    restore_default_hotkeys();
    EXPECT_EQ(button_mapping.layer[LAYER_L][B_B], KEYMAP_C_SAVE);
    EXPECT_EQ(button_mapping.layer[LAYER_R][B_RIGHT], KEYMAP_C_INCFIRE);
    EXPECT_EQ(button_mapping.layer[LAYER_L][B_UP], 7);
    EXPECT_EQ(button_mapping.layer[LAYER_STANDARD][B_X], 3);
}

TEST_F(Input, ButtonTimeStampsComeFromTheHostClock)
{
    use_virtual_clock(4321);
    ButtonState s{};
    buttons_read(s);
    EXPECT_EQ(s.time_us, 4321000u);
}

}  // namespace
