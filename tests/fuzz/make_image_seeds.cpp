// Writes memory images of the fuzz machine as the starting corpus.
#include <cstdio>
#include <string>

#include "memory_image_machine.h"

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
    console->SaveImage((dir + "/running.img").c_str());
    delete console;
    return 0;
}
