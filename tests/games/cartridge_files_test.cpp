#include "games/games.h"

#include <memory>

#include "core/cartridge.h"
#include "games/shell_hooks.h"
#include "handheld/file_list.h"
#include "handheld/settings.h"
#include "shell/shell.h"
#include "support/shell_fixture.h"

namespace {

std::unique_ptr<cCartridge> inserted;

int keep_cartridge(cCartridge* cartridge)
{
    inserted.reset(cartridge);
    return 0;
}

class CartridgeFiles : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        make_game_dirs();
        shell_init(nullptr, ZEMBRA_BUILD_DATA);
        std::filesystem::create_directory(m_home / "cartridges");
        shell_hooks.insert_cartridge = keep_cartridge;
        inserted.reset();
    }

    void TearDown() override
    {
        inserted.reset();
        device_release();
        ShellTest::TearDown();
    }

    // An 8 KiB dump whose every byte is `fill`.
    void dump(const std::string& name, char fill, size_t size = 0x2000)
    {
        write_file(path("cartridges/" + name), std::string(size, fill));
    }
};

TEST_F(CartridgeFiles, ADumpFamilyIsImportedInMemoryAndNamesTheGame)
{
    dump("ParsecC.bin", '\x11');
    dump("ParsecG.bin", '\x22');
    dump("ParsecX.bin", '\x33');  // no role letter: not one of the family
    const auto before = std::distance(std::filesystem::directory_iterator(m_home / "cartridges"),
                                      std::filesystem::directory_iterator());

    ASSERT_EQ(load_game_file(path("cartridges/Parsec.bin").c_str(), FILE_CARTRIDGE), 0);
    ASSERT_TRUE(inserted);
    EXPECT_STREQ(shell_settings.game_name, "Parsec");
    EXPECT_STREQ(inserted->GetTitle(), "Parsec");
    EXPECT_STREQ(inserted->GetRAMFileName(), "./Parsec.ram");
    const Region* rom = inserted->GetRegion(6);
    const Region* grom = inserted->GetRegion(kCartridgeRegions + 3);
    ASSERT_EQ(rom->bankCount, 1);
    EXPECT_EQ(rom->banks[0].data[0], 0x11);
    ASSERT_EQ(grom->bankCount, 1);
    EXPECT_EQ(grom->banks[0].data[0], 0x22);
    // Nothing was written beside the dumps.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_home / "cartridges"),
                            std::filesystem::directory_iterator()),
              before);
}

TEST_F(CartridgeFiles, AProgramStartedWithOneDumpLoadsItsWholeCartridge)
{
    dump("ParsecC.bin", '\x11');
    dump("ParsecG.bin", '\x22');
    EXPECT_EQ(loaded_kind_of("cartridges/ParsecG.bin"), FILE_CARTRIDGE);
    EXPECT_EQ(loaded_kind_of("x/game.RPK"), FILE_CARTRIDGE);
    EXPECT_EQ(loaded_kind_of("x/notes.bin"), FILE_CARTRIDGE);  // a ROM without a role letter
    EXPECT_EQ(loaded_kind_of("x/notes.txt"), FILE_OTHER);
    EXPECT_EQ(cartridge_listing_path(path("cartridges/ParsecG.bin").c_str()), path("cartridges/Parsec.bin"));
    // A name that is no file may be a family's already.
    EXPECT_EQ(cartridge_listing_path("cartridges/Parsec.bin"), "cartridges/Parsec.bin");
    EXPECT_EQ(cartridge_listing_path("game.ctg"), "game.ctg");

    std::string why;
    ASSERT_EQ(shell_start_file(path("cartridges/ParsecG.bin").c_str(), &why), 0) << why;
    ASSERT_TRUE(inserted);
    EXPECT_STREQ(shell_settings.game_name, "Parsec");
    EXPECT_EQ(inserted->GetRegion(6)->bankCount, 1);
    EXPECT_EQ(inserted->GetRegion(kCartridgeRegions + 3)->bankCount, 1);
}

TEST_F(CartridgeFiles, WhatTheImportRefusesLoadsNothingAndKeepsTheGame)
{
    dump("LoneD.bin", '\x11');                 // a second bank without its first
    dump("HugeC.bin", '\x11', 0x2000 * 4097);  // more banks than the import holds
    write_file(path("cartridges/broken.rpk"), "this is no zip archive");
    set_game_name("Before");
    for (const char* entry : {"LoneD.bin", "Lone.bin", "Huge.bin", "broken.rpk", "Gone.bin", "gone.rpk"}) {
        EXPECT_NE(load_game_file(path(std::string("cartridges/") + entry).c_str(), FILE_CARTRIDGE), 0) << entry;
        EXPECT_FALSE(inserted) << entry;
        EXPECT_STREQ(shell_settings.game_name, "Before") << entry;
    }
}

TEST_F(CartridgeFiles, AnImageGoesToTheConsolesOwnLoader)
{
    static std::string loaded;
    shell_hooks.load_cartridge = [](const char* p, std::string*) {
        loaded = p;
        return 0;
    };
    EXPECT_EQ(load_cartridge_file("cartridges/Game.ctg"), 0);
    EXPECT_EQ(loaded, "cartridges/Game.ctg");
    EXPECT_FALSE(inserted);
}

}  // namespace
