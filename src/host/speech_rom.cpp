#include "host/speech_rom.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/regular_file.h"
#include "chips/tms5220.h"
#include "host/file_lookup.h"

void LoadSpeechRom(cTMS5220& speech)
{
    const char* path = FindFile("spchrom.bin", "roms");
    if (!path)
        return;
    FILE* file = OpenRegularFile(path, "rb");
    if (!file)
        return;
    // A longer file is cut to the ROM's size.
    std::vector<uint8_t> image(kSpeechRomSize);
    size_t got = std::fread(image.data(), 1, image.size(), file);
    std::fclose(file);
    speech.SetRom(image.data(), got);
}
