/*
 * Turns host bytes into a TI file, held as a descriptor and a buffer of whole sectors, and back
 * again. A host file with the TIFILES mark has its header unpacked and its sectors copied; other
 * bytes become a program image or are cut into records, whose writers build the descriptor as they
 * go. On the way back the descriptor's flags choose how the sectors are read. The caller's
 * descriptor is filled only once the checks have passed.
 */
#include "disk/tifiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "disk/disk_records.h"

namespace {

constexpr char kMark[] = "\x07TIFILES";
// The mark without the string's closing zero.
constexpr int kMarkLength = 8;
constexpr int kHeaderName = 16;  // the file's name, where the writer keeps it

}  // namespace

bool IsTifiles(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= size_t(kTifilesHeaderSize) && std::memcmp(bytes.data(), kMark, kMarkLength) == 0;
}

bool ReadTifiles(const std::vector<uint8_t>& bytes, sDiskFile* file, std::vector<uint8_t>* data, std::string* why)
{
    if (!IsTifiles(bytes)) {
        *why = "no TIFILES header";
        return false;
    }
    const uint8_t* h = bytes.data();
    sDiskFile f;
    // The sector count is stored high byte first but level3Records low byte first: 258 is 01 02
    // here and 02 01 at bytes 14 and 15. MakeTifiles must keep the same orders.
    f.sectors = uint16_t(h[8] << 8 | h[9]);
    f.flags = h[10];
    f.recordsPerSector = h[11];
    f.eofOffset = h[12];
    f.recordLength = h[13];
    f.level3Records = uint16_t(h[14] | h[15] << 8);
    size_t need = size_t(kTifilesHeaderSize) + size_t(f.sectors) * kDiskSectorSize;
    if (f.sectors > kDiskMaxSectors || bytes.size() < need) {
        *why = "the TIFILES header counts more sectors than the file holds";
        return false;
    }
    // Bytes past the counted sectors are ignored. The name in the header is not read, and any name
    // *file had is lost, so the caller has to set it afterwards.
    data->assign(bytes.begin() + kTifilesHeaderSize, bytes.begin() + long(need));
    *file = f;
    return true;
}

std::vector<uint8_t> MakeTifiles(const sDiskFile& file, const std::vector<uint8_t>& data)
{
    // Zeros remain in the header bytes not set below and in sectors that `data` is too short to
    // fill.
    std::vector<uint8_t> out(size_t(kTifilesHeaderSize) + size_t(file.sectors) * kDiskSectorSize, 0);
    std::memcpy(out.data(), kMark, kMarkLength);
    out[8] = uint8_t(file.sectors >> 8);
    out[9] = uint8_t(file.sectors);
    out[10] = file.flags;
    out[11] = file.recordsPerSector;
    out[12] = file.eofOffset;
    out[13] = file.recordLength;
    out[14] = uint8_t(file.level3Records);
    out[15] = uint8_t(file.level3Records >> 8);
    std::memset(out.data() + kHeaderName, ' ', kDiskNameLength);
    if (!file.name.empty())
        std::memcpy(out.data() + kHeaderName, file.name.data(), std::min(file.name.size(), size_t(kDiskNameLength)));
    size_t size = std::min(data.size(), size_t(file.sectors) * kDiskSectorSize);
    if (size)
        std::memcpy(out.data() + kTifilesHeaderSize, data.data(), size);
    return out;
}

bool MakeFileFromBytes(const std::string& type, const std::vector<uint8_t>& bytes, sDiskFile* file,
                       std::vector<uint8_t>* data, std::string* why)
{
    sDiskFile f;
    f.name = file->name;
    // Cleared before `bytes` is read, so the two must not be the same vector. After a failure
    // *data may be empty or partly built, while *file is untouched.
    data->clear();
    if (type == "PROGRAM") {
        if (bytes.size() > size_t(kDiskMaxSectors) * kDiskSectorSize) {
            *why = "too large for a disk";
            return false;
        }
        f.flags = kFileProgram;
        // Rounded up: 300 bytes take 2 sectors with 44 used in the last; 512 take 2 with an offset
        // of 0, which stands for a full sector.
        f.sectors = uint16_t((bytes.size() + kDiskSectorSize - 1) / kDiskSectorSize);
        f.eofOffset = uint8_t(bytes.size() % kDiskSectorSize);
        f.level3Records = 0;
        *data = bytes;
        data->resize(size_t(f.sectors) * kDiskSectorSize, 0);
        *file = f;
        return true;
    }
    // "DIS/FIX 80" and its kin.
    char kind[4] = {}, layout[4] = {};
    int length = 0;
    // The shortest type has 9 characters, as "DIS/FIX 8" does.
    if (type.size() < 9 || type[3] != '/' || type[7] != ' ') {
        *why = "a type is PROGRAM, DIS/FIX N, DIS/VAR N, INT/FIX N or INT/VAR N";
        return false;
    }
    std::memcpy(kind, type.data(), 3);
    std::memcpy(layout, type.data() + 4, 3);
    char* end = nullptr;
    length = int(std::strtol(type.c_str() + 8, &end, 10));
    bool internal = !std::strcmp(kind, "INT"), variable = !std::strcmp(layout, "VAR");
    // *end is not zero when something follows the number, as in "DIS/FIX 80X", or when there are
    // no digits.
    if ((!internal && std::strcmp(kind, "DIS")) || (!variable && std::strcmp(layout, "FIX")) || *end ||
        length < 1 || length > 255) {
        *why = "a type is PROGRAM, DIS/FIX N, DIS/VAR N, INT/FIX N or INT/VAR N (N 1 to 255)";
        return false;
    }
    f.flags = uint8_t((internal ? kFileInternal : 0) | (variable ? kFileVariable : 0));
    f.recordLength = uint8_t(length);
    f.recordsPerSector = uint8_t(RecordsPerSector(length));
    if (variable) {
        size_t start = 0;
        while (start < bytes.size()) {
            size_t stop = start;
            // A line longer than N is split: 200 characters at N 80 give records of 80, 80 and 40.
            while (stop < bytes.size() && bytes[stop] != '\n' && stop - start < size_t(length))
                ++stop;
            AppendVariableRecord(&f, data, bytes.data() + start, int(stop - start));
            // A line of exactly N characters has its line feed skipped here too, so no empty
            // record follows it; an empty line does become a record of length 0.
            start = stop < bytes.size() && bytes[stop] == '\n' ? stop + 1 : stop;
        }
    } else {
        // The last piece may be short; WriteFixedRecord fills it up with zeros.
        for (size_t i = 0, n = 0; i < bytes.size(); i += size_t(length), ++n)
            WriteFixedRecord(&f, data, int(n), bytes.data() + i, int(std::min(bytes.size() - i, size_t(length))));
    }
    if (f.sectors > kDiskMaxSectors) {
        *why = "too large for a disk";
        return false;
    }
    *file = f;
    return true;
}

std::vector<uint8_t> FileBytes(const sDiskFile& file, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out, record;
    if (file.flags & kFileProgram) {
        size_t size = size_t(file.sectors) * kDiskSectorSize;
        // Undoes the rounding up: 2 sectors with an offset of 44 give 512 - 212 = 300 bytes.
        if (file.sectors && file.eofOffset)
            size -= size_t(kDiskSectorSize - file.eofOffset);
        out.assign(data.begin(), data.begin() + long(std::min(size, data.size())));
    } else if (file.flags & kFileVariable) {
        sVariablePosition at;
        // Lines that were split on the way in come back as separate lines.
        while (ReadVariableRecord(file, data, &at, &record)) {
            out.insert(out.end(), record.begin(), record.end());
            out.push_back('\n');
        }
    } else {
        // Records come back at full length, padding included: 100 bytes stored as FIX 80 return as
        // 160.
        for (int i = 0; ReadFixedRecord(file, data, i, &record); ++i)
            out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}
