// Writes the fuzzers' starting corpus, so no binary seed is kept in the
// repository: make_seeds CARTRIDGE-DIR RUN-LENGTH-DIR
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cartridge.h"
#include "base/run_length.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Write(const std::string& path, const Bytes& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}

Bytes Read(const std::string& path)
{
    Bytes bytes;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        for (int c; (c = getc(file)) != EOF;)
            bytes.push_back(uint8_t(c));
        fclose(file);
    }
    return bytes;
}

Bytes Packed(const Bytes& data)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    PackBlock(data.size(), data.data(), out);
    fclose(out);
    Bytes packed(buffer, buffer + size);
    free(buffer);
    return packed;
}

// A cartridge saved by our own writer.
bool SaveModule(const std::string& path, bool withGrom)
{
    cCartridge cart;
    for (int page : {6, 7}) {
        Region* region = cart.DefineRegion(page, 2, BANK_ROM);
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < kRegionBankSize; ++i)
                region->banks[b].data[i] = uint8_t(i % 97 < 40 ? 0 : i * (page + b));
    }
    if (withGrom) {
        Region* grom = cart.DefineRegion(16 + 3, 1, BANK_ROM);
        memcpy(grom->banks[0].data.get(), "\xAA\x01\x00\x00GROM HEADER", 15);
        cart.DefineRegion(8, 1, BANK_RAM);
        cart.DefineRegion(16 + 7, 1, BANK_BATTERY_RAM);
    }
    cart.SetTitle(withGrom ? "SEED WITH GROM" : "SEED MODULE");
    cart.SetHeaderWord(0xA55A);
    return cart.SaveImage(path.c_str());
}

// A bank-switched page pair of more banks than the old limit of four.
bool SaveManyBanks(const std::string& path)
{
    cCartridge cart;
    for (int page : {6, 7}) {
        Region* region = cart.DefineRegion(page, 12, BANK_ROM);
        for (int b = 0; b < 12; ++b)
            region->banks[b].data[1] = uint8_t(b);
    }
    cart.SetTitle("SEED BANKS");
    return cart.SaveImage(path.c_str());
}

Bytes Header(const char* title)
{
    Bytes header(80, 0);
    std::string text = std::string("TI-99/4A Module - ") + title + "\n\x1A";
    memcpy(header.data(), text.data(), text.size());
    return header;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s CARTRIDGE-DIR RUN-LENGTH-DIR\n", argv[0]);
        return 2;
    }
    std::string carts = argv[1], blocks = argv[2];
    bool ok = SaveModule(carts + "/module.ctg", false) && SaveModule(carts + "/grom.ctg", true);

    // The packed-record format: page 6 with three bytes, GROM 1 with the
    // header word and two RAM banks.
    Bytes packed = Header("PACKED");
    Bytes records = {0x86, 1, 1, 3, 0, 0, 0, 0, 0, 0, 0, 3, 0, 'x', 'y', 'z',
                     0x40 | 17, 0x34, 0x12, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    packed.insert(packed.end(), records.begin(), records.end());
    ok = ok && Write(carts + "/packed.ctg", packed);
    // Six banks: one byte count each.
    Bytes sixBanks = Header("PACKED BANKS");
    Bytes six = {0x86, 1, 6, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 2, 0};
    for (uint8_t b = 0; b < 5; ++b)
        six.insert(six.end(), {1, 0, b});
    six.insert(six.end(), {2, 0, 5, 9});
    sixBanks.insert(sixBanks.end(), six.begin(), six.end());
    ok = ok && Write(carts + "/packed-banks.ctg", sixBanks) && SaveManyBanks(carts + "/banks.ctg");

    // Our writer's images without their checksum record (format 16, as
    // written before it): seeds whose records the fuzzer can change and
    // still reach the reader behind the checksum.
    for (const char* name : {"module", "grom"}) {
        Bytes unchecked = Read(carts + "/" + name + ".ctg");
        ok = ok && unchecked.size() > 86;
        if (!ok)
            break;
        unchecked[80] = 16;
        unchecked.resize(unchecked.size() - 5);
        ok = Write(carts + "/" + name + "-unchecked.ctg", unchecked);
    }

    Bytes module = Read(carts + "/module.ctg");
    module.resize(module.size() / 2);
    ok = ok && Write(carts + "/cut.ctg", module);

    // Blocks: two bytes of length, then packed records.
    const Bytes samples[] = {
        Bytes(4096, 0),
        {'A', 'B', 'B', 'B', 'B', 'B', 'C'},
        {'A', 'B', 'B', 'B', 'C'},
        {'A', 'A', 'A', 'A', 'B', 'B', 'B', 'B'},
        Bytes(module.begin() + 83, module.begin() + 83 + 600),
    };
    int n = 0;
    for (const Bytes& sample : samples) {
        Bytes seed = {uint8_t(sample.size()), uint8_t(sample.size() >> 8)};
        Bytes body = Packed(sample);
        seed.insert(seed.end(), body.begin(), body.end());
        ok = ok && Write(blocks + "/block" + std::to_string(n++), seed);
    }
    if (!ok) {
        fprintf(stderr, "make_seeds: cannot write the corpus\n");
        return 1;
    }
    return 0;
}
