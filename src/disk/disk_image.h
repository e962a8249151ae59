// A TI disk as its sector dump (".dsk"): 256-byte sectors, sector 0 the
// volume information block (the disk's name, its size, "DSK", protection and
// the allocation bitmap), sector 1 the index of file descriptor records in
// name order, and each file's descriptor with its type, record layout and
// chain of clusters. The model checks what it reads: a chain that leaves the
// disk, loops or disagrees with its descriptor is an error for that file,
// never a read outside the image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The TI's error codes of file operations (the high 3 bits of the PAB's
// flag byte), and kDiskOk.
enum eDiskError : int {
    kDiskOk = -1,
    kDiskBadName = 0,
    kDiskProtected = 1,
    kDiskBadAttribute = 2,
    kDiskIllegal = 3,
    kDiskNoSpace = 4,
    kDiskPastEnd = 5,
    kDiskDeviceError = 6,
    kDiskFileError = 7,
};

// The descriptor's status byte.
enum : uint8_t {
    kFileProgram = 0x01,
    kFileInternal = 0x02,
    kFileProtected = 0x08,
    kFileVariable = 0x80,
};

// What a file descriptor record says of a file (names without their padding).
struct sDiskFile {
    std::string name;
    uint8_t flags = 0;
    uint8_t recordsPerSector = 0;
    uint16_t sectors = 0;        // data sectors, the descriptor not counted
    uint8_t eofOffset = 0;       // bytes used in the last sector; 0 for all of it
    uint8_t recordLength = 0;
    uint16_t level3Records = 0;  // fixed files: records; variable: sectors used
};

constexpr int kDiskSectorSize = 256;
constexpr int kDiskMinSectors = 360;   // single-sided, single density
constexpr int kDiskMaxSectors = 1600;  // all the allocation bitmap covers
constexpr int kDiskNameLength = 10;
constexpr int kDiskMaxFiles = 127;

class cDiskImage {
public:
    // Takes a sector dump after checking it; false with the reason, and the
    // image as it was, when it is none.
    bool Load(const std::vector<uint8_t>& bytes, std::string* why);
    // A blank formatted disk of `sectors` sectors (360 to 1,600) named `name`.
    bool Format(int sectors, const std::string& name, std::string* why);

    const std::vector<uint8_t>& Bytes() const { return bytes; }
    bool IsLoaded() const { return !bytes.empty(); }
    int SectorCount() const { return sectorCount; }
    std::string VolumeName() const;
    bool IsProtected() const;
    void SetProtected(bool on);
    int FreeSectors() const;
    // Whether anything changed since the last ClearChanged.
    bool Changed() const { return changed; }
    void ClearChanged() { changed = false; }

    bool ReadSector(int sector, uint8_t* out) const;
    bool WriteSector(int sector, const uint8_t* data);

    // The files in the index's order; descriptors that cannot be read are left out.
    std::vector<sDiskFile> Files() const;
    // The file's descriptor and its data sectors, one after the other.
    eDiskError ReadFile(const std::string& name, sDiskFile* file, std::vector<uint8_t>* data) const;
    // Makes or replaces the file with `data` (file.sectors whole sectors).
    eDiskError WriteFile(const sDiskFile& file, const std::vector<uint8_t>& data);
    eDiskError DeleteFile(const std::string& name);
    eDiskError RenameFile(const std::string& from, const std::string& to);
    eDiskError ProtectFile(const std::string& name, bool on);
    bool HasFile(const std::string& name) const { return FindDescriptor(name) > 0; }
    // Whether `name` may name a file on a disk (1 to 10 characters, no
    // period, no space).
    static bool IsValidName(const std::string& name);

private:
    int FindDescriptor(const std::string& name) const;
    // The data sectors of the descriptor in `sector`, in file order.
    eDiskError Chain(int sector, sDiskFile* file, std::vector<int>* sectors) const;
    std::vector<int> IndexEntries() const;
    void WriteIndex(std::vector<int> entries);
    bool IsUsed(int sector) const;
    void SetUsed(int sector, bool used);
    int Allocate(int from);
    uint8_t* Sector(int n) { return bytes.data() + size_t(n) * kDiskSectorSize; }
    const uint8_t* Sector(int n) const { return bytes.data() + size_t(n) * kDiskSectorSize; }

    std::vector<uint8_t> bytes;
    int sectorCount = 0;  // the volume block's, no more than the dump holds
    bool changed = false;
};

// The disk's catalogue as a disk manager shows it: name, size in sectors
// (the descriptor counted), type and record length.
std::string DiskCatalogue(const cDiskImage& disk);
// "DIS/VAR 80", "INT/FIX 128", "PROGRAM".
std::string DiskFileType(const sDiskFile& file);
