// The speech synthesizer's 8 kHz samples on their way into the host's mix:
// a queue the emulation thread fills as emulated time passes, and a
// band-limited resampler the mix drains it through at the output rate.
//
// A speech plays once enough of it has been queued to ride out the gaps
// between the two threads, and to its end once the synthesizer stops. A mix
// that runs ahead of the speech gets silence until enough is queued again;
// a queue nobody drains keeps only its newest second.
//
// Both threads use it under its own lock, held for a push or one mix.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

class cSpeechResampler {
public:
    static constexpr int kInputRate = 8000;
    static constexpr int kTaps = 16;          // filter length, in input samples
    static constexpr int kStartSamples = 320; // 40 ms queued before a speech plays
    static constexpr int kQueueSamples = 8000;
    // The chip's 12-bit output into 16-bit samples, in eighths: 21.6 times,
    // where the console's audio path puts speech against the sound chip's
    // tones (a speech of ours measures 0.62 of a full-volume tone's level on
    // the hardware's model).
    static constexpr int kGainEighths = 173;

    explicit cSpeechResampler(int outputRate);

    // Emulation thread: the next samples of the synthesizer (12-bit), and
    // whether more of the current speech is coming.
    void Push(const int16_t* samples, int count);
    void SetSpeaking(bool speaking);
    // Drops whatever is queued or still ringing in the filter.
    void Clear();

    // Audio thread: adds the next count output samples into out, limited to
    // the 16-bit range. False, with out unchanged, while there is nothing to
    // play.
    bool MixInto(int16_t* out, int count);

    int GetOutputRate() const { return m_OutputRate; }
    int Queued();

    // The queue and the filter's state; LoadImage refuses a damaged block
    // and then changes nothing. A block saved at another output rate keeps
    // its samples and starts the filter's phase afresh.
    void SaveImage(FILE* file);
    bool LoadImage(FILE* file);

private:
    struct sState {
        int16_t queue[kQueueSamples] = {};
        int head = 0;   // oldest queued sample
        int count = 0;
        int16_t history[kTaps] = {};  // the filter's window, oldest first
        uint32_t phase = 0;           // input time past history[kTaps/2 - 1], in 1/outputRate
        int tail = kTaps;             // input samples taken since the last queued one
        bool playing = false;
        bool speaking = false;
    };

    void TakeInput(sState& s);

    const int m_OutputRate;
    std::mutex m_Lock;
    std::unique_ptr<sState> m_State;
};
