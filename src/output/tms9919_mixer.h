// The sound generator's output: signed 16-bit mono samples, the three
// square-wave tones and the noise channel mixed in software. The chip
// setters turn each setting into an oscillator clock and level at once; the
// mixer runs the oscillators one at a time, one output toggle per step
// samples, marking where the sum of the four levels changes, and then writes
// that sum sample by sample.
//
// The mixer is called by whoever plays the sound: a host audio thread, or
// the owner directly, in step with emulated time (so a run with the same
// inputs gives the same samples). Everything the mixer and the
// setters share (the oscillators, the noise register, the speech chip's
// hand-over) is guarded by one lock, held by the setters for their few steps
// and by the mixer for one buffer; the speech chip's samples come through a
// queue with a lock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "chips/tms9919.h"

class cTMS9919Mixer : public cTMS9919 {
public:
    // Output level of a channel per attenuation step, in units of the 8-bit
    // mix (a sample is the mix times 256).
    static constexpr int volumeTable[16] = {32, 25, 20, 16, 12, 10, 8, 6, 5, 4, 3, 2, 2, 1, 1, 0};
    static constexpr int kDefaultRate = 44100;
    static constexpr int kDefaultBufferSamples = 1024;

    // Mixes at min(sampleRate, 44100) Hz in buffers of 1024 samples at
    // 44100 Hz (fewer at lower rates). A rate below 1 leaves the object
    // without output: the settings are kept and MixInto gives silence.
    explicit cTMS9919Mixer(int sampleRate = kDefaultRate);
    cTMS9919Mixer(const cTMS9919Mixer&) = delete;
    cTMS9919Mixer& operator=(const cTMS9919Mixer&) = delete;

    void SetNoise(int type, int rate) override;
    void SetFrequency(int channel, int hz) override;
    void SetAttenuation(int channel, int attenuation) override;
    // The output rate, or -1 without output. Once this returns, no mix uses
    // the previous synthesizer any more.
    int AttachSpeech(cTMS5220* speech) override;
    // The chip's block, then the mixer's: its rate, each oscillator's step
    // and phase (in samples, as floats) and level, the noise register and
    // tap. The clocks come back from the chip's settings; loaded at another
    // rate the oscillators start afresh from them.
    void SaveImage(FILE* file) override;
    bool LoadImage(FILE* file) override;
    bool CanLoadImage(const uint8_t* block, size_t size) const override;
    static constexpr size_t kMixerImageSize = 4 + kSoundChannels * 12 + 8;

    // Fills out with the next samples of the mix (signed 16-bit, mono). Any
    // count; the speech made so far is added to it.
    void MixInto(int16_t* out, int samples);

    // Sound off: the mix is silence (the speech is taken all the same).
    // Emulation thread.
    void SetEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }

    bool HasOutput() const { return outputRate > 0; }
    int GetOutputRate() const { return outputRate; }     // Hz; 0 without output
    int GetBufferSamples() const { return bufferSamples; }

protected:
    // From now on without output: the device that was to play it did not
    // open. Before any mixing.
    void DropOutput();

private:
    // An exact rational clock: a sample is perSample ticks and the output
    // toggles every period ticks, so a step is period / perSample samples
    // with nothing lost to rounding. A tone of hz counts 2 x hz ticks a
    // sample, the noise hz ticks, and both toggle every output-rate ticks.
    struct sOscillator {
        uint32_t period = 0;     // ticks per toggle; less than perSample: the oscillator stands still
        uint32_t perSample = 1;  // ticks per output sample, at least 1
        uint32_t whole = 0;      // period / perSample and its remainder, for the mixer
        uint32_t rest = 0;
        uint64_t phase = 0;      // ticks left until the next toggle
        int amplitude = 0;       // current signed output level
        bool Runs() const { return period >= perSample; }
    };
    struct sClock {
        uint32_t period;
        uint32_t perSample;
    };

    void MixBuffer(int16_t* out, int samples);
    template <typename Toggles>
    static void RunOscillator(sOscillator& osc, int16_t* changes, int samples, Toggles toggles);
    static void RunTone(sOscillator& osc, int16_t* changes, int samples);
    void RunNoise(sOscillator& osc, int16_t* changes, int samples);
    void ApplyNoise(bool typeChanged);
    void RebuildOscillators();
    sClock ToneClock(int hz) const;
    sClock NoiseClock(int hz) const;
    static void SetClock(sOscillator& osc, sClock clock);
    bool ToneAudible(int hz) const { return hz > 0 && hz < outputRate / 2; }
    static int KeepSign(int level, int amplitude) { return amplitude > 0 ? level : -level; }

    std::mutex audioLock;  // guards the oscillators, the noise register, the buffers and the speech hand-over

    // Set up by the constructor before any callback can run.
    int outputRate = 0;
    int bufferSamples = 0;

    std::atomic<bool> enabled{true};
    sOscillator oscillator[kSoundChannels];
    int noiseRegister = 0xF35;
    int noiseTap = 0x12000;
    std::unique_ptr<int16_t[]> change;  // per sample of a buffer (and one past it): the change of the sum there
};
