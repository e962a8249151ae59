// The TMS9919 sound generator: three square-wave tone channels, one noise
// channel and four attenuators behind a single write-only byte port. The chip
// decodes the port's byte protocol and keeps its settings in plain units
// (tone frequencies in Hz, attenuation steps 0 loudest .. 15 off); the host
// output derives from it and turns the settings into samples.
//
// The settings are written by the emulation thread and read by the audio
// thread, so each one is an atomic value: a reader always sees a whole value,
// the last one written or one before it. The speech pointer is published with
// release/acquire, so the audio thread sees a fully built synthesizer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/state_archive.h"
#include "chips/memory_port.h"

class cTMS5220;

constexpr int kToneChannels = 3;
constexpr int kSoundChannels = 4;  // the three tones, then the noise channel
constexpr int kNoiseChannel = 3;
constexpr int kSilentAttenuation = 15;

enum : int {
    NOISE_PERIODIC = 0,
    NOISE_WHITE    = 1,
};

// One reading of every setting, for a mixer that wants them together. Each
// value is whole; a change made meanwhile may show in some fields only.
struct sSoundSettings {
    int toneFrequency[kToneChannels];
    int noiseFrequency;
    int attenuation[kSoundChannels];
    int noiseType;
    int noiseRate;
};

class cTMS9919 : public iMemoryPort {
public:
    cTMS9919();

    // The chip on the memory bus takes bytes only.
    uint16_t Read(uint16_t, uint16_t value) override { return value; }
    uint16_t Write(uint16_t, uint16_t value) override
    {
        WriteData(uint8_t(value));
        return value;
    }

    // Virtual operations, in their fixed slot order.
    virtual void SetNoise(int type, int rate);
    virtual void SetFrequency(int channel, int hz);
    virtual void SetAttenuation(int channel, int attenuation);
    virtual ~cTMS9919();
    // The output sample rate the synthesizer runs at; -1 when there is no
    // audio output. Null detaches. An output that runs a callback thread must
    // make sure no callback still uses the old synthesizer when this returns.
    virtual int AttachSpeech(cTMS5220* speech);
    // The state block of memory images: the pending first byte, the tone
    // dividers as written to the port, the attenuations and the noise control.
    // A host output adds what it needs to go on with the same samples.
    virtual void SaveImage(FILE* file);
    virtual bool LoadImage(FILE* file);  // false, and nothing changed, for a bad block
    virtual bool CanLoadImage(const uint8_t* block, size_t size) const;
    static constexpr size_t kImageSize = 14;

    // The byte written to the sound port. Emulation thread only.
    void WriteData(uint8_t value);

    // Readers, safe from any thread. Out-of-range channels read as 0 Hz and
    // silent.
    int GetFrequency(int channel) const
    {
        return channel >= 0 && channel < kToneChannels ? toneFrequency[channel].load(std::memory_order_relaxed) : 0;
    }
    int GetAttenuation(int channel) const
    {
        return channel >= 0 && channel < kSoundChannels ? attenuation[channel].load(std::memory_order_relaxed)
                                                        : kSilentAttenuation;
    }
    int GetNoiseFrequency() const { return noiseFrequency.load(std::memory_order_relaxed); }
    int GetNoiseType() const { return noiseType.load(std::memory_order_relaxed); }
    int GetNoiseRate() const { return noiseRate.load(std::memory_order_relaxed); }
    cTMS5220* GetSpeech() const { return speech.load(std::memory_order_acquire); }
    sSoundSettings GetSettings() const;

protected:
    // The registers as the state block keeps them, in its order; saving,
    // checking and loading the block all visit them through Serialize.
    struct sRegisterImage {
        int latch;
        int divider[kToneChannels];
        int attenuation[kSoundChannels];
        int noiseType, noiseRate;
        void Serialize(cStateArchive& archive);
        bool Valid() const;
    };
    // The block of kImageSize bytes.
    void SaveRegisters(uint8_t* block) const;
    bool RegistersValid(const uint8_t* block) const;
    void RestoreRegisters(const uint8_t* block);

    std::atomic<cTMS5220*> speech;
    int latch;  // 0, or 0xFF00 | the first byte of a tone frequency; emulation thread only
    int toneDivider[kToneChannels];  // the last non-zero divider written; emulation thread only
    std::atomic<int> toneFrequency[kToneChannels];  // Hz, 0 = off
    std::atomic<int> noiseFrequency;                // Hz of the noise shift clock
    std::atomic<int> attenuation[kSoundChannels];
    std::atomic<int> noiseType;
    std::atomic<int> noiseRate;  // 0-2 fixed clocks, 3 follows tone 2

private:
    void StoreNoise(int type, int rate);
};
