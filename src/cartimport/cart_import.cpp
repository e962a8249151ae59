#include "cart_import.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

#include "cart_text.h"

namespace {

constexpr size_t kMaxCartridgeGrom = 5 * size_t(kGromBankSize);  // GROMs 3-7

enum class eRole { Rom, SecondBank, Grom, Paged, PagedInverted, Archive, Unknown };

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The role a file's name gives it, and the name without role and extension.
eRole RoleOf(const std::string& path, std::string* name)
{
    std::string base = BaseName(path);
    std::string lower = Lower(base);
    auto endsWith = [&](const char* tail) {
        size_t n = strlen(tail);
        return lower.size() >= n && lower.compare(lower.size() - n, n, tail) == 0;
    };
    if (endsWith(".rpk")) {
        *name = base.substr(0, base.size() - 4);
        return eRole::Archive;
    }
    if (!endsWith(".bin") || lower.size() < 5) {
        *name = base;
        return eRole::Unknown;
    }
    *name = base.substr(0, base.size() - 5);
    if (name->empty())  // "c.bin": the letter is all the name there is
        *name = base.substr(0, base.size() - 4);
    switch (lower[lower.size() - 5]) {
    case 'c': return eRole::Rom;
    case 'd': return eRole::SecondBank;
    case 'g': return eRole::Grom;
    case '8': return eRole::Paged;
    case '9': return eRole::PagedInverted;
    default:
        // A dump named without a role letter is, as a rule, the cartridge's
        // ROM (banks of 8 KiB when it is larger), as NAMEC.bin would be.
        *name = base.substr(0, base.size() - 4);
        return eRole::Rom;
    }
}

// A bank-switched ROM: 8 KiB banks in file order, or reversed for a board
// whose write to >6000 selects the file's last bank. A ROM that fits one
// bank stays as it is, so a 4 KiB ROM fills page 6 only. latch names the
// board whose bank latch holds fewer than the machine's 4,096 banks.
bool PagedBanks(const sCartPiece& rom, bool inverted, int maxBanks, const std::string& latch,
                std::vector<sCartPiece>* banks, std::string* error)
{
    banks->clear();
    if (rom.data.size() <= kCartPairSize) {
        banks->push_back(rom);
        return true;
    }
    std::vector<CartBytes> split = SplitBanks(rom.data, kCartPairSize);
    int limit = std::min(maxBanks, kMaxBanks);
    if (split.size() > size_t(limit)) {
        *error = rom.source + ": " + SizeText(rom.data.size()) + " make " + std::to_string(split.size()) +
                 " banks of 8 KiB; " + (limit < kMaxBanks ? "a " + latch + " board" : std::string("the machine")) +
                 " switches at most " + std::to_string(limit) + " banks (" + SizeText(limit * kCartPairSize) +
                 ") at >6000";
        return false;
    }
    for (CartBytes& bank : split)
        banks->push_back(sCartPiece{rom.source, std::move(bank)});
    if (inverted)
        std::reverse(banks->begin(), banks->end());
    return true;
}

// One 8 KiB bank of a two-bank cartridge.
bool CheckBank(const sCartPiece& bank, const std::string& what, std::string* error)
{
    if (bank.data.size() <= kCartPairSize)
        return true;
    *error = bank.source + ": " + SizeText(bank.data.size()) + "; " + what + " holds at most 8 KiB";
    return false;
}

bool AddCartridgeGrom(const sCartPiece& grom, cCartBuilder* builder, std::string* error)
{
    if (grom.data.size() > kMaxCartridgeGrom) {
        *error = grom.source + ": " + SizeText(grom.data.size()) +
                 " of GROM; a cartridge holds at most five 8 KiB GROMs (40 KiB) from >6000";
        return false;
    }
    return builder->AddGrom(kCartGromAddress, grom, error);
}

// How each board type the machine can hold lays out its ROM: the banks it
// switches by writes to >6000 + 2n, and whether a second socket holds bank 1.
enum class eBoardRom { Single, Paged, PagedInverted };
struct sBoardKind {
    const char* type;
    eBoardRom   rom;
    int         maxBanks;      // what the board's bank latch can select
    bool        secondSocket;  // rom2_socket: with rom_socket, two banks of 8 KiB
};
constexpr sBoardKind kBoards[] = {
    {"standard", eBoardRom::Single, 1, false},
    {"paged", eBoardRom::Paged, 2, true},
    {"paged378", eBoardRom::Paged, 64, false},
    {"paged379i", eBoardRom::PagedInverted, 16, false},
    {"paged377", eBoardRom::Paged, 256, false},
    // GROM emulation: the board serves GROMs 3-7 at >9800 itself, 8 KiB
    // each, and switches its ROM banks like paged378 over as many banks as
    // the ROM needs. Its GROM address runs on across 8 KiB boundaries where
    // the console's wraps as real GROMs do; only a read across one tells.
    {"gromemu", eBoardRom::Paged, 4096, true},
};
constexpr char kBoardList[] = "standard, paged, paged378, paged379i, paged377, gromemu";

// Archives made for emulators that switch banks by the ROM's size name a
// large bank-switched ROM's board "paged"; TI's paged board has two banks of
// 8 KiB at most.
constexpr size_t kPagedBoardRom = 2 * kCartPairSize;

constexpr char kRomSocket[] = "rom_socket";
constexpr char kSecondRomSocket[] = "rom2_socket";
constexpr char kGromSocket[] = "grom_socket";

}  // namespace

bool ImportBoard(const std::string& archive, const sRpkLayout& layout, cCartBuilder* builder,
                 std::string* error)
{
    const sBoardKind* board = nullptr;
    for (const sBoardKind& kind : kBoards)
        if (Lower(layout.pcbType) == kind.type)
            board = &kind;
    if (!board && Lower(layout.pcbType) == "pagedcru") {
        *error = archive + ": the board type \"pagedcru\" switches its ROM banks through the CRU at >0800, "
                           "which the machine does not emulate";
        return false;
    }
    if (!board) {
        *error = archive + ": the board type \"" + layout.pcbType + "\" is not one the machine holds (" +
                 kBoardList + ")";
        return false;
    }
    std::string type = board->type;
    const sCartPiece* rom = nullptr;
    const sCartPiece* second = nullptr;
    const sCartPiece* grom = nullptr;
    for (const sRpkSocket& socket : layout.sockets) {
        if (socket.id == kRomSocket) {
            rom = &socket.rom;
        } else if (socket.id == kGromSocket) {
            grom = &socket.rom;
        } else if (socket.id == kSecondRomSocket && board->secondSocket) {
            second = &socket.rom;
        } else {
            *error = archive + ": a " + type + " board has no socket \"" + socket.id + "\" (it has " +
                     kRomSocket + (board->secondSocket ? std::string(", ") + kSecondRomSocket : "") + " and " +
                     kGromSocket + ")";
            return false;
        }
    }
    if (!rom && !second && !grom) {
        *error = archive + ": layout.xml plugs no ROM or GROM into the board";
        return false;
    }

    std::vector<sCartPiece> banks;
    if (second) {
        if (!rom) {
            *error = archive + ": " + kSecondRomSocket + " holds bank 1 of a " + type + " board, but " + kRomSocket +
                     " is empty";
            return false;
        }
        if (!CheckBank(*rom, "with rom2_socket, each bank of a " + type + " board", error) ||
            !CheckBank(*second, "each bank of a " + type + " board", error))
            return false;
        banks = {*rom, *second};
    } else if (rom && type == "paged" && rom->data.size() > kPagedBoardRom) {
        if (!PagedBanks(*rom, false, kMaxBanks, type, &banks, error))
            return false;
        builder->AddNote(archive + ": the archive names a \"paged\" board but its ROM is " +
                         SizeText(rom->data.size()) + ", more than a paged board's 16 KiB: taken as " +
                         std::to_string(banks.size()) + " banks of 8 KiB switched by writes to >6000 + 2n, as " +
                         "NAME8.bin");
    } else if (rom && board->rom == eBoardRom::Single) {
        if (!CheckBank(*rom, "a standard board's ROM at >6000", error))
            return false;
        banks.push_back(*rom);
    } else if (rom && !PagedBanks(*rom, board->rom == eBoardRom::PagedInverted, board->maxBanks, type, &banks,
                                  error)) {
        return false;
    }
    if (!banks.empty() && !builder->AddRom(kCartRomAddress, banks, error))
        return false;
    return !grom || AddCartridgeGrom(*grom, builder, error);
}

bool ImportDumps(const std::vector<std::string>& inputs, cCartBuilder* builder, std::string* fallbackTitle,
                 std::string* error)
{
    if (inputs.empty()) {
        *error = "no dumps to import";
        return false;
    }
    std::string rom, second, grom;
    eRole romRole = eRole::Rom;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& path = inputs[i];
        std::string name;
        eRole role = RoleOf(path, &name);
        if (i == 0)
            *fallbackTitle = name;
        auto take = [&](std::string* slot, const char* what) {
            if (!slot->empty()) {
                *error = path + ": a second " + what + " (" + *slot + " is one already)";
                return false;
            }
            *slot = path;
            return true;
        };
        switch (role) {
        case eRole::Archive:
            if (inputs.size() > 1) {
                *error = path + ": an .rpk archive holds a whole cartridge; give it alone";
                return false;
            }
            {
                sRpkLayout layout;
                return ReadRpk(path, &layout, error) && ImportBoard(path, layout, builder, error);
            }
        case eRole::Rom:
        case eRole::Paged:
        case eRole::PagedInverted:
            if (!take(&rom, "ROM for >6000"))
                return false;
            romRole = role;
            break;
        case eRole::SecondBank:
            if (!take(&second, "second bank"))
                return false;
            break;
        case eRole::Grom:
            if (!take(&grom, "GROM dump"))
                return false;
            break;
        case eRole::Unknown:
            *error = path + ": cannot tell what this dump holds; import takes NAME.bin dumps (NAMEC.bin, NAMED.bin, "
                            "NAMEG.bin, NAME8.bin, NAME9.bin) and .rpk archives (zembra-cart build takes any other "
                            "file)";
            return false;
        }
    }
    if (!second.empty() && (rom.empty() || romRole != eRole::Rom)) {
        *error = second + ": the second bank of a NAMEC.bin, but " +
                 (rom.empty() ? std::string("no NAMEC.bin is given") : rom + " is a bank-switched ROM of its own");
        return false;
    }

    // The dumps together, before any is read.
    size_t total = 0;
    for (const std::string* dump : {&rom, &second, &grom}) {
        struct stat status;
        if (!dump->empty() && stat(dump->c_str(), &status) == 0 && S_ISREG(status.st_mode))
            total += size_t(status.st_size);
    }
    if (total > kMaxCartridgeBytes) {
        *error = inputs[0] + ": the dumps come to " + SizeText(total) + ", " + MoreThanACartridge();
        return false;
    }

    std::vector<sCartPiece> banks;
    if (!rom.empty()) {
        sCartPiece first{rom, {}};
        if (!ReadDump(rom, &first.data, error))
            return false;
        if (!second.empty()) {
            sCartPiece next{second, {}};
            if (!ReadDump(second, &next.data, error))
                return false;
            if (!CheckBank(first, "with a second bank, each bank", error) ||
                !CheckBank(next, "each bank", error))
                return false;
            banks = {first, next};
        } else if (!PagedBanks(first, romRole == eRole::PagedInverted, kMaxBanks, std::string(), &banks, error)) {
            return false;
        }
    }
    sCartPiece gromPiece{grom, {}};
    if (!grom.empty() && !ReadDump(grom, &gromPiece.data, error))
        return false;
    if (!banks.empty() && !builder->AddRom(kCartRomAddress, banks, error))
        return false;
    return grom.empty() || AddCartridgeGrom(gromPiece, builder, error);
}
