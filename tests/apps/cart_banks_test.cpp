// Large bank-switched cartridges from the community's dumps and boards: what
// zembra-cart makes of them, and a program of ours that switches to every
// bank and reads the GROMs in the console; the current bank in a memory
// image.
#include <cstring>
#include <map>
#include <memory>

#include "cart_fixture.h"
#include "cartimport/cartridge_import.h"
#include "chips/tms9918a.h"
#include "core/test_programs.h"
#include "core/ti994a.h"
#include "core/tms9900.h"

namespace {

constexpr size_t K = 1024;
constexpr size_t kBank = 8 * K;
constexpr int kWalkResults = 0x1000;  // VRAM: first and last word of each switch
constexpr int kGromResults = 0x1400;  // VRAM: GROM >6000-6003, >E000-E003

// banks of 8 KiB: bank k starts with the word k and ends with its
// complement; the bytes between differ from bank to bank.
Bytes NumberedBanks(int banks)
{
    Bytes bytes = Dump(size_t(banks) * kBank, 5);
    for (int k = 0; k < banks; ++k) {
        size_t at = size_t(k) * kBank;
        bytes[at] = uint8_t(k >> 8);
        bytes[at + 1] = uint8_t(k);
        bytes[at + kBank - 2] = uint8_t(~k >> 8);
        bytes[at + kBank - 1] = uint8_t(~k);
    }
    return bytes;
}

// A program of ours (bank_walk unless named) as the console ROM, with
// scratchpad RAM.
cCartridge* WalkConsoleImage(const char* program = "bank_walk")
{
    auto* image = new cCartridge;
    std::vector<uint8_t> rom = ReadTestProgram(program);
    Region* region = image->DefineRegion(0, 1, BANK_ROM);
    std::memcpy(region->banks[0].data.get(), rom.data(), std::min<size_t>(rom.size(), 0x1000));
    image->DefineRegion(8, 1, BANK_RAM);
    return image;
}

class BankedCartridge : public CartTool {
protected:
    void TearDown() override { console.reset(); }

    // A console running bank_walk (or another program) with the image
    // inserted, until DONE.
    void Walk(const std::string& image, const char* program = "bank_walk")
    {
        console.reset();
        console = std::make_unique<cTI994A>(WalkConsoleImage(program));
        auto* cart = new cCartridge(image.c_str());
        ASSERT_TRUE(cart->IsValid()) << cart->GetLoadError();
        console->InsertCartridge(cart, true);
        uint16_t done = ReadTestSymbols(program).at("DONE");
        for (int i = 0; i < 200000 && console->GetCPU()->GetPC() != done; ++i)
            console->Step();
        ASSERT_EQ(console->GetCPU()->GetPC(), done);
    }
    uint16_t VideoWord(int address) const
    {
        const uint8_t* vram = console->GetVDP()->vram;
        return uint16_t(vram[address] << 8 | vram[address + 1]);
    }
    uint16_t Word(uint16_t address) const
    {
        const cTMS9900& cpu = *console->GetCPU();
        return uint16_t(cpu.Peek(address) << 8 | cpu.Peek(uint16_t(address + 1)));
    }
    // Every switch write >6000 + 2n showed bank banks[n % count].
    void ExpectWalk(const std::vector<int>& banks)
    {
        for (int n = 0; n < 256; ++n) {
            int bank = banks[size_t(n) % banks.size()];
            ASSERT_EQ(VideoWord(kWalkResults + 4 * n), bank) << "write to >6000 + 2 x " << n;
            ASSERT_EQ(VideoWord(kWalkResults + 4 * n + 2), uint16_t(~bank)) << "write to >6000 + 2 x " << n;
        }
    }

    std::unique_ptr<cTI994A> console;
};

std::vector<int> Order(int banks, bool inverted)
{
    std::vector<int> order;
    for (int k = 0; k < banks; ++k)
        order.push_back(inverted ? banks - 1 - k : k);
    return order;
}

// A 512 KiB dump: 64 banks, reachable by their writes, kept current in a
// memory image; NAME9.bin the same with the file's banks in reverse.
TEST_F(BankedCartridge, A512KiBDumpSwitchesAllItsBanks)
{
    for (const char* name : {"game8.bin", "game9.bin"}) {
        SCOPED_TRACE(name);
        bool inverted = name[4] == '9';
        Write(name, NumberedBanks(64));
        sToolRun run = Run({"import", "-o", "game.ctg", name});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Info("game.ctg"), "file: game.ctg\n"
                                    "title: game\n"
                                    "header word: >0000\n"
                                    "page 6 (>6000): 64 banks: 64 x ROM 4 KiB\n"
                                    "page 7 (>7000): 64 banks: 64 x ROM 4 KiB\n"
                                    "battery file: none (no battery RAM)\n");

        Walk("game.ctg");
        std::vector<int> order = Order(64, inverted);
        ExpectWalk(order);
        EXPECT_EQ(Word(0x6000), order[37]);
        console->SaveImage("walk.img");

        // A fresh machine with the cartridge at bank 0 takes bank 37 back.
        console.reset();
        console = std::make_unique<cTI994A>(WalkConsoleImage());
        console->InsertCartridge(new cCartridge("game.ctg"), true);
        EXPECT_EQ(Word(0x6000), order[0]);
        ASSERT_TRUE(console->LoadImage("walk.img"));
        const Region* page6 = console->GetPageRegion(6);
        const Region* page7 = console->GetPageRegion(7);
        EXPECT_EQ(page6->CurrentIndex(), 37);
        EXPECT_EQ(page7->CurrentIndex(), 37);
        EXPECT_EQ(Word(0x6000), order[37]);
        EXPECT_EQ(Word(0x7FFE), uint16_t(~order[37]));
    }
}

// 255 banks make an image of today's format (17); up to 4,096 take the
// wide one (18), and the last bank is a write to >7FFE away; 4,097 are
// refused.
TEST_F(BankedCartridge, TheLargestDumpHas4096Banks)
{
    Write("huge8.bin", NumberedBanks(255));
    sToolRun run = Run({"import", "-o", "huge.ctg", "huge8.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    cCartridge cart;
    ASSERT_TRUE(Load("huge.ctg", &cart));
    EXPECT_EQ(cart.regions[6].bankCount, 255);
    EXPECT_EQ(BankBytes(cart, 7, 254), Slice(NumberedBanks(255), 254 * kBank + 4 * K, 4 * K));
    EXPECT_EQ(ReadBytes("huge.ctg").at(80), 17) << "the format of today";
    Walk("huge.ctg");
    ExpectWalk(Order(255, false));

    const Bytes banks = NumberedBanks(4096);
    Write("max8.bin", banks);
    run = Run({"import", "-o", "max.ctg", "max8.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes("max.ctg").at(80), 18) << "the format with wide bank counts";
    ASSERT_TRUE(Load("max.ctg", &cart));
    EXPECT_EQ(cart.regions[6].bankCount, 4096);
    EXPECT_EQ(BankBytes(cart, 7, 4095), Slice(banks, 4095 * kBank + 4 * K, 4 * K));
    Walk("max.ctg", "last_bank");
    const int selected[] = {0, 1, 255, 256, 1023, 4094, 4095};
    for (size_t i = 0; i < sizeof selected / sizeof *selected; ++i) {
        EXPECT_EQ(VideoWord(kWalkResults + 4 * int(i)), selected[i]) << "bank " << selected[i];
        EXPECT_EQ(VideoWord(kWalkResults + 4 * int(i) + 2), uint16_t(~selected[i])) << "bank " << selected[i];
    }
    // The memory image keeps the bank's whole number.
    ASSERT_TRUE(console->SaveImage("last.img")) << console->ImageError();
    console->GetCPU()->WriteWord<8>(0x6000, 0);
    EXPECT_EQ(Word(0x6000), 0);
    ASSERT_TRUE(console->LoadImage("last.img")) << console->ImageError();
    EXPECT_EQ(console->GetPageRegion(6)->CurrentIndex(), 4095);
    EXPECT_EQ(console->GetPageRegion(7)->CurrentIndex(), 4095);
    EXPECT_EQ(Word(0x6000), 4095);
    EXPECT_EQ(Word(0x7FFE), uint16_t(~4095));

    Write("over8.bin", Dump(4097 * kBank, 2));
    run = Run({"import", "-o", "over.ctg", "over8.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "zembra-cart: over8.bin: 32776 KiB make 4097 banks of 8 KiB; the machine switches at most "
                       "4096 banks (32768 KiB) at >6000\n");
    EXPECT_FALSE(FileExists("over.ctg"));
}

// Each board type, as a small archive of ours, in the console.
TEST_F(BankedCartridge, BoardsSwitchTheirBanks)
{
    Bytes grom = Dump(40 * K, 9);
    const Bytes bank0 = NumberedBanks(1), bank1 = Slice(NumberedBanks(2), kBank, kBank);
    struct sBoardCase {
        const char*                                      name;
        std::vector<std::pair<std::string, std::string>> sockets;
        std::vector<std::pair<std::string, Bytes>>       files;
        std::vector<int>                                 order;  // the bank each write shows
        bool                                             hasGrom;
    } cases[] = {
        {"paged378", {{"rom_socket", "game8.bin"}}, {{"game8.bin", NumberedBanks(16)}}, Order(16, false), false},
        {"paged379i", {{"rom_socket", "game9.bin"}}, {{"game9.bin", NumberedBanks(16)}}, Order(16, true), false},
        {"paged377", {{"rom_socket", "game8.bin"}}, {{"game8.bin", NumberedBanks(96)}}, Order(96, false), false},
        {"paged", {{"rom_socket", "gamec.bin"}}, {{"gamec.bin", NumberedBanks(2)}}, Order(2, false), false},
        {"paged", {{"rom_socket", "gamec.bin"}, {"rom2_socket", "gamed.bin"}},
         {{"gamec.bin", bank0}, {"gamed.bin", bank1}}, Order(2, false), false},
        {"gromemu", {{"rom_socket", "gamec.bin"}, {"grom_socket", "gameg.bin"}},
         {{"gamec.bin", NumberedBanks(8)}, {"gameg.bin", grom}}, Order(8, false), true},
        {"gromemu", {{"rom_socket", "gamec.bin"}, {"rom2_socket", "gamed.bin"}, {"grom_socket", "gameg.bin"}},
         {{"gamec.bin", bank0}, {"gamed.bin", bank1}, {"gameg.bin", grom}}, Order(2, false), true},
    };
    for (const sBoardCase& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " with " + std::to_string(test.sockets.size()) + " sockets");
        std::vector<std::pair<std::string, std::string>> members = {{"layout.xml", Layout(test.name, test.sockets)}};
        for (const auto& file : test.files)
            members.push_back({file.first, Text(file.second)});
        ASSERT_TRUE(MakeArchive("board.rpk", members));
        sToolRun run = Run({"import", "-o", "board.ctg", "board.rpk"});
        ASSERT_EQ(run.status, 0) << run.err;

        Walk("board.ctg");
        ExpectWalk(test.order);
        const uint8_t* vram = console->GetVDP()->vram;
        Bytes groms(vram + kGromResults, vram + kGromResults + 8);
        Bytes expected(8, 0);
        if (test.hasGrom) {
            expected = Slice(grom, 0, 4);
            Bytes last = Slice(grom, 32 * K, 4);  // GROM 7
            expected.insert(expected.end(), last.begin(), last.end());
        }
        EXPECT_EQ(groms, expected);
    }
}


// count banks of 4 KiB: block i starts with the word tag + i and ends with
// tag + >80 + i.
Bytes Blocks(int count, uint16_t tag)
{
    Bytes bytes(size_t(count) * 4 * K, 0);
    for (int i = 0; i < count; ++i) {
        size_t at = size_t(i) * 4 * K;
        uint16_t first = uint16_t(tag + i), last = uint16_t(tag + 0x80 + i);
        bytes[at] = uint8_t(first >> 8);
        bytes[at + 1] = uint8_t(first);
        bytes[at + 4 * K - 2] = uint8_t(last >> 8);
        bytes[at + 4 * K - 1] = uint8_t(last);
    }
    return bytes;
}

// layout.xml with ROM sockets and, when ram is given, a ram_socket of that
// length ("4k"), persistent or not.
std::string BoardLayout(const std::string& pcb, const std::vector<std::pair<std::string, std::string>>& roms,
                        const std::string& ram, bool persistent)
{
    std::string resources, plugs;
    for (const auto& socket : roms) {
        resources += "<rom id=\"" + socket.first + "_image\" file=\"" + socket.second + "\"/>";
        plugs += "<socket id=\"" + socket.first + "\" uses=\"" + socket.first + "_image\"/>";
    }
    if (!ram.empty()) {
        resources += "<ram id=\"board_ram\" length=\"" + ram + "\"" +
                     (persistent ? " type=\"persistent\" file=\"board.nv\"" : "") + "/>";
        plugs += "<socket id=\"ram_socket\" uses=\"board_ram\"/>";
    }
    return "<romset version=\"1.0\"><resources>" + resources + "</resources><configuration><pcb type=\"" + pcb +
           "\">" + plugs + "</pcb></configuration></romset>";
}

// One record of board_walk: what the cartridge showed after a step.
struct sShown {
    int record;
    uint16_t at6000, at7000, at7FFE, at6C00, cru;
};

// Each board as an archive of ours, imported by zembra-cart, and the
// board_walk program on it: every way of switching banks and of using RAM
// is tried on each board, and the records show what the board made of it.
// The Mini Memory's and the Super Cart's RAM is still there when the game
// is loaded again. MAME, given the same archives and program, shows the
// same memory in every record, and the Super Cart's latch reads back the
// same; it reads the CRU-paged board's latch otherwise (0 once bank 1 is
// in), and an empty CRU as 0 where the console reads 1.
TEST_F(BankedCartridge, EveryBoardShowsWhatItHolds)
{
    const uint16_t kRom = 0xA000, kRom2 = 0xC000;
    struct sBoard {
        const char* pcb;
        std::vector<std::pair<std::string, std::string>> roms;  // socket, file
        std::vector<std::pair<std::string, Bytes>> files;
        const char* ram;
        bool persistent;
        std::vector<sShown> shown;
        uint16_t batteryAt;  // an address whose word outlives a reload (0: none)
        int batteryBank;     // the bank it is in
    } boards[] = {
        {"standard", {}, {}, "8k", false,
         {{0, 0, 0, 0, 0, 0xFF}, {5, 0, 0x1234, 0, 0, 0xFF}, {8, 0, 0x1234, 0, 0x5678, 0xFF}}, 0, 0},
        {"minimem", {{"rom_socket", "minic.bin"}}, {{"minic.bin", Blocks(1, kRom)}}, "4k", true,
         {{0, kRom, 0, 0, 0, 0xFF}, {5, kRom, 0x1234, 0, 0, 0xFF}, {8, kRom, 0x1234, 0, 0, 0xFF}}, 0x7000, 0},
        {"paged12k", {{"rom_socket", "xbc.bin"}, {"rom2_socket", "xbd.bin"}},
         {{"xbc.bin", Blocks(1, kRom)}, {"xbd.bin", Blocks(2, kRom2)}}, "", false,
         {{0, kRom, kRom2, kRom2 + 0x80, 0, 0xFF},
          {1, kRom, kRom2 + 1, kRom2 + 0x81, 0, 0xFF},
          {5, kRom, kRom2, kRom2 + 0x80, 0, 0xFF}},
         0, 0},
        {"paged7", {{"rom_socket", "p7c.bin"}}, {{"p7c.bin", Blocks(4, kRom)}}, "", false,
         {{0, kRom, kRom, kRom + 0x80, 0, 0xFF},
          {1, kRom, kRom, kRom + 0x80, 0, 0xFF},
          {2, kRom, kRom + 1, kRom + 0x81, 0, 0xFF},
          {5, kRom, kRom, kRom + 0x80, 0, 0xFF}},
         0, 0},
        {"mbx", {{"rom_socket", "mbxc.bin"}}, {{"mbxc.bin", Blocks(4, kRom)}}, "1k", false,
         {{0, kRom, kRom, kRom + 0x80, 0, 0xFF},
          {2, kRom, kRom, kRom + 0x80, 0, 0xFF},
          {3, kRom, kRom + 2, kRom + 0x82, 0, 0xFF},
          {8, kRom, kRom + 2, kRom + 0x82, 0x5678, 0xFF}},
         0, 0},
        {"super", {}, {}, "32k", true,
         {{0, 0, 0, 0, 0, 0x02},
          {4, 0, 0, 0, 0, 0x08},
          {5, 0, 0x1234, 0, 0, 0x08},
          {6, 0, 0, 0, 0, 0x02},
          {7, 0, 0x1234, 0, 0, 0x08},
          {8, 0, 0x1234, 0, 0x5678, 0x08}},
         0x7000, 1},
        {"pagedcru", {{"rom_socket", "cruc.bin"}}, {{"cruc.bin", Blocks(4, kRom)}}, "", false,
         {{0, kRom, kRom + 1, kRom + 0x81, 0, 0x02},
          {1, kRom, kRom + 1, kRom + 0x81, 0, 0x02},
          {4, kRom + 2, kRom + 3, kRom + 0x83, 0, 0x08},
          {6, kRom, kRom + 1, kRom + 0x81, 0, 0x02},
          {7, kRom + 2, kRom + 3, kRom + 0x83, 0, 0x08}},
         0, 0},
    };
    for (const sBoard& board : boards) {
        SCOPED_TRACE(board.pcb);
        std::vector<std::pair<std::string, std::string>> members = {
            {"layout.xml", BoardLayout(board.pcb, board.roms, board.ram, board.persistent)}};
        for (const auto& file : board.files)
            members.push_back({file.first, Text(file.second)});
        ASSERT_TRUE(MakeArchive("board.rpk", members));
        std::remove("board.ram");
        sToolRun run = Run({"import", "-o", "board.ctg", "board.rpk"});
        ASSERT_EQ(run.status, 0) << run.err;
        // zembra-cart info names the board with its RAM.
        const std::string info = Info("board.ctg");
        const std::map<std::string, std::string> ramText = {
            {"minimem", "RAM: 4 KiB, battery-backed)"}, {"paged12k", "RAM: none)"}, {"paged7", "RAM: none)"},
            {"mbx", "RAM: 1 KiB, not kept)"}, {"super", "RAM: 32 KiB, battery-backed)"}, {"pagedcru", "RAM: none)"}};
        if (ramText.count(board.pcb)) {
            EXPECT_NE(info.find(std::string("\nboard: ") + board.pcb + " (latch: "), std::string::npos) << info;
            EXPECT_NE(info.find(ramText.at(board.pcb) + "\n"), std::string::npos) << info;
        } else {
            EXPECT_EQ(info.find("board:"), std::string::npos) << info;
        }
        // The program's file requester imports the archive as the tool does.
        {
            std::string problem;
            std::unique_ptr<cCartridge> imported = ImportCartridge({"board.rpk"}, &problem);
            ASSERT_TRUE(imported) << problem;
            cCartridge written;
            ASSERT_TRUE(Load("board.ctg", &written));
            EXPECT_EQ(imported->GetBoard(), written.GetBoard());
            EXPECT_STREQ(cCartridge::BoardName(imported->GetBoard()), board.pcb);
            EXPECT_EQ(imported->RomChecksum(), written.RomChecksum());
            for (int i = 0; i < kCartridgeAllRegions; ++i)
                EXPECT_EQ(imported->GetRegion(i)->bankCount, written.GetRegion(i)->bankCount) << i;
        }

        Walk("board.ctg", "board_walk");
        for (const sShown& shown : board.shown) {
            const int at = kWalkResults + 10 * shown.record;
            EXPECT_EQ(VideoWord(at), shown.at6000) << "record " << shown.record << ", >6000";
            EXPECT_EQ(VideoWord(at + 2), shown.at7000) << "record " << shown.record << ", >7000";
            EXPECT_EQ(VideoWord(at + 4), shown.at7FFE) << "record " << shown.record << ", >7FFE";
            EXPECT_EQ(VideoWord(at + 6), shown.at6C00) << "record " << shown.record << ", >6C00";
            EXPECT_EQ(VideoWord(at + 8), shown.cru) << "record " << shown.record << ", CRU >0800";
        }
        // The memory image keeps the board's bank and RAM.
        ASSERT_TRUE(console->SaveImage("board.img")) << console->ImageError();
        const uint16_t before = Word(0x6C00);
        if (!(console->GetCPU()->MemoryFlags[0x6C00] & MEM_READ_ONLY))
            console->GetCPU()->Poke(0x6C00, 0x99);  // RAM, which the image puts back
        ASSERT_TRUE(console->LoadImage("board.img")) << console->ImageError();
        EXPECT_EQ(Word(0x6C00), before);

        // Out of the console, the cartridge writes its battery file; loaded
        // again, the RAM is there.
        console.reset();
        EXPECT_EQ(FileExists("board.ram"), board.batteryAt != 0);
        if (!board.batteryAt)
            continue;
        cCartridge again("board.ctg");
        ASSERT_TRUE(again.IsValid()) << again.GetLoadError();
        const Region& region = again.regions[board.batteryAt >> 12];
        const uint8_t* bytes = region.banks[size_t(board.batteryBank)].data.get();
        EXPECT_EQ(bytes[board.batteryAt & 0xFFF] << 8 | bytes[(board.batteryAt & 0xFFF) + 1], 0x1234);
        again.SetFileName(nullptr);
    }
}

}  // namespace
