// The video display processor drawn into pixels: only the screen cells that
// changed, or whose pattern changed, redrawn into a tile layer from VRAM, and the owner's picture put together from
// it and the sprites, only where the layer changed or sprites are or were.
// The front end then presents the frame (it hears what was drawn through
// the hooks below).
#pragma once

#include <cstdint>
#include <memory>

#include "chips/tms9918a.h"
#include "output/picture.h"

constexpr int kPaletteSize = 17;   // the 16 TI colours and the text foreground slot
constexpr int kPatternCount = 768; // three thirds of 256 in bitmap mode
constexpr int kCellCount = 960;    // 24 rows of 40 in text mode
constexpr int kTileCells = 768;    // 24 rows of 32 in the other modes
constexpr int kCellRows = 24;

// The TI colours (r, g, b), index 0 transparent, 16 the text foreground slot.
extern const sColour kTIPalette[kPaletteSize];

class cTMS9918ARenderer : public cTMS9918A {
public:
    // Draws nothing until it is given a picture and a palette.
    explicit cTMS9918ARenderer(int refreshRate);
    ~cTMS9918ARenderer() override;

    cTMS9918ARenderer(const cTMS9918ARenderer&) = delete;
    cTMS9918ARenderer& operator=(const cTMS9918ARenderer&) = delete;

    // Where frames go: only 256x192 pixels of 1, 2 or 4 bytes are drawn.
    void SetPicture(uint8_t* pixels, int pitch, int width, int height, int bytesPerPixel);
    // The colours and their pixel values (1-byte pixels are the index). A
    // null or all-black palette leaves every pixel value 0.
    void SetPalette(const sColour* palette, const uint32_t* pixelValues);

    // Of every `shown` + `skipped` frames, `shown` are rendered.
    void SetFrameRate(int shown, int skipped);

    bool SetMode(int newMode) override;
    // Renders the frame into the picture, then tells FrameRendered.
    void Refresh(bool force) override;
    void Reset() override;
    void WriteData(uint8_t value) override;
    void WriteRegister(int reg, uint8_t value) override;
    bool LoadImage(FILE* file) override;

    const sPixelBuffer& Layer() const { return backgroundMap; }

    sColour sourcePalette[kPaletteSize];
    uint32_t sourceValues[kPaletteSize];  // the pixel value of each source colour
    // Pixel values in the format of the picture; on 1-byte pixels the
    // palette index itself.
    uint32_t mappedPalette[kPaletteSize];
    bool textMode;
    bool blankChanged;
    bool colorChanged;
    bool nameDirty[kCellCount];
    // Passes of drawing the layer count up from 1. A pattern changed during
    // the pass it holds; a row of cells drawn in a pass holds the next one:
    // a cell is drawn again when its pattern's pass is not below its row's.
    uint32_t layerPass;
    uint32_t patternChanged[kPatternCount];
    uint32_t rowDrawn[kCellRows];
    uint32_t lastPatternChange;  // the latest of patternChanged
    bool allCellsDirty;          // every name entry is marked
    sPixelBuffer screenMap;      // the picture
    sPixelBuffer backgroundMap;  // the tile layer
    std::unique_ptr<uint8_t[]> layerPixels;
    bool layerPending;           // a cell or pattern was marked since the layer was last drawn
    bool layerLineChanged[192];  // lines of the tile layer drawn since the last frame
    bool layerLinesMarked;       // any of them
    // Per line, the columns of cells (bit n for pixels 8n to 8n + 7) the
    // last frame's sprites may cover.
    uint32_t spriteCellColumns[192];
    bool spriteColumnsShown;     // any of them
    bool pictureStale;           // the picture must be put together whole
    int bytesPerPixel;
    int frameSkipReload;
    int frameSkipDecrement;
    int frameSkipCounter;
    // The lines of this frame the beam drew before a change the program made
    // while it was drawing: kept as they were, they go back over the picture
    // that the frame's end draws from what the chip holds then.
    int keptLines;
    uint32_t keptUntil;  // cycles after the retrace before which the beam draws no line past them
    std::unique_ptr<uint8_t[]> keptPixels;  // 192 lines of 256 pixels

protected:
    // The owner's hooks: a frame not skipped starts; lines, or cell columns
    // of a line, of the picture were written; the frame was rendered.
    virtual void FrameStarts() {}
    virtual void LinesWritten(int /*first*/, int /*count*/) {}
    virtual void CellColumnsWritten(int /*y*/, uint32_t /*columns*/) {}
    virtual void LockPicture() {}
    virtual void UnlockPicture() {}
    virtual void FrameRendered(bool /*forced*/) {}
    void PictureLost();  // the next frame draws the picture whole

private:
    void MapPalette();
    uint32_t PaletteValue(int n) const;
    void MarkBitmapPatterns(int offset, uint16_t tableMask);
    void MarkAllPatterns();
    void MarkAllCells();
    template <typename PatternOf, typename Draw>
    void DrawMarkedCells(int firstRow, int endRow, int rowCells, PatternOf patternOf, Draw draw);
    void MarkPatterns(int first, int end);
    void EndLayerPass();
    template <typename Pixel> void ColourWords(uintptr_t words[16]) const;
    void FillBlank();
    template <typename Pixel> void FillPicture(uint32_t value);
    void MarkLayerLines(int y, int count);
    bool MarkSpriteCellColumns(uint32_t columns[192]) const;
    template <typename Pixel> void DrawBitmap(int firstRow, int endRow);
    template <typename Pixel> void DrawTiles(int firstRow, int endRow);
    template <typename Pixel> void DrawMulticolour();
    // The sprites over lines [first, end) of `target`.
    template <typename Pixel> void DrawSprites(const sPixelBuffer& target, int first, int end);
    template <typename Pixel> void DrawSprite(int sprite, const sPixelBuffer& target, int first, int end);
    template <typename Pixel> void DrawLayer(int firstRow, int endRow);
    template <typename Pixel> void KeepLinesAs(int lines);
    template <typename Pixel> void FillColumns(int first, int end, uint32_t value);
    template <typename Pixel> void Render();
    // Before a change to what lines [first, end) show: the lines the beam
    // has passed since the last catch-up are drawn from what the chip holds
    // now and kept, when the change is on any of them.
    void CatchUpBeam(int first, int end)
    {
        if (__builtin_expect(beamClock != nullptr, 1) && ready && frameSkipCounter > 0 &&
            beamClock->Clock() - retraceClock >= keptUntil) {
            const int lines = BeamLines();
            if (lines > keptLines && lines > first && end > keptLines)
                KeepLines(lines);
        }
    }
    void KeepLines(int lines);
    void SetKeptLines(int lines);
    void RestoreKeptLines(bool all);
    bool ready;
};
