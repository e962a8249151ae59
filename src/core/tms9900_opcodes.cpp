#include "core/tms9900_opcodes.h"

#include <cctype>
#include <cstring>

int FindOpcode(const char* mnemonic)
{
    char key[5] = {' ', ' ', ' ', ' ', 0};
    for (int i = 0; i < 4 && mnemonic[i] && mnemonic[i] != ' '; ++i)
        key[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mnemonic[i])));
    if (std::strlen(mnemonic) > 4 && mnemonic[4] != ' ')
        return -1;
    for (int i = 0; i < kOpcodeCount; ++i)
        if (std::memcmp(OpcodeTable[i].mnemonic, key, 5) == 0)
            return i;
    return -1;
}
