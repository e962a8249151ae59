/*
 * Moves whole files between the host and memory, and disk images on top of that. Loading reads the
 * bytes under a size limit and hands them to cDiskImage::Load, which checks them; saving passes
 * the image's bytes to the safe-file writer. Failures come back as false with a reason that begins
 * with the path.
 */
#include "disk/disk_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/regular_file.h"
#include "base/safe_file.h"

bool ReadHostFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes, std::string* why)
{
    FILE* file = OpenRegularFile(path.c_str());
    if (!file) {
        *why = path + ": " + OpenErrorText(errno);
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t got;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Checked before the chunk is added, so data never grows past limit; a file of exactly
        // limit bytes still passes.
        if (data.size() + got > limit) {
            tooLarge = true;
            break;
        }
        data.insert(data.end(), chunk, chunk + got);
    }
    bool failed = std::ferror(file);
    std::fclose(file);
    if (tooLarge || failed) {
        *why = path + (tooLarge ? ": too large" : ": cannot be read");
        return false;
    }
    // The caller's vector changes only here, after a complete read.
    bytes->swap(data);
    return true;
}

bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why)
{
    cSafeFile out;
    // The order matters: Commit() is reached only when every byte was written.
    if (!out.Open(path.c_str()) || std::fwrite(bytes.data(), 1, bytes.size(), out.File()) != bytes.size() ||
        !out.Commit()) {
        *why = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool LoadDiskFile(const std::string& path, cDiskImage* disk, std::string* why)
{
    std::vector<uint8_t> bytes;
    // A little more than the largest image, so a larger file is named as one.
    if (!ReadHostFile(path, size_t(kDiskMaxSectors + 1) * kDiskSectorSize, &bytes, why)) {
        // Recognises the case by the last nine characters of ReadHostFile's reason, so the two
        // wordings must change together.
        if (why->size() >= 9 && why->compare(why->size() - 9, 9, "too large") == 0)
            *why = path + ": larger than the largest disk image (1600 sectors)";
        return false;
    }
    std::string reason;
    if (!disk->Load(bytes, &reason)) {
        *why = path + ": " + reason;
        return false;
    }
    return true;
}

bool SaveDiskFile(const std::string& path, const cDiskImage& disk, std::string* why)
{
    return WriteHostFile(path, disk.Bytes(), why);
}

bool IsDiskFileWritable(const std::string& path)
{
    return access(path.c_str(), W_OK) == 0;
}
