// Our free console firmware and the demo cartridge on the console: the title
// screen and its chime, the interrupt service (frame counter, user hook,
// QUIT), KSCAN's key codes, status byte and joysticks, the list of an
// inserted cartridge's programs, starting one, and the demo's screens.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chips/tms9901.h"
#include "chips/tms9918a.h"
#include "chips/tms9919.h"
#include "core/cartridge.h"
#include "core/disk_controller.h"
#include "core/ti994a.h"
#include "core/tms9900.h"
#include "disk_controller_rom.h"
#include "test_programs.h"

namespace {

const std::string kFirmware = ZEMBRA_FIRMWARE;

// Copies image into consecutive ROM pages from firstPage.
void DefineRom(cCartridge* cart, int firstPage, int pages, const std::vector<uint8_t>& image)
{
    for (int k = 0; k < pages; ++k) {
        Region* region = cart->DefineRegion(firstPage + k, 1, BANK_ROM);
        size_t start = size_t(k) * 0x1000;
        if (image.size() > start)
            std::memcpy(region->banks[0].data.get(), image.data() + start, std::min<size_t>(0x1000, image.size() - start));
    }
}

// The free console image as the build's ti-994a.ctg holds it: the ROM in
// pages 0-1, the scratchpad page and the 32 KiB memory expansion.
cCartridge* MakeFreeConsole()
{
    auto* image = new cCartridge;
    DefineRom(image, 0, 2, ReadImageFile(kFirmware + "/console_rom.bin"));
    for (int page : {2, 3, 8, 10, 11, 12, 13, 14, 15})
        image->DefineRegion(page, 1, BANK_RAM);
    return image;
}

cCartridge* MakeDemoCartridge()
{
    auto* cart = new cCartridge;
    DefineRom(cart, 6, 2, ReadImageFile(kFirmware + "/demo.bin"));
    return cart;
}

// A cartridge with programs in GROM only: a header at GROM >6000 listing
// two programs.
cCartridge* MakeGromCartridge()
{
    auto* cart = new cCartridge;
    uint8_t* grom = cart->DefineRegion(16 + 3, 1, BANK_ROM)->banks[0].data.get();
    const uint8_t header[] = {0xAA, 0x01, 0x02, 0x00, 0x00, 0x00, 0x60, 0x10};
    std::memcpy(grom, header, sizeof header);
    const uint8_t first[] = {0x60, 0x30, 0x60, 0x80, 9, 'G', 'R', 'O', 'M', ' ', 'G', 'A', 'M', 'E'};
    std::memcpy(grom + 0x10, first, sizeof first);
    const uint8_t second[] = {0x00, 0x00, 0x60, 0x90, 6, 'S', 'E', 'C', 'O', 'N', 'D'};
    std::memcpy(grom + 0x30, second, sizeof second);
    return cart;
}

// A ROM cartridge listing two programs whose names are longer than the
// title screen's lines.
cCartridge* MakeLongNamesCartridge()
{
    auto* cart = new cCartridge;
    uint8_t* rom = cart->DefineRegion(6, 1, BANK_ROM)->banks[0].data.get();
    const uint8_t header[] = {0xAA, 0x01, 0x01, 0x00, 0x00, 0x00, 0x60, 0x10};
    std::memcpy(rom, header, sizeof header);
    const char first[] = "TURBOFORTH 80 COLUMN MODE";
    const char second[] = "A SECOND PROGRAM OF LONG NAME";
    const uint8_t firstEntry[] = {0x60, 0x40, 0x60, 0x80, uint8_t(sizeof first - 1)};
    const uint8_t secondEntry[] = {0x00, 0x00, 0x60, 0x80, uint8_t(sizeof second - 1)};
    std::memcpy(rom + 0x10, firstEntry, sizeof firstEntry);
    std::memcpy(rom + 0x15, first, sizeof first - 1);
    std::memcpy(rom + 0x40, secondEntry, sizeof secondEntry);
    std::memcpy(rom + 0x45, second, sizeof second - 1);
    rom[0x80] = 0x10;  // JMP $
    rom[0x81] = 0xFF;
    return cart;
}

constexpr uint16_t kKeyMode = 0x8374, kKeyCode = 0x8375, kJoyY = 0x8376, kJoyX = 0x8377;
constexpr uint16_t kFrames = 0x8379, kStatus = 0x837C, kUserHook = 0x83C4;
constexpr uint16_t kReturn = 0xA000;  // a JMP $ in the memory expansion

// The helpers are public so the demo screens' checks can use them.
class FirmwareTest : public ::testing::Test {
public:
    FirmwareTest()
        : console(new cTI994A(MakeFreeConsole())),
          symbols(ReadSymbolFile(kFirmware + "/console_rom.sym"))
    {
    }

    cTMS9901* Pic() const { return console->GetPIC(); }
    cTMS9918A* Vdp() const { return console->GetVDP(); }
    cTMS9919* Sound() const { return console->GetSound(); }
    cTMS9900& cpu() const { return *console->GetCPU(); }
    uint8_t Byte(uint16_t address) const { return cpu().Memory[address]; }

    // One step; the video frame comes as its boundary is reached.
    void Step() { console->Step(); }
    // Runs n whole frames; each ends with the video frame.
    void RunFrames(int n)
    {
        for (int i = 0; i < n; ++i)
            console->RunFrame();
    }
    // Runs until the processor reaches pc; false after frameLimit frames.
    bool RunUntil(uint16_t pc, int frameLimit = 300)
    {
        uint32_t start = cpu().GetClocks();
        while (cpu().GetPC() != pc) {
            if (cpu().GetClocks() - start > uint32_t(frameLimit) * uint32_t(console->CyclesPerFrame()))
                return false;
            Step();
        }
        return true;
    }
    bool BootToMenu() { return RunUntil(symbols.at("MENU")); }

    // The name table as text.
    std::string Screen() const
    {
        int size = Vdp()->nameTableSize;
        return std::string(reinterpret_cast<const char*>(Vdp()->nameTable), size_t(size));
    }
    bool ScreenShows(const std::string& text) const { return Screen().find(text) != std::string::npos; }

    // Holds a TI key for a while and lets it go, as a user would.
    void PressKey(int key, int frames = 3)
    {
        Pic()->VKeyDown(100, key);
        RunFrames(frames);
        Pic()->VKeyUp(100);
        RunFrames(frames);
    }

    // Calls KSCAN as cartridge programs do: mode in >8374, BL @>000E from
    // the GPL workspace, interrupts off.
    void CallKscan(int mode)
    {
        cpu().Memory[kReturn] = 0x10;
        cpu().Memory[kReturn + 1] = 0xFF;
        cpu().Memory[kKeyMode] = uint8_t(mode);
        cpu().SetWP(0x83E0);
        cpu().Memory[0x83E0 + 22] = kReturn >> 8;
        cpu().Memory[0x83E0 + 23] = kReturn & 0xFF;
        cpu().SetPC(0x000E);
        cpu().SetST(0);
        cpu().SetEnabledLevels(1);
        ASSERT_TRUE(RunUntil(kReturn, 2)) << "KSCAN did not return";
    }

    std::unique_ptr<cTI994A> console;
    std::map<std::string, uint16_t> symbols;
};

TEST_F(FirmwareTest, TitleScreenNamesTheEmulatorAndTheRomPlaces)
{
    ASSERT_TRUE(BootToMenu());
    EXPECT_EQ(Vdp()->mode, 0) << "graphics mode";
    EXPECT_EQ(Vdp()->registers[1] & 0x60, 0x60) << "display and frame interrupt on";
    EXPECT_TRUE(ScreenShows("The Zembra TI-99/4A emulator"));
    EXPECT_TRUE(ScreenShows("roms/ti-994a.ctg of the working"));
    EXPECT_TRUE(ScreenShows("directory, or in roms/ of the"));
    EXPECT_TRUE(ScreenShows("per-user directory ~/.zembra"));
    EXPECT_TRUE(ScreenShows("No cartridge inserted."));

    // The character set is ours, at the pattern table's codes 32-127.
    std::vector<uint8_t> rom = ReadImageFile(kFirmware + "/console_rom.bin");
    uint16_t font = symbols.at("FONT");
    ASSERT_LE(size_t(font) + 96 * 8, rom.size());
    for (int i = 0; i < 96 * 8; ++i)
        ASSERT_EQ(Vdp()->patternTable[32 * 8 + i], rom[font + size_t(i)]) << "font byte " << i;
    // The big letters of ZEMBRA take rows 1-4 in characters from 128 on.
    std::string screen = Screen();
    int big = 0;
    for (int i = 32; i < 5 * 32; ++i)
        big += uint8_t(screen[size_t(i)]) > 128;
    EXPECT_GT(big, 30);
}

// The console runs the cards' power-up routines: with no card the whole
// video memory is free, with the disk controller its buffers for three
// files are taken from the top.
TEST_F(FirmwareTest, RunsThePowerUpRoutinesOfThePeripheralCards)
{
    ASSERT_TRUE(BootToMenu());
    EXPECT_EQ(Byte(0x8370) << 8 | Byte(0x8371), 0x3FFF);

    console.reset(new cTI994A(MakeFreeConsole()));
    ASSERT_TRUE(AttachDiskController(console.get(), kDiskControllerRom, kDiskControllerRomSize));
    ASSERT_TRUE(BootToMenu());
    EXPECT_EQ(Byte(0x8370) << 8 | Byte(0x8371), 0x37D7);
    EXPECT_EQ(Vdp()->vram[0x37D8], 0xAA);
    EXPECT_TRUE(ScreenShows("The Zembra TI-99/4A emulator"));
}

TEST_F(FirmwareTest, ChimePlaysThreeTonesAndFades)
{
    ASSERT_TRUE(BootToMenu());
    bool loud[3] = {};
    for (int frame = 0; frame < 120; ++frame) {
        RunFrames(1);
        for (int c = 0; c < 3; ++c)
            loud[c] |= Sound()->GetAttenuation(c) < 15;
    }
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(loud[c]) << "tone " << c;
    // 3,579,545 / (32 x divider): the high C (107), E (170), G (143).
    EXPECT_EQ(Sound()->GetFrequency(0), 1045);
    EXPECT_EQ(Sound()->GetFrequency(1), 658);
    EXPECT_EQ(Sound()->GetFrequency(2), 782);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Sound()->GetAttenuation(c), 15) << "channel " << c << " silent at the end";
    EXPECT_EQ(Byte(0x83CE), 0) << "the sound list ended";
}

TEST_F(FirmwareTest, FrameCounterAdvancesOncePerFrame)
{
    ASSERT_TRUE(BootToMenu());
    RunFrames(1);
    for (int i = 0; i < 300; ++i) {
        uint8_t before = Byte(kFrames);
        RunFrames(1);
        ASSERT_EQ(uint8_t(Byte(kFrames) - before), 1) << "frame " << i;
    }
}

TEST_F(FirmwareTest, InterruptServiceCallsTheUserHook)
{
    ASSERT_TRUE(BootToMenu());
    // INC @>A100 ; B *R11
    const uint8_t hook[] = {0x05, 0xA0, 0xA1, 0x00, 0x04, 0x5B};
    std::memcpy(&cpu().Memory[0xA010], hook, sizeof hook);
    RunFrames(1);
    cpu().Memory[kUserHook] = 0xA0;
    cpu().Memory[kUserHook + 1] = 0x10;
    uint8_t before = Byte(kFrames);
    RunFrames(10);
    EXPECT_EQ(uint8_t(Byte(kFrames) - before), 10);
    EXPECT_EQ(Byte(0xA101), 10) << "one call a frame";
    EXPECT_TRUE(ScreenShows("The Zembra TI-99/4A emulator")) << "the hook returned to the service";
}

struct KeyCase {
    const char* name;
    int mode;
    std::vector<int> keys;  // TI keys held
    int joystick;           // 0 none, else 1 or 2
    int x, y, fire;         // its position
    uint8_t code;
    uint8_t joyX, joyY;     // expected for modes 1 and 2
};

class KscanTest : public FirmwareTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KscanTest, KeyCodeStatusAndJoystick)
{
    const KeyCase& c = GetParam();
    ASSERT_TRUE(BootToMenu());
    for (size_t i = 0; i < c.keys.size(); ++i)
        Pic()->VKeyDown(int(10 + i), c.keys[i]);
    if (c.joystick) {
        Pic()->SetJoystickX(c.joystick, c.x);
        Pic()->SetJoystickY(c.joystick, c.y);
        Pic()->SetJoystickButton(c.joystick, c.fire != 0);
    }
    cpu().Memory[kJoyX] = cpu().Memory[kJoyY] = 0x55;
    CallKscan(c.mode);
    EXPECT_EQ(Byte(kKeyCode), c.code);
    EXPECT_EQ(Byte(kStatus), c.code == 0xFF ? 0x00 : 0x20) << "new key";
    if (c.mode == 1 || c.mode == 2) {
        EXPECT_EQ(Byte(kJoyX), c.joyX);
        EXPECT_EQ(Byte(kJoyY), c.joyY);
    } else {
        EXPECT_EQ(Byte(kJoyX), 0x55) << "the full keyboard leaves the joysticks alone";
    }
    // Scanning again with the same keys held: the same code, not new.
    CallKscan(c.mode);
    EXPECT_EQ(Byte(kKeyCode), c.code);
    EXPECT_EQ(Byte(kStatus), 0x00);
}

const KeyCase kKeyCases[] = {
    {"NoKey", 5, {}, 0, 0, 0, 0, 0xFF, 0, 0},
    {"Letter", 5, {TI_A}, 0, 0, 0, 0, 'a', 0, 0},
    {"ShiftedLetter", 5, {TI_SHIFT, TI_A}, 0, 0, 0, 0, 'A', 0, 0},
    {"AlphaLock", 5, {TI_ALPHA, TI_Q}, 0, 0, 0, 0, 'Q', 0, 0},
    {"UpperCaseMode", 3, {TI_Z}, 0, 0, 0, 0, 'Z', 0, 0},
    {"ModeZeroIsTheFullKeyboard", 0, {TI_M}, 0, 0, 0, 0, 'm', 0, 0},
    {"Digit", 5, {TI_7}, 0, 0, 0, 0, '7', 0, 0},
    {"ShiftedDigit", 5, {TI_SHIFT, TI_1}, 0, 0, 0, 0, '!', 0, 0},
    {"Enter", 5, {TI_ENTER}, 0, 0, 0, 0, 0x0D, 0, 0},
    {"Space", 5, {TI_SPACE}, 0, 0, 0, 0, ' ', 0, 0},
    {"ShiftedSlash", 5, {TI_SHIFT, TI_SLASH}, 0, 0, 0, 0, '-', 0, 0},
    {"FctnArrow", 5, {TI_FCTN, TI_S}, 0, 0, 0, 0, 0x08, 0, 0},
    {"FctnSymbol", 5, {TI_FCTN, TI_R}, 0, 0, 0, 0, '[', 0, 0},
    {"CtrlLetterBasic", 5, {TI_CTRL, TI_A}, 0, 0, 0, 0, 0x81, 0, 0},
    {"CtrlLetterPascal", 4, {TI_CTRL, TI_C}, 0, 0, 0, 0, 0x03, 0, 0},
    {"ModifierAlone", 5, {TI_SHIFT}, 0, 0, 0, 0, 0xFF, 0, 0},
    {"LeftHalfKey", 1, {TI_E}, 0, 0, 0, 0, 5, 0, 0},
    {"LeftHalfIgnoresTheRight", 1, {TI_I}, 0, 0, 0, 0, 0xFF, 0, 0},
    {"RightHalfKey", 2, {TI_I}, 0, 0, 0, 0, 5, 0, 0},
    {"Joystick1Up", 1, {}, 1, 0, 1, 0, 0xFF, 0x00, 0x04},
    {"Joystick1DownLeft", 1, {}, 1, -1, -1, 0, 0xFF, 0xFC, 0xFC},
    {"Joystick1Fire", 1, {}, 1, 0, 0, 1, 18, 0x00, 0x00},
    {"Joystick2Right", 2, {}, 2, 1, 0, 0, 0xFF, 0x04, 0x00},
    {"Joystick2IsNotRead", 1, {}, 2, 1, 1, 1, 0xFF, 0x00, 0x00},
};

INSTANTIATE_TEST_SUITE_P(Keys, KscanTest, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(FirmwareTest, KscanReportsANewKeyAfterARelease)
{
    ASSERT_TRUE(BootToMenu());
    Pic()->VKeyDown(1, TI_B);
    CallKscan(5);
    EXPECT_EQ(Byte(kStatus), 0x20);
    Pic()->VKeyUp(1);
    CallKscan(5);
    EXPECT_EQ(Byte(kKeyCode), 0xFF);
    Pic()->VKeyDown(1, TI_B);
    CallKscan(5);
    EXPECT_EQ(Byte(kKeyCode), 'b');
    EXPECT_EQ(Byte(kStatus), 0x20);
    // Another key while the first is still held is new as well.
    Pic()->VKeyUp(1);
    Pic()->VKeyDown(1, TI_C);
    CallKscan(5);
    EXPECT_EQ(Byte(kKeyCode), 'c');
    EXPECT_EQ(Byte(kStatus), 0x20);
    // The right half keeps a last key of its own.
    Pic()->VKeyDown(2, TI_M);
    CallKscan(2);
    EXPECT_EQ(Byte(kKeyCode), 0);
    EXPECT_EQ(Byte(kStatus), 0x20);
    CallKscan(5);
    EXPECT_EQ(Byte(kKeyCode), 'c');
    EXPECT_EQ(Byte(kStatus), 0x00) << "the full keyboard still sees the C";
}

TEST_F(FirmwareTest, GromOnlyCartridgeNeedsTheTiConsoleRom)
{
    console->InsertCartridge(MakeGromCartridge(), true);
    ASSERT_TRUE(BootToMenu());
    EXPECT_TRUE(ScreenShows("This cartridge needs the TI"));
    EXPECT_TRUE(ScreenShows("GROM GAME"));
    EXPECT_TRUE(ScreenShows("SECOND"));
    EXPECT_FALSE(ScreenShows("PRESS"));
    PressKey(TI_1);
    EXPECT_TRUE(ScreenShows("GROM GAME")) << "nothing to start";
}

// A long program name stops at the end of its line; the next program's
// line starts clean.
TEST_F(FirmwareTest, LongProgramNamesAreCutAtTheLineEnd)
{
    console->InsertCartridge(MakeLongNamesCartridge(), true);
    ASSERT_TRUE(BootToMenu());
    std::string screen = Screen();
    size_t first = screen.find("PRESS 1 FOR TURBOFORTH 80 COLU");
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_EQ(first % 32, 2u);
    EXPECT_EQ(screen.substr(first + 32 - 2, 32), "  PRESS 2 FOR A SECOND PROGRAM O");
}

class DemoTest : public FirmwareTest {
protected:
    DemoTest() : demo(ReadSymbolFile(kFirmware + "/demo.sym")) { console->InsertCartridge(MakeDemoCartridge(), true); }

    // Starts the demo from the title screen and waits for its menu.
    void StartDemo()
    {
        ASSERT_TRUE(BootToMenu());
        ASSERT_TRUE(ScreenShows("PRESS 1 FOR ZEMBRA DEMO"));
        Pic()->VKeyDown(100, TI_1);
        ASSERT_TRUE(RunUntil(demo.at("MAIN"), 20));
        EXPECT_EQ(cpu().GetWP(), 0x83E0) << "entered in the GPL workspace";
        Pic()->VKeyUp(100);
        ASSERT_TRUE(RunUntil(demo.at("MENU1"), 60));
        RunFrames(2);  // its menu sees the 1 let go
    }

    std::map<std::string, uint16_t> demo;
};

TEST_F(DemoTest, ListedAndStartedWithKeyOne)
{
    StartDemo();
    EXPECT_TRUE(ScreenShows("ZEMBRA DEMO"));
    EXPECT_TRUE(ScreenShows("1  Text and colours"));
    EXPECT_TRUE(ScreenShows("8  Star catcher, a game"));
    uint16_t pc = cpu().GetPC();
    EXPECT_TRUE(pc >= 0x6000 && pc < 0x8000);
}

TEST_F(DemoTest, QuitKeyReturnsToTheTitle)
{
    StartDemo();
    Pic()->VKeysDown(100, TI_FCTN, TI_EQUALS);
    RunFrames(5);
    Pic()->VKeyUp(100);
    ASSERT_TRUE(BootToMenu());
    EXPECT_TRUE(ScreenShows("PRESS 1 FOR ZEMBRA DEMO"));
}

struct DemoScreen {
    const char* name;
    int key;
    int frames;
    int mode;  // the video mode it sets
    std::function<void(DemoTest&)> check;
};

class DemoScreenTest : public DemoTest, public ::testing::WithParamInterface<DemoScreen> {};

TEST_P(DemoScreenTest, ShowsAndReturnsToTheMenu)
{
    const DemoScreen& s = GetParam();
    StartDemo();
    PressKey(s.key);
    RunFrames(s.frames);
    EXPECT_EQ(Vdp()->mode, s.mode);
    s.check(*this);
    PressKey(TI_ENTER);
    RunFrames(30);
    EXPECT_EQ(Vdp()->mode, 0);
    EXPECT_TRUE(ScreenShows("1  Text and colours")) << "back in the menu";
}

const DemoScreen kDemoScreens[] = {
    {"GraphicsText", TI_1, 40, 0,
     [](DemoTest& t) {
         EXPECT_TRUE(t.ScreenShows("GRAPHICS I"));
         EXPECT_EQ(t.Vdp()->patternTable['B' * 8], 0x78) << "the font is loaded";
         EXPECT_TRUE(t.ScreenShows("abcdefghijklmnopqrstuvwxyz"));
     }},
    {"Bitmap", TI_2, 250, MODE_BITMAP,
     [](DemoTest& t) {
         const uint8_t* vram = t.Vdp()->vram;
         int lit = 0;
         for (int i = 0; i < 0x1700; ++i)
             lit += __builtin_popcount(vram[i]);
         EXPECT_GT(lit, 10000) << "the rings are drawn";
         EXPECT_LT(lit, 40000);
         // The caption's B at cell row 23, column 1, from the font.
         const uint8_t* glyph = t.Vdp()->vram + 0x1708;
         EXPECT_EQ(glyph[0], 0x78);
     }},
    {"Multicolour", TI_3, 60, MODE_MULTICOLOUR,
     [](DemoTest& t) {
         const uint8_t* vram = t.Vdp()->vram;
         EXPECT_EQ(vram[4 * 32 + 5], 32 + 5) << "name row 4 shows the second pattern row";
         EXPECT_NE(vram[0x0800], vram[0x0800 + 95 * 8]) << "colours differ across the picture";
     }},
    {"TextMode", TI_4, 30, MODE_TEXT,
     [](DemoTest& t) {
         EXPECT_EQ(t.Vdp()->nameTableSize, 960);
         EXPECT_TRUE(t.ScreenShows("TMS9900 processor at 3 MHz, the TMS9918A"));
     }},
    {"Sprites", TI_5, 200, 0,
     [](DemoTest& t) {
         cTMS9918A* vdp = t.Vdp();
         int shown = 0;
         for (int i = 0; i < 32; ++i)
             shown += vdp->spriteAttrTable[4 * i] < 192;
         EXPECT_EQ(shown, 32);
         bool magnified = false, small = false, collided = false, clear = false;
         for (int f = 0; f < 300; ++f) {
             t.RunFrames(1);
             magnified |= (vdp->registers[1] & 1) != 0;
             small |= (vdp->registers[1] & 1) == 0;
             bool hit = t.ScreenShows("COLLISION!");
             collided |= hit;
             clear |= !hit;
         }
         EXPECT_TRUE(magnified && small) << "magnification changes";
         EXPECT_TRUE(collided && clear) << "the pair collides now and then";
     }},
    {"JoystickAndKeys", TI_6, 20, 0,
     [](DemoTest& t) {
         int x0 = t.Vdp()->spriteAttrTable[1];
         t.Pic()->SetJoystickX(1, 1);
         t.RunFrames(10);
         t.Pic()->SetJoystickX(1, 0);
         EXPECT_EQ(t.Vdp()->spriteAttrTable[1], x0 + 40) << "4 pixels a frame";
         t.PressKey(TI_H);
         t.PressKey(TI_I);
         EXPECT_TRUE(t.ScreenShows(" hi"));
         EXPECT_TRUE(t.ScreenShows("Key code >69"));
     }},
    {"Sound", TI_7, 5, 0,
     [](DemoTest& t) {
         cTMS9919* sound = t.Sound();
         bool noise = false;
         int changes = 0, last = -1;
         for (int f = 0; f < 160; ++f) {
             t.RunFrames(1);
             noise |= sound->GetAttenuation(3) < 15;
             changes += sound->GetAttenuation(0) != last;
             last = sound->GetAttenuation(0);
         }
         EXPECT_TRUE(noise);
         EXPECT_GT(changes, 20) << "the notes fade";
         EXPECT_GT(sound->GetFrequency(2), 0);
         EXPECT_TRUE(t.ScreenShows("Tone 3"));
     }},
    {"Game", TI_8, 120, 0,
     [](DemoTest& t) {
         EXPECT_TRUE(t.ScreenShows("SCORE"));
         EXPECT_EQ(t.Vdp()->spriteAttrTable[4 * 5], 0xD0) << "the ship and four stars";
     }},
};

INSTANTIATE_TEST_SUITE_P(Screens, DemoScreenTest, ::testing::ValuesIn(kDemoScreens),
                         [](const ::testing::TestParamInfo<DemoScreen>& info) { return std::string(info.param.name); });

// The cartridge files the build writes hold the same images.
TEST(FirmwareFiles, CartridgeFilesHoldTheImages)
{
    cCartridge console((kFirmware + "/ti-994a.ctg").c_str());
    ASSERT_TRUE(console.IsValid());
    std::vector<uint8_t> rom = ReadImageFile(kFirmware + "/console_rom.bin");
    for (int page = 0; page < 16; ++page) {
        const Region* region = console.GetRegion(page);
        bool ram = page == 2 || page == 3 || (page >= 8 && page != 9);
        int expected = page < 2 ? BANK_ROM : ram ? BANK_RAM : 0;
        ASSERT_EQ(region->bankCount, expected ? 1 : 0) << "page " << page;
        if (expected) {
            EXPECT_EQ(region->banks[0].type, expected) << "page " << page;
        }
    }
    EXPECT_EQ(0, std::memcmp(console.GetRegion(0)->banks[0].data.get(), rom.data(), std::min<size_t>(rom.size(), 0x1000)));

    cCartridge demo((kFirmware + "/demo.ctg").c_str());
    ASSERT_TRUE(demo.IsValid());
    EXPECT_EQ(demo.GetRegion(6)->bankCount, 1);
    EXPECT_EQ(demo.GetRegion(7)->bankCount, 1);
    EXPECT_EQ(demo.GetRegion(6)->banks[0].data[0], 0xAA);
}

}  // namespace

// Two consoles with different cartridges run side by side, a frame each in
// turn, and each ends exactly as it does alone: nothing of one machine is
// shared with the other.
TEST(TwoConsoles, RunSideBySideAsEachRunsAlone)
{
    struct sState {
        std::vector<uint8_t> memory, vram;
        uint16_t pc, wp, st;
        uint32_t clocks, counter;
        bool operator==(const sState& o) const
        {
            return memory == o.memory && vram == o.vram && pc == o.pc && wp == o.wp && st == o.st &&
                   clocks == o.clocks && counter == o.counter;
        }
    };
    auto make = [](bool demo) {
        auto console = std::make_unique<cTI994A>(MakeFreeConsole());
        console->InsertCartridge(demo ? MakeDemoCartridge() : MakeLongNamesCartridge(), true);
        return console;
    };
    // Each chooses its first program on the title screen, then runs it.
    auto frame = [](cTI994A& console, int n) {
        if (n == 100)
            console.GetPIC()->VKeyDown(100, TI_1);
        if (n == 110)
            console.GetPIC()->VKeyUp(100);
        console.RunFrame();
    };
    auto state = [](cTI994A& console) {
        const cTMS9900& cpu = *console.GetCPU();
        const cTMS9918A& vdp = *console.GetVDP();
        return sState{std::vector<uint8_t>(cpu.Memory, cpu.Memory + 0x10000),
                      std::vector<uint8_t>(vdp.vram, vdp.vram + kVRAMSize),
                      cpu.GetPC(), cpu.GetWP(), cpu.GetST(), cpu.GetClocks(), cpu.GetCounter()};
    };
    constexpr int kFrames = 600;

    sState alone[2];
    for (bool demo : {false, true}) {
        auto console = make(demo);
        for (int n = 0; n < kFrames; ++n)
            frame(*console, n);
        alone[demo] = state(*console);
    }
    EXPECT_FALSE(alone[0] == alone[1]);

    auto first = make(false), second = make(true);
    for (int n = 0; n < kFrames; ++n) {
        frame(*first, n);
        frame(*second, n);
    }
    EXPECT_TRUE(state(*first) == alone[0]);
    EXPECT_TRUE(state(*second) == alone[1]);
}
