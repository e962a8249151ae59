// The TMS9901 programmable system interface at CRU base 0: interrupt inputs
// feeding processor level 1, the interval timer, the keyboard matrix, both
// joysticks and ALPHA LOCK.
#pragma once

#include <cstdint>

#include "base/state_archive.h"
#include "chips/device.h"
#include "chips/interrupt_line.h"

enum eTIKey {
    TI_NONE = 0, TI_ENTER, TI_SPACE, TI_COMMA, TI_PERIOD, TI_SLASH, TI_SEMICOLON, TI_EQUALS,
    TI_ALPHA, TI_SHIFT, TI_CTRL, TI_FCTN,
    TI_0, TI_1, TI_2, TI_3, TI_4, TI_5, TI_6, TI_7, TI_8, TI_9,
    TI_A, TI_B, TI_C, TI_D, TI_E, TI_F, TI_G, TI_H, TI_I, TI_J, TI_K, TI_L, TI_M,
    TI_N, TI_O, TI_P, TI_Q, TI_R, TI_S, TI_T, TI_U, TI_V, TI_W, TI_X, TI_Y, TI_Z,
    TI_KEY_COUNT
};

class cTMS9901 final : public cDevice, public iInterruptLine {
public:
    // Interrupts reach the processor through `processor` (its level 1); null
    // leaves them unconnected.
    explicit cTMS9901(iInterruptLine* processor);
    ~cTMS9901() override;

    void WriteCRU(int bit, int value) override { WriteBit(bit, value); }
    int ReadCRU(int bit) override { return ReadCRUBits(bit, 1); }
    // The keyboard scan selects a column with one LDCR to the output pins
    // and reads a row with one STCR: both are a few masks. Everything else
    // (the mode, the clock register, the interrupt masks) goes bit by bit,
    // as the chip sees a transfer.
    void WriteCRUBits(int bit, int count, int value) override
    {
        if (bit >= kFirstPin && bit + count <= kLineCount && !ClockMode())
            WritePins(bit - kFirstPin, count, uint32_t(value));
        else
            WriteBitByBit(bit, count, value);
    }
    int ReadCRUBits(int bit, int count) override
    {
        uint32_t mask = (1u << count) - 1;
        if (bit < 0 || bit >= kLineCount)
            return int(mask);  // bits 32-127 of the slot are not connected
        uint64_t word = uint64_t(ClockMode() ? ClockWord() : InputWord()) | 0xFFFFFFFF00000000ull;
        return int((word >> bit) & mask);
    }
    // The state block: mode, timer, interrupt lines and output pins. An
    // empty block (an image written before the block existed) changes
    // nothing.
    bool LoadImage(FILE* file) override;
    bool SaveImage(FILE* file) override;
    bool CanLoadImage(const uint8_t* block, size_t size) const override;
    static constexpr size_t kImageSize = 86;

    void SignalInterrupt(int level);
    void ClearInterrupt(int level);
    // The interrupt inputs as the video chip drives them.
    void RaiseInterrupt(int level) override { SignalInterrupt(level); }
    void LowerInterrupt(int level) override { ClearInterrupt(level); }
    // The processor has just taken (and so cleared) its level-1 request.
    void InterruptTaken();

    // Brings the timer to the processor's clock count; the common case (no
    // expiry due) is one compare. The processor calls it when NextTimerCheck
    // comes and before its CRU writes.
    void UpdateTimer(uint32_t clocks)
    {
        if (int32_t(clocks - m_NextTimerCheck) < 0) {
            m_LastClock = clocks;
            return;
        }
        AdvanceTimer(clocks);
    }
    // Until this clock count UpdateTimer changes nothing but the last clock:
    // the armed timer's expiry (or a recheck far ahead).
    uint32_t NextTimerCheck() const { return m_NextTimerCheck; }

    // Host keys 0..511 each hold up to two TI keys; a TI key stays down
    // while any host key holds it.
    void VKeyDown(int hostKey, int key);
    void VKeysDown(int hostKey, int key1, int key2);
    void VKeyUp(int hostKey);
    // Joysticks are numbered 1 and 2. x < 0 is left, x > 0 right; y > 0 is
    // up, y < 0 down.
    void SetJoystickButton(int joystick, bool pressed);
    void SetJoystickX(int joystick, int x);
    void SetJoystickY(int joystick, int y);
    void ResetInputs();

private:
    static constexpr int kLineCount = 32;  // CRU bits 0-31
    static constexpr int kInputCount = 16;  // the mode and interrupt inputs 1-15
    static constexpr int kFirstPin = 16;    // bits 16-31 are the output pins P0-P15
    static constexpr int kHostKeyCount = 512;
    static constexpr int kColumnCount = 8;

    void RaiseProcessorLevel1()
    {
        if (m_Processor)
            m_Processor->RaiseInterrupt(1);
    }
    void LowerProcessorLevel1()
    {
        if (m_Processor)
            m_Processor->LowerInterrupt(1);
    }
    // Processor level 1 is held while any enabled input is active.
    void FollowInputs()
    {
        if (m_EnabledActiveCount)
            RaiseProcessorLevel1();
        else
            LowerProcessorLevel1();
    }

    iInterruptLine* m_Processor;

    // Entry 0's mask is the mode; entries 1-15 are interrupt inputs (state
    // 0xFF while active, mask 1 when enabled).
    struct sLine {
        uint8_t state;
        uint8_t mask;
    };
    // The state block as it is kept, in its order: the 32 lines' state and
    // mask (an output pin's mask its value, 0xFF when never written); saving,
    // checking and loading visit it through Serialize.
    struct sImage {
        int mode, timerArmed, readRegister, decrementer, clockRegister;
        sLine lines[kLineCount];
        uint32_t elapsedTicks, timerBase, lastClock;
        int selectAlphaLock, selectColumn;
        void Serialize(cStateArchive& archive);
        bool Valid() const;
    };
    struct sJoystick {
        uint8_t fire;
        int     x;
        int     y;
    };

    void WriteBit(int bit, int value);
    void WriteBitByBit(int bit, int count, int value);
    // Output pins from P0 + pin on, from bit 0 of value; no pin affects the
    // timer or the interrupts.
    void WritePins(int pin, int count, uint32_t value)
    {
        uint32_t written = ((1u << count) - 1) << pin;
        uint32_t bits = (value << pin) & written;
        m_PinValues = uint16_t((m_PinValues & ~written) | bits);
        m_PinsWritten = uint16_t(m_PinsWritten | written);
        // P2-P4 select the keyboard column, P5 ALPHA LOCK.
        m_ReadSelect = ((m_ReadSelect & ~(written >> 2)) | (bits >> 2)) & 15;
    }
    // Every bit 0-31 as it reads now, in interrupt mode (the keyboard, the
    // joysticks and interrupt inputs 1-2) and in clock mode.
    uint32_t InputWord()
    {
        if (m_InputsChanged)
            UpdateColumnWords();
        return m_ColumnWords[m_ReadSelect] | (~m_ActiveLines & 0x6u);
    }
    uint32_t ClockWord() const
    {
        return 0xFFFF0001u | uint32_t(m_ReadRegister & 0x3FFF) << 1 | (m_ActiveCount ? 0x8000u : 0);
    }
    uint8_t Rows(int column, bool alphaLockSelect) const;
    void UpdateColumnWords();
    void AdvanceTimer(uint32_t clocks);
    void RestoreLines();
    void FollowMask(int level);
    void SetMode(bool clockMode);
    bool ClockMode() const { return m_Lines[0].mask != 0; }
    bool TimerRuns() const { return !ClockMode() && m_ClockRegister != 0; }
    void ScheduleTimerCheck();
    void PressKey(int hostKey, int key);
    sJoystick* Joystick(int joystick);

    bool      m_TimerArmed = false;      // expiries signal level 3 (while the timer runs)
    int       m_ReadRegister = 0;        // decrementer latched on entering clock mode
    int       m_Decrementer = 0;
    int       m_ClockRegister = 0;       // 14 bits
    sLine     m_Lines[kInputCount] = {};
    uint16_t  m_PinValues = 0;           // P0-P15 as last written
    uint16_t  m_PinsWritten = 0;         // the pins ever written; the others read back 0xFF in the image
    int       m_ActiveCount = 0;         // interrupt inputs active
    uint32_t  m_ActiveLines = 0;         // bit n: input n is active
    int       m_EnabledActiveCount = 0;  // of those, the enabled ones: they hold processor level 1
    bool      m_RaisedLevel1[16] = {};   // the input was enabled when it became active
    int       m_ElapsedTicks = 0;        // timer ticks since the timer base
    uint32_t  m_TimerBase = 0;           // clock count when the timer's current period began
    // The keyboard column (P2-P4, bits 18-20) in bits 0-2, ALPHA LOCK
    // select (P5, bit 21) in bit 3, as last written.
    uint32_t  m_ReadSelect = 0;
    uint8_t   keyState[TI_KEY_COUNT] = {};   // host keys holding each TI key
    int       hostKeys[kHostKeyCount][2] = {};  // TI keys each host key pressed
    sJoystick m_Joysticks[2] = {};
    // What each column reads (all but interrupt inputs 1-2), without and
    // with ALPHA LOCK selected, by m_ReadSelect; worked out again only
    // after keys or joysticks changed.
    uint32_t  m_ColumnWords[2 * kColumnCount] = {};
    bool      m_InputsChanged = true;

    uint32_t m_LastClock = 0;
    uint32_t m_NextTimerCheck = 0;  // clock count at which AdvanceTimer must run next
};
