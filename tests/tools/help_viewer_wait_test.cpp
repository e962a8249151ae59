// The help viewer's wait for buttons, on a clock that moves only while it
// sleeps.
#include <gtest/gtest.h>

#include "shell/shell.h"
#include "support/shell_fixture.h"
#include "support/sleep_only_clock.h"
#include "tools/help_viewer.h"

namespace {

class HelpViewerWait : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        shell_init(nullptr, ZEMBRA_BUILD_DATA);
        help_viewer_reset();
        drain_events();
    }
    void TearDown() override
    {
        drain_events();
        device_release();
        ShellTest::TearDown();
    }
};

// DOWN held past the first look at the buttons, then SELECT: while DOWN waits
// for its repeat the viewer sleeps between readings.
TEST_F(HelpViewerWait, AHeldButtonIsWaitedForAsleep)
{
    cSleepOnlyClock sleeping({{10, 240, 2}, {300, 310, 8}});
    EXPECT_EQ(help_viewer(), 1);
    EXPECT_EQ(sleeping.BusyMs(), 0u);
    EXPECT_GE(sleeping.Now(), 300u);
}

}  // namespace
