// Feeds arbitrary bytes to the disk image model and the disk controller's
// requests. The input is a patch of a formatted disk that holds a few files
// (its first bytes laid over the image's first sectors, so volume blocks,
// indexes, descriptors and chains come out broken in every way), then a
// script of requests: level 3 PABs and level 2 parameters. Nothing may
// crash, hang or read outside the image; whatever the image model accepts
// after the requests it must accept again from its own bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chips/tms9918a.h"
#include "core/cartridge.h"
#include "core/disk_controller.h"
#include "core/ti994a.h"
#include "core/tms9900.h"
#include "disk/disk_file.h"
#include "disk/tifiles.h"
#include "disk_controller_rom.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "disk fuzz: %s\n", what);
        std::abort();
    }
}

// A disk with a variable, a fixed and a program file on it.
const Bytes& BaseDisk()
{
    static Bytes bytes;
    if (bytes.empty()) {
        cDiskImage disk;
        std::string why;
        disk.Format(360, "FUZZ", &why);
        Bytes data;
        sDiskFile file;
        std::string text = "first line\nsecond\nthird and last\n";
        file.name = "LINES";
        MakeFileFromBytes("DIS/VAR 80", Bytes(text.begin(), text.end()), &file, &data, &why);
        disk.WriteFile(file, data);
        file.name = "RECORDS";
        MakeFileFromBytes("INT/FIX 128", Bytes(700, 0x5A), &file, &data, &why);
        disk.WriteFile(file, data);
        file.name = "PROG";
        MakeFileFromBytes("PROGRAM", Bytes(600, 0x11), &file, &data, &why);
        disk.WriteFile(file, data);
        bytes = disk.Bytes();
    }
    return bytes;
}

const char* const kNames[] = {"DSK1.LINES", "DSK1.RECORDS", "DSK1.PROG", "DSK1.NEW", "DSK.FUZZ.LINES",
                              "DSK1.", "DSK1.A.B", "DSK.NONE.X", "DSK2.LINES", "DSK1.VERYLONGNAME"};

cCartridge* ConsoleImage()
{
    auto* image = new cCartridge;
    image->DefineRegion(0, 1, BANK_ROM);
    image->DefineRegion(8, 1, BANK_RAM);
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The patch: a length, then that many bytes over the image's start.
    size_t patch = size >= 2 ? std::min<size_t>(size_t(data[0] | data[1] << 8), size - 2) : 0;
    patch = std::min<size_t>(patch, 40 * 256);
    Bytes image = BaseDisk();
    std::memcpy(image.data(), data + 2, patch);
    const uint8_t* script = data + 2 + patch;
    size_t left = size - std::min(size, 2 + patch);

    // The input as a whole image as well: refused or taken, never more.
    {
        cDiskImage whole;
        std::string why;
        if (whole.Load(Bytes(data, data + size), &why))
            whole.Files();
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zembra-disk-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return 0;
    close(fd);
    std::string file = name.data();
    std::string why;
    Check(WriteHostFile(file, image, &why), "cannot write the scratch image");

    {
        std::unique_ptr<cTI994A> console(new cTI994A(ConsoleImage()));
        cDiskController* card = AttachDiskController(console.get(), kDiskControllerRom, kDiskControllerRomSize);
        Check(card != nullptr, "no card");
        if (card->Insert(1, file, &why)) {
            uint8_t* vram = console->GetVDP()->vram;
            uint8_t* pad = console->GetCPU()->Memory + 0x8300;
            // Each request: entry (1-11), opcode, flags, record length,
            // count, record (2), name, then `count` buffer bytes; level 2
            // requests take their parameters >834A->8351 from the 8 bytes.
            for (int requests = 0; left >= 8 && requests < 64; ++requests) {
                int entry = 1 + script[0] % 11;
                if (entry <= 4) {
                    const char* device = kNames[script[6] % (sizeof kNames / sizeof *kNames)];
                    size_t length = std::strlen(device);
                    uint16_t pab = 0x1000;
                    vram[pab] = script[1] % 11;
                    vram[pab + 1] = script[2];
                    vram[pab + 2] = 0x11;
                    vram[pab + 3] = 0x00;
                    vram[pab + 4] = script[3];
                    vram[pab + 5] = script[4];
                    vram[pab + 6] = script[5] & 0x0F;
                    vram[pab + 7] = script[7];
                    vram[pab + 9] = uint8_t(length);
                    std::memcpy(vram + pab + 10, device, length);
                    size_t device_length = std::strcspn(device, ".");
                    pad[0x54] = 0;
                    pad[0x55] = uint8_t(device_length);
                    uint16_t after = uint16_t(pab + 10 + device_length);
                    pad[0x56] = uint8_t(after >> 8);
                    pad[0x57] = uint8_t(after);
                    script += 8;
                    left -= 8;
                    size_t count = std::min<size_t>(vram[pab + 5], left);
                    std::memcpy(vram + 0x1100, script, count);
                    script += count;
                    left -= count;
                    entry = device[3] == '.' ? 1 : 2;
                } else {
                    std::memcpy(pad + 0x4A, script + 1, 7);
                    pad[0x4C] = uint8_t(1 + pad[0x4C] % 3);
                    pad[0x51] = script[7];
                    script += 8;
                    left -= 8;
                }
                card->Write(uint16_t(0x5FE0 + 2 * entry), 0);
            }
            std::string flushed;
            card->Flush(&flushed);
            cDiskImage after;
            std::string again;
            // A sector write of the TI's may break the volume block, so the
            // image may now be refused; one that loads must load again.
            if (LoadDiskFile(file, &after, &again)) {
                cDiskImage twice;
                Check(twice.Load(after.Bytes(), &again), "an image that loaded does not load again");
                for (const sDiskFile& f : after.Files()) {
                    sDiskFile read;
                    Bytes bytes;
                    after.ReadFile(f.name, &read, &bytes);
                    FileBytes(read, bytes);
                }
            }
        }
    }
    unlink(file.c_str());
    return 0;
}
