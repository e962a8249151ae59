#include "core/cartridge.h"

#include <csignal>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "base/run_length.h"
#include "support/scratch_dir.h"

namespace {

const std::string kHeaderText = "TI-99/4A Module - ";

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The 80-byte header: the fixed text, then text, zero-filled (cut at 80).
Bytes Header(const std::string& text)
{
    std::string all = kHeaderText + text;
    Bytes header(80, 0);
    memcpy(header.data(), all.data(), all.size() < 80 ? all.size() : 80);
    return header;
}

// Header, format byte 16 and a header word of 0.
Bytes Image(const Bytes& records) { return Header("T\n\x1A") + Bytes{16, 0, 0} + records; }

Bytes RunRecord(int count, uint8_t value) { return {uint8_t(count), uint8_t(count >> 8 | 0x80), value}; }
Bytes LiteralRecord(const Bytes& bytes) { return Bytes{uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)} + bytes; }

Bytes Contents(const Bank& bank, int size) { return Bytes(bank.data.get(), bank.data.get() + size); }

Bytes PackedBank(const uint8_t* data, size_t size)
{
    FILE* file = tmpfile();
    PackBlock(size, data, file);
    Bytes packed(size_t(ftell(file)));
    rewind(file);
    EXPECT_EQ(fread(packed.data(), 1, packed.size(), file), packed.size());
    fclose(file);
    return packed;
}

bool IsEmpty(const cCartridge& cart)
{
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region* region = cart.GetRegion(i);
        if (region->bankCount != 0 || region->currentBank)
            return false;
        for (const Bank& bank : region->banks)
            if (bank.data)
                return false;
    }
    return !cart.IsValid() && cart.GetHeaderWord() == 0;
}

class CartridgeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Ready()); }
    cScratchDir dir;
};

TEST_F(CartridgeTest, ATwoBankModuleInPagesSixAndSevenRoundTrips)
{
    {
        cCartridge cart;
        for (int page : {6, 7}) {
            Region* region = cart.DefineRegion(page, 2, BANK_ROM);
            ASSERT_NE(region, nullptr);
            for (int b = 0; b < 2; ++b) {
                memset(region->banks[b].data.get(), 0x10 * page + b, kRegionBankSize);
                region->banks[b].data[0] = 0xAA;
                region->banks[b].data[1] = 0x55;
            }
        }
        cart.DefineRegion(8, 1, BANK_RAM);
        cart.SetTitle("TWO BANKS");
        cart.SetHeaderWord(0x1234);
        ASSERT_TRUE(cart.SaveImage("two.ctg"));
        EXPECT_STREQ(cart.GetFileName(), "two.ctg");
        EXPECT_STREQ(cart.GetRAMFileName(), "./two.ram");
    }

    // Each bank: a literal AA 55 v, then a run of 4,093 v.
    auto bank = [](uint8_t v) { return LiteralRecord({0xAA, 0x55, v}) + RunRecord(4093, v); };
    // Format 17: the records, then the checksum record (0xFF and the CRC-32
    // of every byte before it, high byte first).
    Bytes expected = Header("TWO BANKS\n\x1A") + Bytes{17, 0x12, 0x34} +
                     Bytes{6, 2, BANK_ROM} + bank(0x60) + Bytes{BANK_ROM} + bank(0x61) +
                     Bytes{7, 2, BANK_ROM} + bank(0x70) + Bytes{BANK_ROM} + bank(0x71) +
                     Bytes{8, 1, BANK_RAM} + Bytes{0xFF};
    const uint32_t crc = uint32_t(crc32(0, expected.data(), uInt(expected.size())));
    expected = expected + Bytes{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    EXPECT_EQ(ReadBytes("two.ctg"), expected);

    cCartridge back("two.ctg");
    ASSERT_TRUE(back.IsValid());
    EXPECT_STREQ(back.GetTitle(), "TWO BANKS");
    EXPECT_EQ(back.GetHeaderWord(), 0x1234);
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region& region = *back.GetRegion(i);
        int banks = i == 6 || i == 7 ? 2 : i == 8 ? 1 : 0;
        ASSERT_EQ(region.bankCount, banks) << i;
        EXPECT_EQ(region.currentBank, banks ? &region.banks[0] : nullptr) << i;
    }
    for (int page : {6, 7})
        for (int b = 0; b < 2; ++b) {
            const Bank& bank = back.regions[page].banks[b];
            EXPECT_EQ(bank.type, BANK_ROM);
            Bytes want(kRegionBankSize, uint8_t(0x10 * page + b));
            want[0] = 0xAA;
            want[1] = 0x55;
            EXPECT_EQ(Contents(bank, kRegionBankSize), want);
        }
    EXPECT_EQ(back.regions[8].banks[0].type, BANK_RAM);
    EXPECT_EQ(Contents(back.regions[8].banks[0], kRegionBankSize), Bytes(kRegionBankSize, 0));
}

TEST_F(CartridgeTest, ReadsThePackedRecordFormat)
{
    Bytes file = Header("PACKED\n\x1A") +
                 // 0x86: region 6, one ROM bank of 3 bytes
                 Bytes{0x86, BANK_ROM - 1, 1, 3, 0, 0, 0, 0, 0, 0, 0} + LiteralRecord({'x', 'y', 'z'}) +
                 // GROM 1 with the header word, two RAM banks
                 Bytes{0x40 | 17, 0x34, 0x12, BANK_RAM - 1, 2, 0, 0, 0, 0, 0, 0, 0, 0} +
                 // region 7 without bit 7, a full bank
                 Bytes{7, BANK_ROM - 1, 1, 0x00, 0x10, 0, 0, 0, 0, 0, 0} + RunRecord(4096, 0x5A);
    ASSERT_TRUE(WriteBytes("packed.ctg", file));

    cCartridge cart("packed.ctg");
    ASSERT_TRUE(cart.IsValid());
    EXPECT_STREQ(cart.GetTitle(), "PACKED");
    EXPECT_EQ(cart.GetHeaderWord(), 0x1234);

    ASSERT_EQ(cart.regions[6].bankCount, 1);
    Bytes page6(kRegionBankSize, 0);
    page6[0] = 'x', page6[1] = 'y', page6[2] = 'z';
    EXPECT_EQ(Contents(cart.regions[6].banks[0], kRegionBankSize), page6);

    ASSERT_EQ(cart.gromRegions[1].bankCount, 2);
    for (const Bank& bank : {std::cref(cart.gromRegions[1].banks[0]), std::cref(cart.gromRegions[1].banks[1])}) {
        EXPECT_EQ(bank.type, BANK_RAM);
        EXPECT_EQ(Contents(bank, kGromBankSize), Bytes(kGromBankSize, 0));
    }
    ASSERT_EQ(cart.regions[7].bankCount, 1);
    EXPECT_EQ(Contents(cart.regions[7].banks[0], kRegionBankSize), Bytes(kRegionBankSize, 0x5A));
}

TEST_F(CartridgeTest, TakesTheTitleFromTheHeader)
{
    struct {
        std::string text;
        std::string title;
    } cases[] = {
        {"GAME\n\x1A", "GAME"},
        {"X", ""},
        {"", ""},
        {std::string(62, 'L'), std::string(60, 'L')},  // no zero byte at all
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes("t.ctg", Header(c.text) + Bytes{16, 0, 0, 8, 1, BANK_RAM}));
        cCartridge cart;
        EXPECT_TRUE(cart.LoadImage("t.ctg"));
        ASSERT_NE(cart.GetTitle(), nullptr);
        EXPECT_EQ(cart.GetTitle(), c.title);
    }
}

TEST_F(CartridgeTest, WritesUnknownOrACutTitle)
{
    cCartridge cart;
    cart.DefineRegion(6, 1, BANK_ROM);
    ASSERT_TRUE(cart.SaveImage("none.ctg"));
    Bytes file = ReadBytes("none.ctg");
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 80), Header("<Unknown>\n\x1A"));

    cart.SetTitle("SET");
    cart.SetTitle(nullptr);
    EXPECT_STREQ(cart.GetTitle(), "<Unknown>");

    cart.SetTitle(std::string(70, 'Q').c_str());
    ASSERT_TRUE(cart.SaveImage("long.ctg"));
    file = ReadBytes("long.ctg");
    Bytes header(file.begin(), file.begin() + 80);
    EXPECT_EQ(header, Header(std::string(59, 'Q') + "\n\x1A"));
    EXPECT_EQ(header[79], 0);
}

TEST(CartridgeNames, TheBatteryFileIsNamedAfterTheBaseName)
{
    struct {
        const char* fileName;
        const char* ramFileName;
    } cases[] = {
        {"foo.ctg", "./foo.ram"},
        {"/some/where/foo.ctg", "./foo.ram"},
        {"roms/Game Name.ctg", "./Game Name.ram"},
        {"../x.y/abc", "./abc.ram"},
        {"dir/.ctg", "./.ram"},
    };
    for (const auto& c : cases) {
        cCartridge cart;
        cart.SetFileName(c.fileName);
        EXPECT_STREQ(cart.GetFileName(), c.fileName);
        EXPECT_STREQ(cart.GetRAMFileName(), c.ramFileName) << c.fileName;
    }
    cCartridge cart;
    cart.SetFileName("a.ctg");
    cart.SetFileName(cart.GetFileName());
    EXPECT_STREQ(cart.GetFileName(), "a.ctg");
    cart.SetFileName(nullptr);
    EXPECT_EQ(cart.GetFileName(), nullptr);
    EXPECT_EQ(cart.GetRAMFileName(), nullptr);
}

class BatteryTest : public CartridgeTest {
protected:
    // A module in carts/ with battery RAM in page 7 and GROM 3.
    void SetUp() override
    {
        CartridgeTest::SetUp();
        ASSERT_EQ(mkdir("carts", 0755), 0);
        cCartridge cart;
        cart.DefineRegion(6, 1, BANK_ROM)->banks[0].data[0] = 0x11;
        cart.DefineRegion(7, 1, BANK_BATTERY_RAM);
        cart.DefineRegion(16 + 3, 1, BANK_BATTERY_RAM);
        cart.SetTitle("BATTERY");
        ASSERT_TRUE(cart.SaveImage("carts/game.ctg"));
    }

    Bytes RamFileFor(const cCartridge& cart)
    {
        return PackedBank(cart.regions[7].banks[0].data.get(), kRegionBankSize) +
               PackedBank(cart.gromRegions[3].banks[0].data.get(), kGromBankSize);
    }
};

TEST_F(BatteryTest, IsWrittenRestoredAndDeletedWhenAllZero)
{
    EXPECT_FALSE(FileExists("game.ram"));
    Bytes written;
    {
        cCartridge cart("carts/game.ctg");
        ASSERT_TRUE(cart.IsValid());
        EXPECT_STREQ(cart.GetRAMFileName(), "./game.ram");
        cart.regions[7].banks[0].data[5] = 0x42;
        cart.gromRegions[3].banks[0].data[8000] = 0x99;
        written = RamFileFor(cart);
    }
    EXPECT_EQ(ReadBytes("game.ram"), written);
    EXPECT_FALSE(FileExists("carts/game.ram"));

    {
        cCartridge cart("carts/game.ctg");
        EXPECT_EQ(cart.regions[7].banks[0].data[5], 0x42);
        EXPECT_EQ(cart.gromRegions[3].banks[0].data[8000], 0x99);
        EXPECT_EQ(cart.regions[6].banks[0].data[0], 0x11);
        cart.regions[7].banks[0].data[5] = 0;
        cart.gromRegions[3].banks[0].data[8000] = 0;
    }
    EXPECT_FALSE(FileExists("game.ram"));
}

TEST_F(BatteryTest, AFailedWriteKeepsThePreviousSave)
{
    {
        cCartridge cart("carts/game.ctg");
        cart.regions[7].banks[0].data[0] = 1;
    }
    Bytes previous = ReadBytes("game.ram");
    ASSERT_FALSE(previous.empty());
    {
        cFileSizeLimit full(64);  // outlives the cartridge, so its destructor fails too
        cCartridge cart("carts/game.ctg");
        EXPECT_EQ(cart.regions[7].banks[0].data[0], 1);
        for (int i = 0; i < kRegionBankSize; ++i)
            cart.regions[7].banks[0].data[i] = uint8_t(i);
        EXPECT_FALSE(cart.SaveRAM());
        EXPECT_EQ(ReadBytes("game.ram"), previous);
    }
    EXPECT_EQ(ReadBytes("game.ram"), previous);
    EXPECT_EQ(ListDirectory(".").size(), 2u);  // carts and game.ram, no temporary file
}

TEST_F(BatteryTest, AMalformedFileRestoresNothing)
{
    Bytes file = RunRecord(4096, 0x77) + RunRecord(8193, 0x88);
    ASSERT_TRUE(WriteBytes("game.ram", file));
    {
        cCartridge cart("carts/game.ctg");
        ASSERT_TRUE(cart.IsValid());
        EXPECT_EQ(Contents(cart.regions[7].banks[0], kRegionBankSize), Bytes(kRegionBankSize, 0));
        EXPECT_FALSE(cart.LoadRAM());
    }
    // The unreadable save is kept, not deleted as empty, nor replaced by
    // what the game saves meanwhile, until it reads again.
    EXPECT_EQ(ReadBytes("game.ram"), file);
    {
        cCartridge cart("carts/game.ctg");
        EXPECT_TRUE(cart.IsRAMFileUnreadable());
        cart.regions[7].banks[0].data[5] = 0x42;
        EXPECT_TRUE(cart.SaveRAM());
    }
    EXPECT_EQ(ReadBytes("game.ram"), file);
    // A short file restores what it holds.
    ASSERT_TRUE(WriteBytes("game.ram", RunRecord(4096, 0x77)));
    cCartridge cart("carts/game.ctg");
    EXPECT_EQ(Contents(cart.regions[7].banks[0], kRegionBankSize), Bytes(kRegionBankSize, 0x77));
    EXPECT_EQ(Contents(cart.gromRegions[3].banks[0], kGromBankSize), Bytes(kGromBankSize, 0));
}

TEST_F(CartridgeTest, AModuleWithoutBatteryLeavesAnotherModulesSaveAlone)
{
    ASSERT_TRUE(WriteBytes("plain.ram", RunRecord(4096, 1)));
    {
        cCartridge cart;
        cart.DefineRegion(6, 1, BANK_ROM);
        ASSERT_TRUE(cart.SaveImage("plain.ctg"));
    }
    { cCartridge cart("plain.ctg"); }
    // A broken copy elsewhere fails to load and must not touch the save either.
    ASSERT_EQ(mkdir("broken", 0755), 0);
    ASSERT_TRUE(WriteBytes("broken/plain.ctg", Header("x") + Bytes{17}));
    { cCartridge cart("broken/plain.ctg"); }
    EXPECT_EQ(ReadBytes("plain.ram"), RunRecord(4096, 1));
}

struct MalformedCase {
    const char* name;
    Bytes file;
};

// Packed-record header of one region: index byte, type - 1, count, the byte
// counts (four, or one per bank when there are more).
Bytes PackedRecord(uint8_t first, int32_t type, int count, std::initializer_list<int> sizes)
{
    Bytes record{uint8_t(first | 0x80), uint8_t(type - 1), uint8_t(count)};
    for (int size : sizes)
        record.insert(record.end(), {uint8_t(size), uint8_t(size >> 8)});
    record.resize(3 + 2 * size_t(count > 4 ? count : 4), 0);
    return record;
}

TEST_F(CartridgeTest, RefusesMalformedFilesAndStaysEmpty)
{
    const Bytes good = Bytes{6, 1, BANK_ROM} + RunRecord(4096, 1);
    const MalformedCase cases[] = {
        {"wrong header text", Bytes{'T', 'I', '-', '9', '9'} + Bytes(80, 0)},
        {"header cut short", Bytes(kHeaderText.begin(), kHeaderText.end()) + Bytes{'x', 0}},
        {"format byte 18", Header("x") + Bytes{18, 0, 0} + good},
        {"format byte 17 without its checksum", Header("x") + Bytes{17, 0, 0} + good},
        {"format byte 127", Header("x") + Bytes{127, 0, 0} + good},
        {"region index 24", Image(Bytes{24, 1, BANK_ROM} + RunRecord(4096, 1))},
        {"run longer than the bank", Image(Bytes{6, 1, BANK_ROM} + RunRecord(4097, 1))},
        {"GROM run longer than the bank", Image(Bytes{16, 1, BANK_ROM} + RunRecord(8193, 1))},
        {"literal longer than the space left", Image(Bytes{6, 1, BANK_ROM} + RunRecord(4000, 1) + LiteralRecord(Bytes(200, 2)))},
        {"bad record after a good one", Image(good + Bytes{30, 1, BANK_ROM})},
        {"packed region index 24", Header("x") + PackedRecord(24, BANK_ROM, 1, {3}) + LiteralRecord({1, 2, 3})},
        {"packed byte count above the bank", Header("x") + PackedRecord(6, BANK_ROM, 1, {4097}) + RunRecord(4097, 0)},
        {"packed run longer than its count", Header("x") + PackedRecord(6, BANK_ROM, 1, {3}) + RunRecord(4, 0)},
    };
    for (const MalformedCase& c : cases) {
        ASSERT_TRUE(WriteBytes("bad.ctg", c.file));
        cCartridge cart("bad.ctg");
        EXPECT_TRUE(IsEmpty(cart)) << c.name;
        EXPECT_EQ(cart.GetTitle(), nullptr) << c.name;
        EXPECT_EQ(cart.GetFileName(), nullptr) << c.name;
        EXPECT_FALSE(cart.LoadImage("bad.ctg")) << c.name;
    }
    cCartridge cart("no such file.ctg");
    EXPECT_TRUE(IsEmpty(cart));
    EXPECT_FALSE(cart.LoadImage(nullptr));
}

TEST_F(CartridgeTest, AFailedLoadKeepsTheLoadedImage)
{
    ASSERT_TRUE(WriteBytes("good.ctg", Image(Bytes{6, 1, BANK_ROM} + RunRecord(4096, 9))));
    ASSERT_TRUE(WriteBytes("bad.ctg", Image(Bytes{6, 9})));
    cCartridge cart("good.ctg");
    ASSERT_TRUE(cart.IsValid());
    EXPECT_FALSE(cart.LoadImage("bad.ctg"));
    EXPECT_STREQ(cart.GetFileName(), "good.ctg");
    ASSERT_EQ(cart.regions[6].bankCount, 1);
    EXPECT_EQ(Contents(cart.regions[6].banks[0], kRegionBankSize), Bytes(kRegionBankSize, 9));
}

// Cut anywhere but right after a record, an image is refused, and the
// message names the file and where it ends.
TEST_F(CartridgeTest, EveryTruncationIsRefused)
{
    // Small, so that every length is quick to try.
    Bytes rom(kRegionBankSize, 0x33);
    for (size_t i = 0; i < 6; ++i)
        rom[i * 700] = uint8_t(i);
    const Bytes packed = PackedBank(rom.data(), rom.size());
    const struct {
        const char* name;
        Bytes file;
        size_t noRecords;  // the length that holds the header and no record
    } images[] = {
        {"record format", Image(Bytes{6, 3, BANK_ROM} + packed + Bytes{BANK_RAM, BANK_ROM} + RunRecord(4096, 7)), 83},
        {"packed records",
         Header("x\n\x1A") + PackedRecord(6, BANK_ROM, 5, {4096, 0, 3, 0, 4096}) + packed +
             LiteralRecord({1, 2, 3}) + RunRecord(4096, 9),
         0},
    };
    ASSERT_TRUE(WriteBytes("good.ctg", Image(Bytes{7, 1, BANK_ROM} + RunRecord(4096, 0x42))));
    for (const auto& image : images) {
        SCOPED_TRACE(image.name);
        ASSERT_TRUE(WriteBytes("whole.ctg", image.file));
        cCartridge whole("whole.ctg");
        ASSERT_TRUE(whole.IsValid());
        EXPECT_EQ(whole.GetLoadError(), "");

        cCartridge cart("good.ctg");
        for (size_t length = 1; length < image.file.size(); ++length) {
            ASSERT_TRUE(WriteBytes("cut.ctg", Bytes(image.file.begin(), image.file.begin() + long(length))));
            ASSERT_FALSE(cart.LoadImage("cut.ctg")) << length;
            std::string cut = "cut.ctg: cut short: the file ends at offset " + std::to_string(length) + ", ";
            if (length == image.noRecords)
                ASSERT_EQ(cart.GetLoadError(), "cut.ctg: the image defines no memory");
            else if (length >= kHeaderText.size())
                ASSERT_EQ(cart.GetLoadError().substr(0, cut.size()), cut);
            else
                ASSERT_EQ(cart.GetLoadError().substr(0, 9), "cut.ctg: ");
        }
        // The cartridge is the one it was.
        EXPECT_STREQ(cart.GetFileName(), "good.ctg");
        EXPECT_EQ(cart.regions[7].banks[0].data[0], 0x42);
        EXPECT_EQ(cart.regions[6].bankCount, 0);
    }
    ASSERT_TRUE(WriteBytes("cut.ctg", Image(Bytes{6, 1, BANK_ROM} + RunRecord(4096, 1) + Bytes{7, 1, BANK_ROM, 3})));
    cCartridge cart("cut.ctg");
    EXPECT_EQ(cart.GetLoadError(),
              "cut.ctg: cut short: the file ends at offset 93, inside the record of page 7 (>7000) that starts at "
              "offset 89");

    // Right after a record, the file is whole.
    ASSERT_TRUE(WriteBytes("two.ctg", Image(Bytes{6, 1, BANK_ROM} + RunRecord(4096, 1))));
    cCartridge two("two.ctg");
    EXPECT_TRUE(two.IsValid());
    EXPECT_EQ(two.regions[7].bankCount, 0);
}

// A region holds up to 255 banks in either record format; the packed one
// then gives a byte count per bank.
TEST_F(CartridgeTest, RegionsHoldUpTo255Banks)
{
    {
        cCartridge cart;
        Region* region = cart.DefineRegion(6, 255, BANK_ROM);
        ASSERT_NE(region, nullptr);
        for (int b = 0; b < 255; ++b)
            region->banks[b].data[0] = uint8_t(b);
        region->banks[200].type = BANK_RAM;
        ASSERT_TRUE(cart.SaveImage("big.ctg"));
        cart.SetFileName(nullptr);
    }
    cCartridge back("big.ctg");
    ASSERT_EQ(back.regions[6].bankCount, 255);
    for (int b = 0; b < 255; ++b) {
        ASSERT_EQ(back.regions[6].banks[b].type, b == 200 ? BANK_RAM : BANK_ROM) << b;
        EXPECT_EQ(back.regions[6].banks[b].data[0], b == 200 ? 0 : b) << b;
    }

    Bytes file = Header("x") + PackedRecord(6, BANK_ROM, 6, {1, 1, 1, 1, 1, 2});
    for (uint8_t b = 0; b < 5; ++b)
        file = file + LiteralRecord({uint8_t(0x10 + b)});
    file = file + LiteralRecord({0x15, 0x16});
    ASSERT_TRUE(WriteBytes("packed.ctg", file));
    cCartridge packed("packed.ctg");
    ASSERT_EQ(packed.regions[6].bankCount, 6) << packed.GetLoadError();
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(packed.regions[6].banks[b].data[0], 0x10 + b);
    EXPECT_EQ(packed.regions[6].banks[5].data[1], 0x16);
}

// More than 255 banks take the format with wide counts: a count byte of 0,
// then the count in 16 bits. 255 or fewer are written as before, byte for
// byte; a wide count must be one a byte could not hold, and no more than
// 4,096.
TEST_F(CartridgeTest, RegionsHoldUpTo4096BanksInWideCounts)
{
    for (int count : {255, 256, 4096}) {
        SCOPED_TRACE(count);
        {
            cCartridge cart;
            EXPECT_EQ(cart.DefineRegion(6, kMaxBanks + 1, BANK_ROM), nullptr);
            Region* region = cart.DefineRegion(6, count, BANK_ROM);
            ASSERT_NE(region, nullptr);
            for (int b = 0; b < count; ++b) {
                region->banks[b].data[0] = uint8_t(b >> 8);
                region->banks[b].data[1] = uint8_t(b);
            }
            cart.DefineRegion(7, 1, BANK_ROM);
            ASSERT_TRUE(cart.SaveImage("wide.ctg"));
            cart.SetFileName(nullptr);
        }
        Bytes file = ReadBytes("wide.ctg");
        ASSERT_GT(file.size(), 86u);
        EXPECT_EQ(file[80], count > 255 ? 18 : 17);
        EXPECT_EQ(file[83], 6);
        if (count > 255)
            EXPECT_EQ(Bytes(file.begin() + 84, file.begin() + 87), (Bytes{0, uint8_t(count >> 8), uint8_t(count)}));
        else
            EXPECT_EQ(file[84], count);
        cCartridge back("wide.ctg");
        ASSERT_EQ(back.regions[6].bankCount, count) << back.GetLoadError();
        EXPECT_EQ(back.regions[7].bankCount, 1);
        EXPECT_EQ(back.regions[6].banks[count - 1].data[0], uint8_t((count - 1) >> 8));
        EXPECT_EQ(back.regions[6].banks[count - 1].data[1], uint8_t(count - 1));
        back.SetFileName(nullptr);
    }

    struct {
        int format;
        Bytes records;
        const char* problem;  // null: loads
    } cases[] = {
        {18, {6, 0, 0, 255}, "page 6 (>6000) claims 255 banks in a wide count (256-4096)"},
        {18, {6, 0, 0x10, 0x01}, "page 6 (>6000) claims 4097 banks in a wide count (256-4096)"},
        {18, {6, 0, 0, 0}, "page 6 (>6000) claims 0 banks in a wide count (256-4096)"},
        {18, {0xFE, BOARD_KINDS, 6, 1, BANK_RAM}, "board 8 is not one the machine knows"},
        // In format 17 a count byte of 0 leaves the region empty, as ever:
        // page 6 with none, then page 1 with one RAM bank.
        {17, {6, 0, 1, 1, BANK_RAM}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Bytes file = Header("x") + Bytes{uint8_t(c.format), 0, 0} + c.records + Bytes{0xFF};
        uLong crc = crc32(0L, file.data(), uInt(file.size()));
        file = file + Bytes{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
        ASSERT_TRUE(WriteBytes("count.ctg", file));
        cCartridge cart("count.ctg");
        if (c.problem) {
            EXPECT_FALSE(cart.IsValid());
            EXPECT_NE(cart.GetLoadError().find(c.problem), std::string::npos) << cart.GetLoadError();
        } else {
            EXPECT_EQ(cart.regions[6].bankCount, 0) << cart.GetLoadError();
            EXPECT_EQ(cart.regions[1].bankCount, 1);
            cart.SetFileName(nullptr);
        }
    }
}

// A board's battery RAM (a Super Cart's 32 KiB in banks, a Mini Memory's
// 4 KiB beside its ROM) keeps its board and banks through the image file,
// and a power cut while its battery file is being written leaves a whole
// file: the one before, or the new one.
TEST_F(CartridgeTest, BatteryBanksSurviveAPowerCutWhileTheyAreWritten)
{
    struct {
        eBoard board;
        std::vector<int> pages;  // the battery pages
        int banks;
    } boards[] = {{BOARD_SUPER, {6, 7}, 4}, {BOARD_MINIMEM, {7}, 1}};
    for (const auto& b : boards) {
        SCOPED_TRACE(cCartridge::BoardName(b.board));
        remove("board.ram");
        {
            cCartridge cart;
            cart.SetBoard(b.board);
            if (b.board == BOARD_MINIMEM)
                cart.DefineRegion(6, 1, BANK_ROM)->banks[0].data[0] = 0xAA;
            for (int page : b.pages)
                cart.DefineRegion(page, b.banks, BANK_BATTERY_RAM);
            ASSERT_TRUE(cart.SaveImage("board.ctg"));
            cart.SetFileName(nullptr);
        }
        // Every byte of every battery bank holds the same generation number.
        auto fill = [&](cCartridge& cart, uint8_t generation) {
            for (int page : b.pages)
                for (Bank& bank : cart.regions[page].banks)
                    std::memset(bank.data.get(), generation, kRegionBankSize);
        };
        {
            cCartridge cart("board.ctg");
            ASSERT_EQ(cart.GetBoard(), b.board);
            fill(cart, 1);
        }  // writes ./board.ram
        ASSERT_TRUE(FileExists("board.ram"));

        for (int cut : {0, 1, 2, 5, 20}) {
            SCOPED_TRACE(cut);
            int ready[2];
            ASSERT_EQ(pipe(ready), 0);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                cCartridge cart("board.ctg");
                char c = 'r';
                if (write(ready[1], &c, 1) != 1)
                    _exit(2);
                for (uint8_t generation = 2;; generation = uint8_t(generation % 250 + 2)) {
                    fill(cart, generation);
                    cart.SaveRAM();
                }
            }
            close(ready[1]);
            char c;
            ASSERT_EQ(read(ready[0], &c, 1), 1);
            close(ready[0]);
            usleep(useconds_t(cut * 1000));
            kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);

            cCartridge cart("board.ctg");
            EXPECT_FALSE(cart.IsRAMFileUnreadable());
            const uint8_t generation = cart.regions[b.pages[0]].banks[0].data[0];
            EXPECT_NE(generation, 0);
            for (int page : b.pages)
                for (const Bank& bank : cart.regions[page].banks)
                    for (int i = 0; i < kRegionBankSize; ++i)
                        ASSERT_EQ(bank.data[i], generation) << "page " << page << ", byte " << i;
            cart.SetFileName(nullptr);  // keeps the file as the last writer left it
        }
    }
}

// A file of a few KiB can name every region with 255 banks: some 33 MB of
// banks. Where memory runs out the file is refused, not the program aborted.
TEST_F(CartridgeTest, AFileThatDoesNotFitInMemoryIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
#if defined(ZEMBRA_EMULATED)
    GTEST_SKIP() << "the emulator keeps address-space limits for itself";
#endif
    Bytes records;
    for (int index = 0; index < kCartridgeAllRegions; ++index) {
        records = records + Bytes{uint8_t(index), 255};
        for (int b = 0; b < 255; ++b)
            records = records + Bytes{uint8_t(BANK_ROM)} + RunRecord(cCartridge::BankSize(index), 0);
    }
    ASSERT_TRUE(WriteBytes("huge.ctg", Image(records)));

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The address space this process has, and 8 MB more.
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1)
            _exit(3);
        fclose(statm);
        struct rlimit limit;
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (8 << 20);
        setrlimit(RLIMIT_AS, &limit);
        try {
            cCartridge cart;
            bool loaded = cart.LoadImage("huge.ctg");
            bool said = cart.GetLoadError().find("not enough memory") != std::string::npos;
            _exit(!loaded && said && IsEmpty(cart) ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the load did not end normally";
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // With the memory it needs, the same file loads.
    cCartridge cart("huge.ctg");
    EXPECT_EQ(cart.regions[15].bankCount, 255) << cart.GetLoadError();
    cart.SetFileName(nullptr);
}

}  // namespace
