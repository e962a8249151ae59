// The console's timing against the hardware: programs of ours that count
// what happens between video frames, with the counts the same programs give
// on a TI-99/4A model that runs the chips cycle by cycle (written down here).
#include <gtest/gtest.h>

#include <vector>

#include "chips/tms5220.h"
#include "console_fixture.h"

namespace {

// Frames raised one after another, without running the processor.
class cFrameCounter : public cTI994A {
public:
    cFrameCounter() : cTI994A(MakeConsoleImage()) {}
    void NextFrame() { Frame(); }
};

// 60,000 frames of 342 x 262 pixel clocks at 5,369,317.5 Hz are
// 60,000 x 89,604 x 3,000,000 / 5,369,317.5 = 3,003,867,810.01 cycles; each
// frame is 50,064 or 50,065 of them, the boundary always on the nearest cycle.
TEST(ConsoleTiming, FramesAreTheVideoChipsToTheCycle)
{
    cFrameCounter console;
    const uint32_t start = console.GetCPU()->GetClocks();
    EXPECT_EQ(console.FrameDeadline() - start, 50064u);
    uint32_t previous = console.FrameDeadline();
    for (int frame = 1; frame < 60000; ++frame) {
        console.NextFrame();
        const uint32_t length = console.FrameDeadline() - previous;
        ASSERT_TRUE(length == 50064u || length == 50065u) << "frame " << frame;
        previous = console.FrameDeadline();
        if (frame == 999) {  // the deadline is boundary 1,000
            EXPECT_EQ(previous - start, 50064464u);  // 50,064,463.50 rounds up
        }
    }
    EXPECT_EQ(console.FrameDeadline() - start, 3003867810u);
    EXPECT_NEAR(cTI994A::FrameRate(), 59.9227, 0.0001);
}

std::vector<int> VramWords(const cTI994A& console, int count)
{
    std::vector<int> words;
    const uint8_t* vram = console.GetVDP()->vram;
    for (int i = 0; i < count; ++i)
        words.push_back(vram[2 * i] << 8 | vram[2 * i + 1]);
    return words;
}

// loop_passes counts the passes of each of its loop bodies in six frames
// (after the idle start): a plain loop, register operations, slow memory, and
// a shift by R0 with a DIV over a table (overflows included). The model's
// frame interrupt is recognised up to three passes earlier or later from
// frame to frame (its plain loop counts 2,495 to 2,499), so each frame may
// differ by three passes and the six frames of a body by one.
TEST(ConsoleTiming, LoopPassesBetweenFramesAreTheHardwares)
{
    cTI994A console(MakeConsoleImage("loop_passes"));
    for (int frame = 0; frame < 40; ++frame)
        console.RunFrame();
    const struct {
        const char* body;
        int frames[6];
        int total;
    } bodies[] = {
        {"INC, JMP", {2495, 2498, 2496, 2496, 2499, 2495}, 14979},
        {"register operations", {555, 554, 556, 554, 555, 554}, 3328},
        {"8-bit bus accesses", {490, 489, 490, 489, 490, 490}, 2938},
        // The model gives 220, 219, 221, 219, 220, 219 (1,318): its DIV takes
        // 8 cycles less than the data manual's 92-124, and 12 instead of 16
        // when it overflows. The manual holds: 8 x 8 + 2 x 4 cycles less a
        // pass of the table of ten.
        {"shift by R0, DIV", {213, 213, 213, 213, 213, 213}, 1278},
    };
    const std::vector<int> counts = VramWords(console, 25);
    EXPECT_EQ(counts[0], 0) << "no pass before the first frame";
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(bodies[b].body);
        int total = 0;
        for (int f = 0; f < 6; ++f) {
            const int count = counts[size_t(1 + 6 * b + f)];
            EXPECT_NEAR(count, bodies[b].frames[f], 3) << "frame " << f;
            total += count;
        }
        EXPECT_NEAR(total, bodies[b].total, 1);
    }
}

// timer_free runs the 9901's timer with a period of 300 ticks (19,200
// cycles) for 100 frames, acknowledging each interrupt and never restarting
// the timer: 5,006,446 cycles hold 260 periods, and the decrementer then
// reads 74, as on the model that runs the chips cycle by cycle.
TEST(ConsoleTiming, TheTimerInterruptsEveryPeriodForAHundredFrames)
{
    cTI994A console(MakeConsoleImage("timer_free"));
    for (int frame = 0; frame < 130; ++frame)
        console.RunFrame();
    EXPECT_EQ(VramWords(console, 2), (std::vector<int>{260, 74}));
}

// speech_wait counts passes of a video memory read and of a speech status
// read (six frames each): the speech chip holds the processor 74 cycles on
// each read besides the bus's wait, 100 cycles for the MOVB in all.
TEST(ConsoleTiming, TheSpeechStatusReadWaitsAsOnTheHardware)
{
    cTI994A console(MakeConsoleImage("speech_wait"), nullptr, nullptr, new cTMS5220(nullptr));
    for (int frame = 0; frame < 30; ++frame)
        console.RunFrame();
    const std::vector<int> counts = VramWords(console, 13);
    const int expected[] = {1085, 1086, 1085, 1085, 1087, 1085, 416, 416, 416, 416, 416, 416};
    int totals[2] = {};
    for (int f = 0; f < 12; ++f) {
        EXPECT_NEAR(counts[size_t(1 + f)], expected[f], 3) << "frame " << f;
        totals[f / 6] += counts[size_t(1 + f)];
    }
    EXPECT_NEAR(totals[0], 6513, 1) << "video memory reads";
    EXPECT_NEAR(totals[1], 2496, 1) << "speech status reads";
}

}  // namespace
