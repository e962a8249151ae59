#include "output/tms9919_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chips/tms5220.h"

namespace {

constexpr int kNoiseSeed = 0xF35;
constexpr int kWhiteNoiseTap = 0x12000;
constexpr int kPeriodicNoiseTap = 0x8000;
constexpr int kNoiseFollowsTone2 = 3;

// Four channels at full level add up to 128, one more than the 8-bit mix
// holds; the sum is limited rather than wrapped to -128.
constexpr int kMixMin = -128;
constexpr int kMixMax = 127;

// The 16-bit sample of each sum of the four levels, -128..128: the limited
// 8-bit mix as its high byte.
constexpr int kMaxSum = 4 * cTMS9919Mixer::volumeTable[0];
struct sSampleTable {
    int16_t sample[2 * kMaxSum + 1];
    constexpr sSampleTable() : sample()
    {
        for (int total = -kMaxSum; total <= kMaxSum; ++total)
            sample[total + kMaxSum] = int16_t((total > kMixMax ? kMixMax : total < kMixMin ? kMixMin : total) * 256);
    }
};
constexpr sSampleTable kSampleTable;
constexpr const int16_t* kSampleOfSum = kSampleTable.sample + kMaxSum;

// Four equal samples, to be written as one word.
inline uint64_t FourSamples(int16_t sample)
{
    return uint64_t(uint16_t(sample)) * 0x0001000100010001u;
}

}  // namespace

cTMS9919Mixer::cTMS9919Mixer(int sampleRate)
{
    if (sampleRate >= 1) {
        outputRate = std::min(sampleRate, kDefaultRate);
        bufferSamples = std::max(1, kDefaultBufferSamples / (kDefaultRate / outputRate));
        change.reset(new int16_t[size_t(bufferSamples) + 1]);
    }
    // The chip starts with white noise at rate 0; the noise oscillator
    // follows (seed, tap, step; silent, as the attenuation is off).
    ApplyNoise(true);
}

void cTMS9919Mixer::DropOutput()
{
    outputRate = 0;
    bufferSamples = 0;
}

void cTMS9919Mixer::SetFrequency(int channel, int hz)
{
    if (channel < 0 || channel >= kToneChannels || hz == GetFrequency(channel))
        return;
    std::lock_guard<std::mutex> lock(audioLock);
    cTMS9919::SetFrequency(channel, hz);
    if (!HasOutput())
        return;
    sOscillator& tone = oscillator[channel];
    SetClock(tone, ToneClock(hz));
    tone.amplitude = ToneAudible(hz) ? KeepSign(volumeTable[GetAttenuation(channel)], tone.amplitude) : 0;
    if (channel == 2 && GetNoiseRate() == kNoiseFollowsTone2)
        ApplyNoise(false);
}

void cTMS9919Mixer::SetAttenuation(int channel, int level)
{
    if (channel < 0 || channel >= kSoundChannels || level < 0 || level > kSilentAttenuation ||
        level == GetAttenuation(channel))
        return;
    std::lock_guard<std::mutex> lock(audioLock);
    cTMS9919::SetAttenuation(channel, level);
    if (!HasOutput())
        return;
    sOscillator& channelState = oscillator[channel];
    // A tone the output cannot reproduce stays silent at any level.
    if (channel < kToneChannels && !ToneAudible(GetFrequency(channel)))
        channelState.amplitude = 0;
    else
        channelState.amplitude = KeepSign(volumeTable[level], channelState.amplitude);
}

void cTMS9919Mixer::SetNoise(int type, int rate)
{
    int oldType = GetNoiseType();
    if (type == oldType && rate == GetNoiseRate())
        return;
    std::lock_guard<std::mutex> lock(audioLock);
    cTMS9919::SetNoise(type, rate);
    if (HasOutput())
        ApplyNoise(GetNoiseType() != oldType);
}

// The noise oscillator from the chip's noise settings; one register shift
// per step samples. Called with the lock held (or before any mixing).
void cTMS9919Mixer::ApplyNoise(bool typeChanged)
{
    if (!HasOutput())
        return;
    if (typeChanged)
        noiseRegister = kNoiseSeed;
    noiseTap = GetNoiseType() == NOISE_WHITE ? kWhiteNoiseTap : kPeriodicNoiseTap;
    sOscillator& noise = oscillator[kNoiseChannel];
    int hz = GetNoiseFrequency();
    SetClock(noise, NoiseClock(hz));
    if (hz != 0)
        noise.amplitude = KeepSign(volumeTable[GetAttenuation(kNoiseChannel)], noise.amplitude);
}

// A tone toggles twice a period: every rate / (2 x hz) samples. One too high
// to reproduce idles, one toggle a buffer.
cTMS9919Mixer::sClock cTMS9919Mixer::ToneClock(int hz) const
{
    if (!ToneAudible(hz))
        return {uint32_t(bufferSamples), 1};
    return {uint32_t(outputRate), 2 * uint32_t(hz)};
}

// The noise register shifts every rate / hz samples; without a shift clock
// the oscillator stands still.
cTMS9919Mixer::sClock cTMS9919Mixer::NoiseClock(int hz) const
{
    if (hz <= 0)
        return {0, 1};
    return {uint32_t(outputRate), uint32_t(hz)};
}

// A new clock keeps the time left until the next toggle, in the new ticks to
// the nearest one. A clock that stands still keeps the ticks it had.
void cTMS9919Mixer::SetClock(sOscillator& osc, sClock clock)
{
    if (clock.period == 0)
        clock.perSample = osc.perSample;
    if (clock.perSample != osc.perSample)
        osc.phase = (osc.phase * clock.perSample + osc.perSample / 2) / osc.perSample;
    osc.period = clock.period;
    osc.perSample = clock.perSample;
    osc.whole = clock.period / clock.perSample;
    osc.rest = clock.period % clock.perSample;
}

// Each oscillator as the setters would leave it for the current settings,
// keeping the sign of its level and no more than a step to its next toggle.
// Called with the lock held.
void cTMS9919Mixer::RebuildOscillators()
{
    if (!HasOutput())
        return;
    for (int channel = 0; channel < kToneChannels; ++channel) {
        sOscillator& tone = oscillator[channel];
        int hz = GetFrequency(channel);
        SetClock(tone, ToneClock(hz));
        tone.phase = std::min<uint64_t>(tone.phase, tone.period);
        tone.amplitude = ToneAudible(hz) ? KeepSign(volumeTable[GetAttenuation(channel)], tone.amplitude) : 0;
    }
    ApplyNoise(false);
    sOscillator& noise = oscillator[kNoiseChannel];
    noise.phase = std::min<uint64_t>(noise.phase, noise.period);
}

namespace {

void PutWord(uint8_t*& p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        *p++ = uint8_t(v >> (8 * i));
}

uint32_t GetWord(const uint8_t*& p)
{
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4;
    return v;
}

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Steps and phases stay within a few thousand samples; anything else in a
// block would make the mixer run wild.
bool SampleCount(float f)
{
    return std::isfinite(f) && f >= 0.0f && f <= 65536.0f;
}

}  // namespace

void cTMS9919Mixer::SaveImage(FILE* file)
{
    uint8_t block[kImageSize + kMixerImageSize];
    SaveRegisters(block);
    uint8_t* p = block + kImageSize;
    {
        std::lock_guard<std::mutex> lock(audioLock);
        // Steps and phases in samples, as floats. A phase of fewer than 2^23
        // ticks comes back from its float to the very tick: every phase but
        // one left over from a much slower clock, before its next toggle.
        PutWord(p, uint32_t(outputRate));
        for (const sOscillator& osc : oscillator) {
            float step = osc.period == 0 ? 0.0f : float(double(osc.period) / double(osc.perSample));
            PutWord(p, FloatBits(step));
            PutWord(p, FloatBits(float(double(osc.phase) / double(osc.perSample))));
            PutWord(p, uint32_t(osc.amplitude));
        }
        PutWord(p, uint32_t(noiseRegister));
        PutWord(p, uint32_t(noiseTap));
    }
    std::fwrite(block, 1, sizeof block, file);
}

bool cTMS9919Mixer::CanLoadImage(const uint8_t* block, size_t size) const
{
    if (size == kImageSize)
        return RegistersValid(block);  // the chip's part alone
    if (size != kImageSize + kMixerImageSize || !RegistersValid(block))
        return false;
    const uint8_t* p = block + kImageSize + 4;
    for (int channel = 0; channel < kSoundChannels; ++channel) {
        float step = BitsFloat(GetWord(p)), phase = BitsFloat(GetWord(p));
        int amplitude = int32_t(GetWord(p));
        if (!SampleCount(step) || !SampleCount(phase) || amplitude < -volumeTable[0] || amplitude > volumeTable[0])
            return false;
    }
    uint32_t shift = GetWord(p), tap = GetWord(p);
    return shift < 0x40000 && (tap == kWhiteNoiseTap || tap == kPeriodicNoiseTap);
}

bool cTMS9919Mixer::LoadImage(FILE* file)
{
    uint8_t block[kImageSize + kMixerImageSize];
    size_t size = std::fread(block, 1, sizeof block, file);
    if (!CanLoadImage(block, size))
        return false;
    RestoreRegisters(block);
    const uint8_t* p = block + kImageSize;
    std::lock_guard<std::mutex> lock(audioLock);
    if (size == kImageSize || int32_t(GetWord(p)) != outputRate) {
        RebuildOscillators();
        return true;
    }
    // The clocks follow from the settings just restored; a step of 0 is an
    // oscillator that has not run yet.
    for (int channel = 0; channel < kSoundChannels; ++channel) {
        sClock clock = channel < kToneChannels ? ToneClock(GetFrequency(channel)) : NoiseClock(GetNoiseFrequency());
        float step = BitsFloat(GetWord(p)), phase = BitsFloat(GetWord(p));
        sOscillator& osc = oscillator[channel];
        osc = sOscillator();
        osc.perSample = clock.perSample;
        SetClock(osc, {step == 0.0f ? 0 : clock.period, clock.perSample});
        osc.phase = uint64_t(std::llround(double(phase) * double(clock.perSample)));
        osc.amplitude = int32_t(GetWord(p));
    }
    noiseRegister = int(GetWord(p));
    noiseTap = int(GetWord(p));
    return true;
}

int cTMS9919Mixer::AttachSpeech(cTMS5220* synthesizer)
{
    std::lock_guard<std::mutex> lock(audioLock);
    cTMS9919::AttachSpeech(synthesizer);
    return HasOutput() ? outputRate : -1;
}

void cTMS9919Mixer::MixInto(int16_t* out, int samples)
{
    if (samples <= 0)
        return;
    if (!HasOutput()) {
        std::fill(out, out + samples, int16_t(0));
        return;
    }
    std::lock_guard<std::mutex> lock(audioLock);
    while (samples > 0) {
        int piece = std::min(samples, bufferSamples);
        MixBuffer(out, piece);
        out += piece;
        samples -= piece;
    }
}

void cTMS9919Mixer::MixBuffer(int16_t* out, int samples)
{
    cTMS5220* speech = GetSpeech();
    // Sound off: silence; the speech is taken all the same, so it does not
    // pile up.
    if (!enabled.load(std::memory_order_relaxed)) {
        std::fill(out, out + samples, int16_t(0));
        if (speech && speech->MixSamples(out, samples))
            std::fill(out, out + samples, int16_t(0));
        return;
    }
    // Each channel that runs marks the change of its level at each of its
    // toggles in this buffer (a toggle on the buffer's end is taken now and
    // counts from the next); the channels are independent of each other.
    int16_t* changes = change.get();
    std::fill(changes, changes + samples + 1, int16_t(0));
    int total = 0;
    for (int channel = 0; channel < kSoundChannels; ++channel) {
        sOscillator& osc = oscillator[channel];
        if (GetAttenuation(channel) == kSilentAttenuation || !osc.Runs())
            continue;
        total += osc.amplitude;
        if (channel == kNoiseChannel)
            RunNoise(osc, changes, samples);
        else
            RunTone(osc, changes, samples);
    }
    // The sum, sample by sample, written four at a time while it stays.
    int16_t sample = kSampleOfSum[total];
    uint64_t four = FourSamples(sample);
    int i = 0;
    for (; i + 4 <= samples; i += 4) {
        uint64_t none;
        std::memcpy(&none, changes + i, sizeof none);
        if (none == 0) {
            std::memcpy(out + i, &four, sizeof four);
            continue;
        }
        total += changes[i];
        out[i] = kSampleOfSum[total];
        total += changes[i + 1];
        out[i + 1] = kSampleOfSum[total];
        total += changes[i + 2];
        out[i + 2] = kSampleOfSum[total];
        total += changes[i + 3];
        sample = kSampleOfSum[total];
        out[i + 3] = sample;
        four = FourSamples(sample);
    }
    for (; i < samples; ++i) {
        total += changes[i];
        out[i] = kSampleOfSum[total];
    }
    if (speech)
        speech->MixSamples(out, samples);
}

// Marks the oscillator's toggles in this buffer (toggles() says whether the
// output changes sign at each); what is left until the next toggle is
// counted from the end of the buffer.
template <typename Toggles>
void cTMS9919Mixer::RunOscillator(sOscillator& osc, int16_t* changes, int samples, Toggles toggles)
{
    uint64_t first = osc.phase / osc.perSample;
    if (first > uint64_t(samples)) {
        osc.phase -= uint64_t(samples) * osc.perSample;
        return;
    }
    int toggle = int(first);
    uint32_t ticks = uint32_t(osc.phase % osc.perSample);
    const int whole = int(osc.whole);
    const uint32_t rest = osc.rest, perSample = osc.perSample;
    int amplitude = osc.amplitude;
    do {
        if (toggles()) {
            changes[toggle] = int16_t(changes[toggle] - 2 * amplitude);
            amplitude = -amplitude;
        }
        // The next toggle a step on, the fraction of a sample carried.
        toggle += whole;
        ticks += rest;
        if (ticks >= perSample) {
            ticks -= perSample;
            ++toggle;
        }
    } while (toggle <= samples);
    osc.amplitude = amplitude;
    osc.phase = uint64_t(toggle - samples) * perSample + ticks;
}

// A tone's level changes sign at every toggle.
void cTMS9919Mixer::RunTone(sOscillator& osc, int16_t* changes, int samples)
{
    RunOscillator(osc, changes, samples, [] { return true; });
}

// The noise shifts its register at every step; its level changes sign
// whenever a 1 leaves the register.
void cTMS9919Mixer::RunNoise(sOscillator& osc, int16_t* changes, int samples)
{
    int shift = noiseRegister;
    RunOscillator(osc, changes, samples, [&shift, this] {
        const bool out = shift & 1;
        if (out) {
            shift ^= noiseTap;
            if (shift == 0)
                shift = kNoiseSeed;
        }
        shift >>= 1;
        return out;
    });
    noiseRegister = shift;
}
