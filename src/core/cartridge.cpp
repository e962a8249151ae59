#include "core/cartridge.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>
#include <zlib.h>

#include "base/regular_file.h"
#include "base/run_length.h"
#include "base/safe_file.h"

namespace {

constexpr char kHeaderText[] = "TI-99/4A Module - ";
constexpr size_t kHeaderTextLength = sizeof kHeaderText - 1;
constexpr size_t kHeaderSize = 80;
constexpr size_t kMaxTitle = kHeaderSize - kHeaderTextLength - 3;  // "\n", 0x1A and one zero
constexpr int kFormatRecords = 16;                                 // records to the end of the file
// The format byte we write: records, then the checksum record, which says
// where the file ends and that no bit of it changed.
constexpr int kFormatChecked = 17;
// The same, with room for more than 255 banks in a region.
constexpr int kFormatWideCounts = 18;
constexpr int kChecksumRecord = 0xFF;
constexpr int kBoardRecord = 0xFE;  // then the board's kind (format 18)

constexpr const char* kBoardNames[BOARD_KINDS] = {"standard", "paged12k", "paged7", "minimem",
                                                  "super",    "mbx",      "pagedcru", "gromemu"};  // then the CRC-32 of every byte before it, high byte first
constexpr int kPackedRecords = 0x80;
constexpr int kPackedCounts = 4;  // byte counts a packed record gives at least

const uint8_t ZeroBank[kGromBankSize] = {};

// The file index of regions[k] is k, of gromRegions[g] is 16 + g.
bool IsBatteryBank(const Region& region, int b)
{
    return b < region.bankCount && region.banks[b].type == BANK_BATTERY_RAM && region.banks[b].data;
}

// Whether the last four bytes of the file are the CRC-32 (high byte first)
// of all the bytes before them. Leaves the file where it was.
bool ChecksumMatches(FILE* file)
{
    long start = ftell(file);
    if (start < 0 || fseek(file, 0, SEEK_END) != 0)
        return false;
    long size = ftell(file);
    bool matches = false;
    if (size >= long(kHeaderSize) + 1 + 4 && fseek(file, 0, SEEK_SET) == 0) {
        uLong crc = crc32(0L, Z_NULL, 0);
        uint8_t buffer[65536];
        long left = size - 4;
        while (left > 0) {
            size_t step = size_t(left < long(sizeof buffer) ? left : long(sizeof buffer));
            if (fread(buffer, 1, step, file) != step)
                break;
            crc = crc32(crc, buffer, uInt(step));
            left -= long(step);
        }
        uint8_t stored[4];
        matches = left == 0 && fread(stored, 1, 4, file) == 4 &&
                  uint32_t(crc) == (uint32_t(stored[0]) << 24 | uint32_t(stored[1]) << 16 |
                                    uint32_t(stored[2]) << 8 | uint32_t(stored[3]));
    }
    fseek(file, start, SEEK_SET);
    return matches;
}

}  // namespace

cCartridge::cCartridge(const char* fileName)
{
    LoadImage(fileName);
}

cCartridge::~cCartridge()
{
    SaveRAM();
}

Region* cCartridge::GetRegion(int index)
{
    if (index < 0 || index >= kCartridgeAllRegions)
        return nullptr;
    return index < kCartridgeRegions ? &regions[index] : &gromRegions[index - kCartridgeRegions];
}

const Region* cCartridge::GetRegion(int index) const
{
    return const_cast<cCartridge*>(this)->GetRegion(index);
}

Region* cCartridge::DefineRegion(int index, int bankCount, int32_t type)
{
    Region* region = GetRegion(index);
    if (!region || bankCount < 0 || bankCount > kMaxBanks)
        return nullptr;
    size_t size = size_t(BankSize(index));
    region->banks.clear();
    region->banks.resize(size_t(bankCount));
    for (Bank& bank : region->banks) {
        bank.type = type;
        // One spare byte: the console reads a page's bytes straight from its
        // bank, and a word fetched at an odd last address takes one more.
        bank.data = std::make_unique<uint8_t[]>(size + 1);
    }
    region->bankCount = bankCount;
    region->currentBank = bankCount ? &region->banks[0] : nullptr;
    return region;
}

const char* cCartridge::BoardName(eBoard kind)
{
    return kind < BOARD_KINDS ? kBoardNames[kind] : "?";
}

bool cCartridge::PeekBoard(const char* name, eBoard* kind)
{
    FILE* file = name ? OpenRegularFile(name, "rb") : nullptr;
    if (!file)
        return false;
    uint8_t head[kHeaderSize + 5];
    size_t got = fread(head, 1, sizeof head, file);
    fclose(file);
    if (got <= kHeaderSize || memcmp(head, kHeaderText, kHeaderTextLength) != 0)
        return false;
    // A board record comes right after the header word.
    const bool named = got == sizeof head && head[kHeaderSize] == kFormatWideCounts &&
                       head[kHeaderSize + 3] == kBoardRecord && head[kHeaderSize + 4] < BOARD_KINDS;
    *kind = named ? eBoard(head[kHeaderSize + 4]) : BOARD_STANDARD;
    return true;
}

bool cCartridge::IsValid() const
{
    for (int i = 0; i < kCartridgeAllRegions; ++i)
        if (GetRegion(i)->bankCount > 0)
            return true;
    return false;
}

void cCartridge::Clear()
{
    for (int i = 0; i < kCartridgeAllRegions; ++i)
        DefineRegion(i, 0, BANK_ROM);
    headerWord = 0;
    board = BOARD_STANDARD;
}

void cCartridge::TakeRegions(cCartridge& other)
{
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        Region& to = *GetRegion(i);
        Region& from = *other.GetRegion(i);
        int current = from.CurrentIndex();
        to.banks = std::move(from.banks);
        from.banks.clear();
        to.bankCount = from.bankCount;
        to.currentBank = from.currentBank ? &to.banks[size_t(current)] : nullptr;
        from.bankCount = 0;
        from.currentBank = nullptr;
    }
}

void cCartridge::TakeContents(cCartridge& other)
{
    TakeRegions(other);
    headerWord = other.headerWord;
    board = other.board;
    title = std::move(other.title);
    other.headerWord = 0;
    other.board = BOARD_STANDARD;
    other.title.reset();
}

void cCartridge::SetFileName(const char* name)
{
    ramFileUnreadable = false;
    if (!name) {
        fileName.reset();
        ramFileName.reset();
        return;
    }
    std::string path(name);  // name may be our own string
    const char* slash = strrchr(path.c_str(), '/');
    std::string base(slash ? slash + 1 : path.c_str());
    // The last four characters are the extension; a shorter name is kept whole.
    if (base.size() >= 4)
        base.resize(base.size() - 4);
    ramFileName = std::string(".") + '/' + base + ".ram";
    fileName = std::move(path);
}

void cCartridge::SetTitle(const char* text)
{
    title = std::string(text ? text : "<Unknown>");
}

std::string cCartridge::RegionName(int index)
{
    char text[64];
    if (index < kCartridgeRegions)
        snprintf(text, sizeof text, "page %d (>%04X)", index, index * kRegionBankSize);
    else
        snprintf(text, sizeof text, "GROM %d (>%04X in GROM space)", index - kCartridgeRegions,
                 (index - kCartridgeRegions) * kGromBankSize);
    return text;
}

bool cCartridge::LoadImage(const char* name)
{
    if (!name)
        return false;
    std::string path(name);  // name may be our own string
    FILE* file = OpenRegularFile(path.c_str(), "rb");
    if (!file) {
        loadError = path + ": cannot open: " + OpenErrorText(errno);
        return false;
    }
    return Load(file, path, true);
}

bool cCartridge::LoadImage(const uint8_t* data, size_t size, const char* name)
{
    std::string path(name ? name : "image");
    if (!data || size == 0) {
        loadError = path + ": not a cartridge image (it is empty)";
        return false;
    }
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) {
        loadError = path + ": not enough memory to load it";
        return false;
    }
    return Load(file, path, false);
}

bool cCartridge::Load(FILE* file, const std::string& path, bool named)
{
    // Everything is read into a staging cartridge first, so a bad file never
    // leaves a partial image behind.
    auto staged = std::make_unique<cCartridge>();
    std::string problem;
    uint8_t header[kHeaderSize];
    size_t got = fread(header, 1, kHeaderSize, file);
    if (got < kHeaderTextLength || memcmp(header, kHeaderText, kHeaderTextLength) != 0) {
        problem = "not a cartridge image (it does not start with \"TI-99/4A Module - \")";
    } else if (got < kHeaderSize) {
        problem = "cut short: the file ends at offset " + std::to_string(got) + ", inside its 80-byte header";
    } else {
        // The title runs to the first zero byte and ends in "\n" and 0x1A.
        size_t end = kHeaderTextLength;
        while (end < kHeaderSize && header[end])
            ++end;
        size_t length = end - kHeaderTextLength;
        length = length >= 2 ? length - 2 : 0;
        staged->title = std::string(reinterpret_cast<const char*>(header) + kHeaderTextLength, length);

        int format = getc(file);
        // Running out of memory for the banks refuses the file like any
        // other problem.
        try {
            if (format == EOF) {
                problem = "cut short: the file ends at offset 80, where its format byte belongs";
            } else if (format & kPackedRecords) {
                ungetc(format, file);
                staged->ReadRecords(file, true, false, false, &problem);
            } else if (format <= kFormatRecords) {
                staged->ReadRecords(file, false, false, false, &problem);
            } else if (format == kFormatChecked || format == kFormatWideCounts) {
                staged->ReadRecords(file, false, true, format == kFormatWideCounts, &problem);
            } else {
                problem = "cartridge image of an unknown format (format byte " + std::to_string(format) + ")";
            }
        } catch (const std::bad_alloc&) {
            problem = "not enough memory to load it";
        }
    }
    fclose(file);
    if (problem.empty() && !staged->IsValid())
        problem = "the image defines no memory";
    if (!problem.empty()) {
        loadError = path + ": " + problem;
        return false;
    }

    loadError.clear();
    if (IsValid())
        SaveRAM();
    Clear();
    TakeRegions(*staged);
    headerWord = staged->headerWord;
    board = staged->board;
    title = std::move(staged->title);
    SetFileName(named ? path.c_str() : nullptr);
    if (named)
        LoadRAM();
    return true;
}

// Records follow the header until the end of the file, which must come
// right after one, or, in a checked file, right after the checksum record.
// False, with *problem set, for a file cut short anywhere else or a record
// that cannot belong to a cartridge.
bool cCartridge::ReadRecords(FILE* file, bool packedRecords, bool checked, bool wideCounts, std::string* problem)
{
    long recordStart = ftell(file);
    std::string regionName;
    std::string where = "inside its header word";
    auto cutShort = [&] {
        *problem = "cut short: the file ends at offset " + std::to_string(ftell(file)) + ", " + where;
        return false;
    };
    auto damaged = [&](const std::string& what) {
        *problem = "damaged at offset " + std::to_string(recordStart) + ": " + what;
        return false;
    };
    auto unpack = [&](size_t length, uint8_t* data, int bank) {
        eUnpackResult result = UnpackBlock(length, data, file);
        if (result == eUnpackResult::EndOfFile)
            return cutShort();
        if (result == eUnpackResult::Overrun)
            return damaged("bank " + std::to_string(bank) + " of " + regionName + " unpacks to more than " +
                           std::to_string(length) + " bytes");
        return true;
    };

    if (!packedRecords) {
        int hi = getc(file);
        int lo = getc(file);
        if (lo == EOF)
            return cutShort();
        headerWord = uint16_t(hi << 8 | lo);
    }
    for (;;) {
        recordStart = ftell(file);
        int first = getc(file);
        if (first == EOF && !checked)
            return true;
        if (first == EOF) {
            where = "before its checksum record";
            return cutShort();
        }
        if (checked && first == kChecksumRecord) {
            where = "inside its checksum record at offset " + std::to_string(recordStart);
            uint8_t crc[4];
            if (fread(crc, 1, 4, file) != 4)
                return cutShort();
            if (getc(file) != EOF)
                return damaged("data after the checksum record");
            // The records read well; the checksum sees what they cannot.
            if (!ChecksumMatches(file)) {
                *problem = "damaged: checksum mismatch";
                return false;
            }
            return true;
        }
        if (wideCounts && first == kBoardRecord) {
            where = "inside its board record at offset " + std::to_string(recordStart);
            int kind = getc(file);
            if (kind == EOF)
                return cutShort();
            if (kind >= BOARD_KINDS)
                return damaged("board " + std::to_string(kind) + " is not one the machine knows");
            board = eBoard(kind);
            continue;
        }
        int index = packedRecords ? (first & 0x3F) : first;
        if (index >= kCartridgeAllRegions)
            return damaged("region index " + std::to_string(index) + " names no page or GROM (0-23)");
        size_t size = size_t(BankSize(index));
        regionName = RegionName(index);
        where = "inside the record of " + regionName + " that starts at offset " + std::to_string(recordStart);

        if (!packedRecords) {
            int count = getc(file);
            if (count == EOF)
                return cutShort();
            if (wideCounts && count == 0) {
                int hi = getc(file);
                int lo = getc(file);
                if (lo == EOF)
                    return cutShort();
                count = hi << 8 | lo;
                if (count <= kMaxByteBanks || count > kMaxBanks)
                    return damaged(regionName + " claims " + std::to_string(count) + " banks in a wide count (" +
                                   std::to_string(kMaxByteBanks + 1) + "-" + std::to_string(kMaxBanks) + ")");
            }
            Region* region = DefineRegion(index, count, BANK_ROM);
            for (int b = 0; b < count; ++b) {
                int type = getc(file);
                if (type == EOF)
                    return cutShort();
                region->banks[b].type = type;
                if (type == BANK_ROM && !unpack(size, region->banks[b].data.get(), b))
                    return false;
            }
            continue;
        }

        // Packed record: [header word], type - 1, bank count, the banks'
        // byte counts (four, or one per bank when there are more), then the
        // ROM banks' contents.
        if (first & 0x40) {
            int lo = getc(file);
            int hi = getc(file);
            if (hi == EOF)
                return cutShort();
            headerWord = uint16_t(hi << 8 | lo);
        }
        int typeByte = getc(file);
        int count = typeByte == EOF ? EOF : getc(file);
        if (count == EOF)
            return cutShort();
        int32_t type = typeByte + 1;
        Region* region = DefineRegion(index, count, type);
        std::vector<uint8_t> counts(2 * size_t(count > kPackedCounts ? count : kPackedCounts));
        if (fread(counts.data(), 1, counts.size(), file) != counts.size())
            return cutShort();
        if (type != BANK_ROM)
            continue;
        for (int b = 0; b < count; ++b) {
            size_t bytes = size_t(counts[2 * b] | counts[2 * b + 1] << 8);
            if (bytes > size)
                return damaged("bank " + std::to_string(b) + " of " + regionName + " claims " +
                               std::to_string(bytes) + " bytes, more than its " + std::to_string(size));
        }
        for (int b = 0; b < count; ++b) {
            size_t bytes = size_t(counts[2 * b] | counts[2 * b + 1] << 8);
            if (!unpack(bytes, region->banks[b].data.get(), b))
                return false;
        }
    }
}

bool cCartridge::SaveImage(const char* name)
{
    if (!name)
        return false;
    std::string path(name);
    // Put together in memory first, for the checksum of the whole file.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    if (!file)
        return false;

    uint8_t header[kHeaderSize] = {};
    std::string text = title ? *title : std::string("<Unknown>");
    if (text.size() > kMaxTitle)
        text.resize(kMaxTitle);
    text = kHeaderText + text + "\n\x1A";
    memcpy(header, text.data(), text.size());
    fwrite(header, 1, kHeaderSize, file);
    bool wide = board != BOARD_STANDARD;
    for (int i = 0; i < kCartridgeAllRegions; ++i)
        wide = wide || GetRegion(i)->bankCount > kMaxByteBanks;
    putc(wide ? kFormatWideCounts : kFormatChecked, file);
    putc(headerWord >> 8, file);
    putc(headerWord & 0xFF, file);
    if (board != BOARD_STANDARD) {
        putc(kBoardRecord, file);
        putc(board, file);
    }

    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region& region = *GetRegion(i);
        if (region.bankCount <= 0)
            continue;
        putc(i, file);
        if (region.bankCount > kMaxByteBanks) {
            putc(0, file);
            putc(region.bankCount >> 8, file);
            putc(region.bankCount & 0xFF, file);
        } else {
            putc(region.bankCount, file);
        }
        for (int b = 0; b < region.bankCount; ++b) {
            const Bank& bank = region.banks[b];
            putc(bank.type & 0xFF, file);
            if (bank.type == BANK_ROM)
                PackBlock(size_t(BankSize(i)), bank.data ? bank.data.get() : ZeroBank, file);
        }
    }
    putc(kChecksumRecord, file);
    bool built = !ferror(file);
    built = fclose(file) == 0 && built;
    std::unique_ptr<char, decltype(&free)> owned(buffer, &free);
    if (!built)
        return false;
    uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(buffer), uInt(size)));
    const uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};

    cSafeFile out;
    if (!out.Open(path.c_str()))
        return false;
    fwrite(buffer, 1, size, out.File());
    fwrite(tail, 1, sizeof tail, out.File());
    // Commit notices any write that failed above.
    if (!out.Commit())
        return false;
    SetFileName(path.c_str());
    return true;
}

bool cCartridge::HasBatteryBanks() const
{
    for (int i = 0; i < kCartridgeAllRegions; ++i)
        for (int b = 0; b < GetRegion(i)->bankCount; ++b)
            if (IsBatteryBank(*GetRegion(i), b))
                return true;
    return false;
}

bool cCartridge::LoadRAM()
{
    if (!ramFileName)
        return false;
    FILE* file = OpenRegularFile(ramFileName->c_str(), "rb");
    if (!file)
        return false;

    // Unpacked into copies first: a malformed file restores nothing.
    std::vector<Bank*> banks;
    std::vector<std::vector<uint8_t>> contents;
    eUnpackResult result = eUnpackResult::Done;
    for (int i = 0; i < kCartridgeAllRegions && result == eUnpackResult::Done; ++i) {
        Region& region = *GetRegion(i);
        size_t size = size_t(BankSize(i));
        for (int b = 0; b < region.bankCount && result == eUnpackResult::Done; ++b) {
            if (!IsBatteryBank(region, b))
                continue;
            Bank& bank = region.banks[b];
            banks.push_back(&bank);
            contents.emplace_back(bank.data.get(), bank.data.get() + size);
            result = UnpackBlock(size, contents.back().data(), file);
        }
    }
    fclose(file);
    // A short file restores what it holds; the rest stays as it was.
    ramFileUnreadable = result == eUnpackResult::Overrun;
    if (ramFileUnreadable)
        return false;
    for (size_t k = 0; k < banks.size(); ++k)
        memcpy(banks[k]->data.get(), contents[k].data(), contents[k].size());
    return true;
}

bool cCartridge::SaveRAM()
{
    // A cartridge without battery banks has no business with the file, which
    // may hold another module's save.
    if (!HasBatteryBanks() || ramFileUnreadable)
        return true;

    bool anyData = false;
    for (int i = 0; i < kCartridgeAllRegions && !anyData; ++i) {
        const Region& region = *GetRegion(i);
        size_t size = size_t(BankSize(i));
        for (int b = 0; b < region.bankCount && !anyData; ++b) {
            if (!IsBatteryBank(region, b))
                continue;
            const uint8_t* data = region.banks[b].data.get();
            anyData = memcmp(data, ZeroBank, size) != 0;
        }
    }
    if (!anyData) {
        if (ramFileName)
            remove(ramFileName->c_str());
        return true;
    }

    if (!ramFileName)
        return false;
    cSafeFile out;
    if (!out.Open(ramFileName->c_str()))
        return false;
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region& region = *GetRegion(i);
        for (int b = 0; b < GetRegion(i)->bankCount; ++b)
            if (IsBatteryBank(region, b))
                PackBlock(size_t(BankSize(i)), region.banks[b].data.get(), out.File());
    }
    return out.Commit();
}

uint32_t cCartridge::RomChecksum() const
{
    uLong crc = crc32(0L, Z_NULL, 0);
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region& region = *GetRegion(i);
        for (int b = 0; b < region.bankCount; ++b) {
            const Bank& bank = region.banks[b];
            if (bank.type == BANK_ROM)
                crc = crc32(crc, bank.data ? bank.data.get() : ZeroBank, uInt(BankSize(i)));
        }
    }
    return uint32_t(crc);
}
