// The speech's way into the mix: 8 kHz samples come out at the output rate
// within the speech band (a constant passes unchanged, the images of the
// 8 kHz sampling are gone), a speech waits until enough is queued and plays
// to its end, and a queue nobody drains keeps its newest second.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chips/speech_resampler.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// The strength of one frequency in a stretch of samples.
double Strength(const std::vector<int16_t>& x, size_t from, size_t length, double hz, int rate)
{
    double re = 0, im = 0;
    for (size_t i = from; i < from + length; ++i) {
        re += x[i] * std::cos(2 * kPi * hz * double(i) / rate);
        im += x[i] * std::sin(2 * kPi * hz * double(i) / rate);
    }
    return std::sqrt(re * re + im * im) / double(length);
}

std::vector<int16_t> Mix(cSpeechResampler& resampler, int count)
{
    std::vector<int16_t> out(size_t(count), 0);
    resampler.MixInto(out.data(), count);
    return out;
}

}  // namespace

TEST(SpeechResamplerTest, ConstantPassesUnchanged)
{
    cSpeechResampler resampler(kRate);
    resampler.SetSpeaking(true);
    std::vector<int16_t> input(4000, 1000);
    resampler.Push(input.data(), int(input.size()));
    std::vector<int16_t> out = Mix(resampler, 2 * kRate / 8);  // a quarter of a second
    for (size_t i = 100; i < out.size(); ++i)
        ASSERT_EQ(out[i], 1000 * cSpeechResampler::kGainEighths / 8) << i;
}

// A 500 Hz tone: its images at 7.5 and 8.5 kHz, which the 8 kHz samples
// carry, are gone; the tone itself passes.
TEST(SpeechResamplerTest, ImagesOfTheSamplingAreGone)
{
    cSpeechResampler resampler(kRate);
    resampler.SetSpeaking(true);
    std::vector<int16_t> input(8000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = int16_t(std::lround(1500 * std::sin(2 * kPi * 500 * double(i) / 8000)));
    resampler.Push(input.data(), int(input.size()));
    std::vector<int16_t> out = Mix(resampler, kRate / 2);
    double tone = Strength(out, 4410, 8820, 500, kRate);
    EXPECT_NEAR(tone, 1500.0 * cSpeechResampler::kGainEighths / 16, 1500.0 * cSpeechResampler::kGainEighths / 160);
    for (double image : {7500.0, 8500.0})
        EXPECT_LT(Strength(out, 4410, 8820, image, kRate), tone / 100) << image << " Hz";
}

TEST(SpeechResamplerTest, ASpeechWaitsUntilEnoughIsQueued)
{
    cSpeechResampler resampler(kRate);
    resampler.SetSpeaking(true);
    std::vector<int16_t> input(cSpeechResampler::kStartSamples - 1, 500);
    resampler.Push(input.data(), int(input.size()));
    int16_t out[256] = {};
    EXPECT_FALSE(resampler.MixInto(out, 256));
    int16_t one = 500;
    resampler.Push(&one, 1);
    EXPECT_TRUE(resampler.MixInto(out, 256));
    // A speech that has ended plays what is left, however little.
    cSpeechResampler ended(kRate);
    ended.Push(input.data(), 10);
    EXPECT_TRUE(ended.MixInto(out, 256));
    EXPECT_EQ(ended.Queued(), 0);
}

TEST(SpeechResamplerTest, AnUndrainedQueueKeepsItsNewestSecond)
{
    cSpeechResampler resampler(kRate);
    resampler.SetSpeaking(true);
    std::vector<int16_t> input(cSpeechResampler::kQueueSamples + 500);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = int16_t(i);
    resampler.Push(input.data(), int(input.size()));
    EXPECT_EQ(resampler.Queued(), cSpeechResampler::kQueueSamples);
    resampler.Clear();
    EXPECT_EQ(resampler.Queued(), 0);
}
