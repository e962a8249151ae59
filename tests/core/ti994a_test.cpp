// The console: booting a console image, the port decode, GROM, cartridges
// and bank switching, and the CRU bus.

#include <utility>
#include <vector>

#include "chips/device.h"
#include "chips/tms9901.h"
#include "console_fixture.h"

namespace {

TEST_F(ConsoleTest, BootsOurConsoleImage)
{
    auto symbols = ReadTestSymbols("console_boot");
    ASSERT_TRUE(symbols.count("DONE"));
    RunUntil(symbols["DONE"]);
    ASSERT_EQ(cpu().GetPC(), symbols["DONE"]);
    EXPECT_EQ(Word(0x8310), 0xBEEF);
    EXPECT_EQ(console->GetVDP()->registers[7], 0xF4);
    EXPECT_EQ(console->GetVDP()->vram[0x0100], 'T');
    EXPECT_EQ(console->GetVDP()->vram[0x0101], 'I');
    EXPECT_EQ(Reg(5), 'T' << 8);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cpu().Memory[0x8320 + i], GromPattern(0x10 + i));
    EXPECT_EQ(Reg(6), 0x0014);
    EXPECT_GE(Reg(9), 3);
}

// The 32 KiB memory expansion is a setting of the machine, whatever its
// console image holds: RAM at >2000->3FFF and >A000->FFFF while on, nothing
// there once off (its contents gone), a cartridge's page over it either way.
TEST_F(ConsoleTest, MemoryExpansionIsASettingOfTheMachine)
{
    auto* cart = new cCartridge;
    cart->SetTitle("High");
    cart->DefineRegion(15, 1, BANK_RAM);
    console->InsertCartridge(cart, false);
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        console->SetMemoryExpansion(on);
        EXPECT_EQ(console->HasMemoryExpansion(), on);
        for (uint16_t address : {0x2000, 0x3FFE, 0xA000, 0xEFFE}) {
            EXPECT_EQ(cpu().Memory[address], 0) << address;
            cpu().WriteByte<8>(address, 0x12);
            EXPECT_EQ(cpu().Memory[address], on ? 0x12 : 0) << address;
        }
        cpu().WriteByte<8>(0xF000, 0x34);
        EXPECT_EQ(cpu().Memory[0xF000], 0x34);  // the cartridge's page stays
        cpu().WriteByte<8>(0xF000, 0);
    }
    console->RemoveCartridge(cart, false);
    delete cart;
    cpu().WriteByte<8>(0xF000, 0x56);
    EXPECT_EQ(cpu().Memory[0xF000], 0x56);  // the expansion shows through again
}

TEST_F(ConsoleTest, MemoryMapOfTheConsoleImage)
{
    EXPECT_EQ(cpu().MemoryFlags[0x0000] & (MEM_READ_ONLY | MEM_WAIT_STATE), MEM_READ_ONLY);
    EXPECT_EQ(cpu().MemoryFlags[0x8300] & (MEM_READ_ONLY | MEM_WAIT_STATE), 0);  // the scratchpad
    EXPECT_TRUE(cpu().MemoryFlags[0x2000] & MEM_READ_ONLY);                      // nobody defines page 2
    EXPECT_TRUE(cpu().MemoryFlags[0x9000] & MEM_READ_ONLY);
    cpu().WriteByte<8>(0xA000, 0x12);
    EXPECT_EQ(cpu().Peek(0xA000), 0);
    cpu().WriteByte<8>(0x8005, 0x34);  // a mirror of the scratchpad
    EXPECT_EQ(cpu().Peek(0x8305), 0x34);
}

TEST_F(ConsoleTest, OnlyTheFirstPortAddressesDecode)
{
    cTMS9918A* vdp = console->GetVDP();
    vdp->status = 0x9F;
    cpu().Memory[0x8902] = 0x5A;
    EXPECT_EQ(cpu().ReadByte(0x8902), 0x5A);
    EXPECT_EQ(vdp->status, 0x9F);
    EXPECT_EQ(cpu().ReadByte(0x8802), 0x9F);
    EXPECT_EQ(vdp->status, 0);

    cpu().WriteByte<8>(0x8D00, 0x22);  // not the video data port
    cpu().WriteByte<8>(0x8C02, 0x00);
    cpu().WriteByte<8>(0x8C02, 0x40);
    cpu().WriteByte<8>(0x8C00, 0x77);
    EXPECT_EQ(vdp->vram[0], 0x77);
    EXPECT_EQ(vdp->vram[1], 0x00);
}

TEST_F(ConsoleTest, WordAccessesReachTheBytePorts)
{
    cTMS9918A* vdp = console->GetVDP();
    vdp->vram[0x0200] = 0xAB;
    cpu().WriteByte<8>(0x8C02, 0x00);
    cpu().WriteByte<8>(0x8C02, 0x02);
    EXPECT_EQ(cpu().ReadWord(0x8800), 0xAB00);
}

TEST_F(ConsoleTest, GromAddressWriteAndOneAheadRead)
{
    cpu().WriteByte<8>(0x9C02, 0x12);
    cpu().WriteByte<8>(0x9C02, 0x34);
    EXPECT_EQ(console->GetGromAddress(), 0x1234);
    EXPECT_EQ(cpu().ReadByte(0x9802), 0x12);
    EXPECT_EQ(cpu().ReadByte(0x9802), 0x35);
    EXPECT_EQ(cpu().ReadByte(0x9800), GromPattern(0x1234));
    EXPECT_EQ(console->GetGromAddress(), 0x1235);
}

TEST_F(ConsoleTest, GromCounterWrapsInsideItsChip)
{
    struct {
        uint16_t start, after;
    } cases[] = {{0x1FFF, 0x0000}, {0x3FFF, 0x2000}, {0xFFFF, 0xE000}, {0x0100, 0x0101}};
    for (auto& c : cases) {
        cpu().WriteByte<8>(0x9C02, uint8_t(c.start >> 8));
        cpu().WriteByte<8>(0x9C02, uint8_t(c.start));
        uint8_t byte = cpu().ReadByte(0x9800);
        EXPECT_EQ(console->GetGromAddress(), c.after) << std::hex << c.start;
        EXPECT_EQ(byte, console->GetGromMemory()[c.start]);
    }
}

// A board that serves its GROMs itself counts on across 8 KiB in cartridge
// GROM space; the console's own GROMs still wrap, and so does every GROM
// of any other board.
TEST_F(ConsoleTest, AGromEmulatingBoardsAddressRunsOn)
{
    struct {
        eBoard board;
        uint16_t start, after;
    } cases[] = {
        {BOARD_GROMEMU, 0x7FFF, 0x8000}, {BOARD_GROMEMU, 0xDFFF, 0xE000}, {BOARD_GROMEMU, 0xFFFF, 0x0000},
        {BOARD_GROMEMU, 0x1FFF, 0x0000}, {BOARD_STANDARD, 0x7FFF, 0x6000}, {BOARD_PAGED7, 0xDFFF, 0xC000},
    };
    for (auto& c : cases) {
        auto* cart = new cCartridge;
        cart->SetBoard(c.board);
        cart->DefineRegion(16 + 3, 1, BANK_ROM);
        console->InsertCartridge(cart, false);
        cpu().WriteByte<8>(0x9C02, uint8_t(c.start >> 8));
        cpu().WriteByte<8>(0x9C02, uint8_t(c.start));
        cpu().ReadByte(0x9800);
        EXPECT_EQ(console->GetGromAddress(), c.after) << std::hex << c.start << " on " << cCartridge::BoardName(c.board);
        cpu().WriteByte<8>(0x9C02, uint8_t(c.start >> 8));
        cpu().WriteByte<8>(0x9C02, uint8_t(c.start));
        cpu().WriteByte<8>(0x9C00, 0);
        EXPECT_EQ(console->GetGromAddress(), c.after) << "a write, " << std::hex << c.start;
    }
}

TEST_F(ConsoleTest, GromRamTakesWritesAndGromRomDoesNot)
{
    auto* cart = new cCartridge;
    cart->DefineRegion(16 + 3, 1, BANK_RAM);  // GRAM at >6000
    console->InsertCartridge(cart, false);
    for (uint16_t address : {uint16_t(0x6000), uint16_t(0x0000)}) {
        cpu().WriteByte<8>(0x9C02, uint8_t(address >> 8));
        cpu().WriteByte<8>(0x9C02, uint8_t(address));
        cpu().WriteByte<8>(0x9C00, 0xC3);
        EXPECT_EQ(console->GetGromAddress(), address + 1);
    }
    EXPECT_EQ(console->GetGromMemory()[0x6000], 0xC3);
    EXPECT_EQ(console->GetGromMemory()[0x0000], GromPattern(0));
}

TEST_F(ConsoleTest, BankSwitchingByWritesToTheCartridgePages)
{
    auto* cart = new cCartridge;
    FillBanks(cart->DefineRegion(6, 2, BANK_ROM));
    FillBanks(cart->DefineRegion(7, 2, BANK_ROM));
    console->InsertCartridge(cart, false);
    EXPECT_EQ(cpu().Peek(0x6000), 0x10);
    cpu().WriteByte<8>(0x6002, 0x99);
    EXPECT_EQ(cpu().Peek(0x6000), 0x20);
    EXPECT_EQ(cpu().Peek(0x7FFF), 0x20);
    EXPECT_EQ(cpu().Peek(0x6002), 0x20);  // the write itself stores nothing new
    cpu().WriteWord<8>(0x7004, 0x1234);     // 0x6000 + 2n selects bank n modulo the count
    EXPECT_EQ(cpu().Peek(0x6000), 0x10);
    EXPECT_EQ(cpu().ReadWord(0x7004), 0x1010);
}

TEST_F(ConsoleTest, BankSwitchingStaysInsideTheBanksOfTheSecondPage)
{
    auto* cart = new cCartridge;
    FillBanks(cart->DefineRegion(6, 4, BANK_ROM));
    FillBanks(cart->DefineRegion(7, 1, BANK_ROM));
    console->InsertCartridge(cart, false);
    cpu().WriteByte<8>(0x6006, 0);
    EXPECT_EQ(cpu().Peek(0x6000), 0x40);
    EXPECT_EQ(cpu().Peek(0x7000), 0x10);
    EXPECT_EQ(console->GetPageRegion(7)->currentBank, &console->GetPageRegion(7)->banks[0]);
}

// A switched page is its bank: what was put into a RAM bank is there when
// the bank comes back, and a switch leaves the bank it left as it was. (A
// write to the page is the switch, and stores nothing of its own.)
TEST_F(ConsoleTest, RamBanksKeepTheirContentsAcrossSwitches)
{
    auto* cart = new cCartridge;
    Region* region = cart->DefineRegion(6, 2, BANK_RAM);
    console->InsertCartridge(cart, false);
    cpu().Poke(0x6101, 0xAA);          // bank 0
    cpu().WriteByte<8>(0x6002, 0x55);  // bank 1
    EXPECT_EQ(cpu().ReadByte(0x6101), 0x00);
    cpu().Poke(0x6103, 0xBB);
    cpu().WriteByte<8>(0x6000, 0x55);  // bank 0
    EXPECT_EQ(cpu().ReadByte(0x6101), 0xAA);
    EXPECT_EQ(cpu().ReadByte(0x6000), 0x00);
    EXPECT_EQ(region->banks[0].data[0x101], 0xAA);
    EXPECT_EQ(region->banks[1].data[0x103], 0xBB);
    cpu().WriteWord<8>(0x6002, 0x5555);
    EXPECT_EQ(cpu().ReadByte(0x6103), 0xBB);
    // Taken out, the console's own (empty) page shows again.
    console->RemoveCartridge(cart, false);
    EXPECT_EQ(cpu().Peek(0x6103), 0);
    delete cart;
}

// Code that switches the bank it runs in goes on in the new bank: the
// instruction after the switch comes from the bank selected, in either
// direction, as when the page was copied.
TEST_F(ConsoleTest, CodeRunsOnInTheBankItSwitchesTo)
{
    auto* cart = new cCartridge;
    Region* banks = cart->DefineRegion(6, 2, BANK_ROM);
    cart->DefineRegion(7, 2, BANK_ROM);
    auto put = [&](int bank, uint16_t address, std::vector<uint16_t> words) {
        for (uint16_t w : words) {
            banks->banks[bank].data[address - 0x6000] = uint8_t(w >> 8);
            banks->banks[bank].data[address - 0x6000 + 1] = uint8_t(w);
            address = uint16_t(address + 2);
        }
    };
    // Bank 0: switch to bank 1 at >6100; bank 1 goes on at >6104, loads R1
    // and switches back; bank 0 goes on at >610C and loads R2.
    put(0, 0x6100, {0xC800, 0x6002, 0x0201, 0x0BAD, 0x0201, 0x0BAD, 0x0202, 0x2222, 0x10FF});
    put(1, 0x6100, {0x0BAD, 0x0BAD, 0x0201, 0x1111, 0xC800, 0x6000, 0x0202, 0x0BAD, 0x10FF});
    console->InsertCartridge(cart, false);
    cpu().SetWP(0x8300);
    cpu().ClearInterrupt(0);
    cpu().SetPC(0x6100);
    // The run loop, which keeps the page it fetches from.
    cpu().Run(cpu().GetClocks() + 2000);
    EXPECT_EQ(cpu().GetPC(), 0x6110);
    EXPECT_EQ(Reg(1), 0x1111);
    EXPECT_EQ(Reg(2), 0x2222);
    EXPECT_EQ(console->GetPageRegion(6)->CurrentIndex(), 0);
}

TEST_F(ConsoleTest, BatteryRamIsCopiedBackOnRemoval)
{
    auto* cart = new cCartridge;
    cart->DefineRegion(6, 1, BANK_ROM);
    Region* battery = cart->DefineRegion(7, 1, BANK_BATTERY_RAM);
    Region* plain = cart->DefineRegion(10, 1, BANK_RAM);
    console->InsertCartridge(cart, false);
    cpu().WriteByte<8>(0x7123, 0x5C);
    cpu().WriteByte<8>(0xA123, 0x6D);
    console->RemoveCartridge(cart, false);
    EXPECT_EQ(battery->banks[0].data[0x123], 0x5C);
    EXPECT_EQ(plain->banks[0].data[0x123], 0x00);  // plain RAM is lost
    EXPECT_EQ(cpu().Peek(0x7123), 0);
    EXPECT_EQ(cpu().Peek(0xA123), 0);
    EXPECT_TRUE(cpu().MemoryFlags[0x7000] & MEM_READ_ONLY);
    EXPECT_EQ(console->GetCartridge(), nullptr);
    delete cart;
}

TEST_F(ConsoleTest, RemovalRestoresTheConsoleImageUnderneath)
{
    auto* cart = new cCartridge;
    FillBanks(cart->DefineRegion(0, 1, BANK_ROM));
    FillBanks(cart->DefineRegion(16, 1, BANK_ROM));
    uint8_t rom0 = cpu().Memory[0];
    console->InsertCartridge(cart, false);
    EXPECT_EQ(cpu().Memory[0], 0x10);
    EXPECT_EQ(console->GetGromMemory()[5], 0x10);
    console->InsertCartridge(nullptr, false);  // removes and destroys the inserted one
    EXPECT_EQ(cpu().Memory[0], rom0);
    EXPECT_EQ(console->GetGromMemory()[5], GromPattern(5));
}

// A device on the CRU bus that records what it sees.
class ProbeDevice : public cDevice {
public:
    explicit ProbeDevice(int base, cCartridge* rom = nullptr)
    {
        m_CRUBase = base;
        m_ROM = rom;
    }
    void WriteCRU(int bit, int value) override { writes.push_back(bit << 1 | value); }
    int ReadCRU(int bit) override
    {
        reads.push_back(bit);
        return bit >= 0x24 && bit <= 0x26 ? (0x5 >> (bit - 0x24)) & 1 : 1;  // bits 0x24, 0x25, 0x26 read 1, 0, 1
    }
    bool LoadImage(FILE*) override { return true; }
    bool SaveImage(FILE*) override { return true; }
    void WriteCRUBits(int bit, int count, int value) override
    {
        transfers.push_back({bit, count});
        cDevice::WriteCRUBits(bit, count, value);
    }
    int ReadCRUBits(int bit, int count) override
    {
        transfers.push_back({bit, count});
        return cDevice::ReadCRUBits(bit, count);
    }
    void Activate() override { ++activations; }
    void DeActivate() override { --activations; }
    std::vector<int> writes, reads;
    std::vector<std::pair<int, int>> transfers;  // bit, count of each multi-bit call
    int activations = 0;
};

TEST_F(ConsoleTest, ReadCRUBitsReadsFromTheHighestBit)
{
    auto* probe = new ProbeDevice(0x1000);  // slot 16, bits 0x800-0x87F
    console->RegisterDevice(probe);
    EXPECT_EQ(console->GetDevice(16), probe);
    EXPECT_EQ(console->ReadCRUBits(0x824, 3), 5);
    EXPECT_EQ(probe->reads, (std::vector<int>{0x26, 0x25, 0x24}));
    console->WriteCRUBits(0x801, 2, 0x2);
    EXPECT_EQ(probe->writes, (std::vector<int>{1 << 1 | 0, 2 << 1 | 1}));
    EXPECT_EQ(console->ReadCRU(0x1000), 1);  // an empty slot reads 1

    auto* second = new ProbeDevice(0x1000);
    console->RegisterDevice(second);  // the slot is taken
    EXPECT_EQ(console->GetDevice(16), probe);
    delete second;
}

// A transfer inside one device's bits is one call to the device; one that
// runs into the next slot or over the bit that switches the device's ROM
// goes bit by bit.
TEST_F(ConsoleTest, CRUTransfersReachADeviceAsOneCall)
{
    auto* probe = new ProbeDevice(0x1100);  // slot 17, bits 0x880-0x8FF; 0x880 switches its ROM
    console->RegisterDevice(probe);
    console->WriteCRUBits(0x8F0, 16, 0xFFFF);
    EXPECT_EQ(probe->transfers, (std::vector<std::pair<int, int>>{{0x70, 16}}));
    EXPECT_EQ(probe->writes.size(), 16u);
    EXPECT_EQ(console->ReadCRUBits(0x8A4, 3), 5);
    EXPECT_EQ(probe->transfers.size(), 2u);

    probe->transfers.clear();
    probe->writes.clear();
    console->WriteCRUBits(0x8F8, 16, 0);  // eight bits in slot 17, eight in the empty slot 18
    console->ReadCRUBits(0x87C, 8);       // from the empty slot 16 over the ROM bit
    EXPECT_TRUE(probe->transfers.empty());
    EXPECT_EQ(probe->writes.size(), 8u);
    EXPECT_EQ(probe->reads.size(), 3u + 4u);  // 0x880-0x883 after the three of the transfer
}

// The system interface answers bits 0-127 whatever lies above the 13 bits;
// a transfer that runs on into slot 1 goes bit by bit.
TEST_F(ConsoleTest, SlotZeroTransfersReachTheSystemInterface)
{
    cTMS9901* pic = console->GetPIC();
    pic->VKeyDown(0, TI_SHIFT);
    console->WriteCRUBits(0x2012, 4, 0x8);  // column 0, ALPHA LOCK not selected
    EXPECT_EQ(console->ReadCRUBits(0xE003, 8), 0xDF);
    EXPECT_EQ(console->ReadCRUBits(3, 8), 0xDF);

    auto* probe = new ProbeDevice(0x100);  // slot 1, bits 0x80-0xFF
    console->RegisterDevice(probe);
    EXPECT_EQ(console->ReadCRUBits(0x7C, 8), 0xFF);
    EXPECT_EQ(probe->reads, (std::vector<int>{3, 2, 1, 0}));
    console->WriteCRUBits(0x7E, 4, 0xF);  // bits 0x80 (the ROM bit: no ROM here) and 0x81 reach the probe
    EXPECT_EQ(probe->writes, (std::vector<int>{1 << 1 | 1}));
    EXPECT_EQ(probe->activations, 1);
    EXPECT_TRUE(probe->transfers.empty());
}

// Bits 0x1000-0x1FFF fall on the same 32 slots as bits 0-0xFFF, one bit
// at a time (TB, SBO, SBZ with R12 above >2000) or as a transfer.
TEST_F(ConsoleTest, TheUpperBitsReachTheSameSlots)
{
    auto* probe = new ProbeDevice(0x1000);  // slot 16
    console->RegisterDevice(probe);
    EXPECT_EQ(console->ReadCRUBits(0x1003, 1), 1);  // slot 0: past the system interface's 32 lines
    console->WriteCRUBits(0x1FFF, 1, 1);            // slot 31, empty
    EXPECT_EQ(console->ReadCRUBits(0x1FFF, 1), 1);
    EXPECT_EQ(console->ReadCRUBits(0x1824, 3), 7);
    console->WriteCRUBits(0x1801, 1, 1);
    EXPECT_EQ(probe->transfers, (std::vector<std::pair<int, int>>{{0x1024, 3}, {0x1001, 1}}));
    EXPECT_EQ(probe->writes, (std::vector<int>{0x1001 << 1 | 1}));
}

TEST_F(ConsoleTest, DeviceRomSwitchesIntoPagesFourAndFive)
{
    auto* rom = new cCartridge;
    FillBanks(rom->DefineRegion(4, 1, BANK_ROM));
    auto* probe = new ProbeDevice(0x1100, rom);
    console->RegisterDevice(probe);
    auto* game = new cCartridge;
    FillBanks(game->DefineRegion(6, 1, BANK_ROM));
    console->InsertCartridge(game, false);

    console->WriteCRU(0x880, 1);
    EXPECT_EQ(cpu().Peek(0x4000), 0x10);
    EXPECT_EQ(probe->activations, 1);
    EXPECT_EQ(console->GetCartridge(), game);
    console->WriteCRU(0x880, 0);
    EXPECT_EQ(cpu().Peek(0x4000), 0);
    EXPECT_EQ(probe->activations, 0);
    EXPECT_EQ(console->GetCartridge(), game);
    EXPECT_EQ(cpu().Peek(0x6000), 0x10);
}

// A card whose registers at >5FF0->5FFF answer while its ROM is switched in.
class RegisterCard : public ProbeDevice, public iMemoryPort {
public:
    using ProbeDevice::ProbeDevice;
    iMemoryPort* GetMemoryPort(uint16_t* first, uint16_t* last) override
    {
        *first = 0x5FF0;
        *last = 0x5FFE;
        return this;
    }
    uint16_t Read(uint16_t address, uint16_t) override { return uint16_t(address & 0xFF); }
    uint16_t Write(uint16_t address, uint16_t value) override
    {
        written.push_back({address, value});
        return value;
    }
    std::vector<std::pair<uint16_t, uint16_t>> written;
};

TEST_F(ConsoleTest, ACardsRegistersAnswerWhileItsRomIsIn)
{
    auto* rom = new cCartridge;
    FillBanks(rom->DefineRegion(5, 1, BANK_ROM));
    auto* card = new RegisterCard(0x1100, rom);
    console->RegisterDevice(card);
    cTMS9900& p = cpu();

    console->WriteCRU(0x880, 1);
    EXPECT_EQ(p.ReadByte(0x5FEE), 0x10);  // ROM below the registers
    EXPECT_EQ(p.ReadByte(0x5FF4), 0xF4);
    EXPECT_EQ(p.ReadWord(0x5FF6), 0xF600);  // a word: the port's byte is the even one
    p.WriteByte<8>(0x5FF8, 0x42);
    ASSERT_EQ(card->written.size(), 1u);
    EXPECT_EQ(card->written[0], (std::pair<uint16_t, uint16_t>(0x5FF8, 0x42)));

    console->WriteCRU(0x880, 0);
    EXPECT_EQ(p.ReadByte(0x5FF4), 0);  // nothing there now
    p.WriteByte<8>(0x5FF8, 0x43);
    EXPECT_EQ(card->written.size(), 1u);
}

TEST_F(ConsoleTest, ResetRestartsTheProcessorAndTheVideo)
{
    auto symbols = ReadTestSymbols("console_boot");
    RunUntil(symbols["DONE"]);
    console->Reset();
    EXPECT_EQ(console->GetVDP()->registers[7], 0);
    console->Step();
    EXPECT_EQ(cpu().GetPC(), symbols["START"]);
}

}  // namespace
