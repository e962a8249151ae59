#include "keyboard/onscreen_keyboard.h"

#include "handheld/data_files.h"
#include "handheld/png_file.h"
#include "handheld/screen.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

ButtonState held(uint32_t mask) { return ButtonState{mask, 0}; }

// Presses `mask` after a release, so the press counts.
int press(uint32_t mask)
{
    osk_read_input(held(0));
    return osk_read_input(held(mask));
}

class OnscreenKeyboard : public testing::Test {
protected:
    void SetUp() override { osk_reset(); }
    void TearDown() override { osk_reset(); }
};

struct TypeCase {
    const char* name;
    int toggles;  // from the capitals: LTRIGGER, then RTRIGGER pressed (bit 0 / bit 1)
    uint32_t directions;
    uint32_t face;
    int expected;
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class KeyboardTyping : public OnscreenKeyboard, public testing::WithParamInterface<TypeCase> {};

TEST_P(KeyboardTyping, GivesTheCharacterOfGroupAndSlot)
{
    const TypeCase& c = GetParam();
    if (c.toggles & 1)
        press(BUTTON_LTRIGGER);
    if (c.toggles & 2)
        press(BUTTON_RTRIGGER);
    osk_read_input(held(0));
    osk_read_input(held(c.directions));
    EXPECT_EQ(osk_read_input(held(c.directions | c.face)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, KeyboardTyping,
    testing::Values(TypeCase{"UpLeftA", 2, BUTTON_UP | BUTTON_LEFT, BUTTON_A, 'c'},
                    TypeCase{"CentreY", 2, 0, BUTTON_Y, 'm'},
                    TypeCase{"CentreB", 0, 0, BUTTON_B, ' '},
                    TypeCase{"CentreX", 0, 0, BUTTON_X, OSK_BACKSPACE},
                    TypeCase{"LeftAndRightAreTheCentre", 2, BUTTON_LEFT | BUTTON_RIGHT, BUTTON_A, 'n'},
                    TypeCase{"CapitalsDownRightA", 0, BUTTON_DOWN | BUTTON_RIGHT, BUTTON_A, 'Z'},
                    TypeCase{"NumbersDownRightB", 1, BUTTON_DOWN | BUTTON_RIGHT, BUTTON_B, '0'},
                    TypeCase{"NumbersDownRightA", 1, BUTTON_DOWN | BUTTON_RIGHT, BUTTON_A, '9'},
                    TypeCase{"NumbersEmptySlot", 1, BUTTON_DOWN, BUTTON_X, 0},
                    TypeCase{"PunctuationCentreX", 3, 0, BUTTON_X, OSK_CTRL},
                    TypeCase{"XWinsOverA", 0, 0, BUTTON_X | BUTTON_A, OSK_BACKSPACE}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

TEST_F(OnscreenKeyboard, AButtonMustBeReleasedBeforeTheNextCounts)
{
    EXPECT_EQ(press(BUTTON_Y), 'M');
    EXPECT_EQ(osk_read_input(held(BUTTON_Y)), 0);
    EXPECT_EQ(osk_read_input(held(BUTTON_Y | BUTTON_UP)), 0);  // moving the group is no release
    EXPECT_EQ(osk_read_input(held(0)), 0);
    EXPECT_EQ(osk_read_input(held(BUTTON_Y)), 'M');
}

TEST_F(OnscreenKeyboard, TriggersStepThroughTheFourSetsAndSystemButtonsLeave)
{
    // It opens on the capitals. LTRIGGER: letters <-> digits, always the
    // digits first; RTRIGGER: small <-> capital letters, digits <->
    // punctuation. The letters keep their case while the digits are shown.
    EXPECT_EQ(osk_set(), 1);
    EXPECT_EQ(press(BUTTON_LTRIGGER), 0);
    EXPECT_EQ(osk_set(), 2);
    EXPECT_EQ(press(BUTTON_RTRIGGER), 0);
    EXPECT_EQ(osk_set(), 3);
    EXPECT_EQ(press(BUTTON_LTRIGGER), 0);
    EXPECT_EQ(osk_set(), 1);
    EXPECT_EQ(press(BUTTON_RTRIGGER), 0);
    EXPECT_EQ(osk_set(), 0);
    EXPECT_EQ(press(BUTTON_LTRIGGER), 0);
    EXPECT_EQ(osk_set(), 2);
    EXPECT_EQ(press(BUTTON_LTRIGGER), 0);
    EXPECT_EQ(osk_set(), 0);
    EXPECT_EQ(press(BUTTON_SELECT), OSK_SELECT);
    EXPECT_EQ(press(BUTTON_START), OSK_START);
}

// A skin of plain colours: each whole picture its own colour, each cell of a
// selected-group sheet its own.
class KeyboardSkin : public OnscreenKeyboard {
protected:
    void SetUp() override
    {
        OnscreenKeyboard::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(screen_init());
        const std::string skin = dir / "graphics/default/";
        mkdir((dir / "graphics").c_str(), 0777);
        mkdir(skin.c_str(), 0777);
        for (int i = 0; i < OSK_PICTURES; ++i) {
            const bool sheet = i % 3 == 2;
            const int size = sheet ? 3 * OSK_CELL : OSK_SIZE;
            SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 16, 0xF800, 0x07E0, 0x001F, 0);
            if (sheet) {
                for (int cy = 0; cy < 3; ++cy)
                    for (int cx = 0; cx < 3; ++cx) {
                        SDL_Rect r{static_cast<Sint16>(cx * OSK_CELL), static_cast<Sint16>(cy * OSK_CELL),
                                   OSK_CELL, OSK_CELL};
                        SDL_FillRect(s, &r, cell_colour(i / 3, cx, cy));
                    }
            } else {
                SDL_FillRect(s, nullptr, whole_colour(i));
            }
            ASSERT_TRUE(png_save(s, (skin + osk_picture_files[i]).c_str()));
            SDL_FreeSurface(s);
        }
        osk_reset((dir / "graphics/").c_str());
        osk_load_skin();
        osk_set_target(screen);
        osk_place(-50, -50);
        SDL_FillRect(screen, nullptr, 0);
    }
    void TearDown() override
    {
        osk_reset();
        screen_shutdown();
    }
    static uint16_t whole_colour(int picture) { return static_cast<uint16_t>(0x0841 * (picture + 1)); }
    static uint16_t cell_colour(int set, int x, int y) { return static_cast<uint16_t>(0xF800 | (set << 8) | (y * 3 + x + 1)); }
    static uint16_t pixel(int x, int y)
    {
        return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(screen->pixels) + y * screen->pitch)[x];
    }
    cScratchDir dir;
};

TEST_F(KeyboardSkin, TransparentCentreDrawsOnlyTheTransparentPicture)
{
    osk_render(true);  // the capitals, which it opens on
    EXPECT_EQ(pixel(120, 40), whole_colour(4));
    EXPECT_EQ(pixel(120 + 43 + 10, 40 + 43 + 10), whole_colour(4));
    EXPECT_EQ(pixel(269, 189), whole_colour(4));
    EXPECT_EQ(pixel(270, 190), 0);
    EXPECT_FALSE(osk_changed());
}

TEST_F(KeyboardSkin, OtherwiseTheWholePictureAndTheSelectedCell)
{
    osk_render(false);  // the capitals, centre, opaque: picture 3 and the centre cell
    EXPECT_EQ(pixel(121, 41), whole_colour(3));
    EXPECT_EQ(pixel(120 + 43, 40 + 43), cell_colour(1, 1, 1));
    EXPECT_EQ(pixel(120 + 43 + 63, 40 + 43 + 63), cell_colour(1, 1, 1));

    press(BUTTON_LTRIGGER);  // set 2
    osk_read_input(held(BUTTON_DOWN | BUTTON_RIGHT));
    osk_render(false);  // off centre: the transparent form and cell (2, 2)
    EXPECT_EQ(pixel(121, 41), whole_colour(7));
    EXPECT_EQ(pixel(120 + 86, 40 + 86), cell_colour(2, 2, 2));
    EXPECT_EQ(pixel(120 + 85, 40 + 85), whole_colour(7));
}

TEST_F(KeyboardSkin, ASingleSkinNotNamedDefaultIsUsed)
{
    osk_reset();
    rename((dir / "graphics/default").c_str(), (dir / "graphics/mine").c_str());
    osk_reset((dir / "graphics/").c_str());
    osk_load_skin();
    EXPECT_STREQ(osk_skin_name(), "mine/");
}

TEST_F(KeyboardSkin, TheSkinsOfEveryDataDirectoryTheEarlierOfOneNameWinning)
{
    // A later place with a "default" of its own (without pictures: loading
    // it would end the test) and one more skin.
    cScratchDir later;
    mkdir((later / "graphics").c_str(), 0777);
    mkdir((later / "graphics/default").c_str(), 0777);
    mkdir((later / "graphics/bold").c_str(), 0777);
    set_data_directories({dir.Path(), later.Path()});
    osk_reset();
    osk_load_skin();
    set_data_directories({});
    osk_set_target(screen);
    osk_place(-50, -50);
    ASSERT_EQ(osk_skins(), (std::vector<std::string>{"default/", "bold/"}));
    EXPECT_STREQ(osk_skin_name(), "default/");
    osk_render(true);
    EXPECT_EQ(pixel(120, 40), whole_colour(4));
}

TEST_F(KeyboardSkin, ASkinMissingAPictureIsNotTakenAndTheOneInUseStays)
{
    mkdir((dir / "graphics/broken").c_str(), 0777);
    osk_reset((dir / "graphics/").c_str());
    osk_load_skin();
    osk_set_target(screen);
    osk_place(-50, -50);
    ASSERT_EQ(osk_skins(), (std::vector<std::string>{"broken/", "default/"}));
    EXPECT_FALSE(osk_choose_skin(osk_skin_index() - 1));
    EXPECT_STREQ(osk_skin_name(), "default/");
    osk_render(true);
    EXPECT_EQ(pixel(120, 40), whole_colour(4));
}

std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The picture data of a PNG flipped, its chunk's CRC made right again: a
// file that looks whole but does not decode.
std::string undecodable(std::string png)
{
    const size_t idat = png.find("IDAT");
    const uint32_t length = uint32_t(uint8_t(png[idat - 4])) << 24 | uint32_t(uint8_t(png[idat - 3])) << 16 |
                            uint32_t(uint8_t(png[idat - 2])) << 8 | uint8_t(png[idat - 1]);
    for (size_t i = idat + 4; i < idat + 4 + length; ++i)
        png[i] = char(~png[i]);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(&png[idat]), uInt(length + 4));
    for (int k = 0; k < 4; ++k)
        png[idat + 4 + length + size_t(k)] = char(crc >> (24 - 8 * k));
    return png;
}

// The start checks the skin's files without decoding them: one missing or
// damaged ends the program; the pictures are decoded when first drawn.
TEST_F(KeyboardSkin, AtStartASkinWithAMissingOrDamagedPictureEndsTheProgram)
{
    const std::string path = dir / "graphics/default/nums_s.png";
    const std::string good = read_bytes(path);
    std::string flipped = good;
    flipped[good.size() / 2] = char(~flipped[good.size() / 2]);
    const struct {
        const char* what;
        std::string bytes;
        bool remove;
    } cases[] = {
        {"missing", "", true},
        {"no PNG", "not a picture at all", false},
        {"cut short", good.substr(0, good.size() - 20), false},
        {"a byte changed", flipped, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        if (c.remove)
            std::remove(path.c_str());
        else
            write_bytes(path, c.bytes);
        EXPECT_EXIT(
            {
                osk_reset((dir / "graphics/").c_str());
                osk_load_skin();
                std::exit(0);
            },
            testing::ExitedWithCode(1), "")
            << c.what;
    }
    write_bytes(path, good);
    osk_reset((dir / "graphics/").c_str());
    osk_load_skin();  // whole again: taken
    EXPECT_STREQ(osk_skin_name(), "default/");
}

TEST_F(KeyboardSkin, APictureThatLooksWholeButDoesNotDecodeLeavesTheKeyboardUndrawn)
{
    const std::string path = dir / "graphics/default/keys_t.png";
    write_bytes(path, undecodable(read_bytes(path)));
    osk_reset((dir / "graphics/").c_str());
    osk_load_skin();
    osk_set_target(screen);
    osk_place(-50, -50);
    testing::internal::CaptureStderr();
    osk_render(true);
    osk_render(true);
    const std::string errors = testing::internal::GetCapturedStderr();  // libpng's own, then ours once
    const std::string said = "keyboard skin " + (dir / "graphics/default/") + " cannot be read\n";
    ASSERT_GE(errors.size(), said.size());
    EXPECT_EQ(errors.substr(errors.size() - said.size()), said);
    EXPECT_EQ(errors.find(said), errors.size() - said.size());
    EXPECT_EQ(pixel(120, 40), 0);
    // In the keyboard menu such a skin is refused.
    EXPECT_FALSE(osk_choose_skin(osk_skin_index()));
}

TEST(OnscreenKeyboardSkins, NoSkinDirectoryEndsTheProgramWithAMessage)
{
    EXPECT_EXIT(
        {
            osk_reset("/nonexistent/graphics/");
            osk_load_skin();
        },
        testing::ExitedWithCode(1), "no keyboard skin in /nonexistent/graphics/ directory !");
}

}  // namespace
