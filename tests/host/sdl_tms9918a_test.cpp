// The video renderer: each screen mode and the sprites drawn into
// `emu_surface` and compared with reviewed pictures, and the dirty tracking
// that decides what a frame redraws.
#include "host/sdl_video.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>

#include "chips/machine_wait.h"
#include "core/tms9900.h"
#include "render_fixture.h"

namespace {

// Table addresses shared by the tile-mode scenes.
constexpr uint16_t kNames = 0x0000;
constexpr uint16_t kSpriteAttrs = 0x0300;
constexpr uint16_t kColours = 0x0380;
constexpr uint16_t kPatterns = 0x0800;
constexpr uint16_t kSpritePatterns = 0x1000;

// Graphics mode, display on, no interrupt; R1 bits 0x03 give the sprite size.
constexpr uint8_t kGraphicsR1 = 0xC0;

const std::vector<uint8_t> kBlock = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const std::vector<uint8_t> kFrame = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
const std::vector<uint8_t> kDiamond = {0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18};
const std::vector<uint8_t> kChecker = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
const std::vector<uint8_t> kDiagonal = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

class Render : public RenderTest {
protected:
    // Graphics mode with the tables above, sprites 8x8 unless told.
    void GraphicsMode(uint8_t r1 = kGraphicsR1, uint8_t r7 = 0x14)
    {
        Regs({0x00, r1, uint8_t(kNames / 0x400), uint8_t(kColours / 0x40), uint8_t(kPatterns / 0x800),
              uint8_t(kSpriteAttrs / 0x80), uint8_t(kSpritePatterns / 0x800), r7});
        Vram(kSpriteAttrs, {0xD0});
    }

    void Pattern(int n, const std::vector<uint8_t>& rows) { Vram(uint16_t(kPatterns + 8 * n), rows); }
    void Name(int row, int col, uint8_t n) { Vram(uint16_t(kNames + 32 * row + col), {n}); }

    // Groups 1 to 14 each hold a block, frame, diamond, checker and
    // diagonal in characters 8g+1 to 8g+5; each group has its own colours,
    // every other one on a transparent background.
    void GraphicsScene()
    {
        GraphicsMode();
        for (int g = 1; g < 15; ++g) {
            int base = 8 * g;
            Pattern(base + 1, kBlock);
            Pattern(base + 2, kFrame);
            Pattern(base + 3, kDiamond);
            Pattern(base + 4, kChecker);
            Pattern(base + 5, kDiagonal);
            // Colours 2 to 15, white in place of the backdrop's dark blue.
            int foreground = g + 1 == 4 ? 15 : g + 1;
            Vram(uint16_t(kColours + g), {uint8_t(foreground << 4 | ((g & 1) ? 0 : 1))});
        }
        for (int col = 0; col < 32; ++col) {
            Name(0, col, 8 + 2);
            Name(23, col, 8 + 2);
        }
        for (int g = 1; g < 15; ++g)
            for (int col = 1; col < 31; ++col)
                Name(g + 3, col, uint8_t(8 * g + 1 + (col % 5)));
    }

    // Six-pixel characters: a frame, a block of all eight columns (only six
    // show), stripes, and a checker.
    void TextScene()
    {
        Regs({0x00, 0xD0, uint8_t(kNames / 0x400), 0x00, uint8_t(kPatterns / 0x800), 0x00, 0x00, 0xF4});
        Pattern(1, {0xFC, 0x84, 0x84, 0x84, 0x84, 0x84, 0x84, 0xFC});
        Pattern(2, kBlock);
        Pattern(3, {0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00, 0xFC, 0x00});
        Pattern(4, {0xA8, 0x54, 0xA8, 0x54, 0xA8, 0x54, 0xA8, 0x54});
        for (int row = 0; row < 24; ++row)
            for (int col = 0; col < 40; ++col) {
                uint8_t n = 0;
                if (row == 0 || row == 23 || col == 0 || col == 39)
                    n = 1;
                else if (row == col % 24)
                    n = 2;
                else if (row >= 4 && row < 8)
                    n = 3;
                else if (row >= 16 && row < 20 && col >= 8 && col < 32)
                    n = 4;
                Vram(uint16_t(kNames + 40 * row + col), {n});
            }
    }

    // A disc over a 16-pixel checker across all three thirds; the colours
    // change every eight pixels, and the lowest third has a transparent
    // background that shows the backdrop (dark blue).
    void BitmapScene()
    {
        Regs({0x02, kGraphicsR1, 0x06, 0xFF, 0x03, 0x36, 0x07, 0x04});
        std::vector<uint8_t> names(768), patterns(6144), colours(6144);
        for (int j = 0; j < 768; ++j)
            names[j] = uint8_t(j);
        for (int y = 0; y < 192; ++y)
            for (int cx = 0; cx < 32; ++cx) {
                int offset = (y / 8) * 256 + cx * 8 + (y & 7);
                uint8_t bits = 0;
                for (int p = 0; p < 8; ++p) {
                    int x = cx * 8 + p;
                    bool disc = (x - 128) * (x - 128) + (y - 96) * (y - 96) < 80 * 80;
                    bool checker = ((x / 16) + (y / 16)) & 1;
                    if (disc != checker)
                        bits |= uint8_t(0x80 >> p);
                }
                patterns[offset] = bits;
                int foreground = 2 + (cx + y / 8) % 14;
                colours[offset] = uint8_t(foreground << 4 | (y < 128 ? 1 : 0));
            }
        Vram(0x1800, names);
        Vram(0x0000, patterns);
        Vram(0x2000, colours);
        Vram(0x1B00, {0xD0});
    }

    // 64x48 blocks of 4x4 pixels in a staircase of diagonal colour bands,
    // one block wide, so a block in the wrong place breaks a stair; colour 0
    // shows the grey backdrop.
    void MulticolourScene()
    {
        Regs({0x00, 0xC8, uint8_t(kNames / 0x400), 0x00, uint8_t(kPatterns / 0x800), uint8_t(kSpriteAttrs / 0x80),
              0x00, 0x0E});
        Vram(kSpriteAttrs, {0xD0});
        std::vector<uint8_t> names(768), patterns(2048);
        for (int row = 0; row < 24; ++row)
            for (int col = 0; col < 32; ++col)
                names[32 * row + col] = uint8_t((row / 4) * 32 + col);
        for (int by = 0; by < 48; ++by)
            for (int bx = 0; bx < 64; ++bx) {
                int row = by / 2, col = bx / 2;
                int n = names[32 * row + col];
                uint8_t& byte = patterns[n * 8 + (row & 3) * 2 + (by & 1)];
                int colour = (bx + by) % 16;
                byte = uint8_t((bx & 1) ? (byte & 0xF0) | colour : (byte & 0x0F) | colour << 4);
            }
        Vram(kNames, names);
        Vram(kPatterns, patterns);
    }

    // A 16x16 box with a diagonal in its top left quadrant, as patterns 0-3.
    void BoxSprite()
    {
        Vram(kSpritePatterns, {0xFF, 0xC0, 0xA0, 0x90, 0x88, 0x84, 0x82, 0x81,   // top left
                               0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF,   // bottom left
                               0xFF, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,   // top right
                               0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF}); // bottom right
    }

    // Magnified 16x16 sprites at the edges on a black backdrop: cut by the
    // right edge, started left of the screen by the early clock, wrapped
    // from the bottom of the frame to the top, cut by the bottom, and two
    // overlapping with sprite 4 on top of sprite 5.
    void EdgeSpriteScene()
    {
        GraphicsMode(kGraphicsR1 | 0x03, 0x01);
        BoxSprite();
        Vram(kSpriteAttrs, {20, 250, 0, 15,           // 0: only six columns show
                            60, 10, 0, 0x80 | 9,      // 1: early clock, starts at x = -22
                            240, 100, 0, 3,           // 2: starts 15 lines above the top
                            175, 150, 0, 6,           // 3: the bottom cuts it
                            100, 60, 0, 10,           // 4
                            116, 76, 0, 13,           // 5: under sprite 4
                            0xD0});
    }

    // Five 8x8 blocks share lines 55-58; the fifth (sprite 4) shows only
    // below them. Sprite 5 sits in the hidden band Y 192-223 without ending
    // the list, so sprite 6 still shows.
    void FifthSpriteScene()
    {
        GraphicsMode(kGraphicsR1, 0x01);
        Vram(kSpritePatterns, kBlock);
        Vram(kSpriteAttrs, {50, 20, 0, 2,    //
                            50, 40, 0, 4,    //
                            50, 60, 0, 6,    //
                            50, 80, 0, 8,    //
                            54, 100, 0, 10,  // fifth on lines 55-58
                            200, 20, 0, 15,  // skipped
                            100, 20, 0, 15,  //
                            0xD0});
    }

    // The pixels of one 8x8 cell that are no longer scribbled over.
    int RedrawnCells(SDL_Surface* s)
    {
        int cells = 0;
        for (int cy = 0; cy < 24; ++cy)
            for (int cx = 0; cx < 32; ++cx)
                cells += CountScribbled(s, 8 * cx, 8 * cy, 8, 8) == 0;
        return cells;
    }
};

TEST_F(Render, GraphicsMode)
{
    GraphicsScene();
    Frame();
    ExpectPicture("graphics1");
    // Transparent pixels show the backdrop; a transparent backdrop is black.
    EXPECT_EQ(Pixel16(emu_surface, 0, 8), Rgb(4));
    Reg(7, 0x10);
    Frame();
    EXPECT_EQ(Pixel16(emu_surface, 0, 8), Rgb(0));
    EXPECT_EQ(Rgb(0), Rgb(1));
}

TEST_F(Render, TextModeWithBorders)
{
    TextScene();
    Frame();
    ExpectPicture("text");
    for (int y : {0, 100, 191})
        for (int x : {0, 7, 248, 255})
            EXPECT_EQ(Pixel16(emu_surface, x, y), Rgb(4)) << x << ", " << y;
    // R7 = 0x14 then 0x10: the borders and the cells' transparent pixels
    // turn black.
    Reg(7, 0x14);
    Frame();
    ASSERT_EQ(Pixel16(emu_surface, 0, 0), Rgb(4));
    ASSERT_EQ(Pixel16(emu_surface, 8 + 6 * 5 + 1, 8 * 10 + 1), Rgb(4));  // a space
    Reg(7, 0x10);
    Frame();
    for (int y : {0, 100, 191})
        for (int x : {0, 7, 248, 255})
            EXPECT_EQ(Pixel16(emu_surface, x, y), Rgb(0)) << x << ", " << y;
    EXPECT_EQ(Pixel16(emu_surface, 8 + 6 * 5 + 1, 8 * 10 + 1), Rgb(0));
}

// Every place the backdrop shows turns black with a backdrop of 0.
TEST_F(Render, TransparentBackdropIsBlackInEveryMode)
{
    GraphicsScene();
    Frame();
    Reg(7, 0x10);
    Reg(1, kGraphicsR1 & ~0x40);  // blanked
    Frame();
    EXPECT_EQ(CountColour(emu_surface, Rgb(0)), EMU_WIDTH * EMU_HEIGHT);
    vdp->Reset();
    MulticolourScene();
    Reg(7, 0x00);
    Frame();
    EXPECT_EQ(Pixel16(emu_surface, 0, 0), Rgb(0));  // a block of colour 0, grey before
}

TEST_F(Render, EnteringTextModePaintsTheBorders)
{
    GraphicsScene();
    Frame();
    ASSERT_NE(Pixel16(emu_surface, 0, 0), Rgb(4));  // a frame character
    Reg(1, 0xD0);  // text mode, R7 unchanged
    Frame();
    for (int y : {0, 100, 191})
        for (int x : {0, 7, 248, 255})
            EXPECT_EQ(Pixel16(emu_surface, x, y), Rgb(4)) << x << ", " << y;
}

TEST_F(Render, BitmapMode)
{
    BitmapScene();
    Frame();
    ExpectPicture("bitmap");
}

TEST_F(Render, MulticolourMode)
{
    MulticolourScene();
    Frame();
    ExpectPicture("multicolour");
}

TEST_F(Render, MagnifiedSpritesAtTheEdges)
{
    EdgeSpriteScene();
    Frame();
    ExpectPicture("sprites_edges");
    auto whiteOnLine = [](int line) {
        int n = 0;
        for (int x = 0; x < EMU_WIDTH; ++x)
            n += Pixel16(emu_surface, x, line) == Rgb(15);
        return n;
    };
    EXPECT_EQ(whiteOnLine(21), 6);               // the top edge of sprite 0, from x = 250
    // Sprite 1's top edge runs from x = -22 to 9.
    EXPECT_EQ(Pixel16(emu_surface, 0, 61), Rgb(9));
    EXPECT_EQ(Pixel16(emu_surface, 9, 61), Rgb(9));
    EXPECT_NE(Pixel16(emu_surface, 10, 61), Rgb(9));
}

TEST_F(Render, FifthSpriteOnALineIsHidden)
{
    FifthSpriteScene();
    Frame();
    ExpectPicture("sprites_fifth");
    EXPECT_EQ(vdp->ReadStatus() & 0x5F, 0x40 | 4);
    EXPECT_NE(Pixel16(emu_surface, 100, 56), Rgb(10));
    EXPECT_EQ(Pixel16(emu_surface, 100, 60), Rgb(10));
    EXPECT_EQ(Pixel16(emu_surface, 20, 101), Rgb(15));
}

// The picture is put together again only on the lines that changed: where
// a sprite was, the tiles show again once it moves away, and lines nothing
// touched are left as they were.
TEST_F(Render, AMovedSpriteLeavesNothingBehind)
{
    FifthSpriteScene();
    Frame();
    const uint16_t tile = Pixel16(emu_surface, 20, 150);
    EXPECT_EQ(Pixel16(emu_surface, 20, 101), Rgb(15));
    Vram(uint16_t(kSpriteAttrs + 6 * 4), {149});  // sprite 6 from line 101 to line 150
    Pixel16(emu_surface, 200, 20) = kScribble;  // a line nothing changes
    Frame();
    EXPECT_EQ(Pixel16(emu_surface, 20, 150), Rgb(15));
    EXPECT_NE(Pixel16(emu_surface, 20, 101), Rgb(15));
    EXPECT_EQ(Pixel16(emu_surface, 20, 101), tile);
    EXPECT_EQ(Pixel16(emu_surface, 200, 20), kScribble);
}

// What one kind of VRAM write redraws in the next frame, counted as whole
// cells of the tile layer that lose their scribbles.
TEST_F(Render, OneWriteRedrawsOnlyTheCellsItAffects)
{
    struct Case {
        const char* what;
        uint16_t address;
        uint8_t value;
        int cells;
    };
    const Case cases[] = {
        {"one name byte", uint16_t(kNames + 5 * 32 + 7), 8 + 3, 1},
        {"a pattern no name uses", uint16_t(kPatterns + 8 * 200), 0x3C, 0},
        {"a pattern two cells use", uint16_t(kPatterns + 8 * (8 + 2) + 3), 0x3C, 2},
        // Group 1 (characters 8-15) is used by the 64 border cells, the 30
        // cells of row 4 and the two single cells.
        {"a colour byte", uint16_t(kColours + 1), 0x61, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vdp->Reset();
        GraphicsMode();
        Fill(kNames, 768, 0);
        for (int col = 0; col < 32; ++col) {
            Name(0, col, 8);
            Name(23, col, 8);
        }
        Name(10, 3, 8 + 2);
        Name(12, 9, 8 + 2);
        for (int col = 1; col < 31; ++col)
            Name(4, col, uint8_t(8 + 3 + col % 4));
        Frame();
        Scribble(Layer());
        Vram(c.address, {c.value});
        Frame();
        EXPECT_EQ(RedrawnCells(Layer()), c.cells);
        EXPECT_EQ(CountNotScribbled(Layer()), 64 * c.cells);
    }
}

// Register 1 also holds the sprite size, the interrupt enable and the memory
// size: changing those redraws no cell of the tile layer; a new mode
// redraws all of it.
TEST_F(Render, OnlyANewModeInR1RedrawsTheTiles)
{
    struct Case {
        const char* what;
        uint8_t r1;
        int redrawnPixels;
    };
    const Case cases[] = {
        {"magnified sprites", kGraphicsR1 | 0x01, 0},
        {"16x16 sprites", kGraphicsR1 | 0x02, 0},
        {"interrupts on", kGraphicsR1 | 0x20, 0},
        {"4 KiB memory", kGraphicsR1 & ~0x80, 0},
        {"multicolour mode", kGraphicsR1 | 0x08, EMU_WIDTH * EMU_HEIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vdp->Reset();
        GraphicsScene();
        Frame();
        Scribble(Layer());
        Reg(1, c.r1);
        Frame();
        EXPECT_EQ(CountNotScribbled(Layer()), c.redrawnPixels);
    }
}

TEST_F(Render, PatternIsExpandedOnceANameUsesIt)
{
    GraphicsMode();
    Vram(uint16_t(kColours + 200 / 8), {0xF1});
    Frame();
    Pattern(200, kDiamond);
    Frame();
    Name(7, 7, 200);
    Frame();
    EXPECT_EQ(Pixel16(emu_surface, 7 * 8 + 3, 7 * 8), Rgb(15));
    EXPECT_EQ(Pixel16(emu_surface, 7 * 8 + 2, 7 * 8), Rgb(1));
}

TEST_F(Render, BlankingFillsTheBackdropOnce)
{
    GraphicsScene();
    Frame();
    Scribble(screen);
    Reg(1, kGraphicsR1 & ~0x40);
    Frame();
    EXPECT_EQ(CountColour(emu_surface, Rgb(4)), EMU_WIDTH * EMU_HEIGHT);
    EXPECT_EQ(CountNotScribbled(screen), 0) << "a blank frame is not presented";

    Scribble(emu_surface);
    Frame();
    EXPECT_EQ(CountNotScribbled(emu_surface), 0) << "filled only once";

    // Showing the picture again redraws no cell: the tile layer is whole,
    // and it is presented.
    Scribble(Layer());
    SDL_FillRect(screen, nullptr, 0);
    Reg(1, kGraphicsR1);
    Frame();
    EXPECT_EQ(CountNotScribbled(Layer()), 0);
    EXPECT_EQ(CountScribbled(screen), EMU_WIDTH * EMU_HEIGHT);
}

TEST_F(Render, ResetStartsFromAClearPicture)
{
    GraphicsScene();
    Frame();
    vdp->Reset();
    Reg(1, 0x40);  // only the display bit: no register asks for a redraw
    Frame();
    EXPECT_EQ(CountColour(emu_surface, Rgb(1)), EMU_WIDTH * EMU_HEIGHT);
}

TEST_F(Render, LoadedImageShowsItsOwnSprites)
{
    FifthSpriteScene();
    Frame();
    SDL_Surface* saved = SDL_ConvertSurface(emu_surface, emu_surface->format, SDL_SWSURFACE);
    ASSERT_NE(saved, nullptr);
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    vdp->SaveImage(file);
    // Apart, all five show; the image has them on one line again.
    Vram(kSpriteAttrs, {150, 20, 0, 2, 150, 40, 0, 4, 150, 60, 0, 6, 150, 80, 0, 8, 120});
    Frame();
    ASSERT_EQ(Pixel16(emu_surface, 100, 122), Rgb(10));
    std::rewind(file);
    ASSERT_TRUE(vdp->LoadImage(file));
    std::fclose(file);
    int differing = 0;
    for (int y = 0; y < EMU_HEIGHT; ++y)
        for (int x = 0; x < EMU_WIDTH; ++x)
            differing += Pixel16(emu_surface, x, y) != Pixel16(saved, x, y);
    SDL_FreeSurface(saved);
    EXPECT_EQ(differing, 0);
}

// The beam as the machine's clock gives it: `lines` of the frame passed.
class FakeBeam : public iMachineWait {
public:
    uint32_t now = 0;
    uint32_t Clock() const override { return now; }
    void Stall(int) override {}
};

// A change while the picture is drawn shows from the beam's line on: lines
// it passed keep what they showed, whether the change is a name entry above
// or below the beam, a pattern, or tables written while the display is blank
// and then shown.
TEST_F(Render, AChangeMidFrameShowsBelowTheBeamOnly)
{
    struct Case {
        const char* what;
        bool blankFirst;  // the change is made blank, then the display shown
        uint16_t address;
        uint8_t value;
        int cellRow;          // the row of cells it changes
        bool shownThisFrame;  // the beam had not reached it
    };
    const Case cases[] = {
        {"a name entry above the beam", false, uint16_t(kNames + 32 * 2 + 5), 2, 2, false},
        {"a name entry below the beam", false, uint16_t(kNames + 32 * 20 + 5), 2, 20, true},
        {"a name entry on the beam's row", false, uint16_t(kNames + 32 * 12 + 5), 2, 12, false},
        {"a pattern shown above and below", false, uint16_t(kPatterns + 8 * 1 + 1), 0x00, 2, false},
        {"a pattern shown above and below", false, uint16_t(kPatterns + 8 * 1 + 1), 0x00, 20, true},
        {"a name entry written blank", true, uint16_t(kNames + 32 * 2 + 5), 2, 2, false},
        {"a name entry written blank", true, uint16_t(kNames + 32 * 20 + 5), 2, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBeam beam;
        vdp->SetClock(nullptr);
        vdp->Reset();
        GraphicsMode(kGraphicsR1, 0x01);
        Pattern(1, kBlock);
        Pattern(2, kFrame);
        Vram(kColours, {0xF4});  // white on dark blue
        Fill(kNames, 768, 1);
        Frame();
        vdp->SetClock(&beam);
        vdp->SetRetraceClock(0);
        // Line 100 of the frame being drawn.
        while (vdp->BeamLines() < 100)
            beam.now += 10;
        if (c.blankFirst) {
            beam.now = 0;
            Reg(1, kGraphicsR1 & ~0x40);
            while (vdp->BeamLines() < 100)
                beam.now += 10;
        }
        Vram(c.address, {c.value});
        if (c.blankFirst)
            Reg(1, kGraphicsR1);
        Frame();
        // Column 5's second pixel on the cell's second line: white in the
        // block, dark blue in the frame or a cleared pattern.
        const int x = 8 * 5 + 1, y = 8 * c.cellRow + 1;
        const int before = c.blankFirst ? 1 : 15;
        EXPECT_EQ(Pixel16(emu_surface, x, y), Rgb(c.shownThisFrame ? 4 : before));
        vdp->SetClock(nullptr);
        Frame();
        EXPECT_EQ(Pixel16(emu_surface, x, y), Rgb(4)) << "the next frame shows the change";
    }
}

TEST_F(Render, FrameSkippingRendersOneFrameInTwo)
{
    GraphicsScene();
    Frame();
    vdp->SetFrameRate(1, 1);
    std::string rendered;
    // A rendered frame shows the name changed before it: it redraws that
    // cell's lines, and only those.
    for (int i = 0; i < 6; ++i) {
        Name(23, 0, uint8_t(8 + 1 + i % 2));
        Scribble(emu_surface);
        Frame();
        int drawn = EMU_WIDTH * EMU_HEIGHT - CountScribbled(emu_surface);
        rendered += drawn == 0 ? '.' : drawn == EMU_WIDTH * 8 ? 'R' : '?';
    }
    EXPECT_EQ(rendered, "R.R.R.");
    // A forced frame (after loading an image) is always rendered, whole.
    Scribble(emu_surface);
    vdp->Refresh(true);
    EXPECT_EQ(CountScribbled(emu_surface), 0);
}

// ---------------------------------------------------------------------------
// A program of our own drives the ports through the processor's memory traps,
// the chip being their port.

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The address of a label in the symbol table zembra-asm wrote.
int Symbol(const std::string& sym, const std::string& name)
{
    std::istringstream in(sym);
    std::string label, value;
    while (in >> label >> value)
        if (label == name && value.size() > 1 && value[0] == '>')
            return std::stoi(value.substr(1), nullptr, 16);
    return -1;
}

// A byte of a program image changed before it runs: at a symbol plus an offset.
struct Poke {
    const char* symbol;
    int offset;
    uint8_t value;
};

// Runs a program image of tests/programs at 0xA000 until it reaches DONE,
// its video ports trapped to the renderer.
void RunProgram(cTMS9918A* vdp, const std::string& name, std::initializer_list<Poke> pokes = {})
{
    // On the heap: the processor holds its 64 KiB of memory and more.
    auto cpu = std::make_unique<cTMS9900>();
    int index = cpu->AttachPort(vdp);
    ASSERT_GE(index, 0);
    for (uint16_t port : {0x8800, 0x8802})
        ASSERT_EQ(cpu->SetTrap(port, MEM_READ_TRAP, true, index), 0);
    for (uint16_t port : {0x8C00, 0x8C02})
        ASSERT_EQ(cpu->SetTrap(port, MEM_WRITE_TRAP, true, index), 0);

    const std::string image = ReadAll(ZEMBRA_TEST_PROGRAMS "/" + name + ".bin");
    const std::string symbols = ReadAll(ZEMBRA_TEST_PROGRAMS "/" + name + ".sym");
    const int done = Symbol(symbols, "DONE");
    ASSERT_FALSE(image.empty());
    ASSERT_GT(done, 0);
    std::memcpy(cpu->Memory + 0xA000, image.data(), image.size());
    for (const Poke& poke : pokes) {
        int at = Symbol(symbols, poke.symbol);
        ASSERT_GT(at, 0) << poke.symbol;
        cpu->Memory[at + poke.offset] = poke.value;
    }
    cpu->SetPC(0xA000);
    for (int steps = 0; cpu->GetPC() != done; ++steps) {
        ASSERT_LT(steps, 1000000);
        cpu->Step();
    }
}

TEST_F(Render, ProgramDrawsThroughThePorts)
{
    ASSERT_NO_FATAL_FAILURE(RunProgram(vdp.get(), "vdp_hello"));
    Frame();
    ExpectPicture("program_hello");
}

// A bitmap screen whose R3 and R4 mask its tables, with sprites over it. Each
// cell of the tile layer is checked against the chip's addressing: for the
// cell of third t with name n, pattern row r, the colour byte is at
// (R3 bit 7 ? 0x2000 : 0) + ((t * 256 + n) * 8 + r AND ((R3 AND 0x7F) << 6
// OR 0x3F)), the pattern byte at (R4 bit 2 ? 0x2000 : 0) + (the same offset
// AND ((R4 AND 3) << 11 OR (R3 AND 0x1F) << 6 OR 0x3F)): R3 masks the
// pattern number too, as MAME's TMS9918A shows for the same program.
TEST_F(Render, BitmapTablesMaskedByR3AndR4)
{
    struct Case {
        const char* golden;  // nullptr: checked cell by cell only
        uint8_t r3, r4;
    };
    const Case cases[] = {
        {"bitmap_half", 0x9F, 0x00},          // one third of patterns and colours for all
        {"bitmap_shared_colours", 0x80, 0x03}, // eight patterns and their colours a third
        {nullptr, 0xFF, 0x03},                 // the whole tables
        {nullptr, 0xBF, 0x01},                 // two thirds' worth
        {nullptr, 0x87, 0x02},                 // 64 patterns in the third of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "R3 " << int(c.r3) << ", R4 " << int(c.r4));
        vdp->Reset();
        ASSERT_NO_FATAL_FAILURE(RunProgram(vdp.get(), "bitmap_masks", {{"REGS", 3, c.r3}, {"REGS", 4, c.r4}}));
        Frame();
        if (c.golden)
            ExpectPicture(c.golden);

        const uint8_t* v = vdp->vram;
        const uint8_t* names = v + (vdp->registers[2] & 0x0F) * 0x400;
        int patterns = (c.r4 & 0x04) ? 0x2000 : 0, patternMask = (c.r4 & 0x03) << 11 | (c.r3 & 0x1F) << 6 | 0x3F;
        int colours = (c.r3 & 0x80) ? 0x2000 : 0, colourMask = (c.r3 & 0x7F) << 6 | 0x3F;
        int backdrop = vdp->registers[7] & 0x0F;
        int wrongCells = 0;
        for (int j = 0; j < 768; ++j) {
            bool wrong = false;
            for (int r = 0; r < 8; ++r) {
                int offset = ((j >> 8) * 256 + names[j]) * 8 + r;
                uint8_t bits = v[patterns + (offset & patternMask)];
                uint8_t colour = v[colours + (offset & colourMask)];
                for (int p = 0; p < 8; ++p) {
                    int index = (bits & (0x80 >> p)) ? colour >> 4 : colour & 0x0F;
                    uint16_t expected = Rgb(index ? index : backdrop);
                    wrong |= Pixel16(Layer(), 8 * (j & 31) + p, 8 * (j >> 5) + r) != expected;
                }
            }
            wrongCells += wrong;
        }
        EXPECT_EQ(wrongCells, 0);
        // Sprites 0 and 1 overlap, sprite 0 on top across the thirds' border.
        EXPECT_EQ(vdp->ReadStatus() & 0x60, 0x20);
        EXPECT_EQ(Pixel16(emu_surface, 108, 64), Rgb(15));
        EXPECT_EQ(Pixel16(emu_surface, 124, 76), Rgb(6));
        EXPECT_EQ(Pixel16(emu_surface, 208, 158), Rgb(11));
    }
}

// In bitmap mode one pattern or colour byte may belong to several patterns
// of the screen; a write redraws every cell that shows one of them.
TEST_F(Render, MaskedBitmapWriteRedrawsEveryCellSharingIt)
{
    struct Case {
        const char* what;
        uint8_t r3, r4;
        uint16_t address;
        int cells;
    };
    const Case cases[] = {
        {"a pattern byte of the whole table", 0xFF, 0x03, 8 * 5 + 2, 1},
        {"a pattern byte every third shares", 0x9F, 0x00, 8 * 5 + 2, 3},
        {"past the shared patterns", 0x9F, 0x00, 0x0800, 0},
        {"a colour byte every third shares", 0x9F, 0x00, 0x2000 + 8 * 5, 3},
        {"a colour byte of every eighth pattern", 0x80, 0x03, 0x2000 + 8 * 3 + 1, 96},
        {"a pattern byte of every eighth pattern of a third", 0x80, 0x03, 8 * 3 + 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vdp->Reset();
        Regs({0x02, kGraphicsR1, 0x06, c.r3, c.r4, 0x36, 0x07, 0x04});
        Vram(0x1B00, {0xD0});
        std::vector<uint8_t> names(768);
        for (int j = 0; j < 768; ++j)
            names[j] = uint8_t(j);
        Vram(0x1800, names);
        Frame();
        Scribble(Layer());
        Vram(c.address, {0x5A});
        Frame();
        EXPECT_EQ(RedrawnCells(Layer()), c.cells);
        EXPECT_EQ(CountNotScribbled(Layer()), 64 * c.cells);
    }
}

// Random sprite tables of every size against the rules, pixel by pixel: the
// lines a sprite covers wrap from the bottom of the frame, the fifth on a
// line is hidden, the early clock moves a sprite 32 pixels left, the
// screen's edges cut it; a collision is two set pixels of sprites drawn on
// the same line (a sprite at Y 224-239 meets none on its wrapped lines), and
// the status holds the first line's fifth sprite or the last one scanned.
TEST_F(Render, RandomSpritesFollowThePixelRules)
{
    struct Expected {
        uint16_t pixels[EMU_HEIGHT][EMU_WIDTH];
        uint8_t status;
    };
    std::mt19937 random(99);
    auto below = [&random](int n) { return int(random() % unsigned(n)); };
    auto expected = std::make_unique<Expected>();
    for (int scene = 0; scene < 300; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const uint8_t r1 = uint8_t(kGraphicsR1 | below(4));
        GraphicsMode(r1, 0x11);
        std::vector<uint8_t> patterns(2048);
        for (uint8_t& b : patterns)
            b = below(3) ? uint8_t(random()) : 0;
        Vram(kSpritePatterns, patterns);
        Frame();
        for (int y = 0; y < EMU_HEIGHT; ++y)
            for (int x = 0; x < EMU_WIDTH; ++x)
                expected->pixels[y][x] = Pixel16(emu_surface, x, y);

        // Crowded scenes collide and overflow lines, spread ones do not.
        const int spread = below(2) ? 256 : 48;
        std::vector<uint8_t> table(128);
        for (int i = 0; i < 32; ++i) {
            uint8_t* e = &table[4 * i];
            int y = below(8) ? 60 + below(spread) : 180 + below(76);
            e[0] = uint8_t(y == 0xD0 ? 0xD1 : y);
            e[1] = uint8_t(below(8) ? 80 + below(spread) : below(256));
            e[2] = uint8_t(random());
            e[3] = uint8_t((below(4) ? 0 : 0x80) | below(16));
        }
        const int listed = below(33);
        if (listed < 32)
            table[4 * listed] = 0xD0;
        Vram(kSpriteAttrs, table);
        vdp->ReadStatus();
        Frame();

        const int size = 8 * ((r1 & 0x02) ? 2 : 1) * ((r1 & 0x01) ? 2 : 1);
        const int m = (r1 & 0x01) ? 2 : 1;
        auto bit = [&](int i, int row, int column) {
            int q = row / m, p = column / m;
            int n = (table[4 * i + 2] + (q >> 3) + (p >> 3) * 2) & 0xFF;
            return (patterns[8 * n + (q & 7)] >> (7 - (p & 7))) & 1;
        };
        auto leftOf = [&](int i) { return table[4 * i + 1] - ((table[4 * i + 3] & 0x80) ? 32 : 0); };
        // Which sprites are drawn on each line of the frame.
        bool drawn[32][256] = {};
        int onLine[256] = {};
        int fifthLine = -1, fifthNumber = std::min(listed, 31);
        for (int i = 0; i < listed; ++i) {
            int y = table[4 * i];
            if (y >= 192 && y <= 223)
                continue;
            for (int row = 0; row < size; ++row) {
                int line = (y + 1 + row) & 0xFF;
                drawn[i][line] = onLine[line]++ < 4;
                if (onLine[line] == 5 && line < EMU_HEIGHT && (fifthLine < 0 || line < fifthLine)) {
                    fifthLine = line;
                    fifthNumber = i;
                }
            }
        }
        bool collision = false;
        int owner[EMU_HEIGHT][EMU_WIDTH];
        std::fill(&owner[0][0], &owner[0][0] + EMU_HEIGHT * EMU_WIDTH, -1);
        for (int i = listed - 1; i >= 0; --i) {
            int y = table[4 * i];
            for (int row = 0; row < size; ++row) {
                int line = (y + 1 + row) & 0xFF;
                if (line >= EMU_HEIGHT || !drawn[i][line])
                    continue;
                for (int column = 0; column < size; ++column) {
                    int x = leftOf(i) + column;
                    if (x < 0 || x >= EMU_WIDTH || !bit(i, row, column))
                        continue;
                    if (table[4 * i + 3] & 0x0F)
                        expected->pixels[line][x] = Colour(table[4 * i + 3] & 0x0F);
                    // Collisions count on the lines below the sprite's top
                    // only, the top taken as negative from Y 240 on.
                    bool unwrapped = y < 240 ? y + 1 + row < 256 : y + 1 + row >= 256;
                    if (unwrapped && owner[line][x] >= 0)
                        collision = true;
                    if (unwrapped)
                        owner[line][x] = i;
                }
            }
        }
        expected->status = uint8_t(0x80 | (collision ? 0x20 : 0) | (fifthLine >= 0 ? 0x40 : 0) | fifthNumber);

        EXPECT_EQ(vdp->ReadStatus(), expected->status);
        int wrong = 0;
        for (int y = 0; y < EMU_HEIGHT; ++y)
            for (int x = 0; x < EMU_WIDTH; ++x)
                wrong += Pixel16(emu_surface, x, y) != expected->pixels[y][x];
        ASSERT_EQ(wrong, 0);
    }
}

}  // namespace
