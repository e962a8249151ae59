// The video display processor: ports, registers and tables, status and the
// frame interrupt, the sprite scan with its limits and collisions, and the
// state block.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chips/tms9901.h"
#include "chips/tms9918a.h"
#include "core/tms9900.h"

namespace {

class VideoTest : public ::testing::Test {
protected:
    VideoTest() : pic(&cpu)
    {
        cpu.ClearInterrupt(0);
        pic.WriteCRU(2, 1);  // let the video interrupt through to the processor
        vdp.SetInterrupt(&pic, 2);
        vdp.Reset();
        Register(5, 0x06);  // sprite attributes at 0x0300
        Register(6, 0x01);  // sprite patterns at 0x0800
    }

    void Control(uint8_t first, uint8_t second)
    {
        vdp.WriteAddress(first);
        vdp.WriteAddress(second);
    }
    void Register(int reg, uint8_t value) { Control(value, uint8_t(0x80 | reg)); }
    int Offset(const uint8_t* table) const { return int(table - vdp.vram); }
    bool ProcessorInterrupt() const { return cpu.GetInterruptPending() & 0x0002; }

    // Sprite n at (x, y) with a pattern number and colour byte.
    void Sprite(int n, int y, int x, int pattern = 0, int colour = 1)
    {
        uint8_t* entry = vdp.spriteAttrTable + 4 * n;
        entry[0] = uint8_t(y);
        entry[1] = uint8_t(x);
        entry[2] = uint8_t(pattern);
        entry[3] = uint8_t(colour);
    }
    void EndSprites(int n) { vdp.spriteAttrTable[4 * n] = 0xD0; }
    void Pattern(int number, std::vector<uint8_t> rows)
    {
        std::memcpy(vdp.spritePatternTable + 8 * number, rows.data(), rows.size());
    }

    cTMS9900 cpu;
    cTMS9901 pic;
    cTMS9918A vdp;
};

// --- ports ----------------------------------------------------------------------

TEST_F(VideoTest, WriteSetUpThenDataAndReadAhead)
{
    Control(0x00, 0x40);
    vdp.WriteData(0x55);
    EXPECT_EQ(vdp.vram[0x0000], 0x55);
    EXPECT_EQ(vdp.ReadData(), 0x55);  // the written byte is the read-ahead
    EXPECT_EQ(vdp.GetAddress(), 0x0002);
}

TEST_F(VideoTest, ReadSetUpFetchesTheReadAhead)
{
    vdp.vram[0x1234] = 0xA5;
    vdp.vram[0x1235] = 0x5A;
    Control(0x34, 0x12);
    EXPECT_EQ(vdp.readAhead, 0xA5);
    EXPECT_EQ(vdp.GetAddress(), 0x1235);
    EXPECT_EQ(vdp.ReadData(), 0xA5);
    EXPECT_EQ(vdp.ReadData(), 0x5A);
}

TEST_F(VideoTest, ReadsWrapAtSixteenKilobytes)
{
    vdp.vram[0] = 0x77;
    Control(0xFF, 0x3F);
    vdp.ReadData();
    EXPECT_EQ(vdp.ReadData(), 0x77);
}

TEST_F(VideoTest, RegisterWriteLeavesTheAddressAlone)
{
    Control(0x00, 0x50);  // write set-up at 0x1000
    Control(0x07, 0x8F);
    EXPECT_EQ(vdp.registers[7], 0x07);
    EXPECT_EQ(vdp.GetAddress(), 0x1000);
}

TEST_F(VideoTest, StatusOrDataAccessResetsTheWriteState)
{
    Control(0x00, 0x40);
    vdp.WriteAddress(0x10);
    vdp.ReadStatus();
    Control(0x20, 0x40);  // a whole pair again: address 0x0020
    EXPECT_EQ(vdp.GetAddress(), 0x0020);

    vdp.WriteAddress(0x10);
    vdp.WriteData(0x00);
    Control(0x30, 0x40);
    EXPECT_EQ(vdp.GetAddress(), 0x0030);

    vdp.WriteAddress(0x10);
    vdp.ReadData();
    Control(0x40, 0x40);
    EXPECT_EQ(vdp.GetAddress(), 0x0040);
}

// --- registers and tables -----------------------------------------------------------

TEST_F(VideoTest, RegisterMasksAndTableBases)
{
    struct {
        int reg;
        uint8_t value;
        uint8_t stored;
        uint8_t* cTMS9918A::*table;
        int base;
    } cases[] = {
        {2, 0xFF, 0x0F, &cTMS9918A::nameTable, 0x3C00},
        {3, 0x12, 0x12, &cTMS9918A::colorTable, 0x0480},
        {4, 0xFF, 0x07, &cTMS9918A::patternTable, 0x3800},
        {5, 0xFF, 0x7F, &cTMS9918A::spriteAttrTable, 0x3F80},
        {6, 0x0A, 0x02, &cTMS9918A::spritePatternTable, 0x1000},
    };
    for (auto& c : cases) {
        Register(c.reg, c.value);
        EXPECT_EQ(vdp.registers[c.reg], c.stored) << "R" << c.reg;
        EXPECT_EQ(Offset(vdp.*c.table), c.base) << "R" << c.reg;
    }
    EXPECT_EQ(vdp.colorTableSize, 32);
    EXPECT_EQ(vdp.patternTableSize, 2048);
}

TEST_F(VideoTest, BitmapModeTablesStartAtZeroOr2000)
{
    Register(3, 0x7F);
    Register(4, 0x03);
    Register(0, 0x02);
    EXPECT_EQ(vdp.mode, MODE_BITMAP);
    EXPECT_EQ(Offset(vdp.colorTable), 0x0000);
    EXPECT_EQ(Offset(vdp.patternTable), 0x0000);
    EXPECT_EQ(vdp.colorTableSize, 6144);
    EXPECT_EQ(vdp.patternTableSize, 6144);

    Register(3, 0xFF);
    Register(4, 0x04);
    EXPECT_EQ(Offset(vdp.colorTable), 0x2000);
    EXPECT_EQ(Offset(vdp.patternTable), 0x2000);

    Register(0, 0x00);  // back to graphics mode: the bases follow R3 and R4 again
    EXPECT_EQ(Offset(vdp.colorTable), 0x3FC0);
    EXPECT_EQ(Offset(vdp.patternTable), 0x2000);
    EXPECT_EQ(vdp.colorTableSize, 32);
}

// In bitmap mode the low bits of R3 and R4 mask the table offsets: with R4 =
// 0x00 and R3 = 0x9F every third uses the first third's 2048 bytes; with R3
// = 0x80 the colours repeat every 64 bytes, and so do the patterns of each
// third, as R3's bits 0-4 mask the pattern number too (as MAME shows).
TEST_F(VideoTest, BitmapModeMasksItsTablesWithR3AndR4)
{
    Register(2, 0x06);  // names at 0x1800
    Register(0, 0x02);
    struct Case {
        uint8_t r3, r4;
        uint16_t colourMask, patternMask;
    };
    const Case cases[] = {
        {0xFF, 0x03, 0x1FFF, 0x1FFF},
        {0x9F, 0x00, 0x07FF, 0x07FF},
        {0x80, 0x03, 0x003F, 0x183F},
        {0xBF, 0x01, 0x0FFF, 0x0FFF},
        {0x87, 0x02, 0x01FF, 0x11FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "R3 " << int(c.r3) << ", R4 " << int(c.r4));
        Register(3, c.r3);
        Register(4, uint8_t(c.r4 | 0x04));  // patterns at 0x2000, as the colours
        EXPECT_EQ(vdp.colorMask, c.colourMask);
        EXPECT_EQ(vdp.patternMask, c.patternMask);
        EXPECT_EQ(Offset(vdp.BitmapPattern(767)), 0x2000 + (767 * 8 & c.patternMask));
        EXPECT_EQ(Offset(vdp.BitmapColours(767)), 0x2000 + (767 * 8 & c.colourMask));
        // A byte belongs to a table exactly when some pattern's rows reach it.
        int wrong = 0;
        for (int offset = 0; offset < 6144; ++offset) {
            uint8_t usage = vdp.MemoryUsage()[0x2000 + offset];
            wrong += bool(usage & USAGE_PATTERN) != ((offset & c.patternMask) == offset);
            wrong += bool(usage & USAGE_COLOR) != ((offset & c.colourMask) == offset);
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(VideoTest, ModesFromR0AndR1)
{
    Register(1, 0x10);
    EXPECT_EQ(vdp.mode, MODE_TEXT);
    EXPECT_EQ(vdp.nameTableSize, 960);
    Register(1, 0x08);
    EXPECT_EQ(vdp.mode, MODE_MULTICOLOUR);
    EXPECT_EQ(vdp.nameTableSize, 768);
    Register(0, 0x02);
    Register(1, 0x18);
    EXPECT_EQ(vdp.mode, MODE_BITMAP | MODE_MULTICOLOUR | MODE_TEXT);
}

TEST_F(VideoTest, MemoryUsageMarksEveryTableAndStopsAtTheEnd)
{
    Register(2, 0x0F);  // name table 0x3C00, 960 bytes in text mode
    Register(1, 0x10);
    Register(3, 0x00);
    Register(4, 0x01);  // patterns 0x0800
    Register(5, 0x7F);  // sprite attributes 0x3F80
    Register(6, 0x06);  // sprite patterns 0x3000
    EXPECT_EQ(vdp.MemoryUsage()[0x3C00], USAGE_NAME);
    EXPECT_EQ(vdp.MemoryUsage()[0x3FBF], USAGE_NAME | USAGE_SPRITE_ATTR);
    EXPECT_EQ(vdp.MemoryUsage()[0x3FC0], USAGE_SPRITE_ATTR);
    EXPECT_EQ(vdp.MemoryUsage()[0x37FF], USAGE_SPRITE_PATTERN);
    EXPECT_EQ(vdp.MemoryUsage()[0x3800], 0);
    EXPECT_EQ(vdp.MemoryUsage()[0x0000], USAGE_COLOR);
    EXPECT_EQ(vdp.MemoryUsage()[0x0020], 0);
    EXPECT_EQ(vdp.MemoryUsage()[0x0800], USAGE_PATTERN);
    EXPECT_EQ(vdp.MemoryUsage()[0x1000], 0);
    for (int a = 0; a < kVRAMSize; ++a)
        ASSERT_FALSE(vdp.MemoryUsage()[a] & 0x08);
}

// The map is kept from one register write to the next when no table moved:
// after every write of a long random run it must still be the map of the
// tables the chip now describes.
TEST_F(VideoTest, MemoryUsageFollowsEveryRegisterWrite)
{
    auto expected = [this] {
        std::vector<uint8_t> map(kVRAMSize, 0);
        auto mark = [&map](int start, int size, uint8_t usage) {
            for (int a = start; a < std::min(start + size, kVRAMSize); ++a)
                map[a] |= usage;
        };
        auto markMasked = [&map](int start, int mask, uint8_t usage) {
            for (int offset = 0; offset < 6144; ++offset)
                map[start + (offset & mask)] |= usage;
        };
        mark(Offset(vdp.nameTable), vdp.nameTableSize, USAGE_NAME);
        if (vdp.mode & MODE_BITMAP) {
            markMasked(Offset(vdp.colorTable), vdp.colorMask, USAGE_COLOR);
            markMasked(Offset(vdp.patternTable), vdp.patternMask, USAGE_PATTERN);
        } else {
            mark(Offset(vdp.colorTable), vdp.colorTableSize, USAGE_COLOR);
            mark(Offset(vdp.patternTable), vdp.patternTableSize, USAGE_PATTERN);
        }
        mark(Offset(vdp.spriteAttrTable), 128, USAGE_SPRITE_ATTR);
        mark(Offset(vdp.spritePatternTable), 2048, USAGE_SPRITE_PATTERN);
        return map;
    };
    std::mt19937 random(7);
    for (int write = 0; write < 2000; ++write) {
        int reg = int(random() % 8);
        // Few values, so writes often repeat a register or only flip a mode.
        uint8_t value = uint8_t(random() % 4 == 0 ? random() : (random() % 4) * 0x3F + (random() % 3) * 0x02);
        Register(reg, value);
        SCOPED_TRACE("write " + std::to_string(write) + ": R" + std::to_string(reg));
        ASSERT_EQ(std::vector<uint8_t>(vdp.MemoryUsage(), vdp.MemoryUsage() + kVRAMSize), expected());
    }
    // The map is brought up to date only when it is looked at: after runs of
    // writes whose tables it never showed, it must still come out right.
    for (int look = 0; look < 500; ++look) {
        int writes = 1 + int(random() % 6);
        for (int w = 0; w < writes; ++w) {
            uint8_t value = uint8_t(random() % 4 == 0 ? random() : (random() % 4) * 0x3F + (random() % 3) * 0x02);
            Register(int(random() % 8), value);
        }
        SCOPED_TRACE("look " + std::to_string(look));
        ASSERT_EQ(std::vector<uint8_t>(vdp.MemoryUsage(), vdp.MemoryUsage() + kVRAMSize), expected());
    }
}

TEST_F(VideoTest, SpriteTableWritesMarkSpritesDirty)
{
    vdp.spritesDirty = false;
    Register(5, 0x10);  // attributes at 0x0800: another list
    EXPECT_TRUE(vdp.spritesDirty);
    vdp.spritesDirty = false;
    Register(6, 0x01);  // the same patterns
    EXPECT_FALSE(vdp.spritesDirty);
    Control(0x00, 0x48);
    vdp.WriteData(0x00);  // same value: nothing changes
    EXPECT_FALSE(vdp.spritesDirty);
    Control(0x00, 0x48);
    vdp.WriteData(0x12);
    EXPECT_TRUE(vdp.spritesDirty);
    vdp.spritesDirty = false;
    Register(1, 0x02);
    EXPECT_TRUE(vdp.spritesDirty);
}

// --- frames and interrupts ------------------------------------------------------------

TEST_F(VideoTest, RetraceSetsTheFrameFlagAndInterrupts)
{
    EndSprites(0);
    Register(1, 0x60);
    vdp.Retrace();
    EXPECT_TRUE(ProcessorInterrupt());
    EXPECT_EQ(vdp.ReadStatus(), 0x80);
    EXPECT_FALSE(ProcessorInterrupt());
    EXPECT_EQ(vdp.ReadStatus(), 0x00);
}

TEST_F(VideoTest, NoInterruptWhileDisabledButTheFlagIsSet)
{
    EndSprites(0);
    vdp.Retrace();
    EXPECT_FALSE(ProcessorInterrupt());
    Register(1, 0x20);  // enabling with the frame flag set signals at once
    EXPECT_TRUE(ProcessorInterrupt());
    EXPECT_EQ(vdp.ReadStatus() & 0x80, 0x80);
}

// --- sprites -------------------------------------------------------------------------

// The display on: a blanked one looks up no sprites.
TEST_F(VideoTest, FifthSpriteOnALine)
{
    Register(1, 0x40);
    for (int i = 0; i < 5; ++i)
        Sprite(i, 50, 40 * i);
    EndSprites(5);
    vdp.Retrace();
    EXPECT_EQ(vdp.ReadStatus(), 0x80 | 0x40 | 4);
    for (int line = 51; line < 59; ++line)
        EXPECT_EQ(vdp.spriteLimit[line], 3);
    EXPECT_EQ(vdp.spriteLimit[59], 0xFF);
}

TEST_F(VideoTest, WithoutAFifthSpriteTheNumberIsTheLastScanned)
{
    Register(1, 0x40);
    for (int i = 0; i < 4; ++i)
        Sprite(i, 50, 40 * i);
    EndSprites(6);
    Sprite(4, 100, 0);
    Sprite(5, 200, 0);  // 192..223 is skipped but does not end the list
    vdp.Retrace();
    EXPECT_EQ(vdp.ReadStatus(), 0x80 | 6);
    EXPECT_EQ(vdp.spriteLimit[101], 4);
    EXPECT_EQ(vdp.spriteLimit[201], 0xFF);

    EndSprites(6);
    vdp.spriteAttrTable[4 * 6] = 0;
    for (int i = 6; i < 32; ++i)
        Sprite(i, 210, 0);
    vdp.spritesDirty = true;
    vdp.Retrace();
    EXPECT_EQ(vdp.ReadStatus(), 0x80 | 31);
}

struct CollisionCase {
    const char* name;
    uint8_t r1;  // size and magnification bits
    int y0, x0, colour0, y1, x1, colour1;
    bool collides;
};

class CollisionTest : public VideoTest, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(CollisionTest, PixelExact)
{
    const CollisionCase& c = GetParam();
    Register(1, uint8_t(0x40 | c.r1));
    // A one-pixel dot in the top left corner of pattern 0, a full block in 4..7.
    Pattern(0, {0x80});
    Pattern(4, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Pattern(5, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Pattern(6, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Pattern(7, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Sprite(0, c.y0, c.x0, 0, c.colour0);
    Sprite(1, c.y1, c.x1, 4, c.colour1);
    EndSprites(2);
    vdp.Retrace();
    EXPECT_EQ((vdp.ReadStatus() & 0x20) != 0, c.collides);
}

INSTANTIATE_TEST_SUITE_P(
    Sprites, CollisionTest,
    ::testing::Values(
        // The dot of sprite 0 sits at (x0, y0 + 1).
        CollisionCase{"DotInsideBlock", 0x00, 50, 100, 1, 48, 96, 1, true},
        CollisionCase{"DotLeftOfBlock", 0x00, 50, 95, 1, 48, 96, 1, false},
        CollisionCase{"DotRightOfBlock", 0x00, 50, 104, 1, 48, 96, 1, false},
        CollisionCase{"DotBelowBlock", 0x00, 57, 100, 1, 48, 96, 1, false},
        CollisionCase{"MagnifiedDotCoversTwo", 0x01, 50, 95, 1, 48, 96, 1, true},
        CollisionCase{"MagnifiedBlockReachesFurther", 0x01, 50, 111, 1, 48, 96, 1, true},
        CollisionCase{"MagnifiedBlockEnds", 0x01, 50, 112, 1, 48, 96, 1, false},
        CollisionCase{"LargeBlockCoversSixteen", 0x02, 50, 111, 1, 48, 96, 1, true},
        CollisionCase{"EarlyClockMovesLeft", 0x00, 50, 100, 1, 48, 128, 0x81, true},
        CollisionCase{"EarlyClockMissed", 0x00, 50, 100, 1, 48, 100, 0x81, false},
        CollisionCase{"OffTheLeftEdge", 0x00, 50, 0, 0x81, 48, 0, 0x81, false},
        CollisionCase{"BelowTheScreen", 0x00, 191, 10, 1, 188, 6, 1, false},
        CollisionCase{"TopWrapsFromBelow", 0x00, 255, 10, 1, 250, 6, 1, true},
        CollisionCase{"TransparentStillCollides", 0x00, 50, 100, 0, 48, 96, 0, true}),
    [](const ::testing::TestParamInfo<CollisionCase>& info) { return info.param.name; });

TEST_F(VideoTest, NoCollisionWhereTheLimitHidesTheHigherSprite)
{
    Register(1, 0x43);  // 16x16, magnified: 32 pixels
    for (int p = 0; p < 4; ++p)
        Pattern(p, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Sprites 0-3 fill lines 101..132; sprites 4 and 5 overlap only on 121..132.
    for (int i = 0; i < 4; ++i)
        Sprite(i, 100, 40 * i + 100, 8);
    Sprite(4, 120, 10, 0);
    Sprite(5, 90, 20, 0);
    EndSprites(6);
    vdp.Retrace();
    EXPECT_EQ(vdp.ReadStatus() & 0x20, 0);

    // Moved up, sprite 5 meets sprite 4 on lines that are free.
    Sprite(4, 80, 10, 0);
    vdp.spritesDirty = true;
    vdp.Retrace();
    EXPECT_EQ(vdp.ReadStatus() & 0x20, 0x20);
}

// The beam on a clock of the test's own: line k of the frame passes
// kFirstLineCycles + k lines of 342 pixel clocks after the frame interrupt.
class BeamTest : public VideoTest {
protected:
    struct TestClock : iMachineWait {
        uint32_t now = 0;
        uint32_t Clock() const override { return now; }
        void Stall(int) override {}
    } clock;

    BeamTest()
    {
        vdp.SetClock(&clock);
        vdp.SetRetraceClock(0);
        Register(1, 0x40);
        Pattern(0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    // Into the given line of the frame begun at cycle 0.
    void To(int line) { clock.now = cTMS9918A::kFirstLineCycles + uint32_t(line * 342 * 6000000ull / 10738635) + 2; }
    // The line's sprites, the line after them ending the list.
    void Five(int y)
    {
        for (int i = 0; i < 5; ++i)
            Sprite(i, y, 40 * i);
        EndSprites(5);
        Control(0x00, 0x43);  // the writes go through the port, as a program's do
        for (int b = 0; b < 20; ++b)
            vdp.WriteData(vdp.spriteAttrTable[b]);
    }
    // The frame interrupt, as the console raises it: the next frame's
    // lines count from here.
    void EndFrame()
    {
        vdp.SetRetraceClock(clock.now);
        vdp.Retrace();
    }
    void Move(int sprite, int y, int x)
    {
        Control(uint8_t(4 * sprite), 0x43);
        vdp.WriteData(uint8_t(y));
        vdp.WriteData(uint8_t(x));
    }
};

// The lines the beam has passed, worked out in 32 bits, are those of the
// pixel clock counted exactly, at every cycle of a frame and far past it.
TEST_F(BeamTest, TheBeamsLinesFollowThePixelClockToTheCycle)
{
    auto exact = [](uint32_t since) {
        if (since < cTMS9918A::kFirstLineCycles)
            return 0;
        const uint64_t pixels = uint64_t(since - cTMS9918A::kFirstLineCycles) * 10738635u / 6000000u;
        return pixels >= 191u * 342u ? 192 : int(pixels / 342) + 1;
    };
    for (uint32_t since = 0; since < 60000; ++since) {
        clock.now = since;
        ASSERT_EQ(vdp.BeamLines(), exact(since)) << since;
    }
    for (uint32_t since : {100000u, 1u << 31, 0xFFFFFFFFu}) {
        clock.now = since;
        EXPECT_EQ(vdp.BeamLines(), 192) << since;
    }
}

TEST_F(BeamTest, AFifthSpriteShowsFromItsLine)
{
    Five(59);  // lines 60-67
    To(59);
    EXPECT_EQ(vdp.ReadStatus(), 0x05) << "before its line: the list's end";
    To(60);
    EXPECT_EQ(vdp.ReadStatus(), 0x44);
    EXPECT_EQ(vdp.ReadStatus(), 0x04) << "read again on the same line: the number stays";
    To(61);
    EXPECT_EQ(vdp.ReadStatus(), 0x44) << "flagged again by the next line";
    To(100);
    vdp.ReadStatus();
    EndFrame();
    EXPECT_EQ(vdp.ReadStatus(), 0x85) << "none below line 100";
}

TEST_F(BeamTest, ChangesTakeEffectForTheLinesStillToCome)
{
    // Two sprites meeting on lines 101-108; moved apart once the beam has
    // passed them, the frame still had its collision; moved apart before,
    // it has none.
    Sprite(0, 100, 50);
    Sprite(1, 100, 54);
    EndSprites(2);
    Move(0, 100, 50);
    To(120);
    Move(1, 100, 150);
    EndFrame();
    EXPECT_EQ(vdp.ReadStatus() & 0x20, 0x20);

    clock.now = 0;
    vdp.SetRetraceClock(0);
    vdp.ReadStatus();
    Move(1, 100, 54);
    To(90);
    Move(1, 100, 150);
    EndFrame();
    EXPECT_EQ(vdp.ReadStatus() & 0x20, 0);

    // Blanked from line 90 to 110: the lines between look nothing up.
    clock.now = 0;
    vdp.SetRetraceClock(0);
    vdp.ReadStatus();
    Move(1, 100, 54);
    To(90);
    Register(1, 0x00);
    To(110);
    Register(1, 0x40);
    EndFrame();
    EXPECT_EQ(vdp.ReadStatus() & 0x20, 0);
}

TEST_F(VideoTest, SpriteRowsOfAMagnifiedLargeSprite)
{
    Register(1, 0x03);
    Pattern(8, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});   // top left
    Pattern(10, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // top right
    Sprite(0, 0, 0, 8);
    uint32_t rows[2];
    vdp.GetSpriteRows(0, 0, 32, 0, 2, rows);
    EXPECT_EQ(rows[0], 0xC003'0003u);
    EXPECT_EQ(rows[1], 0xC003'0003u);
    vdp.GetSpriteRows(0, 13, 17, 2, 3, rows);
    EXPECT_EQ(rows[0], 0u);
    vdp.GetSpriteRows(0, 13, 17, 0, 1, rows);
    EXPECT_EQ(rows[0], 0x6u);  // columns 14 and 15 hold pixel 7 of the left byte
}

// Every window of columns and rows, plain and magnified, against the rule:
// column c shows pixel c / m of the row's 16, left byte first, 0 beyond.
TEST_F(VideoTest, SpriteRowsOfEveryWindow)
{
    const uint8_t left[8] = {0x81, 0x7E, 0x00, 0xFF, 0x55, 0xAA, 0x0F, 0xF0};
    const uint8_t right[8] = {0x01, 0x80, 0xC3, 0x3C, 0x00, 0xFF, 0x99, 0x66};
    Pattern(8, std::vector<uint8_t>(left, left + 8));
    Pattern(10, std::vector<uint8_t>(right, right + 8));
    Sprite(0, 0, 0, 8);
    for (int magnified = 0; magnified <= 1; ++magnified) {
        Register(1, uint8_t(0x02 | magnified));
        int m = magnified + 1;
        for (int first = 0; first <= 32; ++first) {
            for (int end = first; end <= 32; ++end) {
                uint32_t rows[16];
                vdp.GetSpriteRows(0, first, end, 0, 8 * m, rows);
                for (int r = 0; r < 8 * m; ++r) {
                    int q = r / m;
                    uint32_t expected = 0;
                    for (int c = first; c < end; ++c) {
                        int pixel = c / m;
                        int bit = pixel < 8 ? (left[q] >> (7 - pixel)) & 1
                                  : pixel < 16 ? (right[q] >> (15 - pixel)) & 1 : 0;
                        expected = expected << 1 | uint32_t(bit);
                    }
                    ASSERT_EQ(rows[r], expected) << "magnified " << magnified << " columns " << first << "-" << end
                                                 << " row " << r;
                }
            }
        }
    }
}

// --- state ---------------------------------------------------------------------------

TEST_F(VideoTest, StateBlockRoundTrip)
{
    Register(0, 0x02);
    Register(1, 0xE2);
    Register(2, 0x0E);
    Register(3, 0xFF);
    Register(4, 0x03);
    Register(5, 0x36);
    Register(6, 0x07);
    Register(7, 0xF4);
    for (int a = 0; a < kVRAMSize; ++a)
        vdp.vram[a] = uint8_t(a * 7 / 3);
    Control(0x21, 0x43);
    vdp.WriteAddress(0x99);
    vdp.status = 0x9F;

    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    vdp.SaveImage(f);

    cTMS9918A copy;
    std::vector<uint8_t> usage(vdp.MemoryUsage(), vdp.MemoryUsage() + kVRAMSize);
    rewind(f);
    ASSERT_TRUE(copy.LoadImage(f));
    fclose(f);

    EXPECT_EQ(std::memcmp(copy.registers, vdp.registers, 8), 0);
    EXPECT_EQ(std::memcmp(copy.vram, vdp.vram, kVRAMSize), 0);
    EXPECT_EQ(std::memcmp(copy.MemoryUsage(), usage.data(), kVRAMSize), 0);
    EXPECT_EQ(copy.mode, vdp.mode);
    EXPECT_EQ(copy.address, vdp.address);
    EXPECT_EQ(copy.latch, vdp.latch);
    EXPECT_EQ(copy.writeState, 8);
    EXPECT_EQ(copy.status, 0x9F);
    EXPECT_EQ(Offset(vdp.nameTable), int(copy.nameTable - copy.vram));
    EXPECT_EQ(Offset(vdp.colorTable), int(copy.colorTable - copy.vram));
    EXPECT_EQ(Offset(vdp.patternTable), int(copy.patternTable - copy.vram));
    EXPECT_EQ(Offset(vdp.spriteAttrTable), int(copy.spriteAttrTable - copy.vram));
    EXPECT_EQ(Offset(vdp.spritePatternTable), int(copy.spritePatternTable - copy.vram));
    EXPECT_EQ(copy.colorTableSize, 6144);
}

// A bitmap-mode state loaded into a chip whose graphics-mode colour table
// sits at the top of VRAM: the tables follow the loaded registers, and no
// table is masked as a bitmap table from where the old mode had it.
TEST_F(VideoTest, ABitmapStateLoadsOverAGraphicsModeChip)
{
    Register(0, 0x02);
    Register(3, 0xFF);
    Register(4, 0x03);
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    vdp.SaveImage(f);

    cTMS9918A copy;
    copy.WriteRegister(3, 0xFF);  // graphics mode: colours at >3FC0
    copy.WriteRegister(4, 0x07);
    rewind(f);
    ASSERT_TRUE(copy.LoadImage(f));
    fclose(f);
    EXPECT_EQ(int(copy.colorTable - copy.vram), 0x2000);
    EXPECT_EQ(int(copy.patternTable - copy.vram), 0x0000);
    EXPECT_EQ(std::memcmp(copy.MemoryUsage(), vdp.MemoryUsage(), kVRAMSize), 0);
}

TEST_F(VideoTest, ATruncatedStateBlockChangesNothing)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    vdp.SaveImage(f);
    long size = ftell(f);
    rewind(f);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);

    FILE* cut = tmpfile();
    fwrite(bytes.data(), 1, bytes.size() - 1, cut);
    rewind(cut);
    Register(2, 0x05);
    vdp.vram[100] = 0x42;
    EXPECT_FALSE(vdp.LoadImage(cut));
    fclose(cut);
    EXPECT_EQ(vdp.registers[2], 0x05);
    EXPECT_EQ(vdp.vram[100], 0x42);
}

}  // namespace
