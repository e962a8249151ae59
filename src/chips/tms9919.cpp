#include "chips/tms9919.h"

#include <cstring>

namespace {

// The chip divides its 3.579545 MHz clock by 32 and then by the 10-bit tone
// divider.
constexpr int kToneClock = 3579545 / 32;

// The noise shift clock for rates 0-2: the same clock divided by 16, 32, 64.
const int kNoiseFrequency[3] = {6991, 3495, 1747};
constexpr int kNoiseFollowsTone2 = 3;

}  // namespace

cTMS9919::cTMS9919()
    : speech(nullptr), latch(0), toneDivider{}, noiseFrequency(0), noiseType(NOISE_WHITE), noiseRate(0)
{
    for (auto& hz : toneFrequency)
        hz.store(0, std::memory_order_relaxed);
    for (auto& level : attenuation)
        level.store(kSilentAttenuation, std::memory_order_relaxed);
    StoreNoise(NOISE_WHITE, 0);
}

cTMS9919::~cTMS9919() = default;

void cTMS9919::WriteData(uint8_t value)
{
    if (latch & 0xFF00) {
        // Any byte completes a pending frequency, whatever its top bits say.
        int divider = ((value & 0x3F) << 4) | (latch & 0x0F);
        int channel = (latch >> 5) & 3;
        latch = 0;
        if (divider != 0) {
            toneDivider[channel] = divider;
            SetFrequency(channel, kToneClock / divider);
        }
        return;
    }
    int channel = (value >> 5) & 3;
    if (value & 0x10)
        SetAttenuation(channel, value & 0x0F);
    else if (channel == kNoiseChannel)
        SetNoise((value >> 2) & 1, value & 3);
    else
        latch = value | 0xFF00;
}

void cTMS9919::StoreNoise(int type, int rate)
{
    noiseType.store(type, std::memory_order_relaxed);
    noiseRate.store(rate, std::memory_order_relaxed);
    int hz = rate == kNoiseFollowsTone2 ? toneFrequency[2].load(std::memory_order_relaxed) : kNoiseFrequency[rate];
    noiseFrequency.store(hz, std::memory_order_relaxed);
}

void cTMS9919::SetNoise(int type, int rate)
{
    if ((type != NOISE_PERIODIC && type != NOISE_WHITE) || rate < 0 || rate > 3)
        return;
    StoreNoise(type, rate);
}

void cTMS9919::SetFrequency(int channel, int hz)
{
    if (channel < 0 || channel >= kToneChannels)
        return;
    toneFrequency[channel].store(hz, std::memory_order_relaxed);
    // Noise at rate 3 is clocked by tone 2, so it moves with it.
    if (channel == 2 && noiseRate.load(std::memory_order_relaxed) == kNoiseFollowsTone2)
        noiseFrequency.store(hz, std::memory_order_relaxed);
}

void cTMS9919::SetAttenuation(int channel, int level)
{
    if (channel < 0 || channel >= kSoundChannels || level < 0 || level > kSilentAttenuation)
        return;
    attenuation[channel].store(level, std::memory_order_relaxed);
}

int cTMS9919::AttachSpeech(cTMS5220* synthesizer)
{
    speech.store(synthesizer, std::memory_order_release);
    return -1;
}

sSoundSettings cTMS9919::GetSettings() const
{
    sSoundSettings settings;
    for (int channel = 0; channel < kToneChannels; ++channel)
        settings.toneFrequency[channel] = GetFrequency(channel);
    settings.noiseFrequency = GetNoiseFrequency();
    for (int channel = 0; channel < kSoundChannels; ++channel)
        settings.attenuation[channel] = GetAttenuation(channel);
    settings.noiseType = GetNoiseType();
    settings.noiseRate = GetNoiseRate();
    return settings;
}

// ---------------------------------------------------------------------------
// State block: the latch (16 bits, little-endian), the three dividers (16
// bits each), the four attenuations, the noise type and rate.

void cTMS9919::sRegisterImage::Serialize(cStateArchive& archive)
{
    archive.Word(latch);
    for (int& d : divider)
        archive.Word(d);
    for (int& a : attenuation)
        archive.Byte(a);
    archive.Byte(noiseType);
    archive.Byte(noiseRate);
}

bool cTMS9919::sRegisterImage::Valid() const
{
    if (latch != 0 && ((latch & 0xFF00) != 0xFF00 || (latch & 0x90) != 0x80 || ((latch >> 5) & 3) == 3))
        return false;
    for (int d : divider)
        if (d > 0x3FF)
            return false;
    for (int a : attenuation)
        if (a > kSilentAttenuation)
            return false;
    return noiseType <= NOISE_WHITE && noiseRate <= kNoiseFollowsTone2;
}

void cTMS9919::SaveRegisters(uint8_t* block) const
{
    sRegisterImage image;
    image.latch = latch;
    for (int channel = 0; channel < kToneChannels; ++channel)
        image.divider[channel] = toneDivider[channel];
    for (int channel = 0; channel < kSoundChannels; ++channel)
        image.attenuation[channel] = GetAttenuation(channel);
    image.noiseType = GetNoiseType();
    image.noiseRate = GetNoiseRate();
    cStateArchive archive;
    image.Serialize(archive);
    std::memcpy(block, archive.Data().data(), kImageSize);
}

bool cTMS9919::RegistersValid(const uint8_t* block) const
{
    sRegisterImage image;
    return ReadStateBlock(block, kImageSize, kImageSize, &image);
}

// Through the virtual setters, so a host output follows; tone 2 comes before
// the noise that may follow it.
void cTMS9919::RestoreRegisters(const uint8_t* block)
{
    cStateArchive archive(block, kImageSize);
    sRegisterImage image;
    image.Serialize(archive);
    latch = image.latch;
    for (int channel = 0; channel < kToneChannels; ++channel) {
        const int divider = image.divider[channel];
        toneDivider[channel] = divider;
        SetFrequency(channel, divider ? kToneClock / divider : 0);
    }
    for (int channel = 0; channel < kSoundChannels; ++channel)
        SetAttenuation(channel, image.attenuation[channel]);
    SetNoise(image.noiseType, image.noiseRate);
}

void cTMS9919::SaveImage(FILE* file)
{
    uint8_t block[kImageSize];
    SaveRegisters(block);
    std::fwrite(block, 1, sizeof block, file);
}

bool cTMS9919::CanLoadImage(const uint8_t* block, size_t size) const
{
    return size == kImageSize && RegistersValid(block);
}

bool cTMS9919::LoadImage(FILE* file)
{
    uint8_t block[kImageSize];
    if (std::fread(block, 1, sizeof block, file) != sizeof block || !CanLoadImage(block, sizeof block))
        return false;
    RestoreRegisters(block);
    return true;
}
