// The shell with a host console to drive: a fresh shell home with its
// sub-directories, the virtual host clock, and a console built from a small
// console image of our own, whose system interface is read back through the
// CRU as a TI program reads it. The first input poll has run.
#pragma once

#include <memory>

#include "chips/tms9901.h"
#include "core/console_fixture.h"
#include "games/games.h"
#include "handheld/host_clock.h"
#include "host/sdl_ti994a.h"
#include "platform/host_keys.h"
#include "shell/shell.h"
#include "mapping/input.h"
#include "mapping/keymap.h"
#include "support/button_events.h"
#include "support/shell_fixture.h"

// Where a TI key sits in the keyboard matrix, for the keys the tests use.
struct MatrixKey {
    int key;
    int column;
    int row;
};

constexpr MatrixKey matrix_keys[] = {
    {TI_ENTER, 0, 2}, {TI_SPACE, 0, 1}, {TI_FCTN, 0, 4}, {TI_SHIFT, 0, 5}, {TI_2, 1, 4}, {TI_O, 1, 2},
    {TI_E, 2, 6},     {TI_4, 3, 4},     {TI_1, 5, 4},    {TI_A, 5, 5},     {TI_0, 5, 3},
};

// Joystick 1 as SetJoystickState takes it.
enum : int { JOY_UP_BIT = 0x01, JOY_DOWN_BIT = 0x02, JOY_LEFT_BIT = 0x04, JOY_RIGHT_BIT = 0x08, JOY_FIRE_BIT = 0x10 };

class InputTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        make_game_dirs();
        use_virtual_clock(10000);
        shell_init(nullptr, ZEMBRA_BUILD_DATA);
        drain_events();
        console = std::make_unique<cSdlTI994A>(MakeConsoleImage(), nullptr, nullptr, nullptr);
        input_poll();  // the first poll, which would open the main menu
    }

    void TearDown() override
    {
        console.reset();
        use_sdl_clock();
        device_release();
        ShellTest::TearDown();
    }

    static void push_button(int button, bool down) { push_button_event(button, down); }
    // One button event, then the poll that reads it.
    static void press(int button)
    {
        push_button(button, true);
        input_poll();
    }
    static void release(int button)
    {
        push_button(button, false);
        input_poll();
    }
    // A release is delivered by the poll after the one that saw it.
    static void release_and_deliver(int button)
    {
        release(button);
        input_poll();
    }
    static void polls(int n)
    {
        for (int i = 0; i < n; ++i)
            input_poll();
    }

    // The rows of a column as a program reads them: bit r set while row r is
    // held. Column 6 is joystick 1.
    int column_rows(int column) const
    {
        console->WriteCRUBits(18, 4, uint16_t(column | 8));  // bit 21 set: row 4 reads the keys
        return ~console->ReadCRUBits(3, 8) & 0xFF;
    }
    bool key_held(int key) const
    {
        for (const MatrixKey& k : matrix_keys)
            if (k.key == key)
                return column_rows(k.column) & (1 << k.row);
        ADD_FAILURE() << "no matrix place for key " << key;
        return false;
    }
    // Every held key of the keyboard, counted.
    int keys_held() const
    {
        int count = 0;
        for (int column = 0; column < 6; ++column)
            count += __builtin_popcount(unsigned(column_rows(column)));
        return count;
    }
    // Joystick 1 in SetJoystickState's bits.
    int joystick() const
    {
        int rows = column_rows(6);
        return (rows & 0x10 ? JOY_UP_BIT : 0) | (rows & 0x08 ? JOY_DOWN_BIT : 0) | (rows & 0x02 ? JOY_LEFT_BIT : 0) |
               (rows & 0x04 ? JOY_RIGHT_BIT : 0) | (rows & 0x01 ? JOY_FIRE_BIT : 0);
    }

    std::unique_ptr<cSdlTI994A> console;
};

// Button numbers (ButtonBit order).
enum : int {
    B_UP = 0, B_RIGHT = 1, B_DOWN = 2, B_LEFT = 3, B_X = 4, B_A = 5, B_B = 6, B_Y = 7,
    B_SELECT = 8, B_START = 9, B_LTRIGGER = 10, B_RTRIGGER = 11,
};
