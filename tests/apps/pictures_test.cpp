// The menu pictures of the build's picture generator: their sizes, and text
// in every menu colour readable wherever the menus draw it over them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <SDL_image.h>

#include "keyboard/onscreen_keyboard.h"
#include "pictures.h"

namespace {

struct sArea {
    int x, y, w, h;
};

// Relative luminance and the contrast ratio of two colours, as the web's
// accessibility guidelines define them; 4.5 is their bound for small text.
double Luminance(sColour c)
{
    auto channel = [](uint8_t v) {
        double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double Contrast(sColour a, sColour b)
{
    double la = Luminance(a), lb = Luminance(b);
    return la > lb ? (la + 0.05) / (lb + 0.05) : (lb + 0.05) / (la + 0.05);
}

const sPicture& Find(const char* path)
{
    for (size_t i = 0; i < kPictureCount; ++i)
        if (std::strcmp(kPictures[i].path, path) == 0)
            return kPictures[i];
    ADD_FAILURE() << path << " is not in the table";
    return kPictures[0];
}

cCanvas Draw(const sPicture& picture)
{
    cCanvas canvas(picture.width, picture.height);
    picture.draw(canvas);
    return canvas;
}

// The lowest contrast between `text` and the picture inside the areas.
double LowestContrast(const cCanvas& canvas, std::initializer_list<sArea> areas, sColour text)
{
    double lowest = 21;
    for (const sArea& a : areas)
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x)
                lowest = std::min(lowest, Contrast(canvas.Pixel(x, y), text));
    return lowest;
}

TEST(Pictures, HaveTheSizesTheShellExpects)
{
    EXPECT_EQ(Find("menu.png").width, 320);
    EXPECT_EQ(Find("menu.png").height, 240);
    EXPECT_EQ(Find("help.png").width, 320);
    EXPECT_EQ(Find("help.png").height, 240);
    EXPECT_EQ(Find("thumb.png").width, 128);
    EXPECT_EQ(Find("thumb.png").height, 96);
    EXPECT_EQ(Find("splash.png").width, 320);
    EXPECT_EQ(Find("splash.png").height, 240);
}

TEST(Pictures, KeepMenuTextReadable)
{
    const sColour colours[] = {menu_colour::kHighlight, menu_colour::kText,    menu_colour::kHelp,
                               menu_colour::kExit,      menu_colour::kSelectedSlot, menu_colour::kMessage,
                               menu_colour::kWhite};
    cCanvas menu = Draw(Find("menu.png"));
    cCanvas help = Draw(Find("help.png"));
    for (sColour c : colours) {
        // The game name, the menu lines with their values, the slot list and
        // the messages.
        EXPECT_GE(LowestContrast(menu,
                                 {{120, 5, 181, 10}, {10, 15, 140, 20}, {10, 45, 140, 30}, {10, 85, 140, 10},
                                  {10, 105, 140, 70}, {10, 185, 140, 20}, {10, 215, 140, 10}, {100, 45, 193, 50},
                                  {120, 110, 181, 10}},
                                 c),
                  4.5)
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
        // Help text and the menus drawn over the help picture fill the screen.
        EXPECT_GE(LowestContrast(help, {{0, 0, 320, 240}}, c), 4.5);
    }
}

TEST(Pictures, LeaveTheSplashVersionTextReadableInBlack)
{
    cCanvas splash = Draw(Find("splash.png"));
    EXPECT_GE(LowestContrast(splash, {{kSplashVersionX, kSplashVersionY, 6 * 8, 10}}, {0, 0, 0}), 7.0);
}

}  // namespace

// The build's keyboard skins as the shell loads them: twelve pictures each,
// the whole keyboards 150x150, the sheets of selected groups three 64x64
// cells square, and everything but the whole keyboards with a colour that
// stays see-through.
TEST(Pictures, KeyboardSkinsHaveTheirTwelvePictures)
{
    for (const char* skin : {"default", "contrast"}) {
        for (int i = 0; i < OSK_PICTURES; ++i) {
            const std::string path = std::string(ZEMBRA_BUILD_DATA) + "/graphics/" + skin + "/" + osk_picture_files[i];
            SDL_Surface* picture = IMG_Load(path.c_str());
            ASSERT_NE(picture, nullptr) << path;
            const int size = i % 3 == 2 ? 3 * OSK_CELL : OSK_SIZE;
            EXPECT_EQ(picture->w, size) << path;
            EXPECT_EQ(picture->h, size) << path;
            EXPECT_EQ((picture->flags & SDL_SRCCOLORKEY) != 0, i % 3 != 0) << path;
            SDL_FreeSurface(picture);
        }
    }
}

namespace {

sColour SurfacePixel(const SDL_Surface* s, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 value = 0;
    std::memcpy(&value, p, s->format->BytesPerPixel);
    sColour c{};
    SDL_GetRGB(value, s->format, &c.r, &c.g, &c.b);
    return c;
}

bool Same(sColour a, sColour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

// Every key's labels stay inside its frame with a pixel to spare: the ring
// just inside each group's frame is the key's own colour all round, in
// every picture of both skins.
TEST(Pictures, KeyboardLabelsKeepClearOfTheirFrames)
{
    constexpr int kBox = 44;
    for (const char* skin : {"default", "contrast"}) {
        for (int i = 0; i < OSK_PICTURES; ++i) {
            const std::string path = std::string(ZEMBRA_BUILD_DATA) + "/graphics/" + skin + "/" + osk_picture_files[i];
            SDL_Surface* picture = IMG_Load(path.c_str());
            ASSERT_NE(picture, nullptr) << path;
            SDL_LockSurface(picture);
            const bool sheet = i % 3 == 2;
            const int step = sheet ? OSK_CELL : OSK_GROUP_STEP;
            const int inset = sheet ? 2 : 1;  // the selected key's frame is two pixels wide
            for (int gy = 0; gy < 3; ++gy)
                for (int gx = 0; gx < 3; ++gx) {
                    const int x0 = step * gx + OSK_CELL / 2 - kBox / 2 + inset;
                    const int y0 = step * gy + OSK_CELL / 2 - kBox / 2 + inset;
                    const int size = kBox - 2 * inset;
                    const sColour key = SurfacePixel(picture, x0, y0);
                    int touching = 0;
                    for (int k = 0; k < size; ++k) {
                        touching += !Same(SurfacePixel(picture, x0 + k, y0), key);
                        touching += !Same(SurfacePixel(picture, x0 + k, y0 + size - 1), key);
                        touching += !Same(SurfacePixel(picture, x0, y0 + k), key);
                        touching += !Same(SurfacePixel(picture, x0 + size - 1, y0 + k), key);
                    }
                    EXPECT_EQ(touching, 0) << path << " group " << gx << "," << gy;
                }
            SDL_UnlockSurface(picture);
            SDL_FreeSurface(picture);
        }
    }
}
