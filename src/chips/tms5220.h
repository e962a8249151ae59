// The TMS5220 speech synthesizer at the level of its bus protocol: the speech
// ROM behind a 14-bit address register and a 4-bit bank, the command bytes,
// the status byte, the read-byte path programs use to find the synthesizer
// and read its ROM, and the 16-byte FIFO of Speak External mode. It makes no
// sound: a talking chip is reset by the next audio callback, so the status
// shows talking for at most one audio buffer and then idle.
//
// Two threads use the chip: the emulation thread writes and reads the ports
// and ticks the frames, the audio thread calls MixSamples/AudioTick, which
// may reset the chip. Every operation holds the chip's lock for its few steps;
// the FIFO-full wait lets it go while it sleeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class cTMS9919;
class iMachineWait;

constexpr int kSpeechRomSize = 32768;
constexpr int kSpeechFifoSize = 16;

// Status bits.
enum : uint8_t {
    SPEECH_TALKING      = 0x80,
    SPEECH_BUFFER_LOW   = 0x40,  // fewer than 64 bits in the FIFO
    SPEECH_BUFFER_EMPTY = 0x20,
};

class cTMS5220 {
public:
    // Attaches itself to the sound output (null: none), whose answer is the
    // output rate. The ROM reads only its signature until SetRom.
    explicit cTMS5220(cTMS9919* sound);

    // Virtual operations, in their fixed slot order.
    virtual ~cTMS5220();
    // Audio thread, once per buffer: adds nothing (returns false) and ends a
    // speech in progress, as AudioTick does.
    virtual bool MixSamples(int8_t* buffer, int count);
    virtual void Reset();

    // The console the FIFO-full wait sleeps through; null: a full FIFO does
    // not wait.
    void SetConsole(iMachineWait* console) { m_Console = console; }

    // The speech ROM's image, handed over by whoever builds the machine,
    // before it runs: a short image gives what it has and the rest reads
    // zero; byte 0 always reads the signature programs probe for.
    void SetRom(const uint8_t* bytes, size_t size);

    // The speech write port; returns value.
    uint8_t WriteData(uint8_t value);
    // The speech read port: a pending read byte, else the status.
    uint8_t ReadStatus();

    // What the audio callback calls once per buffer: resets a talking chip and
    // notes that audio is running.
    void AudioTick();
    // What the console calls once per emulated frame: a talking chip is reset
    // when no AudioTick came since the previous frame, so a speech command
    // ends even when no audio callback runs.
    void FrameTick();

    int GetOutputRate() const { return m_OutputRate; }

    // Passes of the FIFO-full wait without the audio thread ending the speech
    // after which the chip ends it itself (each pass sleeps up to 1 ms).
    static constexpr int kFullWaitPasses = 50;

private:
    void ResetLocked();
    uint8_t StatusLocked() const;
    int ReadBits(int count);
    void LoadAddress(int nibble);
    void ReadAndBranch();

    std::mutex m_Mutex;  // guards everything below except the three set up once

    cTMS9919* m_Sound = nullptr;       // set up once, emulation thread
    iMachineWait* m_Console = nullptr;  // set up once, emulation thread
    int m_OutputRate = -1;              // set up once
    std::unique_ptr<uint8_t[]> m_Rom;

    uint16_t m_Address = 0;  // 14 bits within a 16 KiB bank
    uint16_t m_Bank = 0;     // 4 bits
    uint8_t m_CurrentByte = 0;
    int m_BitsLeft = 0;      // bits still to shift out of m_CurrentByte
    int m_LoadCounter = 0;   // load-address nibbles received, 0-4

    uint8_t m_Fifo[kSpeechFifoSize] = {};
    int m_ReadPosition = 0;
    int m_WritePosition = 0;
    int m_FifoBits = 0;

    bool m_ReadPending = false;
    bool m_SpeakExternal = false;
    bool m_BufferEmpty = true;
    bool m_Talking = false;
    bool m_AudioSinceFrame = false;
};
