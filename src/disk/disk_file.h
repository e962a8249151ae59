// Disk images on the host: read whole and checked, written only as a
// complete new version (the safe-file helper), so a cut power leaves the old
// image or the new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_image.h"

// A regular host file's bytes, up to `limit`; false with the reason.
bool ReadHostFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes, std::string* why);
// Writes `bytes` through the safe-file helper; false with the reason.
bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why);

// Loads and checks a disk image; the reason names the file.
bool LoadDiskFile(const std::string& path, cDiskImage* disk, std::string* why);
bool SaveDiskFile(const std::string& path, const cDiskImage& disk, std::string* why);
// Whether the host lets us write the image (a read-only one is a
// write-protected disk to the TI).
bool IsDiskFileWritable(const std::string& path);
