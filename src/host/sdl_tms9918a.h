// The video display processor drawn on the host: every 8x8 pattern kept
// expanded to colour indices, only the patterns and screen cells that changed
// redrawn into a tile layer, and the shell's `emu_surface` put together from
// it and the sprites, only where the layer changed or sprites are or were.
// The front end then presents the frame (PresentPending: `PresentFrame`
// puts it on the display).
#pragma once

#include <SDL.h>

#include <cstdint>

#include "chips/tms9918a.h"
#include "host/bitmap.h"

constexpr int kPaletteSize = 17;   // the 16 TI colours and the text foreground slot
constexpr int kPatternCount = 768; // three thirds of 256 in bitmap mode
constexpr int kCellCount = 960;    // 24 rows of 40 in text mode
constexpr int kTileCells = 768;    // 24 rows of 32 in the other modes

// The TI colours (r, g, b), index 0 transparent, 16 the text foreground slot.
extern const SDL_Color kTIPalette[kPaletteSize];

class cSdlTMS9918A : public cTMS9918A {
public:
    // Needs the shell's `emu_surface`. A null or all-black palette leaves
    // every pixel value 0.
    cSdlTMS9918A(const SDL_Color* palette, int refreshRate, bool smooth);
    ~cSdlTMS9918A() override;

    cSdlTMS9918A(const cSdlTMS9918A&) = delete;
    cSdlTMS9918A& operator=(const cSdlTMS9918A&) = delete;

    // Of every `shown` + `skipped` frames, `shown` are rendered.
    void SetFrameRate(int shown, int skipped);

    bool SetMode(int newMode) override;
    // Renders the frame into `emu_surface`; a forced one (after a load) is
    // presented at once, any other waits for PresentPending.
    void Refresh(bool force) override;
    // Puts the frame rendered last on the display, if it has not been.
    void PresentPending();
    void Reset() override;
    void WriteData(uint8_t value) override;
    void WriteRegister(int reg, uint8_t value) override;
    bool LoadImage(FILE* file) override;

    SDL_Color sourcePalette[kPaletteSize];
    // Pixel values in the format of `emu_surface`; on 8-bit surfaces the
    // palette index itself.
    uint32_t mappedPalette[kPaletteSize];
    bool textMode;
    bool blankChanged;
    bool colorChanged;
    bool nameDirty[kCellCount];
    bool patternDirty[kPatternCount];
    int nameUse[kPatternCount];
    uint8_t* patternCache;  // kPatternCount x 64 colour indices
    cBitMap* screenMap;     // wraps `emu_surface`
    cBitMap* backgroundMap; // the tile layer
    int cellsToMark[kPatternCount];  // per pattern expanded this frame: cells of it still to mark
    bool anyExpanded;
    bool layerPending;           // a cell or pattern was marked since the layer was last drawn
    bool layerLineChanged[192];  // lines of the tile layer drawn since the last frame
    bool layerLinesMarked;       // any of them
    bool presentPending = false; // a frame rendered and not yet presented
    // Per line, the columns of cells (bit n for pixels 8n to 8n + 7) the
    // last frame's sprites may cover.
    uint32_t spriteCellColumns[192];
    bool spriteColumnsShown;     // any of them
    bool pictureStale;           // `emu_surface` must be put together whole
    int bytesPerPixel;
    bool smooth;
    int frameSkipReload;
    int frameSkipDecrement;
    int frameSkipCounter;

private:
    void MapPalette();
    uint32_t PaletteValue(int n) const;
    void MarkBitmapPatterns(int offset, uint16_t tableMask);
    void MarkAllPatterns();
    void MarkAllCells();
    void CountNames();
    void ExpandPattern(int pattern, const uint8_t* rows, const uint8_t* colours, int colourStep);
    void MarkExpandedCells();
    void FillBlank();
    void MarkLayerLines(int y, int count);
    bool MarkSpriteCellColumns(uint32_t columns[192]) const;
    template <typename Pixel> void DrawBitmap();
    template <typename Pixel> void DrawTiles();
    template <typename Pixel> void DrawMulticolour();
    template <typename Pixel> void DrawSprites();
    template <typename Pixel> void DrawSprite(int sprite);
    template <typename Pixel> void FillColumns(int first, int end, uint32_t value);
    template <typename Pixel> void Render();
    bool ready;
};
