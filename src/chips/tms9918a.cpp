#include "chips/tms9918a.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/run_length.h"

namespace {

// The register keeps the value AND its mask.
const uint8_t kRegisterMask[8] = {0xFF, 0xFF, 0x0F, 0xFF, 0x07, 0x7F, 0x07, 0xFF};

constexpr int kSpriteAttrSize = 128;
constexpr int kSpritePatternSize = 2048;
constexpr int kBitmapTableSize = 6144;
constexpr int kScreenLines = 192;
constexpr uint8_t kDisplayBit = 0x40;  // R1: the display on
constexpr uint8_t kTextBit = 0x10;     // R1: text mode, which has no sprites

}  // namespace

cTMS9918A::cTMS9918A(int refreshRate)
    : vram(new uint8_t[kVRAMSize]()),
      nameTableSize(768),
      colorTableSize(32),
      patternTableSize(2048),
      colorMask(0x3F),
      patternMask(0x7FF),
      interruptLevel(0),
      interruptTarget(nullptr),
      address(0),
      latch(0),
      writeState(0),
      status(0),
      registers{},
      mode(0),
      readAhead(0),
      spriteLimit{},
      spritesDirty(false),
      lastLineSprite(0),
      flagLines(0),
      refreshRate(refreshRate),
      memoryUsage{}
{
    nameTable = colorTable = patternTable = spriteAttrTable = spritePatternTable = vram;
}

cTMS9918A::~cTMS9918A()
{
    delete[] vram;
}

void cTMS9918A::SetInterrupt(iInterruptLine* target, int level)
{
    interruptTarget = target;
    interruptLevel = level;
}

bool cTMS9918A::SetMode(int newMode)
{
    if (newMode == mode)
        return false;
    mode = uint8_t(newMode & 7);
    return true;
}

void cTMS9918A::Refresh(bool) {}

bool cTMS9918A::IsBlank() { return !(registers[1] & 0x40); }
bool cTMS9918A::InterruptsEnabled() { return registers[1] & 0x20; }
uint16_t cTMS9918A::GetAddress() { return address & 0x3FFF; }
uint8_t cTMS9918A::ReadRegister(int reg) { return registers[reg & 7]; }

// ---------------------------------------------------------------------------
// Ports

void cTMS9918A::WriteAddress(uint8_t value)
{
    if (writeState == 0) {
        latch = uint16_t((latch & 0xFF00) | value);
        writeState = 8;
        return;
    }
    uint16_t pair = uint16_t(value << 8 | (latch & 0xFF));
    latch = pair;
    writeState = 0;
    if (pair & 0x8000) {
        WriteRegister(value & 7, uint8_t(pair));
        return;
    }
    address = pair;
    if (!(pair & 0x4000)) {
        readAhead = vram[pair & 0x3FFF];
        address = uint16_t(pair + 1);
    }
}

uint8_t cTMS9918A::ReadData()
{
    writeState = 0;
    uint8_t value = readAhead;
    readAhead = vram[address & 0x3FFF];
    ++address;
    return value;
}

void cTMS9918A::UpdateUsageAndWrite(uint8_t value)
{
    UpdateMemoryUsage();
    WriteData(value);
}

void cTMS9918A::WriteData(uint8_t value)
{
    if (UsageStale())
        return UpdateUsageAndWrite(value);
    writeState = 0;
    uint16_t a = address & 0x3FFF;
    ++address;
    if (vram[a] != value) {
        if (memoryUsage[a] & (USAGE_SPRITE_ATTR | USAGE_SPRITE_PATTERN))
            SpritesChange();
        vram[a] = value;
    }
    readAhead = value;
}

uint8_t cTMS9918A::ReadStatus()
{
    writeState = 0;
    CatchUpSpriteFlags();
    uint8_t value = status;
    // The flags clear; bits 0-4 go on showing the last lookup's end.
    status = lastLineSprite;
    if (interruptTarget)
        interruptTarget->LowerInterrupt(interruptLevel);
    return value;
}

// ---------------------------------------------------------------------------
// Registers and tables

void cTMS9918A::SetTableBase(int reg)
{
    bool bitmap = mode & MODE_BITMAP;
    // Masked again: Reset fills the registers with 0xFF before replaying them.
    int value = registers[reg] & kRegisterMask[reg];
    switch (reg) {
    case 2:
        nameTable = vram + value * 0x400;
        break;
    case 3:
        colorTable = vram + (bitmap ? ((value & 0x80) ? 0x2000 : 0) : value * 0x40);
        colorMask = uint16_t((value & 0x7F) << 6 | 0x3F);
        SetPatternMask();
        break;
    case 4:
        patternTable = vram + (bitmap ? ((value & 0x04) ? 0x2000 : 0) : value * 0x800);
        SetPatternMask();
        break;
    case 5:
        spriteAttrTable = vram + value * 0x80;
        break;
    case 6:
        spritePatternTable = vram + value * 0x800;
        break;
    default:
        break;
    }
}

// The pattern table's third comes from R4's low bits; within a third the
// chip masks the pattern number with the colour table's mask as well, so R3's
// bits 0-4 repeat patterns as they repeat colours.
void cTMS9918A::SetPatternMask()
{
    patternMask = uint16_t((registers[4] & 0x03) << 11 | (colorMask & 0x7FF));
}

void cTMS9918A::WriteRegister(int reg, uint8_t value)
{
    reg &= 7;
    uint8_t old = registers[reg];
    value &= kRegisterMask[reg];
    // The lines drawn so far looked their sprites up as things were.
    if ((reg == 5 || reg == 6 || (reg == 1 && ((value ^ old) & 0x03))) && value != old)
        SpritesChange();
    else if (reg == 1 && ((value ^ old) & (kDisplayBit | kTextBit)))
        CatchUpSpriteFlags();
    registers[reg] = value;

    switch (reg) {
    case 0: {
        int newMode = (mode & 0xFE) | ((value & 0x02) ? MODE_BITMAP : 0);
        colorTableSize = (value & 0x02) ? kBitmapTableSize : 32;
        patternTableSize = (value & 0x02) ? kBitmapTableSize : 2048;
        bool bitmapChanged = (newMode ^ mode) & MODE_BITMAP;
        if (bitmapChanged) {
            // Table bases follow the new M3 before SetMode sees it.
            uint8_t saved = mode;
            mode = uint8_t(newMode);
            SetTableBase(3);
            SetTableBase(4);
            mode = saved;
        }
        SetMode(newMode);
        break;
    }
    case 1: {
        nameTableSize = (value & 0x10) ? 960 : 768;
        int newMode = (mode & 0xF9) | ((value & 0x08) ? MODE_MULTICOLOUR : 0) | ((value & 0x10) ? MODE_TEXT : 0);
        SetMode(newMode);
        if ((value & 0x20) && (status & 0x80) && interruptTarget)
            interruptTarget->RaiseInterrupt(interruptLevel);
        break;
    }
    case 7:
        break;
    default:
        SetTableBase(reg);
        break;
    }
    usageStale = true;
}

namespace {
constexpr uint8_t kTableUsage[5] = {USAGE_NAME, USAGE_COLOR, USAGE_PATTERN, USAGE_SPRITE_ATTR,
                                    USAGE_SPRITE_PATTERN};

// Sets or clears a usage bit over bytes first .. end - 1 of the map, four at
// a time (the tables start and end on word boundaries; a tail is not lost).
void MarkBytes(uint8_t* map, int first, int end, uint8_t usage, bool in)
{
    const uint32_t bits = usage * 0x01010101u;
    int a = first;
    if ((first & 3) == 0) {
        for (; a + 4 <= end; a += 4) {
            uint8_t* at = static_cast<uint8_t*>(__builtin_assume_aligned(map + a, 4));
            uint32_t word;
            std::memcpy(&word, at, 4);
            word = in ? word | bits : word & ~bits;
            std::memcpy(at, &word, 4);
        }
    }
    for (; a < end; ++a)
        map[a] = in ? uint8_t(map[a] | usage) : uint8_t(map[a] & ~usage);
}
}  // namespace

void cTMS9918A::MarkSpan(const sTableSpan& span, uint8_t usage, bool in)
{
    int start = int(span.table - vram);
    // A bitmap table whose mask keeps every offset of the screen covers one
    // plain span; any other mask repeats some of its bytes.
    if (span.mask == 0 || (span.mask & 0x1FFF) == 0x1FFF) {
        int size = span.mask == 0 ? span.size : kBitmapTableSize;
        MarkBytes(memoryUsage, start, std::min(start + size, kVRAMSize), usage, in);
        return;
    }
    uint8_t* base = memoryUsage + start;
    for (int offset = 0; offset < kBitmapTableSize; ++offset) {
        uint8_t& at = base[offset & span.mask];
        at = in ? uint8_t(at | usage) : uint8_t(at & ~usage);
    }
}

cTMS9918A::sTableLayout cTMS9918A::TableLayout() const
{
    bool bitmap = mode & MODE_BITMAP;
    return {{{nameTable, nameTableSize, 0},
             {colorTable, bitmap ? 0 : colorTableSize, bitmap ? colorMask : uint16_t(0)},
             {patternTable, bitmap ? 0 : patternTableSize, bitmap ? patternMask : uint16_t(0)},
             {spriteAttrTable, kSpriteAttrSize, 0},
             {spritePatternTable, kSpritePatternSize, 0}}};
}

void cTMS9918A::UpdateMemoryUsage()
{
    usageStale = false;
    sTableLayout layout = TableLayout();
    if (!usageBuilt) {
        usageBuilt = true;
        std::memset(memoryUsage, 0, sizeof memoryUsage);
        for (int t = 0; t < 5; ++t)
            MarkSpan(layout.spans[t], kTableUsage[t], true);
        usageLayout = layout;
        return;
    }
    for (int t = 0; t < 5; ++t) {
        if (layout.spans[t] == usageLayout.spans[t])
            continue;
        MarkSpan(usageLayout.spans[t], kTableUsage[t], false);
        MarkSpan(layout.spans[t], kTableUsage[t], true);
    }
    usageLayout = layout;
}

void cTMS9918A::Reset()
{
    std::memset(vram, 0, kVRAMSize);
    mode = 0xFF;
    status = 0;
    readAhead = 0;
    writeState = 0;
    latch = 0;
    address = 0;
    std::memset(registers, 0xFF, sizeof registers);
    for (int r = 0; r < 8; ++r)
        WriteRegister(r, 0);
    frameFlagsKept = false;
}

// ---------------------------------------------------------------------------
// Frames and sprites

void cTMS9918A::Retrace()
{
    SpriteFlagsTo(kScreenLines);
    flagLines = 0;
    if (spritesDirty) {
        spritesDirty = false;
        ScanSprites();
    }
    status |= 0x80;
    if (InterruptsEnabled() && interruptTarget)
        interruptTarget->RaiseInterrupt(interruptLevel);
    Refresh(false);
}

void cTMS9918A::ScanSprites()
{
    uint8_t count[256] = {};
    std::memset(spriteLimit, 0xFF, sizeof spriteLimit);
    int size = SpriteSize();
    for (int i = 0; i < 32; ++i) {
        int y = spriteAttrTable[4 * i];
        if (y == 0xD0)
            break;
        if (y >= 192 && y <= 223)
            continue;
        for (int k = 0; k < size; ++k) {
            int line = (y + 1 + k) & 0xFF;
            if (count[line]++ < 4)
                spriteLimit[line] = uint8_t(i);
        }
    }
}

// Line by line the chip looks up the sprites of the line, in order: the
// list's end stops it, as does a fifth sprite on the line, which is not
// drawn; the first four are drawn, and where two of them have a pixel on
// the same column of the screen, that is a collision.
void cTMS9918A::SpriteFlagsTo(int lines)
{
    const int first = flagLines;
    if (lines <= first)
        return;
    flagLines = lines;
    // A blanked display looks up no sprites, and changes nothing here.
    if (!(registers[1] & kDisplayBit))
        return;
    sLineFlags flags;
    if (registers[1] & kTextBit) {
        flags = {false, -1, 0, 31};  // text mode has no sprites
    } else if (first == 0 && lines == kScreenLines) {
        if (!frameFlagsKept || spritesDirty) {
            // The lines' limits are the renderer's as well.
            frameFlags = SpriteLineFlags(0, kScreenLines, spriteLimit);
            std::memset(spriteLimit + kScreenLines, 0xFF, sizeof spriteLimit - kScreenLines);
            frameFlagsKept = true;
            spritesDirty = false;
        }
        flags = frameFlags;
    } else {
        uint8_t limit[kScreenLines];
        flags = SpriteLineFlags(first, lines, limit);
    }
    if (flags.collision)
        status |= 0x20;
    lastLineSprite = flags.lastSprite;
    if (!(status & 0x40)) {
        // A fifth sprite is flagged only while the frame flag is clear;
        // until one is, bits 0-4 follow each line's lookup.
        if (flags.fifthLine >= 0 && !(status & 0x80))
            status = uint8_t((status & 0xE0) | 0x40 | flags.fifthOnLine);
        else
            status = uint8_t((status & 0xE0) | flags.lastSprite);
    }
}

cTMS9918A::sLineFlags cTMS9918A::SpriteLineFlags(int first, int end, uint8_t* limit)
{
    sLineFlags flags = {false, -1, 0, 31};
    uint8_t count[kScreenLines];
    std::memset(count + first, 0, size_t(end - first));
    std::memset(limit + first, 0xFF, size_t(end - first));
    // The sprites drawn on a line of the range, with the top line and left
    // column the collision test compares, so most pairs are told apart
    // without it.
    int listed = 0;
    uint8_t number[32];
    int top[32], left[32];
    int lastLineFifth = -1;

    const int size = SpriteSize();
    for (int i = 0; i < 32; ++i) {
        const uint8_t* entry = spriteAttrTable + 4 * i;
        if (entry[0] == 0xD0) {
            flags.lastSprite = uint8_t(i);
            break;
        }
        const int t = SpriteTop(entry);
        const int from = std::max(t, first), to = std::min(t + size, end);
        bool drawn = false;
        for (int line = from; line < to; ++line) {
            const int before = count[line]++;
            if (before < 4) {
                limit[line] = uint8_t(i);
                drawn = true;
            } else if (before == 4) {
                if (flags.fifthLine < 0 || line < flags.fifthLine) {
                    flags.fifthLine = line;
                    flags.fifthOnLine = uint8_t(i);
                }
                if (line == end - 1)
                    lastLineFifth = i;
            }
        }
        if (drawn) {
            number[listed] = uint8_t(i);
            top[listed] = t;
            left[listed] = SpriteLeft(entry);
            ++listed;
        }
    }
    if (lastLineFifth >= 0)
        flags.lastSprite = uint8_t(lastLineFifth);

    for (int a = listed - 1; a >= 1 && !flags.collision; --a) {
        for (int b = a - 1; b >= 0; --b) {
            // Apart by less than the size: -size < difference < size.
            if (unsigned(top[a] - top[b] + size - 1) < unsigned(2 * size - 1) &&
                unsigned(left[a] - left[b] + size - 1) < unsigned(2 * size - 1) &&
                CheckCollision(number[a], number[b], first, end, limit)) {
                flags.collision = true;
                break;
            }
        }
    }
    return flags;
}

bool cTMS9918A::CheckCollision(int i, int j, int firstLine, int endLine, const uint8_t* limit)
{
    int s = SpriteSize();
    const uint8_t* entryI = spriteAttrTable + 4 * i;
    const uint8_t* entryJ = spriteAttrTable + 4 * j;
    int topI = SpriteTop(entryI), topJ = SpriteTop(entryJ);
    int leftI = SpriteLeft(entryI), leftJ = SpriteLeft(entryJ);
    if (std::abs(topI - topJ) >= s || std::abs(leftI - leftJ) >= s)
        return false;

    int firstRow = std::max(firstLine, std::max(topI, topJ));
    int endRow = std::min(endLine, std::min(topI, topJ) + s);
    int firstColumn = std::max(0, std::max(leftI, leftJ));
    int endColumn = std::min(256, std::min(leftI, leftJ) + s);
    if (firstRow >= endRow || firstColumn >= endColumn)
        return false;

    uint32_t rowsI[32], rowsJ[32];
    GetSpriteRows(i, firstColumn - leftI, endColumn - leftI, firstRow - topI, endRow - topI, rowsI);
    GetSpriteRows(j, firstColumn - leftJ, endColumn - leftJ, firstRow - topJ, endRow - topJ, rowsJ);

    int higher = std::max(i, j);
    for (int row = 0; row < endRow - firstRow; ++row) {
        if (limit[firstRow + row] < higher)
            continue;  // the higher sprite is not drawn on this line
        if (rowsI[row] & rowsJ[row])
            return true;
    }
    return false;
}

// Each row as 32 columns (bit 31 the sprite's first), then the window's
// columns taken at once.
void cTMS9918A::GetSpriteRows(int sprite, int firstColumn, int endColumn, int firstRow, int endRow,
                              uint32_t* output)
{
    int number = spriteAttrTable[4 * sprite + 2];
    int width = endColumn - firstColumn;
    for (int r = firstRow; r < endRow; ++r) {
        uint32_t row = SpriteRow(number, r);
        uint32_t window = firstColumn < 32 ? uint32_t(uint64_t(row) << firstColumn) : 0;
        *output++ = width <= 0 ? 0 : width >= 32 ? window : window >> (32 - width);
    }
}

// ---------------------------------------------------------------------------
// State block: address, latch, write state (16-bit little-endian), status,
// R0-R7, then VRAM through the run-length packer.

void cTMS9918A::sHeadImage::Serialize(cStateArchive& archive)
{
    archive.Word(address);
    archive.Word(latch);
    archive.Word(writeState);
    archive.Byte(status);
    for (uint8_t& r : registers)
        archive.Byte(r);
}

void cTMS9918A::SaveImage(FILE* file)
{
    sHeadImage head = {address, latch, uint16_t(writeState), status, {}};
    std::memcpy(head.registers, registers, 8);
    cStateArchive archive;
    head.Serialize(archive);
    std::fwrite(archive.Data().data(), 1, archive.Data().size(), file);
    PackBlock(kVRAMSize, vram, file);
}

bool cTMS9918A::LoadImage(FILE* file)
{
    uint8_t block[kHeadImageSize];
    if (std::fread(block, 1, sizeof block, file) != sizeof block)
        return false;
    sHeadImage head;
    cStateArchive archive(block, sizeof block);
    head.Serialize(archive);
    uint8_t* loaded = new uint8_t[kVRAMSize];
    std::memcpy(loaded, vram, kVRAMSize);
    if (UnpackBlock(kVRAMSize, loaded, file) != eUnpackResult::Done) {
        delete[] loaded;
        return false;
    }
    std::memcpy(vram, loaded, kVRAMSize);
    delete[] loaded;
    frameFlagsKept = false;

    address = uint16_t(head.address);
    latch = uint16_t(head.latch);
    writeState = head.writeState ? 8 : 0;
    status = uint8_t(head.status);
    // The replay below starts from "every mode bit set"; the colour and
    // pattern table bases must agree with that bitmap bit before the first
    // register write uses them, or a table placed for another mode would be
    // masked as a bitmap table past the end of VRAM.
    mode = 0xFF;
    SetTableBase(3);
    SetTableBase(4);
    for (int r = 0; r < 8; ++r)
        WriteRegister(r, head.registers[r]);
    Refresh(true);
    return true;
}

// Status block: read-ahead byte, a frame's flags still to come (0 now: the
// flags go into the status as their lines pass; 1 in images of versions
// that kept them apart until the next status read), its collision and fifth
// sprite, the number bits 0-4 show, sprites changed since the scan.

void cTMS9918A::sStatusImage::Serialize(cStateArchive& archive)
{
    archive.Byte(readAhead);
    archive.Byte(flagsPending);
    archive.Byte(collision);
    archive.Byte(fifthSprite);
    archive.Byte(spriteNumber);
    archive.Byte(spritesDirty);
}

bool cTMS9918A::sStatusImage::Valid() const
{
    return flagsPending <= 1 && collision <= 1 && fifthSprite <= 1 && spriteNumber < 32 && spritesDirty <= 1;
}

void cTMS9918A::SaveStatusImage(FILE* file)
{
    CatchUpSpriteFlags();
    sStatusImage image = {readAhead, 0, 0, 0, lastLineSprite, spritesDirty ? 1 : 0};
    cStateArchive archive;
    image.Serialize(archive);
    std::fwrite(archive.Data().data(), 1, archive.Data().size(), file);
}

bool cTMS9918A::CanLoadStatusImage(const uint8_t* block, size_t size)
{
    sStatusImage image;
    return ReadStateBlock(block, size, kStatusImageSize, &image);
}

bool cTMS9918A::LoadStatusImage(FILE* file)
{
    uint8_t block[kStatusImageSize];
    sStatusImage image;
    if (std::fread(block, 1, sizeof block, file) != sizeof block || !ReadStateBlock(block, sizeof block, kStatusImageSize, &image))
        return false;
    readAhead = uint8_t(image.readAhead);
    lastLineSprite = uint8_t(image.spriteNumber);
    if (image.flagsPending)
        status = uint8_t(status | (image.collision ? 0x20 : 0) | (image.fifthSprite ? 0x40 : 0) | image.spriteNumber);
    spritesDirty = image.spritesDirty != 0;
    frameFlagsKept = false;
    return true;
}
