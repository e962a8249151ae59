#include "cart_console.h"

#include "cart_text.h"

namespace {

constexpr size_t kConsoleRomSize = 0x2000;
constexpr size_t kRomHalfSize = kConsoleRomSize / 2;
constexpr int kConsoleGroms = 3;
constexpr int kScratchpadPage = 8;
constexpr int kExpansionPages[] = {2, 3, 10, 11, 12, 13, 14, 15};

bool ReadSized(const std::string& path, size_t size, const std::string& why, CartBytes* data,
               std::string* error)
{
    if (!ReadDump(path, data, error))
        return false;
    if (data->size() == size)
        return true;
    *error = path + ": " + SizeText(data->size()) + "; " + why;
    return false;
}

}  // namespace

bool BuildConsole(const sConsoleDumps& dumps, cCartBuilder* builder, std::string* error)
{
    bool whole = !dumps.rom.empty();
    bool anyHalf = !dumps.romHigh.empty() || !dumps.romLow.empty();
    bool bothHalves = !dumps.romHigh.empty() && !dumps.romLow.empty();
    if (whole ? anyHalf : !bothHalves) {
        *error = "the console ROM is one 8 KiB file (--rom) or the two halves of a split dump (--rom-hb and --rom-lb)";
        return false;
    }
    if (dumps.groms.size() != 1 && dumps.groms.size() != size_t(kConsoleGroms)) {
        *error = "the console GROMs are one 24 KiB file or three files, GROMs 0, 1 and 2 (--grom each)";
        return false;
    }

    sCartPiece rom;
    if (!dumps.rom.empty()) {
        rom.source = dumps.rom;
        if (!ReadSized(dumps.rom, kConsoleRomSize,
                       "the console ROM is 8 KiB (the two 4 KiB halves of a split dump go to --rom-hb and --rom-lb)",
                       &rom.data, error))
            return false;
    } else {
        // A split dump: one chip holds the high (even) byte of every word,
        // the other the low (odd) byte.
        CartBytes high, low;
        const std::string why = "each half of a split console ROM is 4 KiB";
        if (!ReadSized(dumps.romHigh, kRomHalfSize, why, &high, error) ||
            !ReadSized(dumps.romLow, kRomHalfSize, why, &low, error))
            return false;
        rom.source = dumps.romHigh;
        rom.data.resize(kConsoleRomSize);
        for (size_t i = 0; i < kRomHalfSize; ++i) {
            rom.data[2 * i] = high[i];
            rom.data[2 * i + 1] = low[i];
        }
    }
    if (!builder->AddRom(0x0000, {rom}, error))
        return false;

    if (dumps.groms.size() == 1) {
        sCartPiece grom{dumps.groms[0], {}};
        if (!ReadSized(grom.source, kConsoleGroms * size_t(kGromBankSize),
                       "the console GROMs 0-2 are 24 KiB together (three GROM dumps can be given as three --grom files)",
                       &grom.data, error) ||
            !builder->AddGrom(0x0000, grom, error))
            return false;
    } else {
        for (size_t g = 0; g < dumps.groms.size(); ++g) {
            sCartPiece grom{dumps.groms[g], {}};
            if (!ReadDump(grom.source, &grom.data, error))
                return false;
            if (grom.data.size() > size_t(kGromBankSize)) {
                *error = grom.source + ": " + SizeText(grom.data.size()) + "; GROM " + std::to_string(g) +
                         " holds at most 8 KiB";
                return false;
            }
            if (!builder->AddGrom(int(g) * kGromBankSize, grom, error))
                return false;
        }
    }

    if (!builder->AddRam(kScratchpadPage, BANK_RAM, "the scratchpad", error))
        return false;
    if (dumps.expansion)
        for (int page : kExpansionPages)
            if (!builder->AddRam(page, BANK_RAM, "the memory expansion", error))
                return false;
    return true;
}
