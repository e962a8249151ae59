#include "chips/tms5220.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "chips/machine_wait.h"
#include "chips/speech_resampler.h"
#include "chips/tms9919.h"

namespace {

// Programs probe for the synthesizer by reading ROM byte 0 and expect this.
constexpr uint8_t kRomSignature = 0xAA;

// Speak External starts a speech when a byte takes the FIFO past this many.
constexpr int kBufferLowBytes = 8;

// More emulated time than this at once (a clock that jumped) passes without
// being synthesized.
constexpr uint32_t kMostSamplesAtOnce = 4 * cLpcSynthesizer::kSampleRate;

enum : int {
    COMMAND_READ_BYTE   = 0x10,
    COMMAND_READ_BRANCH = 0x30,
    COMMAND_LOAD_ADDR   = 0x40,
    COMMAND_SPEAK       = 0x50,
    COMMAND_SPEAK_EXT   = 0x60,
    COMMAND_RESET       = 0x70,
};

}  // namespace

cTMS5220::cTMS5220(cTMS9919* sound) : m_Sound(sound), m_Rom(new uint8_t[kSpeechRomSize]())
{
    m_Rom[0] = kRomSignature;
    if (m_Sound) {
        // Attached first without a queue: the audio side adds nothing until
        // the queue is published.
        m_OutputRate = m_Sound->AttachSpeech(this);
        if (m_OutputRate > 0) {
            m_OutputQueue.reset(new cSpeechResampler(m_OutputRate));
            m_Output.store(m_OutputQueue.get(), std::memory_order_release);
        }
    }
    Reset();
}

cTMS5220::~cTMS5220()
{
    // Once detached, no mix uses the queue any more.
    if (m_Sound && m_Sound->GetSpeech() == this)
        m_Sound->AttachSpeech(nullptr);
}

void cTMS5220::SetConsole(iMachineWait* console)
{
    m_Console = console;
    Rebase();
}

void cTMS5220::Rebase()
{
    m_Clock = m_Console ? m_Console->Clock() : 0;
}

void cTMS5220::SetRom(const uint8_t* bytes, size_t size)
{
    // A short image gives what it has; the rest reads zero. Only the whole
    // ROM, signature and all, speaks: other data would be read as frames.
    size = std::min(size, size_t(kSpeechRomSize));
    std::memset(m_Rom.get(), 0, kSpeechRomSize);
    if (bytes && size)
        std::memcpy(m_Rom.get(), bytes, size);
    m_HasRom = size == size_t(kSpeechRomSize) && m_Rom[0] == kRomSignature;
    m_Rom[0] = kRomSignature;
}

void cTMS5220::Reset()
{
    ResetChip();
    m_Synth.Reset();
    if (m_OutputQueue)
        m_OutputQueue->Clear();
    Rebase();
}

// The reset command: silence, an empty FIFO, the command mode and the
// address back to 0. The frame clock runs on.
void cTMS5220::ResetChip()
{
    m_Reg = sRegisters{};
    m_Synth.Stop();
    if (m_OutputQueue) {
        m_OutputQueue->Clear();
        m_OutputQueue->SetSpeaking(false);
    }
}

bool cTMS5220::MixSamples(int16_t* buffer, int count)
{
    cSpeechResampler* output = m_Output.load(std::memory_order_acquire);
    return output && output->MixInto(buffer, count);
}

// ---------------------------------------------------------------------------
// Emulated time

void cTMS5220::Sync()
{
    if (!m_Console)
        return;
    uint32_t elapsed = m_Console->Clock() - m_Clock;
    uint32_t samples = elapsed / kCyclesPerSample;
    if (samples == 0)
        return;
    if (samples > kMostSamplesAtOnce) {
        m_Synth.Idle(int(samples % cLpcSynthesizer::kFrameSamples));
        m_Clock += samples * kCyclesPerSample;
        return;
    }
    m_Clock += samples * kCyclesPerSample;
    RunSamples(int(samples));
}

void cTMS5220::RunSamples(int count)
{
    constexpr int kChunk = 256;
    int16_t samples[kChunk];
    int filled = 0;
    while (count > 0) {
        if (!m_Synth.IsActive()) {
            m_Synth.Idle(count);
            break;
        }
        samples[filled++] = int16_t(m_Synth.NextSample(m_Data));
        --count;
        if (!m_Synth.IsActive()) {
            // Speak External ends when its data ran out; a stop frame leaves
            // the mode and what the FIFO still holds as they are.
            if (m_Synth.RanDry())
                m_Reg.speakExternal = false;
            if (m_OutputQueue)
                m_OutputQueue->SetSpeaking(false);
        }
        if (filled == kChunk || !m_Synth.IsActive()) {
            if (m_OutputQueue)
                m_OutputQueue->Push(samples, filled);
            filled = 0;
        }
    }
    if (filled && m_OutputQueue)
        m_OutputQueue->Push(samples, filled);
}

void cTMS5220::Speak()
{
    m_Synth.Start();
    if (m_OutputQueue)
        m_OutputQueue->SetSpeaking(true);
}

// ---------------------------------------------------------------------------
// Speech data

bool cTMS5220::sSpeechData::ReadBits(int count, int& value)
{
    if (chip.m_Reg.speakExternal)
        return chip.FifoBits(count, value);
    if (!chip.m_HasRom)
        return false;
    value = chip.RomBits(count);
    return true;
}

// The ROM is a bit stream, most significant bit first. The address wraps
// inside its 14 bits; the bank never advances.
int cTMS5220::RomBits(int count)
{
    int bits = 0;
    while (count-- > 0) {
        if (m_Reg.bitsLeft == 0) {
            m_Reg.currentByte = m_Rom[((m_Reg.bank << 14) | m_Reg.address) & (kSpeechRomSize - 1)];
            m_Reg.address = (m_Reg.address + 1) & 0x3FFF;
            m_Reg.bitsLeft = 8;
        }
        bits = (bits << 1) | (m_Reg.currentByte >> 7);
        m_Reg.currentByte = uint8_t(m_Reg.currentByte << 1);
        --m_Reg.bitsLeft;
    }
    return bits;
}

// The FIFO gives each byte least significant bit first; a byte's place is
// free once its last bit is taken.
bool cTMS5220::FifoBits(int count, int& value)
{
    value = 0;
    while (count-- > 0) {
        if (m_Reg.fifoCount == 0)
            return false;
        value = (value << 1) | ((m_Reg.fifo[m_Reg.fifoHead] >> m_Reg.fifoBitsTaken) & 1);
        if (++m_Reg.fifoBitsTaken == 8) {
            m_Reg.fifoBitsTaken = 0;
            m_Reg.fifoHead = (m_Reg.fifoHead + 1) % kSpeechFifoSize;
            --m_Reg.fifoCount;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The ports

// Five nibbles, lowest first: address bits 0-3, 4-7, 8-11, then address bits
// 12-13 with bank bits 0-1, then bank bits 2-3. The fifth one makes the next
// read start at the new address.
void cTMS5220::LoadAddress(int nibble)
{
    uint16_t& address = m_Reg.address;
    uint16_t& bank = m_Reg.bank;
    switch (m_Reg.loadCounter) {
    case 0: address = uint16_t((address & ~0x000F) | nibble); break;
    case 1: address = uint16_t((address & ~0x00F0) | (nibble << 4)); break;
    case 2: address = uint16_t((address & ~0x0F00) | (nibble << 8)); break;
    case 3:
        address = uint16_t((address & ~0x3000) | ((nibble & 3) << 12));
        bank = uint16_t((bank & ~0x3) | (nibble >> 2));
        break;
    default:
        bank = uint16_t((bank & ~0xC) | ((nibble & 3) << 2));
        m_Reg.bitsLeft = 0;
        m_Reg.loadCounter = 0;
        return;
    }
    ++m_Reg.loadCounter;
}

// Jumps to the 14-bit address stored at the stream position, inside the
// current bank; the next read starts there, not in the rest of the old byte.
void cTMS5220::ReadAndBranch()
{
    int high = RomBits(8);
    int low = RomBits(8);
    m_Reg.address = uint16_t(((high << 8) | low) & 0x3FFF);
    m_Reg.bitsLeft = 0;
}

uint8_t cTMS5220::Status() const
{
    uint8_t status = 0;
    if (m_Synth.IsActive())
        status |= SPEECH_TALKING;
    if (m_Reg.fifoCount <= kBufferLowBytes)
        status |= SPEECH_BUFFER_LOW;
    if (m_Reg.fifoCount == 0)
        status |= SPEECH_BUFFER_EMPTY;
    return status;
}

uint8_t cTMS5220::ReadStatus()
{
    Sync();
    uint8_t value;
    if (m_Reg.readPending) {
        m_Reg.readPending = false;
        value = uint8_t(RomBits(8));
    } else {
        value = Status();
    }
    // The chip holds the processor's READY for about 25 microseconds on
    // every read of its port.
    if (m_Console)
        m_Console->Stall(kReadWaitCycles);
    return value;
}

uint8_t cTMS5220::WriteData(uint8_t value)
{
    Sync();
    if (m_Reg.speakExternal) {
        WriteFifo(value);
        return value;
    }
    switch (value & 0x70) {
    case COMMAND_READ_BYTE: m_Reg.readPending = true; break;
    case COMMAND_READ_BRANCH: ReadAndBranch(); break;
    case COMMAND_LOAD_ADDR: LoadAddress(value & 0x0F); break;
    case COMMAND_SPEAK: Speak(); break;
    case COMMAND_SPEAK_EXT: m_Reg.speakExternal = true; break;
    case COMMAND_RESET: ResetChip(); break;
    default: break;  // 0x00 and 0x20 do nothing
    }
    return value;
}

// A full FIFO holds the processor until the synthesizer has taken a byte:
// the wait runs the chip on to its next frames in emulated time.
void cTMS5220::WriteFifo(uint8_t value)
{
    for (int pass = 0; m_Reg.fifoCount == kSpeechFifoSize && pass < kFullWaitPasses; ++pass) {
        if (!m_Console || !m_Synth.IsActive())
            break;
        uint32_t due = uint32_t(m_Synth.SamplesToFrame() + 1) * kCyclesPerSample;
        uint32_t passed = m_Console->Clock() - m_Clock;
        m_Console->Stall(int(due > passed ? due - passed : 0));
        Sync();
    }
    // No room (nothing takes bytes), or the speech ran dry and left the
    // mode while the byte waited: the byte is lost.
    if (m_Reg.fifoCount == kSpeechFifoSize || !m_Reg.speakExternal)
        return;
    m_Reg.fifo[(m_Reg.fifoHead + m_Reg.fifoCount) % kSpeechFifoSize] = value;
    ++m_Reg.fifoCount;
    if (m_Reg.fifoCount == kBufferLowBytes + 1 && !m_Synth.IsActive())
        Speak();
}

// ---------------------------------------------------------------------------
// State block: the registers, the FIFO, the cycles into the current sample,
// the synthesis, then (after a flag byte) the samples still to be played.

void cTMS5220::SaveImage(FILE* file)
{
    Sync();
    const sRegisters& r = m_Reg;
    Put16(file, r.address);
    Put8(file, uint8_t(r.bank));
    Put8(file, r.currentByte);
    Put8(file, uint8_t(r.bitsLeft));
    Put8(file, uint8_t(r.loadCounter));
    Put8(file, r.readPending);
    Put8(file, r.speakExternal);
    std::fwrite(r.fifo, 1, sizeof r.fifo, file);
    Put8(file, uint8_t(r.fifoHead));
    Put8(file, uint8_t(r.fifoCount));
    Put8(file, uint8_t(r.fifoBitsTaken));
    Put16(file, uint16_t(m_Console ? m_Console->Clock() - m_Clock : 0));
    m_Synth.SaveImage(file);
    Put8(file, m_OutputQueue != nullptr);
    if (m_OutputQueue)
        m_OutputQueue->SaveImage(file);
}

bool cTMS5220::ParseImage(FILE* file, sRegisters& r, cLpcSynthesizer& synth, long& outputAt)
{
    uint8_t bank, bitsLeft, loadCounter, readPending, speakExternal, head, count, taken, queued;
    uint16_t cycles;
    if (!Get16(file, r.address) || !Get8(file, bank) || !Get8(file, r.currentByte) || !Get8(file, bitsLeft) ||
        !Get8(file, loadCounter) || !Get8(file, readPending) || !Get8(file, speakExternal) ||
        std::fread(r.fifo, 1, sizeof r.fifo, file) != sizeof r.fifo || !Get8(file, head) || !Get8(file, count) ||
        !Get8(file, taken) || !Get16(file, cycles))
        return false;
    if (r.address > 0x3FFF || bank > 15 || bitsLeft > 8 || loadCounter > 4 || readPending > 1 ||
        speakExternal > 1 || head >= kSpeechFifoSize || count > kSpeechFifoSize || taken > 7 ||
        (count == 0 && taken != 0) || cycles >= kCyclesPerSample)
        return false;
    r.bank = bank;
    r.bitsLeft = bitsLeft;
    r.loadCounter = loadCounter;
    r.readPending = readPending;
    r.speakExternal = speakExternal;
    r.fifoHead = head;
    r.fifoCount = count;
    r.fifoBitsTaken = taken;
    r.cyclesIntoSample = cycles;
    if (!synth.LoadImage(file) || !Get8(file, queued) || queued > 1)
        return false;
    outputAt = queued ? std::ftell(file) : -1;
    if (queued) {
        cSpeechResampler check(1);
        if (!check.LoadImage(file))
            return false;
    }
    return true;
}

bool cTMS5220::CheckImage(FILE* file)
{
    sRegisters registers;
    cLpcSynthesizer synth;
    long outputAt;
    return ParseImage(file, registers, synth, outputAt);
}

bool cTMS5220::LoadImage(FILE* file)
{
    sRegisters registers;
    cLpcSynthesizer synth;
    long outputAt;
    if (!ParseImage(file, registers, synth, outputAt))
        return false;
    m_Reg = registers;
    m_Synth = synth;
    m_Clock = (m_Console ? m_Console->Clock() : 0) - uint32_t(registers.cyclesIntoSample);
    if (m_OutputQueue) {
        // Without stored samples (saved with no sound output) the queue
        // starts empty.
        bool restored = outputAt >= 0 && std::fseek(file, outputAt, SEEK_SET) == 0 &&
                        m_OutputQueue->LoadImage(file);
        if (!restored)
            m_OutputQueue->Clear();
        m_OutputQueue->SetSpeaking(m_Synth.IsActive());
    }
    return true;
}
