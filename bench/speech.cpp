// The speech synthesizer's cost: one emulated second of voiced speech
// through the synthesis (8,000 samples of the ten-stage lattice), and one
// second of it through the band-limited queue into a 44,100 Hz mix.
//
//   bench_speech                      Google Benchmark run
//   bench_speech --run N              N seconds of each, for callgrind

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "chips/lpc_synthesizer.h"
#include "chips/speech_resampler.h"

namespace {

constexpr int kOutputRate = 44100;

// A voiced frame over and over (energy 13, pitch index 30, coefficients
// in the middle of their ranges), a field a read, as the synthesizer reads
// them.
class cVoicedFrames : public cLpcSynthesizer::iBitSource {
public:
    bool ReadBits(int count, int& value) override
    {
        static const int kFrame[][2] = {{13, 4}, {0, 1}, {30, 6}, {16, 5}, {14, 5}, {8, 4}, {7, 4},
                                        {8, 4},  {9, 4}, {8, 4},  {4, 3},  {3, 3},  {4, 3}};
        value = kFrame[m_Field][0];
        m_Field = (m_Field + 1) % int(sizeof kFrame / sizeof kFrame[0]);
        (void)count;
        return true;
    }

private:
    int m_Field = 0;
};

long SynthesizeSecond(cLpcSynthesizer& synth, cVoicedFrames& frames)
{
    long sum = 0;
    for (int i = 0; i < cLpcSynthesizer::kSampleRate; ++i)
        sum += synth.NextSample(frames);
    return sum;
}

void MixSecond(cSpeechResampler& queue, const std::vector<int16_t>& second, std::vector<int16_t>& out)
{
    queue.Push(second.data(), int(second.size()));
    for (size_t at = 0; at < out.size(); at += 1024)
        queue.MixInto(out.data() + at, int(std::min<size_t>(1024, out.size() - at)));
}

void BM_SynthesizeSecond(benchmark::State& state)
{
    cLpcSynthesizer synth;
    cVoicedFrames frames;
    synth.Start();
    for (auto _ : state)
        benchmark::DoNotOptimize(SynthesizeSecond(synth, frames));
}
BENCHMARK(BM_SynthesizeSecond);

void BM_MixSecond(benchmark::State& state)
{
    cSpeechResampler queue(kOutputRate);
    queue.SetSpeaking(true);
    std::vector<int16_t> second(cLpcSynthesizer::kSampleRate, 700), out(kOutputRate);
    for (auto _ : state) {
        MixSecond(queue, second, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixSecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0) {
        int seconds = std::atoi(argv[2]);
        cLpcSynthesizer synth;
        cVoicedFrames frames;
        cSpeechResampler queue(kOutputRate);
        synth.Start();
        queue.SetSpeaking(true);
        std::vector<int16_t> second(cLpcSynthesizer::kSampleRate), out(kOutputRate);
        for (int s = 0; s < seconds; ++s) {
            for (int16_t& sample : second)
                sample = int16_t(synth.NextSample(frames));
            MixSecond(queue, second, out);
        }
        return out[0] == 12345;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
