// Typing into the TI: the character table against the TI keyboard's
// overlay, and the PC keyboard of a desktop read back as a TI program sees
// the keyboard matrix, a poll (a frame) at a time.
#include "mapping/typing.h"

#include <string>

#include "input_fixture.h"

namespace {

// The TI key names of eTIKey order, from ENTER.
const char* const ti_key_names[] = {
    "", "ENTER", "SPACE", ",", ".", "/", ";", "=", "ALPHA", "SHIFT", "CTRL", "FCTN",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
};

std::string names_of(const TiKeys& keys)
{
    std::string text;
    for (int k = 0; k < keys.count; ++k)
        text += std::string(k ? "+" : "") + ti_key_names[keys.key[k]];
    return text;
}

TEST(CharacterTable, EveryPrintableCharacterIsTheKeysOfTheTiOverlay)
{
    // The keys of the TI keyboard alone, with SHIFT and with FCTN, as its
    // overlay shows them.
    const struct {
        char character;
        const char* keys;
    } overlay[] = {
        {' ', "SPACE"},        {'!', "SHIFT+1"},   {'"', "FCTN+P"},    {'#', "SHIFT+3"}, {'$', "SHIFT+4"},
        {'%', "SHIFT+5"},      {'&', "SHIFT+7"},   {'\'', "FCTN+O"},   {'(', "SHIFT+9"}, {')', "SHIFT+0"},
        {'*', "SHIFT+8"},      {'+', "SHIFT+="},   {',', ","},         {'-', "SHIFT+/"}, {'.', "."},
        {'/', "/"},            {':', "SHIFT+;"},   {';', ";"},         {'<', "SHIFT+,"}, {'=', "="},
        {'>', "SHIFT+."},      {'?', "FCTN+I"},    {'@', "SHIFT+2"},   {'[', "FCTN+R"},  {'\\', "FCTN+Z"},
        {']', "FCTN+T"},       {'^', "SHIFT+6"},   {'_', "FCTN+U"},    {'`', "FCTN+C"},  {'{', "FCTN+F"},
        {'|', "FCTN+A"},       {'}', "FCTN+G"},    {'~', "FCTN+W"},    {'\n', "ENTER"},  {'\r', "ENTER"},
    };
    std::string expected[128];
    for (char c = '0'; c <= '9'; ++c)
        expected[int(c)] = std::string(1, c);
    // Small letters are the bare keys, capitals SHIFT with them, whatever
    // ALPHA LOCK does to the bare keys.
    for (char c = 'A'; c <= 'Z'; ++c) {
        expected[int(c)] = "SHIFT+" + std::string(1, c);
        expected[c - 'A' + 'a'] = std::string(1, c);
    }
    for (const auto& o : overlay)
        expected[int(o.character)] = o.keys;

    for (int c = 0; c < 128; ++c) {
        TiKeys keys{};
        const bool typed = ti_keys_of_character(c, keys);
        if (expected[c].empty()) {
            EXPECT_FALSE(typed) << "character " << c;
            continue;
        }
        ASSERT_TRUE(typed) << "character " << c << " '" << char(c) << "'";
        EXPECT_EQ(names_of(keys), expected[c]) << "character '" << char(c) << "'";
    }
    // Not ASCII: no key.
    TiKeys keys{};
    EXPECT_FALSE(ti_keys_of_character(0xE9, keys));
    EXPECT_FALSE(ti_keys_of_character(-1, keys));
}

TEST(CharacterTable, NamedKeysAreTheirFctnCombinations)
{
    const struct {
        SDLKey key;
        const char* keys;
    } named[] = {
        {SDLK_RETURN, "ENTER"},     {SDLK_KP_ENTER, "ENTER"},  {SDLK_BACKSPACE, "FCTN+S"}, {SDLK_LEFT, "FCTN+S"},
        {SDLK_RIGHT, "FCTN+D"},     {SDLK_UP, "FCTN+E"},       {SDLK_DOWN, "FCTN+X"},      {SDLK_DELETE, "FCTN+1"},
        {SDLK_INSERT, "FCTN+2"},    {SDLK_F1, "FCTN+1"},       {SDLK_F2, "FCTN+2"},        {SDLK_F3, "FCTN+3"},
        {SDLK_F4, "FCTN+4"},        {SDLK_F5, "FCTN+5"},       {SDLK_F6, "FCTN+6"},        {SDLK_F7, "FCTN+7"},
        {SDLK_F8, "FCTN+8"},        {SDLK_F9, "FCTN+9"},       {SDLK_F10, "FCTN+0"},
    };
    for (const auto& n : named) {
        TiKeys keys{};
        ASSERT_TRUE(ti_keys_of_named_key(n.key, keys)) << SDL_GetKeyName(n.key);
        EXPECT_EQ(names_of(keys), n.keys) << SDL_GetKeyName(n.key);
    }
    // Keys the TI keyboard leaves to the handheld's buttons, and a letter.
    for (SDLKey key : {SDLK_ESCAPE, SDLK_F11, SDLK_F12, SDLK_a, SDLK_TAB}) {
        TiKeys keys{};
        EXPECT_FALSE(ti_keys_of_named_key(key, keys)) << SDL_GetKeyName(key);
    }
}

// Every TI key by keyboard column (0-5) and row, as the matrix reads.
const uint8_t matrix[6][8] = {
    {TI_EQUALS, TI_SPACE, TI_ENTER, TI_NONE, TI_FCTN, TI_SHIFT, TI_CTRL, TI_NONE},
    {TI_PERIOD, TI_L, TI_O, TI_9, TI_2, TI_S, TI_W, TI_X},
    {TI_COMMA, TI_K, TI_I, TI_8, TI_3, TI_D, TI_E, TI_C},
    {TI_M, TI_J, TI_U, TI_7, TI_4, TI_F, TI_R, TI_V},
    {TI_N, TI_H, TI_Y, TI_6, TI_5, TI_G, TI_T, TI_B},
    {TI_SLASH, TI_SEMICOLON, TI_P, TI_0, TI_1, TI_A, TI_Q, TI_Z},
};

class DesktopTyping : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        if (!host_has_pc_keyboard())
            GTEST_SKIP() << "the handheld's keys are its buttons";
        typing_use_desktop_keyboard();
        input_hooks.open_main_menu = [] { ++menus_opened; };
        menus_opened = 0;
    }

    // A desktop key event: its key and, for a press, the character it types.
    static void key(SDLKey sym, bool down, Uint16 character = 0)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.unicode = down ? character : 0;
        SDL_PushEvent(&e);
    }
    static void tap(SDLKey sym, Uint16 character)
    {
        key(sym, true, character);
        key(sym, false);
    }

    // The TI keys held, in matrix order ("SHIFT+8"); "" for none.
    std::string held() const
    {
        std::string text;
        for (int column = 0; column < 6; ++column) {
            const int rows = column_rows(column);
            for (int row = 0; row < 8; ++row)
                if (rows & (1 << row))
                    text += std::string(text.empty() ? "" : "+") + ti_key_names[matrix[column][row]];
        }
        return text;
    }
    // ALPHA LOCK as a program reads it: row 4 with CRU bit 21 low.
    bool alpha_lock_down() const
    {
        console->WriteCRUBits(18, 4, 0);
        return !(console->ReadCRUBits(3, 8) & 0x10);
    }

    // What the TI holds at each of `n` polls, "|" between them.
    std::string polls_held(int n)
    {
        std::string text;
        for (int i = 0; i < n; ++i) {
            input_poll();
            text += (i ? "|" : "") + held();
        }
        return text;
    }

    static int menus_opened;
};

int DesktopTyping::menus_opened = 0;

TEST_F(DesktopTyping, AKeyHeldIsHeldAndQuickKeysAreTypedInTurn)
{
    // Held for ten polls, past the three a character is held: the TI holds
    // it until it is let go. The PC's key repeat types nothing more.
    key(SDLK_a, true, 'a');
    EXPECT_EQ(polls_held(5), "A|A|A|A|A");
    key(SDLK_a, true, 'a');
    EXPECT_EQ(polls_held(5), "A|A|A|A|A");
    key(SDLK_a, false);
    EXPECT_EQ(polls_held(4), "|||");

    // Two keys, each let go before the TI could read it: both are typed,
    // one after the other with every key up between, the doubled letter
    // twice. A capital's SHIFT goes down a frame before its key.
    tap(SDLK_b, 'b');
    tap(SDLK_b, 'B');
    tap(SDLK_b, 'b');
    EXPECT_EQ(polls_held(20), "B|B|B||||SHIFT|SHIFT+B|SHIFT+B|SHIFT+B||||B|B|B||||");
}

TEST_F(DesktopTyping, ModifiersGiveWayToTheCharacterTyped)
{
    // Shift alone is SHIFT, for programs that read it; '"' with Shift held
    // is FCTN+P on the TI, without SHIFT, which is back once it is typed.
    key(SDLK_LSHIFT, true);
    EXPECT_EQ(polls_held(1), "SHIFT");
    tap(SDLK_QUOTE, '"');
    EXPECT_EQ(polls_held(9), "FCTN|FCTN+P|FCTN+P|FCTN+P|SHIFT|SHIFT|SHIFT|SHIFT|SHIFT");
    key(SDLK_LSHIFT, false);
    EXPECT_EQ(polls_held(1), "");

    // With Ctrl or Alt the key printed on the PC key goes with CTRL or FCTN
    // (FCTN+4 is CLEAR), whatever character the PC makes of it.
    key(SDLK_LALT, true);
    tap(SDLK_4, '4');
    key(SDLK_LALT, false);
    EXPECT_EQ(polls_held(5), "FCTN|FCTN+4|FCTN+4|FCTN+4|");
    polls_held(3);
    key(SDLK_LCTRL, true);
    key(SDLK_LSHIFT, true);
    tap(SDLK_c, 3);
    key(SDLK_LSHIFT, false);
    key(SDLK_LCTRL, false);
    EXPECT_EQ(polls_held(3), "SHIFT+CTRL|SHIFT+CTRL+C|SHIFT+CTRL+C");
    polls_held(5);
    // All three held: a character has three keys at most, SHIFT gives way.
    key(SDLK_LCTRL, true);
    key(SDLK_LALT, true);
    key(SDLK_LSHIFT, true);
    tap(SDLK_x, 0);
    key(SDLK_LSHIFT, false);
    key(SDLK_LALT, false);
    key(SDLK_LCTRL, false);
    EXPECT_EQ(polls_held(3), "FCTN+CTRL|FCTN+CTRL+X|FCTN+CTRL+X");
    polls_held(5);

    // Backspace and the arrows are FCTN+S, D, E, X; F9 is BACK.
    tap(SDLK_BACKSPACE, 8);
    tap(SDLK_UP, 0);
    tap(SDLK_F9, 0);
    EXPECT_EQ(polls_held(21), "FCTN|FCTN+S|FCTN+S|FCTN+S||||FCTN|FCTN+E|FCTN+E|FCTN+E||||FCTN|FCTN+9|FCTN+9|FCTN+9|||");
}

TEST_F(DesktopTyping, CapsLockLatchesAlphaLock)
{
    EXPECT_FALSE(alpha_lock_down());
    // SDL reports the lock key going on as a press and going off as a
    // release: each is a press of the TI's latching key.
    key(SDLK_CAPSLOCK, true);
    polls_held(1);
    EXPECT_TRUE(alpha_lock_down());
    polls_held(10);
    EXPECT_TRUE(alpha_lock_down());
    // The main menu lets go of every key, but not of the latch.
    key(SDLK_ESCAPE, true);
    polls_held(2);
    EXPECT_EQ(menus_opened, 1);
    key(SDLK_ESCAPE, false);
    polls_held(2);
    EXPECT_TRUE(alpha_lock_down());
    key(SDLK_CAPSLOCK, false);
    polls_held(1);
    EXPECT_FALSE(alpha_lock_down());
    polls_held(10);
    EXPECT_FALSE(alpha_lock_down());
}

TEST_F(DesktopTyping, MenuKeysJoystickInputsAndButtonMode)
{
    key(SDLK_F12, true);
    polls_held(2);
    key(SDLK_F12, false);
    polls_held(2);
    EXPECT_EQ(menus_opened, 1);

    // Joystick 1 on the keypad, 5 firing.
    key(SDLK_KP8, true);
    key(SDLK_KP5, true);
    polls_held(1);
    EXPECT_EQ(joystick(), JOY_UP_BIT | JOY_FIRE_BIT);
    key(SDLK_KP8, false);
    key(SDLK_KP5, false);
    polls_held(1);
    EXPECT_EQ(joystick(), 0);

    // The first game controller too: stick or hat, any button firing; the
    // second is not joystick 1.
    auto controller = [](Uint8 type, Uint8 which, Uint8 number, int value) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_JOYAXISMOTION) {
            e.jaxis.type = type, e.jaxis.which = which, e.jaxis.axis = number;
            e.jaxis.value = Sint16(value);
        } else if (type == SDL_JOYHATMOTION) {
            e.jhat.type = type, e.jhat.which = which, e.jhat.hat = number, e.jhat.value = Uint8(value);
        } else {
            e.jbutton.type = type, e.jbutton.which = which, e.jbutton.button = number;
        }
        SDL_PushEvent(&e);
    };
    controller(SDL_JOYAXISMOTION, 0, 1, -32768);
    controller(SDL_JOYHATMOTION, 0, 0, SDL_HAT_RIGHT);
    controller(SDL_JOYBUTTONDOWN, 0, 3, 0);
    controller(SDL_JOYAXISMOTION, 1, 0, -32768);
    polls_held(1);
    EXPECT_EQ(joystick(), JOY_UP_BIT | JOY_RIGHT_BIT | JOY_FIRE_BIT);
    controller(SDL_JOYAXISMOTION, 0, 1, -2000);  // near the middle
    controller(SDL_JOYHATMOTION, 0, 0, SDL_HAT_CENTERED);
    controller(SDL_JOYBUTTONUP, 0, 3, 0);
    polls_held(1);
    EXPECT_EQ(joystick(), 0);

    // In button mode Space is the button X, ENTER in the default mapping;
    // F11 toggles it back.
    tap(SDLK_F11, 0);
    polls_held(1);
    EXPECT_TRUE(typing_button_mode());
    push_button(B_X, true);
    polls_held(2);
    EXPECT_EQ(held(), "ENTER");
    push_button(B_X, false);
    polls_held(3);
    EXPECT_EQ(held(), "");
    tap(SDLK_F11, 0);
    polls_held(1);
    EXPECT_FALSE(typing_button_mode());
    tap(SDLK_SPACE, ' ');
    EXPECT_EQ(polls_held(1), "SPACE");
}

}  // namespace
