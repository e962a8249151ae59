// zembra-cart import: the community's dump layouts and .rpk boards, what
// each one becomes, and everything the machine cannot hold.
#include "cart_fixture.h"

namespace {

constexpr size_t K = 1024;
constexpr int kGrom3 = kCartridgeRegions + 3;

struct sBankExpect {
    int   index;  // 0-15 page, 16-23 GROM
    int   bank;
    Bytes data;
};

struct sImportCase {
    const char*                                      name;
    std::vector<std::pair<std::string, Bytes>>       files;
    std::vector<std::pair<std::string, std::string>> archive;  // members of game.rpk, when given
    std::vector<std::string>                         inputs;
    std::string                                      regions;  // the listing's region lines
    std::vector<sBankExpect>                         banks;
};

std::string Member(const Bytes& bytes)
{
    return Text(bytes);
}

// The banks of a page pair at >6000 cut from 8 KiB banks of data in the
// given order.
std::vector<sBankExpect> PairBanks(const Bytes& data, const std::vector<int>& order)
{
    std::vector<sBankExpect> banks;
    for (size_t b = 0; b < order.size(); ++b) {
        banks.push_back({6, int(b), Slice(data, size_t(order[b]) * 8 * K, 4 * K)});
        banks.push_back({7, int(b), Slice(data, size_t(order[b]) * 8 * K + 4 * K, 4 * K)});
    }
    return banks;
}

const std::string kOneBankPair = "page 6 (>6000): 1 bank: ROM 4 KiB\n"
                                 "page 7 (>7000): 1 bank: ROM 4 KiB\n";
const std::string kTwoBankPair = "page 6 (>6000): 2 banks: ROM 4 KiB, ROM 4 KiB\n"
                                 "page 7 (>7000): 2 banks: ROM 4 KiB, ROM 4 KiB\n";
const std::string kThreeBankPair = "page 6 (>6000): 3 banks: ROM 4 KiB, ROM 4 KiB, ROM 4 KiB\n"
                                   "page 7 (>7000): 3 banks: ROM 4 KiB, ROM 4 KiB, ROM 4 KiB\n";
const std::string kFourBankPair = "page 6 (>6000): 4 banks: ROM 4 KiB, ROM 4 KiB, ROM 4 KiB, ROM 4 KiB\n"
                                  "page 7 (>7000): 4 banks: ROM 4 KiB, ROM 4 KiB, ROM 4 KiB, ROM 4 KiB\n";
const std::string kFiveBankPair = "page 6 (>6000): 5 banks: 5 x ROM 4 KiB\n"
                                  "page 7 (>7000): 5 banks: 5 x ROM 4 KiB\n";
const std::string kGrom3Line = "GROM 3 (>6000 in GROM space): 1 bank: ROM 8 KiB\n";

TEST_F(CartTool, ImportsEveryLayout)
{
    const Bytes rom8 = Dump(8 * K, 1), rom4 = Dump(4 * K, 2), second = Dump(8 * K, 3);
    const Bytes rom32 = Dump(32 * K, 4), rom20 = Dump(20 * K, 5), rom24 = Dump(24 * K, 6);
    const Bytes grom6 = Dump(6 * K, 7), grom40 = Dump(40 * K, 8), rom16 = Dump(16 * K, 9);
    const Bytes rom40 = Dump(40 * K, 10);

    std::vector<sBankExpect> cWithGrom = PairBanks(rom8, {0});
    cWithGrom.push_back({kGrom3, 0, Slice(grom6, 0, 8 * K)});
    std::vector<sBankExpect> cAndD = {{6, 0, Slice(rom8, 0, 4 * K)}, {7, 0, Slice(rom8, 4 * K, 4 * K)},
                                      {6, 1, Slice(second, 0, 4 * K)}, {7, 1, Slice(second, 4 * K, 4 * K)}};
    std::vector<sBankExpect> fiveGroms;
    for (int g = 0; g < 5; ++g)
        fiveGroms.push_back({kGrom3 + g, 0, Slice(grom40, size_t(g) * 8 * K, 8 * K)});

    const std::vector<sImportCase> cases = {
        {"8 KiB NAMEC.bin", {{"gameC.bin", rom8}}, {}, {"gameC.bin"}, kOneBankPair, PairBanks(rom8, {0})},
        {"4 KiB NAMEC.bin fills page 6 only", {{"gameC.bin", rom4}}, {}, {"gameC.bin"},
         "page 6 (>6000): 1 bank: ROM 4 KiB\n", {{6, 0, rom4}}},
        {"NAMEC.bin with NAMEG.bin", {{"gameC.bin", rom8}, {"gameG.bin", grom6}}, {}, {"gameC.bin", "gameG.bin"},
         kOneBankPair + kGrom3Line, cWithGrom},
        {"NAMEC.bin and NAMED.bin", {{"GAMEC.BIN", rom8}, {"GAMED.BIN", second}}, {}, {"GAMEC.BIN", "GAMED.BIN"},
         kTwoBankPair, cAndD},
        {"32 KiB NAMEC.bin", {{"gameC.bin", rom32}}, {}, {"gameC.bin"}, kFourBankPair,
         PairBanks(rom32, {0, 1, 2, 3})},
        {"NAME8.bin, last bank short", {{"game8.bin", rom20}}, {}, {"game8.bin"}, kThreeBankPair,
         PairBanks(rom20, {0, 1, 2})},
        {"NAME9.bin in reverse", {{"game9.bin", rom24}}, {}, {"game9.bin"}, kThreeBankPair,
         PairBanks(rom24, {2, 1, 0})},
        {"40 KiB NAMEG.bin alone", {{"gameg.bin", grom40}}, {}, {"gameg.bin"},
         "GROM 3 (>6000 in GROM space): 1 bank: ROM 8 KiB\n"
         "GROM 4 (>8000 in GROM space): 1 bank: ROM 8 KiB\n"
         "GROM 5 (>A000 in GROM space): 1 bank: ROM 8 KiB\n"
         "GROM 6 (>C000 in GROM space): 1 bank: ROM 8 KiB\n"
         "GROM 7 (>E000 in GROM space): 1 bank: ROM 8 KiB\n",
         fiveGroms},
        {"standard board, extra files ignored",
         {},
         {{"layout.xml", Layout("standard", {{"rom_socket", "gamec.bin"}, {"grom_socket", "gameg.bin"}})},
          {"gamec.bin", Member(rom8)},
          {"gameg.bin", Member(grom6)},
          {"meta-inf.xml", "<meta-inf><name>Game</name></meta-inf>"},
          {"softlist.xml", "<software name=\"game\"/>"},
          {"META-INF/", ""},
          {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}},
         {"game.rpk"},
         kOneBankPair + kGrom3Line,
         cWithGrom},
        {"standard board, GROM only",
         {},
         {{"layout.xml", Layout("standard", {{"grom_socket", "gameg.bin"}})}, {"gameg.bin", Member(grom6)}},
         {"game.rpk"},
         kGrom3Line,
         {{kGrom3, 0, Slice(grom6, 0, 8 * K)}}},
        {"paged board",
         {},
         {{"layout.xml", Layout("paged", {{"rom_socket", "gamec.bin"}, {"rom2_socket", "gamed.bin"}})},
          {"gamec.bin", Member(rom8)},
          {"GAMED.BIN", Member(second)}},  // found whatever its case
         {"game.rpk"},
         kTwoBankPair,
         cAndD},
        {"paged378 board",
         {},
         {{"layout.xml", Layout("paged378", {{"rom_socket", "game8.bin"}})}, {"game8.bin", Member(rom32)}},
         {"game.rpk"},
         kFourBankPair,
         PairBanks(rom32, {0, 1, 2, 3})},
        {"paged379i board in reverse",
         {},
         {{"layout.xml", Layout("paged379i", {{"rom_socket", "game9.bin"}})}, {"game9.bin", Member(rom16)}},
         {"game.rpk"},
         kTwoBankPair,
         PairBanks(rom16, {1, 0})},
        {"paged board, both banks in rom_socket",
         {},
         {{"layout.xml", Layout("paged", {{"rom_socket", "gamec.bin"}})}, {"gamec.bin", Member(rom16)}},
         {"game.rpk"},
         kTwoBankPair,
         PairBanks(rom16, {0, 1})},
        {"paged377 board", {}, {{"layout.xml", Layout("paged377", {{"rom_socket", "game8.bin"}})}, {"game8.bin", Member(rom40)}},
         {"game.rpk"}, kFiveBankPair, PairBanks(rom40, {0, 1, 2, 3, 4})},
        {"gromemu board",
         {},
         {{"layout.xml", Layout("gromemu", {{"rom_socket", "gamec.bin"}, {"grom_socket", "gameg.bin"}})},
          {"gamec.bin", Member(rom8)},
          {"gameg.bin", Member(grom6)}},
         {"game.rpk"},
         "board: gromemu (latch: writes to >6000 + 2n select bank n; the GROM address runs on past each 8 KiB; RAM: "
         "none)\n" + kOneBankPair + kGrom3Line,
         cWithGrom},
        {"pagedcru board",
         {},
         {{"layout.xml", Layout("pagedcru", {{"rom_socket", "gamec.bin"}})}, {"gamec.bin", Member(rom16)}},
         {"game.rpk"},
         "board: pagedcru (latch: CRU >0800, a 1 at >0802 + 4k selects the banks k of >6000 and >7000; RAM: none)\n" +
             kTwoBankPair,
         PairBanks(rom16, {0, 1})},
        {"40 KiB NAMEC.bin", {{"gameC.bin", rom40}}, {}, {"gameC.bin"}, kFiveBankPair,
         PairBanks(rom40, {0, 1, 2, 3, 4})},
        {"a dump without a role letter", {{"game.bin", rom8}}, {}, {"game.bin"}, kOneBankPair, PairBanks(rom8, {0})},
    };

    for (const sImportCase& test : cases) {
        SCOPED_TRACE(test.name);
        cScratchDir scratch;
        ASSERT_TRUE(scratch.Ready());
        for (const auto& file : test.files)
            Write(file.first, file.second);
        if (!test.archive.empty()) {
            ASSERT_TRUE(MakeArchive("game.rpk", test.archive));
        }

        std::vector<std::string> args = {"import", "-o", "out.ctg"};
        args.insert(args.end(), test.inputs.begin(), test.inputs.end());
        sToolRun run = Run(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Info("out.ctg"), "file: out.ctg\n"
                                   "title: " + std::string(test.inputs[0][0] == 'G' ? "GAME" : "game") + "\n"
                                   "header word: >0000\n" +
                                       test.regions + "battery file: none (no battery RAM)\n");
        cCartridge cart;
        ASSERT_TRUE(Load("out.ctg", &cart));
        for (const sBankExpect& bank : test.banks)
            EXPECT_EQ(BankBytes(cart, bank.index, bank.bank), bank.data)
                << "region " << bank.index << " bank " << bank.bank;
    }
}

// An archive that names its board "paged" but holds a ROM larger than a
// paged board's 16 KiB was made for emulators that switch banks by the ROM's
// size: its ROM is taken as banks switched by writes to >6000 + 2n, and the
// import says so.
TEST_F(CartTool, APagedArchiveWithALargeRomIsBankSwitched)
{
    struct {
        size_t size;
        int banks;
    } cases[] = {{24 * K, 3}, {512 * K, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.banks);
        cScratchDir scratch;
        ASSERT_TRUE(scratch.Ready());
        const Bytes rom = Dump(c.size, 3);
        ASSERT_TRUE(MakeArchive("game.rpk", {{"layout.xml", Layout("paged", {{"rom_socket", "gamec.bin"}})},
                                             {"gamec.bin", Member(rom)}}));
        sToolRun run = Run({"import", "-o", "out.ctg", "game.rpk"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "note: game.rpk: the archive names a \"paged\" board but its ROM is " + SizeText(c.size) +
                               ", more than a paged board's 16 KiB: taken as " + std::to_string(c.banks) +
                               " banks of 8 KiB switched by writes to >6000 + 2n, as NAME8.bin\n"
                               "wrote out.ctg (\"game\")\n");
        cCartridge cart;
        ASSERT_TRUE(Load("out.ctg", &cart));
        EXPECT_EQ(cart.regions[6].bankCount, c.banks);
        EXPECT_EQ(cart.regions[7].bankCount, c.banks);
        EXPECT_EQ(BankBytes(cart, 6, c.banks - 1), Slice(rom, size_t(c.banks - 1) * 8 * K, 4 * K));
        EXPECT_EQ(BankBytes(cart, 7, c.banks - 1), Slice(rom, size_t(c.banks - 1) * 8 * K + 4 * K, 4 * K));
    }
}

// The title is the first program of the cartridge's own list, GROM before
// ROM, else the name of the first input.
TEST_F(CartTool, TitleComesFromTheProgramList)
{
    struct sTitleCase {
        const char* romProgram;
        const char* gromProgram;
        const char* title;
    } cases[] = {
        {"ROCKET RACE", nullptr, "ROCKET RACE"},
        {nullptr, "  STAR MAPS  ", "STAR MAPS"},
        {"ROM GAME", "GROM GAME", "GROM GAME"},
        {nullptr, nullptr, "rocket"},
        {"", nullptr, "rocket"},  // a list whose entry has no name
    };
    for (const sTitleCase& test : cases) {
        SCOPED_TRACE(test.title);
        cScratchDir scratch;
        Bytes rom = Dump(8 * K, 1), grom = Dump(6 * K, 2);
        if (test.romProgram)
            AddProgramList(&rom, 0x6000, test.romProgram);
        if (test.gromProgram)
            AddProgramList(&grom, 0x6000, test.gromProgram);
        Write("rocketc.bin", rom);
        Write("rocketg.bin", grom);
        sToolRun run = Run({"import", "-o", "rocket.ctg", "rocketc.bin", "rocketg.bin"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "wrote rocket.ctg (\"" + std::string(test.title) + "\")\n");
        cCartridge cart;
        ASSERT_TRUE(Load("rocket.ctg", &cart));
        EXPECT_STREQ(cart.GetTitle(), test.title);
    }

    // --title wins over the list.
    Bytes rom = Dump(8 * K, 1);
    AddProgramList(&rom, 0x6000, "ROCKET RACE");
    Write("rocketc.bin", rom);
    ASSERT_EQ(Run({"import", "--title", "Rocket Race (1983)", "-o", "rocket.ctg", "rocketc.bin"}).status, 0);
    cCartridge cart;
    ASSERT_TRUE(Load("rocket.ctg", &cart));
    EXPECT_STREQ(cart.GetTitle(), "Rocket Race (1983)");
}

struct sRefusal {
    const char*                                      name;
    std::vector<std::pair<std::string, Bytes>>       files;
    std::vector<std::pair<std::string, std::string>> archive;  // members of game.rpk, when given
    std::vector<std::string>                         inputs;
    std::string                                      error;
};

TEST_F(CartTool, RefusesWhatTheMachineCannotHold)
{
    const Bytes rom8 = Dump(8 * K, 1);
    const std::string romMember = Member(rom8);
    const std::vector<sRefusal> cases = {
        {"4,097 banks", {{"bigC.bin", Dump(4097 * 8 * K, 1)}}, {}, {"bigC.bin"},
         "bigC.bin: 32776 KiB make 4097 banks of 8 KiB; the machine switches at most 4096 banks (32768 KiB) at "
         ">6000"},
        {"six GROMs", {{"bigG.bin", Dump(48 * K, 1)}}, {}, {"bigG.bin"},
         "bigG.bin: 48 KiB of GROM; a cartridge holds at most five 8 KiB GROMs (40 KiB) from >6000"},
        {"second bank alone", {{"gameD.bin", rom8}}, {}, {"gameD.bin"},
         "gameD.bin: the second bank of a NAMEC.bin, but no NAMEC.bin is given"},
        {"second bank of a paged ROM", {{"game8.bin", rom8}, {"gameD.bin", rom8}}, {}, {"game8.bin", "gameD.bin"},
         "gameD.bin: the second bank of a NAMEC.bin, but game8.bin is a bank-switched ROM of its own"},
        {"large first bank with a second", {{"gameC.bin", Dump(16 * K, 1)}, {"gameD.bin", rom8}}, {},
         {"gameC.bin", "gameD.bin"}, "gameC.bin: 16 KiB; with a second bank, each bank holds at most 8 KiB"},
        {"two ROMs", {{"gameC.bin", rom8}, {"game9.bin", rom8}}, {}, {"gameC.bin", "game9.bin"},
         "game9.bin: a second ROM for >6000 (gameC.bin is one already)"},
        {"two GROMs", {{"aG.bin", rom8}, {"bG.bin", rom8}}, {}, {"aG.bin", "bG.bin"},
         "bG.bin: a second GROM dump (aG.bin is one already)"},
        {"unknown kind", {{"game.rom", rom8}}, {}, {"game.rom"},
         "game.rom: cannot tell what this dump holds; import takes NAME.bin dumps (NAMEC.bin, NAMED.bin, NAMEG.bin, "
         "NAME8.bin, NAME9.bin) and .rpk archives (zembra-cart build takes any other file)"},
        {"empty dump", {{"gameC.bin", {}}}, {}, {"gameC.bin"}, "gameC.bin: the file is empty"},
        {"missing dump", {}, {}, {"gameC.bin"}, "gameC.bin: cannot read: No such file or directory"},
        {"archive with a dump", {{"gameG.bin", rom8}}, {{"layout.xml", Layout("standard", {})}}, {"game.rpk", "gameG.bin"},
         "game.rpk: an .rpk archive holds a whole cartridge; give it alone"},
        {"not a zip", {{"game.rpk", Bytes(100, 'x')}}, {}, {"game.rpk"},
         "game.rpk: not a readable .rpk (zip) archive: Not a zip archive"},
        {"no layout", {}, {{"gamec.bin", romMember}}, {"game.rpk"}, "game.rpk: the archive holds no layout.xml"},
        {"broken XML", {}, {{"layout.xml", "<romset>\n<resources>\n</romset>\n"}}, {"game.rpk"},
         "game.rpk: layout.xml is not well-formed XML (XML_ERROR_MISMATCHED_ELEMENT at line 2)"},
        {"no romset", {}, {{"layout.xml", "<layout/>"}}, {"game.rpk"}, "game.rpk: layout.xml has no <romset>"},
        {"no board", {}, {{"layout.xml", "<romset><resources/></romset>"}}, {"game.rpk"},
         "game.rpk: layout.xml has no <pcb type=...> in its <configuration>"},
        {"other board", {},
         {{"layout.xml", Layout("myboard", {{"rom_socket", "gamec.bin"}})}, {"gamec.bin", romMember}},
         {"game.rpk"},
         "game.rpk: the board type \"myboard\" is not one the machine holds (standard, paged, paged378, paged379i, "
         "paged377, gromemu, paged12k, paged7, mbx, minimem, super, pagedcru)"},
        {"paged12k board without its banks", {},
         {{"layout.xml", Layout("paged12k", {{"rom_socket", "gamec.bin"}})}, {"gamec.bin", romMember}},
         {"game.rpk"},
         "game.rpk: a paged12k board keeps its banks for >7000 in rom2_socket, which is empty"},
        {"Mini Memory ROM too large", {},
         {{"layout.xml", Layout("minimem", {{"rom_socket", "gamec.bin"}})}, {"gamec.bin", romMember}},
         {"game.rpk"},
         "game.rpk:gamec.bin: 8 KiB; the ROM at >6000 of a minimem board holds at most 4 KiB"},
        {"pagedcru board with nine banks", {},
         {{"layout.xml", Layout("pagedcru", {{"rom_socket", "gamec.bin"}})}, {"gamec.bin", Member(Dump(72 * K, 1))}},
         {"game.rpk"},
         "game.rpk:gamec.bin: 72 KiB make 9 banks of 8 KiB; a pagedcru board switches at most 8 banks (64 KiB) at "
         ">6000"},
        {"other socket", {},
         {{"layout.xml", Layout("standard", {{"rom2_socket", "gamec.bin"}})}, {"gamec.bin", romMember}},
         {"game.rpk"},
         "game.rpk: a standard board has no socket \"rom2_socket\" (it has rom_socket, ram_socket and grom_socket)"},
        {"socket of an unknown ROM", {},
         {{"layout.xml", "<romset><resources/><configuration><pcb type=\"standard\">"
                         "<socket id=\"rom_socket\" uses=\"rom\"/></pcb></configuration></romset>"}},
         {"game.rpk"},
         "game.rpk: layout.xml puts \"rom\" into rom_socket, but names no such ROM in its <resources>"},
        {"ROM file missing", {}, {{"layout.xml", Layout("standard", {{"rom_socket", "gamec.bin"}})}}, {"game.rpk"},
         "game.rpk: the archive holds no gamec.bin"},
        {"nothing plugged in", {}, {{"layout.xml", Layout("standard", {})}}, {"game.rpk"},
         "game.rpk: layout.xml plugs no ROM or GROM into the board"},
        {"second socket alone", {},
         {{"layout.xml", Layout("gromemu", {{"rom2_socket", "gamed.bin"}})}, {"gamed.bin", romMember}},
         {"game.rpk"}, "game.rpk: rom2_socket holds bank 1 of a gromemu board, but rom_socket is empty"},
        {"second socket of a paged378 board", {},
         {{"layout.xml", Layout("paged378", {{"rom_socket", "gamec.bin"}, {"rom2_socket", "gamed.bin"}})},
          {"gamec.bin", romMember}, {"gamed.bin", romMember}},
         {"game.rpk"},
         "game.rpk: a paged378 board has no socket \"rom2_socket\" (it has rom_socket and grom_socket)"},
        {"large bank beside a second socket", {},
         {{"layout.xml", Layout("paged", {{"rom_socket", "gamec.bin"}, {"rom2_socket", "gamed.bin"}})},
          {"gamec.bin", Member(Dump(16 * K, 1))}, {"gamed.bin", romMember}},
         {"game.rpk"},
         "game.rpk:gamec.bin: 16 KiB; with rom2_socket, each bank of a paged board holds at most 8 KiB"},
        {"standard board with 16 KiB", {},
         {{"layout.xml", Layout("standard", {{"rom_socket", "gamec.bin"}})}, {"gamec.bin", Member(Dump(16 * K, 1))}},
         {"game.rpk"}, "game.rpk:gamec.bin: 16 KiB; a standard board's ROM at >6000 holds at most 8 KiB"},
        {"paged378 board with 65 banks", {},
         {{"layout.xml", Layout("paged378", {{"rom_socket", "game8.bin"}})}, {"game8.bin", Member(Dump(520 * K, 1))}},
         {"game.rpk"},
         "game.rpk:game8.bin: 520 KiB make 65 banks of 8 KiB; a paged378 board switches at most 64 banks (512 KiB) at "
         ">6000"},
        {"paged379i board with 17 banks", {},
         {{"layout.xml", Layout("paged379i", {{"rom_socket", "game9.bin"}})}, {"game9.bin", Member(Dump(136 * K, 1))}},
         {"game.rpk"},
         "game.rpk:game9.bin: 136 KiB make 17 banks of 8 KiB; a paged379i board switches at most 16 banks (128 KiB) "
         "at >6000"},
        {"paged377 board with 257 banks", {},
         {{"layout.xml", Layout("paged377", {{"rom_socket", "game8.bin"}})}, {"game8.bin", Member(Dump(2056 * K, 1))}},
         {"game.rpk"},
         "game.rpk:game8.bin: 2056 KiB make 257 banks of 8 KiB; a paged377 board switches at most 256 banks (2048 KiB) "
         "at >6000"},
        {"archive GROM too large", {},
         {{"layout.xml", Layout("standard", {{"grom_socket", "gameg.bin"}})}, {"gameg.bin", Member(Dump(44 * K, 1))}},
         {"game.rpk"},
         "game.rpk:gameg.bin: 44 KiB of GROM; a cartridge holds at most five 8 KiB GROMs (40 KiB) from >6000"},
    };

    for (const sRefusal& test : cases) {
        SCOPED_TRACE(test.name);
        cScratchDir scratch;
        ASSERT_TRUE(scratch.Ready());
        std::vector<std::string> names = {"out.ctg"};
        for (const auto& file : test.files) {
            Write(file.first, file.second);
            names.push_back(file.first);
        }
        if (!test.archive.empty()) {
            ASSERT_TRUE(MakeArchive("game.rpk", test.archive));
            names.push_back("game.rpk");
        }
        Write("out.ctg", std::string("previous image"));

        std::vector<std::string> args = {"import", "-o", "out.ctg"};
        args.insert(args.end(), test.inputs.begin(), test.inputs.end());
        sToolRun run = Run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "zembra-cart: " + test.error + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Text(ReadBytes("out.ctg")), "previous image");
        ExpectOnly(names);
    }
}

// An archive whose 200 sockets all name one 16 MiB member (it packs to a few
// KiB) would unpack to gigabytes: an import reads no more than the largest
// cartridge holds, and refuses the rest; dumps are sized before they are read.
class CartImportBound : public CartTool {
protected:
    void SetUp() override
    {
        CartTool::SetUp();
        std::string layout = "<romset version=\"1.0\"><resources><rom id=\"big\" file=\"big.bin\"/></resources>"
                             "<configuration><pcb type=\"paged378\">";
        for (int n = 0; n < 200; ++n)
            layout += "<socket id=\"socket" + std::to_string(n) + "\" uses=\"big\"/>";
        layout += "</pcb></configuration></romset>";
        ASSERT_TRUE(MakeArchive("amplifier.rpk", {{"layout.xml", layout}, {"big.bin", std::string(16 << 20, '\0')}}));
        Write("out.ctg", std::string("previous image"));
    }
    static std::string Refusal(const std::string& what)
    {
        return "zembra-cart: " + what + MoreThanACartridge() + "\n";
    }
};

TEST_F(CartImportBound, AnImportReadsNoMoreThanTheLargestCartridge)
{
    sToolRun run = Run({"import", "-o", "out.ctg", "amplifier.rpk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Refusal("amplifier.rpk: the ROMs its sockets use come to "));

    // Sparse dumps: their sizes are all that is looked at.
    for (const char* name : {"hugeC.bin", "hugeG.bin"}) {
        Write(name, Bytes(1, 0));
        ASSERT_EQ(truncate(name, off_t(kMaxCartridgeBytes / 2 + 1)), 0);
    }
    run = Run({"import", "-o", "out.ctg", "hugeC.bin", "hugeG.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, Refusal("hugeC.bin: the dumps come to " + SizeText(2 * (kMaxCartridgeBytes / 2 + 1)) + ", "));
    EXPECT_EQ(Text(ReadBytes("out.ctg")), "previous image");
}

TEST_F(CartImportBound, TheAmplifyingArchiveIsRefusedWithin64MB)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than a 64 MB limit allows";
#endif
#if defined(ZEMBRA_EMULATED)
    GTEST_SKIP() << "the emulator that runs the program needs more than a 64 MB limit allows";
#endif
    std::string command = "ulimit -v 65536 && '" ZEMBRA_CART "' import -o out.ctg amplifier.rpk 2>stderr.txt";
    int status = std::system(("sh -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Text(ReadBytes("stderr.txt")), Refusal("amplifier.rpk: the ROMs its sockets use come to "));
    EXPECT_EQ(Text(ReadBytes("out.ctg")), "previous image");
}

TEST_F(CartTool, ImportUsageErrors)
{
    Write("gameC.bin", Dump(8 * K, 1));
    struct {
        std::vector<std::string> args;
        const char*              error;
    } cases[] = {
        {{"import", "gameC.bin"}, "-o OUT.ctg names the image to write"},
        {{"import", "-o", "out.ctg"}, "nothing to import: name the dumps or the .rpk archive"},
        {{"import", "-o", "gameC.bin", "gameC.bin"}, "gameC.bin: the image would replace the input gameC.bin"},
        {{"import", "-o", "./gameC.bin", "gameC.bin"}, "./gameC.bin: the image would replace the input gameC.bin"},
        {{"import", "-o", "a.ctg", "-o", "b.ctg", "gameC.bin"}, "give -o once"},
        {{"import", "--rom", "gameC.bin"}, "unknown option --rom for import"},
        {{"import", "-o"}, "-o needs a value"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.error);
        sToolRun run = Run(test.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("zembra-cart: ") + test.error + "\n" + kCartUsage);
    }
    ExpectOnly({"gameC.bin"});
}

}  // namespace
