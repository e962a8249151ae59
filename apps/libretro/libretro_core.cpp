// zembra_libretro: the console as a libretro core. The front end (RetroArch)
// runs the loop: a frame per retro_run, its picture as RGB565 and its sound
// as 44,100 Hz samples, the RetroPads as the joysticks and the host keyboard
// as the TI's, DSK1 through the front end's disk control. The state is our memory image; battery RAM, the processor's
// address space for cheats and achievements, and the core options go
// through the front end's interfaces. Only the layers below the shell are
// used: nothing of SDL, no menus of ours.
#include <libretro.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "cartimport/cart_console.h"
#include "cartimport/cartridge_import.h"
#include "cartimport/dump_files.h"
#include "chips/tms5220.h"
#include "chips/tms9901.h"
#include "core/cartridge.h"
#include "core/disk_controller.h"
#include "core/ti994a.h"
#include "core/tms9900.h"
#include "output/tms9918a_renderer.h"
#include "output/tms9919_mixer.h"
#include "retro_disks.h"
#include "retro_keyboard.h"
#include "disk_controller_rom.h"

extern const unsigned char kFreeConsoleImage[];
extern const unsigned long kFreeConsoleImageSize;

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kBorderWidth = 320;  // the picture centred on the handheld's screen
constexpr int kBorderHeight = 240;
constexpr int kSampleRate = 44100;
constexpr int kRefreshRate = 60;               // what the video chip is built with
constexpr size_t kStateHeader = 4;             // the image's length, before the image

retro_environment_t environment;
retro_video_refresh_t video;
retro_audio_sample_batch_t audioBatch;
retro_input_poll_t inputPoll;
retro_input_state_t inputState;
retro_log_printf_t logPrintf;

void Log(retro_log_level level, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (logPrintf)
        logPrintf(level, "%s\n", text);
    else
        std::fprintf(stderr, "zembra: %s\n", text);
}

// Said on the screen, and in the log.
void Tell(const std::string& text)
{
    Log(RETRO_LOG_WARN, "%s", text.c_str());
    retro_message message = {text.c_str(), 180};
    if (environment)
        environment(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

// The video chip drawn into a picture of our own, in RGB565.
class cRetroVideo : public cTMS9918ARenderer {
public:
    cRetroVideo() : cTMS9918ARenderer(kRefreshRate)
    {
        SetPicture(reinterpret_cast<uint8_t*>(pixels), kWidth * 2, kWidth, kHeight, 2);
        uint32_t values[kPaletteSize];
        for (int n = 0; n < kPaletteSize; ++n) {
            const sColour& c = kTIPalette[n];
            values[n] = uint32_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
        }
        SetPalette(kTIPalette, values);
        SetFrameRate(1, 0);
    }
    uint16_t Backdrop() const { return uint16_t(mappedPalette[registers[7] & 0x0F]); }

    uint16_t pixels[kWidth * kHeight] = {};
};

// The console with its speech brought up to every frame.
class cRetroConsole : public cTI994A {
public:
    using cTI994A::cTI994A;

protected:
    void Frame() override
    {
        cTI994A::Frame();
        if (speech)
            speech->Sync();
    }
};

struct sCheat {
    uint16_t address;
    uint8_t value;
};

struct sPadButton {
    unsigned id;
    const char* option;
    const char* label;
};

// The pad buttons besides the directions and B (fire), each a TI key chosen
// in the core options; SELECT with START is QUIT (FCTN+=).
constexpr sPadButton kPadButtons[] = {
    {RETRO_DEVICE_ID_JOYPAD_A, "zembra_pad_a", "A"},
    {RETRO_DEVICE_ID_JOYPAD_X, "zembra_pad_x", "X"},
    {RETRO_DEVICE_ID_JOYPAD_Y, "zembra_pad_y", "Y"},
    {RETRO_DEVICE_ID_JOYPAD_L, "zembra_pad_l", "L"},
    {RETRO_DEVICE_ID_JOYPAD_R, "zembra_pad_r", "R"},
    {RETRO_DEVICE_ID_JOYPAD_START, "zembra_pad_start", "Start"},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, "zembra_pad_select", "Select"},
};
constexpr int kPadButtonCount = int(sizeof kPadButtons / sizeof kPadButtons[0]);

struct sKeyChoice {
    const char* name;
    uint8_t key;
    uint8_t modifier;
};

// What a pad button can be; the first is none.
constexpr sKeyChoice kKeyChoices[] = {
    {"none", TI_NONE, TI_NONE}, {"1", TI_1, TI_NONE}, {"2", TI_2, TI_NONE}, {"3", TI_3, TI_NONE},
    {"4", TI_4, TI_NONE}, {"5", TI_5, TI_NONE}, {"ENTER", TI_ENTER, TI_NONE}, {"SPACE", TI_SPACE, TI_NONE},
    {"Y", TI_Y, TI_NONE}, {"N", TI_N, TI_NONE}, {"S", TI_S, TI_NONE}, {"D", TI_D, TI_NONE},
    {"E", TI_E, TI_NONE}, {"X", TI_X, TI_NONE}, {"Q", TI_Q, TI_NONE}, {"P", TI_P, TI_NONE},
    {"SHIFT", TI_SHIFT, TI_NONE}, {"FCTN", TI_FCTN, TI_NONE}, {"CTRL", TI_CTRL, TI_NONE},
    {"QUIT", TI_EQUALS, TI_FCTN}, {"AID", TI_7, TI_FCTN}, {"REDO", TI_8, TI_FCTN}, {"BACK", TI_9, TI_FCTN},
};
constexpr sKeyChoice kQuit = {"QUIT", TI_EQUALS, TI_FCTN};

// The pad buttons' host keys, above the keyboard's: pad p, button b.
constexpr int kPadHostKey = cRetroKeyboard::kFirstFreeHostKey;
constexpr int kQuitHostKey = kPadHostKey + 2 * kPadButtonCount;

const retro_variable kVariables[] = {
    {"zembra_expansion", "32K memory expansion (at the next start); enabled|disabled"},
    {"zembra_speech", "Speech synthesizer (at the next start); enabled|disabled"},
    {"zembra_border", "Border around the picture; disabled|enabled"},
    {"zembra_pad_a", "RetroPad A; SPACE|ENTER|1|2|3|4|5|Y|N|S|D|E|X|Q|P|SHIFT|FCTN|CTRL|AID|REDO|BACK|QUIT|none"},
    {"zembra_pad_x", "RetroPad X; 1|2|3|4|5|ENTER|SPACE|Y|N|S|D|E|X|Q|P|SHIFT|FCTN|CTRL|AID|REDO|BACK|QUIT|none"},
    {"zembra_pad_y", "RetroPad Y; 2|1|3|4|5|ENTER|SPACE|Y|N|S|D|E|X|Q|P|SHIFT|FCTN|CTRL|AID|REDO|BACK|QUIT|none"},
    {"zembra_pad_l", "RetroPad L; 3|1|2|4|5|ENTER|SPACE|Y|N|S|D|E|X|Q|P|SHIFT|FCTN|CTRL|AID|REDO|BACK|QUIT|none"},
    {"zembra_pad_r", "RetroPad R; 4|1|2|3|5|ENTER|SPACE|Y|N|S|D|E|X|Q|P|SHIFT|FCTN|CTRL|AID|REDO|BACK|QUIT|none"},
    {"zembra_pad_start", "RetroPad Start (Select+Start: QUIT); ENTER|SPACE|1|2|3|4|5|Y|N|S|D|E|X|Q|P|SHIFT|FCTN|CTRL|AID|REDO|BACK|QUIT|none"},
    {"zembra_pad_select", "RetroPad Select (Select+Start: QUIT); none|1|2|3|4|5|ENTER|SPACE|Y|N|S|D|E|X|Q|P|SHIFT|FCTN|CTRL|AID|REDO|BACK|QUIT"},
    {nullptr, nullptr},
};

// Everything the core keeps between the front end's calls.
struct sCore {
    cRetroConsole* console = nullptr;
    cDiskController* diskController = nullptr;  // the console's
    cRetroVideo* video = nullptr;
    cTMS9919Mixer* sound = nullptr;
    cRetroKeyboard keyboard;
    bool border = false;
    bool expansion = true;
    bool speech = true;
    int padChoice[kPadButtonCount] = {};
    bool padHeld[2][kPadButtonCount] = {};
    bool quitHeld = false;
    std::vector<int16_t> samples;
    std::vector<uint16_t> framed;  // the picture with its border
    std::vector<uint8_t> batteryRam;
    bool batteryApplied = false;
    size_t stateSize = 0;
    unsigned framesRun = 0;  // since the game was loaded
    std::vector<std::vector<sCheat>> cheats;
    std::string systemDirectory;
};

sCore core;
cRetroDisks disks;
// The image the front end asks for at the next start (its last one).
struct sInitialImage {
    bool set = false;
    unsigned index = 0;
    std::string path;
} initialImage;

const char* Variable(const char* key)
{
    retro_variable variable = {key, nullptr};
    if (environment && environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) && variable.value)
        return variable.value;
    return nullptr;
}

int KeyChoice(const char* name)
{
    if (name) {
        for (int c = 0; c < int(sizeof kKeyChoices / sizeof kKeyChoices[0]); ++c)
            if (std::strcmp(kKeyChoices[c].name, name) == 0)
                return c;
    }
    return 0;
}

// An "enabled|disabled" option; byDefault when the front end gives none.
bool Enabled(const char* key, bool byDefault)
{
    const char* value = Variable(key);
    return value ? std::strcmp(value, "enabled") == 0 : byDefault;
}

// The first choice of an option's list ("Label; first|second|...").
std::string FirstChoice(const char* key)
{
    for (const retro_variable* v = kVariables; v->key; ++v) {
        if (std::strcmp(v->key, key) == 0) {
            const char* list = std::strchr(v->value, ';') + 2;
            return std::string(list, std::strcspn(list, "|"));
        }
    }
    return std::string();
}

void ReadOptions()
{
    core.border = Enabled("zembra_border", false);
    for (int b = 0; b < kPadButtonCount; ++b) {
        const char* value = Variable(kPadButtons[b].option);
        core.padChoice[b] = KeyChoice(value ? value : FirstChoice(kPadButtons[b].option).c_str());
    }
}

std::string SystemPath(const char* name)
{
    return core.systemDirectory.empty() ? std::string() : core.systemDirectory + "/" + name;
}

// The name as it is in the system directory, in any case; empty when it is
// not there.
std::string FindInSystem(const char* name)
{
    std::string path = SystemPath(name);
    if (path.empty())
        return path;
    if (FILE* file = OpenRegularFile(path.c_str(), "rb")) {
        std::fclose(file);
        return path;
    }
    for (const char* variant : {"lower", "upper"}) {
        std::string other(name);
        for (char& c : other)
            c = char(variant[0] == 'l' ? std::tolower(static_cast<unsigned char>(c))
                                       : std::toupper(static_cast<unsigned char>(c)));
        path = SystemPath(other.c_str());
        if (FILE* file = OpenRegularFile(path.c_str(), "rb")) {
            std::fclose(file);
            return path;
        }
    }
    return std::string();
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error)
{
    FILE* file = OpenRegularFile(path.c_str(), "rb");
    if (!file) {
        *error = path + ": cannot open: " + OpenErrorText(errno);
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + n);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        *error = path + ": cannot read it";
    return !failed;
}

// A .ctg image read whole, so the cartridge has no file name: its battery
// RAM is the front end's (.srm), never a .ram file of ours.
std::unique_ptr<cCartridge> LoadImageFile(const std::string& path, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, &bytes, error))
        return nullptr;
    auto cartridge = std::make_unique<cCartridge>();
    if (!cartridge->LoadImage(bytes.data(), bytes.size(), path.c_str())) {
        *error = cartridge->GetLoadError();
        return nullptr;
    }
    return cartridge;
}

// TI's console ROM and GROM dumps, under the names users have them.
struct sConsoleDumpNames {
    const char* rom;
    const char* romHigh;
    const char* romLow;
    const char* groms[3];
};
constexpr sConsoleDumpNames kConsoleDumpNames[] = {
    {"994aROM.bin", nullptr, nullptr, {"994aGROM.bin", nullptr, nullptr}},
    {nullptr, "994a_rom_hb.u610", "994a_rom_lb.u612", {"994a_grom0.u500", "994a_grom1.u501", "994a_grom2.u502"}},
};

// The console image from the system directory: ti-994a.ctg, else TI's
// dumps made into one as zembra-cart console makes it; else our free one.
std::unique_ptr<cCartridge> ConsoleImage()
{
    std::string error;
    std::string path = FindInSystem("ti-994a.ctg");
    if (!path.empty()) {
        if (auto image = LoadImageFile(path, &error))
            return image;
        Tell("console image refused: " + error);
    }
    for (const sConsoleDumpNames& names : kConsoleDumpNames) {
        sConsoleDumps dumps;
        bool complete = true;
        auto take = [&](const char* name, std::string* into) {
            if (!name)
                return;
            *into = FindInSystem(name);
            complete = complete && !into->empty();
        };
        take(names.rom, &dumps.rom);
        take(names.romHigh, &dumps.romHigh);
        take(names.romLow, &dumps.romLow);
        for (const char* grom : names.groms) {
            if (!grom)
                continue;
            dumps.groms.emplace_back();
            take(grom, &dumps.groms.back());
        }
        if (!complete)
            continue;
        cCartBuilder builder;
        if (!BuildConsole(dumps, &builder, &error)) {
            Tell("console dumps refused: " + error);
            continue;
        }
        builder.Cartridge().SetTitle("TI-99/4A Console");
        auto image = std::make_unique<cCartridge>();
        image->TakeContents(builder.Cartridge());
        return image;
    }
    Tell("no console image: running the free firmware");
    auto image = std::make_unique<cCartridge>();
    image->LoadImage(kFreeConsoleImage, kFreeConsoleImageSize, "the free console image");
    return image;
}

// Builds the machine from the options read now; false when no console image
// loads at all.
bool BuildMachine()
{
    core.expansion = Enabled("zembra_expansion", true);
    core.speech = Enabled("zembra_speech", true);
    std::unique_ptr<cCartridge> image = ConsoleImage();
    if (!image->IsValid())
        return false;
    core.video = new cRetroVideo;
    core.sound = new cTMS9919Mixer(kSampleRate);
    cTMS5220* speech = nullptr;
    if (core.speech) {
        speech = new cTMS5220(core.sound);
        std::vector<uint8_t> rom;
        std::string error, path = FindInSystem("spchrom.bin");
        if (!path.empty() && ReadFile(path, &rom, &error))
            speech->SetRom(rom.data(), std::min(rom.size(), size_t(kSpeechRomSize)));
    }
    core.console = new cRetroConsole(image.release(), core.video, core.sound, speech);
    core.console->SetMemoryExpansion(core.expansion);
    core.diskController = AttachDiskController(core.console, kDiskControllerRom, kDiskControllerRomSize);
    disks.Start(core.diskController, Tell);
    return true;
}

void FreeMachine()
{
    disks.Stop();  // the disks' changes written back first, told if one fails
    delete core.console;  // with its chips, its console image and the cartridge
    core = sCore();
}

// ---------------------------------------------------------------------------
// Battery RAM: the battery banks of the cartridge, one after the other, as
// the front end keeps them (.srm). The bank a page shows lives in the
// console's memory while it is in.

template <typename F> void ForEachBatteryBank(F f)
{
    cCartridge* cartridge = core.console ? core.console->GetCartridge() : nullptr;
    if (!cartridge)
        return;
    cTI994A& console = *core.console;
    for (int page = 0; page < kCartridgeRegions; ++page) {
        Region& region = cartridge->regions[page];
        for (int b = 0; b < region.bankCount; ++b) {
            Bank& bank = region.banks[b];
            if (bank.type != BANK_BATTERY_RAM || !bank.data)
                continue;
            bool shown = console.GetPageRegion(page) == &region && region.currentBank == &bank;
            f(shown ? console.GetCPU()->Memory + page * kRegionBankSize : bank.data.get(), kRegionBankSize);
        }
    }
    for (int grom = 0; grom < kCartridgeGromRegions; ++grom) {
        Region& region = cartridge->gromRegions[grom];
        for (int b = 0; b < region.bankCount; ++b) {
            Bank& bank = region.banks[b];
            if (bank.type != BANK_BATTERY_RAM || !bank.data)
                continue;
            bool shown = console.GetGromRegion(grom) == &region && region.currentBank == &bank;
            f(shown ? console.GetGromMemory() + grom * kGromBankSize : bank.data.get(), kGromBankSize);
        }
    }
}

void SizeBatteryRam()
{
    size_t size = 0;
    ForEachBatteryBank([&](uint8_t*, size_t length) { size += length; });
    core.batteryRam.assign(size, 0);
    core.batteryApplied = false;
}

// from = true: the machine's battery RAM into the front end's buffer.
void SyncBatteryRam(bool fromMachine)
{
    size_t at = 0;
    ForEachBatteryBank([&](uint8_t* data, size_t length) {
        if (fromMachine)
            std::memcpy(core.batteryRam.data() + at, data, length);
        else
            std::memcpy(data, core.batteryRam.data() + at, length);
        at += length;
    });
}

// ---------------------------------------------------------------------------
// Save states: our memory image after its length, padded to a size fixed for
// the game (the front end asks for it once). The packed blocks of an image
// grow with their contents, so the size allows for every writable byte of
// the machine at the worst packing.

size_t WritableBytes()
{
    size_t bytes = 0x10000 + 0x4000 + 8 * kGromBankSize;  // the address space, VRAM, the GROMs
    for (const cCartridge* cartridge : {core.console->GetConsoleCartridge(), core.console->GetCartridge()}) {
        if (!cartridge)
            continue;
        for (int index = 0; index < kCartridgeAllRegions; ++index) {
            const Region* region = cartridge->GetRegion(index);
            for (int b = 0; region && b < region->bankCount; ++b)
                if (region->banks[b].type != BANK_ROM)
                    bytes += size_t(cCartridge::BankSize(index));
        }
    }
    return bytes;
}

void SizeState()
{
    std::vector<uint8_t> image;
    core.stateSize = 0;
    if (core.console->SaveImage(&image))
        core.stateSize = kStateHeader + image.size() + 2 * WritableBytes() + 0x10000;
}

// ---------------------------------------------------------------------------
// Input

void PressChoice(int hostKey, const sKeyChoice& choice, bool down)
{
    cTMS9901* pic = core.console->GetPIC();
    if (!down)
        pic->VKeyUp(hostKey);
    else if (choice.modifier != TI_NONE)
        pic->VKeysDown(hostKey, choice.modifier, choice.key);
    else if (choice.key != TI_NONE)
        pic->VKeyDown(hostKey, choice.key);
}

void ReadPads()
{
    inputPoll();
    cTMS9901* pic = core.console->GetPIC();
    for (unsigned port = 0; port < 2; ++port) {
        auto held = [port](unsigned id) { return inputState(port, RETRO_DEVICE_JOYPAD, 0, id) != 0; };
        int joystick = int(port) + 1;
        pic->SetJoystickX(joystick, held(RETRO_DEVICE_ID_JOYPAD_RIGHT) ? 1 : held(RETRO_DEVICE_ID_JOYPAD_LEFT) ? -1 : 0);
        pic->SetJoystickY(joystick, held(RETRO_DEVICE_ID_JOYPAD_UP) ? 1 : held(RETRO_DEVICE_ID_JOYPAD_DOWN) ? -1 : 0);
        pic->SetJoystickButton(joystick, held(RETRO_DEVICE_ID_JOYPAD_B));
        bool quit = held(RETRO_DEVICE_ID_JOYPAD_SELECT) && held(RETRO_DEVICE_ID_JOYPAD_START);
        if (port == 0 && quit != core.quitHeld) {
            core.quitHeld = quit;
            PressChoice(kQuitHostKey, kQuit, quit);
        }
        for (int b = 0; b < kPadButtonCount; ++b) {
            bool down = held(kPadButtons[b].id) && !quit;
            if (down == core.padHeld[port][b])
                continue;
            core.padHeld[port][b] = down;
            PressChoice(kPadHostKey + int(port) * kPadButtonCount + b, kKeyChoices[core.padChoice[b]], down);
        }
    }
}

void RETRO_CALLCONV KeyboardEvent(bool down, unsigned keycode, uint32_t character, uint16_t)
{
    if (core.console)
        core.keyboard.KeyEvent(*core.console->GetPIC(), down, keycode, character);
}

void ApplyCheats()
{
    uint8_t* memory = core.console->GetCPU()->Memory;
    for (const std::vector<sCheat>& code : core.cheats)
        for (const sCheat& cheat : code)
            memory[cheat.address] = cheat.value;
}

// "ADDR-VALUE" in hexadecimal, as our cheat list shows them ("8374-05"),
// several joined by '+', spaces or ';'. False for anything else.
bool ParseCheat(const char* code, std::vector<sCheat>* out)
{
    out->clear();
    std::string text(code ? code : "");
    for (char& c : text)
        if (c == '+' || c == ';' || c == ',')
            c = ' ';
    size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        size_t end = text.find(' ', at);
        std::string piece = text.substr(at, end - at);
        at = end;
        unsigned address, value;
        char dash, rest;
        if (std::sscanf(piece.c_str(), "%4x%c%2x%c", &address, &dash, &value, &rest) != 3 || dash != '-')
            return false;
        out->push_back({uint16_t(address), uint8_t(value)});
    }
    return !out->empty();
}

// ---------------------------------------------------------------------------
// Content

bool EndsWith(const std::string& text, const char* tail)
{
    size_t n = std::strlen(tail);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

// The cartridge a file stands for, through the same import as the file
// requester; null with the reason.
std::unique_ptr<cCartridge> ContentCartridge(const std::string& path, std::string* error)
{
    std::vector<std::string> inputs;
    const std::string listed = cartridge_listing_path(path.c_str());
    if (!cartridge_import_inputs(listed.c_str(), &inputs, error))
        return LoadImageFile(path, error);
    if (inputs.empty())
        return nullptr;
    return ImportCartridge(inputs, error);
}

void SetMemoryMaps()
{
    uint8_t* memory = core.console->GetCPU()->Memory;
    static retro_memory_descriptor descriptors[3];
    unsigned count = 0;
    descriptors[count++] = {RETRO_MEMDESC_SYSTEM_RAM, memory + 0x8300, 0, 0x8300, 0, 0, 0x100, "PAD"};
    if (core.expansion) {
        descriptors[count++] = {RETRO_MEMDESC_SYSTEM_RAM, memory + 0x2000, 0, 0x2000, 0, 0, 0x2000, "LOWEXP"};
        descriptors[count++] = {RETRO_MEMDESC_SYSTEM_RAM, memory + 0xA000, 0, 0xA000, 0, 0, 0x6000, "HIGHEXP"};
    }
    retro_memory_map map = {descriptors, count};
    environment(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

void SetInputDescriptors()
{
    static std::vector<retro_input_descriptor> descriptors;
    descriptors.clear();
    for (unsigned port = 0; port < 2; ++port) {
        descriptors.push_back({port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_UP, "Joystick up"});
        descriptors.push_back({port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_DOWN, "Joystick down"});
        descriptors.push_back({port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_LEFT, "Joystick left"});
        descriptors.push_back({port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_RIGHT, "Joystick right"});
        descriptors.push_back({port, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_B, "Fire"});
        for (const sPadButton& button : kPadButtons)
            descriptors.push_back({port, RETRO_DEVICE_JOYPAD, 0, button.id, button.label});
    }
    descriptors.push_back({0, 0, 0, 0, nullptr});
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors.data());
}

// ---------------------------------------------------------------------------
// Disk control: DSK1's images through the front end's menu.

bool RETRO_CALLCONV DiskSetEjected(bool ejected) { return disks.SetEjected(ejected); }
bool RETRO_CALLCONV DiskEjected() { return disks.Ejected(); }
unsigned RETRO_CALLCONV DiskIndex() { return disks.Index(); }
bool RETRO_CALLCONV DiskSetIndex(unsigned index) { return disks.SetIndex(index); }
unsigned RETRO_CALLCONV DiskCount() { return disks.Count(); }
bool RETRO_CALLCONV DiskReplace(unsigned index, const retro_game_info* info)
{
    return disks.Replace(index, info ? info->path : nullptr);
}
bool RETRO_CALLCONV DiskAdd() { return disks.Add(); }
bool RETRO_CALLCONV DiskSetInitial(unsigned index, const char* path)
{
    initialImage.set = path != nullptr;
    initialImage.index = index;
    initialImage.path = path ? path : "";
    return initialImage.set;
}
bool RETRO_CALLCONV DiskPath(unsigned index, char* path, size_t size) { return disks.Path(index, path, size); }
bool RETRO_CALLCONV DiskLabel(unsigned index, char* label, size_t size) { return disks.Label(index, label, size); }

void SetDiskControl()
{
    unsigned version = 0;
    if (environment(RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION, &version) && version >= 1) {
        static const retro_disk_control_ext_callback ext = {
            DiskSetEjected, DiskEjected, DiskIndex, DiskSetIndex, DiskCount, DiskReplace,
            DiskAdd, DiskSetInitial, DiskPath, DiskLabel};
        environment(RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE, const_cast<retro_disk_control_ext_callback*>(&ext));
        return;
    }
    static const retro_disk_control_callback plain = {DiskSetEjected, DiskEjected, DiskIndex, DiskSetIndex,
                                                      DiskCount, DiskReplace, DiskAdd};
    environment(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE, const_cast<retro_disk_control_callback*>(&plain));
}

// The game's disks listed, the front end's last one (when it is still the
// same file) or the first in DSK1.
bool OfferGameDisks(const std::string& content, std::string* why)
{
    std::vector<std::string> images = cRetroDisks::GameDisks(content);
    unsigned first = 0;
    if (initialImage.set && initialImage.index < images.size() && images[initialImage.index] == initialImage.path)
        first = initialImage.index;
    initialImage = sInitialImage();
    return disks.Offer(images, first, why);
}

}  // namespace

// ---------------------------------------------------------------------------
// The libretro interface

RETRO_API unsigned retro_api_version(void)
{
    return RETRO_API_VERSION;
}

RETRO_API void retro_set_environment(retro_environment_t callback)
{
    environment = callback;
    bool noGame = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(kVariables));
    SetDiskControl();
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) { video = callback; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) { audioBatch = callback; }
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) { inputPoll = callback; }
RETRO_API void retro_set_input_state(retro_input_state_t callback) { inputState = callback; }

RETRO_API void retro_init(void)
{
    retro_log_callback log = {};
    if (environment && environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log))
        logPrintf = log.log;
}

RETRO_API void retro_deinit(void)
{
    FreeMachine();
    logPrintf = nullptr;
}

RETRO_API void retro_get_system_info(retro_system_info* info)
{
    std::memset(info, 0, sizeof *info);
    info->library_name = "Zembra";
    info->library_version = "1.0";
    info->valid_extensions = "ctg|rpk|bin|img|dsk";
    info->need_fullpath = true;  // the dumps of a cartridge lie beside the one named
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info)
{
    std::memset(info, 0, sizeof *info);
    info->timing.fps = cTI994A::FrameRate();
    info->timing.sample_rate = kSampleRate;
    info->geometry.base_width = core.border ? kBorderWidth : kWidth;
    info->geometry.base_height = core.border ? kBorderHeight : kHeight;
    info->geometry.max_width = kBorderWidth;
    info->geometry.max_height = kBorderHeight;
    info->geometry.aspect_ratio = 4.0f / 3.0f;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API bool retro_load_game(const retro_game_info* game)
{
    retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        Log(RETRO_LOG_ERROR, "the front end takes no RGB565 pictures");
        return false;
    }
    const char* directory = nullptr;
    if (environment(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &directory) && directory)
        core.systemDirectory = directory;
    retro_keyboard_callback keyboard = {KeyboardEvent};
    environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    ReadOptions();
    if (!BuildMachine()) {
        Tell("no console image loads");
        FreeMachine();
        return false;
    }

    if (game && game->path && *game->path) {
        const std::string path = game->path;
        std::string error;
        if (EndsWith(path, ".img")) {
            if (!core.console->LoadImage(path.c_str())) {
                Tell("memory image refused: " + std::string(core.console->ImageError()));
                FreeMachine();
                return false;
            }
            if (*core.console->ImageNote())
                Tell(core.console->ImageNote());
            disks.Follow();
        } else if (EndsWith(path, ".dsk")) {
            // A disk alone: the console starts with it in DSK1.
            if (!OfferGameDisks(path, &error)) {
                Tell("disk refused: " + error);
                FreeMachine();
                return false;
            }
        } else {
            std::unique_ptr<cCartridge> cartridge = ContentCartridge(path, &error);
            if (!cartridge || !cartridge->IsValid()) {
                Tell("cartridge refused: " + (error.empty() ? path + ": it holds nothing to load" : error));
                FreeMachine();
                return false;
            }
            core.console->InsertCartridge(cartridge.release(), true);
            // The game runs without its disk when that is refused.
            if (!OfferGameDisks(path, &error))
                Tell("disk refused: " + error);
        }
    }
    SizeBatteryRam();
    SizeState();
    SetMemoryMaps();
    SetInputDescriptors();
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t)
{
    return false;
}

RETRO_API void retro_unload_game(void)
{
    FreeMachine();
}

RETRO_API unsigned retro_get_region(void)
{
    return RETRO_REGION_NTSC;
}

RETRO_API void retro_reset(void)
{
    if (!core.console)
        return;
    core.console->Reset();
}

RETRO_API void retro_run(void)
{
    if (!core.console)
        return;
    bool changed = false;
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) {
        bool border = core.border;
        ReadOptions();
        if (border != core.border) {
            retro_system_av_info info;
            retro_get_system_av_info(&info);
            environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &info.geometry);
        }
        // The machine is built with these: a new one needs the core started
        // again.
        if (Enabled("zembra_expansion", true) != core.expansion || Enabled("zembra_speech", true) != core.speech)
            Tell("the memory expansion and the speech synthesizer change when the core starts again");
    }
    // The front end reads the .srm into our buffer after the game loaded.
    if (!core.batteryApplied) {
        SyncBatteryRam(false);
        core.batteryApplied = true;
    }
    ReadPads();
    ApplyCheats();
    core.console->RunFrame();
    core.keyboard.FrameDone(*core.console->GetPIC());
    ++core.framesRun;
    SyncBatteryRam(true);

    // The picture, alone or centred on its backdrop.
    if (core.border) {
        core.framed.assign(size_t(kBorderWidth) * kBorderHeight, core.video->Backdrop());
        constexpr int left = (kBorderWidth - kWidth) / 2, top = (kBorderHeight - kHeight) / 2;
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&core.framed[size_t(top + y) * kBorderWidth + left], core.video->pixels + y * kWidth,
                        kWidth * sizeof(uint16_t));
        video(core.framed.data(), kBorderWidth, kBorderHeight, kBorderWidth * sizeof(uint16_t));
    } else {
        video(core.video->pixels, kWidth, kHeight, kWidth * sizeof(uint16_t));
    }

    // The sound of the emulated time this frame took, 44,100 samples to the
    // emulated second (as zembra-run counts them), stereo for the front end.
    const uint64_t due = core.console->SamplesOfFrame(kSampleRate);
    std::vector<int16_t>& mono = core.samples;
    mono.resize(size_t(due) * 3);
    core.sound->MixInto(mono.data(), int(due));
    int16_t* stereo = mono.data() + due;
    for (uint64_t i = 0; i < due; ++i)
        stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    for (uint64_t done = 0; done < due;) {
        size_t taken = audioBatch(stereo + 2 * done, size_t(due - done));
        if (taken == 0)
            break;  // a front end that takes no more: the rest is dropped
        done += taken;
    }
}

RETRO_API size_t retro_serialize_size(void)
{
    return core.stateSize;
}

RETRO_API bool retro_serialize(void* data, size_t size)
{
    if (!core.console)
        return false;
    std::vector<uint8_t> image;
    if (!core.console->SaveImage(&image) || kStateHeader + image.size() > size) {
        Log(RETRO_LOG_ERROR, "cannot save the state: %s", *core.console->ImageError() ? core.console->ImageError()
                                                                                        : "larger than its room");
        return false;
    }
    auto* out = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < kStateHeader; ++i)
        out[i] = uint8_t(image.size() >> (8 * i));
    std::memcpy(out + kStateHeader, image.data(), image.size());
    std::memset(out + kStateHeader + image.size(), 0, size - kStateHeader - image.size());
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size)
{
    if (!core.console || size < kStateHeader)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    size_t length = 0;
    for (size_t i = 0; i < kStateHeader; ++i)
        length |= size_t(in[i]) << (8 * i);
    if (length > size - kStateHeader) {
        Tell("state refused: cut short");
        return false;
    }
    std::vector<uint8_t> image(in + kStateHeader, in + kStateHeader + length);
    disks.Flush();  // the disks as the machine left them, before it goes back
    if (!core.console->LoadImage(image)) {
        Tell("state refused: " + std::string(core.console->ImageError()));
        return false;
    }
    // The state names the images that were in; DSK1's is the front end's.
    if (*core.console->ImageNote())
        Tell(core.console->ImageNote());
    disks.Follow();
    Log(RETRO_LOG_INFO, "state loaded after %u frames", core.framesRun);
    return true;
}

RETRO_API void retro_cheat_reset(void)
{
    core.cheats.clear();
}

RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char* code)
{
    if (index >= 1024)
        return;
    if (core.cheats.size() <= index)
        core.cheats.resize(index + 1);
    // A code with any part that is not ours forces nothing.
    std::vector<sCheat> parsed;
    if (enabled && !ParseCheat(code, &parsed)) {
        Tell(std::string("cheat refused: ") + (code ? code : "") + " is not ADDR-VALUE (8374-05)");
        parsed.clear();
    }
    core.cheats[index] = parsed;
}

RETRO_API void* retro_get_memory_data(unsigned id)
{
    if (!core.console)
        return nullptr;
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return core.batteryRam.empty() ? nullptr : core.batteryRam.data();
    case RETRO_MEMORY_SYSTEM_RAM: return core.console->GetCPU()->Memory;
    case RETRO_MEMORY_VIDEO_RAM: return core.video->vram;
    default: return nullptr;
    }
}

RETRO_API size_t retro_get_memory_size(unsigned id)
{
    if (!core.console)
        return 0;
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return core.batteryRam.size();
    case RETRO_MEMORY_SYSTEM_RAM: return 0x10000;
    case RETRO_MEMORY_VIDEO_RAM: return 0x4000;
    default: return 0;
    }
}
