// The host keyboard the front end passes to the core, as the TI keyboard:
// every character typed reaches the TI as the key or combination that gives
// it there (the TI's own legends), a key held on the host is held on the TI
// until it is let go, Shift, Alt and Ctrl are SHIFT, FCTN and CTRL (with Alt
// or Ctrl held, the TI key printed on the host key goes with them), the
// editing keys and arrows are their FCTN combinations, and Caps Lock is the
// ALPHA LOCK latch. A combination goes down in two steps: its SHIFT or FCTN
// (and any change to the modifiers held) first, its key a frame later, and
// the modifiers held come back a frame after its key is let go, so a key
// scan that runs across a frame's end never sees the key with the wrong ones.
#pragma once

#include <cstdint>

class cTMS9901;

class cRetroKeyboard {
public:
    // Host key numbers of the system interface this keyboard presses with:
    // the front end's key codes, below kFirstFreeHostKey.
    static constexpr int kFirstFreeHostKey = 340;

    // One event: `keycode` a RETROK_ code, `character` what it types (UTF-32,
    // 0 for none).
    void KeyEvent(cTMS9901& pic, bool down, unsigned keycode, uint32_t character);
    // After each frame: the presses and modifiers waiting for it.
    void FrameDone(cTMS9901& pic);
    // Nothing held any more; ALPHA LOCK up.
    void Clear();

private:
    // True when a modifier went down or up.
    bool UpdateModifiers(cTMS9901& pic);

    static constexpr int kKeyCodes = 324;  // RETROK_LAST
    bool held[kKeyCodes] = {};
    bool typed[kKeyCodes] = {};    // the key types a character with its own SHIFT or FCTN
    int modifierKeys[3] = {};      // host Shift, Alt and Ctrl keys down
    bool modifierPressed[3] = {};  // SHIFT, FCTN and CTRL held for them
    int typedHeld = 0;
    bool waiting[kKeyCodes] = {};  // a typed key to press after the frame
    uint8_t waitingKey[kKeyCodes] = {};
    bool modifiersDue = false;     // modifiers to bring back after the frame
    bool alphaLock = false;
};
