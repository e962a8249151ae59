// The run-length packing of large blocks: cartridge banks, battery RAM files,
// memory image files and the video processor's state.
//
// A packed block is a sequence of records, each opened by a 16-bit
// little-endian header h:
//   bit 15 set     a run: one byte follows, repeated (h AND 0x7FFF) times
//   1 .. 0x7FFF    a literal: h bytes follow and are copied
//   0              the block ends before its expected length
// A complete block has no terminator: the reader knows the length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// How an unpacked block ended.
enum class eUnpackResult {
    Done,       // length bytes produced, or a zero header ended the block
    EndOfFile,  // the file ended first; the bytes read so far are in place
    Overrun,    // a record is longer than the space left; none of it is written
};

// Writes data as packed records. The records are chosen greedily, so the
// bytes written for a given block are always the same:
//  - four or more equal bytes (up to 32,767) become a run;
//  - otherwise a literal starts and takes bytes until a group of four or
//    more equal bytes begins (the byte before the group stays in the
//    literal), the data ends, or it holds 32,767 bytes.
// Returns false when the file reports a write error.
bool PackBlock(size_t length, const uint8_t* data, FILE* file);

// Reads packed records into data until length bytes are produced. Bytes not
// produced (after a zero header or the end of the file) keep their values.
// Never writes outside data[0 .. length-1].
eUnpackResult UnpackBlock(size_t length, uint8_t* data, FILE* file);
