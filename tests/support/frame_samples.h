// The samples of sound that zembra-run writes for the console's frames: a
// frame is 50,064.46 cycles of 3 MHz, and 44,100 samples a second follow the
// cycles (735.95 a frame).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ti994a.h"

// The cycle at which frame j is raised in a machine that starts at cycle 0.
inline uint64_t FrameBoundaryCycle(int64_t j)
{
    return (uint64_t(j) * cTI994A::kFrameCyclesNumerator + cTI994A::kFrameCyclesDenominator / 2) /
           cTI994A::kFrameCyclesDenominator;
}

// The samples of `count` frames from frame `first` on (the first frame is 1).
inline size_t SamplesOfFrames(int64_t count, int64_t first = 1)
{
    return size_t(FrameBoundaryCycle(first + count) * 44100 / 3000000 - FrameBoundaryCycle(first) * 44100 / 3000000);
}
