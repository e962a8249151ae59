// The host keyboard the front end passes to the core, as the TI keyboard:
// every character typed reaches the TI as the key or combination that gives
// it there (the TI's own legends), a key held on the host is held on the TI
// until it is let go, Shift, Alt and Ctrl are SHIFT, FCTN and CTRL (with Alt
// or Ctrl held, the TI key printed on the host key goes with them), the
// editing keys and arrows are their FCTN combinations, and Caps Lock is the
// ALPHA LOCK latch.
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
    // Nothing held any more; ALPHA LOCK up.
    void Clear();

private:
    void UpdateModifiers(cTMS9901& pic);

    static constexpr int kKeyCodes = 324;  // RETROK_LAST
    bool held[kKeyCodes] = {};
    bool typed[kKeyCodes] = {};    // the key types a character with its own SHIFT or FCTN
    int modifierKeys[3] = {};      // host Shift, Alt and Ctrl keys down
    bool modifierPressed[3] = {};  // SHIFT, FCTN and CTRL held for them
    int typedHeld = 0;
    bool alphaLock = false;
};
