// The pictures the program shows behind its menus, drawn from code so the
// build makes them: "menu.png" and "help.png" (320x240), "thumb.png" (128x96,
// a save slot without a thumbnail) and "splash.png" (320x240, with a light
// strip where the version text goes), and the desktop entry's icon
// "zembra.png" (64x64). Every menu picture keeps the places where the menus
// draw text dark and plain enough for the menu colours.
//
// A new picture is one more entry of the table: its path below the output
// folder (sub-folders are made, so a keyboard skin's twelve pictures go in as
// "graphics/NAME/keys.png" and so on), its size and the function that draws
// it.
#pragma once

#include <string>

#include "canvas.h"

struct sPicture {
    const char* path;  // below the output folder
    int width;
    int height;
    void (*draw)(cCanvas& canvas);
};

extern const sPicture kPictures[];
extern const size_t kPictureCount;

// The menu colours the pictures are drawn for.
namespace menu_colour {
constexpr sColour kHighlight = {0, 255, 255};
constexpr sColour kText = {128, 128, 255};
constexpr sColour kHelp = {0, 255, 0};
constexpr sColour kExit = {255, 0, 0};
constexpr sColour kSelectedSlot = {255, 0, 128};
constexpr sColour kMessage = {255, 255, 0};
constexpr sColour kWhite = {255, 255, 255};
}  // namespace menu_colour

// Where the version text goes on the splash picture, drawn in black.
constexpr int kSplashVersionX = 140;
constexpr int kSplashVersionY = 224;

// Makes every folder of `path` (up to its last "/") below `folder`.
bool MakeFolders(const std::string& folder, const std::string& path, std::string* error);

// Writes every picture of the table and the keyboard skins below `folder`; false, with the reason in
// *error, when one cannot be written.
bool WritePictures(const std::string& folder, std::string* error);
