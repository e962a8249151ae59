// zembra-cart build and console: images from raw binaries and the console
// image from the user's own dumps.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cart_fixture.h"

namespace {

constexpr size_t K = 1024;
constexpr int kGrom = kCartridgeRegions;  // file index of GROM 0

TEST_F(CartTool, BuildsFromRawBinaries)
{
    const Bytes first = Dump(8 * K, 1), second = Dump(4 * K, 2), third = Dump(6 * K, 3);
    const Bytes low = Dump(4 * K, 4), grom = Dump(10 * K, 5), high = Dump(12 * K, 6);
    Write("first.bin", first);
    Write("second.bin", second);
    Write("third.bin", third);
    Write("low.bin", low);
    Write("grom.bin", grom);
    Write("high.bin", high);
    sToolRun run = Run({"build", "-o", "module.ctg", "--title", "My Module", "--rom", ">6000:first.bin,second.bin,third.bin",
                        "--rom=0x2000:low.bin", "--battery", "3", "--grom", ">8000:grom.bin", "--rom", "40960:high.bin",
                        "--ram", ">D000", "--battery=15"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote module.ctg (\"My Module\")\n");
    EXPECT_EQ(Info("module.ctg"), "file: module.ctg\n"
                                  "title: My Module\n"
                                  "header word: >0000\n"
                                  "page 2 (>2000): 1 bank: ROM 4 KiB\n"
                                  "page 3 (>3000): 1 bank: battery RAM 4 KiB\n"
                                  "page 6 (>6000): 3 banks: ROM 4 KiB, ROM 4 KiB, ROM 4 KiB\n"
                                  "page 7 (>7000): 3 banks: ROM 4 KiB, ROM 4 KiB, ROM 4 KiB\n"
                                  "page 10 (>A000): 1 bank: ROM 4 KiB\n"
                                  "page 11 (>B000): 1 bank: ROM 4 KiB\n"
                                  "page 12 (>C000): 1 bank: ROM 4 KiB\n"
                                  "page 13 (>D000): 1 bank: RAM 4 KiB\n"
                                  "page 15 (>F000): 1 bank: battery RAM 4 KiB\n"
                                  "GROM 4 (>8000 in GROM space): 1 bank: ROM 8 KiB\n"
                                  "GROM 5 (>A000 in GROM space): 1 bank: ROM 8 KiB\n"
                                  "battery file: ./module.ram (absent)\n");

    cCartridge cart;
    ASSERT_TRUE(Load("module.ctg", &cart));
    EXPECT_EQ(BankBytes(cart, 2, 0), low);
    const Bytes* banks[] = {&first, &second, &third};
    for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(BankBytes(cart, 6, b), Slice(*banks[b], 0, 4 * K)) << "bank " << b;
        EXPECT_EQ(BankBytes(cart, 7, b), Slice(*banks[b], 4 * K, 4 * K)) << "bank " << b;
    }
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(BankBytes(cart, 10 + p, 0), Slice(high, size_t(p) * 4 * K, 4 * K));
    EXPECT_EQ(BankBytes(cart, kGrom + 4, 0), Slice(grom, 0, 8 * K));
    EXPECT_EQ(BankBytes(cart, kGrom + 5, 0), Slice(grom, 8 * K, 8 * K));
    ExpectOnly({"first.bin", "second.bin", "third.bin", "low.bin", "grom.bin", "high.bin", "module.ctg"});
}

// Without --title: the program list, else the image's own file name.
TEST_F(CartTool, BuildTitles)
{
    Bytes rom = Dump(8 * K, 1);
    Write("plain.bin", rom);
    AddProgramList(&rom, 0x6000, "LISTED");
    Write("listed.bin", rom);
    ASSERT_EQ(Run({"build", "-o", "plain.ctg", "--rom", ">6000:plain.bin"}).out, "wrote plain.ctg (\"plain\")\n");
    ASSERT_EQ(Run({"build", "-o", "listed.ctg", "--rom", ">6000:listed.bin"}).out, "wrote listed.ctg (\"LISTED\")\n");
    // A list in a ROM somewhere else than >6000 is not the cartridge's.
    ASSERT_EQ(Run({"build", "-o", "low.ctg", "--rom", ">2000:listed.bin"}).out, "wrote low.ctg (\"low\")\n");
}

TEST_F(CartTool, BuildRefusals)
{
    Write("rom8.bin", Dump(8 * K, 1));
    Write("rom4.bin", Dump(4 * K, 4));
    Write("rom12.bin", Dump(12 * K, 2));
    Write("grom16.bin", Dump(16 * K, 3));
    Write("big.bin", Dump(20000, 5));
    Write("empty.bin", Bytes());
    Write("out.ctg", std::string("previous image"));
    std::string banks4097 = ">6000:rom8.bin";
    for (int b = 1; b < 4097; ++b)
        banks4097 += ",rom8.bin";
    struct {
        std::vector<std::string> args;
        const char*              error;
    } cases[] = {
        {{"--rom", ">6000:rom8.bin", "--battery", "7"}, "--battery 7: page 7 (>7000) is already taken by rom8.bin"},
        {{"--rom", ">6000:rom8.bin", "--rom", ">7000:rom4.bin"},
         "rom4.bin: page 7 (>7000) is already taken by rom8.bin"},
        // A binary stays in its span of the memory map and out of the
        // console's own pages.
        {{"--rom", ">6000:big.bin"},
         "big.bin: 20,000 bytes from >6000 fill pages 6 to 10, past the cartridge space (>6000->7FFF) into the "
         "scratchpad and the sound and video ports (>8000->8FFF)"},
        {{"--rom", ">0000:rom12.bin"},
         "rom12.bin: 12 KiB from >0000 fill pages 0 to 2, past the console ROM (>0000->1FFF) into the low memory "
         "expansion (>2000->3FFF)"},
        {{"--rom", ">8000:rom4.bin"},
         "rom4.bin: 4 KiB: page 8 (>8000) is part of the scratchpad and the sound and video ports (>8000->8FFF), "
         "which the console keeps for itself; no ROM goes there"},
        {{"--rom", ">8000:rom4.bin,rom4.bin"},
         "rom4.bin: page 8 (>8000) is part of the scratchpad and the sound and video ports (>8000->8FFF), which the "
         "console keeps for itself; no ROM goes there"},
        {{"--ram", "0"},
         "--ram 0: page 0 (>0000) is part of the console ROM (>0000->1FFF), which the console keeps for itself; no "
         "RAM goes there"},
        {{"--battery", ">9000"},
         "--battery >9000: page 9 (>9000) is part of the speech and GROM ports (>9000->9FFF), which the console "
         "keeps for itself; no RAM goes there"},
        {{"--grom", ">6000:grom16.bin", "--grom", ">8000:rom8.bin"},
         "rom8.bin: GROM 4 (>8000 in GROM space) is already taken by grom16.bin"},
        {{"--rom", ">7000:rom8.bin,rom8.bin"},
         "rom8.bin: banks switch in an 8 KiB page pair, which starts at an even page (>2000, >6000 ...), not >7000"},
        {{"--rom", banks4097}, "rom8.bin: 4097 banks; the machine switches at most 4096 banks in a page pair"},
        {{"--rom", ">6000:rom8.bin,rom12.bin"}, "rom12.bin: 12 KiB is too large for a bank of a page pair (8 KiB at most)"},
        {{"--rom", ">F000:rom8.bin"}, "rom8.bin: 8 KiB from >F000 run past the end of memory at >FFFF"},
        {{"--rom", ">6100:rom8.bin"}, "rom8.bin: >6100 is not on a 4 KiB page boundary (>0000, >1000 ... >F000)"},
        {{"--grom", ">7000:rom8.bin"}, "rom8.bin: >7000 does not start a GROM (>0000, >2000 ... >E000 in GROM space)"},
        {{"--grom", ">E000:grom16.bin"}, "grom16.bin: 16 KiB of GROM from >E000 run past the end of GROM space at >FFFF"},
        {{"--rom", ">6000:missing.bin"}, "missing.bin: cannot read: No such file or directory"},
        {{"--rom", ">6000:empty.bin"}, "empty.bin: the file is empty"},
        {{"--rom", ">6000:.."}, "..: not a file"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.error);
        std::vector<std::string> args = {"build", "-o", "out.ctg"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        sToolRun run = Run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("zembra-cart: ") + test.error + "\n");
    }
    sToolRun unwritable = Run({"build", "-o", "no/out.ctg", "--rom", ">6000:rom8.bin"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "zembra-cart: no/out.ctg: cannot write the image: No such file or directory\n");
    EXPECT_EQ(Text(ReadBytes("out.ctg")), "previous image");
    ExpectOnly({"rom8.bin", "rom4.bin", "rom12.bin", "grom16.bin", "big.bin", "empty.bin", "out.ctg"});
}

TEST_F(CartTool, BuildUsageErrors)
{
    Write("rom8.bin", Dump(8 * K, 1));
    struct {
        std::vector<std::string> args;
        const char*              error;
    } cases[] = {
        {{"build", "--rom", ">6000:rom8.bin"}, "-o OUT.ctg names the image to write"},
        {{"build", "-o", "out.ctg"}, "nothing to build: give --rom, --grom, --ram or --battery"},
        {{"build", "-o", "out.ctg", "--rom", "rom8.bin"},
         "--rom rom8.bin: give ADDR:FILE, with ADDR as >6000, 0x6000 or decimal"},
        {{"build", "-o", "out.ctg", "--rom", ">10000:rom8.bin"},
         "--rom >10000:rom8.bin: give ADDR:FILE, with ADDR as >6000, 0x6000 or decimal"},
        {{"build", "-o", "out.ctg", "--rom", "6000h:rom8.bin"},
         "--rom 6000h:rom8.bin: give ADDR:FILE, with ADDR as >6000, 0x6000 or decimal"},
        {{"build", "-o", "out.ctg", "--rom", ">6000:rom8.bin,"}, "--rom >6000:rom8.bin,: a file name is missing"},
        {{"build", "-o", "out.ctg", "--grom", ">6000:rom8.bin,rom8.bin"}, "--grom >6000:rom8.bin,rom8.bin: one file per GROM address"},
        {{"build", "-o", "out.ctg", "--ram", "16"}, "--ram 16: a page is 0-15 or its address (>7000, 0x7000)"},
        {{"build", "-o", "out.ctg", "--battery", ">7100"}, "--battery >7100: a page is 0-15 or its address (>7000, 0x7000)"},
        {{"build", "-o", "out.ctg", "rom8.bin"}, "build takes its files through --rom and --grom, not rom8.bin"},
        {{"build", "-o", "out.ctg", "--ram"}, "--ram needs a value"},
        {{"build", "-o", "out.ctg", "--ram="}, "--ram needs a value"},
        {{"build", "-o", "out.ctg", "--bank", "2"}, "unknown option --bank for build"},
        {{"build", "-o", "rom8.bin", "--rom", ">6000:rom8.bin"}, "rom8.bin: the image would replace the input rom8.bin"},
        {{"build", "-o", "out.ctg", "--title", std::string(60, 'T'), "--ram", "7"},
         "--title: 60 characters; the image header holds at most 59"},
        {{"build", "-o", "out.ctg", "--title", "two\nlines", "--ram", "7"},
         "--title: only printable ASCII characters fit the image header"},
        {{"build", "-o", "out.ctg", "--title", "a", "--title", "b", "--ram", "7"}, "give --title once"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{}, "no command"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.error);
        sToolRun run = Run(test.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("zembra-cart: ") + test.error + "\n" + kCartUsage);
    }
    ExpectOnly({"rom8.bin"});

    sToolRun help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, kCartUsage);
}

const char kConsoleListing[] = "file: ti-994a.ctg\n"
                               "title: TI-99/4A Console\n"
                               "header word: >0000\n"
                               "page 0 (>0000): 1 bank: ROM 4 KiB\n"
                               "page 1 (>1000): 1 bank: ROM 4 KiB\n"
                               "page 2 (>2000): 1 bank: RAM 4 KiB\n"
                               "page 3 (>3000): 1 bank: RAM 4 KiB\n"
                               "page 8 (>8000): 1 bank: RAM 4 KiB\n"
                               "page 10 (>A000): 1 bank: RAM 4 KiB\n"
                               "page 11 (>B000): 1 bank: RAM 4 KiB\n"
                               "page 12 (>C000): 1 bank: RAM 4 KiB\n"
                               "page 13 (>D000): 1 bank: RAM 4 KiB\n"
                               "page 14 (>E000): 1 bank: RAM 4 KiB\n"
                               "page 15 (>F000): 1 bank: RAM 4 KiB\n"
                               "GROM 0 (>0000 in GROM space): 1 bank: ROM 8 KiB\n"
                               "GROM 1 (>2000 in GROM space): 1 bank: ROM 8 KiB\n"
                               "GROM 2 (>4000 in GROM space): 1 bank: ROM 8 KiB\n"
                               "battery file: none (no battery RAM)\n";

TEST_F(CartTool, ConsoleImageFromWholeDumps)
{
    const Bytes rom = Dump(8 * K, 1), grom = Dump(24 * K, 2);
    Write("rom.bin", rom);
    Write("grom.bin", grom);
    sToolRun run = Run({"console", "-o", "ti-994a.ctg", "--rom", "rom.bin", "--grom", "grom.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Info("ti-994a.ctg"), kConsoleListing);
    cCartridge cart;
    ASSERT_TRUE(Load("ti-994a.ctg", &cart));
    EXPECT_EQ(BankBytes(cart, 0, 0), Slice(rom, 0, 4 * K));
    EXPECT_EQ(BankBytes(cart, 1, 0), Slice(rom, 4 * K, 4 * K));
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(BankBytes(cart, kGrom + g, 0), Slice(grom, size_t(g) * 8 * K, 8 * K));
    EXPECT_EQ(BankBytes(cart, 8, 0), Bytes(4 * K, 0));
}

TEST_F(CartTool, ConsoleImageFromSplitDumps)
{
    const Bytes high = Dump(4 * K, 1), low = Dump(4 * K, 2);
    const Bytes grom0 = Dump(6 * K, 3), grom1 = Dump(6 * K, 4), grom2 = Dump(8 * K, 5);
    Write("hb.bin", high);
    Write("lb.bin", low);
    Write("g0.bin", grom0);
    Write("g1.bin", grom1);
    Write("g2.bin", grom2);
    sToolRun run = Run({"console", "-o", "bare.ctg", "--rom-hb", "hb.bin", "--rom-lb", "lb.bin", "--grom", "g0.bin",
                        "--grom", "g1.bin", "--grom", "g2.bin", "--no-expansion", "--title", "Bare console"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Info("bare.ctg"), "file: bare.ctg\n"
                                "title: Bare console\n"
                                "header word: >0000\n"
                                "page 0 (>0000): 1 bank: ROM 4 KiB\n"
                                "page 1 (>1000): 1 bank: ROM 4 KiB\n"
                                "page 8 (>8000): 1 bank: RAM 4 KiB\n"
                                "GROM 0 (>0000 in GROM space): 1 bank: ROM 8 KiB\n"
                                "GROM 1 (>2000 in GROM space): 1 bank: ROM 8 KiB\n"
                                "GROM 2 (>4000 in GROM space): 1 bank: ROM 8 KiB\n"
                                "battery file: none (no battery RAM)\n");
    cCartridge cart;
    ASSERT_TRUE(Load("bare.ctg", &cart));
    // The high-byte chip holds the even bytes, the low-byte chip the odd.
    Bytes rom(8 * K);
    for (size_t i = 0; i < 4 * K; ++i) {
        rom[2 * i] = high[i];
        rom[2 * i + 1] = low[i];
    }
    EXPECT_EQ(BankBytes(cart, 0, 0), Slice(rom, 0, 4 * K));
    EXPECT_EQ(BankBytes(cart, 1, 0), Slice(rom, 4 * K, 4 * K));
    EXPECT_EQ(BankBytes(cart, kGrom + 0, 0), Slice(grom0, 0, 8 * K));
    EXPECT_EQ(BankBytes(cart, kGrom + 1, 0), Slice(grom1, 0, 8 * K));
    EXPECT_EQ(BankBytes(cart, kGrom + 2, 0), grom2);
}

TEST_F(CartTool, ConsoleRefusals)
{
    Write("rom.bin", Dump(8 * K, 1));
    Write("half.bin", Dump(4 * K, 2));
    Write("short.bin", Dump(2 * K, 3));
    Write("grom.bin", Dump(24 * K, 4));
    Write("grom20.bin", Dump(20 * K, 5));
    Write("grom9.bin", Dump(9 * K, 6));
    const std::vector<std::string> files = {"rom.bin", "half.bin", "short.bin", "grom.bin", "grom20.bin", "grom9.bin"};
    struct {
        std::vector<std::string> args;
        int                      status;
        std::string              error;
    } cases[] = {
        {{"--rom", "half.bin", "--grom", "grom.bin"}, 1,
         "half.bin: 4 KiB; the console ROM is 8 KiB (the two 4 KiB halves of a split dump go to --rom-hb and --rom-lb)"},
        {{"--rom-hb", "half.bin", "--rom-lb", "short.bin", "--grom", "grom.bin"}, 1,
         "short.bin: 2 KiB; each half of a split console ROM is 4 KiB"},
        {{"--rom", "rom.bin", "--grom", "grom20.bin"}, 1,
         "grom20.bin: 20 KiB; the console GROMs 0-2 are 24 KiB together (three GROM dumps can be given as three "
         "--grom files)"},
        {{"--rom", "rom.bin", "--grom", "rom.bin", "--grom", "grom9.bin", "--grom", "rom.bin"}, 1,
         "grom9.bin: 9 KiB; GROM 1 holds at most 8 KiB"},
        {{"--rom", "rom.bin", "--grom", "missing.bin"}, 1, "missing.bin: cannot read: No such file or directory"},
        {{"--rom", "rom.bin", "--rom-hb", "half.bin", "--grom", "grom.bin"}, 2,
         "give the console ROM as --rom ROM.bin, or as the halves --rom-hb HB.bin --rom-lb LB.bin"},
        {{"--rom-hb", "half.bin", "--grom", "grom.bin"}, 2,
         "give the console ROM as --rom ROM.bin, or as the halves --rom-hb HB.bin --rom-lb LB.bin"},
        {{"--rom", "rom.bin", "--grom", "rom.bin", "--grom", "rom.bin"}, 2,
         "give the console GROMs as one 24 KiB --grom file, or three --grom files (GROMs 0, 1, 2)"},
        {{"--rom", "rom.bin"}, 2,
         "give the console GROMs as one 24 KiB --grom file, or three --grom files (GROMs 0, 1, 2)"},
        {{"--rom", "rom.bin", "--grom", "grom.bin", "--no-expansion=yes"}, 2, "--no-expansion takes no value"},
    };
    for (const auto& test : cases) {
        std::vector<std::string> args = {"console", "-o", "ti-994a.ctg"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        ExpectRefused(args, test.status, test.error);
    }
    ExpectOnly(files);
}

}  // namespace

// A console image made from dumps boots our own console program in the
// headless runner.
TEST_F(CartTool, ConsoleImageBootsInTheHeadlessRunner)
{
#ifndef ZEMBRA_RUN
    GTEST_SKIP() << "this build has no headless runner";
#else
    std::ifstream program(std::string(ZEMBRA_TEST_PROGRAMS) + "/console_boot.bin", std::ios::binary);
    Bytes rom((std::istreambuf_iterator<char>(program)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(rom.empty());
    rom.resize(8 * K, 0);
    Bytes grom(24 * K);
    for (size_t a = 0; a < grom.size(); ++a)
        grom[a] = uint8_t(a * 7 + 3);
    Write("rom.bin", rom);
    Write("grom.bin", grom);
    ASSERT_EQ(Run({"console", "-o", "ti-994a.ctg", "--rom", "rom.bin", "--grom", "grom.bin"}).status, 0);

    // HOME is the scratch directory, so the run leaves the real one alone.
    std::string command = "HOME=. " + std::string(ZEMBRA_RUN) + " --rom ti-994a.ctg --frames 30 --turbo --dump-memory 30:memory.bin";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream dump("memory.bin", std::ios::binary);
    Bytes memory((std::istreambuf_iterator<char>(dump)), std::istreambuf_iterator<char>());
    ASSERT_EQ(memory.size(), 0x10000u);
    EXPECT_EQ(memory[0x8310], 0xBE);  // the program's end mark
    EXPECT_EQ(memory[0x8311], 0xEF);
    EXPECT_EQ(memory[0x8320], uint8_t(0x10 * 7 + 3));  // read through the GROM ports
#endif
}
