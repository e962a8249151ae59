#include "chips/tms5220.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "chips/machine_wait.h"
#include "chips/tms9919.h"

namespace {

// Programs probe for the synthesizer by reading ROM byte 0 and expect this.
constexpr uint8_t kRomSignature = 0xAA;

constexpr int kFifoCapacityBits = kSpeechFifoSize * 8;
constexpr int kTalkAtPosition = 9;  // Speak External starts talking once this many bytes are in

// One FIFO-full wait pass: the processor moves on by this much while the
// audio thread gets its turn.
constexpr int kWaitCycles = 100;
constexpr int kWaitMilliseconds = 1;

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
    if (m_Sound)
        m_OutputRate = m_Sound->AttachSpeech(this);
    Reset();
}

cTMS5220::~cTMS5220()
{
    if (m_Sound && m_Sound->GetSpeech() == this)
        m_Sound->AttachSpeech(nullptr);
}

void cTMS5220::SetRom(const uint8_t* bytes, size_t size)
{
    // A short image gives what it has; the rest reads zero.
    size = std::min(size, size_t(kSpeechRomSize));
    std::memset(m_Rom.get(), 0, kSpeechRomSize);
    if (bytes && size)
        std::memcpy(m_Rom.get(), bytes, size);
    m_Rom[0] = kRomSignature;
}

void cTMS5220::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    ResetLocked();
}

void cTMS5220::ResetLocked()
{
    std::memset(m_Fifo, 0, sizeof m_Fifo);
    m_ReadPosition = m_WritePosition = m_FifoBits = 0;
    m_BufferEmpty = true;
    m_Talking = m_SpeakExternal = m_ReadPending = false;
    m_Address = m_Bank = 0;
    m_CurrentByte = 0;
    m_BitsLeft = 0;
    m_LoadCounter = 0;
}

bool cTMS5220::MixSamples(int8_t*, int)
{
    AudioTick();
    return false;
}

void cTMS5220::AudioTick()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_AudioSinceFrame = true;
    if (m_Talking)
        ResetLocked();
}

void cTMS5220::FrameTick()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Talking && !m_AudioSinceFrame)
        ResetLocked();
    m_AudioSinceFrame = false;
}

// The ROM is a bit stream, most significant bit first. The address wraps
// inside its 14 bits; the bank never advances.
int cTMS5220::ReadBits(int count)
{
    int bits = 0;
    while (count-- > 0) {
        if (m_BitsLeft == 0) {
            m_CurrentByte = m_Rom[((m_Bank << 14) | m_Address) & (kSpeechRomSize - 1)];
            m_Address = (m_Address + 1) & 0x3FFF;
            m_BitsLeft = 8;
        }
        bits = (bits << 1) | (m_CurrentByte >> 7);
        m_CurrentByte = uint8_t(m_CurrentByte << 1);
        --m_BitsLeft;
    }
    return bits;
}

// Five nibbles, lowest first: address bits 0-3, 4-7, 8-11, then address bits
// 12-13 with bank bits 0-1, then bank bits 2-3. The fifth one makes the next
// read start at the new address.
void cTMS5220::LoadAddress(int nibble)
{
    switch (m_LoadCounter) {
    case 0: m_Address = uint16_t((m_Address & ~0x000F) | nibble); break;
    case 1: m_Address = uint16_t((m_Address & ~0x00F0) | (nibble << 4)); break;
    case 2: m_Address = uint16_t((m_Address & ~0x0F00) | (nibble << 8)); break;
    case 3:
        m_Address = uint16_t((m_Address & ~0x3000) | ((nibble & 3) << 12));
        m_Bank = uint16_t((m_Bank & ~0x3) | (nibble >> 2));
        break;
    default:
        m_Bank = uint16_t((m_Bank & ~0xC) | ((nibble & 3) << 2));
        m_BitsLeft = 0;
        m_LoadCounter = 0;
        return;
    }
    ++m_LoadCounter;
}

// Jumps to the 14-bit address stored at the stream position, inside the
// current bank; the next read starts there, not in the rest of the old byte.
void cTMS5220::ReadAndBranch()
{
    int high = ReadBits(8);
    int low = ReadBits(8);
    m_Address = uint16_t(((high << 8) | low) & 0x3FFF);
    m_BitsLeft = 0;
}

uint8_t cTMS5220::StatusLocked() const
{
    uint8_t status = 0;
    if (m_Talking)
        status |= SPEECH_TALKING;
    if (m_FifoBits < 64)
        status |= SPEECH_BUFFER_LOW;
    if (m_BufferEmpty)
        status |= SPEECH_BUFFER_EMPTY;
    return status;
}

uint8_t cTMS5220::ReadStatus()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_ReadPending) {
        m_ReadPending = false;
        return uint8_t(ReadBits(8));
    }
    return StatusLocked();
}

uint8_t cTMS5220::WriteData(uint8_t value)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_SpeakExternal) {
        switch (value & 0x70) {
        case COMMAND_READ_BYTE: m_ReadPending = true; break;
        case COMMAND_READ_BRANCH: ReadAndBranch(); break;
        case COMMAND_LOAD_ADDR: LoadAddress(value & 0x0F); break;
        case COMMAND_SPEAK: m_Talking = true; break;
        case COMMAND_SPEAK_EXT: m_SpeakExternal = true; break;
        case COMMAND_RESET:
            lock.unlock();
            Reset();
            break;
        default: break;  // 0x00 and 0x20 do nothing
        }
        return value;
    }

    // Speak External: nothing drains the FIFO, the audio thread resets the
    // chip once it talks.
    m_Fifo[m_WritePosition] = value;
    m_FifoBits = std::min(m_FifoBits + 8, kFifoCapacityBits);
    int next = (m_WritePosition + 1) % kSpeechFifoSize;
    if (next == m_ReadPosition && m_OutputRate != -1 && m_Console) {
        for (int pass = 0; next == m_ReadPosition && m_Talking; ++pass) {
            if (pass == kFullWaitPasses) {
                ResetLocked();  // the audio thread never came: end the speech here
                break;
            }
            lock.unlock();
            m_Console->Sleep(kWaitCycles, kWaitMilliseconds);
            lock.lock();
        }
        // A reset while waiting took this byte with the rest of the FIFO and
        // left Speak External mode; the reset state stands.
        if (!m_SpeakExternal)
            return value;
    }
    m_WritePosition = next;
    if (!m_Talking && m_WritePosition >= kTalkAtPosition)
        m_Talking = true;
    m_BufferEmpty = false;
    return value;
}
