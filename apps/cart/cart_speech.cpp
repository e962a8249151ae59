#include "cart_speech.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/safe_file.h"

namespace {

constexpr size_t kChipSize = 0x4000;
constexpr uint8_t kSignature = 0xAA;

uint8_t ReverseBits(uint8_t value)
{
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (value & (1 << bit))
            reversed |= uint8_t(0x80 >> bit);
    return reversed;
}

}  // namespace

bool BuildSpeechRom(const std::string& first, const std::string& second, CartBytes* rom, std::string* error)
{
    rom->clear();
    for (const std::string& path : {first, second}) {
        CartBytes chip;
        if (!ReadDump(path, &chip, error))
            return false;
        if (chip.size() != kChipSize) {
            *error = path + ": " + SizeText(chip.size()) + "; each speech ROM chip is 16 KiB";
            return false;
        }
        for (uint8_t byte : chip)
            rom->push_back(ReverseBits(byte));
    }
    if ((*rom)[0] != kSignature) {
        char found[8];
        std::snprintf(found, sizeof found, ">%02X", (*rom)[0]);
        *error = first + ": not the first speech ROM chip (the joined ROM starts with " + found + ", not >AA)";
        rom->clear();
        return false;
    }
    return true;
}

bool SaveSpeechRom(const CartBytes& rom, const std::string& path, std::string* error)
{
    errno = 0;
    cSafeFile out;
    bool saved = out.Open(path.c_str()) && std::fwrite(rom.data(), 1, rom.size(), out.File()) == rom.size() &&
                 out.Commit();
    if (!saved) {
        int cause = errno;
        *error = path + ": cannot write the speech ROM" + (cause ? std::string(": ") + std::strerror(cause) : "");
        return false;
    }
    return true;
}
