// Host files that carry a TI file: the TIFILES format (a 128-byte header
// with the descriptor's fields, then the file's sectors), or raw bytes made
// into a file of a given type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/disk_image.h"

constexpr int kTifilesHeaderSize = 128;

// Whether `bytes` begin with the TIFILES mark.
bool IsTifiles(const std::vector<uint8_t>& bytes);
// The file in a TIFILES host file; false with the reason when it is none.
bool ReadTifiles(const std::vector<uint8_t>& bytes, sDiskFile* file, std::vector<uint8_t>* data,
                 std::string* why);
// The TIFILES host file of a disk's file.
std::vector<uint8_t> MakeTifiles(const sDiskFile& file, const std::vector<uint8_t>& data);
// A PROGRAM file holding `bytes`, or, for type "DIS/FIX N" / "INT/FIX N", a
// fixed file whose records are the bytes in pieces of N; "DIS/VAR N" and
// "INT/VAR N" take the bytes as lines of text (records up to N bytes). False
// with the reason for a type it does not know.
bool MakeFileFromBytes(const std::string& type, const std::vector<uint8_t>& bytes, sDiskFile* file,
                       std::vector<uint8_t>* data, std::string* why);
// A file's bytes back: a program's image, a fixed file's records one after
// the other, a variable file's records each ended with a line feed.
std::vector<uint8_t> FileBytes(const sDiskFile& file, const std::vector<uint8_t>& data);
