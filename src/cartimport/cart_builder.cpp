#include "cart_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "cart_text.h"

namespace {

// Twice the largest ROM a cartridge holds (4,096 banks of 8 KiB): a dump a
// little too large is told how many banks it makes; this only keeps a
// stray large file from being read whole.
constexpr off_t kMaxDumpBytes = off_t(2 * kMaxCartridgeBytes);

constexpr size_t kMaxTitle = 59;  // what the 80-byte image header has room for
constexpr int kListedBanks = 4;   // regions this small list every bank

// The standard header every TI program carrier starts with: >AA, then at
// offset 6 a pointer to the program list; each entry is a link to the next,
// the start address, a length byte and the name the console's menu shows.
constexpr uint8_t kHeaderMark = 0xAA;
constexpr int kProgramListPointer = 6;
constexpr int kEntryNameLength = 4;

// The console's memory map in the spans a binary may fill: a ROM or RAM
// piece stays inside the span it starts in. The console keeps pages 0-1 for
// its ROM (a console image puts ROM there, nothing puts RAM there), page 8
// for the scratchpad under the sound and video ports (RAM only) and page 9
// for the speech and GROM ports (nothing).
struct sPageSpan {
    int first, last;
    const char* name;
    bool rom, ram;
};
constexpr sPageSpan kPageSpans[] = {
    {0, 1, "the console ROM (>0000->1FFF)", true, false},
    {2, 3, "the low memory expansion (>2000->3FFF)", true, true},
    {4, 5, "the device ROM space (>4000->5FFF)", true, true},
    {6, 7, "the cartridge space (>6000->7FFF)", true, true},
    {8, 8, "the scratchpad and the sound and video ports (>8000->8FFF)", false, true},
    {9, 9, "the speech and GROM ports (>9000->9FFF)", false, false},
    {10, 15, "the high memory expansion (>A000->FFFF)", true, true},
};

const sPageSpan& SpanOf(int page)
{
    for (const sPageSpan& span : kPageSpans)
        if (page >= span.first && page <= span.last)
            return span;
    return kPageSpans[0];
}

// Pages first .. first + count - 1 for ROM (or RAM); source starts the message.
bool CheckPageSpan(int first, int count, bool rom, const std::string& source, std::string* error)
{
    const sPageSpan& span = SpanOf(first);
    if (!(rom ? span.rom : span.ram)) {
        *error = source + ": page " + std::to_string(first) + " (" + HexAddress(first * kRegionBankSize) +
                 ") is part of " + span.name + ", which the console keeps for itself; no " +
                 (rom ? "ROM" : "RAM") + " goes there";
        return false;
    }
    int last = first + count - 1;
    if (last > span.last) {
        *error = source + " from " + HexAddress(first * kRegionBankSize) + " fill pages " + std::to_string(first) +
                 " to " + std::to_string(last) + ", past " + span.name + " into " + SpanOf(span.last + 1).name;
        return false;
    }
    return true;
}

const char* BankTypeName(int32_t type)
{
    switch (type) {
    case BANK_ROM: return "ROM";
    case BANK_BATTERY_RAM: return "battery RAM";
    case BANK_RAM: return "RAM";
    default: return nullptr;
    }
}

// Reads bytes of bank 0 of the cartridge's CPU pages or of its GROMs, the
// way the console sees them after the cartridge is inserted.
class cBankReader {
public:
    cBankReader(const cCartridge& cart, bool grom) : m_Cart(cart), m_Grom(grom) {}

    bool Byte(int address, int* value) const
    {
        if (address < 0 || address > 0xFFFF)
            return false;
        int size = m_Grom ? kGromBankSize : kRegionBankSize;
        int index = m_Grom ? kCartridgeRegions + address / kGromBankSize : address / kRegionBankSize;
        const Region* region = m_Cart.GetRegion(index);
        if (!region || region->bankCount == 0 || !region->banks[0].data)
            return false;
        *value = region->banks[0].data[address % size];
        return true;
    }
    bool Word(int address, int* value) const
    {
        int hi, lo;
        if (!Byte(address, &hi) || !Byte(address + 1, &lo))
            return false;
        *value = hi << 8 | lo;
        return true;
    }

    // The first program's name, or empty.
    std::string FirstProgram(int base) const
    {
        int mark, entry, length;
        if (!Byte(base, &mark) || mark != kHeaderMark)
            return std::string();
        if (!Word(base + kProgramListPointer, &entry) || entry == 0)
            return std::string();
        if (!Byte(entry + kEntryNameLength, &length) || length == 0)
            return std::string();
        std::string name;
        for (int i = 0; i < length; ++i) {
            int c;
            if (!Byte(entry + kEntryNameLength + 1 + i, &c) || c < 0x20 || c > 0x7E)
                return std::string();
            name += char(c);
        }
        size_t first = name.find_first_not_of(' ');
        if (first == std::string::npos)
            return std::string();
        name = name.substr(first, name.find_last_not_of(' ') + 1 - first);
        if (name.size() > kMaxTitle)
            name.resize(kMaxTitle);
        return name;
    }

private:
    const cCartridge& m_Cart;
    bool m_Grom;
};

bool HasBatteryBanks(const cCartridge& cart)
{
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region& region = *cart.GetRegion(i);
        for (int b = 0; b < region.bankCount; ++b)
            if (region.banks[b].type == BANK_BATTERY_RAM)
                return true;
    }
    return false;
}

}  // namespace

std::string SizeText(size_t bytes)
{
    if (bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return GroupedNumber(bytes) + " bytes";
}

std::string MoreThanACartridge()
{
    return "more than the " + SizeText(kMaxCartridgeBytes) + " the largest cartridge of this machine holds";
}

bool CheckInputFile(const std::string& path, struct stat* status, std::string* error)
{
    if (stat(path.c_str(), status) != 0) {
        *error = path + ": cannot read: " + strerror(errno);
        return false;
    }
    if (!S_ISREG(status->st_mode)) {
        *error = path + ": not a file";
        return false;
    }
    return true;
}

bool ReadDump(const std::string& path, CartBytes* data, std::string* error)
{
    struct stat status;
    if (!CheckInputFile(path, &status, error))
        return false;
    if (status.st_size == 0) {
        *error = path + ": the file is empty";
        return false;
    }
    if (status.st_size > kMaxDumpBytes) {
        *error = path + ": " + SizeText(size_t(status.st_size)) + " is far more than any cartridge holds";
        return false;
    }
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": cannot read: " + strerror(errno);
        return false;
    }
    data->assign(size_t(status.st_size), 0);
    size_t got = fread(data->data(), 1, data->size(), file);
    bool failed = ferror(file) != 0 || getc(file) != EOF;
    fclose(file);
    if (got != data->size() || failed) {
        *error = path + ": cannot read: the file changed while it was read";
        return false;
    }
    return true;
}

std::vector<CartBytes> SplitBanks(const CartBytes& data, size_t bankSize)
{
    std::vector<CartBytes> banks;
    for (size_t at = 0; at < data.size(); at += bankSize) {
        size_t n = std::min(bankSize, data.size() - at);
        CartBytes bank(data.begin() + long(at), data.begin() + long(at + n));
        bank.resize(bankSize, 0);
        banks.push_back(std::move(bank));
    }
    return banks;
}

cCartBuilder::cCartBuilder() = default;

bool cCartBuilder::Claim(int index, const std::string& source, std::string* error)
{
    if (!m_Source[index].empty()) {
        *error = source + ": " + cCartridge::RegionName(index) + " is already taken by " + m_Source[index];
        return false;
    }
    return true;
}

bool cCartBuilder::AddRom(int address, const std::vector<sCartPiece>& banks, std::string* error)
{
    const std::string& source = banks.empty() ? std::string() : banks[0].source;
    if (banks.empty() || address < 0 || address > 0xFFFF) {
        *error = source + ": no ROM at " + HexAddress(address);
        return false;
    }
    if (address % kRegionBankSize != 0) {
        *error = source + ": " + HexAddress(address) + " is not on a 4 KiB page boundary (>0000, >1000 ... >F000)";
        return false;
    }
    int page = address / kRegionBankSize;
    for (const sCartPiece& bank : banks) {
        if (bank.data.empty()) {
            *error = bank.source + ": the file is empty";
            return false;
        }
    }

    if (banks.size() == 1) {
        const CartBytes& data = banks[0].data;
        int pages = int((data.size() + kRegionBankSize - 1) / kRegionBankSize);
        if (page + pages > kCartridgeRegions) {
            *error = source + ": " + SizeText(data.size()) + " from " + HexAddress(address) +
                     " run past the end of memory at >FFFF";
            return false;
        }
        if (!CheckPageSpan(page, pages, true, source + ": " + SizeText(data.size()), error))
            return false;
        for (int p = page; p < page + pages; ++p)
            if (!Claim(p, source, error))
                return false;
        for (int p = page; p < page + pages; ++p) {
            Region* region = m_Cart.DefineRegion(p, 1, BANK_ROM);
            size_t at = size_t(p - page) * kRegionBankSize;
            size_t n = std::min(size_t(kRegionBankSize), data.size() - at);
            memcpy(region->banks[0].data.get(), data.data() + at, n);
            m_Source[p] = source;
        }
        return true;
    }

    // Bank switching works on the 8 KiB pair of an even page and the next.
    if (banks.size() > size_t(kMaxBanks)) {
        *error = source + ": " + std::to_string(banks.size()) + " banks; the machine switches at most " +
                 std::to_string(kMaxBanks) + " banks in a page pair";
        return false;
    }
    if (page % 2 != 0) {
        *error = source + ": banks switch in an 8 KiB page pair, which starts at an even page (>2000, >6000 ...), not " +
                 HexAddress(address);
        return false;
    }
    for (const sCartPiece& bank : banks) {
        if (bank.data.size() > kCartPairSize) {
            *error = bank.source + ": " + SizeText(bank.data.size()) +
                     " is too large for a bank of a page pair (8 KiB at most)";
            return false;
        }
    }
    if (!CheckPageSpan(page, 2, true, source, error))
        return false;
    if (!Claim(page, source, error) || !Claim(page + 1, source, error))
        return false;
    for (int half = 0; half < 2; ++half) {
        Region* region = m_Cart.DefineRegion(page + half, int(banks.size()), BANK_ROM);
        for (size_t b = 0; b < banks.size(); ++b) {
            const CartBytes& data = banks[b].data;
            size_t at = size_t(half) * kRegionBankSize;
            if (data.size() > at)
                memcpy(region->banks[b].data.get(), data.data() + at,
                       std::min(size_t(kRegionBankSize), data.size() - at));
        }
        m_Source[page + half] = source;
    }
    return true;
}

bool cCartBuilder::AddGrom(int address, const sCartPiece& grom, std::string* error)
{
    if (address < 0 || address > 0xFFFF || address % kGromBankSize != 0) {
        *error = grom.source + ": " + HexAddress(address) +
                 " does not start a GROM (>0000, >2000 ... >E000 in GROM space)";
        return false;
    }
    if (grom.data.empty()) {
        *error = grom.source + ": the file is empty";
        return false;
    }
    int first = address / kGromBankSize;
    int count = int((grom.data.size() + kGromBankSize - 1) / kGromBankSize);
    if (first + count > kCartridgeGromRegions) {
        *error = grom.source + ": " + SizeText(grom.data.size()) + " of GROM from " + HexAddress(address) +
                 " run past the end of GROM space at >FFFF";
        return false;
    }
    for (int g = first; g < first + count; ++g)
        if (!Claim(kCartridgeRegions + g, grom.source, error))
            return false;
    for (int g = first; g < first + count; ++g) {
        Region* region = m_Cart.DefineRegion(kCartridgeRegions + g, 1, BANK_ROM);
        size_t at = size_t(g - first) * kGromBankSize;
        memcpy(region->banks[0].data.get(), grom.data.data() + at,
               std::min(size_t(kGromBankSize), grom.data.size() - at));
        m_Source[kCartridgeRegions + g] = grom.source;
    }
    return true;
}

bool cCartBuilder::AddRam(int page, int32_t type, const std::string& source, std::string* error)
{
    return AddRamBanks(page, 1, type, source, error);
}

bool cCartBuilder::AddRamBanks(int page, int count, int32_t type, const std::string& source, std::string* error)
{
    if (page < 0 || page >= kCartridgeRegions) {
        *error = source + ": there is no page " + std::to_string(page) + " (pages are 0-15)";
        return false;
    }
    if (!CheckPageSpan(page, 1, false, source, error) || !Claim(page, source, error))
        return false;
    m_Cart.DefineRegion(page, count, type);
    m_Source[page] = source;
    return true;
}

bool cCartBuilder::AddPageBanks(int page, const std::vector<sCartPiece>& banks, std::string* error)
{
    const std::string source = banks.empty() ? std::string() : banks[0].source;
    if (banks.empty() || banks.size() > size_t(kMaxBanks) || page < 0 || page >= kCartridgeRegions) {
        *error = source + ": no banks for page " + std::to_string(page);
        return false;
    }
    for (const sCartPiece& bank : banks) {
        if (bank.data.size() > size_t(kRegionBankSize)) {
            *error = bank.source + ": " + SizeText(bank.data.size()) + "; a bank of page " + std::to_string(page) +
                     " holds at most 4 KiB";
            return false;
        }
    }
    if (!CheckPageSpan(page, 1, true, source, error) || !Claim(page, source, error))
        return false;
    Region* region = m_Cart.DefineRegion(page, int(banks.size()), BANK_ROM);
    for (size_t b = 0; b < banks.size(); ++b)
        memcpy(region->banks[b].data.get(), banks[b].data.data(), banks[b].data.size());
    m_Source[page] = source;
    return true;
}

bool cCartBuilder::Empty() const
{
    return !m_Cart.IsValid();
}

std::string cCartBuilder::ProgramTitle() const
{
    std::string title = cBankReader(m_Cart, true).FirstProgram(kCartGromAddress);
    if (title.empty())
        title = cBankReader(m_Cart, false).FirstProgram(kCartRomAddress);
    return title;
}

bool SaveCartridge(cCartridge& cart, const std::string& path, std::string* error)
{
    errno = 0;
    bool saved = cart.SaveImage(path.c_str());
    int cause = errno;
    // SaveImage names the cartridge after its file, which would let its
    // destructor delete a ./NAME.ram save of the same name (all battery
    // banks of a new image are zero). A nameless cartridge touches nothing.
    cart.SetFileName(nullptr);
    if (!saved) {
        *error = path + ": cannot write the image" + (cause ? std::string(": ") + strerror(cause) : std::string());
        return false;
    }
    return true;
}

bool SameFile(const std::string& path, const std::string& other)
{
    struct stat a, b;
    return stat(path.c_str(), &a) == 0 && stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool CheckTitle(const std::string& title, std::string* error)
{
    for (char c : title) {
        if (c < 0x20 || c > 0x7E) {
            *error = "--title: only printable ASCII characters fit the image header";
            return false;
        }
    }
    if (title.size() > kMaxTitle) {
        *error = "--title: " + std::to_string(title.size()) + " characters; the image header holds at most " +
                 std::to_string(kMaxTitle);
        return false;
    }
    return true;
}

// What each board other than the standard one has besides its ROM and GROM
// regions, for the listing.
constexpr const char* kBoardLatches[BOARD_KINDS] = {
    nullptr,
    "writes to >6000 + 2n select bank n of >7000 (>6000 stays)",
    "writes to >7000, >7002, >7004, >7006 select the bank of >7000",
    "none",
    "CRU >0800, a 1 at >0802 + 4k selects the banks k of >6000 and >7000",
    "the RAM byte at >6FFE selects the bank of >7000",
    "CRU >0800, a 1 at >0802 + 4k selects the banks k of >6000 and >7000",
    "writes to >6000 + 2n select bank n; the GROM address runs on past each 8 KiB",
};

// "board: super (latch: ...; RAM: 32 KiB, battery-backed)".
std::string BoardLine(const cCartridge& cart)
{
    size_t ram = 0;
    bool battery = false;
    for (int i = 0; i < kCartridgeRegions; ++i) {
        const Region& region = *cart.GetRegion(i);
        for (const Bank& bank : region.banks) {
            if (bank.type == BANK_ROM)
                continue;
            ram += size_t(cCartridge::BankSize(i));
            battery = battery || bank.type == BANK_BATTERY_RAM;
        }
    }
    if (cart.GetBoard() == BOARD_MBX)
        ram += 1024;
    std::string text = std::string("board: ") + cCartridge::BoardName(cart.GetBoard()) + " (latch: " +
                       kBoardLatches[cart.GetBoard()] + "; RAM: ";
    text += ram ? SizeText(ram) + (battery ? ", battery-backed" : ", not kept") : std::string("none");
    return text + ")\n";
}

bool ListCartridge(const std::string& path, std::string* listing, std::string* error)
{
    cCartridge cart;
    if (!cart.LoadImage(path.c_str())) {
        *error = cart.GetLoadError();
        return false;
    }
    std::string ramFile = cart.GetRAMFileName() ? cart.GetRAMFileName() : "";
    // LoadImage restored the battery banks if it could; asking again tells a
    // damaged battery file from a missing one.
    bool ramLoads = cart.LoadRAM();
    // No name: the destructor must not write or delete the battery file.
    cart.SetFileName(nullptr);

    char word[8];
    snprintf(word, sizeof word, ">%04X", cart.GetHeaderWord());
    std::string text = "file: " + path + "\n";
    text += "title: " + std::string(cart.GetTitle() ? cart.GetTitle() : "") + "\n";
    text += "header word: " + std::string(word) + "\n";
    if (cart.GetBoard() != BOARD_STANDARD)
        text += BoardLine(cart);
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region& region = *cart.GetRegion(i);
        if (region.bankCount == 0)
            continue;
        text += cCartridge::RegionName(i) + ": " + std::to_string(region.bankCount) +
                (region.bankCount == 1 ? " bank:" : " banks:");
        // Up to four banks are listed one by one; a larger region lists each
        // run of alike banks once, with its length.
        for (int b = 0; b < region.bankCount;) {
            const char* name = BankTypeName(region.banks[b].type);
            int run = 1;
            while (region.bankCount > kListedBanks && b + run < region.bankCount &&
                   region.banks[b + run].type == region.banks[b].type)
                ++run;
            text += b ? ", " : " ";
            if (run > 1)
                text += std::to_string(run) + " x ";
            text += name ? name : "RAM (type " + std::to_string(region.banks[b].type) + ")";
            text += " " + SizeText(size_t(cCartridge::BankSize(i)));
            b += run;
        }
        text += "\n";
    }
    if (!HasBatteryBanks(cart)) {
        text += "battery file: none (no battery RAM)\n";
    } else {
        struct stat status;
        bool present = stat(ramFile.c_str(), &status) == 0;
        text += "battery file: " + ramFile +
                (!present ? " (absent)\n" : ramLoads ? " (present)\n" : " (present, but it does not load)\n");
    }
    *listing = text;
    return true;
}
