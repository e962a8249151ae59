#include "menus/cheat_menu.h"

#include "core/cartridge.h"
#include "host/console_interface.h"
#include "host/sdl_ti994a.h"
#include "mapping/cheats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class CheatSearchTest : public testing::Test {
protected:
    void SetUp() override
    {
        cheat_menu_reset();
        cheats_clear();
        // Cheats reach the memory of the host console; an empty console
        // image is enough for that.
        console = std::make_unique<cSdlTI994A>(new cCartridge, nullptr, nullptr, nullptr);
        memory = console->GetCPU()->Memory;
        std::memset(memory, 0x55, 0x10000);
    }
    void TearDown() override
    {
        cheat_menu_reset();
        cheats_clear();
        console.reset();
    }
    static int used_entries()
    {
        int n = 0;
        for (const Cheat& c : cheats)
            n += c.state != CHEAT_EMPTY;
        return n;
    }

    std::unique_ptr<cSdlTI994A> console;
    uint8_t* memory = nullptr;
};

TEST_F(CheatSearchTest, MatchesTheSnapshotValueAndTheValueNowInAddressOrder)
{
    for (uint16_t a : {0x8300, 0x8302, 0x8310, 0xA000})
        memory[a] = 0x00;
    cheat_take_snapshot();
    cheat_search();  // 0x00 then, 0x00 now
    EXPECT_EQ(cheat_search_state.match_count, 4);
    EXPECT_EQ(cheat_search_state.matches[0], 0x8300);
    EXPECT_EQ(cheat_search_state.matches[3], 0xA000);

    // Only the byte that went from 0x00 to 0x07 stays.
    memory[0x8302] = 0x07;
    cheat_search_state.scan_new = 0x07;
    cheat_search();
    EXPECT_EQ(cheat_search_state.match_count, 1);
    EXPECT_EQ(cheat_search_state.matches[0], 0x8302);
}

TEST_F(CheatSearchTest, KeepsTheFirstTenAndCountsAll)
{
    std::memset(memory + 0x2000, 0, 300);
    cheat_take_snapshot();
    cheat_search();
    EXPECT_EQ(cheat_search_state.match_count, 300);
    EXPECT_EQ(cheat_search_state.matches[9], 0x2009);
}

TEST_F(CheatSearchTest, AddMakesOneInactiveCheatPerEmptyEntryOrReplacesTheSelected)
{
    EXPECT_FALSE(cheat_add_matches());  // no snapshot, no match

    for (uint16_t a : {0x8370, 0x8371, 0x8380})
        memory[a] = 0x00;
    cheat_take_snapshot();
    cheat_search();
    cheat_search_state.poke_value = 0x1F;
    for (int k = 0; k < 3; ++k)
        cheats[k] = Cheat{CHEAT_ACTIVE, uint16_t(0x9000 + k), 1, "kept"};
    EXPECT_TRUE(cheat_add_matches());
    EXPECT_EQ(used_entries(), 6);
    EXPECT_EQ(cheats[3].state, CHEAT_INACTIVE);
    EXPECT_EQ(cheats[3].address, 0x8370);
    EXPECT_EQ(cheats[3].value, 0x1F);
    EXPECT_STREQ(cheats[3].name, "Cheat 8370");
    EXPECT_STREQ(cheats[5].name, "Cheat 8380");

    for (Cheat& c : cheats)
        c = Cheat{CHEAT_ACTIVE, 0x9999, 2, "full"};
    cheat_search_state.selected_cheat = 4;
    EXPECT_TRUE(cheat_add_matches());
    EXPECT_EQ(cheats[4].address, 0x8370);
    EXPECT_EQ(cheats[4].state, CHEAT_INACTIVE);
    EXPECT_EQ(cheats[5].address, 0x9999);
}

TEST_F(CheatSearchTest, AllFollowsTheFirstUsedEntry)
{
    EXPECT_FALSE(cheat_toggle_all());
    cheats[1] = Cheat{CHEAT_ACTIVE, 0x8300, 1, "a"};
    cheats[3] = Cheat{CHEAT_INACTIVE, 0x8301, 1, "b"};
    EXPECT_TRUE(cheat_toggle_all());
    EXPECT_EQ(cheats[1].state, CHEAT_INACTIVE);
    EXPECT_EQ(cheats[3].state, CHEAT_INACTIVE);
    EXPECT_EQ(cheats[0].state, CHEAT_EMPTY);
    EXPECT_TRUE(cheat_toggle_all());
    EXPECT_EQ(cheats[1].state, CHEAT_ACTIVE);
    EXPECT_EQ(cheats[3].state, CHEAT_ACTIVE);
}

struct ImportCase {
    const char* line;
    bool imported;
    uint16_t address;
    uint8_t value;
    const char* name;
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class CheatImportLine : public CheatSearchTest, public testing::WithParamInterface<ImportCase> {};

TEST_P(CheatImportLine, ReadsAddressValueAndName)
{
    const ImportCase& c = GetParam();
    EXPECT_EQ(cheat_import_line(c.line, 0), c.imported);
    if (!c.imported) {
        EXPECT_EQ(cheats[0].state, CHEAT_EMPTY);
        return;
    }
    EXPECT_EQ(cheats[0].state, CHEAT_ACTIVE);
    EXPECT_EQ(cheats[0].address, c.address);
    EXPECT_EQ(cheats[0].value, c.value);
    EXPECT_STREQ(cheats[0].name, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CheatImportLine,
    testing::Values(ImportCase{"8370-1F Lives", true, 0x8370, 0x1F, "Lives"},
                    ImportCase{"83701-05 five digits", true, 0x3701, 0x05, "five digits"},
                    ImportCase{"8300-1FF    spaced name", true, 0x8300, 0xFF, "spaced name"},
                    ImportCase{"A000-2", true, 0xA000, 0x02, ""},
                    ImportCase{"8300-01 a name longer than twenty-four characters", true, 0x8300, 0x01,
                               "a name longer than twent"},
                    ImportCase{"Game title", false, 0, 0, ""}, ImportCase{"8370 1F", false, 0, 0, ""}));

TEST_F(CheatSearchTest, ACheatOnARomAddressStillWritesTheMemoryArray)
{
    cheats[2] = Cheat{CHEAT_ACTIVE, 0x0010, 0xAB, "rom"};
    cheats[3] = Cheat{CHEAT_INACTIVE, 0x0011, 0xCD, "off"};
    cheats_apply();
    EXPECT_EQ(memory[0x0010], 0xAB);
    EXPECT_EQ(memory[0x0011], 0x55);
}

// Without a console there is no memory: a snapshot holds nothing, a search
// finds nothing, and the cheats write nowhere.
TEST_F(CheatSearchTest, WithoutAConsoleNothingIsReadOrWritten)
{
    memory[0x8300] = 0x00;
    cheat_take_snapshot();
    console.reset();
    std::vector<uint8_t> copy(0x10000);
    ASSERT_FALSE(Console().CopyConsoleMemory(copy.data()));
    cheat_search();
    EXPECT_EQ(cheat_search_state.match_count, 0) << "an old snapshot is not searched without a console";
    cheat_take_snapshot();
    EXPECT_TRUE(cheat_search_state.snapshot.empty());
    EXPECT_FALSE(cheat_add_matches());
    cheats[0] = Cheat{CHEAT_ACTIVE, 0x8300, 0x01, "lives"};
    cheats_apply();
}

}  // namespace
