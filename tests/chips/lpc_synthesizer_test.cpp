// The speech synthesis core on frames written for these tests: voiced
// frames repeat at their pitch, unvoiced ones are noise, silence is silent,
// the stop frame ends a speech, the parameters step towards each frame's
// values, a repeat frame keeps the coefficients, and the state survives a
// state block.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "chips/lpc_synthesizer.h"

namespace {

using Synth = cLpcSynthesizer;

// One frame as coded: energy index 0 is silence, 15 the stop frame; pitch
// index 0 an unvoiced frame.
struct sFrame {
    int energy;
    int pitch = 0;
    bool repeat = false;
    std::vector<int> k = {};
};

constexpr int kKBits[10] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
const std::vector<int> kMidK = {16, 16, 8, 8, 8, 8, 8, 4, 4, 4};
const std::vector<int> kOtherK = {24, 10, 3, 12, 5, 9, 2, 6, 1, 7};

// The frames as a bit stream, each field most significant bit first.
class cFrameSource : public Synth::iBitSource {
public:
    explicit cFrameSource(const std::vector<sFrame>& frames)
    {
        for (const sFrame& f : frames) {
            Put(f.energy, 4);
            if (f.energy == 0 || f.energy == 15)
                continue;
            Put(f.repeat, 1);
            Put(f.pitch, 6);
            if (f.repeat)
                continue;
            size_t coded = f.pitch == 0 ? 4 : 10;
            for (size_t i = 0; i < coded; ++i)
                Put(f.k.at(i), kKBits[i]);
        }
    }
    bool ReadBits(int count, int& value) override
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_Next >= m_Bits.size())
                return false;
            value = value << 1 | m_Bits[m_Next++];
        }
        return true;
    }
    size_t BitsLeft() const { return m_Bits.size() - m_Next; }

private:
    void Put(int value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            m_Bits.push_back((value >> i) & 1);
    }
    std::vector<int> m_Bits;
    size_t m_Next = 0;
};

// Runs a started synthesizer for count samples (from the frame boundary it
// starts at) and checks each sample is what the converter can give.
std::vector<int> Speak(Synth& synth, Synth::iBitSource& source, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        int sample = synth.NextSample(source);
        EXPECT_GE(sample, -2048);
        EXPECT_LE(sample, 2047);
        EXPECT_EQ(sample & 0xF, 0);
        out.push_back(sample);
    }
    return out;
}

// The normalized autocorrelation of a stretch of samples at a lag.
double Correlation(const std::vector<int>& x, size_t from, size_t length, int lag)
{
    double sum = 0, a = 0, b = 0;
    for (size_t i = from; i < from + length; ++i) {
        sum += double(x[i]) * x[i + lag];
        a += double(x[i]) * x[i];
        b += double(x[i + lag]) * x[i + lag];
    }
    return a > 0 && b > 0 ? sum / std::sqrt(a * b) : 0.0;
}

// The shortest lag at which the samples repeat themselves.
int Period(const std::vector<int>& x, size_t from, size_t length)
{
    for (int lag = 12; lag <= 220; ++lag)
        if (Correlation(x, from, length, lag) > 0.95)
            return lag;
    return 0;
}

std::vector<sFrame> Repeated(const sFrame& frame, int count) { return std::vector<sFrame>(count, frame); }

constexpr int kFrame = Synth::kFrameSamples;

}  // namespace

// Pitch indices and the periods the chip's table gives them.
struct sPitchCase {
    int index;
    int period;
};

class LpcVoicedTest : public ::testing::TestWithParam<sPitchCase> {};

TEST_P(LpcVoicedTest, RepeatsAtTheCodedPitch)
{
    std::vector<sFrame> frames = Repeated({10, GetParam().index, false, kMidK}, 8);
    cFrameSource source(frames);
    Synth synth;
    synth.Start();
    std::vector<int> out = Speak(synth, source, 8 * kFrame);
    // The first frame comes out of silence; then the waveform repeats.
    EXPECT_EQ(Period(out, 2 * kFrame, 3 * kFrame), GetParam().period);
}

INSTANTIATE_TEST_SUITE_P(Pitches, LpcVoicedTest,
                         ::testing::Values(sPitchCase{1, 14}, sPitchCase{20, 34}, sPitchCase{40, 81},
                                           sPitchCase{63, 211}));

TEST(LpcSynthesizerTest, UnvoicedFramesAreNoise)
{
    cFrameSource source(Repeated({10, 0, false, kMidK}, 8));
    Synth synth;
    synth.Start();
    std::vector<int> out = Speak(synth, source, 8 * kFrame);
    long power = 0;
    for (size_t i = 2 * kFrame; i < 7 * kFrame; ++i)
        power += long(out[i]) * out[i];
    EXPECT_GT(power / (5 * kFrame), 100 * 100);
    // No period stands out: the noise register's sequence is far longer
    // than any pitch.
    for (int lag = 12; lag <= 220; ++lag)
        EXPECT_LT(std::fabs(Correlation(out, 2 * kFrame, 4 * kFrame, lag)), 0.5) << "lag " << lag;
}

TEST(LpcSynthesizerTest, ZeroEnergyIsSilence)
{
    std::vector<sFrame> frames = Repeated({0}, 6);
    frames.push_back({15});
    cFrameSource source(frames);
    Synth synth;
    synth.Start();
    for (int sample : Speak(synth, source, 8 * kFrame))
        EXPECT_EQ(sample, 0);
    EXPECT_FALSE(synth.IsActive());
}

// A speech begins at the next frame boundary, holds its first frame out of
// silence, and the stop frame's own frame fades out before the speech ends.
TEST(LpcSynthesizerTest, StopFrameEndsTheSpeechAtTheFollowingBoundary)
{
    std::vector<sFrame> frames = Repeated({12, 30, false, kMidK}, 3);
    frames.push_back({15});
    frames.push_back({12, 30, false, kMidK});  // never read
    cFrameSource source(frames);
    Synth synth;
    Synth::iBitSource& bits = source;
    for (int i = 0; i < 50; ++i)
        synth.NextSample(bits);
    synth.Start();
    EXPECT_TRUE(synth.IsActive());
    EXPECT_EQ(synth.SamplesToFrame(), kFrame - 50);
    std::vector<int> out = Speak(synth, bits, kFrame - 50 + 5 * kFrame);
    const int start = kFrame - 50;
    for (int i = 0; i < start + kFrame; ++i)
        ASSERT_EQ(out[i], 0) << i;
    int loud = 0;
    for (int i = start + kFrame; i < start + 3 * kFrame; ++i)
        loud += out[i] != 0;
    EXPECT_GT(loud, kFrame);
    // The stop frame's own frame fades out; then the speech is over.
    EXPECT_NE(out[start + 3 * kFrame + 10], 0);
    for (int i = start + 4 * kFrame; i < int(out.size()); ++i)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_FALSE(synth.IsActive());
    EXPECT_FALSE(synth.RanDry());
    EXPECT_GT(source.BitsLeft(), 0u);
}

// The chip's interpolation: each of the eight steps of a frame moves the
// parameters by 1/8, 1/8, 1/8, 1/4, 1/4, 1/2 and 1/2 of what is left
// (rounded down), and the frame boundary puts them on the target.
struct sRampCase {
    const char* name;
    int from, to;                // energy indices
    int expected[9];             // energy after each step and at the boundary
};

class LpcInterpolationTest : public ::testing::TestWithParam<sRampCase> {};

TEST_P(LpcInterpolationTest, StepsTowardsTheNextFrame)
{
    const sRampCase& c = GetParam();
    std::vector<sFrame> frames = Repeated({c.from, 20, false, kMidK}, 2);
    frames.push_back({c.to, 20, false, kOtherK});
    frames.push_back({c.to, 20, false, kOtherK});
    cFrameSource source(frames);
    Synth synth;
    synth.Start();
    Speak(synth, source, 2 * kFrame + 1);  // into the third frame
    for (int step = 0; step < 9; ++step) {
        EXPECT_EQ(synth.Current().energy, c.expected[step]) << "step " << step;
        Speak(synth, source, Synth::kStepSamples);
    }
}

INSTANTIATE_TEST_SUITE_P(Ramps, LpcInterpolationTest,
                         ::testing::Values(sRampCase{"Up", 6, 14, {8, 21, 32, 42, 60, 73, 93, 103, 114}},
                                           sRampCase{"Down", 14, 6, {114, 100, 88, 78, 60, 47, 27, 17, 8}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LpcSynthesizerTest, CoefficientsMoveWithTheEnergy)
{
    std::vector<sFrame> frames = {{10, 20, false, kMidK}, {10, 20, false, kMidK}, {10, 20, false, kOtherK}};
    cFrameSource source(frames);
    Synth synth;
    synth.Start();
    Speak(synth, source, 2 * kFrame + 1);
    const Synth::sParameters before = synth.Current();
    const Synth::sParameters target = synth.Target();
    Speak(synth, source, Synth::kStepSamples);
    for (int i = 0; i < Synth::kCoefficients; ++i)
        EXPECT_EQ(synth.Current().k[i], before.k[i] + ((target.k[i] - before.k[i]) >> 3)) << "K" << i + 1;
}

TEST(LpcSynthesizerTest, RepeatFrameKeepsTheCoefficients)
{
    std::vector<sFrame> frames = {{10, 20, false, kOtherK}, {12, 30, true}, {12, 30, true}};
    cFrameSource source(frames);
    Synth synth;
    synth.Start();
    Speak(synth, source, 1);
    const Synth::sParameters first = synth.Target();
    Speak(synth, source, kFrame);
    const Synth::sParameters repeat = synth.Target();
    EXPECT_NE(repeat.energy, first.energy);
    EXPECT_NE(repeat.pitch, first.pitch);
    for (int i = 0; i < Synth::kCoefficients; ++i)
        EXPECT_EQ(repeat.k[i], first.k[i]) << "K" << i + 1;
    // Eleven bits each: energy, the repeat bit and the pitch.
    EXPECT_EQ(source.BitsLeft(), 11u);
}

// An unvoiced frame codes K1-K4 only and silences K5-K10; the change from
// voiced to unvoiced is not interpolated: the old values hold for the frame.
TEST(LpcSynthesizerTest, UnvoicedFrameAfterVoicedOneIsNotInterpolated)
{
    std::vector<sFrame> frames = {{10, 20, false, kMidK}, {10, 20, false, kMidK}, {13, 0, false, kOtherK},
                                  {13, 0, false, kOtherK}};
    cFrameSource source(frames);
    Synth synth;
    synth.Start();
    Speak(synth, source, 2 * kFrame + 1);
    const Synth::sParameters voiced = synth.Current();
    for (int i = 4; i < Synth::kCoefficients; ++i)
        EXPECT_EQ(synth.Target().k[i], 0) << "K" << i + 1;
    Speak(synth, source, kFrame - 2);
    EXPECT_EQ(synth.Current().energy, voiced.energy);
    EXPECT_EQ(synth.Current().pitch, voiced.pitch);
    Speak(synth, source, 2);
    EXPECT_EQ(synth.Current().pitch, 0);
    EXPECT_EQ(synth.Current().energy, synth.Target().energy);
}

TEST(LpcSynthesizerTest, DataRunningOutEndsTheSpeech)
{
    cFrameSource source({{10, 20, false, kMidK}, {10, 20, false, kMidK}});
    Synth synth;
    synth.Start();
    Speak(synth, source, 2 * kFrame);
    EXPECT_TRUE(synth.IsActive());
    Speak(synth, source, 1);
    EXPECT_FALSE(synth.IsActive());
    EXPECT_TRUE(synth.RanDry());
    synth.Start();
    EXPECT_FALSE(synth.RanDry());
}

TEST(LpcSynthesizerTest, IdleTimeMovesOnlyTheFrameClock)
{
    Synth synth;
    synth.Idle(2 * kFrame + 30);
    EXPECT_EQ(synth.SamplesToFrame(), kFrame - 30);
    EXPECT_FALSE(synth.IsActive());
}

// --- the state block ---------------------------------------------------------------

namespace {

struct sFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, sFileCloser>;

std::vector<uint8_t> Block(const Synth& synth)
{
    File f(std::tmpfile());
    synth.SaveImage(f.get());
    long size = std::ftell(f.get());
    std::rewind(f.get());
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f.get()), bytes.size());
    return bytes;
}

bool Load(Synth& synth, const std::vector<uint8_t>& bytes)
{
    File f(std::tmpfile());
    std::fwrite(bytes.data(), 1, bytes.size(), f.get());
    std::rewind(f.get());
    return synth.LoadImage(f.get());
}

}  // namespace

TEST(LpcSynthesizerTest, StateBlockResumesMidFrame)
{
    std::vector<sFrame> frames = Repeated({11, 25, false, kMidK}, 3);
    frames.push_back({9, 0, false, kOtherK});
    frames.push_back({9, 0, false, kOtherK});
    frames.push_back({15});
    cFrameSource source(frames);
    Synth synth;
    synth.Start();
    Speak(synth, source, 2 * kFrame + 77);
    std::vector<uint8_t> block = Block(synth);
    ASSERT_EQ(block.size(), size_t(Synth::kStateSize));

    cFrameSource sameBits = source;
    Synth resumed;
    ASSERT_TRUE(Load(resumed, block));
    EXPECT_EQ(Speak(resumed, sameBits, 5 * kFrame), Speak(synth, source, 5 * kFrame));
}

TEST(LpcSynthesizerTest, StateBlockOutOfRangeIsRefused)
{
    cFrameSource source(Repeated({11, 25, false, kMidK}, 3));
    Synth synth;
    synth.Start();
    Speak(synth, source, kFrame + 10);
    std::vector<uint8_t> block = Block(synth);

    Synth other;
    other.Idle(33);
    const std::vector<uint8_t> before = Block(other);
    std::vector<uint8_t> bad = block;
    bad[0] = 200;  // the position in the frame
    EXPECT_FALSE(Load(other, bad));
    bad = block;
    bad[2] = 2;  // a flag
    EXPECT_FALSE(Load(other, bad));
    bad = block;
    bad.resize(bad.size() - 1);
    EXPECT_FALSE(Load(other, bad));
    EXPECT_EQ(Block(other), before);
}
