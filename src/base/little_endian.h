// Raw integers in files are little-endian, whatever the host: memory image
// chunks and blocks, run-length headers, WAV files.
#pragma once

#include <cstdint>
#include <cstdio>

inline void Put8(FILE* f, uint8_t v) { std::fputc(v, f); }
inline void Put16(FILE* f, uint16_t v)
{
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
inline void Put32(FILE* f, uint32_t v)
{
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

inline bool Get8(FILE* f, uint8_t& v)
{
    int c = std::fgetc(f);
    if (c == EOF)
        return false;
    v = uint8_t(c);
    return true;
}
inline bool Get16(FILE* f, uint16_t& v)
{
    uint8_t b[2];
    if (std::fread(b, 1, 2, f) != 2)
        return false;
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}
inline bool Get32(FILE* f, uint32_t& v)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4)
        return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}
