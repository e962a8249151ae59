// The on-screen keyboard over the running console: START opens it, what is
// typed on it goes through the typing queue to the TI keyboard, every press
// one character however short, and nothing reaches the button mapping while
// it is open or while its buttons are still held after it closed.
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
        advance_virtual_clock(ms);
        input_poll();
    }
    // Presses the buttons and lets them go before the next poll, which
    // reads every event.
    void tap(std::initializer_list<int> buttons)
    {
        for (int b : buttons)
            push_button(b, true);
        for (int b : buttons)
            push_button(b, false);
        input_poll();
    }

    static int menus_opened;
};

int ConsoleTyping::menus_opened;

TEST_F(ConsoleTyping, StartOpensItOverTheConsolePicture)
{
    EXPECT_FALSE(keyboard_overlay.open);
    open();
    EXPECT_TRUE(osk_is_open());
    EXPECT_TRUE(keyboard_overlay.open);
    EXPECT_EQ(keys_held(), 0);
}

TEST_F(ConsoleTyping, ATypedCharacterIsHeldForTheScanThenLetGo)
{
    open();
    polls(10);
    // "A" from the capitals, which it opens on: SHIFT with the A, SHIFT
    // from the frame before. The key is held three polls (frames).
    tap({B_UP, B_LEFT, B_Y});
    EXPECT_TRUE(key_held(TI_SHIFT));
    EXPECT_FALSE(key_held(TI_A));
    polls(1);
    EXPECT_TRUE(key_held(TI_SHIFT));
    EXPECT_TRUE(key_held(TI_A));
    polls(2);
    EXPECT_TRUE(key_held(TI_A));
    polls(1);
    EXPECT_EQ(keys_held(), 0);

    // "a" from the small letters: the bare A, small on the TI while ALPHA
    // LOCK is up.
    polls(3);
    tap({B_RTRIGGER});
    tap({B_UP, B_LEFT, B_Y});
    EXPECT_TRUE(key_held(TI_A));
    EXPECT_FALSE(key_held(TI_SHIFT));
    polls(2);
    EXPECT_TRUE(key_held(TI_A));
    polls(1);
    EXPECT_EQ(keys_held(), 0);
}

TEST_F(ConsoleTyping, EveryPressTypesOneCharacterHoweverShort)
{
    open();
    polls(10);
    // Between two polls: three taps of Y ("m"), then Y again with B (the
    // space) pressed while it is still held. Five characters in turn, each
    // held three polls with three polls of no key after it.
    tap({B_RTRIGGER});
    for (int i = 0; i < 3; ++i) {
        push_button(B_Y, true);
        push_button(B_Y, false);
    }
    push_button(B_Y, true);
    push_button(B_B, true);
    push_button(B_Y, false);
    push_button(B_B, false);
    std::string seen;
    for (int i = 0; i < 28; ++i) {
        input_poll();
        seen += key_held(TI_SPACE) ? 'S' : keys_held() ? 'M' : '.';
    }
    EXPECT_EQ(seen, "MMM...MMM...MMM...MMM...SSS.");
}

TEST_F(ConsoleTyping, NoButtonReachesTheMappingWhileItIsOpen)
{
    open();
    tap({B_A});  // "N"; the mapping would type "1"
    EXPECT_FALSE(key_held(TI_1));
    polls(6);
    tap({B_LTRIGGER});  // the numbers; the mapping would hold the L layer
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
    EXPECT_FALSE(osk_is_open());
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
    EXPECT_FALSE(osk_is_open());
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
