// The frame presenter: the picture centred or stretched onto the display,
// frame skipping, the frame counter, the screenshot countdown and the speed
// limiter, all on the virtual clock.
#include "host/present_frame.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>

#include "render_fixture.h"
#include "support/failure_message.h"
#include "support/scratch_dir.h"

namespace {

class Present : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        ShowPositions();
    }

    // Every console pixel shows its position: x in the high byte, y in the
    // low byte.
    static void ShowPositions()
    {
        for (int y = 0; y < EMU_HEIGHT; ++y)
            for (int x = 0; x < EMU_WIDTH; ++x)
                Pixel16(emu_surface, x, y) = uint16_t(x << 8 | y);
    }

    static uint16_t Source(int x, int y) { return uint16_t(x << 8 | y); }
    static uint16_t Shown(int x, int y) { return Pixel16(screen, x, y); }

    // Presents `count` frames, each with a new pixel in the picture; a string
    // of 'P' (presented) and '.' (skipped).
    std::string PresentFrames(int count)
    {
        std::string shown;
        for (int i = 0; i < count; ++i) {
            ++Pixel16(emu_surface, 100, 100);
            PictureLinesWritten(100, 1);
            Scribble(screen);
            PresentFrame();
            shown += CountScribbled(screen) == SCREEN_WIDTH * SCREEN_HEIGHT ? '.' : 'P';
        }
        return shown;
    }
};

TEST(AverageRGB565, HalvesEachChannelWithoutCarries)
{
    struct Case {
        uint16_t a, b, average;
    };
    const Case cases[] = {
        {0xFFFF, 0xFFFF, 0xFFFF},
        {0x0000, 0xFFFF, 0x7BEF},  // 15, 31, 15: each channel rounds down
        {0xF800, 0x001F, 0x780F},  // red and blue: half of each, nothing spills over
        {0x07E0, 0x0000, 0x03E0},
        {0x0821, 0x0821, 0x0821},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AverageRGB565(c.a, c.b), c.average) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(AverageRGB565(c.b, c.a), c.average);
    }
}

TEST_F(Present, NormalModeCentresThePicture)
{
    Scribble(screen);
    PresentFrame();
    EXPECT_EQ(Shown(32, 24), Source(0, 0));
    EXPECT_EQ(Shown(32 + 255, 24 + 191), Source(255, 191));
    EXPECT_EQ(Shown(100, 150), Source(68, 126));
    // The border keeps what it showed.
    EXPECT_EQ(CountScribbled(screen), SCREEN_WIDTH * SCREEN_HEIGHT - EMU_WIDTH * EMU_HEIGHT);
    EXPECT_EQ(Shown(31, 24), kScribble);
    EXPECT_EQ(Shown(32, 23), kScribble);
    EXPECT_EQ(Shown(288, 215), kScribble);
}

TEST_F(Present, FitModeStretchesToTheWholeDisplay)
{
    shell_settings.screen_fit = 1;
    PresentFrame();
    // Every fifth line repeats the one before: source line 3 on lines 3 and 4.
    const int lines[][2] = {{0, 0}, {3, 3}, {4, 3}, {5, 4}, {8, 7}, {9, 7}, {234, 187}, {238, 191}, {239, 191}};
    // Every four pixels a, b, c, d become a, avg(a, b), b, c, d.
    for (const auto& line : lines) {
        SCOPED_TRACE(testing::Message() << "display line " << line[0]);
        int y = line[0], source = line[1];
        for (int group : {0, 1, 63}) {
            int x = 5 * group, a = 4 * group;
            EXPECT_EQ(Shown(x, y), Source(a, source));
            EXPECT_EQ(Shown(x + 1, y), AverageRGB565(Source(a, source), Source(a + 1, source)));
            EXPECT_EQ(Shown(x + 2, y), Source(a + 1, source));
            EXPECT_EQ(Shown(x + 3, y), Source(a + 2, source));
            EXPECT_EQ(Shown(x + 4, y), Source(a + 3, source));
        }
    }
}

TEST_F(Present, SkipsFramesBetweenPresentedOnes)
{
    shell_settings.frames_to_skip = 2;
    EXPECT_EQ(PresentFrames(9), "P..P..P..");
    shell_settings.frames_to_skip = 0;
    EXPECT_EQ(PresentFrames(3), "PPP");
}

// "auto": a frame that took more than its 60th of a second (16 ms, 2 ms of
// slack) lets the next one go undrawn, at most four in a row; frames on time
// and a long pause skip nothing. The counter tells the skipped frames of
// each second.
TEST_F(Present, AutoSkipsAfterALateFrame)
{
    shell_settings.frames_to_skip = SKIP_FRAME_AUTO;
    shell_settings.show_fps = 1;
    auto framesTaking = [this](int ms, int count) {
        std::string shown;
        for (int i = 0; i < count; ++i) {
            advance_virtual_clock(uint32_t(ms));
            shown += PresentFrames(1);
        }
        return shown;
    };
    EXPECT_EQ(framesTaking(16, 6), "PPPPPP");
    EXPECT_EQ(framesTaking(18, 3), "PPP");
    EXPECT_EQ(framesTaking(30, 11), "P....P....P");
    EXPECT_EQ(framesTaking(10, 1) + framesTaking(30, 1) + framesTaking(10, 3), ".P.PP");
    EXPECT_EQ(framesTaking(500, 1) + framesTaking(16, 2), "PPP");
    framesTaking(16, 70);
    EXPECT_EQ(shell_settings.measured_skipped_frames, 0);
    framesTaking(40, 50);  // 25 frames a second, four in five of them skipped
    EXPECT_EQ(shell_settings.measured_skipped_frames, 20);
    EXPECT_EQ(shell_settings.measured_frame_rate, 25);
}

// Of the lines the renderer wrote, only what changed reaches the display (in
// fit mode, the ten display pixels of each changed piece of eight), and an
// unchanged frame not even a flip; whatever else flipped the display, a
// forced frame or another render mode brings the whole picture back.
TEST_F(Present, OnlyWhatChangedIsShownAgain)
{
    auto present = [this](bool flippedByOthers) {
        if (flippedByOthers)
            flip_screen();
        Scribble(screen);
        unsigned flips = screen_flips;
        PresentFrame();
        int lines = 0;  // display lines drawn on
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            lines += CountScribbled(screen, 0, y, SCREEN_WIDTH, 1) != SCREEN_WIDTH;
        return std::make_pair(lines, screen_flips - flips);
    };
    for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "render mode " << mode);
        shell_settings.screen_fit = mode;
        const int whole = mode ? SCREEN_HEIGHT : EMU_HEIGHT;
        EXPECT_EQ(present(false), std::make_pair(whole, 1u)) << "the mode changed";
        EXPECT_EQ(present(false), std::make_pair(0, 0u)) << "nothing written";
        PictureLinesWritten(0, EMU_HEIGHT);
        EXPECT_EQ(present(false), std::make_pair(0, 0u)) << "written as it was";
        Pixel16(emu_surface, 7, 3) ^= 1;  // in fit mode, source line 3 shows on lines 3 and 4
        PictureLinesWritten(3, 1);
        EXPECT_EQ(present(false), std::make_pair(mode ? 2 : 1, 1u));
        EXPECT_EQ(Shown(mode ? 9 : 39, mode ? 4 : 27), Source(7, 3) ^ 1);
        if (mode) {
            EXPECT_EQ(CountScribbled(screen), SCREEN_WIDTH * SCREEN_HEIGHT - 2 * 10) << "pixels 0-7 of line 3";
        }
        EXPECT_EQ(present(true), std::make_pair(whole, 1u)) << "the menu drew";
        PresentWholeFrame();
        EXPECT_EQ(present(false), std::make_pair(whole, 1u)) << "forced";
        Pixel16(emu_surface, 7, 3) ^= 1;
        PictureLinesWritten(3, 1);
    }
}

// Of a line, only the named columns of cells are looked at.
TEST_F(Present, OnlyTheNamedColumnsOfALineAreLookedAt)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "render mode " << mode);
        shell_settings.screen_fit = mode;
        PresentFrame();
        Scribble(screen);
        for (int x : {8, 17, 200, 255})
            Pixel16(emu_surface, x, 50) ^= 1;
        PictureCellColumnsWritten(50, 1u << 1 | 1u << 2 | 1u << 31);
        PresentFrame();
        // Pixels 8-23 and 248-255: three pieces of eight, shown as 8 or 10.
        EXPECT_EQ(CountScribbled(screen), SCREEN_WIDTH * SCREEN_HEIGHT - 3 * (mode ? 10 : 8));
        EXPECT_EQ(Shown(mode ? 319 : 287, mode ? 62 : 74), Source(255, 50) ^ 1);
        EXPECT_EQ(Shown(mode ? 250 : 232, mode ? 62 : 74), kScribble) << "column 25 was not named";
        for (int x : {8, 17, 200, 255})
            Pixel16(emu_surface, x, 50) ^= 1;
    }
}

// On a scaled window only the display lines from the first to the last one
// that changed are flipped.
TEST_F(Present, OnlyTheChangedLinesAreFlipped)
{
    struct sScale {
        sScale() { screen_scale = 2; }
        ~sScale() { screen_scale = 1; }
    } scaled;
    ASSERT_TRUE(screen_init());
    ShowPositions();
    SDL_Surface* display = SDL_GetVideoSurface();
    ASSERT_EQ(display->w, 2 * SCREEN_WIDTH);
    shell_settings.screen_fit = 1;
    PresentFrame();
    SDL_FillRect(display, nullptr, kScribble);
    Pixel16(emu_surface, 7, 3) ^= 1;    // display lines 3 and 4
    Pixel16(emu_surface, 100, 50) ^= 1; // display line 62
    PictureLinesWritten(0, 60);
    PresentFrame();
    for (int y = 0; y < display->h; ++y)
        EXPECT_EQ(CountScribbled(display, 0, y, display->w, 1) == 0, y >= 2 * 3 && y < 2 * 63) << "row " << y;
}

TEST_F(Present, NothingWhileTheMenuRuns)
{
    shell_settings.menu_active = true;
    shell_settings.speed_limit_fps = 50;
    shell_settings.show_fps = 1;
    EXPECT_EQ(PresentFrames(3), "...");
    EXPECT_EQ(host_ticks(), 1000u);
}

// With the limit at N frames per second, 150 frames take 150 / N seconds on
// the host clock (at 60, 16 or 17 ms each, not 16) and the counter sees N of
// them in each second, skipped or not.
TEST_F(Present, LimiterAndCounterRunOnEveryFrame)
{
    shell_settings.show_fps = 1;
    for (int limit : {50, 60, 30}) {
        for (int skip : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "limit " << limit << ", psp_skip_max_frame " << skip);
            shell_settings.speed_limit_fps = limit;
            shell_settings.frames_to_skip = skip;
            shell_settings.measured_frame_rate = 0;
            PresentFrame();
            uint32_t start = host_ticks();
            PresentFrames(150);
            EXPECT_EQ(host_ticks() - start, 150u * 1000u / uint32_t(limit));
            EXPECT_EQ(shell_settings.measured_frame_rate, limit);
        }
    }
}

// A frame that comes late is not waited for; the frames after it are paced
// from its time.
TEST_F(Present, LimiterDoesNotMakeUpForAStall)
{
    shell_settings.speed_limit_fps = 50;
    PresentFrame();
    PresentFrame();
    uint32_t before = host_ticks();
    advance_virtual_clock(500);
    PresentFrame();
    EXPECT_EQ(host_ticks(), before + 500);
    PresentFrame();
    EXPECT_EQ(host_ticks(), before + 520);
}

TEST_F(Present, CounterIsDrawnInTheCorner)
{
    shell_settings.show_fps = 1;
    shell_settings.applied_clock = 200;
    shell_settings.measured_frame_rate = 50;
    Scribble(screen);
    PresentFrame();
    SDL_Surface* shown = SDL_ConvertSurface(screen, screen->format, SDL_SWSURFACE);
    ASSERT_NE(shown, nullptr);

    Scribble(screen);
    draw_text_fg_bg(0, 0, "200  50", 0xFFFF, 0);
    int differing = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 7 * 6; ++x)
            differing += Pixel16(shown, x, y) != Pixel16(screen, x, y);
    SDL_FreeSurface(shown);
    EXPECT_EQ(differing, 0);
}

// The counter is drawn again over whatever a frame put under it, and when
// its text changes; a frame that changes neither is not flipped.
TEST_F(Present, CounterIsKeptOverWhatChanges)
{
    constexpr int kCounterWidth = 7 * 6, kCounterHeight = 10;
    shell_settings.screen_fit = 1;
    shell_settings.show_fps = 1;
    shell_settings.measured_frame_rate = 50;
    PresentFrame();
    // The counter as it should show, drawn on its own.
    auto counterShows = [this](const char* text) {
        SDL_Surface* shown = SDL_ConvertSurface(screen, screen->format, SDL_SWSURFACE);
        draw_text_fg_bg(0, 0, text, 0xFFFF, 0);
        int differing = 0;
        for (int y = 0; y < kCounterHeight; ++y)
            for (int x = 0; x < kCounterWidth; ++x)
                differing += Pixel16(shown, x, y) != Pixel16(screen, x, y);
        SDL_BlitSurface(shown, nullptr, screen, nullptr);
        SDL_FreeSurface(shown);
        return differing == 0;
    };
    struct Case {
        const char* what;
        int changedLine;  // -1: none
        int frameRate;
        unsigned flips;
        int drawn;  // display pixels drawn on
    };
    const Case cases[] = {
        {"nothing changed", -1, 50, 0, 0},
        {"a piece under the counter", 3, 50, 1, kCounterWidth * kCounterHeight},
        {"a piece elsewhere", 100, 50, 1, 10 + kCounterWidth * kCounterHeight},
        {"the counter's text", -1, 51, 1, kCounterWidth * kCounterHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.changedLine >= 0) {
            Pixel16(emu_surface, 2, c.changedLine) ^= 1;
            PictureLinesWritten(c.changedLine, 1);
        }
        shell_settings.measured_frame_rate = c.frameRate;
        Scribble(screen);
        unsigned flips = screen_flips;
        PresentFrame();
        EXPECT_EQ(screen_flips - flips, c.flips);
        if (c.flips) {
            char text[16];
            std::snprintf(text, sizeof text, "200 %3d", c.frameRate);
            EXPECT_TRUE(counterShows(text));
        }
        EXPECT_EQ(SCREEN_WIDTH * SCREEN_HEIGHT - CountScribbled(screen), c.drawn);
    }
}

TEST_F(Present, KeyboardIsDrawnWhileOpen)
{
    static int placedX, placedY, renderedWith, renders;
    placedX = placedY = renderedWith = renders = 0;
    keyboard_overlay.place = [](int dx, int dy) {
        placedX = dx;
        placedY = dy;
    };
    keyboard_overlay.render = [](int transparent) {
        renderedWith = transparent;
        ++renders;
    };
    shell_settings.keyboard_see_through = 1;
    PresentFrame();
    EXPECT_EQ(renders, 0);
    keyboard_overlay.open = true;
    PresentFrame();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(placedX, -50);
    EXPECT_EQ(placedY, -50);
    EXPECT_EQ(renderedWith, 1);
}

// A keyboard that says where it draws is drawn again only when what is
// under it changed (over the picture put there again) or it changed itself.
// This one lets the picture show through: it inverts bits of what it covers.
TEST_F(Present, KeyboardIsDrawnAgainOnlyOverAChange)
{
    static constexpr int kX = 120, kY = 40, kSize = 150;
    static bool looksDifferent;
    static int renders;
    keyboard_overlay.place = [](int, int) {};
    keyboard_overlay.render = [](int) {
        ++renders;
        looksDifferent = false;
        for (int y = kY; y < kY + kSize; ++y)
            for (int x = kX; x < kX + kSize; ++x)
                Pixel16(screen, x, y) ^= 0x5555;
    };
    keyboard_overlay.area = [](int* x, int* y, int* w, int* h) {
        *x = kX;
        *y = kY;
        *w = *h = kSize;
    };
    keyboard_overlay.changed = [] { return looksDifferent; };
    // The display pixels that show something else than the picture with
    // the keyboard over it.
    auto wrong = [](int mode) {
        int n = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x) {
                uint16_t expected;
                if (mode == 0) {
                    if (x < 32 || x >= 288 || y < 24 || y >= 216)
                        continue;
                    expected = Pixel16(emu_surface, x - 32, y - 24);
                } else {
                    int sy = 4 * (y / 5) + std::min(y % 5, 3), g = x / 5, r = x % 5;
                    auto at = [&](int k) { return Pixel16(emu_surface, 4 * g + k, sy); };
                    expected = r == 0 ? at(0) : r == 1 ? AverageRGB565(at(0), at(1)) : at(r - 1);
                }
                if (x >= kX && x < kX + kSize && y >= kY && y < kY + kSize)
                    expected ^= 0x5555;
                n += Pixel16(screen, x, y) != expected;
            }
        return n;
    };
    struct Case {
        const char* what;
        int x, y;  // a source pixel changed, or x < 0
        bool keyboardChanged;
        int renders;
        unsigned flips;
    };
    const Case cases[] = {
        {"nothing changed", -1, 0, false, 0, 0},
        {"a piece beside it", 10, 150, false, 0, 1},
        {"a piece under it", 130, 60, false, 1, 1},
        {"the keyboard itself", -1, 0, true, 1, 1},
    };
    for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "render mode " << mode);
        shell_settings.screen_fit = mode;
        keyboard_overlay.open = true;
        renders = 0;
        PresentFrame();
        EXPECT_EQ(renders, 1) << "opened: over the whole picture";
        EXPECT_EQ(wrong(mode), 0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.x >= 0) {
                Pixel16(emu_surface, c.x, c.y) ^= 0x0100;
                PictureLinesWritten(c.y, 1);
            }
            looksDifferent = c.keyboardChanged;
            renders = 0;
            unsigned flips = screen_flips;
            PresentFrame();
            EXPECT_EQ(renders, c.renders);
            EXPECT_EQ(screen_flips - flips, c.flips);
            EXPECT_EQ(wrong(mode), 0);
        }
        keyboard_overlay.open = false;
    }
}

// The renderer and the presenter together, frame after frame, as sprites
// move over tiles, wrap, leave the screen and change size: the display
// always shows the picture as a whole frame would, and the picture is what
// a forced frame puts together from scratch.
class PresentRendered : public RenderTest {
protected:
    static constexpr uint16_t kSpriteAttrs = 0x0300, kColours = 0x0380, kPatterns = 0x0800;

    void TileScene()
    {
        Regs({0x00, 0xC2, 0x00, uint8_t(kColours / 0x40), uint8_t(kPatterns / 0x800), uint8_t(kSpriteAttrs / 0x80),
              uint8_t(kPatterns / 0x800), 0x04});
        std::vector<uint8_t> names(768), patterns(2048), colours(32);
        for (int j = 0; j < 768; ++j)
            names[j] = uint8_t((j * 7 + j / 32) & 0xFF);
        for (int n = 0; n < 2048; ++n)
            patterns[n] = uint8_t(n * 37 + (n >> 3));
        for (int c = 0; c < 32; ++c)
            colours[c] = uint8_t((2 + c % 14) << 4 | (c & 1 ? 0 : 1 + c % 15));
        Vram(0x0000, names);
        Vram(kPatterns, patterns);
        Vram(kColours, colours);
    }

    // Sprite i at step n: all over the screen, some by the early clock, each
    // with a pattern that is not a plain block.
    void PlaceSprites(int n)
    {
        std::vector<uint8_t> attrs;
        const int count = n % 7 == 6 ? 3 : 6;  // now and then the list ends early
        for (int i = 0; i < count; ++i) {
            int y = (n * (5 + 3 * i) + 41 * i) % 230;  // 192-229 is off the screen, 208 too
            if (y == 0xD0)
                ++y;
            int x = (n * (3 + 7 * i) + 50 * i) & 0xFF;
            attrs.insert(attrs.end(), {uint8_t(y - 17), uint8_t(x), uint8_t(i * 4), uint8_t((i & 1) << 7 | (i + 9))});
        }
        attrs.push_back(0xD0);
        Vram(kSpriteAttrs, attrs);
        Reg(1, uint8_t(0xC2 | ((n / 5) & 1)));  // magnified in turns
    }

    // The display shows `emu_surface` as a whole frame of the render mode
    // would; the number of display pixels that do not.
    int MisplacedPixels(int mode)
    {
        int wrong = 0;
        for (int y = 0; y < EMU_HEIGHT; ++y) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(emu_surface->pixels) +
                                                                   y * emu_surface->pitch);
            if (mode == 0) {
                for (int x = 0; x < EMU_WIDTH; ++x)
                    wrong += Pixel16(screen, 32 + x, 24 + y) != in[x];
                continue;
            }
            for (int line : {5 * (y / 4) + y % 4, y % 4 == 3 ? 5 * (y / 4) + 4 : -1}) {
                if (line < 0)
                    continue;
                for (int g = 0; g < EMU_WIDTH / 4; ++g) {
                    const uint16_t* a = in + 4 * g;
                    const uint16_t expected[5] = {a[0], AverageRGB565(a[0], a[1]), a[1], a[2], a[3]};
                    for (int k = 0; k < 5; ++k)
                        wrong += Pixel16(screen, 5 * g + k, line) != expected[k];
                }
            }
        }
        return wrong;
    }

    std::vector<uint16_t> Pixels(SDL_Surface* s)
    {
        std::vector<uint16_t> pixels;
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x)
                pixels.push_back(Pixel16(s, x, y));
        return pixels;
    }
};

TEST_F(PresentRendered, WhatChangedIsAllThatChanges)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "render mode " << mode);
        shell_settings.screen_fit = mode;
        TileScene();
        for (int n = 0; n < 40; ++n) {
            PlaceSprites(n);
            if (n == 20)
                Vram(uint16_t(32 * 9 + 5), {0x11, 0x12, 0x13});  // a few tiles change too
            Frame();
            ASSERT_EQ(MisplacedPixels(mode), 0) << "frame " << n;
        }
        std::vector<uint16_t> picture = Pixels(emu_surface), display = Pixels(screen);
        vdp->Refresh(true);
        EXPECT_TRUE(picture == Pixels(emu_surface));
        EXPECT_TRUE(display == Pixels(screen));
    }
}

TEST_F(Present, ScreenshotAfterItsCountdown)
{
    make_game_dirs();
    shell_settings.screenshot_countdown = 3;
    const std::filesystem::path shot = m_home / "scr" / "screenshot_0.png";
    PresentFrames(2);
    EXPECT_FALSE(std::filesystem::exists(shot));
    PresentFrames(1);
    EXPECT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(shell_settings.screenshot_countdown, 0);
    PresentFrames(3);
    EXPECT_FALSE(std::filesystem::exists(m_home / "scr" / "screenshot_1.png"));
}

// A screenshot that cannot be written (a full card) says so over the
// picture, and the next frame is the console's again.
TEST_F(Present, AScreenshotThatCannotBeWrittenSaysSo)
{
    make_game_dirs();
    PresentFrames(1);
    clear_screen(0);
    shell_settings.screenshot_countdown = 1;
    {
        cFileSizeLimit full_disk(16);
        PresentFrames(1);
    }
    EXPECT_FALSE(std::filesystem::exists(m_home / "scr" / "screenshot_0.png"));
    EXPECT_TRUE(ShowsFailure("Can't save file !"));
}

}  // namespace
