// Feeds arbitrary bytes to cCartridge::LoadImage as a .ctg file. Whatever it
// accepts must be a consistent image that survives SaveImage and a second
// LoadImage unchanged; whatever it refuses must leave the cartridge empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>

#include "core/cartridge.h"

namespace {

std::string WorkDirectory;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

void RemoveWorkDirectory()
{
    if (!WorkDirectory.empty() && chdir("/") == 0)
        nftw(WorkDirectory.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "cartridge fuzz: %s\n", what);
        abort();
    }
}

void CheckConsistent(const cCartridge& cart)
{
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region& region = *cart.GetRegion(i);
        Check(region.bankCount >= 0 && region.bankCount <= kMaxBanks, "bank count out of range");
        Check(region.currentBank == (region.bankCount ? &region.banks[0] : nullptr), "current bank");
        Check(region.banks.size() == size_t(region.bankCount), "bank count");
        for (const Bank& bank : region.banks)
            Check(bank.data != nullptr, "bank buffers");
    }
}

bool SameBank(const Bank& a, const Bank& b, int size)
{
    if ((a.type & 0xFF) != (b.type & 0xFF))
        return false;
    return memcmp(a.data.get(), b.data.get(), size_t(size)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Battery files land in the working directory, so work in a private one.
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zembra-fuzz-XXXXXX";
    if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) {
        perror("cartridge fuzz: work directory");
        abort();
    }
    WorkDirectory = pattern;
    atexit(RemoveWorkDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = fopen("in.ctg", "wb");
    Check(file && fwrite(data, 1, size, file) == size && fclose(file) == 0, "writing the input");

    cCartridge cart;
    bool loaded = cart.LoadImage("in.ctg");
    CheckConsistent(cart);
    if (!loaded) {
        Check(!cart.IsValid() && !cart.GetFileName() && !cart.GetTitle(), "a refused file left something behind");
        return 0;
    }
    Check(cart.GetTitle() && strlen(cart.GetTitle()) <= 60, "title");
    if (!cart.IsValid())
        return 0;

    Check(cart.SaveImage("out.ctg"), "saving");
    cCartridge back("out.ctg");
    CheckConsistent(back);
    Check(back.IsValid() && back.GetHeaderWord() == cart.GetHeaderWord(), "header word after a round trip");
    Check(strncmp(back.GetTitle(), cart.GetTitle(), 59) == 0, "title after a round trip");
    for (int i = 0; i < kCartridgeAllRegions; ++i) {
        const Region& a = *cart.GetRegion(i);
        const Region& b = *back.GetRegion(i);
        Check(a.bankCount == b.bankCount, "bank count after a round trip");
        for (int k = 0; k < a.bankCount; ++k)
            Check(SameBank(a.banks[k], b.banks[k], cCartridge::BankSize(i)), "bank after a round trip");
    }
    return 0;
}
