// The speech synthesizer: the ROM lookup and its signature byte, load
// address, read byte and read and branch, the status byte, the Speak
// External FIFO with the chip's moments for buffer low and buffer empty and
// its full wait, speech from the ROM and the FIFO in emulated time, its
// samples on their way to the mix, and the state block.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chips/tms5220.h"
#include "chips/tms9919.h"
#include "host/file_lookup.h"
#include "host/speech_rom.h"
#include "support/fake_machine_clock.h"
#include "support/scratch_dir.h"

namespace {

constexpr uint8_t kIdle = SPEECH_BUFFER_LOW | SPEECH_BUFFER_EMPTY;  // 0x60

// Our own test image: a byte pattern with the signature, and two branch
// targets.
uint8_t Pattern(int index) { return uint8_t(index * 37 ^ (index >> 7)); }

Bytes TestRom(size_t size = kSpeechRomSize)
{
    Bytes rom(size);
    for (size_t i = 0; i < size; ++i)
        rom[i] = Pattern(int(i));
    if (size >= 0x4202) {
        rom[0] = 0xAA;
        rom[0x0100] = 0x12;  // bank 0: branch to 0x1234
        rom[0x0101] = 0x34;
        rom[0x4200] = 0xD2;  // bank 1: branch to 0x1234 too, top bits dropped
        rom[0x4201] = 0x34;
    }
    return rom;
}

// A sound output that has one, as the host's does.
class FakeSound : public cTMS9919 {
public:
    int AttachSpeech(cTMS5220* synthesizer) override
    {
        cTMS9919::AttachSpeech(synthesizer);
        return 44100;
    }
};

using FakeClock = cFakeMachineClock;

// Recomputes the lookup's per-user directory once HOME is back.
struct sUserDirectoryRestore {
    ~sUserDirectoryRestore() { InitUserDirectory(); }
};

// Each test runs in a fresh directory that is both the working directory and
// HOME, so the lookup finds only the ROM the test writes there.
class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ready());
        InitUserDirectory();
        if (FileExists("/opt/zembra/roms/spchrom.bin"))
            GTEST_SKIP() << "a system speech ROM is installed";
    }

    static void LoadAddress(cTMS5220& chip, int index)
    {
        int address = index & 0x3FFF, bank = index >> 14;
        const int nibbles[5] = {address & 0xF, (address >> 4) & 0xF, (address >> 8) & 0xF,
                                ((address >> 12) & 3) | ((bank & 3) << 2), (bank >> 2) & 3};
        for (int nibble : nibbles)
            chip.WriteData(uint8_t(0x40 | nibble));
    }
    static uint8_t ReadByte(cTMS5220& chip)
    {
        chip.WriteData(0x10);
        return chip.ReadStatus();
    }
    static uint8_t ReadAt(cTMS5220& chip, int index)
    {
        LoadAddress(chip, index);
        return ReadByte(chip);
    }
    static void SpeakExternal(cTMS5220& chip, int bytes)
    {
        chip.WriteData(0x60);
        for (int i = 0; i < bytes; ++i)
            chip.WriteData(uint8_t(0x11 * i));
    }

    sUserDirectoryRestore restore;
    cScratchDir scratch;
    cScopedEnv home{"HOME", scratch.Path().c_str()};
};

// --- the ROM ----------------------------------------------------------------------

struct sRomCase {
    const char* name;
    const char* file;  // where the test puts the image; null: nowhere
    size_t size;
    int firstByte;     // -1: as the pattern has it
    std::vector<std::pair<int, uint8_t>> expected;
};

const sRomCase kRomCases[] = {
    {"Missing", nullptr, 0, -1, {{0, 0xAA}, {1, 0}, {0x7FFF, 0}}},
    {"InWorkingDirectory", "spchrom.bin", kSpeechRomSize, -1, {{0, 0xAA}, {1, Pattern(1)}, {0x7FFF, Pattern(0x7FFF)}}},
    {"InRomsDirectory", "roms/spchrom.bin", kSpeechRomSize, -1, {{0, 0xAA}, {0x2345, Pattern(0x2345)}}},
    {"InUserDirectory", ".zembra/roms/spchrom.bin", kSpeechRomSize, -1, {{0, 0xAA}, {0x5432, Pattern(0x5432)}}},
    {"WrongSignatureForced", "spchrom.bin", kSpeechRomSize, 0x00, {{0, 0xAA}, {1, Pattern(1)}}},
    {"ShortFileZeroFilled", "spchrom.bin", 100, 0x55, {{0, 0xAA}, {99, Pattern(99)}, {100, 0}, {0x4000, 0}}},
    {"EmptyFile", "spchrom.bin", 0, -1, {{0, 0xAA}, {1, 0}}},
    {"LongFileCut", "spchrom.bin", kSpeechRomSize + 1000, -1, {{0, 0xAA}, {0x7FFF, Pattern(0x7FFF)}}},
};

class SpeechRomTest : public SpeechTest, public ::testing::WithParamInterface<sRomCase> {};

TEST_P(SpeechRomTest, LookupAndSignature)
{
    const sRomCase& test = GetParam();
    if (test.file) {
        Bytes rom = TestRom(test.size);
        if (test.firstByte >= 0 && !rom.empty())
            rom[0] = uint8_t(test.firstByte);
        mkdir("roms", 0775);
        mkdir(".zembra/roms", 0775);
        if (rom.empty()) {
            FILE* file = fopen(test.file, "wb");  // WriteBytes hands fwrite no buffer then
            ASSERT_TRUE(file);
            fclose(file);
        } else {
            ASSERT_TRUE(WriteBytes(test.file, rom));
        }
    }
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    for (const auto& [index, value] : test.expected)
        EXPECT_EQ(ReadAt(chip, index), value) << "ROM byte " << index;
}

INSTANTIATE_TEST_SUITE_P(Files, SpeechRomTest, ::testing::ValuesIn(kRomCases),
                         [](const ::testing::TestParamInfo<sRomCase>& info) { return std::string(info.param.name); });

// --- reading the ROM --------------------------------------------------------------

class SpeechReadTest : public SpeechTest {
protected:
    void SetUp() override
    {
        SpeechTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(WriteBytes("spchrom.bin", TestRom()));
        chip = std::make_unique<cTMS5220>(nullptr);
        LoadSpeechRom(*chip);
    }
    std::unique_ptr<cTMS5220> chip;
};

TEST_F(SpeechReadTest, FreshChipReadsTheSignature)
{
    EXPECT_EQ(ReadByte(*chip), 0xAA);
}

TEST_F(SpeechReadTest, LoadAddressNibblesLowestFirst)
{
    for (int nibble : {4, 0, 0, 0, 0})
        chip->WriteData(uint8_t(0x40 | nibble));
    EXPECT_EQ(ReadByte(*chip), Pattern(4));
}

TEST_F(SpeechReadTest, ReadsFollowTheStream)
{
    LoadAddress(*chip, 0x1233);
    EXPECT_EQ(ReadByte(*chip), Pattern(0x1233));
    EXPECT_EQ(ReadByte(*chip), Pattern(0x1234));
    EXPECT_EQ(ReadByte(*chip), Pattern(0x1235));
}

TEST_F(SpeechReadTest, AddressWrapsInsideItsBank)
{
    LoadAddress(*chip, 0x3FFF);
    EXPECT_EQ(ReadByte(*chip), Pattern(0x3FFF));
    EXPECT_EQ(ReadByte(*chip), 0xAA);  // byte 0 again, not bank 1
    LoadAddress(*chip, 0x7FFF);
    EXPECT_EQ(ReadByte(*chip), Pattern(0x7FFF));
    EXPECT_EQ(ReadByte(*chip), Pattern(0x4000));
}

TEST_F(SpeechReadTest, HigherBanksFoldOntoTheImage)
{
    EXPECT_EQ(ReadAt(*chip, (2 << 14) | 0x0123), Pattern(0x0123));
    EXPECT_EQ(ReadAt(*chip, (7 << 14) | 0x0123), Pattern(0x4123));
    EXPECT_EQ(ReadAt(*chip, (15 << 14) | 0x0321), Pattern(0x4321));
}

TEST_F(SpeechReadTest, ReadAndBranchJumpsInsideTheBank)
{
    LoadAddress(*chip, 0x0100);
    chip->WriteData(0x30);
    EXPECT_EQ(ReadByte(*chip), Pattern(0x1234));

    LoadAddress(*chip, 0x4200);
    chip->WriteData(0x30);
    EXPECT_EQ(ReadByte(*chip), Pattern(0x5234));
}

TEST_F(SpeechReadTest, ResetRestartsTheLoadCounter)
{
    chip->WriteData(0x47);
    chip->WriteData(0x47);
    chip->WriteData(0x70);
    EXPECT_EQ(ReadAt(*chip, 0x0005), Pattern(5));
}

TEST_F(SpeechReadTest, PendingReadIsAnsweredOnce)
{
    LoadAddress(*chip, 0x0010);
    EXPECT_EQ(chip->WriteData(0x10), 0x10);
    EXPECT_EQ(chip->ReadStatus(), Pattern(0x10));
    EXPECT_EQ(chip->ReadStatus(), kIdle);
}

// --- status and commands --------------------------------------------------------

// Frames of our own, packed as Speak External takes them: each byte least
// significant bit first, each field most significant bit first.
class cFifoData {
public:
    cFifoData& Field(int value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            m_Bits.push_back((value >> i) & 1);
        return *this;
    }
    cFifoData& Voiced(int energy, int pitch)
    {
        Field(energy, 4).Field(0, 1).Field(pitch, 6);
        const int k[10][2] = {{16, 5}, {14, 5}, {8, 4}, {7, 4}, {8, 4}, {9, 4}, {8, 4}, {4, 3}, {3, 3}, {4, 3}};
        for (const auto& field : k)
            Field(field[0], field[1]);
        return *this;
    }
    cFifoData& Stop() { return Field(15, 4); }
    Bytes Get() const
    {
        Bytes bytes((m_Bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < m_Bits.size(); ++i)
            bytes[i / 8] = uint8_t(bytes[i / 8] | m_Bits[i] << (i % 8));
        return bytes;
    }

private:
    std::vector<int> m_Bits;
};

constexpr int kFrame = cLpcSynthesizer::kFrameSamples;

class SpeechTimeTest : public SpeechTest {
protected:
    void SetUp() override
    {
        SpeechTest::SetUp();
        chip.SetConsole(&clock);
    }
    // Lets this many sample periods of emulated time pass.
    void Pass(int samples)
    {
        clock.now += uint32_t(samples * cTMS5220::kCyclesPerSample);
        chip.Sync();
    }
    void Write(const Bytes& bytes)
    {
        for (uint8_t byte : bytes)
            chip.WriteData(byte);
    }
    FakeSound sound;
    FakeClock clock;
    cTMS5220 chip{&sound};
};

// Every read of the port, the status or a byte of the ROM, holds the
// processor for the chip's wait.
TEST_F(SpeechTimeTest, EveryReadWaits)
{
    chip.ReadStatus();
    EXPECT_EQ(clock.stalled, cTMS5220::kReadWaitCycles);
    chip.WriteData(0x10);  // read byte
    chip.ReadStatus();
    EXPECT_EQ(clock.stalled, 2 * cTMS5220::kReadWaitCycles);
    chip.WriteData(0x00);  // nothing
    EXPECT_EQ(clock.stalled, 2 * cTMS5220::kReadWaitCycles) << "writes do not wait";
}

TEST_F(SpeechTimeTest, SpeakWithoutRomEndsAtTheNextFrame)
{
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    EXPECT_EQ(chip.WriteData(0x50), 0x50);
    EXPECT_EQ(chip.ReadStatus(), SPEECH_TALKING | kIdle);
    Pass(1);
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    int16_t out[64] = {};
    chip.MixSamples(out, 64);
    EXPECT_EQ(std::count(out, out + 64, 0), 64);
}

// An image that is not the whole ROM is read byte by byte as it is, but not
// spoken from.
TEST_F(SpeechTimeTest, SpeakNeedsTheWholeRom)
{
    Bytes rom(kSpeechRomSize, 0x55);  // frames of energy 5, if they were read
    for (size_t size : {size_t(kSpeechRomSize), size_t(kSpeechRomSize - 1)}) {
        rom[0] = size == size_t(kSpeechRomSize) ? 0x00 : 0xAA;
        chip.SetRom(rom.data(), size);
        EXPECT_EQ(ReadAt(chip, 1), 0x55);
        chip.WriteData(0x50);
        Pass(kFrame);
        EXPECT_EQ(chip.ReadStatus(), kIdle) << size << " bytes";
    }
    rom[0] = 0xAA;
    chip.SetRom(rom.data(), rom.size());
    chip.WriteData(0x50);
    Pass(kFrame);
    EXPECT_EQ(chip.ReadStatus(), SPEECH_TALKING | kIdle);
}

TEST_F(SpeechTest, CommandsOnlyLookAtBits4To6)
{
    cTMS5220 chip(nullptr);
    for (int value : {0x00, 0x20, 0x8F, 0xA5})
        chip.WriteData(uint8_t(value));
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    chip.WriteData(0xD0);  // speak, with bit 7 set
    EXPECT_EQ(chip.ReadStatus(), SPEECH_TALKING | kIdle);
    chip.WriteData(0xF0);  // reset, with bit 7 set
    EXPECT_EQ(chip.ReadStatus(), kIdle);
}

TEST_F(SpeechTest, ResetEndsEverything)
{
    cTMS5220 chip(nullptr);
    SpeakExternal(chip, 10);
    ASSERT_EQ(chip.ReadStatus(), SPEECH_TALKING);
    chip.Reset();
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    EXPECT_EQ(ReadByte(chip), 0xAA);  // a command again, at address 0
}

// Buffer low while the FIFO holds 8 bytes or fewer, as the chip reports it;
// the ninth byte starts the speech.
TEST_F(SpeechTest, SpeakExternalFillsTheFifo)
{
    cTMS5220 chip(nullptr);
    chip.WriteData(0x60);
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(chip.WriteData(uint8_t(0x50 + i)), 0x50 + i);  // data, not commands
        uint8_t expected = i <= 8 ? SPEECH_BUFFER_LOW : SPEECH_TALKING;
        EXPECT_EQ(chip.ReadStatus(), expected) << "after byte " << i;
    }
    // Without a console the chip stands still: a seventeenth byte is lost.
    chip.WriteData(0x00);
    EXPECT_EQ(chip.ReadStatus(), SPEECH_TALKING);
}

// Sixteen bytes of silent frames (4 bits each, two to a byte): a byte leaves
// the FIFO every second frame, buffer low comes with the sixteenth frame,
// buffer empty with the thirty-second, and the speech ends at the next
// frame, which finds no data.
TEST_F(SpeechTimeTest, SixteenBytesDrainAtTheChipsMoments)
{
    chip.WriteData(0x60);
    Write(Bytes(16, 0x00));
    ASSERT_EQ(chip.ReadStatus(), SPEECH_TALKING);
    struct {
        int sample;  // samples since the last byte; the first frame starts with the next one
        uint8_t status;
    } const moments[] = {
        {15 * kFrame, SPEECH_TALKING},
        {15 * kFrame + 1, SPEECH_TALKING | SPEECH_BUFFER_LOW},
        {31 * kFrame, SPEECH_TALKING | SPEECH_BUFFER_LOW},
        {31 * kFrame + 1, SPEECH_TALKING | kIdle},
        {32 * kFrame, SPEECH_TALKING | kIdle},
        {32 * kFrame + 1, kIdle},
    };
    int passed = 0;
    for (const auto& moment : moments) {
        Pass(moment.sample - passed);
        passed = moment.sample;
        EXPECT_EQ(chip.ReadStatus(), moment.status) << "after " << moment.sample << " samples";
    }
    // The data ran out: Speak External is over and bytes are commands again.
    EXPECT_EQ(ReadByte(chip), 0xAA);
}

TEST_F(SpeechTest, WithoutSoundOutputASpeechStillEndsInEmulatedTime)
{
    FakeClock clock;
    cTMS5220 chip(nullptr);
    chip.SetConsole(&clock);
    chip.WriteData(0x60);
    for (int i = 0; i < 16; ++i)
        chip.WriteData(0x00);
    ASSERT_EQ(chip.ReadStatus(), SPEECH_TALKING);
    clock.now += uint32_t(33 * kFrame * cTMS5220::kCyclesPerSample);
    EXPECT_EQ(chip.ReadStatus(), kIdle);
}

TEST_F(SpeechTimeTest, EightBytesWaitForMore)
{
    chip.WriteData(0x60);
    Write(Bytes(8, 0x00));
    EXPECT_EQ(chip.ReadStatus(), SPEECH_BUFFER_LOW);
    Pass(10 * kFrame);
    EXPECT_EQ(chip.ReadStatus(), SPEECH_BUFFER_LOW);
    chip.WriteData(0x00);
    EXPECT_EQ(chip.ReadStatus(), SPEECH_TALKING);
}

TEST_F(SpeechTimeTest, NoBytesLeaveTheFifoEmptyAndWaiting)
{
    chip.WriteData(0x60);
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    Pass(10 * kFrame);
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    chip.WriteData(0x10);  // data now, not the read-byte command
    EXPECT_EQ(chip.ReadStatus(), SPEECH_BUFFER_LOW);
}

// A stop frame ends the speech but not Speak External: what follows it
// stays in the FIFO, and later bytes join it.
TEST_F(SpeechTimeTest, StopFrameKeepsTheFifo)
{
    chip.WriteData(0x60);
    chip.WriteData(0x0F);  // a stop frame in its low bits
    Write(Bytes(8, 0x00));
    ASSERT_EQ(chip.ReadStatus(), SPEECH_TALKING);
    Pass(kFrame + 1);
    EXPECT_EQ(chip.ReadStatus(), 0);
    chip.WriteData(0x10);
    EXPECT_EQ(chip.ReadStatus(), 0);
}

// The seventeenth byte holds the processor until the synthesizer has taken
// the first byte: the first frame reads 4 bits at the next sample, the
// second the other 4 a frame later.
TEST_F(SpeechTimeTest, FullFifoHoldsTheProcessorUntilAByteIsTaken)
{
    chip.WriteData(0x60);
    Write(Bytes(16, 0x00));
    uint32_t before = clock.now;
    chip.WriteData(0x00);
    EXPECT_EQ(clock.now - before, uint32_t((kFrame + 1) * cTMS5220::kCyclesPerSample));
    EXPECT_EQ(clock.stalled, long(clock.now - before));
    // All sixteen places are taken again, and the speech runs 2 frames longer.
    Pass(31 * kFrame);
    EXPECT_EQ(chip.ReadStatus(), SPEECH_TALKING | SPEECH_BUFFER_LOW);
    Pass(kFrame);
    EXPECT_EQ(chip.ReadStatus(), SPEECH_TALKING | kIdle);
}

// Speak from the ROM: our frames at address >0100, most significant bit
// first; the speech lasts its frames and reaches the mix.
TEST_F(SpeechTimeTest, SpeakFromTheRom)
{
    Bytes rom(kSpeechRomSize, 0);
    rom[0] = 0xAA;
    Bytes lsbFirst = cFifoData().Voiced(12, 30).Voiced(12, 30).Voiced(12, 30).Stop().Get();
    for (size_t i = 0; i < lsbFirst.size(); ++i) {
        uint8_t b = lsbFirst[i], r = 0;
        for (int bit = 0; bit < 8; ++bit)
            r = uint8_t(r << 1 | ((b >> bit) & 1));
        rom[0x100 + i] = r;
    }
    chip.SetRom(rom.data(), rom.size());
    LoadAddress(chip, 0x100);
    chip.WriteData(0x50);
    // The first frame starts with the next sample and is the way out of
    // silence; the stop frame's frame fades out; then it is over.
    Pass(4 * kFrame);
    EXPECT_EQ(chip.ReadStatus(), SPEECH_TALKING | kIdle);
    Pass(1);
    EXPECT_EQ(chip.ReadStatus(), kIdle);

    std::vector<int16_t> mix(44100 / 2, 0);
    EXPECT_TRUE(chip.MixSamples(mix.data(), int(mix.size())));
    int loudest = 0;
    for (int16_t v : mix)
        loudest = std::max(loudest, std::abs(int(v)));
    EXPECT_GT(loudest, 1000);
    // Everything was played: nothing more comes.
    std::fill(mix.begin(), mix.end(), 0);
    EXPECT_FALSE(chip.MixSamples(mix.data(), int(mix.size())));
}

// The speech comes to the mix in the order it was made, at the output
// rate: 4 frames of 25 ms, however the mix is cut up.
TEST_F(SpeechTimeTest, TheMixGetsTheSpeechAtTheOutputRate)
{
    chip.WriteData(0x60);
    Write(cFifoData().Voiced(13, 20).Voiced(13, 20).Voiced(13, 20).Stop().Get());
    for (int i = 0; i < 8; ++i)
        chip.WriteData(0x00);  // padding up to the ninth byte, never read
    Pass(6 * kFrame);
    std::vector<int16_t> mix(44100 / 4, 0);
    for (size_t at = 0; at < mix.size(); at += 1000)
        chip.MixSamples(mix.data() + at, int(std::min<size_t>(1000, mix.size() - at)));
    size_t first = mix.size(), last = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
        if (std::abs(mix[i]) > 100) {
            first = std::min(first, i);
            last = i;
        }
    }
    // The second and third frames and the stop frame's fade: 75 ms less
    // the quiet end of the fade.
    ASSERT_LT(first, last);
    EXPECT_NEAR(double(last - first) / 44.1, 70.0, 6.0);
}

TEST_F(SpeechTest, AttachesToTheSoundOutputForItsLifetime)
{
    FakeSound sound;
    {
        cTMS5220 chip(&sound);
        EXPECT_EQ(sound.GetSpeech(), &chip);
        EXPECT_EQ(chip.GetOutputRate(), 44100);
    }
    EXPECT_EQ(sound.GetSpeech(), nullptr);
}

// --- the state block --------------------------------------------------------------

namespace {

Bytes Block(cTMS5220& chip)
{
    FILE* f = std::tmpfile();
    chip.SaveImage(f);
    Bytes bytes(size_t(std::ftell(f)));
    std::rewind(f);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

bool Load(cTMS5220& chip, const Bytes& bytes, bool checkOnly = false)
{
    FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    bool ok = checkOnly ? cTMS5220::CheckImage(f) : chip.LoadImage(f);
    std::fclose(f);
    return ok;
}

}  // namespace

// Saved in the middle of a speech, with some of it already mixed: a chip
// that loads the block speaks the rest exactly as the one that saved it.
TEST_F(SpeechTimeTest, StateBlockResumesTheSpeech)
{
    chip.WriteData(0x60);
    Write(cFifoData().Voiced(13, 20).Voiced(11, 40).Voiced(13, 20).Voiced(9, 25).Stop().Get());
    Write(Bytes(4, 0x00));
    Pass(2 * kFrame + 123);
    clock.now += 100;  // part of a sample
    std::vector<int16_t> mixed(2000, 0);
    chip.MixSamples(mixed.data(), int(mixed.size()));
    const Bytes block = Block(chip);

    FakeSound otherSound;
    FakeClock otherClock;
    otherClock.now = 777777;
    cTMS5220 other(&otherSound);
    other.SetConsole(&otherClock);
    ASSERT_TRUE(Load(other, block));
    EXPECT_EQ(Block(other), block);

    for (int step = 0; step < 5; ++step) {
        clock.now += 30000;
        otherClock.now += 30000;
        EXPECT_EQ(other.ReadStatus(), chip.ReadStatus());
        std::vector<int16_t> a(3000, 0), b(3000, 0);
        EXPECT_EQ(chip.MixSamples(a.data(), 3000), other.MixSamples(b.data(), 3000));
        EXPECT_EQ(a, b) << "step " << step;
    }
}

TEST_F(SpeechTimeTest, DamagedStateBlockChangesNothing)
{
    chip.WriteData(0x60);
    Write(Bytes(12, 0x00));
    Pass(kFrame + 5);
    const Bytes block = Block(chip);
    cTMS5220 other(nullptr);
    LoadAddress(other, 0x1234);
    const Bytes before = Block(other);
    struct {
        const char* what;
        size_t at;
        uint8_t value;
    } const damages[] = {
        {"address", 1, 0x40},        // beyond 14 bits
        {"bits left", 4, 9},
        {"FIFO count", 25, 17},
        {"cycles into the sample", 28, 0xFF},
        {"synthesis", 30, 0xFF},     // the position in the frame
    };
    for (const auto& damage : damages) {
        Bytes bad = block;
        bad[damage.at] = damage.value;
        EXPECT_FALSE(Load(other, bad, true)) << damage.what;
        EXPECT_FALSE(Load(other, bad)) << damage.what;
    }
    Bytes cut = block;
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(Load(other, cut));
    EXPECT_EQ(Block(other), before);
    EXPECT_TRUE(Load(other, block, true));
}

// --- two threads ----------------------------------------------------------------

// The audio thread mixes the speech and reads the sound settings while the
// emulation thread writes both chips' ports and time passes. Run under
// ThreadSanitizer too.
TEST_F(SpeechTimeTest, AudioThreadAndEmulationThread)
{
    std::atomic<bool> done{false};
    std::thread audio([&] {
        int16_t buffer[256] = {};
        long sum = 0;
        while (!done.load()) {
            if (cTMS5220* speech = sound.GetSpeech())
                speech->MixSamples(buffer, 256);
            sSoundSettings settings = sound.GetSettings();
            sum += settings.toneFrequency[0] + settings.attenuation[3];
        }
        EXPECT_GE(sum, 0);
    });

    const Bytes phrase = cFifoData().Voiced(13, 20).Voiced(11, 40).Stop().Get();
    for (int round = 0; round < 100; ++round) {
        sound.WriteData(0x8E);
        sound.WriteData(uint8_t(round & 0x3F));
        sound.WriteData(uint8_t(0x90 | (round & 15)));
        chip.WriteData(0x70);
        chip.WriteData(0x60);
        Write(phrase);
        Write(Bytes(8, 0x00));
        Pass(kFrame);
        LoadAddress(chip, round);
        Pass(3 * kFrame);
    }
    done = true;
    audio.join();
}

}  // namespace
