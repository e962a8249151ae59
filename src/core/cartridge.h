// A cartridge image: the ROM, RAM and GROM contents a module (or the console
// itself, or a card's device ROM) brings into the address spaces, as regions
// of up to 4,096 banks. Reads and writes the .ctg file and keeps battery-backed
// banks in a .ram file in the working directory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Bank types. Only ROM contents are stored in the .ctg file; battery RAM is
// kept in the .ram file; any other type is plain RAM, zeroed and not kept.
enum : int32_t {
    BANK_RAM         = 1,
    BANK_ROM         = 2,
    BANK_BATTERY_RAM = 3,
};

// The circuit board of a module: how it switches its banks and what else it
// has. The first kind is every board that switches by writes to >6000 + 2n
// (or not at all); the names are those of the .rpk layouts.
enum eBoard : uint8_t {
    BOARD_STANDARD = 0,
    BOARD_PAGED12K,   // 4 KiB at >6000, two 4 KiB banks at >7000 (>6000 + 2n)
    BOARD_PAGED7,     // 4 KiB at >6000, four 4 KiB banks at >7000 chosen by writes to >7000-7006
    BOARD_MINIMEM,    // 4 KiB ROM at >6000, 4 KiB battery RAM at >7000, GROM
    BOARD_SUPER,      // RAM in banks of 8 KiB at >6000, chosen through the CRU at >0800
    BOARD_MBX,        // ROM with 1 KiB of RAM at >6C00; >6FFE holds the bank of >7000
    BOARD_PAGEDCRU,   // ROM banks of 8 KiB chosen through the CRU at >0800
    BOARD_GROMEMU,    // ROM banks at >6000 + 2n, GROM served with an address that runs on
    BOARD_KINDS,
};

constexpr int kCartridgeRegions = 16;         // one per 4 KiB processor page
constexpr int kCartridgeGromRegions = 8;      // one per 8 KiB GROM
constexpr int kCartridgeAllRegions = 24;      // file index: pages 0-15, GROMs 16-23
// A page pair switched by writes to >6000 + 2n selects as many banks as the
// 12 address bits of n give.
constexpr int kMaxBanks = 4096;
// What a count byte of the file and memory images holds; a larger count
// takes a wider field (see SaveImage and the memory image's bank numbers).
constexpr int kMaxByteBanks = 255;
constexpr int kRegionBankSize = 0x1000;
constexpr int kGromBankSize = 0x2000;

struct Bank {
    int32_t type = BANK_ROM;
    std::unique_ptr<uint8_t[]> data;  // 4,096 bytes (page) or 8,192 (GROM), or null
};

struct Region {
    int32_t bankCount = 0;            // 0: the image does not define this region
    Bank*   currentBank = nullptr;    // one of banks, or null
    std::vector<Bank> banks;          // bankCount of them
    int CurrentIndex() const { return currentBank ? int(currentBank - banks.data()) : 0; }
};

class cCartridge {
public:
    cCartridge() = default;
    // An empty cartridge, then LoadImage(fileName); test IsValid for the result.
    explicit cCartridge(const char* fileName);
    // Saves battery RAM first.
    ~cCartridge();
    cCartridge(const cCartridge&) = delete;
    cCartridge& operator=(const cCartridge&) = delete;

    // Reads a .ctg file and restores battery RAM from its .ram file. A file
    // that cannot be read, whose header or any record is malformed, that
    // ends anywhere but after a whole record or that defines no memory,
    // leaves this cartridge as it was (a new one stays empty) and gives
    // false; GetLoadError says why. Loading
    // over a cartridge that holds banks saves its battery RAM first.
    bool LoadImage(const char* fileName);
    // The same from an image in memory, called `name` in the messages; the
    // cartridge gets no file name, so it has no battery file.
    bool LoadImage(const uint8_t* data, size_t size, const char* name);
    // Why the last LoadImage gave false: "FILE: problem", naming the offset
    // where a damaged file goes wrong. Empty after a load that worked.
    const std::string& GetLoadError() const { return loadError; }
    // Writes a .ctg file (format byte 17: the records of format 16, then a
    // CRC-32 of the whole file) through a temporary file, so the previous
    // file survives a failed write; names the cartridge after it on success.
    // A region of more than 255 banks, or a board other than the standard
    // one, makes it format 18, where a count byte of 0 is followed by the
    // count in 16 bits, high byte first, and a record 0xFE names the board
    // (older readers refuse the format rather than misread it). Images of format
    // 16 and the packed-record format, without a checksum, still load; one
    // whose checksum does not match is refused as damaged.
    bool SaveImage(const char* fileName);

    // Sets the file name and derives the battery file name from its base
    // name: any/dir/foo.ctg gives ./foo.ram. Null clears both.
    void SetFileName(const char* fileName);
    // Copies the title; null gives "<Unknown>".
    void SetTitle(const char* title);

    // Restores the battery banks from the .ram file. A missing file changes
    // nothing; a malformed one changes nothing and gives false.
    bool LoadRAM();
    // Writes the battery banks to the .ram file, or deletes that file when
    // they are all zero. A cartridge without battery banks leaves the file
    // alone, and so does one whose file did not read (it may yet be
    // mended; the game's saves are not kept meanwhile). A file that cannot
    // be written is skipped (false), and the previous one survives.
    bool SaveRAM();
    // The battery file exists but did not read: SaveRAM leaves it alone.
    bool IsRAMFileUnreadable() const { return ramFileUnreadable; }

    // True when any of the 24 regions has at least one bank.
    bool IsValid() const;

    // The cartridge's identity: the CRC-32 of its ROM banks' contents, in
    // file order (pages 0-15, then GROMs 0-7, banks in order). Two dumps
    // that share a title still differ here.
    uint32_t RomChecksum() const;

    // Takes the banks, title and header word of another cartridge (one put
    // together in memory), which is left empty; the file names stay as they
    // are. Meant for a cartridge that holds nothing yet.
    void TakeContents(cCartridge& other);

    // Gives region index (0-15 processor pages, 16-23 GROMs 0-7) bankCount
    // zero-filled banks of the given type, bank 0 current, replacing what it
    // held; a count of 0 leaves it undefined. Null for an index or count out
    // of range.
    Region* DefineRegion(int index, int bankCount, int32_t type);
    // Region by file index (0-23), or null.
    Region* GetRegion(int index);
    const Region* GetRegion(int index) const;
    static int BankSize(int index) { return index < kCartridgeRegions ? kRegionBankSize : kGromBankSize; }
    // "page 6 (>6000)", "GROM 3 (>6000 in GROM space)".
    static std::string RegionName(int index);

    // Null when not set.
    const char* GetFileName() const { return fileName ? fileName->c_str() : nullptr; }
    const char* GetRAMFileName() const { return ramFileName ? ramFileName->c_str() : nullptr; }
    const char* GetTitle() const { return title ? title->c_str() : nullptr; }

    uint16_t GetHeaderWord() const { return headerWord; }
    void SetHeaderWord(uint16_t word) { headerWord = word; }

    // The board, kept in the file (format 18) unless it is the standard one.
    eBoard GetBoard() const { return board; }
    void SetBoard(eBoard kind) { board = kind < BOARD_KINDS ? kind : BOARD_STANDARD; }
    // "standard", "paged12k", ... as the .rpk layouts name them.
    static const char* BoardName(eBoard kind);
    // The board a .ctg file names, read from its first bytes only; false
    // for a file that is no cartridge image.
    static bool PeekBoard(const char* fileName, eBoard* kind);

    // The console maps these regions into its pages and GROMs and switches
    // their banks directly.
    Region regions[kCartridgeRegions];
    Region gromRegions[kCartridgeGromRegions];

private:
    bool Load(FILE* file, const std::string& path, bool named);
    bool ReadRecords(FILE* file, bool packedRecords, bool checked, bool wideCounts, std::string* problem);
    bool HasBatteryBanks() const;
    void Clear();
    void TakeRegions(cCartridge& other);

    std::optional<std::string> fileName;
    std::optional<std::string> ramFileName;
    std::optional<std::string> title;
    uint16_t headerWord = 0;
    eBoard board = BOARD_STANDARD;
    std::string loadError;
    // The battery file exists but could not be read: keep it rather than
    // delete it as empty.
    bool ramFileUnreadable = false;
};
