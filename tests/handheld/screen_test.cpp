#include "handheld/screen.h"

#include "handheld/font_6x10.h"
#include "handheld/png_file.h"
#include "support/golden_picture.h"
#include "support/shell_fixture.h"

namespace {

class Screen : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(screen_init());
        current_background = nullptr;
    }

    static uint16_t pixel(int x, int y)
    {
        return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch)[x];
    }

    static int count_pixels(uint16_t colour)
    {
        int n = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                n += pixel(x, y) == colour;
        return n;
    }

    // Whether the screen shows glyph `code` with its top left corner at (x, y)
    // in `colour` on black.
    static bool shows_glyph(int x, int y, uint8_t code, uint16_t colour)
    {
        for (int r = 0; r < FONT_GLYPH_HEIGHT; ++r)
            for (int k = 0; k < FONT_GLYPH_WIDTH; ++k) {
                bool set = (font_6x10[FONT_GLYPH_HEIGHT * code + r] >> (5 - k)) & 1;
                if (pixel(x + k, y + r) != (set ? colour : 0))
                    return false;
            }
        return true;
    }
};

TEST_F(Screen, SurfacesHaveTheirSizesAndFormat)
{
    EXPECT_EQ(screen->w, SCREEN_WIDTH);
    EXPECT_EQ(screen->h, SCREEN_HEIGHT);
    EXPECT_EQ(screen->format->BitsPerPixel, 16);
    EXPECT_EQ(emu_surface->w, EMU_WIDTH);
    EXPECT_EQ(emu_surface->h, EMU_HEIGHT);
    EXPECT_EQ(emu_surface->format->Rmask, screen->format->Rmask);
    for (SDL_Surface* t : slot_thumbnails) {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->w, THUMBNAIL_WIDTH);
        EXPECT_EQ(t->h, THUMBNAIL_HEIGHT);
    }
    ASSERT_NE(preview_thumbnail, nullptr);
    EXPECT_EQ(map_rgb(255, 0, 0), 0xF800);
    EXPECT_EQ(map_rgb(0, 255, 0), 0x07E0);
    EXPECT_EQ(map_rgb(255, 255, 255), 0xFFFF);
}

TEST_F(Screen, FillRectIncludesBothEnds)
{
    clear_screen(0);
    fill_rect(10, 20, 0, 0, 0xFFFF);
    EXPECT_EQ(count_pixels(0xFFFF), 1);
    EXPECT_EQ(pixel(10, 20), 0xFFFF);

    clear_screen(0);
    fill_rect(5, 5, 0, 10, 0x1234);  // the text cursor: one column, 11 rows
    EXPECT_EQ(count_pixels(0x1234), 11);

    clear_screen(0);
    fill_rect(310, 230, 50, 50, 0x1234);  // clipped at the edges
    EXPECT_EQ(count_pixels(0x1234), 10 * 10);
    fill_rect(-5, -5, 5, 5, 0x4321);
    EXPECT_EQ(count_pixels(0x4321), 1);
    fill_rect(0, 0, -1, 3, 0x5555);
    EXPECT_EQ(count_pixels(0x5555), 0);
}

TEST_F(Screen, TextWrapsToItsStartingColumn)
{
    clear_screen(0);
    current_background = nullptr;
    draw_text(300, 50, "ABCD", 0xFFFF);
    EXPECT_TRUE(shows_glyph(300, 50, 'A', 0xFFFF));
    EXPECT_TRUE(shows_glyph(306, 50, 'B', 0xFFFF));
    EXPECT_TRUE(shows_glyph(312, 50, 'C', 0xFFFF));
    EXPECT_TRUE(shows_glyph(300, 60, 'D', 0xFFFF));
}

TEST_F(Screen, TextStopsNearTheBottomAndStaysOnScreen)
{
    clear_screen(0);
    draw_text(0, 224, std::string(200, 'H').c_str(), 0xFFFF);
    // 53 glyphs fill the line at y 224; the wrap reaches y 234 and stops.
    EXPECT_TRUE(shows_glyph(0, 224, 'H', 0xFFFF));
    EXPECT_TRUE(shows_glyph(312, 224, 'H', 0xFFFF));
    int below = 0;
    for (int y = 234; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            below += pixel(x, y) != 0;
    EXPECT_EQ(below, 0);

    // The first glyph is always drawn, cut at the screen's edges.
    clear_screen(0);
    draw_text(316, 233, "HH", 0xFFFF);
    EXPECT_EQ(pixel(316, 234), 0xFFFF);
    EXPECT_EQ(count_pixels(0xFFFF), 5 + 4);  // rows 1-6: the left stroke, and the bar of row 4
}

TEST_F(Screen, Latin1PairsDrawOneGlyph)
{
    EXPECT_EQ(decode_latin1_pair(0xC3, 0xA9), 0xE9);
    EXPECT_EQ(decode_latin1_pair(0xC2, 0xB0), 0xB0);
    EXPECT_EQ(decode_latin1_pair(0xC3, 0x80), 0xC0);
    EXPECT_EQ(decode_latin1_pair(0xC4, 0x80), 0);

    clear_screen(0);
    draw_text(10, 10, "\xC3\xA9x", 0xFFFF);
    EXPECT_TRUE(shows_glyph(10, 10, 0xE9, 0xFFFF));
    EXPECT_TRUE(shows_glyph(16, 10, 'x', 0xFFFF));

    clear_screen(0);
    draw_text(10, 10, "\xC3", 0xFFFF);  // a lone lead byte is its own glyph
    EXPECT_TRUE(shows_glyph(10, 10, 0xC3, 0xFFFF));
    EXPECT_EQ(pixel(16 + 2, 10 + 4), 0);
}

// Every glyph of the font beside its code, for the eye to check against the
// character: 16 a row, codes 0x20 to 0xFF, each twice as wide on grey,
// then as the menus draw it. The dots of ".", ":" and ";" are dots, not crosses.
TEST_F(Screen, EveryGlyphInAPicture)
{
    clear_screen(0);
    const uint16_t white = map_rgb(255, 255, 255), grey = map_rgb(96, 96, 96);
    for (int code = 0x20; code < 0x100; ++code) {
        const int column = code % 16, row = code / 16 - 2;
        const int x = 8 + 19 * column, y = 2 + 17 * row;
        for (int r = 0; r < FONT_GLYPH_HEIGHT; ++r)
            for (int k = 0; k < FONT_GLYPH_WIDTH; ++k)
                fill_rect(x + 2 * k, y + r, 2, 1,
                          (font_6x10[FONT_GLYPH_HEIGHT * code + r] >> (5 - k)) & 1 ? white : grey);
        draw_glyph(x + 13, y, white, 0, uint8_t(code), true, false);
    }
    const std::string file = path("glyphs.png");
    ASSERT_TRUE(png_save(screen, file.c_str()));
    ExpectGoldenPicture(file, "font_6x10_glyphs", path(""));

    for (uint8_t dot : {'.', ':'}) {
        int set = 0;
        for (int r = 0; r < FONT_GLYPH_HEIGHT; ++r)
            set += __builtin_popcount(font_6x10[FONT_GLYPH_HEIGHT * dot + r]);
        EXPECT_EQ(set, dot == '.' ? 4 : 8) << dot;
    }
}

TEST_F(Screen, GlyphSwitchesChooseThePixelsDrawn)
{
    const uint16_t fg = 0xF800, bg = 0x001F, old = 0x0420;
    struct {
        bool set, clear;
        uint16_t on_set, on_clear;
    } cases[] = {
        {true, true, fg, bg}, {true, false, fg, old}, {false, true, old, bg}, {false, false, old, old}};
    // Row 3 of "A" is 0x22: column 0 set, column 1 clear.
    for (const auto& c : cases) {
        clear_screen(old);
        draw_glyph(40, 40, fg, bg, 'A', c.set, c.clear);
        EXPECT_EQ(pixel(40, 43), c.on_set);
        EXPECT_EQ(pixel(41, 43), c.on_clear);
    }
    clear_screen(old);
    draw_text_fg_bg(0, 0, "A", 0xFFFF, 0);
    EXPECT_EQ(pixel(0, 3), 0xFFFF);
    EXPECT_EQ(pixel(1, 3), 0);
}

TEST_F(Screen, MissingPicturesGiveBlackBackgrounds)
{
    clear_screen(0x1234);
    show_menu_background();
    EXPECT_EQ(menu_background, nullptr);
    EXPECT_EQ(no_thumbnail_image, nullptr);
    EXPECT_EQ(current_background, nullptr);
    EXPECT_EQ(count_pixels(0), SCREEN_WIDTH * SCREEN_HEIGHT);

    clear_screen(0x1234);
    restore_background_rect(0, 0, 9, 9);
    EXPECT_EQ(count_pixels(0), 100);

    show_help_background();
    EXPECT_EQ(current_background, nullptr);
    show_splash();  // no picture: only the version text
}

TEST_F(Screen, TextShowsTheBackgroundPictureBetweenItsStrokes)
{
    // A menu picture whose pixels all differ: colour from the coordinates.
    SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16, screen->format->Rmask,
                                                screen->format->Gmask, screen->format->Bmask, 0);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(picture->pixels) + y * picture->pitch)[x] =
                map_rgb(uint8_t(x), uint8_t(y), uint8_t(x + y));
    ASSERT_TRUE(png_save(picture, "menu.png"));
    SDL_FreeSurface(picture);

    show_menu_background();
    ASSERT_NE(menu_background, nullptr);
    EXPECT_EQ(current_background, menu_background);
    EXPECT_EQ(pixel(100, 200), map_rgb(100, 200, 44));

    fill_rect(0, 0, 319, 239, 0);
    draw_text(50, 60, "A", 0xFFFF);
    EXPECT_EQ(pixel(50, 63), 0xFFFF);                 // stroke
    EXPECT_EQ(pixel(51, 63), map_rgb(51, 63, 114));   // between the strokes
    EXPECT_EQ(pixel(56, 65), 0);                      // outside the glyph

    restore_background_rect(200, 100, 2, 1);
    EXPECT_EQ(pixel(202, 101), map_rgb(202, 101, 47));
    EXPECT_EQ(pixel(203, 101), 0);
}

TEST_F(Screen, BlitPlacesTheSurfaceCorner)
{
    clear_screen(0);
    SDL_FillRect(slot_thumbnails[0], nullptr, 0x07E0);
    blit_at(170, 125, slot_thumbnails[0]);
    EXPECT_EQ(pixel(170, 125), 0x07E0);
    EXPECT_EQ(pixel(297, 220), 0x07E0);
    EXPECT_EQ(pixel(169, 125), 0);
    EXPECT_EQ(count_pixels(0x07E0), THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT);
    blit_at(400, 0, slot_thumbnails[0]);
    blit_at(-500, -500, slot_thumbnails[0]);
    blit_at(0, 0, nullptr);
}

TEST_F(Screen, ClearsFillEverySurfacePixel)
{
    clear_screen(0xABCD);
    EXPECT_EQ(count_pixels(0xABCD), SCREEN_WIDTH * SCREEN_HEIGHT);
    clear_both_buffers();
    EXPECT_EQ(count_pixels(0), SCREEN_WIDTH * SCREEN_HEIGHT);
    clear_emu_surface(0x1111);
    const uint16_t* p = static_cast<const uint16_t*>(emu_surface->pixels);
    EXPECT_EQ(p[0], 0x1111);
    EXPECT_EQ(p[(EMU_HEIGHT - 1) * emu_surface->pitch / 2 + EMU_WIDTH - 1], 0x1111);
}

// At every window scale each screen pixel becomes a square of the display;
// a pattern with no two neighbours alike shows a pixel landing in the wrong
// place or lane.
class ScaledScreen : public ShellTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        screen_scale = GetParam();
    }

    void TearDown() override
    {
        ShellTest::TearDown();
        screen_scale = 1;
    }
};

TEST_P(ScaledScreen, EveryPixelBecomesASquare)
{
    const int scale = GetParam();
    ASSERT_TRUE(screen_init());
    auto pattern = [](int x, int y) { return uint16_t(x * 0x0101 + y * 0x2F3 + 0x8001); };
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch)[x] =
                pattern(x, y);
    flip_screen();
    SDL_Surface* display = SDL_GetVideoSurface();
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->w, SCREEN_WIDTH * scale);
    ASSERT_EQ(display->h, SCREEN_HEIGHT * scale);
    int wrong = 0;
    for (int y = 0; y < display->h; ++y)
        for (int x = 0; x < display->w; ++x)
            wrong += reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(display->pixels) +
                                                       y * display->pitch)[x] != pattern(x / scale, y / scale);
    EXPECT_EQ(wrong, 0);
}

// Flipping some lines puts only those on the display; the rest of it keeps
// what it showed.
TEST_P(ScaledScreen, FlippedLinesAloneReachTheDisplay)
{
    const int scale = GetParam();
    ASSERT_TRUE(screen_init());
    SDL_Surface* display = SDL_GetVideoSurface();
    ASSERT_NE(display, nullptr);
    SDL_FillRect(screen, nullptr, 0x1234);
    SDL_FillRect(display, nullptr, 0x0F0F);
    const struct {
        int first, end;  // asked for
        int shownFirst, shownEnd;
    } cases[] = {{10, 13, 10, 13}, {-5, 1, 0, 1}, {239, 300, 239, 240}, {50, 50, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "lines " << c.first << " to " << c.end);
        SDL_FillRect(display, nullptr, 0x0F0F);
        unsigned flips = screen_flips;
        flip_screen_lines(c.first, c.end);
        EXPECT_EQ(screen_flips, flips + 1);
        for (int y = 0; y < display->h; ++y) {
            const uint16_t* row =
                reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(display->pixels) + y * display->pitch);
            bool shown = y / scale >= c.shownFirst && y / scale < c.shownEnd;
            ASSERT_EQ(row[0], shown ? 0x1234 : 0x0F0F) << "display row " << y;
            ASSERT_EQ(row[display->w - 1], row[0]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledScreen, ::testing::Range(2, SCREEN_SCALE_MAX + 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "x" + std::to_string(info.param); });

TEST(ScreenStart, FailsWithoutVideo)
{
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_FALSE(screen_init());
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(emu_surface, nullptr);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

TEST(ScreenQuit, EndsTheProcessWithTheCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            screen_init();
            quit_program(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
