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

// How each board type the machine can hold lays out its ROM, what its bank
// latch can select, and which sockets it has besides rom_socket and
// grom_socket.
enum class eBoardRom {
    Single,         // one bank of up to 8 KiB at >6000
    Paged,          // banks of 8 KiB switched at >6000, in file order
    PagedInverted,  // the same, a write to >6000 selecting the file's last bank
    FixedAndPaged,  // rom_socket's 4 KiB at >6000, rom2_socket's two 4 KiB banks at >7000
    FirstAndPaged,  // the ROM's first 4 KiB at >6000, all its 4 KiB banks at >7000
    Fixed4K,        // 4 KiB at >6000
    None,           // RAM only
};
struct sBoardKind {
    const char* type;
    eBoard      board;
    eBoardRom   rom;
    int         maxBanks;      // what the board's bank latch can select
    bool        secondSocket;  // rom2_socket: with rom_socket, two banks
    size_t      ramMax;        // the most its ram_socket holds; 0: none
    bool        battery;       // its RAM keeps its contents with the power off, whatever the layout says
};
constexpr size_t kK = 1024;
constexpr sBoardKind kBoards[] = {
    // A standard board may carry RAM in place of its ROM.
    {"standard", BOARD_STANDARD, eBoardRom::Single, 1, false, 8 * kK, false},
    {"paged", BOARD_STANDARD, eBoardRom::Paged, 2, true, 0, false},
    {"paged378", BOARD_STANDARD, eBoardRom::Paged, 64, false, 0, false},
    {"paged379i", BOARD_STANDARD, eBoardRom::PagedInverted, 16, false, 0, false},
    {"paged377", BOARD_STANDARD, eBoardRom::Paged, 256, false, 0, false},
    // GROM emulation: the board serves GROMs 3-7 at >9800 itself, 8 KiB
    // each, with an address that runs on across 8 KiB boundaries, and
    // switches its ROM banks over as many banks as the ROM needs; with RAM
    // (4 KiB at >7000) it does not switch.
    {"gromemu", BOARD_GROMEMU, eBoardRom::Paged, 4096, true, 4 * kK, false},
    {"paged12k", BOARD_PAGED12K, eBoardRom::FixedAndPaged, 2, true, 0, false},
    {"paged7", BOARD_PAGED7, eBoardRom::FirstAndPaged, 4, false, 0, false},
    // 1 KiB of RAM at >6C00; >6FFE, a byte of it, selects the bank at >7000.
    {"mbx", BOARD_MBX, eBoardRom::FirstAndPaged, 4, false, 1 * kK, false},
    {"minimem", BOARD_MINIMEM, eBoardRom::Fixed4K, 1, false, 4 * kK, true},
    // RAM banks of 8 KiB at >6000, chosen through the CRU.
    {"super", BOARD_SUPER, eBoardRom::None, 0, false, 32 * kK, true},
    {"pagedcru", BOARD_PAGEDCRU, eBoardRom::Paged, 8, false, 0, false},
};
constexpr char kBoardList[] =
    "standard, paged, paged378, paged379i, paged377, gromemu, paged12k, paged7, mbx, minimem, super, pagedcru";

// Archives made for emulators that switch banks by the ROM's size name a
// large bank-switched ROM's board "paged"; TI's paged board has two banks of
// 8 KiB at most.
constexpr size_t kPagedBoardRom = 2 * kCartPairSize;

constexpr char kRomSocket[] = "rom_socket";
constexpr char kSecondRomSocket[] = "rom2_socket";
constexpr char kGromSocket[] = "grom_socket";
constexpr char kRamSocket[] = "ram_socket";

// The sockets a board has, for a message.
std::string SocketList(const sBoardKind& board)
{
    std::string list;
    auto add = [&](const char* socket) { list += (list.empty() ? "" : ", ") + std::string(socket); };
    if (board.rom != eBoardRom::None)
        add(kRomSocket);
    if (board.secondSocket)
        add(kSecondRomSocket);
    if (board.ramMax)
        add(kRamSocket);
    return list + " and " + kGromSocket;
}

// A ROM as banks of 4 KiB, the last zero-padded.
std::vector<sCartPiece> PageBanks(const sCartPiece& rom)
{
    std::vector<sCartPiece> banks;
    for (CartBytes& bank : SplitBanks(rom.data, kRegionBankSize))
        banks.push_back(sCartPiece{rom.source, std::move(bank)});
    return banks;
}

bool CheckSize(const sCartPiece& piece, size_t most, const std::string& what, std::string* error)
{
    if (piece.data.size() <= most)
        return true;
    *error = piece.source + ": " + SizeText(piece.data.size()) + "; " + what + " holds at most " + SizeText(most);
    return false;
}

// The RAM of a board's ram_socket, where the board has it.
bool AddBoardRam(const sBoardKind& board, const sRpkSocket& ram, bool withRom, cCartBuilder* builder,
                 std::string* error)
{
    const std::string& source = ram.rom.source;
    const std::string type = board.type;
    if (ram.ramLength > board.ramMax) {
        *error = source + ": " + SizeText(ram.ramLength) + " of RAM; a " + type + " board holds at most " +
                 SizeText(board.ramMax);
        return false;
    }
    const int32_t kind = board.battery || ram.battery ? BANK_BATTERY_RAM : BANK_RAM;
    switch (board.board) {
    case BOARD_SUPER: {
        if (ram.ramLength % kCartPairSize != 0) {
            *error = source + ": " + SizeText(ram.ramLength) + " of RAM; a super board's RAM is banks of 8 KiB";
            return false;
        }
        int banks = int(ram.ramLength / kCartPairSize);
        return builder->AddRamBanks(6, banks, kind, source, error) &&
               builder->AddRamBanks(7, banks, kind, source, error);
    }
    case BOARD_MBX:
        // The board's own, at >6C00: the console puts it there.
        if (ram.battery)
            builder->AddNote(source + ": an mbx board's RAM is not kept when the machine stops");
        return true;
    case BOARD_STANDARD:
        if (withRom) {
            *error = source + ": a standard board has RAM in place of its ROM, not beside it";
            return false;
        }
        return builder->AddRam(6, kind, source, error) &&
               (ram.ramLength <= size_t(kRegionBankSize) || builder->AddRam(7, kind, source, error));
    default:  // 4 KiB at >7000
        return builder->AddRam(7, kind, source, error);
    }
}

}  // namespace

bool ImportBoard(const std::string& archive, const sRpkLayout& layout, cCartBuilder* builder,
                 std::string* error)
{
    const sBoardKind* board = nullptr;
    for (const sBoardKind& kind : kBoards)
        if (Lower(layout.pcbType) == kind.type)
            board = &kind;
    if (!board) {
        *error = archive + ": the board type \"" + layout.pcbType + "\" is not one the machine holds (" +
                 kBoardList + ")";
        return false;
    }
    std::string type = board->type;
    const sCartPiece* rom = nullptr;
    const sCartPiece* second = nullptr;
    const sCartPiece* grom = nullptr;
    const sRpkSocket* ram = nullptr;
    for (const sRpkSocket& socket : layout.sockets) {
        const bool isRam = socket.ramLength > 0;
        if (socket.id == kRamSocket && board->ramMax) {
            if (!isRam) {
                *error = archive + ": " + kRamSocket + " takes a <ram>, not the ROM " + socket.rom.source;
                return false;
            }
            ram = &socket;
            continue;
        }
        if (isRam && (socket.id == kRomSocket || socket.id == kSecondRomSocket || socket.id == kGromSocket)) {
            *error = archive + ": " + socket.id + " takes a <rom>, not a <ram>";
            return false;
        }
        if (socket.id == kRomSocket && board->rom != eBoardRom::None) {
            rom = &socket.rom;
        } else if (socket.id == kGromSocket) {
            grom = &socket.rom;
        } else if (socket.id == kSecondRomSocket && board->secondSocket) {
            second = &socket.rom;
        } else {
            *error = archive + ": a " + type + " board has no socket \"" + socket.id + "\" (it has " +
                     SocketList(*board) + ")";
            return false;
        }
    }
    if (!rom && !second && !grom && !ram) {
        *error = archive + ": layout.xml plugs no ROM or GROM into the board";
        return false;
    }
    builder->Cartridge().SetBoard(board->board);

    std::vector<sCartPiece> banks;
    if (second && board->rom == eBoardRom::FixedAndPaged) {
        // paged12k: 4 KiB that stay at >6000, two 4 KiB banks at >7000.
        if (!rom) {
            *error = archive + ": " + kSecondRomSocket + " holds the banks of a " + type + " board at >7000, but " +
                     kRomSocket + " is empty";
            return false;
        }
        if (!CheckSize(*rom, kRegionBankSize, "rom_socket of a paged12k board", error) ||
            !CheckSize(*second, kCartPairSize, "rom2_socket of a paged12k board", error) ||
            !builder->AddPageBanks(6, {*rom}, error) || !builder->AddPageBanks(7, PageBanks(*second), error))
            return false;
        rom = nullptr;
    } else if (rom && board->rom == eBoardRom::FixedAndPaged) {
        *error = archive + ": a " + type + " board keeps its banks for >7000 in " + kSecondRomSocket +
                 ", which is empty";
        return false;
    } else if (second) {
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
    } else if (rom && board->rom == eBoardRom::Fixed4K) {
        if (!CheckSize(*rom, kRegionBankSize, "the ROM at >6000 of a " + type + " board", error) ||
            !builder->AddPageBanks(6, {*rom}, error))
            return false;
        rom = nullptr;
    } else if (rom && board->rom == eBoardRom::FirstAndPaged) {
        // The first 4 KiB show at >6000 and, as bank 0, at >7000.
        if (!CheckSize(*rom, size_t(board->maxBanks) * kRegionBankSize, "the ROM of a " + type + " board", error))
            return false;
        std::vector<sCartPiece> pages = PageBanks(*rom);
        if (!builder->AddPageBanks(6, {pages[0]}, error) || !builder->AddPageBanks(7, pages, error))
            return false;
        rom = nullptr;
    } else if (rom && ram && board->board == BOARD_GROMEMU) {
        // With RAM at >7000 the board does not switch: its first 4 KiB stay at >6000.
        if (!builder->AddPageBanks(6, {PageBanks(*rom)[0]}, error))
            return false;
    } else if (rom && !PagedBanks(*rom, board->rom == eBoardRom::PagedInverted, board->maxBanks, type, &banks,
                                  error)) {
        return false;
    }
    if (!banks.empty() && !builder->AddRom(kCartRomAddress, banks, error))
        return false;
    if (ram && !AddBoardRam(*board, *ram, rom != nullptr || second != nullptr, builder, error))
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
