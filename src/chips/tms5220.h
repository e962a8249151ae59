// The speech synthesizer of the TI-99/4A: the speech ROM behind a 14-bit
// address register and a 4-bit bank, the command bytes, the status byte, the
// read-byte path programs use to find the synthesizer and read its ROM, the
// 16-byte FIFO of Speak External mode, and the speech itself (Speak from the
// ROM, Speak External from the FIFO), synthesized at 8,000 samples a second
// as emulated time passes.
//
// The emulation thread runs the chip: every port access and every video
// frame first brings it up to the processor's clock. The samples it makes
// wait in a queue for the audio side, which takes them through MixSamples;
// the queue is the only thing the two threads share, and it has a lock of
// its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "chips/lpc_synthesizer.h"
#include "chips/memory_port.h"

class cSpeechResampler;
class cTMS9919;
class iMachineWait;

constexpr int kSpeechRomSize = 32768;
constexpr int kSpeechFifoSize = 16;

// Status bits.
enum : uint8_t {
    SPEECH_TALKING      = 0x80,
    SPEECH_BUFFER_LOW   = 0x40,  // the FIFO holds 8 bytes or fewer
    SPEECH_BUFFER_EMPTY = 0x20,  // the FIFO is empty
};

class cTMS5220 : public iMemoryPort {
public:
    // The processor's clock runs at 3 MHz: 375 cycles a sample.
    static constexpr int kCyclesPerSample = 3000000 / cLpcSynthesizer::kSampleRate;
    // The processor's wait on each read of the port (status or data byte),
    // besides the bus's own: 74 cycles, as measured on the hardware's model.
    static constexpr int kReadWaitCycles = 74;

    // Attaches itself to the sound output (null: none), whose answer is the
    // output rate. Without SetRom there is no speech ROM: reads give its
    // signature only and Speak ends at once.
    explicit cTMS5220(cTMS9919* sound);

    // Virtual operations, in their fixed slot order.
    virtual ~cTMS5220();
    // Audio side: adds the speech made so far, at the output rate, into
    // count samples of a signed 16-bit mix. False when nothing was added.
    virtual bool MixSamples(int16_t* buffer, int count);
    virtual void Reset();

    // The console whose clock the chip keeps to and whose processor a full
    // FIFO holds; null: the chip stands still and a full FIFO drops bytes.
    void SetConsole(iMachineWait* console);

    // The speech ROM's image, handed over by whoever builds the machine,
    // before it runs: a short image gives what it has and the rest reads
    // zero; byte 0 always reads the signature programs probe for. Speak
    // reads frames only from a whole ROM (32 KiB, starting with >AA), and
    // ends at once otherwise.
    void SetRom(const uint8_t* bytes, size_t size);

    // The speech write port; returns value.
    uint8_t WriteData(uint8_t value);
    // The speech read port: a pending read byte, else the status.
    uint8_t ReadStatus();
    // The chip on the memory bus: reads at its read port, writes at its
    // write port.
    uint16_t Read(uint16_t, uint16_t) override { return ReadStatus(); }
    uint16_t Write(uint16_t, uint16_t value) override
    {
        WriteData(uint8_t(value));
        return value;
    }

    // Brings the chip up to the console's clock; the console calls it once
    // per video frame.
    void Sync();

    int GetOutputRate() const { return m_OutputRate; }

    // The chip's state for memory images: registers, FIFO, the synthesis
    // and the samples not yet played. LoadImage checks the whole block
    // first and changes nothing when it is damaged; CheckImage only checks.
    void SaveImage(FILE* file);
    bool LoadImage(FILE* file);
    static bool CheckImage(FILE* file);

    // Passes of the FIFO-full wait after which a write gives up (each pass
    // lets the synthesizer reach its next frame).
    static constexpr int kFullWaitPasses = 64;

private:
    // Where the synthesizer's frames come from: the FIFO in Speak External
    // mode, else the ROM.
    struct sSpeechData : cLpcSynthesizer::iBitSource {
        explicit sSpeechData(cTMS5220& owner) : chip(owner) {}
        bool ReadBits(int count, int& value) override;
        cTMS5220& chip;
    };
    // Everything of the chip's own besides the synthesis, as the state block
    // holds it.
    struct sRegisters {
        uint16_t address = 0;   // 14 bits within a 16 KiB bank
        uint16_t bank = 0;      // 4 bits
        uint8_t currentByte = 0;
        int bitsLeft = 0;       // bits still to shift out of currentByte
        int loadCounter = 0;    // load-address nibbles received, 0-4
        uint8_t fifo[kSpeechFifoSize] = {};
        int fifoHead = 0;       // the oldest byte
        int fifoCount = 0;      // bytes with bits still to be taken
        int fifoBitsTaken = 0;  // bits already taken from the oldest byte
        bool readPending = false;
        bool speakExternal = false;
        int cyclesIntoSample = 0;
    };

    void ResetChip();
    uint8_t Status() const;
    int RomBits(int count);
    bool FifoBits(int count, int& value);
    void LoadAddress(int nibble);
    void ReadAndBranch();
    void Speak();
    void WriteFifo(uint8_t value);
    void RunSamples(int count);
    void Rebase();
    static bool ParseImage(FILE* file, sRegisters& registers, cLpcSynthesizer& synth, long& outputAt);

    cTMS9919* m_Sound = nullptr;
    iMachineWait* m_Console = nullptr;
    int m_OutputRate = -1;
    std::unique_ptr<uint8_t[]> m_Rom;
    bool m_HasRom = false;
    std::unique_ptr<cSpeechResampler> m_OutputQueue;
    std::atomic<cSpeechResampler*> m_Output{nullptr};  // what the audio side sees
    sSpeechData m_Data{*this};
    cLpcSynthesizer m_Synth;
    uint32_t m_Clock = 0;  // the processor's cycle at which the next sample starts

    sRegisters m_Reg;
};
