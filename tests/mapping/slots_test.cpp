// The save slots: files per game and slot, saving the image before its
// thumbnail, loading, deleting, a save that cannot be written, and the scan
// that follows a game change.
#include "mapping/slots.h"

#include "input_fixture.h"
#include "handheld/host_clock.h"
#include "handheld/png_file.h"
#include "handheld/settings.h"
#include "support/failure_message.h"
#include "support/scratch_dir.h"

namespace {

class Slots : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        set_game_name("GAME");
    }
    uint8_t& marker() { return console->GetCPU()->Memory[0x8380]; }
};

// The width and height in a PNG file's header.
std::pair<uint32_t, uint32_t> png_size(const std::string& file)
{
    Bytes bytes = ReadBytes(file);
    if (bytes.size() < 24)
        return {0, 0};
    auto word = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    return {word(16), word(20)};
}

TEST_F(Slots, SaveLoadAndDelete)
{
    marker() = 0x42;
    ASSERT_EQ(slot_save(2), 0);
    std::string image = path("save/sav_GAME_2.img"), thumbnail = path("save/sav_GAME_2.png");
    EXPECT_TRUE(FileExists(image));
    EXPECT_EQ(png_size(thumbnail), std::make_pair(128u, 96u));
    EXPECT_TRUE(save_slots[2].used);
    EXPECT_TRUE(save_slots[2].has_thumbnail);
    EXPECT_FALSE(save_slots[1].used);

    marker() = 0x99;
    EXPECT_EQ(slot_load(2), 0);
    EXPECT_EQ(marker(), 0x42);

    // Saving again replaces the slot.
    marker() = 0x43;
    ASSERT_EQ(slot_save(2), 0);
    marker() = 0;
    ASSERT_EQ(slot_load(2), 0);
    EXPECT_EQ(marker(), 0x43);

    EXPECT_EQ(slot_delete(2), 0);
    EXPECT_FALSE(FileExists(image));
    EXPECT_FALSE(FileExists(thumbnail));
    EXPECT_FALSE(save_slots[2].used);
    EXPECT_FALSE(save_slots[2].has_thumbnail);
    EXPECT_NE(slot_delete(2), 0);
    EXPECT_NE(slot_load(2), 0);

    // There are slots 0 to 4 only.
    for (int slot : {-1, 5}) {
        EXPECT_EQ(slot_save(slot), 1);
        EXPECT_EQ(slot_load(slot), 1);
        EXPECT_EQ(slot_delete(slot), 1);
    }
    EXPECT_EQ(ListDirectory(path("save")).size(), 0u);
}

TEST_F(Slots, FailedSaveKeepsTheSlotAsItWas)
{
    marker() = 0x42;
    ASSERT_EQ(slot_save(2), 0);
    std::string image = path("save/sav_GAME_2.img"), thumbnail = path("save/sav_GAME_2.png");
    Bytes old_image = ReadBytes(image), old_thumbnail = ReadBytes(thumbnail);

    marker() = 0x99;
    clear_emu_surface(0xFFFF);
    {
        cFileSizeLimit full_disk(16);
        EXPECT_EQ(slot_save(2), 1);
        EXPECT_EQ(slot_save(3), 1);
    }
    EXPECT_EQ(ReadBytes(image), old_image);
    EXPECT_EQ(ReadBytes(thumbnail), old_thumbnail);
    EXPECT_TRUE(save_slots[2].used);
    EXPECT_TRUE(save_slots[2].has_thumbnail);
    EXPECT_FALSE(save_slots[3].used);
    EXPECT_EQ(ListDirectory(path("save")).size(), 2u);  // no partial files left
    ASSERT_EQ(slot_load(2), 0);
    EXPECT_EQ(marker(), 0x42);

    // Without the directory nothing can be saved.
    std::filesystem::remove_all(path("save"));
    EXPECT_EQ(slot_save(0), 1);
    EXPECT_FALSE(save_slots[0].used);
}

TEST_F(Slots, ImageWithoutItsThumbnailHasNone)
{
    ASSERT_EQ(slot_save(1), 0);
    // The new thumbnail cannot be made: the old one, of another state, goes.
    SDL_Surface* thumbnail_surface = slot_thumbnails[1];
    slot_thumbnails[1] = nullptr;
    EXPECT_EQ(slot_save(1), 0);
    slot_thumbnails[1] = thumbnail_surface;
    EXPECT_TRUE(save_slots[1].used);
    EXPECT_FALSE(save_slots[1].has_thumbnail);
    EXPECT_FALSE(FileExists(path("save/sav_GAME_1.png")));
}

TEST_F(Slots, RefusedImageLeavesTheMachine)
{
    write_file(path("save/sav_GAME_4.img"), "not a memory image");
    slots_scan();
    EXPECT_TRUE(save_slots[4].used);
    marker() = 0x17;
    EXPECT_EQ(slot_load(4), 1);
    EXPECT_EQ(marker(), 0x17);
}

TEST_F(Slots, ScanSeesTheCurrentGamesSlots)
{
    ASSERT_EQ(slot_save(0), 0);
    ASSERT_EQ(slot_save(2), 0);
    std::filesystem::remove(path("save/sav_GAME_0.png"));
    write_file(path("save/sav_OTHER_1.img"), "");
    write_file(path("save/sav_OTHER_1.png"), "no picture");
    write_file(path("save/sav_GAMES_3.img"), "");
    write_file(path("txt/GAME.txt"), "a comment");
    selected_slot = 3;

    set_game_name("OTHER");
    EXPECT_FALSE(comment_file_exists);
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        EXPECT_EQ(save_slots[slot].used, slot == 1) << slot;
    EXPECT_FALSE(save_slots[1].has_thumbnail);  // used, without a picture that reads
    EXPECT_EQ(selected_slot, 3);                // kept across games

    set_game_name("save/sav_GAME_2");
    EXPECT_TRUE(comment_file_exists);
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        EXPECT_EQ(save_slots[slot].used, slot == 0 || slot == 2) << slot;
    EXPECT_FALSE(save_slots[0].has_thumbnail);
    EXPECT_TRUE(save_slots[2].has_thumbnail);
}

// A slot whose image fails its checksum shows as damaged and does not
// load; an image without a checksum (written before it) is used as before.
TEST_F(Slots, AnImageWithAFlippedBitIsDamaged)
{
    marker() = 0x42;
    ASSERT_EQ(slot_save(1), 0);
    ASSERT_EQ(slot_save(2), 0);
    ASSERT_EQ(slot_save(3), 0);
    Bytes flipped = ReadBytes(path("save/sav_GAME_1.img"));
    flipped[flipped.size() / 2] ^= 0x08;
    ASSERT_TRUE(WriteBytes(path("save/sav_GAME_1.img"), flipped));
    Bytes cut = ReadBytes(path("save/sav_GAME_2.img"));
    cut.resize(cut.size() - 8);  // just the checksum chunk gone
    ASSERT_TRUE(WriteBytes(path("save/sav_GAME_2.img"), cut));
    Bytes old = ReadBytes(path("save/sav_GAME_3.img"));
    old.resize(old.size() - 8);
    old.erase(old.begin() + 28, old.begin() + 32);
    ASSERT_TRUE(WriteBytes(path("save/sav_GAME_3.img"), old));

    slots_scan();
    EXPECT_TRUE(save_slots[1].used && save_slots[1].damaged);
    EXPECT_TRUE(save_slots[2].used && save_slots[2].damaged);
    EXPECT_TRUE(save_slots[3].used && !save_slots[3].damaged);
    marker() = 0x17;
    EXPECT_EQ(slot_load(1), 1);
    EXPECT_EQ(slot_load(2), 1);
    EXPECT_EQ(marker(), 0x17);
    EXPECT_EQ(slot_load(3), 0);
    EXPECT_EQ(marker(), 0x42);

    // Saved again, the slot is whole.
    ASSERT_EQ(slot_save(1), 0);
    EXPECT_FALSE(save_slots[1].damaged);
}

// The save and load hotkeys say what they did over the console picture, at
// once and without holding the console up: a failure in red, the rest in
// the menus' notice colour.
TEST_F(Slots, HotkeysSayWhatTheyDid)
{
    ASSERT_EQ(slot_save(1), 0);
    Bytes damaged = ReadBytes(path("save/sav_GAME_1.img"));
    damaged[40] ^= 0x01;
    ASSERT_TRUE(WriteBytes(path("save/sav_GAME_1.img"), damaged));
    slots_scan();

    const struct {
        const char* name;
        int slot;
        KeyMapCode code;
        bool full;
        const char* shown;
        bool failure;
    } cases[] = {
        {"save on a full card", 2, KEYMAP_C_SAVE, true, "Can't save file !", true},
        {"load of a damaged slot", 1, KEYMAP_C_LOAD, false, "Can't load file !", true},
        {"load of an empty slot", 3, KEYMAP_C_LOAD, false, "Slot 3 is empty", false},
        {"save that works", 3, KEYMAP_C_SAVE, false, "Saved to slot 3", false},
        {"load that works", 3, KEYMAP_C_LOAD, false, "Loaded slot 3", false},
    };
    for (const auto& c : cases) {
        selected_slot = c.slot;
        clear_screen(0);
        const unsigned flips = screen_flips;
        const uint32_t before = host_ticks();
        {
            cFileSizeLimit full_disk(c.full ? 16 : RLIM_INFINITY);
            run_hotkey_command(c.code);
        }
        EXPECT_NE(screen_flips, flips) << c.name;
        EXPECT_TRUE(c.failure ? ShowsFailure(c.shown) : ShowsMessage(c.shown, 255, 255, 0)) << c.name;
        EXPECT_LT(host_ticks() - before, 500u) << c.name;  // no wait for the second it is shown
        uint16_t colour = 0;
        EXPECT_STREQ(message_over_picture(&colour), c.shown) << c.name;
    }
}

}  // namespace
