// Putting a cartridge image together from the pieces a user has: ROM files
// at CPU addresses (several of them as the banks of a bank-switched page
// pair), GROM files at GROM addresses, RAM and battery RAM pages. Each piece
// remembers where it came from, so a clash names both sources.
#pragma once

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/cartridge.h"

using CartBytes = std::vector<uint8_t>;

constexpr size_t kCartPairSize = 2 * kRegionBankSize;  // a bank-switched page pair
constexpr int kCartRomAddress = 0x6000;                // the cartridge port
constexpr int kCartGromAddress = 0x6000;               // GROM 3, the first cartridge GROM

// The most a cartridge of this machine holds: a page pair of 4,096 banks
// and the five cartridge GROMs. An import reads no more than this in all.
constexpr size_t kMaxCartridgeBytes = size_t(kMaxBanks) * 2 * kRegionBankSize + 5 * size_t(kGromBankSize);

// "more than the 512 KiB the largest cartridge ... holds", for a refusal.
std::string MoreThanACartridge();

// An input must exist and be a regular file; false, with "FILE: problem" in
// *error, otherwise.
bool CheckInputFile(const std::string& path, struct stat* status, std::string* error);

// Reads a whole dump. False, with "FILE: problem" in *error, for a file
// that cannot be read, is not a regular file, is empty or is larger than
// any cartridge piece could be.
bool ReadDump(const std::string& path, CartBytes* data, std::string* error);

// Splits data into banks of bankSize bytes, the last one zero-padded.
std::vector<CartBytes> SplitBanks(const CartBytes& data, size_t bankSize);

// Some bytes and the file (or option) they came from, for messages.
struct sCartPiece {
    std::string source;
    CartBytes   data;
};

// "4 KiB", "12 KiB", or "6,100 bytes" when not a whole number of KiB.
std::string SizeText(size_t bytes);

class cCartBuilder {
public:
    cCartBuilder();

    // ROM at a page-aligned CPU address. One bank covers as many pages as it
    // needs. Several banks (at most 4,096, each at most 8 KiB) make a
    // bank-switched page pair at an even page; both pages get every bank.
    bool AddRom(int address, const std::vector<sCartPiece>& banks, std::string* error);
    // GROM at an 8 KiB-aligned GROM address, as many GROMs as the data needs.
    bool AddGrom(int address, const sCartPiece& grom, std::string* error);
    // One page of RAM; type is BANK_RAM or BANK_BATTERY_RAM.
    bool AddRam(int page, int32_t type, const std::string& source, std::string* error);
    // The same with count banks, for a board that switches its RAM.
    bool AddRamBanks(int page, int count, int32_t type, const std::string& source, std::string* error);
    // The banks of one page, each at most 4 KiB (zero-padded), for a board
    // that switches a page of its own.
    bool AddPageBanks(int page, const std::vector<sCartPiece>& banks, std::string* error);

    bool Empty() const;
    // The name of the first program in the cartridge's own program list (the
    // list the header at >6000 points to at >6006), GROM first, then ROM;
    // empty when there is none.
    std::string ProgramTitle() const;

    cCartridge& Cartridge() { return m_Cart; }
    const cCartridge& Cartridge() const { return m_Cart; }

    // What an import took otherwise than its files say, for the user to know
    // ("FILE: what was done"), one line each.
    void AddNote(const std::string& note) { m_Notes.push_back(note); }
    const std::vector<std::string>& Notes() const { return m_Notes; }

private:
    bool Claim(int index, const std::string& source, std::string* error);

    cCartridge  m_Cart;
    std::string m_Source[kCartridgeAllRegions];  // what defined each region
    std::vector<std::string> m_Notes;
};

// Writes the image (through a temporary file) and leaves nothing of the
// battery file behind: the tool never reads, writes or deletes a .ram file.
// False, with "FILE: problem" in *error, when the file cannot be written.
bool SaveCartridge(cCartridge& cart, const std::string& path, std::string* error);

// True when path names the same existing file as other.
bool SameFile(const std::string& path, const std::string& other);

// A title given by the user: printable text of at most 59 characters.
bool CheckTitle(const std::string& title, std::string* error);

// The listing of `zembra-cart info`: title, header word, every region with
// its banks, and the battery file (./NAME.ram in the working directory,
// where the program keeps it). False, with "FILE: problem" in *error, for
// a file that does not load or defines nothing. Reads the battery file but
// never changes or deletes it.
bool ListCartridge(const std::string& path, std::string* listing, std::string* error);
