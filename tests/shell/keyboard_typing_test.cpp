// The on-screen keyboard over the running console: START opens it, what is
// typed on it reaches the TI keyboard as key presses held for about 300 ms,
// it is read at most every 150 ms, and nothing reaches the button mapping
// while it is open or while its buttons are still held after it closed.
#include "shell/keyboard_typing.h"

#include "host/present_frame.h"
#include "mapping/input_fixture.h"

namespace {

class ConsoleTyping : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        input_hooks.open_main_menu = [] { ++menus_opened; };
        menus_opened = 0;
    }

    // Opens the keyboard with a tap of START.
    void open()
    {
        press(B_START);
        release(B_START);
        step(200);
    }
    // The clock moves on, and the console polls.
    void step(uint32_t ms)
    {
        AdvanceVirtualClock(ms);
        input_poll();
    }
    // Holds the buttons for a read of the keyboard, then lets them go. The
    // console polls many times a millisecond, so every event is read before
    // the clock moves on.
    void tap(std::initializer_list<int> buttons)
    {
        for (int b : buttons)
            push_button(b, true);
        polls(int(buttons.size()));
        step(200);
        for (int b : buttons)
            push_button(b, false);
        polls(int(buttons.size()));
    }
    // The typed key let go, and a read that sees no button held, so the next
    // press counts.
    void pause()
    {
        step(350);
        step(200);
    }

    static int menus_opened;
};

int ConsoleTyping::menus_opened;

TEST_F(ConsoleTyping, StartOpensItOverTheConsolePicture)
{
    EXPECT_FALSE(keyboard_overlay.open);
    open();
    EXPECT_TRUE(vorlek_is_open());
    EXPECT_TRUE(keyboard_overlay.open);
    EXPECT_EQ(keys_held(), 0);
}

TEST_F(ConsoleTyping, ATypedKeyIsHeldForAbout300Milliseconds)
{
    open();
    tap({B_UP, B_LEFT, B_Y});  // "a": SHIFT and A
    EXPECT_TRUE(key_held(TI_SHIFT));
    EXPECT_TRUE(key_held(TI_A));
    step(250);
    EXPECT_TRUE(key_held(TI_A));
    step(100);
    EXPECT_EQ(keys_held(), 0);

    step(200);
    tap({B_B});  // the space
    EXPECT_TRUE(key_held(TI_SPACE));
    EXPECT_FALSE(key_held(TI_SHIFT));
}

TEST_F(ConsoleTyping, TheKeyboardIsReadAtMostEvery150Milliseconds)
{
    open();
    step(400);  // the read that sees no button
    push_button(B_B, true);
    step(100);
    EXPECT_FALSE(key_held(TI_SPACE));
    step(60);
    EXPECT_TRUE(key_held(TI_SPACE));
}

TEST_F(ConsoleTyping, NoButtonReachesTheMappingWhileItIsOpen)
{
    open();
    tap({B_A});  // "n"; the mapping would type "1"
    EXPECT_FALSE(key_held(TI_1));
    pause();
    tap({B_LTRIGGER});  // the numbers; the mapping would hold the L layer
    pause();
    tap({B_DOWN, B_RIGHT, B_B});  // "0"
    EXPECT_TRUE(key_held(TI_0));
    EXPECT_EQ(joystick(), 0);
}

TEST_F(ConsoleTyping, StartClosesItAndButtonsStillHeldReachTheMappingOnlyOnceLetGo)
{
    open();
    push_button(B_START, true);
    step(200);
    EXPECT_FALSE(keyboard_overlay.open);
    push_button(B_A, true);  // held while START is
    polls(3);
    push_button(B_START, false);
    polls(3);
    EXPECT_FALSE(key_held(TI_1));
    push_button(B_A, false);
    polls(3);
    EXPECT_FALSE(vorlek_is_open());
    press(B_A);  // the mapping's own again
    EXPECT_TRUE(key_held(TI_1));
    EXPECT_EQ(menus_opened, 0);
}

TEST_F(ConsoleTyping, SelectClosesItAndOpensTheMainMenu)
{
    open();
    tap({B_SELECT});
    EXPECT_EQ(menus_opened, 1);
    EXPECT_FALSE(keyboard_overlay.open);
    polls(2);
    EXPECT_FALSE(vorlek_is_open());
}

TEST_F(ConsoleTyping, TheStartThatOpenedItMustBeLetGoBeforeItCloses)
{
    push_button(B_START, true);
    input_poll();
    step(400);
    step(400);
    EXPECT_TRUE(keyboard_overlay.open);
    push_button(B_START, false);
    step(200);
    tap({B_START});
    EXPECT_FALSE(keyboard_overlay.open);
}

}  // namespace
