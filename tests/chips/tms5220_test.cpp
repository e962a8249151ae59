// The speech synthesizer's bus protocol: the ROM lookup and its signature
// byte, load address, read byte and read and branch, the status byte, the
// Speak External FIFO with its full wait, and the ways a speech ends (audio
// callback, emulated frame, the wait giving up).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chips/machine_wait.h"
#include "chips/tms5220.h"
#include "chips/tms9919.h"
#include "host/file_lookup.h"
#include "host/speech_rom.h"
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

// Records the waits; stands in for the audio thread by calling AudioTick on
// the given pass (0: never).
class FakeConsole : public iMachineWait {
public:
    void Sleep(int cycles, int milliseconds) override
    {
        sleeps.emplace_back(cycles, milliseconds);
        if (chip && int(sleeps.size()) == audioOnPass)
            chip->AudioTick();
    }
    cTMS5220* chip = nullptr;
    int audioOnPass = 0;
    std::vector<std::pair<int, int>> sleeps;
};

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

TEST_F(SpeechTest, SpeakShowsTalkingUntilTheAudioCallback)
{
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    EXPECT_EQ(chip.WriteData(0x50), 0x50);
    EXPECT_EQ(chip.ReadStatus(), 0xE0);
    EXPECT_EQ(chip.ReadStatus(), 0xE0);
    chip.AudioTick();
    EXPECT_EQ(chip.ReadStatus(), kIdle);
}

TEST_F(SpeechTest, CommandsOnlyLookAtBits4To6)
{
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    for (int value : {0x00, 0x20, 0x8F, 0xA5})
        chip.WriteData(uint8_t(value));
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    chip.WriteData(0xD0);  // speak, with bit 7 set
    EXPECT_EQ(chip.ReadStatus(), 0xE0);
    chip.WriteData(0xF0);  // reset, with bit 7 set
    EXPECT_EQ(chip.ReadStatus(), kIdle);
}

TEST_F(SpeechTest, ResetEndsEverything)
{
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    SpeakExternal(chip, 10);
    ASSERT_EQ(chip.ReadStatus(), 0x80);
    chip.Reset();
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    EXPECT_EQ(ReadByte(chip), 0xAA);  // a command again, at address 0
}

TEST_F(SpeechTest, SpeakExternalFillsTheFifo)
{
    // Status after each data byte: buffer low until 64 bits, talking from the
    // ninth byte.
    const uint8_t expected[15] = {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00,
                                  0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    chip.WriteData(0x60);
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(chip.WriteData(uint8_t(0x50 + i)), 0x50 + i);  // data, not commands
        EXPECT_EQ(chip.ReadStatus(), expected[i]) << "after byte " << i + 1;
    }
    chip.AudioTick();
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    EXPECT_EQ(ReadByte(chip), 0xAA);  // out of Speak External mode
}

// --- the FIFO-full wait ---------------------------------------------------------

TEST_F(SpeechTest, FullFifoWaitsForTheAudioCallback)
{
    FakeSound sound;
    FakeConsole console;
    cTMS5220 chip(&sound);
    LoadSpeechRom(chip);
    chip.SetConsole(&console);
    console.chip = &chip;
    console.audioOnPass = 3;

    SpeakExternal(chip, 15);
    EXPECT_TRUE(console.sleeps.empty());
    chip.WriteData(0xFF);  // the sixteenth byte fills the FIFO
    EXPECT_EQ(console.sleeps, (std::vector<std::pair<int, int>>(3, {100, 1})));
    EXPECT_EQ(chip.ReadStatus(), kIdle);  // the reset took the FIFO with it
    chip.WriteData(0x50);                 // and the next byte is a command
    EXPECT_EQ(chip.ReadStatus(), 0xE0);
}

TEST_F(SpeechTest, FullFifoWaitEndsWithoutAudio)
{
    FakeSound sound;
    FakeConsole console;  // never stands in for the audio thread
    cTMS5220 chip(&sound);
    LoadSpeechRom(chip);
    chip.SetConsole(&console);

    SpeakExternal(chip, 16);
    EXPECT_EQ(int(console.sleeps.size()), cTMS5220::kFullWaitPasses);
    EXPECT_EQ(chip.ReadStatus(), kIdle);
}

TEST_F(SpeechTest, NoWaitWithoutAudioOutputOrConsole)
{
    FakeConsole console;
    cTMS9919 silent;
    cTMS5220 quiet(&silent);
    LoadSpeechRom(quiet);
    EXPECT_EQ(quiet.GetOutputRate(), -1);
    quiet.SetConsole(&console);
    SpeakExternal(quiet, 20);
    EXPECT_TRUE(console.sleeps.empty());
    EXPECT_EQ(quiet.ReadStatus(), 0x80);  // the FIFO holds at most 128 bits

    FakeSound sound;
    cTMS5220 unattended(&sound);
    LoadSpeechRom(unattended);
    SpeakExternal(unattended, 16);
    EXPECT_EQ(unattended.ReadStatus(), 0x80);
}

// --- ending a speech ------------------------------------------------------------

TEST_F(SpeechTest, AudioTickLeavesAQuietChipAlone)
{
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    chip.WriteData(0x44);  // first two nibbles of address 0x0004 ...
    chip.WriteData(0x40);
    chip.AudioTick();
    for (int nibble : {0, 0, 0})  // ... and the rest
        chip.WriteData(uint8_t(0x40 | nibble));
    chip.WriteData(0x10);
    chip.AudioTick();
    EXPECT_EQ(chip.ReadStatus(), 0);  // byte 4 of a missing ROM, still pending

    SpeakExternal(chip, 3);
    chip.AudioTick();
    for (int i = 0; i < 5; ++i)
        chip.WriteData(0x10);
    EXPECT_EQ(chip.ReadStatus(), 0x00);  // eight bytes in the FIFO, still Speak External
}

TEST_F(SpeechTest, FrameTickEndsSpeechWhenNoAudioRuns)
{
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    chip.WriteData(0x50);
    chip.FrameTick();  // no audio since construction
    EXPECT_EQ(chip.ReadStatus(), kIdle);

    chip.FrameTick();
    chip.AudioTick();
    chip.WriteData(0x50);
    chip.FrameTick();  // audio ran during this frame: it will end the speech
    EXPECT_EQ(chip.ReadStatus(), 0xE0);
    chip.FrameTick();  // ... but it did not come again
    EXPECT_EQ(chip.ReadStatus(), kIdle);
}

TEST_F(SpeechTest, FrameTickLeavesAQuietChipAlone)
{
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    chip.WriteData(0x44);
    chip.FrameTick();
    for (int nibble : {0, 0, 0, 0})
        chip.WriteData(uint8_t(0x40 | nibble));
    chip.WriteData(0x10);
    chip.FrameTick();
    EXPECT_EQ(chip.ReadStatus(), 0);  // byte 4, not the signature at 0
}

TEST_F(SpeechTest, MixSamplesAddsNothingAndEndsSpeech)
{
    cTMS5220 chip(nullptr);
    LoadSpeechRom(chip);
    int8_t buffer[4] = {1, 2, 3, 4};
    chip.WriteData(0x50);
    EXPECT_FALSE(chip.MixSamples(buffer, 4));
    EXPECT_EQ(chip.ReadStatus(), kIdle);
    EXPECT_EQ(buffer[0] + buffer[1] + buffer[2] + buffer[3], 10);
}

TEST_F(SpeechTest, AttachesToTheSoundOutputForItsLifetime)
{
    FakeSound sound;
    {
        cTMS5220 chip(&sound);
        LoadSpeechRom(chip);
        EXPECT_EQ(sound.GetSpeech(), &chip);
        EXPECT_EQ(chip.GetOutputRate(), 44100);
    }
    EXPECT_EQ(sound.GetSpeech(), nullptr);
}

// --- two threads ----------------------------------------------------------------

// The audio thread ends speeches and reads the sound settings while the
// emulation thread writes both chips' ports. Run under ThreadSanitizer too.
class YieldingConsole : public iMachineWait {
public:
    void Sleep(int, int) override { std::this_thread::yield(); }
};

TEST_F(SpeechTest, AudioThreadAndEmulationThread)
{
    FakeSound sound;
    YieldingConsole console;
    cTMS5220 chip(&sound);
    LoadSpeechRom(chip);
    chip.SetConsole(&console);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        int8_t buffer[16] = {};
        long sum = 0;
        while (!done.load()) {
            if (cTMS5220* speech = sound.GetSpeech())
                speech->MixSamples(buffer, 16);
            sSoundSettings settings = sound.GetSettings();
            sum += settings.toneFrequency[0] + settings.attenuation[3];
        }
        EXPECT_GE(sum, 0);
    });

    for (int round = 0; round < 300; ++round) {
        sound.WriteData(0x8E);
        sound.WriteData(uint8_t(round & 0x3F));
        sound.WriteData(uint8_t(0x90 | (round & 15)));
        chip.WriteData(0x50);
        SpeakExternal(chip, 20);
        EXPECT_EQ(chip.ReadStatus() & 0x1F, 0);
        LoadAddress(chip, round);
        ReadByte(chip);
        chip.FrameTick();
    }
    done = true;
    audio.join();
    chip.AudioTick();
    EXPECT_EQ(chip.ReadStatus(), kIdle);
}

}  // namespace
