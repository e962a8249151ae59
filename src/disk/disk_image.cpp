/*
 * Keeps a TI disk as one run of 256-byte sectors and works on its file system in place. Sector 0
 * holds the volume block with the bitmap of used sectors, sector 1 the index of descriptor
 * sectors, and each descriptor lists its file's data as clusters. File operations find the
 * descriptor through the index, follow or rebuild its clusters, and write the index back sorted by
 * name. Load or Format has to succeed before files can be stored, and changes to the contents set
 * the changed flag.
 */
#include "disk/disk_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Volume information block.
constexpr int kVibTotal = 10;       // total sectors, big-endian
constexpr int kVibPerTrack = 12;
constexpr int kVibMark = 13;        // "DSK"
constexpr int kVibProtect = 16;     // 'P' when protected
constexpr int kVibTracks = 17;
constexpr int kVibSides = 18;
constexpr int kVibDensity = 19;
// The bitmap fills the rest of the sector exactly: 1600 sectors take 200 bytes, and 56 + 200 =
// 256.
constexpr int kVibBitmap = 56;      // one bit a sector, sector 0 the low bit of the first byte
// File descriptor record.
constexpr int kFdrFlags = 12;
constexpr int kFdrPerSector = 13;
constexpr int kFdrSectors = 14;     // big-endian
constexpr int kFdrEof = 16;
constexpr int kFdrRecordLength = 17;
constexpr int kFdrLevel3 = 18;      // little-endian
constexpr int kFdrChain = 28;       // 3-byte cluster entries to the end of the sector
// (256 - 28) / 3 = 76 clusters, so a badly scattered file can run out of entries while the disk
// still has free sectors.
constexpr int kMaxClusters = (kDiskSectorSize - kFdrChain) / 3;
// Descriptors go low on the disk, data above them, as TI's controller puts them.
constexpr int kFirstData = 34;

uint16_t Get16BE(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void Put16BE(uint8_t* p, int v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Names on disk are always ten bytes filled with blanks and have no terminator; a longer name is
// cut.
std::string PaddedName(const std::string& name)
{
    std::string padded = name.substr(0, kDiskNameLength);
    padded.resize(kDiskNameLength, ' ');
    return padded;
}

std::string UnpaddedName(const uint8_t* p)
{
    std::string name(reinterpret_cast<const char*>(p), kDiskNameLength);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

}  // namespace

// Blanks are refused because they are the padding on disk and could not be told from it. The casts
// keep bytes above 0x7F from counting as negative where char is signed.
bool cDiskImage::IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > size_t(kDiskNameLength))
        return false;
    for (char c : name)
        if (c == '.' || c == ' ' || static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// The image held so far is replaced only after every check has passed, so a refused dump leaves it
// as it was. An empty dump fails the sector count, which comes before the first look into sector
// 0.
bool cDiskImage::Load(const std::vector<uint8_t>& dump, std::string* why)
{
    char text[160];
    if (dump.size() % kDiskSectorSize) {
        std::snprintf(text, sizeof text, "%zu bytes are no whole number of 256-byte sectors (a track dump?)",
                      dump.size());
        *why = text;
        return false;
    }
    size_t count = dump.size() / kDiskSectorSize;
    if (count < size_t(kDiskMinSectors) || count > size_t(kDiskMaxSectors)) {
        std::snprintf(text, sizeof text, "%zu sectors: a disk image has %d to %d", count, kDiskMinSectors,
                      kDiskMaxSectors);
        *why = text;
        return false;
    }
    if (std::memcmp(dump.data() + kVibMark, "DSK", 3) != 0) {
        *why = "sector 0 is no volume information block (no \"DSK\")";
        return false;
    }
    int total = Get16BE(dump.data() + kVibTotal);
    if (total < kDiskMinSectors || size_t(total) > count) {
        std::snprintf(text, sizeof text, "the volume block says %d sectors, the image holds %zu", total, count);
        *why = text;
        return false;
    }
    // The dump is kept whole even if it is longer than the volume says, but sectorCount follows
    // the volume block, so sectors beyond that total cannot be reached through the checked calls.
    bytes = dump;
    sectorCount = total;
    changed = false;
    return true;
}

bool cDiskImage::Format(int sectors, const std::string& name, std::string* why)
{
    if (sectors < kDiskMinSectors || sectors > kDiskMaxSectors) {
        *why = "a disk has 360 to 1600 sectors";
        return false;
    }
    if (!IsValidName(name)) {
        *why = "a disk's name has 1 to 10 characters, no period and no space";
        return false;
    }
    // The zeroes also make sector 1 an empty index, because an entry below 2 ends it.
    bytes.assign(size_t(sectors) * kDiskSectorSize, 0);
    sectorCount = sectors;
    uint8_t* vib = Sector(0);
    std::memcpy(vib, PaddedName(name).data(), kDiskNameLength);
    Put16BE(vib + kVibTotal, sectors);
    // The geometry of the usual formats: 40 tracks, 9 sectors a track in
    // single density, 18 in double; sides as the size needs.
    int perTrack = sectors > 720 ? 18 : 9;
    // 360 sectors give 360 / (40 * 9) = 1 side, 720 give 2, and 1440 at 18 a track give 1440 / 720
    // = 2.
    int sides = sectors / (40 * perTrack) >= 2 ? 2 : 1;
    vib[kVibPerTrack] = uint8_t(perTrack);
    std::memcpy(vib + kVibMark, "DSK", 3);
    vib[kVibProtect] = ' ';
    vib[kVibTracks] = 40;
    vib[kVibSides] = uint8_t(sides);
    vib[kVibDensity] = perTrack == 18 ? 2 : 1;
    // Bits past the disk's end are used, so nothing is ever put there.
    for (int s = 0; s < kDiskMaxSectors; ++s)
        SetUsed(s, s < 2 || s >= sectors);
    changed = true;
    return true;
}

std::string cDiskImage::VolumeName() const
{
    return IsLoaded() ? UnpaddedName(Sector(0)) : std::string();
}

bool cDiskImage::IsProtected() const
{
    return IsLoaded() && Sector(0)[kVibProtect] == 'P';
}

void cDiskImage::SetProtected(bool on)
{
    if (!IsLoaded())
        return;
    Sector(0)[kVibProtect] = on ? 'P' : ' ';
    changed = true;
}

// Sectors outside the disk count as used, so they are never offered as free. Sector 34, for
// example, is bit 2 of bitmap byte 4.
bool cDiskImage::IsUsed(int sector) const
{
    if (sector < 0 || sector >= sectorCount)
        return true;
    return (Sector(0)[kVibBitmap + sector / 8] >> (sector % 8)) & 1;
}

// The limit is the largest disk and not sectorCount, since Format also marks the bits past the end
// of a smaller one.
void cDiskImage::SetUsed(int sector, bool used)
{
    if (sector < 0 || sector >= kDiskMaxSectors)
        return;
    uint8_t& byte = Sector(0)[kVibBitmap + sector / 8];
    uint8_t bit = uint8_t(1 << (sector % 8));
    byte = used ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}

int cDiskImage::FreeSectors() const
{
    int free = 0;
    for (int s = 0; s < sectorCount; ++s)
        free += !IsUsed(s);
    return free;
}

// The first free sector from `from` up, then from sector 2; 0 for none.
int cDiskImage::Allocate(int from)
{
    // The second pass starts at 2, so the volume block and the index are never handed out and 0
    // can stand for a full disk. The sector is marked at once; a caller that gives up has to
    // restore the bitmap.
    for (int pass = 0; pass < 2; ++pass) {
        for (int s = pass ? 2 : from; s < sectorCount; ++s)
            if (!IsUsed(s)) {
                SetUsed(s, true);
                return s;
            }
    }
    return 0;
}

bool cDiskImage::ReadSector(int sector, uint8_t* out) const
{
    if (sector < 0 || sector >= sectorCount)
        return false;
    std::memcpy(out, Sector(sector), kDiskSectorSize);
    return true;
}

bool cDiskImage::WriteSector(int sector, const uint8_t* data)
{
    if (sector < 0 || sector >= sectorCount)
        return false;
    std::memcpy(Sector(sector), data, kDiskSectorSize);
    changed = true;
    return true;
}

// The index's descriptor sectors up to its end (a zero) or its first entry
// outside the disk.
std::vector<int> cDiskImage::IndexEntries() const
{
    std::vector<int> entries;
    if (!IsLoaded())
        return entries;
    const uint8_t* index = Sector(1);
    for (int i = 0; i < kDiskMaxFiles; ++i) {
        int sector = Get16BE(index + 2 * i);
        if (sector < 2 || sector >= sectorCount)
            break;
        entries.push_back(sector);
    }
    return entries;
}

// Sorts by the names in the descriptor sectors themselves, so a new or changed name must be in its
// descriptor before this is called. The rest of the index is cleared, which supplies the zero that
// ends the list.
void cDiskImage::WriteIndex(std::vector<int> entries)
{
    std::stable_sort(entries.begin(), entries.end(), [this](int a, int b) {
        return std::memcmp(Sector(a), Sector(b), kDiskNameLength) < 0;
    });
    uint8_t* index = Sector(1);
    std::memset(index, 0, kDiskSectorSize);
    for (size_t i = 0; i < entries.size() && i < size_t(kDiskMaxFiles); ++i)
        Put16BE(index + 2 * i, entries[i]);
    changed = true;
}

// Found by a walk through the whole index, so an index out of order still
// finds its files.
int cDiskImage::FindDescriptor(const std::string& name) const
{
    // 0 means not found, which is unambiguous because sector 0 is the volume block. The comparison
    // covers all ten padded bytes, so "AB" does not match "ABC", and case counts.
    if (!IsValidName(name))
        return 0;
    std::string padded = PaddedName(name);
    for (int sector : IndexEntries())
        if (std::memcmp(Sector(sector), padded.data(), kDiskNameLength) == 0)
            return sector;
    return 0;
}

// Reads a descriptor into file and lists its data sectors in file order. The fields of file are
// filled in before the clusters are checked, so they are set even when the result is an error. A
// file of no sectors is valid and gives an empty list.
eDiskError cDiskImage::Chain(int sector, sDiskFile* file, std::vector<int>* sectors) const
{
    const uint8_t* fdr = Sector(sector);
    file->name = UnpaddedName(fdr);
    file->flags = fdr[kFdrFlags];
    file->recordsPerSector = fdr[kFdrPerSector];
    file->sectors = Get16BE(fdr + kFdrSectors);
    file->eofOffset = fdr[kFdrEof];
    file->recordLength = fdr[kFdrRecordLength];
    file->level3Records = uint16_t(fdr[kFdrLevel3] | fdr[kFdrLevel3 + 1] << 8);
    sectors->clear();
    if (file->sectors > sectorCount)
        return kDiskFileError;
    std::vector<bool> seen(size_t(sectorCount), false);
    // The descriptor's own sector counts as taken, so a cluster that runs over it is an error.
    seen[size_t(sector)] = true;
    for (int c = 0; c < kMaxClusters && sectors->size() < file->sectors; ++c) {
        const uint8_t* e = fdr + kFdrChain + 3 * c;
        // Two 12-bit numbers share three bytes. The bytes 22 20 00 (hex) give start 0x022 = 34 and
        // last 2; as the first cluster that is 2 + 1 - 0 = 3 sectors, 34 to 36. Because last
        // counts from the start of the file, it has to grow from cluster to cluster, or count
        // falls below 1.
        int start = e[0] | (e[1] & 0x0F) << 8;
        int last = e[1] >> 4 | e[2] << 4;  // the file's sector number of the cluster's last sector
        int count = last + 1 - int(sectors->size());
        if (start < 2 || count < 1 || start + count > sectorCount)
            return kDiskFileError;
        for (int s = start; s < start + count; ++s) {
            if (seen[size_t(s)])
                return kDiskFileError;  // a loop, or two clusters over one sector
            seen[size_t(s)] = true;
            sectors->push_back(s);
        }
    }
    // The last cluster may reach past the stated length, or the entries may run out before it;
    // both are errors.
    return sectors->size() == file->sectors ? kDiskOk : kDiskFileError;
}

// Files with a damaged chain are left out of the list, though their index entries stay.
std::vector<sDiskFile> cDiskImage::Files() const
{
    std::vector<sDiskFile> files;
    std::vector<int> chain;
    for (int sector : IndexEntries()) {
        sDiskFile file;
        if (Chain(sector, &file, &chain) == kDiskOk)
            files.push_back(file);
    }
    return files;
}

eDiskError cDiskImage::ReadFile(const std::string& name, sDiskFile* file, std::vector<uint8_t>* data) const
{
    int sector = FindDescriptor(name);
    if (!sector)
        return kDiskFileError;
    std::vector<int> chain;
    if (eDiskError error = Chain(sector, file, &chain); error != kDiskOk)
        return error;
    // Data comes back in whole sectors; eofOffset in file is not applied to it. On an error above,
    // data is left untouched.
    data->assign(chain.size() * kDiskSectorSize, 0);
    for (size_t i = 0; i < chain.size(); ++i)
        std::memcpy(data->data() + i * kDiskSectorSize, Sector(chain[i]), kDiskSectorSize);
    return kDiskOk;
}

// Creates a file or replaces the one of the same name. All refusals come before the first change,
// then the sectors are reserved in the bitmap, and only after that are the descriptor, data and
// index written. Data beyond file.sectors whole sectors is ignored.
eDiskError cDiskImage::WriteFile(const sDiskFile& file, const std::vector<uint8_t>& data)
{
    if (!IsLoaded())
        return kDiskDeviceError;
    if (!IsValidName(file.name))
        return kDiskBadName;
    if (IsProtected())
        return kDiskProtected;
    if (data.size() < size_t(file.sectors) * kDiskSectorSize)
        return kDiskIllegal;
    int fdr = FindDescriptor(file.name);
    if (fdr && (Sector(fdr)[kFdrFlags] & kFileProtected))
        return kDiskProtected;
    std::vector<int> entries = IndexEntries();
    if (!fdr && entries.size() >= size_t(kDiskMaxFiles))
        return kDiskNoSpace;
    // Only the bitmap changes until the sectors are found, so a disk that
    // is too full keeps what it had.
    uint8_t bitmap[kDiskSectorSize];
    std::memcpy(bitmap, Sector(0), kDiskSectorSize);
    auto fail = [&] {
        std::memcpy(Sector(0), bitmap, kDiskSectorSize);
        return kDiskNoSpace;
    };
    // Freeing the old sectors first lets the new version reuse them, so a replacement can fit on a
    // full disk. If the old chain is damaged, its sectors stay marked as used, since they may
    // belong to another file.
    if (fdr) {
        sDiskFile old;
        std::vector<int> chain;
        if (Chain(fdr, &old, &chain) == kDiskOk)
            for (int s : chain)
                SetUsed(s, false);
    } else if (!(fdr = Allocate(2))) {
        return fail();
    }
    std::vector<int> sectors;
    int clusters = 0;
    for (int i = 0; i < file.sectors; ++i) {
        // Starts at 34 to leave the low sectors to descriptors; Allocate falls back to them when
        // nothing higher is free.
        int s = Allocate(kFirstData);
        if (!s)
            return fail();
        // A sector that does not follow the one before opens a new cluster: 34, 35, 40 need two.
        if (sectors.empty() || s != sectors.back() + 1)
            ++clusters;
        if (clusters > kMaxClusters)
            return fail();
        sectors.push_back(s);
    }
    if (std::find(entries.begin(), entries.end(), fdr) == entries.end())
        entries.push_back(fdr);
    uint8_t* d = Sector(fdr);
    std::memset(d, 0, kDiskSectorSize);
    std::memcpy(d, PaddedName(file.name).data(), kDiskNameLength);
    d[kFdrFlags] = file.flags;
    d[kFdrPerSector] = file.recordsPerSector;
    Put16BE(d + kFdrSectors, file.sectors);
    d[kFdrEof] = file.eofOffset;
    d[kFdrRecordLength] = file.recordLength;
    d[kFdrLevel3] = uint8_t(file.level3Records);
    d[kFdrLevel3 + 1] = uint8_t(file.level3Records >> 8);
    // Starts one entry before the first, because the first sector always opens a cluster and moves
    // e on by three.
    uint8_t* e = d + kFdrChain - 3;
    for (size_t i = 0; i < sectors.size(); ++i) {
        int s = sectors[i];
        if (!i || s != sectors[i - 1] + 1) {
            e += 3;
            e[0] = uint8_t(s);
            e[1] = uint8_t(s >> 8 & 0x0F);
        }
        // Rewritten for each sector, so the entry ends up with the file's number of the cluster's
        // last one. Sectors 34, 35, 40 become 22 10 00 and 28 20 00 in hex, which Chain reads back
        // as the same list.
        e[1] = uint8_t((e[1] & 0x0F) | (i & 0x0F) << 4);
        e[2] = uint8_t(i >> 4);
        std::memcpy(Sector(s), data.data() + i * kDiskSectorSize, kDiskSectorSize);
    }
    WriteIndex(entries);
    changed = true;
    return kDiskOk;
}

// Sets or clears the protection flag of a file's descriptor.
eDiskError cDiskImage::ProtectFile(const std::string& name, bool on)
{
    int fdr = FindDescriptor(name);
    if (!fdr)
        return kDiskFileError;
    // Disk protection blocks clearing the flag as well as setting it.
    if (IsProtected())
        return kDiskProtected;
    uint8_t& flags = Sector(fdr)[kFdrFlags];
    flags = on ? uint8_t(flags | kFileProtected) : uint8_t(flags & ~kFileProtected);
    changed = true;
    return kDiskOk;
}

eDiskError cDiskImage::DeleteFile(const std::string& name)
{
    int fdr = FindDescriptor(name);
    if (!fdr)
        return kDiskFileError;
    if (IsProtected() || (Sector(fdr)[kFdrFlags] & kFileProtected))
        return kDiskProtected;
    sDiskFile file;
    std::vector<int> chain;
    // Only a sound chain is released. With a damaged one just the descriptor and its index entry
    // go, so sectors that another file may own are not marked free.
    if (Chain(fdr, &file, &chain) == kDiskOk)
        for (int s : chain)
            SetUsed(s, false);
    SetUsed(fdr, false);
    std::vector<int> entries = IndexEntries();
    entries.erase(std::remove(entries.begin(), entries.end(), fdr), entries.end());
    WriteIndex(entries);
    return kDiskOk;
}

eDiskError cDiskImage::RenameFile(const std::string& from, const std::string& to)
{
    if (!IsValidName(to))
        return kDiskBadName;
    int fdr = FindDescriptor(from);
    if (!fdr)
        return kDiskFileError;
    if (IsProtected())
        return kDiskProtected;
    // A name already in the index is refused, as two descriptors with one name could not be told
    // apart by FindDescriptor.
    if (HasFile(to))
        return kDiskFileError;
    std::memcpy(Sector(fdr), PaddedName(to).data(), kDiskNameLength);
    // The new name can change the sort order, so the same entries are written again.
    WriteIndex(IndexEntries());
    return kDiskOk;
}

std::string DiskFileType(const sDiskFile& file)
{
    // Tested first, because a program has no record type or length to show.
    if (file.flags & kFileProgram)
        return "PROGRAM";
    char text[24];
    std::snprintf(text, sizeof text, "%s/%s %d", file.flags & kFileInternal ? "INT" : "DIS",
                  file.flags & kFileVariable ? "VAR" : "FIX", file.recordLength);
    return text;
}

std::string DiskCatalogue(const cDiskImage& disk)
{
    std::string out;
    char line[80];
    // Includes the volume block and the index: a newly formatted disk of 360 sectors shows 2 used
    // and 358 free.
    int used = disk.SectorCount() - disk.FreeSectors();
    std::snprintf(line, sizeof line, "%-10s  %d sectors, %d used, %d free\n", disk.VolumeName().c_str(),
                  disk.SectorCount(), used, disk.FreeSectors());
    out += line;
    for (const sDiskFile& file : disk.Files()) {
        // The added one is the descriptor sector, so a file with 3 data sectors is listed as 4.
        std::snprintf(line, sizeof line, "%-10s %5d  %s%s\n", file.name.c_str(), file.sectors + 1,
                      DiskFileType(file).c_str(), file.flags & kFileProtected ? "  P" : "");
        out += line;
    }
    return out;
}
