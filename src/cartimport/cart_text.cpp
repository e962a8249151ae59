#include "cart_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// Digits of one radix only, at most five, no sign or space.
bool ParseDigits(const std::string& digits, int radix, long* value)
{
    if (digits.empty() || digits.size() > 5)
        return false;
    for (char c : digits)
        if (!(radix == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    *value = std::strtol(digits.c_str(), nullptr, radix);
    return true;
}

bool ParseHex(const std::string& text, long* value)
{
    if (text.size() > 1 && text[0] == '>')
        return ParseDigits(text.substr(1), 16, value);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseDigits(text.substr(2), 16, value);
    return false;
}

}  // namespace

std::string HexAddress(int address)
{
    char text[8];
    snprintf(text, sizeof text, ">%04X", unsigned(address) & 0xFFFFu);
    return text;
}

std::string GroupedNumber(size_t value)
{
    std::string digits = std::to_string(value);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

bool ParseAddress(const std::string& text, int* address)
{
    long value;
    if (!ParseHex(text, &value) && !ParseDigits(text, 10, &value))
        return false;
    if (value > 0xFFFF)
        return false;
    *address = int(value);
    return true;
}

bool ParsePage(const std::string& text, int* page)
{
    long value;
    if (ParseHex(text, &value)) {
        if (value > 0xFFFF || value % 0x1000 != 0)
            return false;
        *page = int(value / 0x1000);
        return true;
    }
    if (!ParseDigits(text, 10, &value) || value > 15)
        return false;
    *page = int(value);
    return true;
}
