#include "output/tms9918a_renderer.h"

#include <algorithm>
#include <cstring>
#include <iterator>

const sColour kTIPalette[kPaletteSize] = {
    {0, 0, 0},          // 0 transparent
    {0, 0, 0},          // 1 black
    {72, 156, 8},       // 2 medium green
    {112, 191, 136},    // 3 light green
    {40, 60, 138},      // 4 dark blue
    {80, 108, 207},     // 5 light blue
    {208, 72, 0},       // 6 dark red
    {0, 204, 255},      // 7 cyan
    {208, 88, 40},      // 8 medium red
    {255, 160, 64},     // 9 light red
    {252, 240, 80},     // 10 dark yellow
    {255, 255, 128},    // 11 light yellow
    {0, 128, 0},        // 12 dark green
    {205, 88, 205},     // 13 magenta
    {224, 224, 224},    // 14 grey
    {255, 255, 255},    // 15 white
    {255, 255, 255},    // 16 text foreground slot
};

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kSpriteCount = 32;
constexpr uint8_t kSpriteListEnd = 0xD0;
constexpr uint8_t kBlankBit = 0x40;
constexpr uint8_t kModeBits = 0x18;  // R1's M1 and M2

template <typename Pixel> inline Pixel* PixelRow(const sPixelBuffer& map, int y)
{
    return reinterpret_cast<Pixel*>(map.Row(y));
}

}  // namespace

cTMS9918ARenderer::cTMS9918ARenderer(int refreshRate)
    : cTMS9918A(refreshRate),
      sourcePalette{},
      sourceValues{},
      mappedPalette{},
      textMode(false),
      blankChanged(false),
      colorChanged(false),
      nameDirty{},
      layerPass(1),
      patternChanged{},
      rowDrawn{},
      lastPatternChange(0),
      allCellsDirty(false),
      layerPending(true),
      layerLineChanged{},
      layerLinesMarked(false),
      spriteCellColumns{},
      spriteColumnsShown(false),
      pictureStale(true),
      bytesPerPixel(0),
      frameSkipReload(1),
      frameSkipDecrement(0),
      frameSkipCounter(1),
      keptLines(0),
      keptUntil(0),
      ready(false)
{
}

cTMS9918ARenderer::~cTMS9918ARenderer() = default;

void cTMS9918ARenderer::SetPicture(uint8_t* pixels, int pitch, int width, int height, int bytes)
{
    bytesPerPixel = bytes;
    ready = pixels && (bytes == 1 || bytes == 2 || bytes == 4) && width == kWidth && height == kHeight;
    if (!ready)
        return;
    screenMap.pixels = pixels;
    screenMap.pitch = pitch;
    layerPixels.reset(new uint8_t[size_t(kWidth) * kHeight * size_t(bytes)]());
    backgroundMap.pixels = layerPixels.get();
    backgroundMap.pitch = kWidth * bytes;
    pictureStale = true;
}

void cTMS9918ARenderer::SetPalette(const sColour* palette, const uint32_t* pixelValues)
{
    if (palette)
        std::memcpy(sourcePalette, palette, sizeof sourcePalette);
    if (pixelValues)
        std::memcpy(sourceValues, pixelValues, sizeof sourceValues);
    MapPalette();
}

void cTMS9918ARenderer::SetFrameRate(int shown, int skipped)
{
    frameSkipReload = shown;
    frameSkipDecrement = skipped;
    frameSkipCounter = shown;
}

// ---------------------------------------------------------------------------
// Palette and bookkeeping

// Pixel values for the source palette; on 8-bit surfaces, whose colours are
// the palette itself, a pixel is its index. A palette of all zeroes maps to
// nothing.
void cTMS9918ARenderer::MapPalette()
{
    bool given = false;
    for (const sColour& c : sourcePalette)
        given = given || c.r || c.g || c.b;
    if (!given || !ready)
        return;
    for (int n = 0; n < kPaletteSize; ++n)
        mappedPalette[n] = PaletteValue(n);
    MarkAllCells();
    MarkAllPatterns();
}

// The pixel value of source colour n, before any backdrop replaces it.
uint32_t cTMS9918ARenderer::PaletteValue(int n) const
{
    if (!ready)
        return 0;
    return bytesPerPixel == 1 ? uint32_t(n) : sourceValues[n];
}

// A bitmap-mode table byte at `offset` (masked by `tableMask`) belongs to
// every pattern i whose masked offset lands on it: the pattern bits the mask
// clears may take any value.
void cTMS9918ARenderer::MarkBitmapPatterns(int offset, uint16_t tableMask)
{
    int mask = tableMask >> 3;
    int physical = (offset >> 3) & mask;
    int free = ~mask & 0x3FF;
    for (int sub = free;; sub = (sub - 1) & free) {
        int i = physical | sub;
        if (i < kPatternCount)
            patternChanged[i] = layerPass;
        if (sub == 0)
            break;
    }
    lastPatternChange = layerPass;
    layerPending = true;
}

void cTMS9918ARenderer::MarkPatterns(int first, int end)
{
    std::fill(patternChanged + first, patternChanged + end, layerPass);
    lastPatternChange = layerPass;
}

// Every pattern changed: every cell shows one.
void cTMS9918ARenderer::MarkAllPatterns()
{
    MarkAllCells();
}

void cTMS9918ARenderer::MarkAllCells()
{
    std::fill(std::begin(nameDirty), std::end(nameDirty), true);
    allCellsDirty = true;
    layerPending = true;
}

// ---------------------------------------------------------------------------
// Overrides of the chip

void cTMS9918ARenderer::WriteData(uint8_t value)
{
    if (UsageStale())
        return UpdateUsageAndWrite(value);
    int a = address & 0x3FFF;
    uint8_t usage = CurrentUsage()[a];
    if (vram[a] == value || usage == 0)
        return cTMS9918A::WriteData(value);
    // A blank display shows no table, nor text mode sprites, nor an empty
    // sprite list their patterns; a name entry shows on its row's lines only.
    uint8_t shown = usage;
    if (textMode)
        shown &= uint8_t(~(USAGE_SPRITE_ATTR | USAGE_SPRITE_PATTERN));
    else if (spriteAttrTable[0] == kSpriteListEnd)
        shown &= uint8_t(~USAGE_SPRITE_PATTERN);
    if (shown && (registers[1] & kBlankBit)) {
        if (shown == USAGE_NAME) {
            const int line = 8 * ((a - int(nameTable - vram)) / (textMode ? 40 : 32));
            CatchUpBeam(line, line + 8);
        } else {
            CatchUpBeam(0, kHeight);
        }
    }
    if (usage & (USAGE_NAME | USAGE_PATTERN | USAGE_COLOR)) {
        layerPending = true;  // sprite tables alone leave the tile layer as it is
        bool bitmap = mode & MODE_BITMAP;
        if (usage & USAGE_NAME)
            nameDirty[a - int(nameTable - vram)] = true;
        if (usage & USAGE_PATTERN) {
            int offset = a - int(patternTable - vram);
            if (bitmap)
                MarkBitmapPatterns(offset, patternMask);
            else
                MarkPatterns(offset >> 3, (offset >> 3) + 1);
        }
        if ((usage & USAGE_COLOR) && !textMode) {
            int offset = a - int(colorTable - vram);
            if (bitmap)
                MarkBitmapPatterns(offset, colorMask);
            else
                MarkPatterns(offset * 8, offset * 8 + 8);
        }
    }
    cTMS9918A::WriteData(value);
}

void cTMS9918ARenderer::WriteRegister(int reg, uint8_t value)
{
    reg &= 7;
    uint8_t old = registers[reg];
    // A blank display shows only the backdrop.
    if (value != old && ((registers[1] & kBlankBit) || reg == 1 || reg == 7))
        CatchUpBeam(0, kHeight);
    cTMS9918A::WriteRegister(reg, value);
    uint8_t now = registers[reg];
    if (now == old)
        return;
    switch (reg) {
    case 0:
    case 3:
    case 4:
        MarkAllPatterns();
        break;
    case 1:
        if ((now ^ old) & kBlankBit)
            blankChanged = true;
        // The sprite size, interrupt and memory bits leave the tiles as they
        // are; only a new mode lays them out again.
        if ((now ^ old) & kModeBits)
            MarkAllCells();
        break;
    case 2:
        MarkAllCells();
        break;
    case 7:
        // Transparent pixels show the backdrop; a transparent backdrop
        // shows colour 0's own black.
        mappedPalette[0] = (now & 0x0F) ? mappedPalette[now & 0x0F] : PaletteValue(0);
        mappedPalette[16] = mappedPalette[now >> 4];
        colorChanged = true;
        MarkAllPatterns();
        break;
    default:
        break;  // sprites are drawn every frame
    }
}

bool cTMS9918ARenderer::SetMode(int newMode)
{
    if (!cTMS9918A::SetMode(newMode))
        return false;
    bool wasText = textMode;
    textMode = mode & MODE_TEXT;
    // The text borders belong to no cell: entering text mode paints them.
    if (textMode && !wasText)
        colorChanged = true;
    MarkAllPatterns();
    return true;
}

void cTMS9918ARenderer::Reset()
{
    SetKeptLines(0);
    // A reset machine starts from the colours it was built with and redraws
    // everything from its cleared VRAM.
    MapPalette();
    cTMS9918A::Reset();
    colorChanged = true;
    blankChanged = true;
    textMode = mode & MODE_TEXT;
    MarkAllPatterns();
    MarkAllCells();
    pictureStale = true;
}

bool cTMS9918ARenderer::LoadImage(FILE* file)
{
    SetKeptLines(0);
    MarkAllCells();
    MarkAllPatterns();
    blankChanged = true;
    colorChanged = true;
    return cTMS9918A::LoadImage(file);
}

// ---------------------------------------------------------------------------
// Frames

void cTMS9918ARenderer::Refresh(bool force)
{
    if (!ready)
        return;
    if (!force && frameSkipCounter <= 0) {
        frameSkipCounter += frameSkipReload;
        SetKeptLines(0);
        return;
    }
    frameSkipCounter -= frameSkipDecrement;
    if (force)
        SetKeptLines(0);  // a whole new state: nothing of the frame before it stays

    FrameStarts();

    // A forced frame follows a load of the whole state, whose sprite tables
    // the last sprite scan never saw.
    if (force) {
        spritesDirty = false;
        ScanSprites();
        pictureStale = true;
    }
    if (IsBlank()) {
        FillBlank();
        RestoreKeptLines(true);
        return;
    }
    const bool whole = pictureStale;
    switch (bytesPerPixel) {
    case 1: Render<uint8_t>(); break;
    case 2: Render<uint16_t>(); break;
    default: Render<uint32_t>(); break;
    }
    RestoreKeptLines(whole);
    FrameRendered(force);
}

// The lines from the last kept one up to `lines` as the chip would draw them
// now, put together from the tile layer and the sprites into the kept lines
// (the picture and what it was drawn from stay as they are). A blank display
// keeps lines of the backdrop.
// The beam passes line `lines` (draws more than `lines` lines) from
// kFirstLineCycles + lines x 342 pixel clocks after the retrace on.
void cTMS9918ARenderer::SetKeptLines(int lines)
{
    keptLines = lines;
    keptUntil = lines >= kHeight ? UINT32_MAX
                                 : kFirstLineCycles + uint32_t((uint64_t(lines) * 342u * 6000000u + 10738634u) / 10738635u);
}

void cTMS9918ARenderer::KeepLines(int lines)
{
    if (!keptPixels)
        keptPixels.reset(new uint8_t[size_t(kWidth) * 4 * kHeight]);
    switch (bytesPerPixel) {
    case 1: KeepLinesAs<uint8_t>(lines); break;
    case 2: KeepLinesAs<uint16_t>(lines); break;
    default: KeepLinesAs<uint32_t>(lines); break;
    }
    SetKeptLines(lines);
}

template <typename Pixel> void cTMS9918ARenderer::KeepLinesAs(int lines)
{
    sPixelBuffer kept = screenMap;
    kept.pixels = keptPixels.get();
    kept.pitch = kWidth * int(sizeof(Pixel));
    if (IsBlank()) {
        const Pixel backdrop = Pixel(mappedPalette[registers[7] & 0x0F]);
        for (int y = keptLines; y < lines; ++y)
            std::fill_n(PixelRow<Pixel>(kept, y), kWidth, backdrop);
        return;
    }
    DrawLayer<Pixel>(keptLines / 8, (lines + 7) / 8);
    for (int y = keptLines; y < lines; ++y)
        std::memcpy(PixelRow<Pixel>(kept, y), PixelRow<Pixel>(backgroundMap, y), kWidth * sizeof(Pixel));
    if (!textMode)
        DrawSprites<Pixel>(kept, keptLines, lines);
}

// The kept lines go over the frame's picture, all of them or where they
// differ from what it shows; the next frame puts them together again, as
// they are not what the caches drew.
void cTMS9918ARenderer::RestoreKeptLines(bool all)
{
    if (keptLines == 0)
        return;
    const size_t lineBytes = size_t(kWidth) * size_t(bytesPerPixel);
    LockPicture();
    for (int y = 0; y < keptLines; ++y) {
        const uint8_t* kept = keptPixels.get() + size_t(y) * lineBytes;
        if (all || std::memcmp(screenMap.Row(y), kept, lineBytes) != 0) {
            std::memcpy(screenMap.Row(y), kept, lineBytes);
            LinesWritten(y, 1);
        }
    }
    UnlockPicture();
    // What the next frame draws over them comes from the layer.
    std::fill(layerLineChanged, layerLineChanged + keptLines, true);
    layerLinesMarked = true;
    SetKeptLines(0);
    blankChanged = true;
}

void cTMS9918ARenderer::PictureLost()
{
    pictureStale = true;
    blankChanged = true;
}

void cTMS9918ARenderer::FillBlank()
{
    if (!blankChanged)
        return;
    LockPicture();
    uint32_t backdrop = mappedPalette[registers[7] & 0x0F];
    switch (bytesPerPixel) {
    case 1: FillPicture<uint8_t>(backdrop); break;
    case 2: FillPicture<uint16_t>(backdrop); break;
    default: FillPicture<uint32_t>(backdrop); break;
    }
    UnlockPicture();
    blankChanged = false;
    pictureStale = true;  // the picture comes back whole when the display does
}

template <typename Pixel> void cTMS9918ARenderer::FillPicture(uint32_t value)
{
    for (int y = 0; y < kHeight; ++y) {
        Pixel* row = PixelRow<Pixel>(screenMap, y);
        std::fill(row, row + kWidth, Pixel(value));
    }
}

// The rows of cells [firstRow, endRow) of the tile layer brought up to date
// with the chip; the beam's lines need only the rows it has passed, and the
// rest wait for the frame's end (in multicolour mode the whole layer is drawn).
template <typename Pixel> void cTMS9918ARenderer::DrawLayer(int firstRow, int endRow)
{
    // Without a VRAM or register change since the last frame the layer has
    // nothing to redraw.
    if (layerPending || colorChanged) {
        bool whole = firstRow == 0 && endRow == kCellRows;
        if (mode & MODE_BITMAP) {
            DrawBitmap<Pixel>(firstRow, endRow);
        } else if (mode & MODE_MULTICOLOUR) {
            DrawMulticolour<Pixel>();
            whole = true;
        } else {
            DrawTiles<Pixel>(firstRow, endRow);
        }
        layerPending = !whole;
    }
    colorChanged = false;
}

// The picture is the tile layer with the sprites over it. Only what changed
// is put together again: lines where the layer changed, whole; elsewhere the
// columns sprites cover now or covered last frame. Each is copied from the
// layer, then the sprites are drawn over them.

// The lines the beam kept this frame are left to RestoreKeptLines.
template <typename Pixel> void cTMS9918ARenderer::Render()
{
    DrawLayer<Pixel>(keptLines / 8, kCellRows);

    uint32_t spritesNow[kHeight] = {};
    bool spritesShown = !textMode && MarkSpriteCellColumns(spritesNow);
    LockPicture();
    // With the layer as it was and no sprite shown now or last frame, the
    // picture stays as it is.
    if (pictureStale || layerLinesMarked || spritesShown || spriteColumnsShown) {
        for (int y = 0; y < keptLines; ++y)
            spriteCellColumns[y] = spritesNow[y];
        for (int y = keptLines; y < kHeight; ++y) {
            if (pictureStale || layerLineChanged[y]) {
                std::memcpy(PixelRow<Pixel>(screenMap, y), PixelRow<Pixel>(backgroundMap, y), kWidth * sizeof(Pixel));
                LinesWritten(y, 1);
            } else if (uint32_t columns = spritesNow[y] | spriteCellColumns[y]) {
                Pixel* out = PixelRow<Pixel>(screenMap, y);
                const Pixel* in = PixelRow<Pixel>(backgroundMap, y);
                // Each run of columns of cells in one copy.
                for (uint32_t left = columns; left;) {
                    int first = __builtin_ctz(left);
                    int end = first + __builtin_ctzll(~uint64_t(left >> first));  // past its last one
                    std::memcpy(out + 8 * first, in + 8 * first, size_t(end - first) * 8 * sizeof(Pixel));
                    left &= end < 32 ? ~0u << end : 0u;
                }
                CellColumnsWritten(y, columns);
            }
            layerLineChanged[y] = false;
            spriteCellColumns[y] = spritesNow[y];
        }
    }
    layerLinesMarked = false;
    spriteColumnsShown = spritesShown;
    pictureStale = false;
    if (!textMode)
        DrawSprites<Pixel>(screenMap, keptLines, kHeight);
    UnlockPicture();
}

void cTMS9918ARenderer::MarkLayerLines(int y, int count)
{
    layerLinesMarked = true;
    std::fill(layerLineChanged + y, layerLineChanged + std::min(y + count, kHeight), true);
}

// The columns of cells (bit n for pixels 8n to 8n + 7) each sprite that is
// drawn may cover on each of its lines, whatever its pattern; whether there
// are any.
bool cTMS9918ARenderer::MarkSpriteCellColumns(uint32_t columns[kHeight]) const
{
    bool any = false;
    int size = SpriteSize();
    for (int i = 0; i < kSpriteCount; ++i) {
        const uint8_t* entry = spriteAttrTable + 4 * i;
        if (entry[0] == kSpriteListEnd)
            break;
        if ((entry[3] & 0x0F) == 0)
            continue;
        int x = SpriteLeft(entry);
        int left = std::max(x, 0), right = std::min(x + size, kWidth) - 1;
        if (left > right)
            continue;
        // Cell columns left / 8 to right / 8, on lines first to end; lines
        // past 255 wrap to the top.
        uint32_t cells = (~0u << (left >> 3)) & (~0u >> (31 - (right >> 3)));
        any = true;
        int first = entry[0] + 1, end = first + size;
        for (int line = first; line < std::min(end, kHeight); ++line)
            columns[line] |= cells;
        for (int line = 0; line < end - 256; ++line)
            columns[line] |= cells;
    }
    return any;
}

namespace {

// Calls f(n) for every set flag from `first` to `end` (multiples of eight),
// passing over eight clear ones at a time.
template <typename F> inline void ForEachSet(const bool* flags, int first, int end, F f)
{
    for (int base = first; base < end; base += 8) {
        uint64_t eight;
        std::memcpy(&eight, flags + base, sizeof eight);
        if (eight == 0)
            continue;
        for (int n = base; n < base + 8; ++n) {
            if (flags[n])
                f(n);
        }
    }
}

// Pixels are drawn a machine word at a time: a few pattern bits at a time
// (as many as fill a word, and at least four, or two of 4-byte pixels) index
// the masks of the pixels they stand for, in memory order (the first column
// is the first pixel).
using tWord = uintptr_t;

template <typename Pixel> struct sPatternMasks {
    static constexpr int kPerWord = int(sizeof(tWord) / sizeof(Pixel));
    static constexpr int kBits = std::max(kPerWord, sizeof(Pixel) == 4 ? 2 : 4);  // pattern bits per look-up
    static constexpr int kWords = kBits / kPerWord;
    tWord mask[1 << kBits][kWords];
    constexpr sPatternMasks() : mask{}
    {
        constexpr int kPixelBits = 8 * int(sizeof(Pixel));
        constexpr tWord kOne = tWord(Pixel(~0u));
        for (int index = 0; index < (1 << kBits); ++index) {
            for (int p = 0; p < kBits; ++p) {
                if (!(index & (1 << (kBits - 1 - p))))
                    continue;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
                mask[index][p / kPerWord] |= kOne << (kPixelBits * (kPerWord - 1 - p % kPerWord));
#else
                mask[index][p / kPerWord] |= kOne << (kPixelBits * (p % kPerWord));
#endif
            }
        }
    }
};

template <typename Pixel> constexpr sPatternMasks<Pixel> kPatternMasks{};

// A pixel value repeated over a word.
template <typename Pixel> constexpr tWord PixelWord(Pixel value)
{
    return tWord(value) * (~tWord(0) / tWord(Pixel(~0u)));
}

// The first `Width` columns of one pattern row: its set bits in the
// foreground, its clear ones in the background (given as words, the
// background and the foreground XOR the background).
template <typename Pixel, int Width>
inline void DrawPatternRow(Pixel* out, unsigned bits, tWord background, tWord difference)
{
    using sMasks = sPatternMasks<Pixel>;
    constexpr int kLookups = Width / sMasks::kBits;
    // Cells of whole words start on a word (6 pixels of 1 byte, or of 2
    // bytes in 8-byte words, do not).
    constexpr bool kAligned = Width * sizeof(Pixel) % sizeof(tWord) == 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
    if (kAligned)
        bytes = static_cast<uint8_t*>(__builtin_assume_aligned(bytes, sizeof(tWord)));
    for (int n = 0; n < kLookups; ++n) {
        const tWord* masks = kPatternMasks<Pixel>.mask[(bits >> (8 - sMasks::kBits * (n + 1))) & ((1 << sMasks::kBits) - 1)];
        for (int w = 0; w < sMasks::kWords; ++w) {
            tWord word = background ^ (masks[w] & difference);
            std::memcpy(bytes + sizeof(tWord) * size_t(n * sMasks::kWords + w), &word, sizeof word);
        }
    }
    for (int p = kLookups * sMasks::kBits; p < Width; ++p)
        out[p] = Pixel(background ^ ((bits & (0x80 >> p)) ? difference : 0));
}

// One pattern (the first `Width` columns of its eight rows) at x, y, from
// its rows in VRAM and the words of each colour; `colourStep` 0 uses one
// colour byte for all rows.
template <typename Pixel, int Width>
inline void DrawCell(const sPixelBuffer& map, int x, int y, const uint8_t* rows, const uint8_t* colourBytes,
                     int colourStep, const tWord* colourWords)
{
    // Stores through the rows may alias anything: what the loop needs is
    // read before it.
    uint8_t bits[8], colours[8];
    std::memcpy(bits, rows, sizeof bits);
    for (int r = 0; r < 8; ++r)
        colours[r] = colourBytes[r * colourStep];
    uint8_t* out = map.Row(y) + x * int(sizeof(Pixel));
    const int pitch = map.pitch;
    tWord background = colourWords[colours[0] & 0x0F];
    tWord difference = background ^ colourWords[colours[0] >> 4];
    for (int r = 0; r < 8; ++r, out += pitch) {
        if (colourStep != 0 && r != 0) {
            background = colourWords[colours[r] & 0x0F];
            difference = background ^ colourWords[colours[r] >> 4];
        }
        DrawPatternRow<Pixel, Width>(reinterpret_cast<Pixel*>(out), bits[r], background, difference);
    }
}

}  // namespace

// The pixel words of the 16 colours as they are now.
template <typename Pixel> void cTMS9918ARenderer::ColourWords(uintptr_t words[16]) const
{
    for (int n = 0; n < 16; ++n)
        words[n] = PixelWord(Pixel(mappedPalette[n]));
}

// Calls draw(j) for every cell j of the rows [firstRow, endRow) that is
// marked, or shows a pattern (patternOf(j)) changed since its row was drawn;
// then none of them is marked.
template <typename PatternOf, typename Draw>
void cTMS9918ARenderer::DrawMarkedCells(int firstRow, int endRow, int rowCells, PatternOf patternOf, Draw draw)
{
    bool drawn = false;
    for (int row = firstRow; row < endRow; ++row) {
        const int first = row * rowCells, end = first + rowCells;
        const uint32_t since = rowDrawn[row];
        if (lastPatternChange >= since && !allCellsDirty) {
            for (int j = first; j < end; ++j) {
                if (nameDirty[j] || patternChanged[patternOf(j)] >= since) {
                    draw(j);
                    drawn = true;
                }
            }
        } else {
            ForEachSet(nameDirty, first, end, [&](int j) {
                draw(j);
                drawn = true;
            });
        }
        rowDrawn[row] = layerPass + 1;
    }
    if (drawn) {
        std::fill(nameDirty + firstRow * rowCells, nameDirty + endRow * rowCells, false);
        allCellsDirty = false;
    }
    EndLayerPass();
}

// Long before the pass count runs out, every cell is drawn again and the
// count starts over.
void cTMS9918ARenderer::EndLayerPass()
{
    if (++layerPass < 0xFFFF0000u)
        return;
    layerPass = 1;
    lastPatternChange = 0;
    std::fill(std::begin(patternChanged), std::end(patternChanged), 0);
    std::fill(std::begin(rowDrawn), std::end(rowDrawn), 1);
    MarkAllCells();
}

template <typename Pixel> void cTMS9918ARenderer::DrawBitmap(int firstRow, int endRow)
{
    tWord colours[16];
    ColourWords<Pixel>(colours);
    // In bitmap mode each third of the screen has patterns of its own.
    DrawMarkedCells(
        firstRow, endRow, 32, [this](int j) { return (j & 0xFF00) + nameTable[j]; },
        [&](int j) {
            int pattern = (j & 0xFF00) + nameTable[j];
            DrawCell<Pixel, 8>(backgroundMap, 8 * (j & 31), 8 * (j >> 5), BitmapPattern(pattern),
                               BitmapColours(pattern), 1, colours);
            MarkLayerLines(8 * (j >> 5), 8);
        });
}

template <typename Pixel> void cTMS9918ARenderer::DrawTiles(int firstRow, int endRow)
{
    tWord colours[16];
    ColourWords<Pixel>(colours);
    auto patternOf = [this](int j) { return nameTable[j]; };
    // One colour byte for each eight patterns; in text mode R7's.
    if (textMode) {
        DrawMarkedCells(firstRow, endRow, 40, patternOf, [&](int j) {
            DrawCell<Pixel, 6>(backgroundMap, 8 + 6 * (j % 40), 8 * (j / 40), patternTable + nameTable[j] * 8,
                               &registers[7], 0, colours);
            MarkLayerLines(8 * (j / 40), 8);
        });
    } else {
        DrawMarkedCells(firstRow, endRow, 32, patternOf, [&](int j) {
            int pattern = nameTable[j];
            DrawCell<Pixel, 8>(backgroundMap, 8 * (j & 31), 8 * (j >> 5), patternTable + pattern * 8,
                               colorTable + (pattern >> 3), 0, colours);
            MarkLayerLines(8 * (j >> 5), 8);
        });
    }
    if (textMode && colorChanged) {
        uint32_t backdrop = mappedPalette[registers[7] & 0x0F];
        FillColumns<Pixel>(0, 8, backdrop);
        FillColumns<Pixel>(kWidth - 8, kWidth, backdrop);
        colorChanged = false;
    }
}

template <typename Pixel> void cTMS9918ARenderer::FillColumns(int first, int end, uint32_t value)
{
    for (int y = 0; y < kHeight; ++y) {
        Pixel* row = PixelRow<Pixel>(backgroundMap, y);
        std::fill(row + first, row + end, Pixel(value));
    }
    MarkLayerLines(0, kHeight);
}

// Each name entry shows two colour bytes of its pattern, chosen by the row
// of the screen: four lines of the first byte's two nibbles, then four of the
// second's.
template <typename Pixel> void cTMS9918ARenderer::DrawMulticolour()
{
    uint8_t backdrop = registers[7] & 0x0F;
    bool drawn = false;
    for (int j = 0; j < kTileCells; ++j) {
        int n = nameTable[j];
        if (!nameDirty[j] && patternChanged[n] < rowDrawn[j >> 5])
            continue;
        const uint8_t* block = patternTable + n * 8 + ((j >> 5) & 3) * 2;
        int x = 8 * (j & 31), y = 8 * (j >> 5);
        for (int half = 0; half < 2; ++half) {
            uint8_t left = block[half] >> 4, right = block[half] & 0x0F;
            Pixel leftPixel = Pixel(mappedPalette[left ? left : backdrop]);
            Pixel rightPixel = Pixel(mappedPalette[right ? right : backdrop]);
            for (int r = 0; r < 4; ++r) {
                Pixel* out = PixelRow<Pixel>(backgroundMap, y + half * 4 + r) + x;
                std::fill(out, out + 4, leftPixel);
                std::fill(out + 4, out + 8, rightPixel);
            }
        }
        MarkLayerLines(y, 8);
        drawn = true;
    }
    if (drawn) {
        std::fill(std::begin(nameDirty), std::end(nameDirty), false);
        allCellsDirty = false;
    }
    std::fill(std::begin(rowDrawn), std::end(rowDrawn), layerPass + 1);
    EndLayerPass();
}

// Sprite 0 is drawn last, so it ends on top.
template <typename Pixel> void cTMS9918ARenderer::DrawSprites(const sPixelBuffer& target, int first, int end)
{
    int last = kSpriteCount - 1;
    for (int i = 0; i < kSpriteCount; ++i) {
        if (spriteAttrTable[4 * i] == kSpriteListEnd) {
            last = i - 1;
            break;
        }
    }
    for (int i = last; i >= 0; --i)
        DrawSprite<Pixel>(i, target, first, end);
}

namespace {

// `count` pixels of `value`, eight bytes at a time while they last.
template <typename Pixel> inline void FillRun(Pixel* out, int count, Pixel value)
{
    constexpr int kPerWord = int(8 / sizeof(Pixel));
    uint64_t word = value;
    for (int shift = 8 * int(sizeof(Pixel)); shift < 64; shift *= 2)
        word |= word << shift;
    for (; count >= kPerWord; count -= kPerWord, out += kPerWord)
        std::memcpy(out, &word, sizeof word);
    for (; count > 0; --count)
        *out++ = value;
}

// The set bits of `bits` (the first column in bit 31) as runs of `value`.
template <typename Pixel> inline void DrawRuns(Pixel* out, uint32_t bits, Pixel value)
{
    while (bits) {
        int gap = __builtin_clz(bits);
        out += gap;
        bits <<= gap;
        int run = __builtin_clzll(~(uint64_t(bits) << 32));  // its leading ones
        FillRun(out, run, value);
        out += run;
        bits = run < 32 ? bits << run : 0;
    }
}

}  // namespace

// A 16x16 sprite is four 8x8 quadrants: top left, bottom left, top right,
// bottom right. Lines wrap from the bottom of the 256-line frame to the top;
// a line where the sprite is beyond the four-per-line limit is not drawn.
// Each pattern row is one mask of the columns on the screen, drawn on its
// line (two lines when magnified) as runs of set bits.
template <typename Pixel> void cTMS9918ARenderer::DrawSprite(int sprite, const sPixelBuffer& target, int firstLine,
                                                             int endLine)
{
    const uint8_t* entry = spriteAttrTable + 4 * sprite;
    int colour = entry[3] & 0x0F;
    if (colour == 0)
        return;
    int size = SpriteSize();
    int x = SpriteLeft(entry);
    int first = std::max(x, 0);  // first column on the screen
    int hidden = first - x;      // columns left of it
    int width = std::min(size - hidden, kWidth - first);
    if (width <= 0)
        return;
    uint32_t shown = ~0u << (32 - width);
    Pixel value = Pixel(mappedPalette[colour]);
    int number = entry[2];
    int scale = (registers[1] & 0x01) ? 2 : 1;
    int top = entry[0] + 1;
    // Lines wrap at 256: a sprite outside the lines asked for draws nothing.
    if (((firstLine - top) & 0xFF) >= size && ((top - firstLine) & 0xFF) >= endLine - firstLine)
        return;
    for (int r = 0; r < size; r += scale) {
        uint32_t bits = (SpriteRow(number, r) << hidden) & shown;
        if (bits == 0)
            continue;
        for (int k = r; k < r + scale; ++k) {
            int line = (top + k) & 0xFF;
            if (line >= firstLine && line < endLine && spriteLimit[line] >= sprite)
                DrawRuns(PixelRow<Pixel>(target, line) + first, bits, value);
        }
    }
}
