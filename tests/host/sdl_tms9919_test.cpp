// The sound output's mixer, called directly as the headless runner does (735
// samples a frame): tone pitch and level, tones too high for the output, the
// noise shift register with its two taps, the sum of four loud channels, the
// sound-off setting, the speech chip it ticks, and the SDL device paths.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "chips/tms5220.h"
#include "host/file_lookup.h"
#include "host/sdl_audio.h"
#include "handheld/settings.h"
#include "support/fake_machine_clock.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSamplesPerFrame = 735;  // 44,100 Hz at 60 frames a second
constexpr int kSampleScale = 256;      // the 8-bit mix is a sample's high byte

using Samples = std::vector<int16_t>;

void Write(cTMS9919& chip, const std::vector<int>& bytes)
{
    for (int byte : bytes)
        chip.WriteData(uint8_t(byte));
}

// The mixer's output for a number of frames, a frame at a time.
Samples Record(cSdlTMS9919& sound, int frames)
{
    Samples out(size_t(frames) * kSamplesPerFrame);
    for (int frame = 0; frame < frames; ++frame)
        sound.MixInto(out.data() + size_t(frame) * kSamplesPerFrame, kSamplesPerFrame);
    return out;
}

// Where the output changes sign, counting a start at a positive level as a
// change (every channel starts at its negative level).
std::vector<int> Toggles(const Samples& samples)
{
    std::vector<int> at;
    bool positive = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        bool now = samples[i] > 0;
        if (now != positive)
            at.push_back(int(i));
        positive = now;
    }
    return at;
}

// The output of one channel at a level toggles between +level and -level and
// nothing else.
void ExpectSquareWave(const Samples& samples, int level)
{
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(std::abs(samples[i]), level * kSampleScale) << "sample " << i;
}

// A step of kRate / perSecond samples, as an exact fraction.
struct sStep {
    int perSecond;  // toggles (tones: twice the frequency) or shifts (noise) a second
    double Samples() const { return double(kRate) / perSecond; }
};

// The toggles of an oscillator that steps every `step` samples and changes
// its output on the steps marked in `changes`: step k falls exactly on sample
// floor(k x kRate / perSecond), however far the wave has run.
void ExpectToggles(const Samples& samples, sStep step, const std::vector<bool>& changes)
{
    std::vector<int> expected;
    for (size_t k = 0; k < changes.size(); ++k) {
        int64_t at = int64_t(k) * kRate / step.perSecond;
        if (at >= int64_t(samples.size()))
            break;
        if (changes[k])
            expected.push_back(int(at));
    }
    ASSERT_EQ(Toggles(samples), expected);
}

// Sound on, a scratch working directory and HOME (the speech chip looks for
// its ROM), and a sound output without a device.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ready());
        InitUserDirectory();
        savedEnable = shell_settings.sound_on;
        shell_settings.sound_on = 1;
        sound = std::make_unique<cSdlTMS9919>(kRate, cSdlTMS9919::OUTPUT_DIRECT);
    }
    void TearDown() override
    {
        sound.reset();
        shell_settings.sound_on = savedEnable;
    }

    cScratchDir dir;
    cScopedEnv home{"HOME", nullptr};
    int savedEnable = 0;
    std::unique_ptr<cSdlTMS9919> sound;
};

TEST_F(MixerTest, DirectOutputRunsAtTheRequestedRate)
{
    EXPECT_TRUE(sound->HasOutput());
    EXPECT_FALSE(sound->HasDevice());
    EXPECT_EQ(sound->GetOutputRate(), 44100);
    EXPECT_EQ(sound->GetBufferSamples(), 1024);

    cSdlTMS9919 half(22050, cSdlTMS9919::OUTPUT_DIRECT);
    EXPECT_EQ(half.GetOutputRate(), 22050);
    EXPECT_EQ(half.GetBufferSamples(), 512);
    cSdlTMS9919 high(48000, cSdlTMS9919::OUTPUT_DIRECT);
    EXPECT_EQ(high.GetOutputRate(), 44100);
}

TEST_F(MixerTest, StartsSilent)
{
    for (int16_t sample : Record(*sound, 3))
        ASSERT_EQ(sample, 0);
}

struct sToneCase {
    const char* name;
    std::vector<int> bytes;  // attenuation byte, then the two frequency bytes
    int attenuation;
};

void PrintTo(const sToneCase& param, std::ostream* os) { *os << param.name; }

class ToneTest : public MixerTest, public ::testing::WithParamInterface<sToneCase> {};

// 0x8E 0x0F is 440 Hz: 880 toggles a second, one every 44100 / 880 samples,
// at the attenuator's level from the volume table.
TEST_P(ToneTest, SquareWaveAtTheTableLevel)
{
    Write(*sound, GetParam().bytes);
    Samples out = Record(*sound, 60);
    ExpectSquareWave(out, cSdlTMS9919::volumeTable[GetParam().attenuation]);
    ExpectToggles(out, {880}, std::vector<bool>(2000, true));
    std::vector<int> toggles = Toggles(out);
    EXPECT_EQ(std::count_if(toggles.begin(), toggles.end(), [](int at) { return at < kRate - 10; }), 880);
}

const sToneCase kToneCases[] = {
    {"Channel0Loudest", {0x90, 0x8E, 0x0F}, 0},
    {"Channel1Level5", {0xB5, 0xAE, 0x0F}, 5},
    {"Channel2Level13", {0xDD, 0xCE, 0x0F}, 13},
    {"LevelAfterFrequency", {0x8E, 0x0F, 0x93}, 3},
};
INSTANTIATE_TEST_SUITE_P(Mixer, ToneTest, ::testing::ValuesIn(kToneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MixerTest, LevelChangeKeepsThePhase)
{
    Write(*sound, {0x90, 0x8E, 0x0F});
    Samples loud = Record(*sound, 1);
    Write(*sound, {0x94});
    Samples quieter = Record(*sound, 1);
    ExpectSquareWave(quieter, cSdlTMS9919::volumeTable[4]);
    // The wave goes on where it was: same sign across the change.
    EXPECT_EQ(loud.back() > 0, quieter.front() > 0);
}

struct sHighToneCase {
    const char* name;
    std::vector<int> bytes;
    bool audible;
};

void PrintTo(const sHighToneCase& param, std::ostream* os) { *os << param.name; }

class HighToneTest : public MixerTest, public ::testing::WithParamInterface<sHighToneCase> {};

// Half the output rate is 22,050 Hz: divider 5 gives 22,372 Hz, divider 6
// gives 18,643 Hz. A level set after the frequency must not wake the idle
// oscillator either.
TEST_P(HighToneTest, SilentAtOrAboveHalfTheRate)
{
    Write(*sound, GetParam().bytes);
    Samples out = Record(*sound, 10);
    bool anySound = false;
    for (int16_t sample : out)
        anySound = anySound || sample != 0;
    EXPECT_EQ(anySound, GetParam().audible);
}

const sHighToneCase kHighToneCases[] = {
    {"Divider1", {0x90, 0x81, 0x00}, false},
    {"Divider5", {0x90, 0x85, 0x00}, false},
    {"Divider5ThenLevel", {0x85, 0x00, 0x90}, false},
    {"Divider5ThenLevelChange", {0x90, 0x85, 0x00, 0x92}, false},
    {"AudibleThenTooHigh", {0x90, 0x8E, 0x0F, 0x85, 0x00, 0x91}, false},
    {"Divider6", {0x90, 0x86, 0x00}, true},
};
INSTANTIATE_TEST_SUITE_P(Mixer, HighToneTest, ::testing::ValuesIn(kHighToneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Which shifts of the noise register change the output: those that push a 1
// out. Before each shift a 1 at bit 0 XORs the tap into the register.
std::vector<bool> NoiseChanges(int tap, int shifts)
{
    std::vector<bool> changes;
    int shiftRegister = 0xF35;
    for (int i = 0; i < shifts; ++i) {
        bool one = shiftRegister & 1;
        if (one)
            shiftRegister ^= tap;
        shiftRegister >>= 1;
        changes.push_back(one);
    }
    return changes;
}

struct sNoiseCase {
    const char* name;
    std::vector<int> bytes;
    int tap;
    int shiftHz;
};

void PrintTo(const sNoiseCase& param, std::ostream* os) { *os << param.name; }

class NoiseTest : public MixerTest, public ::testing::WithParamInterface<sNoiseCase> {};

TEST_P(NoiseTest, FollowsItsTap)
{
    Write(*sound, GetParam().bytes);
    Samples out = Record(*sound, 20);
    ExpectSquareWave(out, cSdlTMS9919::volumeTable[0]);
    sStep step{GetParam().shiftHz};
    ExpectToggles(out, step, NoiseChanges(GetParam().tap, int(out.size() / step.Samples()) + 2));
}

// White noise taps bits 16 and 13 (0x12000), periodic noise bit 15
// (0x8000). Rate 3 shifts at tone 2's frequency: 3,579,545 / (32 x 0x100)
// = 436 Hz, also when tone 2 gets its frequency after the noise byte.
const sNoiseCase kNoiseCases[] = {
    {"WhiteRate0", {0xF0, 0xE4}, 0x12000, 6991},
    {"WhiteRate2", {0xE6, 0xF0}, 0x12000, 1747},
    {"PeriodicRate1", {0xE1, 0xF0}, 0x8000, 3495},
    {"WhiteFollowsTone2", {0xC0, 0x10, 0xE7, 0xF0}, 0x12000, 436},
    {"PeriodicFollowsLaterTone2", {0xE3, 0xF0, 0xC0, 0x10}, 0x8000, 436},
};
INSTANTIATE_TEST_SUITE_P(Mixer, NoiseTest, ::testing::ValuesIn(kNoiseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The periodic register rotates the seed's 15 low bits, 0xF35 = 000 1111
// 0011 0101: a change on bits 0, 2, 4, 5, 8, 9, 10 and 11, every 15 shifts.
TEST_F(MixerTest, PeriodicNoiseRepeatsTheSeedEvery15Shifts)
{
    Write(*sound, {0xE2, 0xF0});
    Samples out = Record(*sound, 20);
    const bool seed[15] = {1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0};
    std::vector<bool> changes;
    for (int i = 0; i < 15 * 60; ++i)
        changes.push_back(seed[i % 15]);
    ExpectToggles(out, {1747}, changes);
}

// Rate 3 without a tone 2 frequency has no shift clock: silent.
TEST_F(MixerTest, NoiseWithoutShiftClockIsSilent)
{
    Write(*sound, {0xE3, 0xF0});
    for (int16_t sample : Record(*sound, 5))
        ASSERT_EQ(sample, 0);
}

// Sign changes from one sample to the next, as gaps in noise shifts.
std::vector<int> ShiftGaps(const Samples& samples, double step)
{
    std::vector<int> gaps;
    int last = -1;
    for (size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i] > 0) == (samples[i - 1] > 0))
            continue;
        if (last >= 0)
            gaps.push_back(int(std::lround((int(i) - last) / step)));
        last = int(i);
    }
    return gaps;
}

// Periodic and back to white restarts the register from its seed: the
// changes that follow are the seed's, wherever the shift clock stood.
TEST_F(MixerTest, ChangingNoiseTypeReseedsTheRegister)
{
    Write(*sound, {0xE6, 0xF0});
    Record(*sound, 7);
    Write(*sound, {0xE2, 0xE6});
    double step = double(kRate) / 1747;
    std::vector<int> seen = ShiftGaps(Record(*sound, 20), step);
    std::vector<int> expected;
    std::vector<bool> changes = NoiseChanges(0x12000, 1000);
    for (int at = 0, last = -1; at < int(changes.size()); ++at) {
        if (!changes[at])
            continue;
        if (last >= 0)
            expected.push_back(at - last);
        last = at;
    }
    ASSERT_GE(seen.size(), 41u);
    seen.resize(40);
    // The first change falls on sample 0 or later, so the first gap seen is
    // the seed's first or second.
    std::vector<int> fromFirst(expected.begin(), expected.begin() + 40);
    std::vector<int> fromSecond(expected.begin() + 1, expected.begin() + 41);
    EXPECT_TRUE(seen == fromFirst || seen == fromSecond);
}

// Four channels at full level start on the same sign: 128 does not fit the
// 8-bit mix and is limited to 127 instead of wrapping to -128.
TEST_F(MixerTest, FourLoudChannelsAreLimited)
{
    Write(*sound, {0x90, 0xB0, 0xD0, 0xF0, 0x8E, 0x0F, 0xAE, 0x0F, 0xCE, 0x0F, 0xE4});
    Samples out = Record(*sound, 1);
    EXPECT_EQ(out[0], 127 * kSampleScale);
    // Until the tones turn, the sum stays positive: 96 +/- 32.
    for (int i = 0; i < 49; ++i) {
        ASSERT_GT(out[i], 0) << "sample " << i;
        ASSERT_TRUE(out[i] == 127 * kSampleScale || out[i] == 64 * kSampleScale) << "sample " << i;
    }
}

// Speak External with two voiced frames of our own and the stop frame,
// given 150 ms of emulated time to speak.
void SpeakAPhrase(cTMS5220& speech, cFakeMachineClock& clock)
{
    speech.SetConsole(&clock);
    const uint8_t phrase[] = {0x60, 0x4B, 0x09, 0x2E, 0x3C, 0x32, 0xE2, 0x2C,
                              0x25, 0xB8, 0xF0, 0xC8, 0x88, 0xF3};
    for (uint8_t byte : phrase)
        speech.WriteData(byte);
    clock.now += 150 * 3000;
    speech.Sync();
}

int Loudest(const Samples& samples)
{
    int loudest = 0;
    for (int16_t sample : samples)
        loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

// Sound off: silence, and the speech is taken all the same, so none of it
// is left for when the sound comes back.
TEST_F(MixerTest, SoundOffIsSilenceAndTheSpeechGoesOn)
{
    cFakeMachineClock clock;
    cTMS5220 speech(sound.get());
    EXPECT_EQ(speech.GetOutputRate(), 44100);
    shell_settings.sound_on = 0;
    sound->SyncSettings();
    SpeakAPhrase(speech, clock);
    for (int16_t sample : Record(*sound, 6))
        ASSERT_EQ(sample, 0);
    shell_settings.sound_on = 1;
    sound->SyncSettings();
    EXPECT_EQ(Loudest(Record(*sound, 2)), 0);
}

// The setting is taken over when synced, not read by the mixer as it goes.
TEST_F(MixerTest, SoundOffTakesEffectWhenSynced)
{
    Write(*sound, {0x90, 0x8E, 0x0F});
    shell_settings.sound_on = 0;
    EXPECT_NE(Toggles(Record(*sound, 1)).size(), 0u);
    sound->SyncSettings();
    EXPECT_EQ(Toggles(Record(*sound, 1)).size(), 0u);
}

// The speech is added to the tones' mix, and a synthesizer that goes
// detaches itself.
TEST_F(MixerTest, SpeechJoinsTheMixAndDetaches)
{
    Write(*sound, {0x90, 0x8E, 0x0F});  // tone 0 at full level: 8192
    {
        cFakeMachineClock clock;
        cTMS5220 speech(sound.get());
        EXPECT_EQ(sound->GetSpeech(), &speech);
        SpeakAPhrase(speech, clock);
        Samples out = Record(*sound, 6);
        EXPECT_GT(Loudest(out), 32 * kSampleScale + 500);
    }
    EXPECT_EQ(sound->GetSpeech(), nullptr);
    EXPECT_EQ(Loudest(Record(*sound, 1)), 32 * kSampleScale);
}

// The same bytes at the same emulated times give the same samples, however
// the output is cut into pieces.
TEST_F(MixerTest, SameInputSameSamples)
{
    cSdlTMS9919 other(kRate, cSdlTMS9919::OUTPUT_DIRECT);
    Samples a, b;
    const int program[][3] = {{0x90, 0x8E, 0x0F}, {0xB2, 0xA3, 0x05}, {0xE5, 0xF1, 0x9F}, {0xC7, 0x21, 0xD0}};
    for (const auto& bytes : program) {
        for (cSdlTMS9919* chip : {sound.get(), &other})
            Write(*chip, {bytes[0], bytes[1], bytes[2]});
        Samples piece = Record(*sound, 5);
        a.insert(a.end(), piece.begin(), piece.end());
        Samples whole(5 * kSamplesPerFrame);
        other.MixInto(whole.data(), int(whole.size()));
        b.insert(b.end(), whole.begin(), whole.end());
    }
    EXPECT_EQ(a, b);
}

// All four channels at full level, mixed in pieces of odd sizes: each sample
// is the limited sum of what each channel gives alone, mixed in one go.
TEST_F(MixerTest, TheMixIsTheLimitedSumOfItsChannelsInPiecesOfAnySize)
{
    const std::vector<int> tones = {0x8E, 0x0F, 0xA3, 0x05, 0xC7, 0x01, 0xE4};
    const int level[kSoundChannels] = {0x90, 0xB0, 0xD0, 0xF0};
    const int silent[kSoundChannels] = {0x9F, 0xBF, 0xDF, 0xFF};
    constexpr int kLength = 3 * kSamplesPerFrame;
    Write(*sound, tones);
    Write(*sound, {level[0], level[1], level[2], level[3]});
    Samples mixed(kLength);
    const int pieces[] = {1, 2, 3, 4, 5, 7, 64, 1024, 13, 735};
    for (int at = 0, k = 0; at < kLength; ++k) {
        int piece = std::min(pieces[k % 10], kLength - at);
        sound->MixInto(mixed.data() + at, piece);
        at += piece;
    }
    std::vector<int> sum(kLength, 0);
    for (int channel = 0; channel < kSoundChannels; ++channel) {
        cSdlTMS9919 alone(kRate, cSdlTMS9919::OUTPUT_DIRECT);
        Write(alone, tones);
        for (int other = 0; other < kSoundChannels; ++other)
            Write(alone, {other == channel ? level[other] : silent[other]});
        Samples out(kLength);
        alone.MixInto(out.data(), kLength);
        ASSERT_GT(Toggles(out).size(), 20u) << "channel " << channel;
        for (int i = 0; i < kLength; ++i)
            sum[size_t(i)] += out[size_t(i)] / kSampleScale;
    }
    int limited = 0;
    for (int i = 0; i < kLength; ++i) {
        int expected = std::max(-128, std::min(127, sum[size_t(i)]));
        limited += expected != sum[size_t(i)];
        ASSERT_EQ(mixed[size_t(i)], expected * kSampleScale) << "sample " << i;
    }
    EXPECT_GT(limited, 0);
}

// The state block carries the registers and the mixer: a fresh output that
// loads it goes on with the very samples of the one that saved it, a first
// frequency byte waiting for its second included. At another output rate
// only the settings carry over.
TEST_F(MixerTest, ALoadedStateGoesOnWithTheSameSamples)
{
    Write(*sound, {0x8E, 0x0F, 0x92, 0xA3, 0x05, 0xB4, 0xC7, 0x21, 0xD0, 0xE5, 0xF1});
    Record(*sound, 3);
    Write(*sound, {0x85});  // tone 0, waiting for its second byte
    FILE* block = std::tmpfile();
    ASSERT_NE(block, nullptr);
    sound->SaveImage(block);
    EXPECT_EQ(std::ftell(block), long(cTMS9919::kImageSize + cSdlTMS9919::kMixerImageSize));

    cSdlTMS9919 loaded(kRate, cSdlTMS9919::OUTPUT_DIRECT);
    std::rewind(block);
    ASSERT_TRUE(loaded.LoadImage(block));
    EXPECT_EQ(Record(loaded, 4), Record(*sound, 4));
    for (cSdlTMS9919* chip : {sound.get(), &loaded})
        Write(*chip, {0x09});
    EXPECT_EQ(loaded.GetFrequency(0), sound->GetFrequency(0));
    EXPECT_EQ(Record(loaded, 2), Record(*sound, 2));

    cSdlTMS9919 slower(22050, cSdlTMS9919::OUTPUT_DIRECT);
    std::rewind(block);
    ASSERT_TRUE(slower.LoadImage(block));
    for (int channel = 0; channel < kSoundChannels; ++channel)
        EXPECT_EQ(slower.GetAttenuation(channel), sound->GetAttenuation(channel)) << channel;
    EXPECT_EQ(slower.GetNoiseRate(), 1);
    Samples heard = Record(slower, 1);
    EXPECT_NE(std::count(heard.begin(), heard.end(), 0), long(heard.size()));

    // A block that is short or holds what no chip holds changes nothing.
    std::rewind(block);
    std::vector<uint8_t> bytes(cTMS9919::kImageSize + cSdlTMS9919::kMixerImageSize);
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), block), bytes.size());
    std::fclose(block);
    EXPECT_FALSE(loaded.CanLoadImage(bytes.data(), bytes.size() - 1));
    bytes[8] = 16;  // an attenuation
    EXPECT_FALSE(loaded.CanLoadImage(bytes.data(), bytes.size()));
}

std::vector<uint8_t> SaveBlock(cSdlTMS9919& sound)
{
    std::vector<uint8_t> bytes(cTMS9919::kImageSize + cSdlTMS9919::kMixerImageSize + 1);
    FILE* file = std::tmpfile();
    if (!file)
        return {};
    sound.SaveImage(file);
    std::rewind(file);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

bool LoadBlock(cSdlTMS9919& sound, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::tmpfile();
    if (!file)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    bool loaded = sound.LoadImage(file);
    std::fclose(file);
    return loaded;
}

// The mixer's fields of an oscillator in the block: step and phase as
// little-endian floats, then the level.
constexpr size_t kStepAt = cTMS9919::kImageSize + 4;
constexpr size_t kPhaseAt = kStepAt + 4;
constexpr size_t kLevelAt = kStepAt + 8;

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void PutWordAt(std::vector<uint8_t>& bytes, size_t at, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(word >> (8 * i));
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t bits = WordAt(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void PutFloatAt(std::vector<uint8_t>& bytes, size_t at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutWordAt(bytes, at, bits);
}

// The block holds each oscillator's step and the time to its next toggle in
// samples, as floats, whatever the mixer counts in: a block of a mixer that
// kept its phase in floats loads, and one written now reads the same way and
// comes back to the very tick.
TEST_F(MixerTest, TheMixerBlockCountsInSamples)
{
    // Tone 0 at 440 Hz toggles every 2205/44 samples, from -32 at sample 0.
    // After 735 samples 15 toggles are done; the next is 15 x 2205/44 - 735
    // = 735/44 samples on.
    Write(*sound, {0x90, 0x8E, 0x0F});
    Record(*sound, 1);
    std::vector<uint8_t> block = SaveBlock(*sound);
    ASSERT_EQ(block.size(), cTMS9919::kImageSize + cSdlTMS9919::kMixerImageSize);
    EXPECT_EQ(FloatAt(block, kStepAt), 44100.0f / 440.0f * 0.5f);
    EXPECT_EQ(FloatAt(block, kPhaseAt), float(735.0 / 44.0));
    EXPECT_EQ(int32_t(WordAt(block, kLevelAt)), 32);

    // A phase of 3.25 = 143/44 samples, the wave at -32: toggles on
    // floor((143 + k x 2205) / 44).
    PutFloatAt(block, kPhaseAt, 3.25f);
    PutWordAt(block, kLevelAt, uint32_t(-32));
    cSdlTMS9919 loaded(kRate, cSdlTMS9919::OUTPUT_DIRECT);
    ASSERT_TRUE(LoadBlock(loaded, block));
    EXPECT_EQ(SaveBlock(loaded), block);
    Samples out = Record(loaded, 2);
    std::vector<int> expected;
    for (int k = 0; (143 + k * 2205) / 44 < int(out.size()); ++k)
        expected.push_back((143 + k * 2205) / 44);
    EXPECT_EQ(Toggles(out), expected);
    EXPECT_EQ(out[0], -32 * kSampleScale);

    // All four running, noise on tone 2's clock: saved and loaded, the
    // block comes back byte for byte.
    Write(*sound, {0xB0, 0xD4, 0xF2, 0xA3, 0x05, 0xC7, 0x21, 0xE7});
    Record(*sound, 3);
    sound->MixInto(out.data(), 17);
    block = SaveBlock(*sound);
    ASSERT_TRUE(LoadBlock(loaded, block));
    EXPECT_EQ(SaveBlock(loaded), block);
    EXPECT_EQ(Record(loaded, 3), Record(*sound, 3));
}

// The emulation thread writes the port and swaps the speech chip while
// another thread mixes: no torn state (run under ThreadSanitizer to see the
// locking hold), every sample a whole mix value.
TEST_F(MixerTest, MixingWhileTheSettingsChange)
{
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        Samples buffer(1024);
        while (!stop.load()) {
            sound->MixInto(buffer.data(), int(buffer.size()));
            for (int16_t sample : buffer)
                ASSERT_EQ(sample % kSampleScale, 0);
        }
    });
    for (int pass = 0; pass < 2000; ++pass) {
        Write(*sound, {0x80 | (pass & 0x0F), pass & 0x3F, 0x90 | (pass & 7), 0xE0 | (pass & 7), 0xF0 | (pass & 3)});
        if (pass % 100 == 0) {
            cTMS5220 speech(sound.get());
            speech.WriteData(0x50);
        }
        if (pass % 50 == 0)
            sound->SyncSettings();
    }
    stop = true;
    audio.join();
}

// No device, or no sensible rate: the settings are kept, the output is
// silence, the speech chip is told there is none, and SDL's audio part is
// left as it was.
TEST_F(MixerTest, NoDeviceIsSilence)
{
    cScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    cSdlTMS9919 device(kRate);
    cSdlTMS9919 noRate(0, cSdlTMS9919::OUTPUT_DIRECT);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    for (cSdlTMS9919* output : {&device, &noRate}) {
        EXPECT_FALSE(output->HasDevice());
        EXPECT_FALSE(output->HasOutput());
        cTMS5220 speech(output);
        EXPECT_EQ(speech.GetOutputRate(), -1);
        Write(*output, {0x90, 0x8E, 0x0F, 0xE3, 0xF0});
        EXPECT_EQ(output->GetFrequency(0), 440);
        EXPECT_EQ(output->GetAttenuation(0), 0);
        EXPECT_EQ(output->GetNoiseRate(), 3);
        Samples out(1500, 1234);
        output->MixInto(out.data(), int(out.size()));
        EXPECT_EQ(out, Samples(1500, 0));
    }
}

}  // namespace
