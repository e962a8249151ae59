#include "pictures.h"

#include "skins.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// The dark blue the menus are drawn over.
constexpr sColour kMenuTop = {10, 12, 44};
constexpr sColour kMenuBottom = {2, 3, 16};
constexpr sColour kRule = {34, 38, 96};
constexpr sColour kFrame = {72, 80, 172};
constexpr sColour kDim = {52, 58, 136};

// Menu line positions: the gaps between the groups of lines, and the slot
// thumbnail shown at (170, 125).
constexpr int kGroupGaps[] = {39, 79, 99, 179, 209};
constexpr int kThumbnailX = 170;
constexpr int kThumbnailY = 125;
constexpr int kThumbnailWidth = 128;
constexpr int kThumbnailHeight = 96;

void DrawMenu(cCanvas& c)
{
    c.VerticalGradient(0, 0, c.Width(), c.Height(), kMenuTop, kMenuBottom);
    c.Outline(2, 2, c.Width() - 4, c.Height() - 4, kRule);
    // Thin rules in the gaps between the groups of menu lines, left of the
    // slot list.
    for (int y : kGroupGaps)
        c.HorizontalLine(8, y, 86, kRule);
    // A frame just outside the slot thumbnail.
    c.Outline(kThumbnailX - 2, kThumbnailY - 2, kThumbnailWidth + 4, kThumbnailHeight + 4, kFrame);
    c.Text(c.Width() - 10 - cCanvas::TextWidth("ZEMBRA TI-99/4A"), 228, "ZEMBRA TI-99/4A", kDim);
}

// Text rows of ten pixels on faintly alternating bands, which keep long help
// lines easy to follow; the keyboard menu and the text editor use it too.
void DrawHelp(cCanvas& c)
{
    constexpr sColour kBandA = {6, 16, 34};
    constexpr sColour kBandB = {3, 9, 22};
    for (int row = 0; row * 10 < c.Height(); ++row)
        c.FillRect(0, row * 10, c.Width(), 10, row % 2 ? kBandB : kBandA);
}

void DrawThumb(cCanvas& c)
{
    constexpr sColour kStripe = {22, 26, 64};
    c.Fill({12, 14, 40});
    // Diagonal stripes, four pixels wide every twelve.
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if ((x + y) % 12 < 4)
                c.FillRect(x, y, 1, 1, kStripe);
    c.Outline(0, 0, c.Width(), c.Height(), kFrame);
    c.FillRect(24, 38, c.Width() - 48, 20, {12, 14, 40});
    c.CentredText(0, c.Width(), 43, "no picture", menu_colour::kText);
}

void DrawSplash(cCanvas& c)
{
    c.VerticalGradient(0, 0, c.Width(), 216, kMenuTop, {0, 0, 0});
    c.CentredText(3, c.Width(), 63, "ZEMBRA", {0, 52, 84}, 5);
    c.CentredText(0, c.Width(), 60, "ZEMBRA", menu_colour::kHighlight, 5);
    c.CentredText(0, c.Width(), 128, "TI-99/4A emulator", menu_colour::kText, 2);
    c.CentredText(0, c.Width(), 160, "for the handheld and the desktop", kDim);
    // The light strip under the version text, which is drawn in black.
    c.HorizontalLine(0, 216, c.Width(), menu_colour::kText);
    c.FillRect(0, 217, c.Width(), c.Height() - 217, {206, 210, 236});
    c.Text(kSplashVersionX - cCanvas::TextWidth("version "), kSplashVersionY, "version ", {70, 74, 130});
}

// The desktop's icon: a big Z of the title's colours on the menu's blue,
// with "99/4A" under it.
void DrawIcon(cCanvas& c)
{
    c.VerticalGradient(0, 0, c.Width(), c.Height(), {34, 40, 120}, kMenuTop);
    c.Outline(0, 0, c.Width(), c.Height(), kFrame);
    c.Outline(1, 1, c.Width() - 2, c.Height() - 2, kRule);
    c.CentredText(2, c.Width(), 6, "Z", {0, 52, 84}, 4);
    c.CentredText(0, c.Width(), 4, "Z", menu_colour::kHighlight, 4);
    c.CentredText(0, c.Width(), 48, "99/4A", menu_colour::kWhite);
}

}  // namespace

bool MakeFolders(const std::string& folder, const std::string& path, std::string* error)
{
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string dir = folder + "/" + path.substr(0, at);
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = dir + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

const sPicture kPictures[] = {
    {"menu.png", 320, 240, DrawMenu},
    {"help.png", 320, 240, DrawHelp},
    {"thumb.png", kThumbnailWidth, kThumbnailHeight, DrawThumb},
    {"splash.png", 320, 240, DrawSplash},
    {"zembra.png", 64, 64, DrawIcon},
};
const size_t kPictureCount = sizeof kPictures / sizeof kPictures[0];

bool WritePictures(const std::string& folder, std::string* error)
{
    for (const sPicture& picture : kPictures) {
        if (!MakeFolders(folder, picture.path, error))
            return false;
        cCanvas canvas(picture.width, picture.height);
        picture.draw(canvas);
        std::string path = folder + "/" + picture.path;
        if (!canvas.Save(path)) {
            *error = path + ": cannot be written";
            return false;
        }
    }
    return WriteSkins(folder, error);
}
