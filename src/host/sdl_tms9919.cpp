#include "host/sdl_tms9919.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/quiet_stderr.h"
#include "chips/tms5220.h"
#include "handheld/settings.h"

namespace {

constexpr int kNoiseSeed = 0xF35;
constexpr int kWhiteNoiseTap = 0x12000;
constexpr int kPeriodicNoiseTap = 0x8000;
constexpr int kNoiseFollowsTone2 = 3;

// Four channels at full level add up to 128, one more than the 8-bit mix
// holds; the sum is limited rather than wrapped to -128.
constexpr int kMixMin = -128;
constexpr int kMixMax = 127;

}  // namespace

cSdlTMS9919::cSdlTMS9919(int sampleRate, eOutput output)
{
    if (sampleRate >= 1) {
        outputRate = std::min(sampleRate, kDefaultRate);
        bufferSamples = std::max(1, kDefaultBufferSamples / (kDefaultRate / outputRate));
        sum.reset(new int16_t[bufferSamples]());
        mix.reset(new int8_t[bufferSamples]());
    }
    SyncSettings();
    // The chip starts with white noise at rate 0; the noise oscillator
    // follows (seed, tap, step; silent, as the attenuation is off).
    ApplyNoise(true);
    // Everything the callback reads is in place before SDL starts its thread.
    if (output == OUTPUT_DEVICE && HasOutput() && !OpenDevice()) {
        outputRate = 0;
        bufferSamples = 0;
    }
}

cSdlTMS9919::~cSdlTMS9919()
{
    // Not under the lock: closing waits for a callback that may be waiting
    // for it.
    if (deviceOpen) {
        SDL_PauseAudio(1);
        SDL_CloseAudio();
    }
}

// The format is given to SDL as required (no obtained format), so SDL keeps
// the rate and buffer size asked for, converts to whatever the hardware
// takes, and the mixer always writes native signed 16-bit samples.
bool cSdlTMS9919::OpenDevice()
{
    SDL_AudioSpec request = {};
    request.freq = outputRate;
    request.format = AUDIO_S16SYS;
    request.channels = 1;
    request.samples = uint16_t(bufferSamples);
    request.callback = AudioCallback;
    request.userdata = this;
    // SDL starts its audio part itself when needed; a failed open stops it
    // again.
    bool wasStarted = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    bool opened;
    {
        cQuietStderr quiet;  // ALSA's complaints when there is no sound card
        opened = SDL_OpenAudio(&request, nullptr) == 0;
    }
    if (!opened) {
        // Said once, instead of the sound library's lines.
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "zembra: no sound device (%s); the sound is off\n", SDL_GetError());
        told = true;
        if (!wasStarted && SDL_WasInit(SDL_INIT_AUDIO))
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    deviceOpen = true;
    SDL_PauseAudio(0);
    return true;
}

void cSdlTMS9919::AudioCallback(void* self, uint8_t* stream, int length)
{
    static_cast<cSdlTMS9919*>(self)->Mix(stream, length);
}

void cSdlTMS9919::SyncSettings()
{
    enabled.store(shell_settings.ti99_snd_enable != 0, std::memory_order_relaxed);
}

void cSdlTMS9919::SetFrequency(int channel, int hz)
{
    if (channel < 0 || channel >= kToneChannels || hz == GetFrequency(channel))
        return;
    std::lock_guard<std::mutex> lock(audioLock);
    cTMS9919::SetFrequency(channel, hz);
    if (!HasOutput())
        return;
    sOscillator& tone = oscillator[channel];
    if (ToneAudible(hz)) {
        tone.step = float(outputRate) / float(hz) * 0.5f;
        tone.amplitude = KeepSign(volumeTable[GetAttenuation(channel)], tone.amplitude);
    } else {
        // Too high to reproduce: the oscillator idles, one toggle a buffer.
        tone.step = float(bufferSamples);
        tone.amplitude = 0;
    }
    if (channel == 2 && GetNoiseRate() == kNoiseFollowsTone2)
        ApplyNoise(false);
}

void cSdlTMS9919::SetAttenuation(int channel, int level)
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

void cSdlTMS9919::SetNoise(int type, int rate)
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
void cSdlTMS9919::ApplyNoise(bool typeChanged)
{
    if (!HasOutput())
        return;
    if (typeChanged)
        noiseRegister = kNoiseSeed;
    noiseTap = GetNoiseType() == NOISE_WHITE ? kWhiteNoiseTap : kPeriodicNoiseTap;
    sOscillator& noise = oscillator[kNoiseChannel];
    int hz = GetNoiseFrequency();
    if (hz == 0) {
        noise.step = 0.0f;
        return;
    }
    noise.amplitude = KeepSign(volumeTable[GetAttenuation(kNoiseChannel)], noise.amplitude);
    noise.step = float(outputRate) / float(hz);
}

// Each oscillator as the setters would leave it for the current settings,
// keeping the sign of its level. Called with the lock held.
void cSdlTMS9919::RebuildOscillators()
{
    if (!HasOutput())
        return;
    for (int channel = 0; channel < kToneChannels; ++channel) {
        sOscillator& tone = oscillator[channel];
        int hz = GetFrequency(channel);
        tone.step = ToneAudible(hz) ? float(outputRate) / float(hz) * 0.5f : float(bufferSamples);
        tone.phase = std::min(tone.phase, tone.step);
        tone.amplitude = ToneAudible(hz) ? KeepSign(volumeTable[GetAttenuation(channel)], tone.amplitude) : 0;
    }
    ApplyNoise(false);
    oscillator[kNoiseChannel].phase = std::min(oscillator[kNoiseChannel].phase, oscillator[kNoiseChannel].step);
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

void cSdlTMS9919::SaveImage(FILE* file)
{
    uint8_t block[kImageSize + kMixerImageSize];
    SaveRegisters(block);
    uint8_t* p = block + kImageSize;
    {
        std::lock_guard<std::mutex> lock(audioLock);
        PutWord(p, uint32_t(outputRate));
        for (const sOscillator& osc : oscillator) {
            PutWord(p, FloatBits(osc.step));
            PutWord(p, FloatBits(osc.phase));
            PutWord(p, uint32_t(osc.amplitude));
        }
        PutWord(p, uint32_t(noiseRegister));
        PutWord(p, uint32_t(noiseTap));
    }
    std::fwrite(block, 1, sizeof block, file);
}

bool cSdlTMS9919::CanLoadImage(const uint8_t* block, size_t size) const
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

bool cSdlTMS9919::LoadImage(FILE* file)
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
    for (sOscillator& osc : oscillator) {
        osc.step = BitsFloat(GetWord(p));
        osc.phase = BitsFloat(GetWord(p));
        osc.amplitude = int32_t(GetWord(p));
    }
    noiseRegister = int(GetWord(p));
    noiseTap = int(GetWord(p));
    return true;
}

int cSdlTMS9919::AttachSpeech(cTMS5220* synthesizer)
{
    std::lock_guard<std::mutex> lock(audioLock);
    cTMS9919::AttachSpeech(synthesizer);
    return HasOutput() ? outputRate : -1;
}

void cSdlTMS9919::Mix(uint8_t* stream, int length)
{
    // SDL hands out buffers aligned for any sample type.
    MixInto(reinterpret_cast<int16_t*>(stream), length / 2);
}

void cSdlTMS9919::MixInto(int16_t* out, int samples)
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

void cSdlTMS9919::MixBuffer(int16_t* out, int samples)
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
    std::fill(sum.get(), sum.get() + samples, int16_t(0));
    for (int channel = 0; channel < kSoundChannels; ++channel)
        RunOscillator(channel, samples);
    int8_t* mixed = mix.get();
    for (int i = 0; i < samples; ++i) {
        int total = sum[i];
        mixed[i] = int8_t(total > kMixMax ? kMixMax : total < kMixMin ? kMixMin : total);
    }
    // The 8-bit mix is the high byte of each sample; the speech adds its
    // own 16-bit samples.
    for (int i = 0; i < samples; ++i)
        out[i] = int16_t(mixed[i] * 256);
    if (speech)
        speech->MixSamples(out, samples);
}

// Adds one channel's square wave to the sum: runs of its level between
// toggles, the fraction of a step carried over in the phase.
void cSdlTMS9919::RunOscillator(int channel, int samples)
{
    sOscillator& osc = oscillator[channel];
    if (GetAttenuation(channel) == kSilentAttenuation || osc.step < 1.0f)
        return;
    int16_t* out = sum.get();
    int remaining = samples;
    do {
        int run;
        if (osc.phase < float(remaining)) {
            run = int(osc.phase);
            osc.phase -= float(run);
        } else {
            run = remaining;
            osc.phase -= float(remaining);
        }
        remaining -= run;
        if (osc.amplitude != 0)
            for (int i = 0; i < run; ++i)
                out[i] = int16_t(out[i] + osc.amplitude);
        out += run;
        if (osc.phase < 1.0f) {
            osc.phase += osc.step;
            if (channel != kNoiseChannel) {
                osc.amplitude = -osc.amplitude;
            } else {
                // The output changes whenever a 1 leaves the shift register.
                if (noiseRegister & 1) {
                    noiseRegister ^= noiseTap;
                    if (noiseRegister == 0)
                        noiseRegister = kNoiseSeed;
                    osc.amplitude = -osc.amplitude;
                }
                noiseRegister >>= 1;
            }
        }
    } while (remaining > 0);
}
