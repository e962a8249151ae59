#include "chips/ti_keyboard.h"

#include "chips/tms9901.h"

bool TiKeys::operator==(const TiKeys& other) const
{
    if (count != other.count)
        return false;
    for (int k = 0; k < count; ++k)
        if (key[k] != other.key[k])
            return false;
    return true;
}

namespace {

struct CharacterKey {
    char character;
    uint8_t key;
    uint8_t modifier;  // TI_NONE, TI_SHIFT or TI_FCTN
};

constexpr uint8_t NONE = TI_NONE, SHIFT = TI_SHIFT, FCTN = TI_FCTN;

// The TI keyboard's overlay: what each key gives alone, with SHIFT and with
// FCTN. The letters are added below.
constexpr CharacterKey character_keys[] = {
    {' ', TI_SPACE, NONE},  {'\n', TI_ENTER, NONE}, {'\r', TI_ENTER, NONE},
    {',', TI_COMMA, NONE},  {'.', TI_PERIOD, NONE}, {'/', TI_SLASH, NONE},
    {';', TI_SEMICOLON, NONE}, {'=', TI_EQUALS, NONE},
    {'0', TI_0, NONE}, {'1', TI_1, NONE}, {'2', TI_2, NONE}, {'3', TI_3, NONE}, {'4', TI_4, NONE},
    {'5', TI_5, NONE}, {'6', TI_6, NONE}, {'7', TI_7, NONE}, {'8', TI_8, NONE}, {'9', TI_9, NONE},
    {'!', TI_1, SHIFT}, {'@', TI_2, SHIFT}, {'#', TI_3, SHIFT}, {'$', TI_4, SHIFT}, {'%', TI_5, SHIFT},
    {'^', TI_6, SHIFT}, {'&', TI_7, SHIFT}, {'*', TI_8, SHIFT}, {'(', TI_9, SHIFT}, {')', TI_0, SHIFT},
    {'+', TI_EQUALS, SHIFT}, {'-', TI_SLASH, SHIFT}, {':', TI_SEMICOLON, SHIFT},
    {'<', TI_COMMA, SHIFT}, {'>', TI_PERIOD, SHIFT},
    {'\'', TI_O, FCTN}, {'"', TI_P, FCTN}, {'?', TI_I, FCTN}, {'_', TI_U, FCTN},
    {'[', TI_R, FCTN}, {']', TI_T, FCTN}, {'{', TI_F, FCTN}, {'}', TI_G, FCTN},
    {'|', TI_A, FCTN}, {'~', TI_W, FCTN}, {'\\', TI_Z, FCTN}, {'`', TI_C, FCTN},
};

}  // namespace

TiKeys ti_keys_with(uint8_t key, uint8_t modifier)
{
    TiKeys keys{};
    if (modifier == TI_SHIFT || modifier == TI_FCTN)
        keys.key[keys.count++] = modifier;
    keys.key[keys.count++] = key;
    return keys;
}

bool ti_keys_of_character(int character, TiKeys& keys)
{
    if (character >= 'a' && character <= 'z') {
        keys = ti_keys_with(uint8_t(TI_A + (character - 'a')), NONE);
        return true;
    }
    if (character >= 'A' && character <= 'Z') {
        keys = ti_keys_with(uint8_t(TI_A + (character - 'A')), SHIFT);
        return true;
    }
    for (const CharacterKey& k : character_keys) {
        if (k.character == character) {
            keys = ti_keys_with(k.key, k.modifier);
            return true;
        }
    }
    return false;
}
