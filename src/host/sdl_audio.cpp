#include "host/sdl_audio.h"

#include <SDL.h>

#include <cstdio>

#include "base/quiet_stderr.h"
#include "handheld/settings.h"

cSdlTMS9919::cSdlTMS9919(int sampleRate, eOutput output) : cTMS9919Mixer(sampleRate)
{
    SyncSettings();
    // Everything the callback reads is in place before SDL starts its thread.
    if (output == OUTPUT_DEVICE && HasOutput() && !OpenDevice())
        DropOutput();
}

cSdlTMS9919::~cSdlTMS9919()
{
    // Not under the mixer's lock: closing waits for a callback that may be
    // waiting for it.
    if (deviceOpen) {
        SDL_PauseAudio(1);
        SDL_CloseAudio();
    }
}

// The format is given to SDL as required (no obtained format), so SDL keeps
// the rate and buffer size asked for, converts to whatever the hardware
// takes, and the mixer always writes native signed 16-bit samples.
bool cSdlTMS9919::OpenDevice()
{
    SDL_AudioSpec request = {};
    request.freq = GetOutputRate();
    request.format = AUDIO_S16SYS;
    request.channels = 1;
    request.samples = uint16_t(GetBufferSamples());
    request.callback = AudioCallback;
    request.userdata = this;
    // SDL starts its audio part itself when needed; a failed open stops it
    // again.
    bool wasStarted = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    bool opened;
    {
        cQuietStderr quiet;  // ALSA's complaints when there is no sound card
        opened = SDL_OpenAudio(&request, nullptr) == 0;
    }
    if (!opened) {
        // Said once, instead of the sound library's lines.
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "zembra: no sound device (%s); the sound is off\n", SDL_GetError());
        told = true;
        if (!wasStarted && SDL_WasInit(SDL_INIT_AUDIO))
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    deviceOpen = true;
    SDL_PauseAudio(0);
    return true;
}

void cSdlTMS9919::AudioCallback(void* self, uint8_t* stream, int length)
{
    static_cast<cSdlTMS9919*>(self)->Mix(stream, length);
}

void cSdlTMS9919::Mix(uint8_t* stream, int length)
{
    // SDL hands out buffers aligned for any sample type.
    MixInto(reinterpret_cast<int16_t*>(stream), length / 2);
}

void cSdlTMS9919::SyncSettings()
{
    SetEnabled(shell_settings.sound_on != 0);
}
