#include "handheld/png_file.h"

#include <SDL_image.h>
#include <png.h>

#include <cstdio>
#include <vector>

#include "support/shell_fixture.h"

namespace {

SDL_Surface* make_surface(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

uint16_t& at(SDL_Surface* s, int x, int y)
{
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

void fill(SDL_Surface* s, uint16_t v)
{
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            at(s, x, y) = v;
}

// Writes a PNG of any colour type straight through libpng; `rows` holds the
// packed sample bytes of each row.
void write_test_png(const std::string& path, int w, int h, int colour_type, int depth,
                    const std::vector<std::vector<uint8_t>>& rows, const std::vector<png_color>& palette = {})
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    for (const auto& row : rows)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

// The 8-bit RGB samples of a PNG as libpng reads them.
std::vector<uint8_t> read_rgb(const std::string& path, png_uint_32* w, png_uint_32* h)
{
    FILE* f = fopen(path.c_str(), "rb");
    std::vector<uint8_t> out;
    if (!f)
        return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    EXPECT_EQ(png_get_interlace_type(png, info), PNG_INTERLACE_NONE);
    png_bytepp rows = png_get_rows(png, info);
    for (png_uint_32 y = 0; y < *h; ++y)
        out.insert(out.end(), rows[y], rows[y] + *w * 3);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return out;
}

using Png = ShellTest;

TEST_F(Png, SavedPictureReadsBackPixelForPixel)
{
    SDL_Surface* picture = make_surface(128, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            at(picture, x, y) = uint16_t(x * 509 + y * 7919);
    ASSERT_TRUE(png_save(picture, "picture.png"));

    png_uint_32 w = 0, h = 0;
    std::vector<uint8_t> rgb = read_rgb("picture.png", &w, &h);
    ASSERT_EQ(w, 128u);
    ASSERT_EQ(h, 96u);
    for (int i : {0, 1, 77, 128 * 96 - 1}) {
        uint16_t p = at(picture, i % 128, i / 128);
        EXPECT_EQ(rgb[3 * i], (p >> 11) << 3) << i;
        EXPECT_EQ(rgb[3 * i + 1], ((p >> 5) & 0x3F) << 2) << i;
        EXPECT_EQ(rgb[3 * i + 2], (p & 0x1F) << 3) << i;
    }

    SDL_Surface* back = make_surface(128, 96);
    ASSERT_TRUE(png_load(back, "picture.png"));
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(at(back, x, y), at(picture, x, y)) << x << "," << y;
    SDL_FreeSurface(back);
    SDL_FreeSurface(picture);
}

TEST_F(Png, EveryColourTypeBecomesRgb565)
{
    const struct {
        const char* name;
        int colour_type, depth;
        std::vector<uint8_t> row;  // one pixel
        uint16_t expected;
    } cases[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, 8, {0xFF, 0x80, 0x13}, uint16_t(31 << 11 | 32 << 5 | 2)},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, {0x08, 0x04, 0xF8, 0x00}, uint16_t(1 << 11 | 1 << 5 | 31)},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, {0xF0, 0x01, 0x0C, 0xFF, 0x00, 0x00}, uint16_t(30 << 11 | 3 << 5)},
        {"grey", PNG_COLOR_TYPE_GRAY, 8, {0x90}, uint16_t(0x12 << 11 | 0x24 << 5 | 0x12)},
        {"grey+alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x90, 0x10}, uint16_t(0x12 << 11 | 0x24 << 5 | 0x12)},
        {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, {0x80}, 0xFFFF},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, {1}, uint16_t(0x10 << 11 | 0x20 << 5 | 0x08)},
    };
    const std::vector<png_color> palette = {{0, 0, 0}, {0x80, 0x80, 0x40}};
    for (const auto& c : cases) {
        write_test_png("p.png", 1, 1, c.colour_type, c.depth, {c.row},
                       c.colour_type == PNG_COLOR_TYPE_PALETTE ? palette : std::vector<png_color>{});
        SDL_Surface* s = make_surface(4, 4);
        fill(s, 0x1234);
        EXPECT_TRUE(png_load(s, "p.png")) << c.name;
        EXPECT_EQ(at(s, 0, 0), c.expected) << c.name;
        EXPECT_EQ(at(s, 1, 0), 0x1234) << c.name;
        SDL_FreeSurface(s);
    }
}

TEST_F(Png, SmallerPictureFillsOnlyTheTopLeftCorner)
{
    SDL_Surface* small = make_surface(100, 50);
    fill(small, 0x07E0);
    ASSERT_TRUE(png_save(small, "small.png"));
    SDL_Surface* thumb = make_surface(128, 96);
    fill(thumb, 0x001F);
    ASSERT_TRUE(png_load(thumb, "small.png"));
    EXPECT_EQ(at(thumb, 99, 49), 0x07E0);
    EXPECT_EQ(at(thumb, 100, 49), 0x001F);
    EXPECT_EQ(at(thumb, 99, 50), 0x001F);
    SDL_FreeSurface(thumb);
    SDL_FreeSurface(small);
}

TEST_F(Png, RefusedFilesLeaveTheSurfaceUnchanged)
{
    SDL_Surface* wide = make_surface(129, 96);
    SDL_Surface* tall = make_surface(128, 97);
    fill(wide, 0xFFFF);
    fill(tall, 0xFFFF);
    ASSERT_TRUE(png_save(wide, "wide.png"));
    ASSERT_TRUE(png_save(tall, "tall.png"));
    SDL_FreeSurface(wide);
    SDL_FreeSurface(tall);

    std::string good = read_file("wide.png");
    write_file("signature.png", "\x89PNX" + good.substr(4));
    write_file("truncated.png", good.substr(0, good.size() / 2));
    write_file("short.png", "\x89PN");

    for (const char* name : {"wide.png", "tall.png", "signature.png", "truncated.png", "short.png", "missing.png"}) {
        SDL_Surface* thumb = make_surface(128, 96);
        fill(thumb, 0x1234);
        EXPECT_FALSE(png_load(thumb, name)) << name;
        bool unchanged = true;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 128; ++x)
                unchanged = unchanged && at(thumb, x, y) == 0x1234;
        EXPECT_TRUE(unchanged) << name;
        SDL_FreeSurface(thumb);
    }
}

TEST_F(Png, SaveFailsWhereNoFileCanBeCreated)
{
    SDL_Surface* s = make_surface(8, 8);
    EXPECT_FALSE(png_save(s, "no-such-dir/x.png"));
    EXPECT_FALSE(png_save(nullptr, "x.png"));
    SDL_FreeSurface(s);
}

TEST_F(Png, ThumbnailTakesEverySecondPixel)
{
    ASSERT_TRUE(screen_init());
    for (int y = 0; y < EMU_HEIGHT; ++y)
        for (int x = 0; x < EMU_WIDTH; ++x)
            at(emu_surface, x, y) = uint16_t(x << 8 | y);
    ASSERT_TRUE(save_thumbnail(slot_thumbnails[2], "thumb2.png"));
    EXPECT_EQ(at(slot_thumbnails[2], 0, 0), 0x0000);
    EXPECT_EQ(at(slot_thumbnails[2], 3, 5), uint16_t(6 << 8 | 10));
    EXPECT_EQ(at(slot_thumbnails[2], 127, 95), uint16_t(254 << 8 | 190));

    SDL_Surface* back = make_surface(128, 96);
    ASSERT_TRUE(png_load(back, "thumb2.png"));
    EXPECT_EQ(at(back, 3, 5), at(slot_thumbnails[2], 3, 5) & 0xFFFF);
    SDL_FreeSurface(back);
}

TEST_F(Png, TheEleventhScreenshotReusesNumberZero)
{
    ASSERT_TRUE(screen_init());
    make_game_dirs();
    snprintf(shell_settings.home_dir, sizeof shell_settings.home_dir, "%s", m_home.c_str());
    shell_settings.screenshot_number = 0;
    for (int i = 0; i < 10; ++i) {
        clear_emu_surface(uint16_t(i));
        ASSERT_TRUE(save_screenshot()) << i;
        EXPECT_EQ(shell_settings.screenshot_number, (i + 1) % 10);
    }
    clear_emu_surface(0xF800);
    ASSERT_TRUE(save_screenshot());
    EXPECT_EQ(shell_settings.screenshot_number, 1);

    png_uint_32 w = 0, h = 0;
    std::vector<uint8_t> rgb = read_rgb(path("scr/screenshot_0.png"), &w, &h);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 192u);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(rgb[0], 0xF8);
    EXPECT_FALSE(std::filesystem::exists(path("scr/screenshot_10.png")));

    std::filesystem::remove_all(path("scr"));
    EXPECT_FALSE(save_screenshot());
    EXPECT_EQ(shell_settings.screenshot_number, 2);
}

}  // namespace

// The picture generator's pictures as SDL_image gives them back: a palette
// (with the see-through colour as the colour key) up to 256 colours, RGB
// beyond, the same colour in every pixel either way.
TEST(PngIndexed, PicturesComeBackPixelForPixelPalettedUpTo256Colours)
{
    const struct {
        int colours;
        bool see_through;
        int bytes_per_pixel;
    } cases[] = {{3, false, 1}, {255, true, 1}, {256, true, 1}, {257, false, 3}};
    for (const auto& c : cases) {
        const int w = 40, h = 20;
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (int i = 0; i < w * h; ++i) {
            const int colour = i % c.colours;
            rgb[3 * i] = uint8_t(colour);
            rgb[3 * i + 1] = uint8_t(colour * 7);
            rgb[3 * i + 2] = uint8_t(colour >> 8 | 0x40);
        }
        const uint8_t key[3] = {1, 7, 0x40};  // the colour of every pixel i % colours == 1
        const std::string path = testing::TempDir() + "indexed.png";
        ASSERT_TRUE(png_save_rgb_indexed(rgb.data(), w, h, path.c_str(), c.see_through ? key : nullptr));
        SDL_Surface* picture = IMG_Load(path.c_str());
        ASSERT_NE(picture, nullptr) << c.colours;
        EXPECT_EQ(picture->format->BytesPerPixel, c.bytes_per_pixel) << c.colours;
        EXPECT_EQ((picture->flags & SDL_SRCCOLORKEY) != 0, c.see_through) << c.colours;
        for (int i = 0; i < w * h; ++i) {
            const uint8_t* p = static_cast<const uint8_t*>(picture->pixels) + (i / w) * picture->pitch +
                               (i % w) * picture->format->BytesPerPixel;
            Uint32 value = c.bytes_per_pixel == 1 ? p[0] : Uint32(p[0] | p[1] << 8 | p[2] << 16);
            Uint8 r, g, b;
            SDL_GetRGB(value, picture->format, &r, &g, &b);
            ASSERT_EQ(r, rgb[3 * i]) << c.colours << " " << i;
            ASSERT_EQ(g, rgb[3 * i + 1]) << c.colours << " " << i;
            ASSERT_EQ(b, rgb[3 * i + 2]) << c.colours << " " << i;
            if (c.see_through && c.bytes_per_pixel == 1) {
                ASSERT_EQ(value == picture->format->colorkey, i % c.colours == 1) << i;
            }
        }
        SDL_FreeSurface(picture);
        std::remove(path.c_str());
    }
}
