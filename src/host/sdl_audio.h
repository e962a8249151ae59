// The sound generator played through SDL audio: the mixer below it, called
// by SDL's audio thread, or by the owner in step with emulated time when
// there is no device (so a run with the same inputs gives the same samples).
#pragma once

#include <cstdint>

#include "output/tms9919_mixer.h"

class cSdlTMS9919 : public cTMS9919Mixer {
public:
    // Where the mixed samples go.
    enum eOutput : int {
        OUTPUT_DEVICE = 0,  // an SDL audio device; its thread calls Mix
        OUTPUT_DIRECT = 1,  // no device; the owner calls MixInto
    };

    // A device that cannot be opened leaves the object without output, as
    // a rate below 1 does: no callback runs. It is said once on the error
    // stream, instead of the sound library's lines.
    explicit cSdlTMS9919(int sampleRate = kDefaultRate, eOutput output = OUTPUT_DEVICE);
    ~cSdlTMS9919() override;

    // The audio callback's form: length in bytes of a signed 16-bit stream.
    void Mix(uint8_t* stream, int length);

    // Takes sound_on over for the mixer. Emulation thread; the
    // constructor calls it and the console calls it once per frame.
    void SyncSettings();

    bool HasDevice() const { return deviceOpen; }

private:
    static void AudioCallback(void* self, uint8_t* stream, int length);
    bool OpenDevice();

    bool deviceOpen = false;
};
