// zembra-cart speech: the speech ROM from two chip dumps of our own made in
// MAME's bit order, and the files it refuses.

#include "cart_fixture.h"

namespace {

constexpr size_t kChip = 16 * 1024;

// Our ROM as the console reads it: the signature, then bytes that differ
// along the ROM.
Bytes OurRom()
{
    Bytes rom(2 * kChip);
    for (size_t i = 0; i < rom.size(); ++i)
        rom[i] = uint8_t(i * 7 + (i >> 9));
    rom[0] = 0xAA;
    return rom;
}

// The same bytes as MAME keeps them: every byte turned round.
Bytes MameOrder(const Bytes& bytes)
{
    Bytes turned(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        uint8_t b = bytes[i], r = 0;
        for (int bit = 0; bit < 8; ++bit)
            r = uint8_t(r << 1 | ((b >> bit) & 1));
        turned[i] = r;
    }
    return turned;
}

TEST_F(CartTool, SpeechRomFromMameChips)
{
    const Bytes rom = OurRom(), mame = MameOrder(rom);
    Write("cd2325a.u2a", Slice(mame, 0, kChip));
    Write("cd2326a.u2b", Slice(mame, kChip, kChip));
    sToolRun run = Run({"speech", "-o", "spchrom.bin", "cd2325a.u2a", "cd2326a.u2b"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote spchrom.bin (speech ROM, 32 KiB)\n");
    EXPECT_EQ(ReadBytes("spchrom.bin"), rom);
}

TEST_F(CartTool, SpeechRefusals)
{
    const Bytes mame = MameOrder(OurRom());
    Write("first.bin", Slice(mame, 0, kChip));
    Write("second.bin", Slice(mame, kChip, kChip));
    Write("short.bin", Slice(mame, 0, kChip - 1));
    Write("whole.bin", mame);
    const std::vector<std::string> files = {"first.bin", "second.bin", "short.bin", "whole.bin"};
    struct {
        std::vector<std::string> args;
        int status;
        std::string error;
    } cases[] = {
        {{"-o", "spchrom.bin", "short.bin", "second.bin"}, 1,
         "short.bin: 16,383 bytes; each speech ROM chip is 16 KiB"},
        {{"-o", "spchrom.bin", "first.bin", "whole.bin"}, 1, "whole.bin: 32 KiB; each speech ROM chip is 16 KiB"},
        {{"-o", "spchrom.bin", "second.bin", "first.bin"}, 1,
         "second.bin: not the first speech ROM chip (the joined ROM starts with >20, not >AA)"},
        {{"-o", "spchrom.bin", "first.bin", "missing.bin"}, 1, "missing.bin: cannot read: No such file or directory"},
        {{"-o", "spchrom.bin", "first.bin"}, 2,
         "speech takes the two speech ROM chips, first chip first: cd2325a.u2a cd2326a.u2b"},
        {{"first.bin", "second.bin"}, 2, "-o spchrom.bin names the speech ROM to write"},
        {{"-o", "first.bin", "first.bin", "second.bin"}, 2,
         "first.bin: the speech ROM would replace the input first.bin"},
    };
    for (const auto& test : cases) {
        std::vector<std::string> args = {"speech"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        ExpectRefused(args, test.status, test.error);
    }
    ExpectOnly(files);
}

}  // namespace
