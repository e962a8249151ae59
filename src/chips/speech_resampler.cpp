#include "chips/speech_resampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/little_endian.h"

namespace {

constexpr int kPhases = 64;           // filter phases between two input samples
// Far above any sound card's rate; phase x kPhases then fits 32 bits.
constexpr int kMostOutputRate = 1 << 24;
constexpr int kCoefficientBits = 14;  // each phase's taps add up to 1 << 14
constexpr double kCutoff = 3600.0;    // Hz: the band the 8 kHz speech holds, less a margin
constexpr double kPi = 3.14159265358979323846;

// A windowed-sinc low-pass at kCutoff, one row of taps per phase; tap j of
// phase p weighs the input sample j - kTaps/2 + 1 places after the one the
// output follows by p / kPhases of a sample.
struct sFilter {
    int16_t taps[kPhases][cSpeechResampler::kTaps];
    sFilter()
    {
        const int n = cSpeechResampler::kTaps;
        const double fc = kCutoff / cSpeechResampler::kInputRate;
        for (int p = 0; p < kPhases; ++p) {
            double weights[cSpeechResampler::kTaps];
            double sum = 0;
            for (int j = 0; j < n; ++j) {
                double d = double(p) / kPhases + (n / 2 - 1) - j;  // distance from the output, in samples
                double x = 2 * fc * d;
                double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
                double w = (d + n / 2) / n;  // 0..1 across the window
                double window = 0.42 - 0.5 * std::cos(2 * kPi * w) + 0.08 * std::cos(4 * kPi * w);
                weights[j] = sinc * std::max(window, 0.0);
                sum += weights[j];
            }
            // Each phase passes a constant unchanged.
            int total = 0, largest = 0;
            for (int j = 0; j < n; ++j) {
                taps[p][j] = int16_t(std::lround(weights[j] / sum * (1 << kCoefficientBits)));
                total += taps[p][j];
                if (std::abs(taps[p][j]) > std::abs(taps[p][largest]))
                    largest = j;
            }
            taps[p][largest] = int16_t(taps[p][largest] + (1 << kCoefficientBits) - total);
        }
    }
};

const sFilter& Filter()
{
    static const sFilter filter;
    return filter;
}

}  // namespace

cSpeechResampler::cSpeechResampler(int outputRate)
    : m_OutputRate(std::clamp(outputRate, 1, kMostOutputRate)), m_State(new sState)
{
    Filter();
}

void cSpeechResampler::Push(const int16_t* samples, int count)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    sState& s = *m_State;
    for (int i = 0; i < count; ++i) {
        if (s.count == kQueueSamples) {  // nobody drains it: the oldest goes
            s.head = (s.head + 1) % kQueueSamples;
            --s.count;
        }
        s.queue[(s.head + s.count) % kQueueSamples] = samples[i];
        ++s.count;
    }
}

void cSpeechResampler::SetSpeaking(bool speaking)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_State->speaking = speaking;
}

void cSpeechResampler::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    bool speaking = m_State->speaking;
    *m_State = sState{};
    m_State->speaking = speaking;
}

int cSpeechResampler::Queued()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_State->count;
}

// The next input sample enters the filter's window: a queued one while the
// speech plays, else silence.
void cSpeechResampler::TakeInput(sState& s)
{
    int16_t next = 0;
    if (s.playing && s.count > 0) {
        next = s.queue[s.head];
        s.head = (s.head + 1) % kQueueSamples;
        --s.count;
        s.tail = 0;
    } else if (s.tail < kTaps) {
        ++s.tail;
    }
    if (s.playing && s.count == 0)
        s.playing = false;  // the speech ended or the mix ran ahead of it
    std::copy(s.history + 1, s.history + kTaps, s.history);
    s.history[kTaps - 1] = next;
}

bool cSpeechResampler::MixInto(int16_t* out, int count)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    sState& s = *m_State;
    const sFilter& filter = Filter();
    bool added = false;
    for (int i = 0; i < count; ++i) {
        if (!s.playing && s.count > 0 && (s.count >= kStartSamples || !s.speaking))
            s.playing = true;
        if (!s.playing && s.tail >= kTaps)
            break;  // nothing queued to play and the filter has gone quiet
        // 32-bit: a 64-bit division is a library call on the handheld.
        const int16_t* taps = filter.taps[s.phase * kPhases / uint32_t(m_OutputRate)];
        int32_t sum = 0;
        for (int j = 0; j < kTaps; ++j)
            sum += int32_t(taps[j]) * s.history[j];
        int32_t sample = out[i] + (sum >> kCoefficientBits) * kGainEighths / 8;
        out[i] = int16_t(std::clamp<int32_t>(sample, INT16_MIN, INT16_MAX));
        added = true;
        s.phase += kInputRate;
        while (s.phase >= uint32_t(m_OutputRate)) {
            s.phase -= uint32_t(m_OutputRate);
            TakeInput(s);
        }
    }
    return added;
}

// ---------------------------------------------------------------------------
// State block: output rate (uint32), phase (uint32), tail, playing and
// speaking (1 byte each), the window (kTaps int16), the queued count
// (uint16) and the queued samples (int16 each), oldest first.

void cSpeechResampler::SaveImage(FILE* file)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const sState& s = *m_State;
    Put32(file, uint32_t(m_OutputRate));
    Put32(file, uint32_t(s.phase));
    Put8(file, uint8_t(s.tail));
    Put8(file, s.playing);
    Put8(file, s.speaking);
    for (int16_t v : s.history)
        Put16(file, uint16_t(v));
    Put16(file, uint16_t(s.count));
    for (int i = 0; i < s.count; ++i)
        Put16(file, uint16_t(s.queue[(s.head + i) % kQueueSamples]));
}

bool cSpeechResampler::LoadImage(FILE* file)
{
    auto loaded = std::make_unique<sState>();
    uint32_t rate, phase;
    uint8_t tail, playing, speaking;
    uint16_t count;
    if (!Get32(file, rate) || !Get32(file, phase) || !Get8(file, tail) || !Get8(file, playing) ||
        !Get8(file, speaking) || tail > kTaps || playing > 1 || speaking > 1 || phase >= rate)
        return false;
    for (int16_t& v : loaded->history) {
        uint16_t raw;
        if (!Get16(file, raw))
            return false;
        v = int16_t(raw);
    }
    if (!Get16(file, count) || count > kQueueSamples)
        return false;
    for (int i = 0; i < count; ++i) {
        uint16_t raw;
        if (!Get16(file, raw))
            return false;
        loaded->queue[i] = int16_t(raw);
    }
    loaded->count = count;
    loaded->phase = int(rate) == m_OutputRate ? phase : 0;
    loaded->tail = tail;
    loaded->playing = playing;
    loaded->speaking = speaking;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_State = std::move(loaded);
    return true;
}
