// Memory image files (written and read by cTI994A::SaveImage and LoadImage).
#pragma once

#include <cstdint>
#include <string>

// The cartridge a memory image was saved with: its title (empty without a
// cartridge) and, in images that record it, the CRC-32 of its ROM.
struct MemoryImageOwner {
    std::string title;
    bool hasChunk = false;  // the image records the ROM's CRC (or that there was no cartridge)
    bool hasCrc = false;
    uint32_t crc = 0;
};

// Reads that from an image whose magic and checksum are right; false, with
// the reason in *why, for a file that is no such image.
bool ReadMemoryImageOwner(const char* fileName, MemoryImageOwner* owner, std::string* why);

// True when the file is a memory image whose checksum does not match (or
// that was cut short of it): what the slot list shows as damaged without
// loading it. An image without a checksum, or a file that cannot be read,
// is not.
bool MemoryImageIsDamaged(const char* fileName);
