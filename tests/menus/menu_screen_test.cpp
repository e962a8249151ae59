// The wait for the next press that every menu shares, on a clock that moves
// only while the menu sleeps.
#include <gtest/gtest.h>

#include "menus/menu_screen.h"
#include "support/shell_fixture.h"
#include "support/sleep_only_clock.h"

namespace {

class MenuScreen : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(screen_init());
        drain_events();
    }
    void TearDown() override
    {
        drain_events();
        device_release();
        ShellTest::TearDown();
    }
};

int draws = 0;
void count_draw() { ++draws; }

// A held button counts again only 150 ms after it last did; until then, and
// until the next press, the menu sleeps between its readings instead of
// drawing itself again and again.
TEST_F(MenuScreen, ANextPressIsWaitedForAsleep)
{
    cSleepOnlyClock sleeping({{10, 240, 5}, {300, 310, 6}});  // A held, seen at 100 ms; then B
    MenuRepeat repeat;
    draws = 0;
    EXPECT_EQ(menu_next_press(repeat, count_draw), uint32_t(BUTTON_A));
    EXPECT_EQ(menu_next_press(repeat, count_draw), uint32_t(BUTTON_B));
    EXPECT_EQ(sleeping.BusyMs(), 0u);
    EXPECT_EQ(draws, 2);
    EXPECT_GE(sleeping.Now(), 300u);
}

}  // namespace
