#include "chips/tms9901.h"

#include <cstring>


namespace {

constexpr int kTimerLevel = 3;

// One timer tick every 64 processor clocks. The timer base is never more
// than a period (2^14 ticks) behind, so the 32-bit clock difference from it
// cannot wrap; an image's tick count is at most 2^26 (as images hold it).
constexpr int kTickShift = 6;
constexpr uint32_t kTickMask = 0x03FFFFFF;

// While the timer does not run nothing is due; AdvanceTimer still comes by
// once in a while, because the inline check compares as a signed distance.
constexpr uint32_t kIdleRecheck = 0x40000000;

// TI key at each row (CRU bits 3-10) and column (0-5) of the keyboard.
const uint8_t kKeyMatrix[8][6] = {
    {TI_EQUALS, TI_PERIOD, TI_COMMA, TI_M, TI_N, TI_SLASH},
    {TI_SPACE, TI_L, TI_K, TI_J, TI_H, TI_SEMICOLON},
    {TI_ENTER, TI_O, TI_I, TI_U, TI_Y, TI_P},
    {TI_NONE, TI_9, TI_8, TI_7, TI_6, TI_0},
    {TI_FCTN, TI_2, TI_3, TI_4, TI_5, TI_1},
    {TI_SHIFT, TI_S, TI_D, TI_F, TI_G, TI_A},
    {TI_CTRL, TI_W, TI_E, TI_R, TI_T, TI_Q},
    {TI_NONE, TI_X, TI_C, TI_V, TI_B, TI_Z},
};

}  // namespace

cTMS9901::cTMS9901(iInterruptLine* processor) : m_Processor(processor)
{
    m_CRUBase = 0;
    ScheduleTimerCheck();
}

cTMS9901::~cTMS9901() = default;

// ---------------------------------------------------------------------------
// State block (little-endian): mode, timer armed, read register, decrementer,
// clock register (16 bits each), the 32 lines' state and mask, elapsed ticks,
// timer base, last clock (32 bits each; the clock counts are the processor's,
// which the image keeps too), ALPHA LOCK select, keyboard column. What the
// counts of active inputs follow from is recomputed; held keys and joysticks
// belong to the host and stay as they are.

void cTMS9901::sImage::Serialize(cStateArchive& archive)
{
    archive.Byte(mode);
    archive.Byte(timerArmed);
    archive.Word(readRegister);
    archive.Word(decrementer);
    archive.Word(clockRegister);
    for (sLine& line : lines) {
        archive.Byte(line.state);
        archive.Byte(line.mask);
    }
    archive.Long(elapsedTicks);
    archive.Long(timerBase);
    archive.Long(lastClock);
    archive.Byte(selectAlphaLock);
    archive.Byte(selectColumn);
}

bool cTMS9901::sImage::Valid() const
{
    if (mode > 1 || timerArmed > 1 || readRegister > 0x3FFF || decrementer > 0x3FFF || clockRegister > 0x3FFF)
        return false;
    for (int i = 1; i < kLineCount; ++i) {
        const uint8_t state = lines[i].state, mask = lines[i].mask;
        const bool input = i < kInputCount;
        if ((input && state != 0 && state != 0xFF) || (!input && state != 0) ||
            (mask > 1 && !(mask == 0xFF && !input)))
            return false;
    }
    if (lines[0].state != 0 || lines[0].mask != mode)
        return false;
    return elapsedTicks <= kTickMask && selectAlphaLock <= 1 && selectColumn <= 7;
}

bool cTMS9901::SaveImage(FILE* file)
{
    // The block holds the count as it is now, not as it was last worked out.
    if (TimerRuns())
        AdvanceTimer(m_LastClock);
    sImage image;
    image.mode = m_Lines[0].mask;
    image.timerArmed = m_TimerArmed;
    image.readRegister = m_ReadRegister;
    image.decrementer = m_Decrementer;
    image.clockRegister = m_ClockRegister;
    for (int i = 0; i < kInputCount; ++i)
        image.lines[i] = m_Lines[i];
    for (int pin = 0; pin < kLineCount - kInputCount; ++pin)
        image.lines[kInputCount + pin] = {0, m_PinsWritten >> pin & 1 ? uint8_t(m_PinValues >> pin & 1) : uint8_t(0xFF)};
    image.elapsedTicks = uint32_t(m_ElapsedTicks);
    image.timerBase = m_TimerBase;
    image.lastClock = m_LastClock;
    image.selectAlphaLock = int(m_ReadSelect >> 3);
    image.selectColumn = int(m_ReadSelect & 7);
    cStateArchive archive;
    image.Serialize(archive);
    return std::fwrite(archive.Data().data(), 1, archive.Data().size(), file) == archive.Data().size();
}

bool cTMS9901::CanLoadImage(const uint8_t* block, size_t size) const
{
    sImage image;
    return size == 0 || ReadStateBlock(block, size, kImageSize, &image);
}

bool cTMS9901::LoadImage(FILE* file)
{
    uint8_t block[kImageSize];
    sImage image;
    if (std::fread(block, 1, sizeof block, file) != sizeof block || !ReadStateBlock(block, sizeof block, kImageSize, &image))
        return true;  // no block: the state stays as it was
    m_TimerArmed = image.timerArmed != 0;
    m_ReadRegister = image.readRegister;
    m_Decrementer = image.decrementer;
    m_ClockRegister = image.clockRegister;
    for (int i = 0; i < kInputCount; ++i)
        m_Lines[i] = image.lines[i];
    m_PinValues = m_PinsWritten = 0;
    for (int pin = 0; pin < kLineCount - kInputCount; ++pin) {
        const uint8_t value = image.lines[kInputCount + pin].mask;
        if (value != 0xFF) {
            m_PinsWritten = uint16_t(m_PinsWritten | 1u << pin);
            m_PinValues = uint16_t(m_PinValues | (value & 1u) << pin);
        }
    }
    m_Lines[0].mask = uint8_t(image.mode);
    m_ElapsedTicks = int(image.elapsedTicks);
    m_TimerBase = image.timerBase;
    m_LastClock = image.lastClock;
    m_ReadSelect = (image.selectAlphaLock != 0 ? 8u : 0u) | uint32_t(image.selectColumn);
    // The timer runs freely; an image from before (whose timer may have
    // expired once and stopped, its base at its start) goes on from the
    // period it is in, without an expiry of the past.
    if (TimerRuns()) {
        m_TimerArmed = true;
        const uint32_t ticks = (m_LastClock - m_TimerBase) >> kTickShift, period = uint32_t(m_ClockRegister);
        m_TimerBase += (ticks / period * period) << kTickShift;
    }
    RestoreLines();
    ScheduleTimerCheck();
    return true;
}

// The counts of active inputs and which of them hold processor level 1, from
// the lines' states and masks; the processor's level follows.
void cTMS9901::RestoreLines()
{
    m_ActiveCount = 0;
    m_EnabledActiveCount = 0;
    m_ActiveLines = 0;
    for (int level = 1; level < 16; ++level) {
        bool active = m_Lines[level].state != 0;
        m_ActiveLines |= uint32_t(active) << level;
        m_RaisedLevel1[level] = active && m_Lines[level].mask == 1;
        m_ActiveCount += active;
        m_EnabledActiveCount += m_RaisedLevel1[level];
    }
    FollowInputs();
}

// ---------------------------------------------------------------------------
// CRU bits

void cTMS9901::WriteBitByBit(int bit, int count, int value)
{
    for (int i = 0; i < count; ++i)
        WriteBit(bit + i, (value >> i) & 1);
}

void cTMS9901::WriteBit(int bit, int value)
{
    if (bit < 0 || bit >= kLineCount)
        return;  // bits 32-127 of the slot are not connected
    bool on = value != 0;

    if (bit == 0) {
        SetMode(on);
        return;
    }
    if (ClockMode()) {
        // Bits 1-14 are the clock register; the frozen count follows it.
        if (bit <= 14) {
            int mask = 1 << (bit - 1);
            m_ClockRegister = on ? (m_ClockRegister | mask) : (m_ClockRegister & ~mask);
            m_Decrementer = m_ClockRegister;
        }
        return;
    }
    // A write to the timer's mask bit, either value, also acknowledges the
    // timer's interrupt; with the request held while it is active, a
    // service routine could not leave otherwise.
    if (bit >= kFirstPin) {
        WritePins(bit - kFirstPin, 1, on);
        return;
    }
    if (bit == kTimerLevel)
        ClearInterrupt(kTimerLevel);
    m_Lines[bit].mask = uint8_t(on);
    FollowMask(bit);
}

void cTMS9901::SetMode(bool clockMode)
{
    // The count is worked out when it is latched; between expiries nothing
    // keeps it up to date.
    if (clockMode && TimerRuns())
        AdvanceTimer(m_LastClock);
    const bool wasClockMode = ClockMode();
    m_Lines[0].mask = uint8_t(clockMode);
    if (clockMode) {
        m_ReadRegister = m_Decrementer;
    } else if (wasClockMode) {
        // Back from clock mode the timer starts again from its clock
        // register and withdraws its last expiry; once in interrupt mode a
        // write of the same mode changes nothing, so the timer runs on.
        ClearInterrupt(kTimerLevel);
        m_TimerArmed = m_ClockRegister != 0;
        m_Decrementer = m_ClockRegister != 0 ? m_ClockRegister - 1 : 0;
        m_TimerBase = m_LastClock;
        m_ElapsedTicks = 0;
    }
    ScheduleTimerCheck();
}

// Rows 3-10 of a column as bits 0-7, 1 where nothing is held. Unless
// selected away, ALPHA LOCK reads on row 7 (bit 4) of every column.
uint8_t cTMS9901::Rows(int column, bool alphaLockSelect) const
{
    uint32_t rows = 0xFF;
    if (column >= 6) {
        const sJoystick& joy = m_Joysticks[column - 6];
        rows &= ~((joy.fire ? 0x01u : 0) | (joy.x < 0 ? 0x02u : 0) | (joy.x > 0 ? 0x04u : 0) |
                  (joy.y < 0 ? 0x08u : 0) | (joy.y > 0 ? 0x10u : 0));
    } else {
        for (int row = 0; row < 8; ++row) {
            uint8_t key = kKeyMatrix[row][column];
            if (key != TI_NONE && keyState[key])
                rows &= ~(1u << row);
        }
    }
    if (!alphaLockSelect)
        rows = (rows & ~0x10u) | (keyState[TI_ALPHA] ? 0 : 0x10u);
    return uint8_t(rows);
}

// The interrupt-mode inputs of every column but interrupt inputs 1-2 (0
// here): bit 0 reads 0, bits 3-10 the rows, 28-31 rows 10-7 again (P7-P15
// double as interrupt inputs 15-7, and 38 - bit is the input a pin reads),
// and the rest 1.
void cTMS9901::UpdateColumnWords()
{
    constexpr uint32_t kOnes = ~(1u | 0x6u | 0xFFu << 3 | 0xFu << 28);
    for (int select = 0; select < 2 * kColumnCount; ++select) {
        uint32_t rows = Rows(select & 7, select >= kColumnCount);
        uint32_t word = kOnes | rows << 3;
        for (int bit = 28; bit < kLineCount; ++bit)
            word |= ((rows >> (38 - bit - 3)) & 1) << bit;
        m_ColumnWords[select] = word;
    }
    m_InputsChanged = false;
}

// ---------------------------------------------------------------------------
// Interrupt inputs

void cTMS9901::SignalInterrupt(int level)
{
    if (level < 1 || level > 15)
        return;
    sLine& line = m_Lines[level];
    if (line.state)
        return;
    line.state = 0xFF;
    ++m_ActiveCount;
    m_ActiveLines |= 1u << level;
    if (line.mask == 1) {
        m_RaisedLevel1[level] = true;
        ++m_EnabledActiveCount;
        RaiseProcessorLevel1();
    }
}

// The interrupt output is the OR of the enabled active inputs, so enabling
// an input that is already active interrupts at once, and disabling one
// withdraws it. (Otherwise a program that enables the video interrupt after
// a frame has begun waits for ever: nobody acknowledges that frame.)
void cTMS9901::FollowMask(int level)
{
    sLine& line = m_Lines[level];
    if (!line.state)
        return;
    if (line.mask == 1 && !m_RaisedLevel1[level]) {
        m_RaisedLevel1[level] = true;
        ++m_EnabledActiveCount;
        RaiseProcessorLevel1();
    } else if (line.mask != 1 && m_RaisedLevel1[level]) {
        m_RaisedLevel1[level] = false;
        --m_EnabledActiveCount;
        FollowInputs();
    }
}

// An input is withdrawn from processor level 1 only if it raised it, so a
// mask changed while the input was active does not unbalance the count.
void cTMS9901::ClearInterrupt(int level)
{
    if (level < 1 || level > 15)
        return;
    sLine& line = m_Lines[level];
    if (!line.state)
        return;
    line.state = 0;
    --m_ActiveCount;
    m_ActiveLines &= ~(1u << level);
    if (m_RaisedLevel1[level]) {
        m_RaisedLevel1[level] = false;
        --m_EnabledActiveCount;
        FollowInputs();
    }
}

// The processor consumes its level-1 request when it takes it, but the
// chip's output is a level: while an enabled input stays active (the other
// of two that were pending, or one the service routine left alone) the
// request stands, and is taken again once the processor's mask allows.
void cTMS9901::InterruptTaken()
{
    if (m_EnabledActiveCount)
        RaiseProcessorLevel1();
}

// ---------------------------------------------------------------------------
// Interval timer

// The count changes every tick, but it matters only when it is latched or
// when it reaches zero: the decrementer counts from clock register - 1 down
// to 0 in ticks of 64 cycles, and at the tick after 0 it reloads and
// interrupts, again and again (a period of clock register ticks). The timer
// base is where the current period began, so the count is a division away and
// the next expiry is one period on; before that UpdateTimer changes nothing
// but the last clock.
void cTMS9901::ScheduleTimerCheck()
{
    if (TimerRuns() && m_TimerArmed)
        m_NextTimerCheck = m_TimerBase + (uint32_t(m_ClockRegister) << kTickShift);
    else
        m_NextTimerCheck = m_LastClock + kIdleRecheck;
}

void cTMS9901::AdvanceTimer(uint32_t clocks)
{
    m_LastClock = clocks;
    if (!TimerRuns()) {
        ScheduleTimerCheck();
        return;
    }
    const uint32_t period = uint32_t(m_ClockRegister);
    uint32_t ticks = (clocks - m_TimerBase) >> kTickShift;
    if (ticks >= period) {
        // One or more expiries since the period began: the request is one.
        const uint32_t periods = ticks / period;
        m_TimerBase += (periods * period) << kTickShift;
        ticks -= periods * period;
        if (m_TimerArmed)
            SignalInterrupt(kTimerLevel);
    }
    m_ElapsedTicks = int(ticks);
    m_Decrementer = int(period - 1 - ticks);
    ScheduleTimerCheck();
}

// ---------------------------------------------------------------------------
// Keys and joysticks

void cTMS9901::PressKey(int hostKey, int key)
{
    if (key <= TI_NONE || key >= TI_KEY_COUNT)
        return;
    int* slots = hostKeys[hostKey];
    int slot = 0;
    if (slots[0] == key)
        return;
    if (slots[0] != TI_NONE) {
        if (slots[1] != TI_NONE)
            return;  // both slots taken (possibly by this key)
        slot = 1;
    }
    ++keyState[key];
    slots[slot] = key;
    m_InputsChanged = true;
}

void cTMS9901::VKeyDown(int hostKey, int key)
{
    if (hostKey < 0 || hostKey >= kHostKeyCount)
        return;
    PressKey(hostKey, key);
}

void cTMS9901::VKeysDown(int hostKey, int key1, int key2)
{
    if (hostKey < 0 || hostKey >= kHostKeyCount)
        return;
    PressKey(hostKey, key1);
    PressKey(hostKey, key2);
}

void cTMS9901::VKeyUp(int hostKey)
{
    if (hostKey < 0 || hostKey >= kHostKeyCount)
        return;
    for (int& key : hostKeys[hostKey]) {
        if (key != TI_NONE) {
            if (keyState[key] > 0)
                --keyState[key];
            key = TI_NONE;
            m_InputsChanged = true;
        }
    }
}

cTMS9901::sJoystick* cTMS9901::Joystick(int joystick)
{
    return joystick == 1 || joystick == 2 ? &m_Joysticks[joystick - 1] : nullptr;
}

void cTMS9901::SetJoystickButton(int joystick, bool pressed)
{
    if (sJoystick* joy = Joystick(joystick)) {
        joy->fire = pressed ? 1 : 0;
        m_InputsChanged = true;
    }
}

void cTMS9901::SetJoystickX(int joystick, int x)
{
    if (sJoystick* joy = Joystick(joystick)) {
        joy->x = x;
        m_InputsChanged = true;
    }
}

void cTMS9901::SetJoystickY(int joystick, int y)
{
    if (sJoystick* joy = Joystick(joystick)) {
        joy->y = y;
        m_InputsChanged = true;
    }
}

void cTMS9901::ResetInputs()
{
    std::memset(keyState, 0, sizeof keyState);
    std::memset(hostKeys, 0, sizeof hostKeys);
    for (sJoystick& joy : m_Joysticks)
        joy = sJoystick{};
    m_InputsChanged = true;
}
