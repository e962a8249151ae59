// Memory image files: what a save holds, that a load gives it back, and that
// images of another cartridge, short images and damaged ones are refused
// with the machine unchanged.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "chips/tms9901.h"
#include "chips/tms9918a.h"
#include "chips/tms9919.h"
#include "console_fixture.h"
#include "support/scratch_dir.h"
#include <zlib.h>

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Chunk {
    uint16_t id;
    size_t header;  // offset of the chunk header
    uint16_t length;
};

std::vector<Chunk> Chunks(const std::vector<uint8_t>& image)
{
    std::vector<Chunk> chunks;
    size_t at = 28;
    while (at + 4 <= image.size()) {
        Chunk c{uint16_t(image[at] | image[at + 1] << 8), at, uint16_t(image[at + 2] | image[at + 3] << 8)};
        chunks.push_back(c);
        at += 4 + c.length;
    }
    return chunks;
}

// What a chip writes into its block.
std::vector<uint8_t> Block(const std::function<void(FILE*)>& save)
{
    FILE* f = std::tmpfile();
    save(f);
    std::vector<uint8_t> bytes(size_t(std::ftell(f)));
    std::rewind(f);
    size_t read = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bytes.resize(read);
    return bytes;
}

// The state of the system interface, the sound generator, the video status
// and the processor's clock, as their blocks hold them.
struct ChipState {
    std::vector<uint8_t> pic, sound, videoStatus;
    uint32_t clocks;
    uint16_t enabledLevels;

    explicit ChipState(const cTI994A& console)
        : pic(Block([&](FILE* f) { console.GetPIC()->SaveImage(f); })),
          sound(Block([&](FILE* f) { console.GetSound()->SaveImage(f); })),
          videoStatus(Block([&](FILE* f) { console.GetVDP()->SaveStatusImage(f); })),
          clocks(console.GetCPU()->GetClocks()), enabledLevels(console.GetCPU()->GetEnabledLevels())
    {
    }
    bool operator==(const ChipState& o) const
    {
        return pic == o.pic && sound == o.sound && videoStatus == o.videoStatus && clocks == o.clocks &&
               enabledLevels == o.enabledLevels;
    }
};

// The address space as the processor shows it, banks included.
std::vector<uint8_t> Visible(const cTMS9900& cpu)
{
    std::vector<uint8_t> bytes(0x10000);
    cpu.CopyMemory(bytes.data());
    return bytes;
}

// Everything a load may change, to compare the machine before and after.
struct Snapshot {
    std::vector<uint8_t> memory, vram, grom, vdpRegisters;
    uint16_t pc, wp, st, pending, gromAddress;
    uint32_t counter;
    ChipState chips;

    explicit Snapshot(const cTI994A& console)
        : memory(Visible(*console.GetCPU())),
          vram(console.GetVDP()->vram, console.GetVDP()->vram + kVRAMSize),
          grom(console.GetGromMemory(), console.GetGromMemory() + 0x10000),
          vdpRegisters(console.GetVDP()->registers, console.GetVDP()->registers + 8),
          pc(console.GetCPU()->GetPC()), wp(console.GetCPU()->GetWP()), st(console.GetCPU()->GetST()),
          pending(console.GetCPU()->GetInterruptPending()), gromAddress(console.GetGromAddress()),
          counter(console.GetCPU()->GetCounter()), chips(console)
    {
    }
    bool operator==(const Snapshot& o) const
    {
        return memory == o.memory && vram == o.vram && grom == o.grom && vdpRegisters == o.vdpRegisters &&
               pc == o.pc && wp == o.wp && st == o.st && pending == o.pending && gromAddress == o.gromAddress &&
               counter == o.counter && chips == o.chips;
    }
};

// The image as written before images carried a checksum: without the empty
// chunk that announces it and the checksum chunk at the end.
std::vector<uint8_t> Unsealed(std::vector<uint8_t> image)
{
    image.erase(image.end() - 8, image.end());
    image.erase(image.begin() + 28, image.begin() + 32);
    return image;
}

// The chunks of an image without those named.
std::vector<uint8_t> WithoutChunks(const std::vector<uint8_t>& image, std::initializer_list<uint16_t> ids)
{
    std::vector<uint8_t> kept(image.begin(), image.begin() + 28);
    for (const Chunk& c : Chunks(image))
        if (std::find(ids.begin(), ids.end(), c.id) == ids.end())
            kept.insert(kept.end(), image.begin() + long(c.header), image.begin() + long(c.header + 4 + c.length));
    return kept;
}

// Removes `count` bytes at `at` from the chunk starting at `header`, keeping
// its length right.
void Cut(std::vector<uint8_t>& image, size_t header, size_t at, int count)
{
    image.erase(image.begin() + long(at), image.begin() + long(at) + count);
    uint16_t length = uint16_t((image[header + 2] | image[header + 3] << 8) - count);
    image[header + 2] = uint8_t(length);
    image[header + 3] = uint8_t(length >> 8);
}

class MemoryImageTest : public ConsoleTest {
protected:
    MemoryImageTest() : path(scratch / "state.img") {}

    // A cartridge with a banked ROM pair, battery RAM and GROM RAM.
    cCartridge* MakeCartridge(const char* title)
    {
        auto* cart = new cCartridge;
        FillBanks(cart->DefineRegion(6, 2, BANK_ROM));
        FillBanks(cart->DefineRegion(7, 2, BANK_ROM));
        cart->DefineRegion(10, 1, BANK_RAM);
        cart->DefineRegion(16 + 3, 2, BANK_RAM);
        cart->SetTitle(title);
        return cart;
    }

    void RunSome(int steps)
    {
        for (int i = 0; i < steps; ++i)
            console->Step();
    }

    // State a program may leave in the chips that the image must carry: a
    // running timer with its interrupt enabled, a keyboard column and ALPHA
    // LOCK select; tones, noise and a first frequency byte waiting for its
    // second; a read-ahead byte. `variant` gives other values.
    void SetChips(int variant)
    {
        cTMS9901* pic = console->GetPIC();
        pic->WriteCRU(0, 1);
        for (int bit = 1; bit <= 14; ++bit)
            pic->WriteCRU(bit, ((0x1234 + variant * 0x111) >> (bit - 1)) & 1);
        pic->WriteCRU(0, 0);
        pic->WriteCRU(3, 1);
        pic->WriteCRU(18, variant & 1);
        pic->WriteCRU(20, 1);
        pic->WriteCRU(21, variant & 1);
        cTMS9919* sound = console->GetSound();
        for (uint8_t b : {uint8_t(0x8A + variant), uint8_t(0x05), uint8_t(0x92 + variant), uint8_t(0xE5 - variant),
                          uint8_t(0xF3), uint8_t(0xA3 + variant)})
            sound->WriteData(b);
        cTMS9918A* vdp = console->GetVDP();
        vdp->vram[0x0123 + variant] = uint8_t(0x5A + variant);
        vdp->WriteAddress(uint8_t(0x23 + variant));
        vdp->WriteAddress(0x01);
        cpu().AddClocks(1000 + variant);
    }

    cScratchDir scratch;
    std::string path;
};

TEST_F(MemoryImageTest, LoadGivesBackTheSavedMachine)
{
    console->InsertCartridge(MakeCartridge("GAME"), true);
    RunSome(300);
    cpu().WriteByte<8>(0x6002, 0);  // bank 1
    cpu().WriteByte<8>(0xA010, 0x42);
    cpu().WriteByte<8>(0x9C02, 0x60);
    cpu().WriteByte<8>(0x9C02, 0x00);
    cpu().WriteByte<8>(0x9C00, 0x99);  // GROM RAM
    SetChips(0);
    RunSome(100);
    Snapshot saved(*console);
    console->SaveImage(path.c_str());

    RunSome(500);
    cpu().WriteByte<8>(0x6000, 0);
    cpu().WriteByte<8>(0xA010, 0x43);
    cpu().WriteByte<8>(0x9C02, 0x12);
    cpu().WriteByte<8>(0x9C02, 0x34);
    console->GetVDP()->vram[0x3000] ^= 0xFF;
    SetChips(1);
    ASSERT_FALSE(Snapshot(*console) == saved);
    ASSERT_FALSE(ChipState(*console) == saved.chips);

    ASSERT_TRUE(console->LoadImage(path.c_str()));
    EXPECT_TRUE(Snapshot(*console) == saved);
    EXPECT_EQ(cpu().Peek(0x6000), 0x20);
    EXPECT_EQ(console->GetPageRegion(6)->currentBank, &console->GetPageRegion(6)->banks[1]);
    EXPECT_EQ(console->GetGromMemory()[0x6000], 0x99);
}

TEST_F(MemoryImageTest, TheImageBelongsToItsCartridge)
{
    console->InsertCartridge(MakeCartridge("Parsec"), false);
    console->SaveImage(path.c_str());
    console->InsertCartridge(MakeCartridge("PARSEC"), false);  // titles compare without case
    EXPECT_TRUE(console->LoadImage(path.c_str()));
    console->InsertCartridge(MakeCartridge("Alpiner"), false);
    EXPECT_FALSE(console->LoadImage(path.c_str()));
    console->InsertCartridge(nullptr, false);
    EXPECT_FALSE(console->LoadImage(path.c_str()));

    console->SaveImage(path.c_str());  // no cartridge: an empty title
    EXPECT_TRUE(console->LoadImage(path.c_str()));
    console->InsertCartridge(MakeCartridge("Parsec"), false);
    EXPECT_FALSE(console->LoadImage(path.c_str()));
}

// The whole title and the ROM's CRC-32 name the cartridge; an image written
// before the CRC chunk existed is matched by its whole title alone.
TEST_F(MemoryImageTest, AnImageLoadsOnlyIntoItsOwnCartridge)
{
    auto cartridge = [this](const char* title, uint8_t romByte) {
        cCartridge* cart = MakeCartridge(title);
        cart->GetRegion(7)->banks[1].data[0x123] = romByte;
        return cart;
    };
    auto withoutChecksum = [](std::vector<uint8_t> image) {
        image = Unsealed(image);
        for (const Chunk& c : Chunks(image))
            if (c.id == 16)
                image.erase(image.begin() + long(c.header), image.begin() + long(c.header + 4 + c.length));
        return image;
    };
    struct Case {
        const char* saved;
        uint8_t savedRom;
        const char* loaded;  // null: no cartridge
        uint8_t loadedRom;
        bool older;          // an image without the CRC chunk
        bool loads;
        const char* why;     // part of the refusal's message
    } cases[] = {
        {"BLUE", 1, "BLUE RIVER", 1, false, false, "belongs to the cartridge \"BLUE\", not \"BLUE RIVER\""},
        {"BLUE RIVER", 1, "BLUE", 1, false, false, "not \"BLUE\""},
        {"BLUE", 1, "BLUE RIVER", 1, true, false, "not \"BLUE RIVER\""},
        {"FBFORTH 80 COLUMN", 1, "FBFORTH 80 COLUMN", 2, false, false, "another cartridge of the same title"},
        {"FBFORTH 80 COLUMN", 2, "FBFORTH 80 COLUMN", 1, false, false, "another cartridge of the same title"},
        {"FBFORTH 80 COLUMN", 1, "fbforth 80 column", 1, false, true, ""},
        {"FBFORTH 80 COLUMN", 1, "FBFORTH 80 COLUMN", 1, true, true, ""},
        {"FBFORTH 80 COLUMN", 1, "FBFORTH 80 COLUMN", 2, true, true, ""},  // the title is all it has
        {"BLUE", 1, nullptr, 0, false, false, "which is not inserted"},
        {nullptr, 0, "BLUE", 1, false, false, "saved without a cartridge"},
        {nullptr, 0, nullptr, 0, true, true, ""},
    };
    std::string foreign = scratch / "foreign.img";
    for (const Case& c : cases) {
        std::string name = std::string(c.saved ? c.saved : "none") + " into " + (c.loaded ? c.loaded : "none") +
                           (c.older ? " (older image)" : "");
        console->InsertCartridge(c.saved ? cartridge(c.saved, c.savedRom) : nullptr, false);
        ASSERT_TRUE(console->SaveImage(path.c_str()));
        std::vector<uint8_t> image = ReadFile(path);
        WriteFile(foreign, c.older ? withoutChecksum(image) : image);

        console->InsertCartridge(c.loaded ? cartridge(c.loaded, c.loadedRom) : nullptr, false);
        RunSome(50);
        Snapshot before(*console);
        EXPECT_EQ(console->LoadImage(foreign.c_str()), c.loads) << name;
        if (!c.loads) {
            EXPECT_TRUE(Snapshot(*console) == before) << name;
            EXPECT_NE(std::string(console->ImageError()).find(c.why), std::string::npos)
                << name << ": " << console->ImageError();
        }
    }
}

// Neither a file of another kind nor one larger than any image of this
// machine is read whole; a 300 MB file (sparse here) is refused at once.
TEST_F(MemoryImageTest, AHugeFileIsRefusedBeforeItIsRead)
{
    console->SaveImage(path.c_str());
    std::vector<uint8_t> image = ReadFile(path);
    Snapshot before(*console);
    struct Case {
        bool magic;
        const char* why;
    } cases[] = {{true, "larger than any memory image"}, {false, "not a memory image"}};
    std::string huge = scratch / "huge.img";
    for (const Case& c : cases) {
        std::vector<uint8_t> head(image.begin(), image.begin() + 28);
        if (!c.magic)
            head[0] = 'X';
        WriteFile(huge, head);
        ASSERT_EQ(truncate(huge.c_str(), 300L << 20), 0);
        EXPECT_FALSE(console->LoadImage(huge.c_str()));
        EXPECT_NE(std::string(console->ImageError()).find(c.why), std::string::npos) << console->ImageError();
    }
    EXPECT_TRUE(Snapshot(*console) == before);
}

TEST_F(MemoryImageTest, ChunksInOrderAndTheirFraming)
{
    console->SetMemoryExpansion(true);  // the default machine, which writes no machine chunk
    console->SaveImage(path.c_str());
    std::vector<uint8_t> image = ReadFile(path);
    ASSERT_GE(image.size(), 28u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 28), std::string("TI-994/A Memory Image File\n\x1A", 28));
    std::vector<Chunk> chunks = Chunks(image);
    std::vector<uint16_t> ids;
    for (auto& c : chunks)
        ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<uint16_t>{24, 0, 16, 1, 20, 2, 21, 3, 7, 8, 9, 27, 22, 4, 25}));
    EXPECT_EQ(chunks.back().header + 4 + chunks.back().length, image.size());
    EXPECT_EQ(chunks[0].length, 0);                 // announces the checksum
    EXPECT_EQ(chunks[1].length, 2);                 // an empty title
    EXPECT_EQ(chunks[2].length, 0);                 // no cartridge, no ROM checksum
    EXPECT_EQ(chunks[3].length, 12 + 4 * 69);       // the processor block
    EXPECT_EQ(chunks[4].length, 6);                 // the cycle count and the enabled levels
    EXPECT_EQ(chunks[6].length, 6);                 // read-ahead byte and sprite flags
    const uint8_t* devices = image.data() + chunks[8].header + 4;
    EXPECT_EQ(chunks[8].length, 4 + 86);            // slot 0, its length, its block, end
    EXPECT_EQ(std::vector<uint8_t>(devices, devices + 3), (std::vector<uint8_t>{0, 86, 0}));
    EXPECT_EQ(devices[3 + 86], 0xFF);
    EXPECT_EQ(chunks[10].length, 4);                // the cycles to the next frame
    EXPECT_EQ(chunks[11].length, 4);                // the fraction of a cycle its boundary carries
    EXPECT_EQ(chunks[12].length, 14);               // the sound generator's registers
    // The CRC-32 of everything before it.
    const size_t end = image.size();
    EXPECT_EQ(chunks.back().length, 4);
    EXPECT_EQ(uint32_t(image[end - 4] | image[end - 3] << 8 | image[end - 2] << 16 | uint32_t(image[end - 1]) << 24),
              uint32_t(crc32(0, image.data(), uInt(end - 4))));
}

// An image written before the system interface, the sound generator, the
// video status and the clock had their place loads as it did: what they hold
// stays as it was.
TEST_F(MemoryImageTest, AnOlderImageLeavesWhatItLacks)
{
    SetChips(0);
    console->SaveImage(path.c_str());
    std::vector<uint8_t> image = WithoutChunks(Unsealed(ReadFile(path)), {20, 21, 22});
    size_t devices = 0;
    for (const Chunk& c : Chunks(image))
        if (c.id == 7)
            devices = c.header;
    ASSERT_EQ(image[devices + 4], 0);  // slot 0 ...
    Cut(image, devices, devices + 7, 86);
    image[devices + 5] = 0;  // ... with an empty block
    WriteFile(path, image);

    Snapshot saved(*console);
    SetChips(1);
    ChipState changed(*console);
    ASSERT_TRUE(console->LoadImage(path.c_str()));
    EXPECT_TRUE(ChipState(*console) == changed);
    EXPECT_EQ(Visible(cpu()), saved.memory);
    EXPECT_EQ(cpu().GetPC(), saved.pc);
}

// The fraction of a cycle the next frame boundary carries comes back with the
// image, so the loaded machine's frames fall where the saved one's would; an
// image without it (written before it existed) starts from half a cycle, as a
// new machine does, and one beyond a whole cycle is refused.
TEST_F(MemoryImageTest, TheFramesFractionComesBackWithTheImage)
{
    for (int frame = 0; frame < 7; ++frame)
        console->RunFrame();
    RunSome(300);
    const uint32_t fraction = console->FrameFraction();
    ASSERT_NE(fraction, cTI994A::kFrameCyclesDenominator / 2);
    console->SaveImage(path.c_str());
    const std::vector<uint8_t> image = Unsealed(ReadFile(path));
    for (int frame = 0; frame < 3; ++frame)
        console->RunFrame();
    ASSERT_TRUE(console->LoadImage(path.c_str()));
    EXPECT_EQ(console->FrameFraction(), fraction);

    std::vector<uint8_t> old, beyond = image;
    for (const Chunk& c : Chunks(image))
        if (c.id != 27)
            old.insert(old.end(), image.begin() + long(c.header), image.begin() + long(c.header + 4 + c.length));
    old.insert(old.begin(), image.begin(), image.begin() + 28);
    WriteFile(path, old);
    ASSERT_TRUE(console->LoadImage(path.c_str()));
    EXPECT_EQ(console->FrameFraction(), cTI994A::kFrameCyclesDenominator / 2);

    for (const Chunk& c : Chunks(beyond))
        if (c.id == 27)
            for (int i = 0; i < 4; ++i)
                beyond[c.header + 4 + size_t(i)] = uint8_t(cTI994A::kFrameCyclesDenominator >> (8 * i));
    WriteFile(path, beyond);
    const uint32_t deadline = console->FrameDeadline();
    EXPECT_FALSE(console->LoadImage(path.c_str()));
    EXPECT_EQ(console->FrameFraction(), cTI994A::kFrameCyclesDenominator / 2);
    EXPECT_EQ(console->FrameDeadline(), deadline);
}

// The next video frame comes as many cycles after the load as it would have
// after the save; an image without that chunk (written before it existed)
// has a whole frame to go.
TEST_F(MemoryImageTest, TheNextFrameIsAsFarAsWhenSaved)
{
    RunSome(300);
    const uint32_t pending = console->FrameDeadline() - cpu().GetClocks();
    console->SaveImage(path.c_str());
    RunSome(300);
    ASSERT_TRUE(console->LoadImage(path.c_str()));
    EXPECT_EQ(console->FrameDeadline() - cpu().GetClocks(), pending);

    // Due but not yet raised when saved (as a save from inside a frame could
    // leave it): raised at the first boundary.
    std::vector<uint8_t> due = Unsealed(ReadFile(path));
    for (const Chunk& c : Chunks(due))
        if (c.id == 9)
            for (int i = 0; i < 4; ++i)
                due[c.header + 4 + size_t(i)] = uint8_t(uint32_t(-6) >> (8 * i));
    WriteFile(path, due);
    RunSome(10);
    ASSERT_TRUE(console->LoadImage(path.c_str()));
    EXPECT_EQ(int32_t(console->FrameDeadline() - cpu().GetClocks()), -6);
    console->Step();
    EXPECT_GT(int32_t(console->FrameDeadline() - cpu().GetClocks()), 0);

    std::vector<uint8_t> image = ReadFile(path), old;
    for (const Chunk& c : Chunks(image))
        if (c.id != 9)
            old.insert(old.end(), image.begin() + long(c.header), image.begin() + long(c.header + 4 + c.length));
    old.insert(old.begin(), image.begin(), image.begin() + 28);
    WriteFile(path, old);
    ASSERT_TRUE(console->LoadImage(path.c_str()));
    EXPECT_EQ(console->FrameDeadline() - cpu().GetClocks(), uint32_t(console->CyclesPerFrame()));
}

TEST_F(MemoryImageTest, PagesOfRomAndRam)
{
    auto* cart = new cCartridge;
    cart->DefineRegion(6, 1, BANK_ROM);
    cart->SetTitle("T");
    console->InsertCartridge(cart, false);
    console->SaveImage(path.c_str());
    std::vector<uint8_t> image = Unsealed(ReadFile(path));
    const Chunk memory = Chunks(image).back();
    const uint8_t* p = image.data() + memory.header + 4;
    // Pages 0 and 1 (ROM): count, current bank, flag 0, one 0 per bank.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    // Pages 2-5 undefined, page 6 ROM, page 7 undefined.
    EXPECT_EQ(std::vector<uint8_t>(p + 8, p + 16), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    // Page 7 undefined; page 8 RAM: count, bank, flag 1 and the packed page,
    // then the bank's own buffer.
    EXPECT_EQ(std::vector<uint8_t>(p + 16, p + 20), (std::vector<uint8_t>{0, 1, 0, 1}));
}

// The memory expansion is the machine's: an image says whether it was there
// (an image of the default machine, with it, as before the machine chunk),
// and one of the other machine is refused with the reason, changing
// nothing. Images are loaded by a machine set as they were saved.
TEST_F(MemoryImageTest, TheMemoryExpansionGoesWithTheImage)
{
    const struct {
        bool saved, loaded;
        const char* refusal;  // null: it loads
    } cases[] = {
        {true, true, nullptr},
        {false, false, nullptr},
        {true, false, "it was saved with the 32K memory expansion, which is off here"},
        {false, true, "it was saved without the 32K memory expansion, which is on here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.saved) + " " + std::to_string(c.loaded));
        console->SetMemoryExpansion(c.saved);
        if (c.saved)
            cpu().WriteByte<8>(0xA000, 0x5A);
        ASSERT_TRUE(console->SaveImage(path.c_str()));
        bool machineChunk = false;
        for (const Chunk& chunk : Chunks(ReadFile(path)))
            machineChunk = machineChunk || chunk.id == 26;
        EXPECT_EQ(machineChunk, !c.saved);
        console->SetMemoryExpansion(c.loaded);
        cpu().WriteByte<8>(0xA000, 0x11);
        Snapshot before(*console);
        EXPECT_EQ(console->LoadImage(path.c_str()), c.refusal == nullptr);
        if (c.refusal) {
            EXPECT_EQ(std::string(console->ImageError()).rfind(c.refusal, 0), 0u) << console->ImageError();
            EXPECT_TRUE(Snapshot(*console) == before);
        } else {
            EXPECT_EQ(cpu().Memory[0xA000], c.saved ? 0x5A : 0);
        }
    }
}

TEST_F(MemoryImageTest, EveryTruncationIsRefusedAndChangesNothing)
{
    console->InsertCartridge(MakeCartridge("GAME"), true);
    RunSome(200);
    console->SaveImage(path.c_str());
    std::vector<uint8_t> image = ReadFile(path);
    RunSome(200);
    Snapshot before(*console);

    std::string cut = scratch / "cut.img";
    for (size_t size = 0; size < image.size(); ++size) {
        WriteFile(cut, std::vector<uint8_t>(image.begin(), image.begin() + long(size)));
        ASSERT_FALSE(console->LoadImage(cut.c_str())) << "cut at " << size;
        ASSERT_STRNE(console->ImageError(), "") << "cut at " << size;
    }
    EXPECT_TRUE(Snapshot(*console) == before);
}

// Any byte of an image changed, to a value one bit, the top bit or all bits
// away, is refused with the reason; the machine stays as it was.
TEST_F(MemoryImageTest, EveryChangedByteIsRefusedWithTheReason)
{
    console->InsertCartridge(MakeCartridge("GAME"), true);
    RunSome(200);
    console->SaveImage(path.c_str());
    const std::vector<uint8_t> image = ReadFile(path);
    RunSome(200);
    Snapshot before(*console);

    std::string changed = scratch / "changed.img";
    for (size_t at = 0; at < image.size(); ++at) {
        for (uint8_t flip : {0x01, 0x80, 0xFF}) {
            std::vector<uint8_t> bytes = image;
            bytes[at] ^= flip;
            WriteFile(changed, bytes);
            ASSERT_FALSE(console->LoadImage(changed.c_str())) << "byte " << at << " ^ " << int(flip);
            const std::string why = console->ImageError();
            ASSERT_EQ(why, at < 28 ? why : "damaged: checksum mismatch") << "byte " << at;
            ASSERT_FALSE(why.empty());
        }
    }
    EXPECT_TRUE(Snapshot(*console) == before);
    WriteFile(changed, image);
    EXPECT_TRUE(console->LoadImage(changed.c_str()));
}

// Damage to an image without a checksum, which only its structure shows.
TEST_F(MemoryImageTest, DamagedImagesAreRefusedAndChangeNothing)
{
    console->InsertCartridge(MakeCartridge("GAME"), true);
    RunSome(200);
    console->SaveImage(path.c_str());
    const std::vector<uint8_t> image = Unsealed(ReadFile(path));
    const std::vector<Chunk> chunks = Chunks(image);
    auto at = [&](uint16_t id) {
        for (auto& c : chunks)
            if (c.id == id)
                return c.header;
        return size_t(0);
    };
    RunSome(200);
    Snapshot before(*console);

    struct Damage {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> apply;
    } damages[] = {
        {"magic", [](auto& b) { b[5] ^= 0x20; }},
        {"processor chunk length", [&](auto& b) { b[at(1) + 2] -= 1; }},
        {"video chunk id", [&](auto& b) { b[at(2)] = 9; }},
        {"video run overruns VRAM", [&](auto& b) { b[at(2) + 4 + 15 + 1] = 0xFF; }},
        {"GROM chunk length wrapped", [&](auto& b) { b[at(3) + 3] ^= 0x01; }},
        {"GROM bank index", [&](auto& b) { b[at(3) + 4 + 16] = 7; }},
        {"device slot", [&](auto& b) { b[at(7) + 4] = 40; }},
        {"device length", [&](auto& b) { b[at(7) + 5] = 0xF0; }},
        {"active device without a device", [&](auto& b) { b[at(8) + 5] = 0x11; }},
        {"next frame more than a frame away", [&](auto& b) { b[at(9) + 6] = 0x10; }},
        {"frame chunk length", [&](auto& b) { b[at(9) + 2] = 3; }},
        {"page bank count", [&](auto& b) { b[at(4) + 4] = 3; }},
        {"page current bank", [&](auto& b) { b[at(4) + 5] = 5; }},
        {"undefined page claims banks", [&](auto& b) { b[at(4) + 4 + 8] = 1; }},
        {"memory chunk cut", [&](auto& b) { b.resize(b.size() - 3); }},
        // The blocks added since the first images: a wrong size or a value
        // the chip never holds.
        {"clock chunk short", [&](auto& b) { Cut(b, at(20), at(20) + 4, 1); }},
        {"enabled levels not 0 to n", [&](auto& b) { b[at(20) + 8] = 0x05; }},
        {"video status short", [&](auto& b) { Cut(b, at(21), at(21) + 4, 1); }},
        {"video status long", [&](auto& b) { b.insert(b.begin() + long(at(21) + 4), 0); b[at(21) + 2] += 1; }},
        {"fifth sprite number", [&](auto& b) { b[at(21) + 4 + 4] = 32; }},
        {"system interface block short", [&](auto& b) { Cut(b, at(7), at(7) + 7, 1); b[at(7) + 5] -= 1; }},
        {"system interface mode", [&](auto& b) { b[at(7) + 7] = 2; }},
        {"system interface column", [&](auto& b) { b[at(7) + 7 + 85] = 8; }},
        {"sound chunk short", [&](auto& b) { Cut(b, at(22), at(22) + 4, 1); }},
        {"sound chunk empty", [&](auto& b) { Cut(b, at(22), at(22) + 4, 14); }},
        {"sound attenuation", [&](auto& b) { b[at(22) + 4 + 8] = 16; }},
        {"sound divider", [&](auto& b) { b[at(22) + 4 + 3] = 0x04; }},
    };
    std::string damaged = scratch / "damaged.img";
    for (auto& damage : damages) {
        std::vector<uint8_t> bytes = image;
        damage.apply(bytes);
        WriteFile(damaged, bytes);
        EXPECT_FALSE(console->LoadImage(damaged.c_str())) << damage.name;
    }
    EXPECT_TRUE(Snapshot(*console) == before);

    WriteFile(damaged, image);
    EXPECT_TRUE(console->LoadImage(damaged.c_str()));
}

TEST_F(MemoryImageTest, AFileThatCannotBeWrittenLeavesNothing)
{
    std::string missing = scratch / "no/such/dir/state.img";
    EXPECT_FALSE(console->SaveImage(missing.c_str()));
    EXPECT_NE(std::string(console->ImageError()).find("No such file"), std::string::npos) << console->ImageError();
    EXPECT_EQ(std::fopen(missing.c_str(), "rb"), nullptr);
    EXPECT_FALSE(console->LoadImage(missing.c_str()));
    EXPECT_FALSE(console->LoadImage(nullptr));

    // A folder in the way: the image cannot take its place.
    std::string folder = scratch / "folder.img";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_FALSE(console->SaveImage(folder.c_str()));
    EXPECT_NE(std::string(console->ImageError()).find("directory"), std::string::npos) << console->ImageError();
    EXPECT_TRUE(console->SaveImage(path.c_str()));
    EXPECT_STREQ(console->ImageError(), "");
}

}  // namespace
