// Feeds arbitrary packed records to UnpackBlock: two bytes choose the block
// length, the rest is the stream. The block is a heap buffer of exactly that
// length, so any write beyond it is caught. What comes out must pack and
// unpack back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/run_length.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "run-length fuzz: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    size_t length = size_t(data[0] | data[1] << 8) % (0x4000 + 1);  // up to the largest block, VRAM
    std::vector<uint8_t> stream(data + 2, data + size);

    uint8_t* block = new uint8_t[length + 1];  // never empty; the spare byte is watched
    memset(block, 0xA5, length + 1);
    FILE* in = fmemopen(stream.data(), stream.size(), "rb");
    Check(in != nullptr, "fmemopen");
    UnpackBlock(length, block, in);
    fclose(in);
    Check(block[length] == 0xA5, "wrote past the block");

    char* packed = nullptr;
    size_t packedSize = 0;
    FILE* out = open_memstream(&packed, &packedSize);
    Check(out && PackBlock(length, block, out), "packing");
    fclose(out);
    Check(packedSize <= length + 2 * (length / 0x7FFF + 1) + 2 * ((length + 3) / 4), "packed size");

    if (length > 0) {
        uint8_t* again = new uint8_t[length];
        memset(again, 0x5A, length);
        FILE* back = fmemopen(packed, packedSize, "rb");
        Check(back && UnpackBlock(length, again, back) == eUnpackResult::Done, "unpacking the packed block");
        Check(getc(back) == EOF, "packed block has trailing bytes");
        fclose(back);
        Check(memcmp(block, again, length) == 0, "round trip");
        delete[] again;
    }
    free(packed);
    delete[] block;
    return 0;
}
