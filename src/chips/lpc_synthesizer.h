// The speech synthesis of the TMS5220 family: frames of linear-prediction parameters
// read from a bit stream (the speech ROM or the Speak External FIFO), their
// interpolation over each 25 ms frame, the voiced (chirp) and unvoiced
// (noise) excitation scaled by the energy, and the ten-stage lattice filter
// in the chip's 14-bit integer arithmetic, one 8 kHz sample at a time.
//
// A frame is an energy index (4 bits), then unless the energy is 0 (silence)
// or 15 (stop): a repeat bit and a pitch index (6 bits); then unless the
// frame repeats the previous coefficients: K1-K4 (5, 5, 4, 4 bits) and, for
// a voiced frame (pitch index not 0), K5-K10 (4, 4, 4, 3, 3, 3 bits).
//
// The frame clock runs all the time, as the chip's counters do: a speech
// that is started begins at the next frame boundary, and a stop frame ends
// it at the boundary after its own frame.
#pragma once

#include <cstdint>
#include <cstdio>

class cLpcSynthesizer {
public:
    static constexpr int kSampleRate = 8000;
    static constexpr int kStepSamples = 25;                 // one interpolation step
    static constexpr int kFrameSteps = 8;
    static constexpr int kFrameSamples = kStepSamples * kFrameSteps;  // 25 ms
    static constexpr int kCoefficients = 10;
    static constexpr int kStopEnergy = 15;
    // Bytes of the state block written by SaveImage.
    static constexpr int kStateSize = 130;

    // The next bits of speech data, the first bit read being the most
    // significant of value. False when the data ran out (the frame is lost).
    class iBitSource {
    public:
        virtual ~iBitSource() = default;
        virtual bool ReadBits(int count, int& value) = 0;
    };

    cLpcSynthesizer() { Reset(); }

    // Silent and idle, parameters and filter cleared, the frame clock at the
    // start of a frame.
    void Reset();
    // Speech begins at the next frame boundary.
    void Start();
    // Ends a speech at once.
    void Stop();

    // Talk status: started or speaking.
    bool IsActive() const { return m_Pending || m_Speaking; }
    // Whether the last speech ended because its data ran out.
    bool RanDry() const { return m_RanDry; }
    // Sample periods before the next frame boundary, where the next frame
    // is read (0: the next sample starts a frame).
    int SamplesToFrame() const { return (kFrameSamples - m_Sample) % kFrameSamples; }

    // One sample period. At a frame boundary the next frame is read from
    // source. Returns the output in the chip's 12-bit range, -2048..2047,
    // with the four bits below its 8-bit converter cleared.
    int NextSample(iBitSource& source);
    // Lets count sample periods pass while idle (only the frame clock moves).
    void Idle(int count);

    // The whole state, as a block of kStateSize bytes; LoadImage refuses a
    // block with values the chip cannot hold and then changes nothing.
    void SaveImage(FILE* file) const;
    bool LoadImage(FILE* file);

    // The decoded parameters, for tests: energy, pitch, then K1-K10.
    struct sParameters {
        int energy;
        int pitch;
        int k[kCoefficients];
    };
    const sParameters& Current() const { return m_Current; }
    const sParameters& Target() const { return m_Target; }

private:
    struct sFrame {
        int energy = 0;  // coded indices
        int pitch = 0;
        int k[kCoefficients] = {};
        bool Silent() const { return energy == 0; }
        bool Stop() const { return energy == kStopEnergy; }
        bool Unvoiced() const { return pitch == 0; }
    };

    bool ReadFrame(iBitSource& source);
    void SetTargets();
    void Interpolate(int shift);
    int Excitation();
    int Lattice(int excitation);

    int m_Sample;          // position in the frame, 0..kFrameSamples-1
    bool m_Pending;        // started, waiting for the frame boundary
    bool m_Speaking;
    bool m_RanDry;
    bool m_Inhibit;        // no interpolation in this frame
    sFrame m_Old;          // the frame before (its indices)
    sFrame m_New;          // the frame being spoken
    sParameters m_Target;
    sParameters m_Current;
    int m_Pitch;           // pitch counter, samples into the period
    int m_Noise;           // 13-bit noise shift register
    int m_U[kCoefficients + 1];
    int m_X[kCoefficients];
};
