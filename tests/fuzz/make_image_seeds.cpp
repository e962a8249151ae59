// Writes memory images of the fuzz machine as the starting corpus.
#include <cstdio>
#include <string>
#include <vector>

#include "memory_image_machine.h"

namespace {

// The image without its checksum, as images were written before it: one the
// fuzzer can change and still reach the chunks behind it.
bool WriteUnchecked(const std::string& from, const std::string& to)
{
    FILE* in = fopen(from.c_str(), "rb");
    if (!in)
        return false;
    std::vector<unsigned char> bytes;
    int c;
    while ((c = getc(in)) != EOF)
        bytes.push_back((unsigned char)c);
    fclose(in);
    if (bytes.size() < 40)
        return false;
    bytes.erase(bytes.end() - 8, bytes.end());
    bytes.erase(bytes.begin() + 28, bytes.begin() + 32);
    FILE* out = fopen(to.c_str(), "wb");
    return out && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s IMAGE-DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    cTI994A* console = MakeFuzzMachine();
    console->SaveImage((dir + "/boot.img").c_str());
    for (int i = 0; i < 500; ++i)
        console->Step();
    console->GetCPU()->WriteByte<8>(0x6002, 0);
    console->GetCPU()->WriteByte<8>(0xA000, 0x5A);
    std::string running = dir + "/running.img";
    console->SaveImage(running.c_str());
    // And one of the machine without the memory expansion, which says so.
    console->SetMemoryExpansion(false);
    std::string bare = dir + "/no-expansion.img";
    console->SaveImage(bare.c_str());
    delete console;
    if (!WriteUnchecked(running, dir + "/running-unchecked.img") ||
        !WriteUnchecked(bare, dir + "/no-expansion-unchecked.img"))
        return 1;
    return 0;
}
