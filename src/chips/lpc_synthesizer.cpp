#include "chips/lpc_synthesizer.h"

#include <algorithm>
#include <iterator>

#include "base/little_endian.h"

namespace {

// The coding tables: what each coded index stands for. The speech
// synthesizer of the TI-99/4A carries the TMS5200 (CD2501E) member of the
// family: the TMS5220's frame format and arithmetic with pitch and
// coefficient tables of its own. The K values are reflection coefficients
// scaled by 512.
constexpr int kEnergyTable[16] = {0, 1, 2, 3, 4, 6, 8, 11, 16, 23, 33, 47, 63, 85, 114, 0};

// Pitch periods in samples.
constexpr int kPitchTable[64] = {
    0,  14, 15, 16, 17, 18, 19, 20, 21, 22, 23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  34,  36,
    38, 40, 41, 43, 45, 48, 49, 51, 54, 55, 57,  60,  62,  64,  68,  72,  74,  76,  81,  85,  87,  90,
    96, 99, 103, 107, 112, 117, 122, 127, 133, 139, 145, 151, 157, 164, 171, 178, 186, 194, 202, 211};

constexpr int kK1[32] = {-501, -498, -495, -490, -485, -478, -469, -459, -446, -431, -412,
                         -389, -362, -331, -295, -253, -207, -156, -102, -45,  13,   70,
                         126,  179,  228,  272,  311,  345,  374,  399,  420,  437};
constexpr int kK2[32] = {-376, -357, -335, -312, -286, -258, -227, -195, -161, -124, -87,
                         -49,  -10,  29,   68,   106,  143,  178,  212,  243,  272,  299,
                         324,  346,  366,  384,  400,  414,  427,  438,  448,  506};
constexpr int kK3[16] = {-407, -381, -349, -311, -268, -218, -162, -102, -39, 25, 89, 149, 206, 257, 302, 341};
constexpr int kK4[16] = {-290, -252, -209, -163, -114, -62, -9, 44, 97, 147, 194, 238, 278, 313, 344, 371};
constexpr int kK5[16] = {-318, -283, -245, -202, -156, -107, -56, -3, 49, 101, 150, 196, 239, 278, 313, 344};
constexpr int kK6[16] = {-193, -152, -109, -65, -20, 26, 71, 115, 158, 198, 235, 270, 301, 330, 355, 377};
constexpr int kK7[16] = {-254, -218, -180, -140, -97, -53, -8, 36, 81, 124, 165, 204, 240, 274, 304, 332};
constexpr int kK8[8] = {-205, -112, -10, 92, 187, 269, 336, 387};
constexpr int kK9[8] = {-249, -183, -110, -32, 48, 126, 198, 261};
constexpr int kK10[8] = {-190, -133, -73, -10, 53, 115, 173, 227};

constexpr const int* kKTables[cLpcSynthesizer::kCoefficients] = {kK1, kK2, kK3, kK4, kK5,
                                                                  kK6, kK7, kK8, kK9, kK10};
constexpr int kKBits[cLpcSynthesizer::kCoefficients] = {5, 5, 4, 4, 4, 4, 4, 3, 3, 3};
constexpr int kUnvoicedCoefficients = 4;  // an unvoiced frame codes K1-K4 only

// The voiced excitation: one glottal pulse, read from the start of each
// pitch period; past its end the excitation is 0.
constexpr int kChirp[] = {0x00, 0x03, 0x0F, 0x28, 0x4C, 0x6C, 0x71, 0x50, 0x25, 0x26, 0x4C,
                          0x44, 0x1A, 0x32, 0x3B, 0x13, 0x37, 0x1A, 0x25, 0x1F, 0x1D};
constexpr int kChirpLength = sizeof kChirp / sizeof kChirp[0];

// The unvoiced excitation: plus or minus half the chirp's range, by a
// 13-bit shift register (taps 12, 3, 2 and 0) stepped 20 times a sample.
constexpr int kNoiseLevel = 0x40;
constexpr int kNoiseSeed = 0x1FFF;
constexpr int kNoiseShiftsPerSample = 20;

// Each step moves a parameter by this power of two of the way to its
// target; step 0, the frame boundary, puts it on the target.
constexpr int kStepShift[cLpcSynthesizer::kFrameSteps] = {0, 3, 3, 3, 2, 2, 1, 1};

constexpr int kRepeatBits = 1;
constexpr int kEnergyBits = 4;
constexpr int kPitchBits = 6;

// The lattice's registers and the multiplier's input are 14 bits wide.
int Wrap14(int value)
{
    value &= 0x3FFF;
    return value >= 0x2000 ? value - 0x4000 : value;
}

// A 10-bit coefficient times a 14-bit value, scaled back by 512.
int Multiply(int coefficient, int value) { return (coefficient * Wrap14(value)) >> 9; }

// The converter takes the 14-bit result limited to 12 bits, of which it
// turns the top 8 into its output.
constexpr int kOutputMin = -2048;
constexpr int kOutputMax = 2047;
constexpr int kConverterMask = ~0xF;

}  // namespace

void cLpcSynthesizer::Reset()
{
    m_Sample = 0;
    m_Pending = m_Speaking = m_RanDry = m_Inhibit = false;
    m_Old = m_New = sFrame{};
    m_Target = m_Current = sParameters{};
    m_Pitch = 0;
    m_Noise = kNoiseSeed;
    std::fill(std::begin(m_U), std::end(m_U), 0);
    std::fill(std::begin(m_X), std::end(m_X), 0);
}

void cLpcSynthesizer::Start()
{
    if (IsActive())
        return;
    m_Pending = true;
    m_RanDry = false;
}

void cLpcSynthesizer::Stop()
{
    m_Pending = m_Speaking = false;
}

void cLpcSynthesizer::Idle(int count)
{
    if (count > 0 && !IsActive())
        m_Sample = (m_Sample + count) % kFrameSamples;
}

// Silent and stop frames carry the energy alone; the other indices stay as
// the frame before left them, as a repeat frame's coefficients do.
bool cLpcSynthesizer::ReadFrame(iBitSource& source)
{
    sFrame frame = m_New;
    if (!source.ReadBits(kEnergyBits, frame.energy))
        return false;
    if (!frame.Silent() && !frame.Stop()) {
        int repeat;
        if (!source.ReadBits(kRepeatBits, repeat) || !source.ReadBits(kPitchBits, frame.pitch))
            return false;
        if (!repeat) {
            int coded = frame.Unvoiced() ? kUnvoicedCoefficients : kCoefficients;
            for (int i = 0; i < coded; ++i)
                if (!source.ReadBits(kKBits[i], frame.k[i]))
                    return false;
        }
    }
    m_Old = m_New;
    m_New = frame;
    return true;
}

// Interpolation is left out for a frame that changes between voiced and
// unvoiced speech, that leaves silence, or that goes from unvoiced speech
// into silence: the parameters keep their old values for the frame and take
// the new ones at its end. The first frame of a speech comes out of silence.
void cLpcSynthesizer::SetTargets()
{
    m_Target.energy = kEnergyTable[m_New.energy];
    m_Target.pitch = kPitchTable[m_New.pitch];
    for (int i = 0; i < kCoefficients; ++i)
        m_Target.k[i] = m_New.Unvoiced() && i >= kUnvoicedCoefficients ? 0 : kKTables[i][m_New.k[i]];
    m_Inhibit = m_Old.Unvoiced() != m_New.Unvoiced() || (m_Old.Silent() && !m_New.Silent()) ||
                (m_Old.Unvoiced() && m_New.Silent());
}

void cLpcSynthesizer::Interpolate(int shift)
{
    m_Current.energy += (m_Target.energy - m_Current.energy) >> shift;
    m_Current.pitch += (m_Target.pitch - m_Current.pitch) >> shift;
    for (int i = 0; i < kCoefficients; ++i)
        m_Current.k[i] += (m_Target.k[i] - m_Current.k[i]) >> shift;
}

// The voicing changes with the frame boundary: a frame whose interpolation
// is held back still sounds like the one before.
int cLpcSynthesizer::Excitation()
{
    int excitation;
    if (m_Old.Unvoiced()) {
        excitation = (m_Noise & 1) ? -kNoiseLevel : kNoiseLevel;
    } else {
        excitation = m_Pitch < kChirpLength ? kChirp[m_Pitch] : 0;
    }
    if (++m_Pitch >= m_Current.pitch)
        m_Pitch = 0;
    for (int i = 0; i < kNoiseShiftsPerSample; ++i) {
        int bit = ((m_Noise >> 12) ^ (m_Noise >> 3) ^ (m_Noise >> 2) ^ m_Noise) & 1;
        m_Noise = ((m_Noise << 1) | bit) & 0x1FFF;
    }
    return excitation;
}

// The ten-stage lattice: the excitation scaled by the energy enters at the
// top, runs down through the stages to the output, and the backward values
// move up for the next sample.
int cLpcSynthesizer::Lattice(int excitation)
{
    int* u = m_U;
    int* x = m_X;
    const int* k = m_Current.k;
    u[kCoefficients] = Wrap14(Multiply(m_Current.energy, excitation * 64));
    for (int i = kCoefficients - 1; i >= 0; --i)
        u[i] = Wrap14(u[i + 1] - Multiply(k[i], x[i]));
    for (int i = kCoefficients - 1; i >= 1; --i)
        x[i] = Wrap14(x[i - 1] + Multiply(k[i - 1], u[i - 1]));
    x[0] = u[0];
    return std::clamp(u[0], kOutputMin, kOutputMax) & kConverterMask;
}

int cLpcSynthesizer::NextSample(iBitSource& source)
{
    if (m_Sample == 0) {
        if (m_Speaking) {
            Interpolate(kStepShift[0]);
            if (m_New.Stop())
                m_Speaking = false;
        }
        if (m_Pending) {
            // Speech starts from silence with a clear filter.
            m_Pending = false;
            m_Speaking = true;
            m_Old = m_New = sFrame{};
            m_Target = m_Current = sParameters{};
            std::fill(std::begin(m_X), std::end(m_X), 0);
            m_Pitch = 0;
        }
        if (m_Speaking) {
            if (ReadFrame(source)) {
                SetTargets();
            } else {
                m_Speaking = false;
                m_RanDry = true;
            }
        }
    } else if (m_Sample % kStepSamples == 0 && m_Speaking && !m_Inhibit) {
        Interpolate(kStepShift[m_Sample / kStepSamples]);
    }
    m_Sample = (m_Sample + 1) % kFrameSamples;
    if (!m_Speaking)
        return 0;
    return Lattice(Excitation());
}

// ---------------------------------------------------------------------------
// State block: 65 little-endian 16-bit values.

namespace {

void PutValue(FILE* file, int value) { Put16(file, uint16_t(value)); }

bool GetValue(FILE* file, int& value, int low, int high)
{
    uint16_t raw;
    if (!Get16(file, raw))
        return false;
    value = int16_t(raw);
    return value >= low && value <= high;
}

bool GetFlag(FILE* file, bool& flag)
{
    int value;
    if (!GetValue(file, value, 0, 1))
        return false;
    flag = value != 0;
    return true;
}

}  // namespace

static_assert(cLpcSynthesizer::kStateSize == 2 * (5 + 2 * 12 + 2 * 12 + 2 + 10), "state block layout");

void cLpcSynthesizer::SaveImage(FILE* file) const
{
    PutValue(file, m_Sample);
    for (bool flag : {m_Pending, m_Speaking, m_RanDry, m_Inhibit})
        PutValue(file, flag);
    for (const sFrame* frame : {&m_Old, &m_New}) {
        PutValue(file, frame->energy);
        PutValue(file, frame->pitch);
        for (int k : frame->k)
            PutValue(file, k);
    }
    for (const sParameters* parameters : {&m_Target, &m_Current}) {
        PutValue(file, parameters->energy);
        PutValue(file, parameters->pitch);
        for (int k : parameters->k)
            PutValue(file, k);
    }
    PutValue(file, m_Pitch);
    PutValue(file, m_Noise);
    for (int x : m_X)
        PutValue(file, x);
}

bool cLpcSynthesizer::LoadImage(FILE* file)
{
    cLpcSynthesizer loaded;
    if (!GetValue(file, loaded.m_Sample, 0, kFrameSamples - 1))
        return false;
    for (bool* flag : {&loaded.m_Pending, &loaded.m_Speaking, &loaded.m_RanDry, &loaded.m_Inhibit})
        if (!GetFlag(file, *flag))
            return false;
    for (sFrame* frame : {&loaded.m_Old, &loaded.m_New}) {
        if (!GetValue(file, frame->energy, 0, 15) || !GetValue(file, frame->pitch, 0, 63))
            return false;
        for (int i = 0; i < kCoefficients; ++i)
            if (!GetValue(file, frame->k[i], 0, (1 << kKBits[i]) - 1))
                return false;
    }
    for (sParameters* parameters : {&loaded.m_Target, &loaded.m_Current}) {
        if (!GetValue(file, parameters->energy, 0, 127) || !GetValue(file, parameters->pitch, 0, 255))
            return false;
        for (int& k : parameters->k)
            if (!GetValue(file, k, -512, 511))
                return false;
    }
    if (!GetValue(file, loaded.m_Pitch, 0, 511) || !GetValue(file, loaded.m_Noise, 0, 0x1FFF))
        return false;
    for (int& x : loaded.m_X)
        if (!GetValue(file, x, -0x2000, 0x1FFF))
            return false;
    *this = loaded;
    return true;
}
