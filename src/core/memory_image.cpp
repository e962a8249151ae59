// Memory image files: the save state of the whole console. After a magic
// line the file is a sequence of chunks, each an id and a length (16-bit,
// little-endian, the length stored modulo 65,536) and its data: the title of
// the inserted cartridge, the processor, the video processor, the GROMs, the
// CRU devices, the active device ROM, the cycles to the next video frame and
// the memory pages with their banks.
//
// Loading reads and checks the whole file before it changes anything, so a
// short or damaged image leaves the machine exactly as it was.

#include <cstring>
#include <memory>
#include <optional>
#include <strings.h>
#include <vector>

#include "chips/device.h"
#include "chips/tms9918a.h"
#include "core/cartridge.h"
#include "base/little_endian.h"
#include "base/run_length.h"
#include "base/safe_file.h"
#include "core/ti994a.h"

namespace {

const char kMagic[] = "TI-994/A Memory Image File\n\x1A";
constexpr size_t kMagicSize = sizeof kMagic - 1;
static_assert(kMagicSize == 28, "the magic is 28 bytes");
constexpr int kProcessorBlockSize = 12 + 4 * kOpcodeCount;
constexpr int kPageSize = 0x1000;
constexpr int kGromSize = 0x2000;

enum : uint16_t {
    CHUNK_TITLE     = 0,
    CHUNK_PROCESSOR = 1,
    CHUNK_VIDEO     = 2,
    CHUNK_GROM      = 3,
    CHUNK_MEMORY    = 4,
    CHUNK_DEVICES   = 7,
    CHUNK_DSR       = 8,
    CHUNK_FRAME     = 9,
};

int BankIndex(const Region* region)
{
    return region->currentBank ? int(region->currentBank - region->banks) : 0;
}

// Writes chunks: the header of an open chunk holds the negated id as its
// length until the next chunk begins or the file is finished.
class cChunkWriter {
public:
    explicit cChunkWriter(FILE* file) : m_File(file) {}
    void Begin(uint16_t id)
    {
        End();
        m_Start = std::ftell(m_File);
        Put16(m_File, id);
        Put16(m_File, uint16_t(-id));
        m_Open = true;
    }
    void End()
    {
        if (!m_Open)
            return;
        long end = std::ftell(m_File);
        std::fseek(m_File, m_Start + 2, SEEK_SET);
        Put16(m_File, uint16_t(end - m_Start - 4));
        std::fseek(m_File, end, SEEK_SET);
        m_Open = false;
    }

private:
    FILE* m_File;
    long m_Start = 0;
    bool m_Open = false;
};

// Reads chunks of an image held in memory.
class cChunkReader {
public:
    cChunkReader(FILE* file, long size) : m_File(file), m_Size(size), m_Expected(long(kMagicSize)) {}

    // Positions the file at the data of the chunk with this id, searching
    // from where the next chunk is expected and skipping others by length.
    // The search gives up at a chunk with the id `before` (whose length may
    // have wrapped), so a chunk that older images lack is not looked for
    // past the memory chunk.
    bool FindChunk(uint16_t id, int before = -1)
    {
        long position = m_Expected;
        while (position + 4 <= m_Size) {
            std::fseek(m_File, position, SEEK_SET);
            uint8_t header[4];
            if (std::fread(header, 1, 4, m_File) != 4)
                return false;
            uint16_t found = uint16_t(header[0] | header[1] << 8);
            uint16_t length = uint16_t(header[2] | header[3] << 8);
            if (found == before)
                return false;
            if (found == id) {
                m_DataStart = position + 4;
                m_Length = length;
                return true;
            }
            position += 4 + length;
        }
        return false;
    }

    // After a chunk's data was parsed: its stored length must agree (modulo
    // 65,536) with what was read, so a wrapped or damaged length cannot send
    // the reader astray; the next chunk is expected where this one ended.
    bool EndChunk()
    {
        long end = std::ftell(m_File);
        if (end < m_DataStart || uint16_t(end - m_DataStart) != m_Length)
            return false;
        m_Expected = end;
        return true;
    }

    long DataStart() const { return m_DataStart; }
    uint16_t Length() const { return m_Length; }

private:
    FILE* m_File;
    long m_Size;
    long m_Expected;
    long m_DataStart = 0;
    uint16_t m_Length = 0;
};

// A packed block of exactly size bytes, starting from the given contents.
std::optional<std::vector<uint8_t>> Unpack(FILE* f, const uint8_t* current, size_t size)
{
    std::vector<uint8_t> data(size, 0);
    if (current)
        std::memcpy(data.data(), current, size);
    if (UnpackBlock(size, data.data(), f) != eUnpackResult::Done)
        return std::nullopt;
    return data;
}

struct sFileDeleter {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, sFileDeleter>;

// A block of an image as a stream of its own, for the chips' loaders.
FilePtr OpenBlock(std::vector<uint8_t>& bytes)
{
    static uint8_t empty;
    return FilePtr(bytes.empty() ? fmemopen(&empty, 1, "rb") : fmemopen(bytes.data(), bytes.size(), "rb"));
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& file, long start, long end)
{
    return std::vector<uint8_t>(file.begin() + start, file.begin() + end);
}

}  // namespace

// What a checked image will put into the machine.
class cMemoryImage {
public:
    struct StagedRegion {
        int bank = 0;
        std::optional<std::vector<uint8_t>> contents;  // the page or GROM itself
        std::optional<std::vector<uint8_t>> banks[kMaxBanks];
    };
    struct StagedDevice {
        int slot;
        std::vector<uint8_t> block;
    };

    static void Save(cTI994A& console, const char* fileName);
    static bool Load(cTI994A& console, const char* fileName);

private:
    bool Check(cTI994A& console, FILE* f, const std::vector<uint8_t>& bytes);
    void Apply(cTI994A& console);

    std::vector<uint8_t> processor;
    std::vector<uint8_t> video;
    uint16_t gromAddress = 0, gromSpare = 0;
    int32_t gromReadShift = 8, gromWriteShift = 8, gromSpare2 = 0;
    StagedRegion groms[8];
    std::vector<StagedDevice> devices;
    uint16_t activeDsrBase = 0;
    std::vector<uint8_t> dsrBlock;
    int32_t framePending;  // cycles to the next video frame
    StagedRegion pages[16];
};

void cMemoryImage::Save(cTI994A& console, const char* fileName)
{
    if (!fileName)
        return;
    cSafeFile out;
    if (!out.Open(fileName))
        return;
    FILE* f = out.File();
    std::fwrite(kMagic, 1, kMagicSize, f);
    cChunkWriter chunks(f);

    chunks.Begin(CHUNK_TITLE);
    const char* title = console.cartridge ? console.cartridge->GetTitle() : nullptr;
    size_t titleLength = title ? std::strlen(title) : 0;
    if (titleLength > 0xFFFF)
        titleLength = 0xFFFF;
    Put16(f, uint16_t(titleLength));
    std::fwrite(title ? title : "", 1, titleLength, f);

    chunks.Begin(CHUNK_PROCESSOR);
    cTMS9900::SaveImage(f);
    chunks.Begin(CHUNK_VIDEO);
    console.vdp->SaveImage(f);

    chunks.Begin(CHUNK_GROM);
    Put16(f, console.gromAddress);
    Put16(f, console.gromSpare);
    Put32(f, uint32_t(console.gromReadShift));
    Put32(f, uint32_t(console.gromWriteShift));
    Put32(f, uint32_t(console.gromSpare2));
    for (int g = 0; g < 8; ++g) {
        const Region* region = console.gromRegion[g];
        if (!region)
            continue;
        int current = BankIndex(region);
        Put8(f, uint8_t(current));
        if (region->banks[current].type != BANK_ROM)
            PackBlock(kGromSize, console.gromMemory + g * kGromSize, f);
        for (int b = 0; b < region->bankCount; ++b) {
            const Bank& bank = region->banks[b];
            if (b != current && bank.type != BANK_ROM && bank.data)
                PackBlock(kGromSize, bank.data.get(), f);
        }
    }

    chunks.Begin(CHUNK_DEVICES);
    for (int slot = 0; slot < 32; ++slot) {
        cDevice* device = console.devices[slot];
        if (!device)
            continue;
        Put8(f, uint8_t(slot));
        long lengthAt = std::ftell(f);
        Put16(f, 0);
        device->SaveImage(f);
        long end = std::ftell(f);
        std::fseek(f, lengthAt, SEEK_SET);
        Put16(f, uint16_t(end - lengthAt - 2));
        std::fseek(f, end, SEEK_SET);
    }
    Put8(f, 0xFF);

    chunks.Begin(CHUNK_DSR);
    Put16(f, console.activeDsrBase);
    if (console.activeDsrBase) {
        cDevice* device = console.devices[(console.activeDsrBase >> 8) & 0x1F];
        if (device)
            device->SaveImage(f);
    }

    // Negative when the frame is due but the boundary that raises it has not
    // come yet.
    chunks.Begin(CHUNK_FRAME);
    Put32(f, cTMS9900::GetDeadline() - cTMS9900::GetClocks());

    chunks.Begin(CHUNK_MEMORY);
    for (int k = 0; k < 16; ++k) {
        const Region* region = console.pageRegion[k];
        if (!region) {
            Put8(f, 0);
            continue;
        }
        int current = BankIndex(region);
        Put8(f, uint8_t(region->bankCount));
        Put8(f, uint8_t(current));
        if (region->banks[current].type == BANK_ROM) {
            Put8(f, 0);
        } else {
            Put8(f, 1);
            PackBlock(kPageSize, console.memory + k * kPageSize, f);
        }
        for (int b = 0; b < region->bankCount; ++b) {
            const Bank& bank = region->banks[b];
            if (bank.type != BANK_ROM && bank.data) {
                Put8(f, 1);
                PackBlock(kPageSize, bank.data.get(), f);
            } else {
                Put8(f, 0);
            }
        }
    }
    chunks.End();
    out.Commit();
}

bool cMemoryImage::Check(cTI994A& console, FILE* f, const std::vector<uint8_t>& bytes)
{
    cChunkReader reader(f, long(bytes.size()));

    // The image belongs to the cartridge it was saved with.
    if (!reader.FindChunk(CHUNK_TITLE))
        return false;
    uint16_t n;
    if (!Get16(f, n))
        return false;
    std::vector<char> stored(n);
    if (n && std::fread(stored.data(), 1, n, f) != n)
        return false;
    const char* title = console.cartridge ? console.cartridge->GetTitle() : nullptr;
    if (n == 0) {
        if (title)
            return false;
    } else if (!title || std::strlen(title) < n || strncasecmp(stored.data(), title, n) != 0) {
        return false;
    }
    if (!reader.EndChunk())
        return false;

    if (!reader.FindChunk(CHUNK_PROCESSOR))
        return false;
    processor.resize(kProcessorBlockSize);
    if (std::fread(processor.data(), 1, processor.size(), f) != processor.size() || !reader.EndChunk())
        return false;

    if (!reader.FindChunk(CHUNK_VIDEO))
        return false;
    {
        uint8_t head[15];
        if (std::fread(head, 1, sizeof head, f) != sizeof head || !Unpack(f, nullptr, kVRAMSize))
            return false;
        video = Slice(bytes, reader.DataStart(), std::ftell(f));
        if (!reader.EndChunk())
            return false;
    }

    if (!reader.FindChunk(CHUNK_GROM))
        return false;
    uint32_t readShift, writeShift, spare2;
    if (!Get16(f, gromAddress) || !Get16(f, gromSpare) || !Get32(f, readShift) || !Get32(f, writeShift) ||
        !Get32(f, spare2))
        return false;
    gromReadShift = (readShift == 0) ? 0 : 8;
    gromWriteShift = (writeShift == 0) ? 0 : 8;
    gromSpare2 = int32_t(spare2);
    for (int g = 0; g < 8; ++g) {
        const Region* region = console.gromRegion[g];
        if (!region)
            continue;
        uint8_t current;
        if (!Get8(f, current) || current >= region->bankCount)
            return false;
        groms[g].bank = current;
        if (region->banks[current].type != BANK_ROM) {
            groms[g].contents = Unpack(f, console.gromMemory + g * kGromSize, kGromSize);
            if (!groms[g].contents)
                return false;
        }
        for (int b = 0; b < region->bankCount; ++b) {
            const Bank& bank = region->banks[b];
            if (b == current || bank.type == BANK_ROM || !bank.data)
                continue;
            groms[g].banks[b] = Unpack(f, bank.data.get(), kGromSize);
            if (!groms[g].banks[b])
                return false;
        }
    }
    if (!reader.EndChunk())
        return false;

    if (!reader.FindChunk(CHUNK_DEVICES))
        return false;
    for (;;) {
        uint8_t slot;
        if (!Get8(f, slot))
            return false;
        if (slot == 0xFF)
            break;
        uint16_t length;
        if (slot >= 32 || !Get16(f, length))
            return false;
        long start = std::ftell(f);
        if (start + length > long(bytes.size()))
            return false;
        devices.push_back({slot, Slice(bytes, start, start + length)});
        std::fseek(f, start + length, SEEK_SET);
    }
    if (!reader.EndChunk())
        return false;

    if (!reader.FindChunk(CHUNK_DSR))
        return false;
    if (!Get16(f, activeDsrBase))
        return false;
    if (activeDsrBase) {
        // The device's block fills the rest of the chunk.
        long start = std::ftell(f);
        long end = reader.DataStart() + reader.Length();
        if (end < start || end > long(bytes.size()) || !console.devices[(activeDsrBase >> 8) & 0x1F])
            return false;
        dsrBlock = Slice(bytes, start, end);
        std::fseek(f, end, SEEK_SET);
    }
    if (!reader.EndChunk())
        return false;

    // An image without it starts a whole frame from the next one.
    framePending = console.cyclesPerFrame;
    if (reader.FindChunk(CHUNK_FRAME, CHUNK_MEMORY)) {
        uint32_t pending;
        if (!Get32(f, pending) || !reader.EndChunk())
            return false;
        framePending = int32_t(pending);
        if (framePending > console.cyclesPerFrame || framePending < -console.cyclesPerFrame)
            return false;
    }

    if (!reader.FindChunk(CHUNK_MEMORY))
        return false;
    for (int k = 0; k < 16; ++k) {
        const Region* region = console.pageRegion[k];
        uint8_t count;
        if (!Get8(f, count))
            return false;
        if (!region) {
            if (count != 0)
                return false;
            continue;
        }
        uint8_t current, flag;
        if (count != region->bankCount || !Get8(f, current) || current >= region->bankCount || !Get8(f, flag) ||
            flag > 1)
            return false;
        pages[k].bank = current;
        if (flag) {
            pages[k].contents = Unpack(f, console.memory + k * kPageSize, kPageSize);
            if (!pages[k].contents)
                return false;
        }
        for (int b = 0; b < region->bankCount; ++b) {
            const Bank& bank = region->banks[b];
            if (!Get8(f, flag))
                return false;
            if (!flag)
                continue;
            if (bank.type == BANK_ROM || !bank.data)
                return false;
            pages[k].banks[b] = Unpack(f, bank.data.get(), kPageSize);
            if (!pages[k].banks[b])
                return false;
        }
    }
    return reader.EndChunk();
}

void cMemoryImage::Apply(cTI994A& console)
{
    FilePtr block = OpenBlock(processor);
    cTMS9900::LoadImage(block.get());
    block = OpenBlock(video);
    console.vdp->LoadImage(block.get());

    console.gromAddress = gromAddress;
    console.gromSpare = gromSpare;
    console.gromReadShift = gromReadShift;
    console.gromWriteShift = gromWriteShift;
    console.gromSpare2 = gromSpare2;
    console.gromPointer = console.gromMemory + console.gromAddress;
    for (int g = 0; g < 8; ++g) {
        Region* region = console.gromRegion[g];
        if (!region)
            continue;
        region->currentBank = &region->banks[groms[g].bank];
        // A ROM bank is not stored: the GROM shows the bank itself.
        if (groms[g].contents)
            std::memcpy(console.gromMemory + g * kGromSize, groms[g].contents->data(), kGromSize);
        else if (region->currentBank->data)
            std::memcpy(console.gromMemory + g * kGromSize, region->currentBank->data.get(), kGromSize);
        for (int b = 0; b < kMaxBanks; ++b)
            if (groms[g].banks[b])
                std::memcpy(region->banks[b].data.get(), groms[g].banks[b]->data(), kGromSize);
    }

    for (StagedDevice& staged : devices) {
        if (cDevice* device = console.devices[staged.slot]) {
            block = OpenBlock(staged.block);
            device->LoadImage(block.get());
        }
    }

    if (console.activeDsrBase) {
        if (cDevice* device = console.devices[(console.activeDsrBase >> 8) & 0x1F]) {
            device->DeActivate();
            console.MapDeviceROM(device, false);
        }
    }
    console.activeDsrBase = activeDsrBase;
    if (activeDsrBase) {
        cDevice* device = console.devices[(activeDsrBase >> 8) & 0x1F];
        block = OpenBlock(dsrBlock);
        device->LoadImage(block.get());
        console.MapDeviceROM(device, true);
        device->Activate();
    }

    for (int k = 0; k < 16; ++k) {
        Region* region = console.pageRegion[k];
        if (!region)
            continue;
        region->currentBank = &region->banks[pages[k].bank];
        // A ROM bank is not stored: the page shows the bank that was current.
        if (pages[k].contents)
            std::memcpy(console.memory + k * kPageSize, pages[k].contents->data(), kPageSize);
        else if (region->currentBank->data)
            std::memcpy(console.memory + k * kPageSize, region->currentBank->data.get(), kPageSize);
        for (int b = 0; b < kMaxBanks; ++b)
            if (pages[k].banks[b])
                std::memcpy(region->banks[b].data.get(), pages[k].banks[b]->data(), kPageSize);
    }

    cTMS9900::SetDeadline(cTMS9900::GetClocks() + uint32_t(framePending));
}

bool cMemoryImage::Load(cTI994A& console, const char* fileName)
{
    if (!fileName)
        return false;
    std::vector<uint8_t> bytes;
    {
        FilePtr file(std::fopen(fileName, "rb"));
        if (!file)
            return false;
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (bytes.size() < kMagicSize || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0)
        return false;

    FilePtr f(fmemopen(bytes.data(), bytes.size(), "rb"));
    if (!f)
        return false;
    auto image = std::make_unique<cMemoryImage>();
    if (!image->Check(console, f.get(), bytes))
        return false;
    image->Apply(console);
    console.ImageLoaded();
    return true;
}

void cTI994A::SaveImage(const char* fileName)
{
    cMemoryImage::Save(*this, fileName);
}

bool cTI994A::LoadImage(const char* fileName)
{
    return cMemoryImage::Load(*this, fileName);
}
