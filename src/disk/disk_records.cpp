/*
 * Reads and writes single records inside a buffer of 256-byte sectors. Fixed records are reached
 * by arithmetic from their index, in any order; variable ones only by walking the length bytes
 * from a position the caller keeps between reads. Both writers grow the buffer by whole sectors
 * and update the descriptor with it, so the two must be passed on together from call to call.
 */
#include "disk/disk_records.h"

#include <algorithm>
#include <cstring>

int RecordsPerSector(int length)
{
    return length > 0 ? std::max(1, kDiskSectorSize / length) : 1;
}

bool ReadFixedRecord(const sDiskFile& file, const std::vector<uint8_t>& data, int index,
                     std::vector<uint8_t>* record)
{
    // A count of 0 is worked out from the length: 256 one-byte records to a sector wrap to 0 in
    // the descriptor's byte.
    int perSector = file.recordsPerSector ? file.recordsPerSector : RecordsPerSector(file.recordLength);
    if (index < 0 || index >= file.level3Records)
        return false;
    size_t at = size_t(index / perSector) * kDiskSectorSize + size_t(index % perSector) * file.recordLength;
    // The second test refuses a descriptor that claims too many: with 4 records of 80 to a sector,
    // the last would end at 320.
    if (at + file.recordLength > data.size() || (index % perSector + 1) * file.recordLength > kDiskSectorSize)
        return false;
    record->assign(data.begin() + long(at), data.begin() + long(at + file.recordLength));
    return true;
}

void WriteFixedRecord(sDiskFile* file, std::vector<uint8_t>* data, int index, const uint8_t* record, int length)
{
    int perSector = RecordsPerSector(file->recordLength);
    file->recordsPerSector = uint8_t(perSector);
    int sector = index / perSector;
    if (size_t(sector + 1) * kDiskSectorSize > data->size())
        data->resize(size_t(sector + 1) * kDiskSectorSize, 0);
    uint8_t* at = data->data() + size_t(sector) * kDiskSectorSize + size_t(index % perSector) * file->recordLength;
    std::memset(at, 0, file->recordLength);
    if (std::min(length, int(file->recordLength)) > 0)
        std::memcpy(at, record, size_t(std::min(length, int(file->recordLength))));
    if (index >= file->level3Records)
        file->level3Records = uint16_t(index + 1);
    file->sectors = uint16_t(data->size() / kDiskSectorSize);
    // Four records of 80, three to a sector, leave 1 in the last sector and an offset of 80; a
    // full last sector gives 0.
    int inLast = file->level3Records % perSector;
    file->eofOffset = uint8_t(inLast * file->recordLength);
}

bool ReadVariableRecord(const sDiskFile& file, const std::vector<uint8_t>& data, sVariablePosition* at,
                        std::vector<uint8_t>* record)
{
    int used = std::min<int>(file.sectors, int(data.size() / kDiskSectorSize));
    while (at->sector < used) {
        const uint8_t* sector = data.data() + size_t(at->sector) * kDiskSectorSize;
        bool last = at->sector == file.sectors - 1;
        int end = last && file.eofOffset ? file.eofOffset : kDiskSectorSize;
        if (at->offset >= end || sector[at->offset] == 0xFF) {
            // The position stays at the end, so a read after an append goes on with the new
            // record.
            if (last)
                return false;
            ++at->sector;
            at->offset = 0;
            continue;
        }
        int length = sector[at->offset];
        if (at->offset + 1 + length > kDiskSectorSize)
            return false;  // a record across the sector's end: the file is broken
        record->assign(sector + at->offset + 1, sector + at->offset + 1 + length);
        at->offset += 1 + length;
        return true;
    }
    return false;
}

void AppendVariableRecord(sDiskFile* file, std::vector<uint8_t>* data, const uint8_t* record, int length)
{
    // A length byte of 255 would read as the >FF end mark.
    length = std::min(length, 254);
    int offset = file->sectors ? (file->eofOffset ? file->eofOffset : kDiskSectorSize) : kDiskSectorSize;
    // The record and its >FF must both fit: after three records of 80 the offset is 243, and 243 +
    // 81 passes 255, so a sector is added.
    if (!file->sectors || offset + 1 + length > kDiskSectorSize - 1) {
        data->resize(size_t(file->sectors + 1) * kDiskSectorSize, 0);
        ++file->sectors;
        offset = 0;
    }
    uint8_t* sector = data->data() + size_t(file->sectors - 1) * kDiskSectorSize;
    sector[offset] = uint8_t(length);
    if (length > 0)
        std::memcpy(sector + offset + 1, record, size_t(length));
    offset += 1 + length;
    sector[offset] = 0xFF;
    file->eofOffset = uint8_t(offset);
    file->level3Records = file->sectors;
}
