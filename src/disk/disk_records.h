// The records of a TI file inside its sectors. A fixed file holds
// recordsPerSector records of recordLength bytes in each sector, none across
// a sector's end. A variable file holds records as a length byte and the
// bytes, >FF after a sector's last record; the last sector's end-of-file
// offset is where its >FF is, and level3Records counts the sectors used.
#pragma once

#include <cstdint>
#include <vector>

#include "disk/disk_image.h"

// Records of `length` bytes that fit a sector (at least one).
int RecordsPerSector(int length);

// Record `index` of a fixed file, whose records up to level3Records exist;
// false past them.
bool ReadFixedRecord(const sDiskFile& file, const std::vector<uint8_t>& data, int index,
                     std::vector<uint8_t>* record);
// Writes record `index`, growing the file (with records of zeros) to reach it.
void WriteFixedRecord(sDiskFile* file, std::vector<uint8_t>* data, int index, const uint8_t* record,
                      int length);

// Where a sequential reader or writer of a variable file stands.
struct sVariablePosition {
    int sector = 0;
    int offset = 0;
};
// The record at `at`, moving it on; false at the end of the file (or at
// bytes that are no record).
bool ReadVariableRecord(const sDiskFile& file, const std::vector<uint8_t>& data, sVariablePosition* at,
                        std::vector<uint8_t>* record);
// Adds a record at the file's end.
void AppendVariableRecord(sDiskFile* file, std::vector<uint8_t>* data, const uint8_t* record, int length);
