// Memory image files: the save state of the whole console. After a magic
// line the file is a sequence of chunks, each an id and a length (16-bit,
// little-endian, the length stored modulo 65,536) and its data: the title of
// the inserted cartridge, the processor and its clock, the video processor
// and its status, the GROMs, the CRU devices, the active device ROM, the
// cycles to the next video frame and the fraction its boundary carries, the
// sound generator, the speech synthesizer and the memory pages with their
// banks. A chunk added since the first images (the clock, the video status,
// the frame and its fraction, the sound, the speech) may be missing: what it
// holds then stays as it was (the fraction: half a cycle, as at the start).
//
// An image belongs to one cartridge: its whole title, and the CRC-32 of the
// cartridge's ROM in a chunk of its own right after the title (images
// written before that chunk existed are matched by the title alone).
//
// An image ends in a CRC-32 of all of the file before it (a chunk of its
// own, the last one), announced by an empty chunk right after the magic, so
// that neither a flipped bit nor a cut goes unnoticed. Images written before
// have neither and load as they did.
//
// Loading reads and checks the whole file before it changes anything, so a
// short, damaged or foreign image leaves the machine exactly as it was.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "base/regular_file.h"
#include "chips/device.h"
#include "chips/tms5220.h"
#include "chips/tms9918a.h"
#include "chips/tms9919.h"
#include "core/cartridge.h"
#include "core/disk_controller.h"
#include "base/little_endian.h"
#include "base/run_length.h"
#include "base/safe_file.h"
#include "core/memory_image.h"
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
    CHUNK_SPEECH    = 11,
    CHUNK_CARTRIDGE = 16,  // CRC-32 of the cartridge's ROM; empty without a cartridge
    CHUNK_CLOCK     = 20,  // the processor's cycle count and enabled interrupt levels
    CHUNK_VIDEO_STATUS = 21,  // the video processor's read-ahead byte and sprite flags
    CHUNK_SOUND     = 22,  // the sound generator's block
    CHUNK_SEALED    = 24,  // empty, first: the image ends in CHUNK_CHECKSUM
    CHUNK_CHECKSUM  = 25,  // last: CRC-32 of every byte before its value
    CHUNK_MACHINE   = 26,  // the machine's own settings; only written when one is not its default
    CHUNK_FRAME_FRACTION = 27,  // the fraction of a cycle the next frame boundary carries
    // Before the GROM chunk, only when a mapped region has more than 255
    // banks: for each mapped page, then each mapped GROM, its bank count and
    // current bank (16 bits each), of which the GROM and memory chunks keep
    // the low bytes.
    CHUNK_BANK_NUMBERS = 28,
    CHUNK_DISKS     = 29,  // the disk controller: inserted images, open files; none without
};

// CHUNK_MACHINE's one byte: bit 0 the 32 KiB memory expansion. An image
// without the chunk had it (or tells by its memory chunk).
constexpr uint8_t kMachineExpansion = 0x01;

constexpr size_t kChecksumChunkSize = 8;

constexpr uint16_t kCartridgeChunkLength = 4;

const char kWithExpansion[] =
    "it was saved with the 32K memory expansion, which is off here (the Settings menu turns it on)";
const char kWithoutExpansion[] =
    "it was saved without the 32K memory expansion, which is on here (the Settings menu turns it off)";

// The largest file an image of this machine can be, counted generously: a
// packed block never takes more than three bytes per byte, the GROM and
// memory chunks hold every bank of every region, and any other chunk, ours
// or one that a later version adds, is at most its 16-bit length. Anything
// larger is not an image, and is refused before it is read.
constexpr size_t kMaxPacked(size_t bytes) { return 3 * bytes; }
constexpr size_t kMaxOtherChunks = 64;
constexpr size_t kMaxImageSize =
    kMagicSize + kMaxOtherChunks * (4 + 0xFFFF) +
    4 + 18 + kCartridgeGromRegions * (1 + (kMaxBanks + 1) * kMaxPacked(kGromBankSize)) +
    4 + kCartridgeRegions * (3 + (kMaxBanks + 1) * (1 + kMaxPacked(kRegionBankSize)));

// The same for the regions a console has mapped: an image it can load.
size_t MaxImageSize(const cTI994A& console)
{
    size_t size = kMagicSize + kMaxOtherChunks * (4 + 0xFFFF) + 4 + 18 + 4;
    for (int g = 0; g < kCartridgeGromRegions; ++g)
        if (const Region* region = console.GetGromRegion(g))
            size += 1 + size_t(region->bankCount + 1) * kMaxPacked(kGromBankSize);
    for (int k = 0; k < kCartridgeRegions; ++k) {
        const Region* region = console.GetPageRegion(k);
        size += 3 + (region ? size_t(region->bankCount + 1) * (1 + kMaxPacked(kRegionBankSize)) : 0);
    }
    return size;
}

// The disk controller in its slot, if the console has ours.
cDiskController* DiskControllerOf(const cTI994A& console)
{
    return dynamic_cast<cDiskController*>(console.GetDevice(kDiskControllerCRU >> 8));
}

int BankIndex(const Region* region)
{
    return region->CurrentIndex();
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

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool IsChunkHeader(const uint8_t* p, uint16_t id, uint16_t length)
{
    return Read16(p) == id && Read16(p + 2) == length;
}

uint32_t Crc32(const uint8_t* data, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        uInt step = size > 0x40000000u ? 0x40000000u : uInt(size);
        crc = crc32(crc, data, step);
        data += step;
        size -= step;
    }
    return uint32_t(crc);
}

// Either mark of a checksum, so that damage to one of them still leaves the
// other to say that the image is checked.
enum class eSeal { None, Intact, Damaged };
eSeal CheckSeal(const std::vector<uint8_t>& bytes)
{
    const size_t size = bytes.size();
    bool announced = size >= kMagicSize + 4 && IsChunkHeader(&bytes[kMagicSize], CHUNK_SEALED, 0);
    bool ends = size >= kMagicSize + kChecksumChunkSize &&
                IsChunkHeader(&bytes[size - kChecksumChunkSize], CHUNK_CHECKSUM, 4);
    if (!announced && !ends)
        return eSeal::None;
    if (!announced || !ends)
        return eSeal::Damaged;
    const uint8_t* stored = &bytes[size - 4];
    uint32_t crc = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16 |
                   uint32_t(stored[3]) << 24;
    return Crc32(bytes.data(), size - 4) == crc ? eSeal::Intact : eSeal::Damaged;
}

// A title from a file, fit for a message.
std::string Printable(const std::string& text)
{
    std::string shown;
    for (char c : text.substr(0, 60))
        shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    return text.size() > 60 ? shown + "..." : shown;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& file, long start, long end)
{
    return std::vector<uint8_t>(file.begin() + start, file.begin() + end);
}

// The whole data of the chunk just found, for a block that a chip checks.
bool SliceChunk(cChunkReader& reader, FILE* f, const std::vector<uint8_t>& file, std::vector<uint8_t>& block)
{
    long end = reader.DataStart() + reader.Length();
    if (end > long(file.size()))
        return false;
    block = Slice(file, reader.DataStart(), end);
    std::fseek(f, end, SEEK_SET);
    return reader.EndChunk();
}

// The title chunk and the cartridge chunk after it; *section names the
// one that does not read.
bool ReadOwner(cChunkReader& reader, FILE* f, MemoryImageOwner& owner, const char** section)
{
    *section = "title";
    uint16_t n;
    if (!reader.FindChunk(CHUNK_TITLE) || !Get16(f, n))
        return false;
    owner.title.assign(n, '\0');
    if (n && std::fread(&owner.title[0], 1, n, f) != n)
        return false;
    if (!reader.EndChunk())
        return false;
    *section = "cartridge";
    // Written just before the processor chunk; older images lack it.
    if (reader.FindChunk(CHUNK_CARTRIDGE, CHUNK_PROCESSOR)) {
        if (reader.Length() != 0 && reader.Length() != kCartridgeChunkLength)
            return false;
        owner.hasChunk = true;
        owner.hasCrc = reader.Length() == kCartridgeChunkLength;
        if (owner.hasCrc && !Get32(f, owner.crc))
            return false;
        if (!reader.EndChunk())
            return false;
    }
    return true;
}

}  // namespace

// What a checked image will put into the machine.
class cMemoryImage {
public:
    struct StagedRegion {
        int bank = 0;
        std::optional<std::vector<uint8_t>> contents;  // the page or GROM itself
        std::vector<std::optional<std::vector<uint8_t>>> banks;  // one per bank of the region
        int count = 0;  // from the bank numbers chunk; 0 without it
    };
    struct StagedDevice {
        int slot;
        std::vector<uint8_t> block;
    };

    // Both give false with the reason in *why.
    static bool Save(cTI994A& console, const char* fileName, std::string* why);
    static bool Load(cTI994A& console, const char* fileName, std::string* why);
    // The whole file's bytes, in memory.
    static bool Encode(cTI994A& console, std::vector<uint8_t>* bytes, std::string* why);
    static bool Decode(cTI994A& console, const std::vector<uint8_t>& bytes, std::string* why);

private:
    static bool Write(cTI994A& console, FILE* f);
    static bool Read(cTI994A& console, const char* fileName, std::string* why);
    bool Check(cTI994A& console, FILE* f, const std::vector<uint8_t>& bytes);
    void Apply(cTI994A& console);

    const char* section = "";  // the chunk being checked, for the message
    std::string refusal;       // why a readable image does not fit this machine

    std::vector<uint8_t> processor;
    std::vector<uint8_t> video;
    uint16_t gromAddress = 0, gromReservedWord = 0;
    int32_t gromReadShift = 8, gromWriteShift = 8, gromReservedLong = 0;
    StagedRegion groms[8];
    std::vector<StagedDevice> devices;
    uint16_t activeDsrBase = 0;
    std::vector<uint8_t> dsrBlock;
    int32_t framePending = 0;  // cycles to the next video frame
    uint32_t frameFraction = 0;  // and the fraction of a cycle its boundary carries
    std::optional<std::vector<uint8_t>> speech;  // the speech chip's block
    std::optional<uint32_t> clocks;
    uint16_t enabledLevels = 0;
    std::vector<uint8_t> videoStatus;
    std::vector<uint8_t> sound;
    std::vector<uint8_t> disks;  // the disk controller's state, empty for none
    StagedRegion pages[16];
};

bool cMemoryImage::Save(cTI994A& console, const char* fileName, std::string* why)
{
    if (!fileName || !*fileName) {
        *why = "no file name";
        return false;
    }
    // Put together in memory first: the checksum covers the whole file, and
    // the chunk writer goes back to fill in lengths.
    std::vector<uint8_t> bytes;
    if (!Encode(console, &bytes, why))
        return false;

    cSafeFile out;
    errno = 0;
    if (!out.Open(fileName)) {
        *why = std::string("cannot create it: ") + std::strerror(errno ? errno : EINVAL);
        return false;
    }
    errno = 0;
    std::fwrite(bytes.data(), 1, bytes.size(), out.File());
    if (!out.Commit()) {
        *why = std::string("cannot write it: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool cMemoryImage::Encode(cTI994A& console, std::vector<uint8_t>* bytes, std::string* why)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    if (!memory) {
        *why = "not enough memory to save it";
        return false;
    }
    bool written = Write(console, memory);
    Put16(memory, CHUNK_CHECKSUM);
    Put16(memory, 4);
    written = std::fclose(memory) == 0 && written;
    std::unique_ptr<char, decltype(&std::free)> owned(buffer, &std::free);
    if (!written || size < kMagicSize + 4) {
        *why = "not enough memory to save it";
        return false;
    }
    uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(buffer), size);
    try {
        bytes->assign(buffer, buffer + size);
        for (int i = 0; i < 4; ++i)
            bytes->push_back(uint8_t(crc >> (8 * i)));
    } catch (const std::bad_alloc&) {
        *why = "not enough memory to save it";
        return false;
    }
    return true;
}

bool cMemoryImage::Write(cTI994A& console, FILE* f)
{
    std::fwrite(kMagic, 1, kMagicSize, f);
    cChunkWriter chunks(f);
    chunks.Begin(CHUNK_SEALED);

    chunks.Begin(CHUNK_TITLE);
    const char* title = console.cartridge ? console.cartridge->GetTitle() : nullptr;
    size_t titleLength = title ? std::strlen(title) : 0;
    if (titleLength > 0xFFFF)
        titleLength = 0xFFFF;
    Put16(f, uint16_t(titleLength));
    std::fwrite(title ? title : "", 1, titleLength, f);

    chunks.Begin(CHUNK_CARTRIDGE);
    if (console.cartridge)
        Put32(f, console.cartridge->RomChecksum());

    chunks.Begin(CHUNK_PROCESSOR);
    console.cpu->SaveImage(f);
    chunks.Begin(CHUNK_CLOCK);
    Put32(f, console.cpu->GetClocks());
    Put16(f, console.cpu->GetEnabledLevels());
    chunks.Begin(CHUNK_VIDEO);
    console.vdp->SaveImage(f);
    chunks.Begin(CHUNK_VIDEO_STATUS);
    console.vdp->SaveStatusImage(f);

    bool manyBanks = false;
    for (int i = 0; i < 24; ++i) {
        const Region* region = i < 16 ? console.pageRegion[i] : console.gromRegion[i - 16];
        manyBanks = manyBanks || (region && region->bankCount > kMaxByteBanks);
    }
    if (manyBanks) {
        chunks.Begin(CHUNK_BANK_NUMBERS);
        for (int i = 0; i < 24; ++i) {
            const Region* region = i < 16 ? console.pageRegion[i] : console.gromRegion[i - 16];
            if (region) {
                Put16(f, uint16_t(region->bankCount));
                Put16(f, uint16_t(BankIndex(region)));
            }
        }
    }

    chunks.Begin(CHUNK_GROM);
    Put16(f, console.gromAddress);
    Put16(f, console.gromReservedWord);
    Put32(f, uint32_t(console.gromReadShift));
    Put32(f, uint32_t(console.gromWriteShift));
    Put32(f, uint32_t(console.gromReservedLong));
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
        if (!device || !device->HasImageBlock())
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
    Put32(f, console.frameDeadline - console.cpu->GetClocks());
    chunks.Begin(CHUNK_FRAME_FRACTION);
    Put32(f, console.frameFraction);

    if (console.sound) {
        chunks.Begin(CHUNK_SOUND);
        console.sound->SaveImage(f);
    }

    if (console.speech) {
        chunks.Begin(CHUNK_SPEECH);
        console.speech->SaveImage(f);
    }

    // Images of the default machine stay as they were before the chunk.
    if (!console.memoryExpansion) {
        chunks.Begin(CHUNK_MACHINE);
        Put8(f, 0);
    }

    if (cDiskController* disks = DiskControllerOf(console)) {
        std::vector<uint8_t> state = disks->SaveState();
        if (!state.empty()) {
            chunks.Begin(CHUNK_DISKS);
            std::fwrite(state.data(), 1, state.size(), f);
        }
    }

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
        if (region->banks[current].type == BANK_ROM && !console.PageHoldsBoardRam(k)) {
            Put8(f, 0);
        } else {
            Put8(f, 1);
            PackBlock(kPageSize, console.cpu->PageBytes(k), f);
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
    return !std::ferror(f);
}

bool cMemoryImage::Check(cTI994A& console, FILE* f, const std::vector<uint8_t>& bytes)
{
    cChunkReader reader(f, long(bytes.size()));

    // The image belongs to the cartridge it was saved with: the whole title
    // (without regard to case), then the ROM's CRC when the image has it.
    section = "title";
    MemoryImageOwner owner;
    if (!ReadOwner(reader, f, owner, &section))
        return false;
    const std::string& stored = owner.title;
    const cCartridge* cartridge = console.cartridge;
    const char* title = cartridge && cartridge->GetTitle() && *cartridge->GetTitle() ? cartridge->GetTitle() : nullptr;
    if (stored.empty() && title) {
        refusal = "it was saved without a cartridge, but \"" + Printable(title) + "\" is inserted";
        return false;
    }
    if (!stored.empty() && !title) {
        refusal = "it belongs to the cartridge \"" + Printable(stored) + "\", which is not inserted";
        return false;
    }
    if (!stored.empty() &&
        (std::strlen(title) != stored.size() || strncasecmp(stored.c_str(), title, stored.size()) != 0)) {
        refusal = "it belongs to the cartridge \"" + Printable(stored) + "\", not \"" + Printable(title) + "\"";
        return false;
    }
    if (owner.hasChunk) {
        if (owner.hasCrc && !cartridge) {
            refusal = "it was saved with a cartridge, and none is inserted";
            return false;
        }
        if (!owner.hasCrc && cartridge) {
            refusal = "it was saved without a cartridge, but one is inserted";
            return false;
        }
        if (owner.hasCrc && owner.crc != cartridge->RomChecksum()) {
            char text[96];
            std::snprintf(text, sizeof text, " (ROM CRC-32 %08X, the inserted one has %08X)", unsigned(owner.crc),
                          unsigned(cartridge->RomChecksum()));
            refusal = "it belongs to another cartridge of the same title" + std::string(text);
            return false;
        }
    }

    section = "processor";
    if (!reader.FindChunk(CHUNK_PROCESSOR))
        return false;
    processor.resize(kProcessorBlockSize);
    if (std::fread(processor.data(), 1, processor.size(), f) != processor.size() || !reader.EndChunk())
        return false;

    section = "clock";
    if (reader.FindChunk(CHUNK_CLOCK, CHUNK_MEMORY)) {
        uint32_t count;
        // The enabled levels are always 0 to n, n from 0 to 15.
        if (reader.Length() != 6 || !Get32(f, count) || !Get16(f, enabledLevels) || enabledLevels == 0 ||
            (enabledLevels & (enabledLevels + 1)) != 0 || !reader.EndChunk())
            return false;
        clocks = count;
    }

    section = "video";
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
    if (reader.FindChunk(CHUNK_VIDEO_STATUS, CHUNK_MEMORY) &&
        (!SliceChunk(reader, f, bytes, videoStatus) ||
         !cTMS9918A::CanLoadStatusImage(videoStatus.data(), videoStatus.size())))
        return false;

    section = "bank numbers";
    if (reader.FindChunk(CHUNK_BANK_NUMBERS, CHUNK_GROM)) {
        for (int i = 0; i < 24; ++i) {
            const Region* region = i < 16 ? console.pageRegion[i] : console.gromRegion[i - 16];
            StagedRegion& staged = i < 16 ? pages[i] : groms[i - 16];
            uint16_t count, current;
            if (!region)
                continue;
            if (!Get16(f, count) || !Get16(f, current) || count != region->bankCount || current >= count)
                return false;
            staged.count = count;
            staged.bank = current;
        }
        if (!reader.EndChunk())
            return false;
    }

    section = "GROM";
    if (!reader.FindChunk(CHUNK_GROM))
        return false;
    uint32_t readShift, writeShift, spare2;
    if (!Get16(f, gromAddress) || !Get16(f, gromReservedWord) || !Get32(f, readShift) || !Get32(f, writeShift) ||
        !Get32(f, spare2))
        return false;
    gromReadShift = (readShift == 0) ? 0 : 8;
    gromWriteShift = (writeShift == 0) ? 0 : 8;
    gromReservedLong = int32_t(spare2);
    for (int g = 0; g < 8; ++g) {
        const Region* region = console.gromRegion[g];
        if (!region)
            continue;
        uint8_t low;
        if (!Get8(f, low))
            return false;
        // With the bank numbers chunk, its number, of which this is the low byte.
        int current = groms[g].count ? groms[g].bank : low;
        if ((region->bankCount > kMaxByteBanks && !groms[g].count) || uint8_t(current) != low ||
            current >= region->bankCount)
            return false;
        groms[g].bank = current;
        groms[g].banks.resize(size_t(region->bankCount));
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

    section = "device";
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
        const StagedDevice& staged = devices.back();
        if (console.devices[slot] && !console.devices[slot]->CanLoadImage(staged.block.data(), staged.block.size()))
            return false;
        std::fseek(f, start + length, SEEK_SET);
    }
    if (!reader.EndChunk())
        return false;

    section = "device ROM";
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
    section = "frame";
    framePending = console.cyclesPerFrame;
    if (reader.FindChunk(CHUNK_FRAME, CHUNK_MEMORY)) {
        uint32_t pending;
        if (!Get32(f, pending) || !reader.EndChunk())
            return false;
        framePending = int32_t(pending);
        // A frame is cyclesPerFrame cycles or one more.
        if (framePending > console.cyclesPerFrame + 1 || framePending < -console.cyclesPerFrame - 1)
            return false;
    }
    // An image without it has its boundaries rounded as a machine that starts.
    frameFraction = cTI994A::kFrameCyclesDenominator / 2;
    if (reader.FindChunk(CHUNK_FRAME_FRACTION, CHUNK_MEMORY)) {
        if (!Get32(f, frameFraction) || !reader.EndChunk() || frameFraction >= cTI994A::kFrameCyclesDenominator)
            return false;
    }

    section = "sound";
    if (reader.FindChunk(CHUNK_SOUND, CHUNK_MEMORY)) {
        if (!SliceChunk(reader, f, bytes, sound))
            return false;
        // A machine without a sound generator has nothing to put it into.
        if (console.sound && !console.sound->CanLoadImage(sound.data(), sound.size()))
            return false;
    }

    // An image without it leaves the speech chip silent.
    section = "speech";
    if (reader.FindChunk(CHUNK_SPEECH, CHUNK_MEMORY)) {
        long start = std::ftell(f);
        if (!cTMS5220::CheckImage(f) || !reader.EndChunk())
            return false;
        speech = Slice(bytes, start, std::ftell(f));
    }

    section = "machine";
    if (reader.FindChunk(CHUNK_MACHINE, CHUNK_MEMORY)) {
        uint8_t machine;
        if (reader.Length() != 1 || !Get8(f, machine) || !reader.EndChunk())
            return false;
        if (!(machine & kMachineExpansion) && console.memoryExpansion) {
            refusal = kWithoutExpansion;
            return false;
        }
    }

    // An image without it has no disks and no open files.
    section = "disks";
    if (reader.FindChunk(CHUNK_DISKS, CHUNK_MEMORY)) {
        if (!SliceChunk(reader, f, bytes, disks) || !cDiskController::CanRestoreState(disks))
            return false;
    }

    section = "memory";
    if (!reader.FindChunk(CHUNK_MEMORY))
        return false;
    // A card's ROM is in its pages only while the card is switched on: the
    // pages are checked against the card the image had on, which Apply
    // switches on again, not against the one on now.
    auto cardRom = [&](uint16_t base) -> const cCartridge* {
        const cDevice* device = base ? console.devices[(base >> 8) & 0x1F] : nullptr;
        return device ? device->GetROM() : nullptr;
    };
    const cCartridge* cardNow = cardRom(console.activeDsrBase);
    const cCartridge* cardThen = cardRom(activeDsrBase);
    for (int k = 0; k < 16; ++k) {
        const Region* region = console.pageRegion[k];
        if (cardNow != cardThen) {
            if (cardNow && region == &cardNow->regions[k])
                region = nullptr;
            if (cardThen && cardThen->regions[k].bankCount > 0)
                region = &cardThen->regions[k];
        }
        uint8_t count;
        if (!Get8(f, count))
            return false;
        // The expansion's pages tell what was there when nothing else does.
        const bool expansionPage = cTI994A::IsExpansionPage(k) && !(console.cartridge && console.cartridge->regions[k].bankCount > 0);
        if (expansionPage && !region && count == 1) {
            refusal = kWithExpansion;
            return false;
        }
        if (expansionPage && region && count == 0 && console.memoryExpansion) {
            refusal = kWithoutExpansion;
            return false;
        }
        if (!region) {
            if (count != 0)
                return false;
            continue;
        }
        uint8_t low, flag;
        if (count != uint8_t(region->bankCount) || (region->bankCount > kMaxByteBanks && !pages[k].count) ||
            !Get8(f, low) || !Get8(f, flag) || flag > 1)
            return false;
        int current = pages[k].count ? pages[k].bank : low;
        if (uint8_t(current) != low || current >= region->bankCount)
            return false;
        pages[k].bank = current;
        pages[k].banks.resize(size_t(region->bankCount));
        if (flag) {
            pages[k].contents = Unpack(f, console.cpu->PageBytes(k), kPageSize);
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
    console.cpu->LoadImage(block.get());
    // Before the devices, whose timers count from the processor's clock.
    if (clocks) {
        console.cpu->SetClocks(*clocks);
        console.cpu->SetEnabledLevels(enabledLevels);
    }
    block = OpenBlock(video);
    console.vdp->LoadImage(block.get());
    if (!videoStatus.empty()) {
        block = OpenBlock(videoStatus);
        console.vdp->LoadStatusImage(block.get());
    }

    console.gromAddress = gromAddress;
    console.gromReservedWord = gromReservedWord;
    console.gromReadShift = gromReadShift;
    console.gromWriteShift = gromWriteShift;
    console.gromReservedLong = gromReservedLong;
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
        for (size_t b = 0; b < groms[g].banks.size(); ++b)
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
            console.MapCardPort(device, false);
            console.MapDeviceROM(device, false);
        }
    }
    console.activeDsrBase = activeDsrBase;
    if (activeDsrBase) {
        cDevice* device = console.devices[(activeDsrBase >> 8) & 0x1F];
        block = OpenBlock(dsrBlock);
        device->LoadImage(block.get());
        console.MapDeviceROM(device, true);
        console.MapCardPort(device, true);
        device->Activate();
    }

    for (int k = 0; k < 16; ++k) {
        Region* region = console.pageRegion[k];
        if (!region)
            continue;
        region->currentBank = &region->banks[pages[k].bank];
        console.ShowCurrentBank(k);
        for (size_t b = 0; b < pages[k].banks.size(); ++b)
            if (pages[k].banks[b])
                std::memcpy(region->banks[b].data.get(), pages[k].banks[b]->data(), kPageSize);
        // A ROM bank is not stored: the page shows the bank that was current.
        // What the page held comes last, for a page that is its bank's buffer.
        uint8_t* bytes = console.cpu->PageBytes(k);
        if (pages[k].contents)
            std::memcpy(bytes, pages[k].contents->data(), kPageSize);
        else if (region->currentBank->data && !console.cpu->IsPagePointed(k))
            std::memcpy(bytes, region->currentBank->data.get(), kPageSize);
    }

    if (console.sound && !sound.empty()) {
        block = OpenBlock(sound);
        console.sound->LoadImage(block.get());
    }

    console.frameDeadline = console.cpu->GetClocks() + uint32_t(framePending);
    console.frameFraction = frameFraction;
    // The beam goes on from the frame interrupt before the one due.
    console.vdp->SetRetraceClock(console.frameDeadline - uint32_t(console.cyclesPerFrame));
    console.vdp->SpriteFlagsFromBeam();

    console.imageNote.clear();
    if (cDiskController* controller = DiskControllerOf(console)) {
        std::vector<std::string> missing;
        controller->RestoreState(disks, &missing);
        for (const std::string& note : missing)
            console.imageNote += (console.imageNote.empty() ? "" : "; ") + note;
    }

    if (console.speech) {
        bool loaded = false;
        if (speech) {
            block = OpenBlock(*speech);
            loaded = console.speech->LoadImage(block.get());
        }
        if (!loaded)
            console.speech->Reset();
    }
}

bool cMemoryImage::Load(cTI994A& console, const char* fileName, std::string* why)
{
    // Everything a load allocates is staging: running out of memory refuses
    // the image and leaves the machine as it was.
    try {
        return Read(console, fileName, why);
    } catch (const std::bad_alloc&) {
        *why = "not enough memory to load it";
        return false;
    }
}

namespace {

// The whole file of what may be an image of at most `maxSize` bytes; false,
// with the reason in *why, for a file that is not one.
bool ReadImageFile(const char* fileName, size_t maxSize, std::vector<uint8_t>& bytes, std::string* why)
{
    if (!fileName || !*fileName) {
        *why = "no file name";
        return false;
    }
    {
        FilePtr file(OpenRegularFile(fileName, "rb"));
        if (!file) {
            *why = std::string("cannot open it: ") + OpenErrorText(errno);
            return false;
        }
        // The magic first, then the size: neither a file of another kind nor
        // a huge one is read whole.
        bytes.resize(kMagicSize);
        if (std::fread(bytes.data(), 1, kMagicSize, file.get()) != kMagicSize ||
            std::memcmp(bytes.data(), kMagic, kMagicSize) != 0) {
            *why = "not a memory image (it does not start with \"TI-994/A Memory Image File\")";
            return false;
        }
        struct stat status;
        if (fstat(fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode)) {
            if (uint64_t(status.st_size) > maxSize) {
                *why = std::to_string(status.st_size) + " bytes is larger than any memory image of this machine (" +
                       std::to_string(maxSize) + " at most)";
                return false;
            }
            bytes.reserve(size_t(status.st_size));
        }
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
            if (bytes.size() + n > maxSize) {
                *why = "larger than any memory image of this machine (" + std::to_string(maxSize) +
                       " bytes at most)";
                return false;
            }
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        if (std::ferror(file.get())) {
            *why = std::string("cannot read it: ") + std::strerror(errno);
            return false;
        }
    }

    return true;
}

// A stream over the bytes of an image whose magic and checksum are right;
// null, with the reason in *why, for any other bytes.
FilePtr OpenImageBytes(const std::vector<uint8_t>& bytes, std::string* why)
{
    if (bytes.size() < kMagicSize || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0) {
        *why = "not a memory image (it does not start with \"TI-994/A Memory Image File\")";
        return nullptr;
    }
    if (CheckSeal(bytes) == eSeal::Damaged) {
        *why = "damaged: checksum mismatch";
        return nullptr;
    }
    FilePtr f(fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!f)
        *why = "not enough memory to load it";
    return f;
}

}  // namespace

bool cMemoryImage::Read(cTI994A& console, const char* fileName, std::string* why)
{
    std::vector<uint8_t> bytes;
    if (!ReadImageFile(fileName, MaxImageSize(console), bytes, why))
        return false;
    return Decode(console, bytes, why);
}

bool cMemoryImage::Decode(cTI994A& console, const std::vector<uint8_t>& bytes, std::string* why)
{
    FilePtr f = OpenImageBytes(bytes, why);
    if (!f)
        return false;
    auto image = std::make_unique<cMemoryImage>();
    if (!image->Check(console, f.get(), bytes)) {
        *why = !image->refusal.empty() ? image->refusal
                                       : std::string("damaged or cut short in its ") + image->section + " chunk";
        return false;
    }
    image->Apply(console);
    return true;
}

bool cTI994A::SaveImage(const char* fileName)
{
    imageError.clear();
    return cMemoryImage::Save(*this, fileName, &imageError);
}

bool cTI994A::LoadImage(const char* fileName)
{
    imageError.clear();
    return cMemoryImage::Load(*this, fileName, &imageError);
}

bool cTI994A::SaveImage(std::vector<uint8_t>* bytes)
{
    imageError.clear();
    return cMemoryImage::Encode(*this, bytes, &imageError);
}

bool cTI994A::LoadImage(const std::vector<uint8_t>& bytes)
{
    imageError.clear();
    try {
        return cMemoryImage::Decode(*this, bytes, &imageError);
    } catch (const std::bad_alloc&) {
        imageError = "not enough memory to load it";
        return false;
    }
}

bool ReadMemoryImageOwner(const char* fileName, MemoryImageOwner* owner, std::string* why)
{
    try {
        std::vector<uint8_t> bytes;
        if (!ReadImageFile(fileName, kMaxImageSize, bytes, why))
            return false;
        FilePtr f = OpenImageBytes(bytes, why);
        if (!f)
            return false;
        cChunkReader reader(f.get(), long(bytes.size()));
        const char* section = "";
        *owner = MemoryImageOwner{};
        if (!ReadOwner(reader, f.get(), *owner, &section)) {
            *why = std::string("damaged or cut short in its ") + section + " chunk";
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        *why = "not enough memory to read it";
        return false;
    }
}

bool MemoryImageIsDamaged(const char* fileName)
{
    if (!fileName)
        return false;
    FilePtr file(std::fopen(fileName, "rb"));
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    try {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
            if (bytes.size() + n > kMaxImageSize)
                return false;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (std::ferror(file.get()) || bytes.size() < kMagicSize || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0)
        return false;
    return CheckSeal(bytes) == eSeal::Damaged;
}
