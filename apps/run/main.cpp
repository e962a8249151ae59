// zembra-run: the machine without a window or an audio device, deterministic
// for given inputs. It runs for a number of ticks (video frames of 1/59.92 s,
// or 1/60 s in a menu), feeds keys and the joystick at given ticks, presses
// the handheld's buttons through the shell's button mapping and its menus,
// and writes screenshots, pictures of the display, memory images, state dumps
// and the mixed sound.
//
// A tick is a video frame while the console runs. While the main menu (or
// any screen opened from it) waits for buttons the processor stands still,
// and the ticks come from the runner's clock instead, which moves only as the
// menu waits: so FRAME means the same in every option whether the console
// runs or a menu is open.

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "chips/tms5220.h"
#include "chips/tms9901.h"
#include "chips/tms9918a.h"
#include "core/cartridge.h"
#include "base/little_endian.h"
#include "base/out_of_memory.h"
#include "base/safe_file.h"
#include "core/ti994a.h"
#include "core/tms9900.h"
#include "host/file_lookup.h"
#include "handheld/host_clock.h"
#include "host/program_start.h"
#include "host/sdl_ti994a.h"
#include "host/sdl_video.h"
#include "host/sdl_audio.h"
#include "host/speech_rom.h"
#include "platform/host_keys.h"
#include "games/game_disks.h"
#include "games/games.h"
#include "handheld/device.h"
#include "handheld/png_file.h"
#include "handheld/screen.h"
#include "handheld/settings.h"
#include "mapping/input.h"
#include "mapping/slots.h"
#include "mapping/typing.h"
#include "mapping/cheats.h"
#include "menus/main_menu.h"
#include "shell/shell.h"

namespace {

constexpr int kSampleRate = 44100;
constexpr int kSamplesPerTick = kSampleRate / 60;  // 735 in a tick of a menu
// A frame of the console is 50,064.46 cycles of 3 MHz: 735.95 samples.
constexpr int kMostSamplesPerFrame = 737;
static_assert(kMostSamplesPerFrame >= kSamplesPerTick, "a frame holds a tick's samples");
constexpr int kFirstHostKey = 400;                  // host key slots of the --key options
constexpr uint32_t kCyclesPerMillisecond = 3000;
constexpr int kHandheldButtons = 12;                // UP ... RTRIGGER, the buttons that exist
constexpr int64_t kMaxFrames = 0xFFFFFFFF;          // frame numbers and holds fit 32 bits
constexpr int64_t kWavHeaderSize = 44;
constexpr uint64_t kMaxWavBytes = 0xFFFFFFFFu;      // the RIFF sizes are 32 bits

const char kUsage[] =
    "usage: zembra-run [--rom CONSOLE.ctg] [--cart CART.ctg] [--load-image FILE.img]\n"
    "                  [--frames N] [--turbo] [--home DIR] [--data DIR] [--menu]\n"
    "                  [--dsk1 IMAGE.dsk] [--dsk2 IMAGE.dsk] [--dsk3 IMAGE.dsk]\n"
    "                  [--key FRAME:KEY[+KEY...][:HOLD]] [--joy FRAME:DIRS[:HOLD]]\n"
    "                  [--button FRAME:BUTTON[+BUTTON...][:HOLD]] [--type FRAME:TEXT]\n"
    "                  [--screenshot FRAME:FILE.png] [--screen FRAME:FILE.png]\n"
    "                  [--save-image FRAME:FILE.img]\n"
    "                  [--dump FRAME:FILE.json] [--dump-vram FRAME:FILE] [--dump-memory FRAME:FILE]\n"
    "                  [--audio FILE.wav] [--stats] [--help]\n";

// The TI key names, in key-number order from ENTER.
const char* const kKeyNames[] = {
    "ENTER", "SPACE", "COMMA", "PERIOD", "SLASH", "SEMICOLON", "EQUALS", "ALPHALOCK", "SHIFT", "CTRL", "FCTN",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
};

// Joystick directions as SetJoystickState's mask bits.
const struct {
    const char* name;
    int bit;
} kDirections[] = {{"UP", 0x01}, {"DOWN", 0x02}, {"LEFT", 0x04}, {"RIGHT", 0x08}, {"FIRE", 0x10}};

enum eOutput { OUT_SCREENSHOT, OUT_SCREEN, OUT_SAVE_IMAGE, OUT_DUMP, OUT_VRAM, OUT_MEMORY };

struct sOutput {
    int64_t frame;
    eOutput kind;
    std::string file;
};

struct sInput {
    int64_t frame;
    int64_t hold;
    std::vector<int> keys;  // TI key numbers; empty for a joystick input
    int joystick;           // SetJoystickState mask
    int hostKey;
};

// Handheld buttons, pressed in the order given and released the other way
// round; they travel as key events through the shell's button input.
struct sButtonInput {
    int64_t frame;
    int64_t hold;
    std::vector<int> buttons;  // button numbers (ButtonBit order)
};

// Text typed from a frame on, a character at a time, as the PC keyboard
// types it.
struct sTypeInput {
    int64_t frame;
    std::string text;
};

struct sOptions {
    const char* rom = nullptr;
    const char* cart = nullptr;
    const char* loadImage = nullptr;
    const char* disks[3] = {};  // DSK1-DSK3, after the game's own
    int64_t frames = 60;
    bool turbo = false;
    bool stats = false;
    bool menu = false;  // the first input poll opens the main menu, as in the program
    const char* audio = nullptr;
    const char* home = nullptr;
    // Looked in for the pictures, keyboard skins and help text after the
    // program's own places; the build's data folder unless given.
    const char* data = ZEMBRA_BUILD_DATA;
    std::vector<sInput> inputs;
    std::vector<sButtonInput> buttons;
    std::vector<sTypeInput> typing;
    bool joystickInputs = false;
    std::vector<sOutput> outputs;
};

sOptions gOptions;
int64_t gFrame;
cSdlTMS9919* gSound;
bool gFailed;

// SIGINT or SIGTERM ends the run after the current frame, with no further
// output; a second one ends the process at once.
volatile std::sig_atomic_t gSignal;

void OnSignal(int signal)
{
    if (gSignal)
        _exit(128 + signal);
    gSignal = signal;
}

void CatchSignals()
{
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}

// A whole decimal number from 0 to kMaxFrames: digits only, no sign, no
// spaces, no exponent; a number out of range is refused, not cut down.
bool ParseNumber(const std::string& text, int64_t& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= kMaxFrames;
}

int KeyNumber(std::string name)
{
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < sizeof kKeyNames / sizeof kKeyNames[0]; ++i)
        if (name == kKeyNames[i])
            return int(i) + TI_ENTER;
    return -1;
}

int DirectionBit(std::string name)
{
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (auto& d : kDirections)
        if (name == d.name)
            return d.bit;
    return -1;
}

int ButtonNumber(std::string name)
{
    for (char& c : name)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (int b = 0; b < kHandheldButtons; ++b)
        if (name == button_names[b])
            return b;
    return -1;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

const char kFrameRange[] = "a frame number from 0 to 4294967295";

// FRAME:NAME[+NAME...][:HOLD], split into the frame, the hold (5 frames
// unless given) and the names. A parse failure leaves what was expected in
// error.
bool ParseTimed(const std::string& text, int64_t& frame, int64_t& hold, std::vector<std::string>& names,
                std::string& error)
{
    std::vector<std::string> fields = Split(text, ':');
    if (fields.size() < 2 || fields.size() > 3) {
        error = "expected FRAME:NAMES or FRAME:NAMES:HOLD";
        return false;
    }
    if (!ParseNumber(fields[0], frame)) {
        error = "the frame '" + fields[0] + "' is not " + kFrameRange;
        return false;
    }
    hold = 5;
    if (fields.size() == 3 && (!ParseNumber(fields[2], hold) || hold < 1)) {
        error = "the hold '" + fields[2] + "' is not a number of frames from 1 to 4294967295";
        return false;
    }
    names = Split(fields[1], '+');
    return true;
}

// The names a --key, --joy or --button option knows, for its error message.
std::string KnownNames(const char* const* names, size_t count)
{
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += std::string(i ? " " : "") + names[i];
    return list;
}

bool ParseInput(const std::string& text, bool joystick, sInput& input, std::string& error)
{
    std::vector<std::string> names;
    if (!ParseTimed(text, input.frame, input.hold, names, error))
        return false;
    input.joystick = 0;
    for (const std::string& name : names) {
        if (joystick) {
            int bit = DirectionBit(name);
            if (bit < 0) {
                error = "'" + name + "' is no joystick direction (UP DOWN LEFT RIGHT FIRE)";
                return false;
            }
            input.joystick |= bit;
        } else {
            int key = KeyNumber(name);
            if (key < 0) {
                error = "'" + name + "' is no TI key (" +
                        KnownNames(kKeyNames, sizeof kKeyNames / sizeof kKeyNames[0]) + ")";
                return false;
            }
            input.keys.push_back(key);
        }
    }
    return true;
}

bool ParseButtons(const std::string& text, sButtonInput& input, std::string& error)
{
    std::vector<std::string> names;
    if (!ParseTimed(text, input.frame, input.hold, names, error))
        return false;
    for (const std::string& name : names) {
        int button = ButtonNumber(name);
        if (button < 0) {
            error = "'" + name + "' is no button (" + KnownNames(button_names, kHandheldButtons) + ")";
            return false;
        }
        input.buttons.push_back(button);
    }
    return true;
}

// FRAME:TEXT, the text with \n for ENTER and \\ for a backslash; every
// character must have a TI key.
bool ParseType(const std::string& text, sTypeInput& input, std::string& error)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "expected FRAME:TEXT";
        return false;
    }
    if (!ParseNumber(text.substr(0, colon), input.frame)) {
        error = "the frame '" + text.substr(0, colon) + "' is not " + kFrameRange;
        return false;
    }
    input.text.clear();
    for (size_t i = colon + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (next != 'n' && next != '\\') {
                error = "a backslash is written \\\\ and ENTER \\n";
                return false;
            }
            c = next == 'n' ? '\n' : '\\';
            ++i;
        }
        TiKeys keys;
        if (!ti_keys_of_character(static_cast<unsigned char>(c), keys)) {
            error = std::string("the TI has no key for the character '") + c + "'";
            return false;
        }
        input.text += c;
    }
    return true;
}

// FRAME:FILE
bool ParseOutput(const std::string& text, eOutput kind, sOutput& output, std::string& error)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) {
        error = "expected FRAME:FILE";
        return false;
    }
    if (!ParseNumber(text.substr(0, colon), output.frame) || output.frame < 1) {
        error = "the frame '" + text.substr(0, colon) + "' is not a frame number from 1 to 4294967295";
        return false;
    }
    output.kind = kind;
    output.file = text.substr(colon + 1);
    return true;
}

enum eParse { PARSE_OK, PARSE_HELP, PARSE_ERROR };

// Reads the command line into options. An error is printed with the option
// and the value it names and what was expected.
eParse ParseOptions(int argc, char** argv, sOptions& options)
{
    static const struct {
        const char* name;
        eOutput kind;
    } outputs[] = {{"--screenshot", OUT_SCREENSHOT}, {"--screen", OUT_SCREEN},   {"--save-image", OUT_SAVE_IMAGE},
                   {"--dump", OUT_DUMP},             {"--dump-vram", OUT_VRAM}, {"--dump-memory", OUT_MEMORY}};
    static const char* const kWithValue[] = {"--rom", "--cart", "--load-image", "--audio", "--home", "--data",
                                             "--button", "--frames", "--key", "--joy", "--type",
                                             "--dsk1", "--dsk2", "--dsk3"};
    auto bad = [](const std::string& option, const char* value, const std::string& why) {
        std::fprintf(stderr, "zembra-run: %s %s: %s\n", option.c_str(), value, why.c_str());
        return PARSE_ERROR;
    };
    int hostKey = kFirstHostKey;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h")
            return PARSE_HELP;
        if (option == "--turbo") {
            options.turbo = true;
            continue;
        }
        if (option == "--stats") {
            options.stats = true;
            continue;
        }
        if (option == "--menu") {
            options.menu = true;
            continue;
        }
        bool known = false;
        for (const char* name : kWithValue)
            known = known || option == name;
        for (auto& o : outputs)
            known = known || option == o.name;
        if (!known) {
            std::fprintf(stderr, "zembra-run: unknown option %s (--help lists them)\n", option.c_str());
            return PARSE_ERROR;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "zembra-run: %s needs a value (--help lists them)\n", option.c_str());
            return PARSE_ERROR;
        }
        const char* value = argv[++i];
        std::string error;
        if (option == "--rom") {
            options.rom = value;
        } else if (option == "--cart") {
            options.cart = value;
        } else if (option == "--load-image") {
            options.loadImage = value;
        } else if (option == "--dsk1" || option == "--dsk2" || option == "--dsk3") {
            options.disks[option[5] - '1'] = value;
        } else if (option == "--audio") {
            options.audio = value;
        } else if (option == "--home") {
            options.home = value;
        } else if (option == "--data") {
            options.data = value;
        } else if (option == "--button") {
            sButtonInput input;
            if (!ParseButtons(value, input, error))
                return bad(option, value, error);
            options.buttons.push_back(input);
        } else if (option == "--type") {
            sTypeInput input;
            if (!ParseType(value, input, error))
                return bad(option, value, error);
            options.typing.push_back(input);
        } else if (option == "--frames") {
            if (!ParseNumber(value, options.frames))
                return bad(option, value, std::string("expected a number of frames from 0 to 4294967295"));
        } else if (option == "--key" || option == "--joy") {
            sInput input;
            if (!ParseInput(value, option == "--joy", input, error))
                return bad(option, value, error);
            if (hostKey + 8 >= 512)
                return bad(option, value, "too many --key and --joy options");
            // Each host key holds up to two TI keys.
            input.hostKey = hostKey;
            hostKey += input.keys.empty() ? 1 : int(input.keys.size() + 1) / 2;
            options.joystickInputs = options.joystickInputs || option == "--joy";
            options.inputs.push_back(input);
        } else {
            for (auto& o : outputs) {
                if (option == o.name) {
                    sOutput output;
                    if (!ParseOutput(value, o.kind, output, error))
                        return bad(option, value, error);
                    options.outputs.push_back(output);
                }
            }
        }
    }
    // An output the run never reaches would silently be missing.
    for (const sOutput& output : options.outputs) {
        if (output.frame > options.frames) {
            std::fprintf(stderr,
                         "zembra-run: %s is written at frame %" PRId64 ", after the last frame %" PRId64
                         " (--frames)\n",
                         output.file.c_str(), output.frame, options.frames);
            return PARSE_ERROR;
        }
    }
    return PARSE_OK;
}

bool Readable(const char* path)
{
    FILE* f = OpenRegularFile(path, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool WriteRaw(const std::string& path, const uint8_t* data, size_t size)
{
    cSafeFile out;
    if (!out.Open(path.c_str()))
        return false;
    std::fwrite(data, 1, size, out.File());
    return out.Commit();
}

// A JSON string: quotes, backslashes and control characters escaped.
void PutJsonString(FILE* f, const char* text)
{
    std::fputc('"', f);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\')
            std::fprintf(f, "\\%c", *p);
        else if (*p < 0x20)
            std::fprintf(f, "\\u%04x", *p);
        else
            std::fputc(*p, f);
    }
    std::fputc('"', f);
}

bool WriteDump(const std::string& path)
{
    cSdlTI994A* console = cSdlTI994A::HostConsole;
    cTMS9918A* vdp = console->GetVDP();
    cSafeFile out;
    if (!out.Open(path.c_str()))
        return false;
    FILE* f = out.File();
    const cTMS9900* cpu = console->GetCPU();
    uint16_t wp = cpu->GetWP();
    std::fprintf(f, "{\n  \"pc\": %u,\n  \"wp\": %u,\n  \"st\": %u,\n  \"r\": [", cpu->GetPC(), wp,
                 cpu->GetST());
    for (int n = 0; n < 16; ++n) {
        uint16_t a = uint16_t((wp + 2 * n) & 0xFFFE);
        std::fprintf(f, "%s%u", n ? ", " : "", unsigned(cpu->Peek(a) << 8 | cpu->Peek(uint16_t(a + 1))));
    }
    std::fprintf(f, "],\n  \"clocks\": %u,\n  \"instructions\": %u,\n  \"vdp_registers\": [", cpu->GetClocks(),
                 cpu->GetCounter());
    for (int r = 0; r < 8; ++r)
        std::fprintf(f, "%s%u", r ? ", " : "", vdp->registers[r]);
    std::fprintf(f, "],\n  \"vdp_status\": %u,\n  \"grom_address\": %u,\n  \"frame\": %" PRId64 ",\n", vdp->status,
                 console->GetGromAddress(), gFrame);
    std::fprintf(f, "  \"sound\": {\n    \"channels\": [");
    for (int ch = 0; ch < 3; ++ch)
        std::fprintf(f, "%s{\"frequency\": %d, \"attenuation\": %d}", ch ? ", " : "", gSound->GetFrequency(ch),
                     gSound->GetAttenuation(ch));
    std::fprintf(f, "],\n    \"noise\": {\"type\": %d, \"rate\": %d, \"attenuation\": %d}\n  },\n",
                 gSound->GetNoiseType(), gSound->GetNoiseRate(), gSound->GetAttenuation(3));
    const ShellSettings& shell = shell_settings;
    std::fprintf(f,
                 "  \"shell\": {\"menu_open\": %s, \"menu_line\": %d, \"volume\": %d, \"slot\": %d, "
                 "\"screenshot\": %d, \"game\": ",
                 shell.menu_active ? "true" : "false", selected_item, device_volume(), selected_slot,
                 shell.screenshot_number);
    PutJsonString(f, shell.game_name);
    std::fprintf(f, ", \"slots_used\": [");
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        std::fprintf(f, "%s%s", slot ? ", " : "", save_slots[slot].used ? "true" : "false");
    std::fprintf(f, "], \"slots_damaged\": [");
    for (int slot = 0; slot < SLOT_COUNT; ++slot)
        std::fprintf(f, "%s%s", slot ? ", " : "", save_slots[slot].damaged ? "true" : "false");
    std::fprintf(f, "],\n    \"device_clock\": %d, \"clock\": %d, \"limiter\": %d, \"skip\": %d, \"render_mode\": %d, "
                 "\"sound\": %d, \"fps\": %d, \"keyboard_transparent\": %d, \"vsync\": %d,\n",
                 device_cpu_clock(), shell.cpu_clock_mhz, shell.speed_limit_fps, shell.frames_to_skip,
                 shell.screen_fit, shell.sound_on, shell.show_fps, shell.keyboard_see_through,
                 shell.vsync);
    std::fprintf(f, "    \"swap\": %d, \"auto_fire_period\": %d, \"auto_fire\": %d, \"button_reads\": %u, "
                 "\"cheats\": [",
                 shell.reverse_analog, shell.auto_fire_period, shell.auto_fire_on, buttons_read_count());
    for (int k = 0; k < CHEAT_COUNT; ++k)
        std::fprintf(f, "%s\"%d %04X %02X\"", k ? ", " : "", cheats[k].state, cheats[k].address, cheats[k].value);
    std::fprintf(f, "]}\n}\n");
    return out.Commit();
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "zembra-run: %s\n", what.c_str());
    gFailed = true;
}

// "cannot write FILE", with the system's reason when there is one; errno is
// cleared before each write.
void FailWrite(const std::string& file, const char* why = nullptr)
{
    std::string reason = why && *why ? why : errno ? std::strerror(errno) : "";
    Fail("cannot write " + file + (reason.empty() ? "" : ": " + reason));
}

// The mixed sound goes to the WAV file as it is made, frame by frame, so a
// long run needs no more memory than a short one; the sizes in the header
// are filled in at the end.
class cWavStream {
public:
    bool Open(const char* path)
    {
        if (!m_Out.Open(path))
            return false;
        WriteHeader(0);
        return !std::ferror(m_Out.File());
    }
    // Little-endian bytes, written as one block: a little-endian host's
    // samples as they are.
    void Append(const int16_t* samples, int count)
    {
        if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
            std::fwrite(samples, sizeof *samples, size_t(count), m_Out.File());
        } else {
            m_Bytes.resize(size_t(2 * count));
            for (int i = 0; i < count; ++i) {
                m_Bytes[size_t(2 * i)] = uint8_t(samples[i]);
                m_Bytes[size_t(2 * i + 1)] = uint8_t(uint16_t(samples[i]) >> 8);
            }
            std::fwrite(m_Bytes.data(), 1, m_Bytes.size(), m_Out.File());
        }
        m_DataBytes += uint32_t(2 * count);
    }
    bool Commit()
    {
        std::fseek(m_Out.File(), 0, SEEK_SET);
        WriteHeader(m_DataBytes);
        return m_Out.Commit();
    }

private:
    void WriteHeader(uint32_t data)
    {
        FILE* f = m_Out.File();
        std::fwrite("RIFF", 1, 4, f);
        Put32(f, uint32_t(kWavHeaderSize - 8) + data);
        std::fwrite("WAVEfmt ", 1, 8, f);
        Put32(f, 16);
        Put16(f, 1);  // PCM
        Put16(f, 1);  // mono
        Put32(f, kSampleRate);
        Put32(f, kSampleRate * 2);
        Put16(f, 2);
        Put16(f, 16);
        std::fwrite("data", 1, 4, f);
        Put32(f, data);
    }

    cSafeFile m_Out;
    uint32_t m_DataBytes = 0;
    std::vector<uint8_t> m_Bytes;
};

cWavStream gAudio;

bool IsDirectory(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// A button as the handheld sends it: a key event that buttons_read reads as
// that button on the handheld and on a desktop build alike.
void PushButton(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym = host_keysym(button_key_code(button));
    if (SDL_PushEvent(&event) != 0)
        Fail("the event queue is full");
}

// The runner's clock, in milliseconds, as the host clock seam reads it.
// While the console runs it follows emulated time with --turbo, 3,000 cycles
// to the millisecond, so the shell's timed input (auto-fire, the hotkey
// guard) comes out the same on every run; without --turbo it follows the
// host's time. It never runs backwards, whatever happens to the cycle count.
//
// While a menu is open the processor stands still and the clock moves only as
// the menu waits, never sleeping: each reading is one millisecond of waiting
// (the menus read it once per look at the buttons, so a loop that waits for a
// release lets time pass), and a delay moves it on by its length. Every
// 1/60 s it passes there is a tick.
uint32_t gClockMs;
uint32_t gSpareCycles;
uint32_t gLastCycles;
uint32_t gLastHostMs;
bool gHostClockStarted;  // SDL's clock runs from its start-up on
uint32_t gMenuSixtieths;  // milliseconds in a menu, times 60, short of a tick

void MenuTick();

// The processor's clock; 0 before the console is built.
uint32_t EmulatedClocks()
{
    cSdlTI994A* console = cSdlTI994A::HostConsole;
    return console ? console->GetCPU()->GetClocks() : 0;
}

bool MenuOpen()
{
    return shell_settings.menu_active;
}

void FollowConsole()
{
    if (gOptions.turbo) {
        uint32_t clocks = EmulatedClocks();
        uint32_t passed = clocks - gLastCycles;
        gLastCycles = clocks;
        if (int32_t(passed) > 0) {
            passed += gSpareCycles;
            gClockMs += passed / kCyclesPerMillisecond;
            gSpareCycles = passed % kCyclesPerMillisecond;
        }
    } else if (gHostClockStarted) {
        uint32_t now = SDL_GetTicks();
        if (int32_t(now - gLastHostMs) > 0)
            gClockMs += now - gLastHostMs;
        gLastHostMs = now;
    }
}

void MenuWait(uint32_t ms)
{
    for (; ms > 0; --ms) {
        ++gClockMs;
        gMenuSixtieths += 60;
        if (gMenuSixtieths >= 1000) {
            gMenuSixtieths -= 1000;
            MenuTick();
        }
    }
    // The host's time spent drawing the menu is no emulated time.
    gLastHostMs = SDL_GetTicks();
    gLastCycles = EmulatedClocks();
}

uint32_t RunnerTicks()
{
    if (MenuOpen())
        MenuWait(1);
    else
        FollowConsole();
    return gClockMs;
}

void RunnerDelay(uint32_t ms)
{
    if (MenuOpen())
        MenuWait(ms);
    else if (gOptions.turbo)
        gClockMs += ms;
    else
        SDL_Delay(ms);
}

int Finish();

// Every tick: inputs, sound in step with emulated time (silence while a menu
// is open, as the audio output is paused then), outputs, and the end of the
// run.
void OnTick(bool consoleRuns)
{
    ++gFrame;
    cSdlTI994A* console = cSdlTI994A::HostConsole;
    if (gOptions.audio) {
        // Silence while a menu holds the console.
        int16_t samples[kMostSamplesPerFrame];
        int count = kSamplesPerTick;
        if (consoleRuns) {
            count = std::min(int(console->SamplesOfFrame(kSampleRate)), kMostSamplesPerFrame);
            gSound->MixInto(samples, count);
        } else {
            std::fill(samples, samples + count, int16_t(0));
        }
        gAudio.Append(samples, count);
    }
    int joystick = 0;
    for (const sInput& input : gOptions.inputs) {
        bool held = gFrame >= input.frame && gFrame < input.frame + input.hold;
        if (input.keys.empty()) {
            if (held)
                joystick |= input.joystick;
        } else if (gFrame == input.frame) {
            for (size_t k = 0; k < input.keys.size(); k += 2) {
                int hostKey = input.hostKey + int(k / 2);
                if (k + 1 < input.keys.size())
                    console->GetPIC()->VKeysDown(hostKey, input.keys[k], input.keys[k + 1]);
                else
                    console->GetPIC()->VKeyDown(hostKey, input.keys[k]);
            }
        } else if (gFrame == input.frame + input.hold) {
            for (size_t k = 0; k < input.keys.size(); k += 2)
                console->GetPIC()->VKeyUp(input.hostKey + int(k / 2));
        }
    }
    // The joystick belongs to --joy when it is used; otherwise the shell's
    // button mapping moves it.
    if (gOptions.joystickInputs)
        Console().SetJoystickState(joystick);
    for (const sTypeInput& input : gOptions.typing)
        if (gFrame == input.frame)
            typing_type_text(input.text.c_str());
    for (const sButtonInput& input : gOptions.buttons) {
        if (gFrame == input.frame)
            for (int button : input.buttons)
                PushButton(button, true);
        else if (gFrame == input.frame + input.hold)
            for (auto b = input.buttons.rbegin(); b != input.buttons.rend(); ++b)
                PushButton(*b, false);
    }

    for (const sOutput& output : gOptions.outputs) {
        if (output.frame != gFrame)
            continue;
        bool ok = true;
        const char* why = nullptr;
        errno = 0;
        switch (output.kind) {
        case OUT_SCREENSHOT:
            ok = png_save(emu_surface, output.file.c_str());
            break;
        case OUT_SCREEN:
            ok = png_save(screen, output.file.c_str());
            break;
        case OUT_SAVE_IMAGE:
            ok = console->SaveImage(output.file.c_str());
            why = console->ImageError();
            break;
        case OUT_DUMP:
            ok = WriteDump(output.file);
            break;
        case OUT_VRAM:
            ok = WriteRaw(output.file, console->GetVDP()->vram, kVRAMSize);
            break;
        case OUT_MEMORY:
        {
            std::vector<uint8_t> memory(0x10000);
            console->GetCPU()->CopyMemory(memory.data());
            ok = WriteRaw(output.file, memory.data(), memory.size());
        }
            break;
        }
        if (!ok)
            FailWrite(output.file, why);
    }
    // Inside a menu the run ends here; the front end's loop is left only
    // when the menu is.
    if (!consoleRuns && !(gFrame < gOptions.frames && !gSignal))
        std::exit(Finish());
}

bool AfterFrame()
{
    OnTick(true);
    return gFrame < gOptions.frames && !gSignal;
}

void MenuTick()
{
    OnTick(false);
}

std::chrono::steady_clock::time_point gStart;

// The sound file and the figures; the exit status.
int Finish()
{
    // Whatever ends the run, the disks' changes are written back.
    if (!SaveDisksAtExit())
        gFailed = true;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - gStart).count();
    if (gSignal) {
        std::fprintf(stderr, "zembra-run: stopped by %s at frame %" PRId64 "\n",
                     gSignal == SIGINT ? "SIGINT" : "SIGTERM", gFrame);
        return 128 + gSignal;
    }
    errno = 0;
    if (gOptions.audio && !gAudio.Commit())
        FailWrite(gOptions.audio);
    if (gOptions.stats) {
        double emulated = double(gFrame) / cTI994A::FrameRate();
        std::printf("frames %" PRId64 "  emulated %.3f s  wall %.3f s  ratio %.2f\n", gFrame, emulated, wall,
                    wall > 0 ? emulated / wall : 0.0);
    }
    if (std::fflush(stdout) != 0)
        Fail(std::string("cannot write to standard output: ") + std::strerror(errno));
    return gFailed ? 1 : 0;
}

void NoInput() {}
void ShellInput() { shell_poll(); }

int RunHeadless(int argc, char** argv)
{
    switch (ParseOptions(argc, argv, gOptions)) {
    case PARSE_OK:
        break;
    case PARSE_HELP:
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case PARSE_ERROR:
        return 2;
    }
    if (gOptions.audio &&
        uint64_t(kWavHeaderSize) + uint64_t(gOptions.frames) * kMostSamplesPerFrame * 2 > kMaxWavBytes) {
        std::fprintf(stderr, "zembra-run: %s: %" PRId64 " frames of sound are more than a WAV file holds (4 GiB)\n",
                     gOptions.audio, gOptions.frames);
        return 2;
    }
    // A dump family's name is no file of its own; its load tells what is amiss.
    for (const char* path : {gOptions.rom, gOptions.cart, gOptions.loadImage}) {
        if (path && !Readable(path) && !(path == gOptions.cart && errno == ENOENT)) {
            std::fprintf(stderr, "zembra-run: cannot read %s: %s\n", path, OpenErrorText(errno));
            return 2;
        }
    }
    if (gOptions.home && (!IsDirectory(gOptions.home) || std::strlen(gOptions.home) >= SHELL_TEXT_SIZE)) {
        std::fprintf(stderr, "zembra-run: %s is no directory the shell can use as its home\n", gOptions.home);
        return 2;
    }

    // No window and no audio device; the screen still exists in memory.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    set_host_clock({RunnerTicks, RunnerDelay});
    // The menu's Exit ends the run at the tick it is chosen, with what was
    // written up to then; it writes the game's battery file as the
    // program's does, and the exit status tells when it could not.
    quit_hook = [](int) {
        const bool saved = Console().SaveBatteryAtExit();
        const int status = Finish();
        return !saved && status == 0 ? 1 : status;
    };
    shell_init(gOptions.home, gOptions.data);
    gLastHostMs = SDL_GetTicks();
    gHostClockStarted = true;
    CatchSignals();  // after SDL, which would turn them into quit events nobody reads

    InitUserDirectory();
    cCartridge* image = nullptr;
    std::string error;
    if (gOptions.rom) {
        if (!LoadConsoleImage(gOptions.rom, &image, &error)) {
            std::fprintf(stderr, "zembra-run: %s\n", error.c_str());
            return 2;
        }
    } else if (!(image = FindConsoleImage("zembra-run"))) {
        std::fprintf(stderr, "Unable to locate console ROMs!\n");
        return 2;
    }
    auto* video = new cSdlTMS9918A(kTIPalette, 60, false);
    video->SetFrameRate(1, 0);
    gSound = new cSdlTMS9919(kSampleRate, cSdlTMS9919::OUTPUT_DIRECT);
    auto* speech = new cTMS5220(gSound);
    LoadSpeechRom(*speech);
    auto* console = new cSdlTI994A(image, video, gSound, speech);
    load_game_disks(nullptr);  // the disks of the game the run starts with, as the program's start
    shell_use_main_menu(gOptions.menu);
    cSdlTI994A::InputPoll =
        gOptions.buttons.empty() && gOptions.typing.empty() && !gOptions.menu ? NoInput : ShellInput;

    // The menus load through the host console as in the program; a cartridge
    // given here is loaded the same way, so the game is named after it and its
    // own settings and save slots are used.
    shell_use_console_loaders();
    // Every name the program takes: a cartridge, any name of a dump family.
    if (gOptions.cart) {
        std::string why;
        if (shell_load_start_file(gOptions.cart, &why) != 0) {
            std::fprintf(stderr, "zembra-run: %s\n", why.c_str());
            return 2;
        }
        for (const std::string& note : cartridge_import_notes())
            std::fprintf(stderr, "zembra-run: note: %s\n", note.c_str());
    }
    if (gOptions.loadImage && !console->LoadImage(gOptions.loadImage)) {
        std::fprintf(stderr, "zembra-run: %s: %s\n", gOptions.loadImage, console->ImageError());
        return 2;
    }
    for (int drive = 1; drive <= 3; ++drive)
        if (gOptions.disks[drive - 1] && Console().InsertDisk(drive, gOptions.disks[drive - 1]) != 0) {
            std::fprintf(stderr, "zembra-run: --dsk%d %s\n", drive, Console().DiskError());
            return 2;
        }
    // After the game's own settings file: every frame is presented, without
    // the frame counter, and --turbo is not held back.
    shell_settings.speed_limit_fps = gOptions.turbo ? 0 : shell_settings.speed_limit_fps;
    shell_settings.show_fps = 0;
    shell_settings.frames_to_skip = 0;
    errno = 0;
    if (gOptions.audio && !gAudio.Open(gOptions.audio)) {
        FailWrite(gOptions.audio);
        return 1;
    }

    gStart = std::chrono::steady_clock::now();
    if (gFrame < gOptions.frames && !gSignal)
        RunFrames(*console, !gOptions.turbo, AfterFrame);
    return Finish();
}
}  // namespace

int main(int argc, char** argv)
{
    return ExitOnOutOfMemory("zembra-run", [&] { return RunHeadless(argc, argv); });
}
