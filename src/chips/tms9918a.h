// The TMS9918A video display processor: 16 KiB of VRAM, the control and data
// ports, eight write-only registers, the status register and the frame
// interrupt. It does not draw; the host renderer derives from it and reads its
// fields, so they are public.
#pragma once

#include "chips/memory_port.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/state_archive.h"
#include "chips/interrupt_line.h"
#include "chips/machine_wait.h"

// Which tables a VRAM byte belongs to.
enum : uint8_t {
    USAGE_NAME           = 0x01,
    USAGE_PATTERN        = 0x02,
    USAGE_COLOR          = 0x04,
    USAGE_SPRITE_ATTR    = 0x10,
    USAGE_SPRITE_PATTERN = 0x20,
};

// Screen mode bits: M3 | M2 | M1.
enum : uint8_t {
    MODE_BITMAP      = 0x01,  // M3
    MODE_MULTICOLOUR = 0x02,  // M2
    MODE_TEXT        = 0x04,  // M1
};

constexpr int kVRAMSize = 0x4000;

// Every byte with each bit twice: the 16 columns of a magnified pattern row.
constexpr std::array<uint16_t, 256> DoubledBits()
{
    std::array<uint16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if (byte & (1 << bit))
                table[byte] = uint16_t(table[byte] | 3 << (2 * bit));
        }
    }
    return table;
}

// Line k (1-191) of the picture starts kBeamLineStarts[k] processor cycles
// after line 0: the first cycle whose pixel clock (5,369,317.5 Hz against
// the processor's 3 MHz) reaches 342 k.
struct sBeamLineStarts {
    uint32_t cycles[192];
    constexpr sBeamLineStarts() : cycles()
    {
        for (uint64_t k = 1; k < 192; ++k)
            cycles[k] = uint32_t((k * 342u * 6000000u + 10738634u) / 10738635u);
    }
    constexpr uint32_t operator[](uint32_t k) const { return cycles[k]; }
};
inline constexpr sBeamLineStarts kBeamLineStarts{};

class cTMS9918A : public iMemoryPort {
public:
    explicit cTMS9918A(int refreshRate = 60);

    // The chip on the memory bus: address bit 1 (its MODE input) chooses the
    // data port (0) or the status and address port (1).
    uint16_t Read(uint16_t address, uint16_t) override { return (address & 2) ? ReadStatus() : ReadData(); }
    uint16_t Write(uint16_t address, uint16_t value) override
    {
        if (address & 2)
            WriteAddress(uint8_t(value));
        else
            WriteData(uint8_t(value));
        return value;
    }

    // Virtual operations, in their fixed slot order.
    virtual bool SetMode(int newMode);
    virtual void Refresh(bool force);
    virtual ~cTMS9918A();
    virtual void Retrace();
    virtual void Reset();
    virtual void WriteAddress(uint8_t value);
    virtual void WriteData(uint8_t value);
    virtual void WriteRegister(int reg, uint8_t value);
    virtual uint8_t ReadData();
    virtual uint8_t ReadRegister(int reg);
    virtual uint8_t ReadStatus();
    virtual bool IsBlank();
    virtual bool InterruptsEnabled();
    virtual uint16_t GetAddress();
    virtual bool LoadImage(FILE* file);  // false, and nothing changed, for a short or bad block
    virtual void SaveImage(FILE* file);

    // The read-ahead byte and the sprite bookkeeping between two status
    // reads, for a chunk of their own in memory images. Loaded after the
    // state block.
    void SaveStatusImage(FILE* file);
    bool LoadStatusImage(FILE* file);  // false, and nothing changed, for a bad block
    static bool CanLoadStatusImage(const uint8_t* block, size_t size);
    static constexpr size_t kStatusImageSize = 6;

private:
    // The blocks as they are kept, in their order; saving, checking and
    // loading visit them through Serialize.
    struct sHeadImage {
        int address, latch, writeState, status;
        uint8_t registers[8];
        void Serialize(cStateArchive& archive);
    };
    static constexpr size_t kHeadImageSize = 15;
    struct sStatusImage {
        int readAhead, flagsPending, collision, fifthSprite, spriteNumber, spritesDirty;
        void Serialize(cStateArchive& archive);
        bool Valid() const;
    };

public:

    void SetInterrupt(iInterruptLine* target, int level);

    // The beam. With the processor's clock (null: none, and the picture is
    // drawn whole at the frame's end) and the cycle of the last frame
    // interrupt, BeamLines tells how many lines (0-192) of the frame being
    // drawn the beam has passed: line k shows what the chip holds
    // kFirstLineCycles + k lines of 342 pixel clocks after that interrupt,
    // which comes at the end of line 192's active part.
    static constexpr uint32_t kFirstLineCycles = 13194;
    void SetClock(const iMachineWait* clock) { beamClock = clock; }
    void SetRetraceClock(uint32_t clock) { retraceClock = clock; }
    int BeamLines() const
    {
        if (!beamClock)
            return 0;
        const uint32_t since = beamClock->Clock() - retraceClock;
        if (since < kFirstLineCycles)
            return 0;
        // A line is 191.09 cycles, so a division by 191 guesses the line or
        // one past it; the table of line starts settles it, in 32 bits (the
        // handheld has no 64-bit division of its own).
        const uint32_t cycles = since - kFirstLineCycles;
        uint32_t line = cycles / 191u < 191u ? cycles / 191u : 191u;
        while (cycles < kBeamLineStarts[line])
            --line;
        return int(line) + 1;
    }

    // The per-line limits the renderer draws sprites by.
    void ScanSprites();
    // The sprite flags of the lines the beam has passed go into the status
    // (lazily: before a change that may alter them, and at a status read).
    void CatchUpSpriteFlags()
    {
        if (beamClock) {
            const int lines = BeamLines();
            if (lines > flagLines)
                SpriteFlagsTo(lines);
        }
    }
    // After a memory image's load: the lines the beam has passed are those
    // the image's status already holds.
    void SpriteFlagsFromBeam() { flagLines = BeamLines(); }
    // Whether sprites i and j (i > j, each among the first four on its
    // lines) have a pixel in common on a line in [firstLine, endLine) within
    // the screen's columns; limit[line] is the last sprite drawn on a line.
    bool CheckCollision(int i, int j, int firstLine, int endLine, const uint8_t* limit);
    // One mask per row in [firstRow, endRow) of the sprite's displayed
    // pattern, one bit per column in [firstColumn, endColumn), leftmost
    // column in the highest used bit.
    void GetSpriteRows(int sprite, int firstColumn, int endColumn, int firstRow, int endRow, uint32_t* output);

    // A sprite's first column from its attribute entry: the early clock bit
    // moves it 32 pixels left.
    static int SpriteLeft(const uint8_t* entry) { return (entry[3] & 0x80) ? entry[1] - 32 : entry[1]; }
    // Its first line: from Y 192 on, above the screen, so that the lines a
    // sprite covers wrap from the bottom of the frame to its top.
    static int SpriteTop(const uint8_t* entry) { return (entry[0] < 192 ? entry[0] : entry[0] - 256) + 1; }

    int SpriteSize() const { return 8 * ((registers[1] & 0x02) ? 2 : 1) * ((registers[1] & 0x01) ? 2 : 1); }

    // Row r (0..31) of the displayed pattern of sprite pattern `number`, one
    // bit per column with the first column in bit 31: the left quadrants'
    // byte, then the right ones' (only the first SpriteSize() columns are
    // the sprite's), every bit twice when magnified.
    uint32_t SpriteRow(int number, int r) const
    {
        bool magnified = registers[1] & 0x01;
        int q = magnified ? r >> 1 : r;
        int row = q & 7;
        uint8_t left = spritePatternTable[((number + (q >> 3)) & 0xFF) * 8 + row];
        uint8_t right = spritePatternTable[((number + 2 + (q >> 3)) & 0xFF) * 8 + row];
        return magnified ? uint32_t(kDoubledBits[left]) << 16 | kDoubledBits[right]
                         : uint32_t(left << 8 | right) << 16;
    }
    static constexpr std::array<uint16_t, 256> kDoubledBits = DoubledBits();

    // Bitmap mode: the eight pattern and colour bytes of pattern i, the third
    // of the screen times 256 plus the name (0..767). The low bits of R3 mask
    // the offset into the colour table; those of R4 the third of the pattern
    // table, R3's bits 0-4 its pattern number. So a screen may share one
    // third's patterns or colours across all three.
    const uint8_t* BitmapPattern(int i) const { return patternTable + ((i << 3) & patternMask); }
    const uint8_t* BitmapColours(int i) const { return colorTable + ((i << 3) & colorMask); }

    uint8_t* vram;
    uint8_t* nameTable;
    uint8_t* colorTable;
    uint8_t* patternTable;
    uint8_t* spriteAttrTable;
    uint8_t* spritePatternTable;
    int nameTableSize;
    int colorTableSize;
    int patternTableSize;
    uint16_t colorMask;    // bitmap mode: offset mask of the colour table, from R3
    uint16_t patternMask;  // bitmap mode: offset mask of the pattern table, from R4 and R3

    int interruptLevel;
    iInterruptLine* interruptTarget;

    uint16_t address;
    uint16_t latch;
    int16_t writeState;
    uint8_t status;
    uint8_t registers[8];
    uint8_t mode;
    uint8_t readAhead;

    uint8_t spriteLimit[256];
    bool spritesDirty;
    // The sprite that ended the last line's sprite lookup (its fifth, the
    // list's end, or 31): status bits 0-4 after a read.
    uint8_t lastLineSprite;
    // Lines 0-192 of the frame whose flags are in the status.
    int flagLines;
    int refreshRate;
    const iMachineWait* beamClock = nullptr;
    uint32_t retraceClock = 0;

    // Which tables each byte of VRAM belongs to (USAGE_ bits), brought up
    // to date with the registers first.
    const uint8_t* MemoryUsage()
    {
        if (usageStale)
            UpdateMemoryUsage();
        return memoryUsage;
    }

protected:
    // A VRAM write starts with this: when the map is stale it is brought up
    // to date and the write made again (a tail call, so the write itself
    // stays a leaf); afterwards CurrentUsage() is the map.
    bool UsageStale() const { return usageStale; }
    void UpdateUsageAndWrite(uint8_t value);
    const uint8_t* CurrentUsage() const { return memoryUsage; }

private:
    // What the sprites of lines [first, end) give, with the data as it is;
    // limit[line] becomes the last sprite drawn on each (0xFF: no limit).
    struct sLineFlags {
        bool collision;
        int fifthLine;       // the first line with a fifth sprite, or -1
        uint8_t fifthOnLine;  // that sprite
        uint8_t lastSprite;   // what ended the last line's lookup
    };
    sLineFlags SpriteLineFlags(int first, int end, uint8_t* limit);
    void SpriteFlagsTo(int lines);
    // A whole frame's flags from unchanged sprites are the last frame's.
    sLineFlags frameFlags = {};
    bool frameFlagsKept = false;
    // The sprites or what they are drawn with change.
    void SpritesChange()
    {
        CatchUpSpriteFlags();
        spritesDirty = true;
        frameFlagsKept = false;
    }

    alignas(4) uint8_t memoryUsage[kVRAMSize];
    // A register write only notes that the tables may have moved; the map
    // follows when it is next looked at, so a program that moves its tables
    // many times between two VRAM writes costs one update.
    bool usageStale = true;

    // The bytes of VRAM one table covers: a span from its base, or, for the
    // bitmap tables (mask not 0), every offset of the screen's 6144 masked.
    struct sTableSpan {
        const uint8_t* table;
        int size;
        uint16_t mask;
        bool operator==(const sTableSpan& o) const
        {
            return table == o.table && size == o.size && mask == o.mask;
        }
    };
    // Name, colour, pattern, sprite attribute and sprite pattern table.
    struct sTableLayout {
        sTableSpan spans[5];
    };
    sTableLayout TableLayout() const;
    // What memoryUsage shows: a register write moves only the tables that
    // changed, each its old span out and its new one in (every table has a
    // usage bit of its own).
    sTableLayout usageLayout = {};
    bool usageBuilt = false;

    // Out of line: the VRAM write that finds the map stale stays small.
    __attribute__((noinline)) void UpdateMemoryUsage();
    void SetTableBase(int reg);
    void SetPatternMask();
    void MarkSpan(const sTableSpan& span, uint8_t usage, bool in);
};
