// The libretro core driven through its interface in this process, as a
// front end drives it: a state taken and given back replays the same
// frames (what run-ahead and netplay need), a state that does not load
// leaves the machine as it was, cheats force their bytes, each frame brings
// its emulated time of sound, the keyboard types through the TI's legends,
// and DSK1 takes the disks the front end's disk control swaps.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <libretro.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/test_programs.h"
#include "support/scratch_dir.h"
#include "support/type_echo.h"

namespace {

// What the core told the front end, and what the front end hands it.
struct sFrontEnd {
    std::string systemDirectory;
    std::map<std::string, std::string> variables;
    std::vector<std::string> messages;
    retro_keyboard_event_t keyboard = nullptr;
    std::vector<uint16_t> picture;
    size_t samples = 0;
    std::vector<int16_t> left;    // the left channel of every sample
    unsigned padButtons[2] = {};  // bit n: RetroPad button n held
    retro_disk_control_ext_callback disks = {};
};
sFrontEnd front;

bool RETRO_CALLCONV Environment(unsigned command, void* data)
{
    switch (command) {
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        return *static_cast<retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_RGB565;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *static_cast<const char**>(data) = front.systemDirectory.c_str();
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* variable = static_cast<retro_variable*>(data);
        auto found = front.variables.find(variable->key);
        variable->value = found == front.variables.end() ? nullptr : found->second.c_str();
        return found != front.variables.end();
    }
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        front.messages.push_back(static_cast<const retro_message*>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_GET_DISK_CONTROL_INTERFACE_VERSION:
        *static_cast<unsigned*>(data) = 1;
        return true;
    case RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE:
        front.disks = *static_cast<const retro_disk_control_ext_callback*>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        front.keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
        return true;
    default:
        return false;
    }
}

void RETRO_CALLCONV Video(const void* data, unsigned width, unsigned height, size_t pitch)
{
    front.picture.assign(size_t(width) * height, 0);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&front.picture[size_t(y) * width], static_cast<const uint8_t*>(data) + y * pitch, width * 2);
}

size_t RETRO_CALLCONV AudioBatch(const int16_t* data, size_t frames)
{
    front.samples += frames;
    for (size_t i = 0; i < frames; ++i)
        front.left.push_back(data[2 * i]);
    return frames;
}

void RETRO_CALLCONV InputPoll() {}
int16_t RETRO_CALLCONV InputState(unsigned port, unsigned device, unsigned, unsigned id)
{
    return port < 2 && device == RETRO_DEVICE_JOYPAD && (front.padButtons[port] >> id & 1) ? 1 : 0;
}

class LibretroCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ready());
        front = sFrontEnd();
        front.systemDirectory = dir / "system";
        ASSERT_EQ(mkdir(front.systemDirectory.c_str(), 0755), 0);
        library = dlopen(ZEMBRA_LIBRETRO_CORE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        Find(&set_environment, "retro_set_environment");
        Find(&set_video, "retro_set_video_refresh");
        Find(&set_audio_batch, "retro_set_audio_sample_batch");
        Find(&set_input_poll, "retro_set_input_poll");
        Find(&set_input_state, "retro_set_input_state");
        Find(&init, "retro_init");
        Find(&deinit, "retro_deinit");
        Find(&load_game, "retro_load_game");
        Find(&unload_game, "retro_unload_game");
        Find(&run, "retro_run");
        Find(&av_info, "retro_get_system_av_info");
        Find(&serialize_size, "retro_serialize_size");
        Find(&serialize, "retro_serialize");
        Find(&unserialize, "retro_unserialize");
        Find(&cheat_set, "retro_cheat_set");
        Find(&memory_data, "retro_get_memory_data");
        set_environment(Environment);
        set_video(Video);
        set_audio_batch(AudioBatch);
        set_input_poll(InputPoll);
        set_input_state(InputState);
        init();
    }

    void TearDown() override
    {
        if (library) {
            if (loaded)
                unload_game();
            deinit();
            dlclose(library);
        }
    }

    template <typename F> void Find(F* function, const char* name)
    {
        *function = reinterpret_cast<F>(dlsym(library, name));
        ASSERT_NE(*function, nullptr) << name;
    }

    bool Load(const std::string& path)
    {
        retro_game_info game = {path.c_str(), nullptr, 0, nullptr};
        loaded = load_game(path.empty() ? nullptr : &game);
        return loaded;
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i)
            run();
    }
    std::vector<uint8_t> State()
    {
        std::vector<uint8_t> state(serialize_size());
        EXPECT_TRUE(serialize(state.data(), state.size()));
        return state;
    }
    // One key as a host keyboard sends it: down, held three frames, up, and
    // three frames before the next.
    void Key(unsigned keycode, uint32_t character)
    {
        front.keyboard(true, keycode, character, 0);
        Run(3);
        front.keyboard(false, keycode, 0, 0);
        Run(3);
    }
    void Pad(unsigned port, unsigned id)
    {
        front.padButtons[port] = 1u << id;
        Run(3);
        front.padButtons[port] = 0;
        Run(3);
    }
    std::string Echoed()
    {
        auto* vram = static_cast<const char*>(memory_data(RETRO_MEMORY_VIDEO_RAM));
        return vram ? std::string(vram, strnlen(vram, 64)) : "no video memory";
    }
    void Shifted(unsigned keycode, uint32_t character)
    {
        front.keyboard(true, RETROK_LSHIFT, 0, RETROKMOD_SHIFT);
        Run(1);
        Key(keycode, character);
        front.keyboard(false, RETROK_LSHIFT, 0, 0);
        Run(3);
    }

    cScratchDir dir;
    void* library = nullptr;
    bool loaded = false;
    void (*set_environment)(retro_environment_t);
    void (*set_video)(retro_video_refresh_t);
    void (*set_audio_batch)(retro_audio_sample_batch_t);
    void (*set_input_poll)(retro_input_poll_t);
    void (*set_input_state)(retro_input_state_t);
    void (*init)();
    void (*deinit)();
    bool (*load_game)(const retro_game_info*);
    void (*unload_game)();
    void (*run)();
    void (*av_info)(retro_system_av_info*);
    size_t (*serialize_size)();
    bool (*serialize)(void*, size_t);
    bool (*unserialize)(const void*, size_t);
    void (*cheat_set)(unsigned, bool, const char*);
    void* (*memory_data)(unsigned);
};

TEST_F(LibretroCore, AStateGivenBackReplaysTheSameFrames)
{
    ASSERT_TRUE(Load(std::string(ZEMBRA_FIRMWARE) + "/demo.ctg"));
    Run(200);
    const size_t size = serialize_size();
    std::vector<uint8_t> state = State();
    Run(40);
    std::vector<uint16_t> first = front.picture;
    std::vector<uint8_t> after = State();

    ASSERT_TRUE(unserialize(state.data(), state.size()));
    Run(40);
    EXPECT_EQ(front.picture, first);
    EXPECT_EQ(State(), after);
    EXPECT_EQ(serialize_size(), size) << "the size of a state is fixed for the game";
}

TEST_F(LibretroCore, AStateThatDoesNotLoadLeavesTheMachineAsItWas)
{
    ASSERT_TRUE(Load(""));
    Run(30);
    std::vector<uint8_t> state = State();
    std::vector<uint8_t> before = State();
    // Cut short, a length past its end, a changed byte in the image.
    std::vector<uint8_t> cut(state.begin(), state.begin() + 40);
    std::vector<uint8_t> longer = state;
    longer[3] = 0x7F;
    std::vector<uint8_t> damaged = state;
    damaged[100] ^= 0xFF;
    for (const std::vector<uint8_t>* bad : {&cut, &longer, &damaged})
        EXPECT_FALSE(unserialize(bad->data(), bad->size()));
    EXPECT_FALSE(unserialize(state.data(), 2));
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(front.messages.empty());
}

TEST_F(LibretroCore, CheatsForceTheirBytesEveryFrame)
{
    ASSERT_TRUE(Load(""));
    auto* memory = static_cast<uint8_t*>(memory_data(RETRO_MEMORY_SYSTEM_RAM));
    ASSERT_NE(memory, nullptr);
    cheat_set(0, true, "A000-5A+a001-a5");
    Run(2);
    EXPECT_EQ(memory[0xA000], 0x5A);
    EXPECT_EQ(memory[0xA001], 0xA5);

    // A code that is not ours is refused and forces nothing.
    front.messages.clear();
    for (const char* bad : {"A002", "A002-", "A002-1234", "XYZ-12", "A002-12 junk"}) {
        cheat_set(1, true, bad);
        EXPECT_FALSE(front.messages.empty()) << bad;
        front.messages.clear();
    }
    memory[0xA002] = 0;
    Run(1);
    EXPECT_EQ(memory[0xA002], 0);
}

TEST_F(LibretroCore, EachFrameBringsItsEmulatedTimeOfSound)
{
    ASSERT_TRUE(Load(""));
    retro_system_av_info info;
    av_info(&info);
    EXPECT_DOUBLE_EQ(info.timing.sample_rate, 44100.0);
    EXPECT_EQ(info.geometry.base_width, 256u);
    EXPECT_EQ(info.geometry.base_height, 192u);
    Run(600);
    // 44,100 samples to the emulated second of 3,000,000 cycles, whatever
    // the frame rate is.
    EXPECT_NEAR(double(front.samples), 600 * 44100.0 / info.timing.fps, 1.0);
    EXPECT_EQ(front.picture.size(), 256u * 192u);
}

TEST_F(LibretroCore, TheSoundIsZembraRunsSound)
{
    // The free console's title chimes in its first frames.
    ASSERT_TRUE(Load(std::string(ZEMBRA_FIRMWARE) + "/demo.ctg"));
    Run(120);
    std::string command = "cd " + dir.Path() + " && HOME=" + dir.Path() + " " + ZEMBRA_RUN + " --turbo --rom " +
                          ZEMBRA_FIRMWARE + "/ti-994a.ctg --cart " + ZEMBRA_FIRMWARE +
                          "/demo.ctg --frames 120 --audio run.wav > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Bytes wav = ReadBytes(dir / "run.wav");
    ASSERT_GT(wav.size(), 44u);
    std::vector<int16_t> run((wav.size() - 44) / 2);
    std::memcpy(run.data(), wav.data() + 44, run.size() * 2);
    EXPECT_EQ(front.left, run);
    EXPECT_NE(std::count(run.begin(), run.end(), int16_t(0)), long(run.size())) << "no chime to hear";
}

TEST_F(LibretroCore, TheBorderOptionCentresThePictureOnItsBackdrop)
{
    ASSERT_TRUE(Load(""));
    Run(100);
    std::vector<uint16_t> plain = front.picture;
    ASSERT_EQ(plain.size(), 256u * 192u);
    front.variables["zembra_border"] = "enabled";
    // The option is read when the front end says the options changed; this
    // one does not, so the core reads it at its next start.
    unload_game();
    ASSERT_TRUE(Load(""));
    Run(100);
    ASSERT_EQ(front.picture.size(), 320u * 240u);
    retro_system_av_info info;
    av_info(&info);
    EXPECT_EQ(info.geometry.base_width, 320u);
    EXPECT_EQ(info.geometry.base_height, 240u);
    for (int y = 0; y < 192; ++y)
        ASSERT_EQ(std::memcmp(&front.picture[size_t(24 + y) * 320 + 32], &plain[size_t(y) * 256], 256 * 2), 0)
            << "line " << y;
    // The free console's title shows a dark blue backdrop, as its text mode
    // borders do.
    EXPECT_EQ(front.picture[0], plain[0]);
    EXPECT_EQ(front.picture[320 * 240 - 1], plain[0]);
}

TEST_F(LibretroCore, TheKeyboardTypesTheCharactersTheHostKeysType)
{
    ASSERT_TRUE(MakeTypeEchoCartridge(dir / "echo.ctg"));
    ASSERT_TRUE(Load(dir / "echo.ctg"));
    ASSERT_NE(front.keyboard, nullptr);
    // The free console's title takes "1" to start the program.
    Run(80);
    Key(RETROK_1, '1');
    Run(40);
    // A US keyboard's keys: the characters as the console's scan makes them,
    // whatever the host's Shift did to get them.
    Key(RETROK_p, 'p');
    Shifted(RETROK_a, 'A');
    Shifted(RETROK_QUOTE, '"');
    Key(RETROK_MINUS, '-');
    Shifted(RETROK_SLASH, '?');
    Key(RETROK_RETURN, '\r');
    EXPECT_EQ(Echoed(), "pA\"-?\r");
}

// Console dumps as users keep them, in the system directory: here our own
// key_echo program as the console ROM, which echoes the keys it sees.
TEST_F(LibretroCore, TheConsoleComesFromTheDumpsInTheSystemDirectory)
{
    std::vector<uint8_t> rom = ReadTestProgram("key_echo");
    ASSERT_FALSE(rom.empty());
    rom.resize(0x2000, 0);
    std::vector<uint8_t> high, low;
    for (size_t i = 0; i < rom.size(); i += 2) {
        high.push_back(rom[i]);
        low.push_back(rom[i + 1]);
    }
    const std::vector<uint8_t> grom(0x2000, 0);
    struct sCase {
        const char* name;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    } cases[] = {
        {"whole", {{"994aROM.bin", rom}, {"994aGROM.bin", std::vector<uint8_t>(0x6000, 0)}}},
        {"mame", {{"994a_rom_hb.u610", high}, {"994a_rom_lb.u612", low}, {"994a_grom0.u500", grom},
                  {"994a_grom1.u501", grom}, {"994a_grom2.u502", grom}}},
    };
    for (const sCase& c : cases) {
        const std::string system = dir / c.name;
        ASSERT_EQ(mkdir(system.c_str(), 0755), 0);
        for (const auto& file : c.files)
            ASSERT_TRUE(WriteBytes(system + "/" + file.first, file.second));
        front.systemDirectory = system;
        front.messages.clear();
        ASSERT_TRUE(Load("")) << c.name;
        Run(10);
        Key(RETROK_z, 'z');
        EXPECT_EQ(Echoed(), "z") << c.name;
        EXPECT_TRUE(front.messages.empty()) << c.name << ": " << front.messages.front();
        unload_game();
        loaded = false;
    }
}

// A console ROM of ours that writes >1234 at >3000, in the low memory
// expansion when the console image has one.
TEST_F(LibretroCore, WithoutTheExpansionOptionItsPagesAreGone)
{
    std::string command = std::string(ZEMBRA_CART) + " build -o " + front.systemDirectory + "/ti-994a.ctg --rom 0x0000:" +
                          ZEMBRA_TEST_PROGRAMS + "/battery_write.bin --ram 8 --ram 3 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* expansion : {"enabled", "disabled"}) {
        front.variables["zembra_expansion"] = expansion;
        ASSERT_TRUE(Load("")) << expansion;
        Run(5);
        auto* memory = static_cast<const uint8_t*>(memory_data(RETRO_MEMORY_SYSTEM_RAM));
        const bool written = memory[0x3000] == 0x12 && memory[0x3001] == 0x34;
        EXPECT_EQ(written, std::strcmp(expansion, "enabled") == 0) << expansion;
        unload_game();
        loaded = false;
    }
}

TEST_F(LibretroCore, PadButtonsAreTheKeysOfTheirOptions)
{
    ASSERT_TRUE(MakeTypeEchoCartridge(dir / "echo.ctg"));
    front.variables["zembra_pad_y"] = "Q";
    ASSERT_TRUE(Load(dir / "echo.ctg"));
    Run(80);
    Pad(0, RETRO_DEVICE_ID_JOYPAD_X);  // 1 starts the program
    Run(40);
    // X, A and Start as they come (1, SPACE, ENTER), Y as chosen, on
    // either pad.
    Pad(0, RETRO_DEVICE_ID_JOYPAD_X);
    Pad(1, RETRO_DEVICE_ID_JOYPAD_A);
    Pad(0, RETRO_DEVICE_ID_JOYPAD_Y);
    Pad(1, RETRO_DEVICE_ID_JOYPAD_START);
    EXPECT_EQ(Echoed(), "1 q\r");
}

// The disk tests: our disk_swap program as the console, which loads
// DSK1.HELLO over and over and writes DSK1.NOTE when asked; the disks are
// made by zembra-cart, each with a HELLO of ten characters.
class LibretroDisks : public LibretroCore {
protected:
    void SetUp() override
    {
        LibretroCore::SetUp();
        ASSERT_TRUE(Cart("build -o " + front.systemDirectory + "/ti-994a.ctg --rom 0x0000:" +
                         ZEMBRA_TEST_PROGRAMS + "/disk_swap.bin --ram 8"));
        ASSERT_TRUE(Cart("build -o " + dir / "game.ctg" + " --rom 0x6000:" + ZEMBRA_TEST_PROGRAMS +
                         "/frame_count.bin"));
    }
    static bool Cart(const std::string& arguments)
    {
        std::string command = std::string(ZEMBRA_CART) + " " + arguments + " > /dev/null";
        return std::system(command.c_str()) == 0;
    }
    bool MakeDisk(const std::string& path, const std::string& hello)
    {
        const std::string file = dir / "hello.bin";
        return WriteBytes(file, Bytes(hello.begin(), hello.end())) &&
               Cart("disk new " + path + " --sectors 360 --name DISK") &&
               Cart("disk add " + path + " " + file + " --type PROGRAM --name HELLO");
    }
    std::string Loaded()
    {
        return std::string(static_cast<const char*>(memory_data(RETRO_MEMORY_VIDEO_RAM)) + 0x1100, 10);
    }
    int Result(int n) { return static_cast<const uint8_t*>(memory_data(RETRO_MEMORY_VIDEO_RAM))[0x3000 + n]; }
    // The front end's swap: the tray opened, another image chosen, closed.
    bool Swap(unsigned index)
    {
        return front.disks.set_eject_state(true) && front.disks.set_image_index(index) &&
               front.disks.set_eject_state(false);
    }
    std::string Label(unsigned index)
    {
        char label[64] = "none";
        front.disks.get_image_label(index, label, sizeof label);
        return label;
    }
    // The ways a disk goes out of the drive: the front end's eject, the
    // game's unload, the core's end.
    void GoOut(const std::string& how)
    {
        if (how == "eject") {
            front.disks.set_eject_state(true);
            return;
        }
        if (how == "unload")
            unload_game();
        else
            deinit();
        loaded = false;
        init();
    }
    // The note the program wrote, as the image on the host holds it.
    std::string Note(const std::string& image)
    {
        const std::string out = dir / "note.txt";
        std::remove(out.c_str());
        if (!Cart("disk extract " + image + " NOTE --raw -o " + out))
            return "no NOTE";
        Bytes note = ReadBytes(out);
        return std::string(note.begin(), note.end());
    }
};

TEST_F(LibretroDisks, TheDiskControlSwapsTheDisksOfDsk1)
{
    ASSERT_TRUE(MakeDisk(dir / "game.dsk", "FIRST DISK"));
    ASSERT_TRUE(MakeDisk(dir / "game_2.dsk", "OTHER DISK"));
    ASSERT_TRUE(MakeDisk(dir / "gamer.dsk", "NOT OURS!!"));  // another game's
    ASSERT_TRUE(Load(dir / "game.ctg"));
    ASSERT_NE(front.disks.set_eject_state, nullptr);
    // The game's own disks listed, its own one in the drive.
    Run(20);
    EXPECT_EQ(Loaded(), "FIRST DISK");
    EXPECT_EQ(Result(0), 0);
    ASSERT_EQ(front.disks.get_num_images(), 2u);
    EXPECT_EQ(Label(0), "game");
    EXPECT_EQ(Label(1), "game_2");
    char path[512];
    ASSERT_TRUE(front.disks.get_image_path(1, path, sizeof path));
    EXPECT_EQ(std::string(path), dir / "game_2.dsk");

    // The tray open: no disk in the drive, then the other one.
    ASSERT_TRUE(front.disks.set_eject_state(true));
    Run(5);
    EXPECT_NE(Result(0), 0) << "a disk still in the drive";
    ASSERT_TRUE(front.disks.set_image_index(1));
    ASSERT_TRUE(front.disks.set_eject_state(false));
    Run(5);
    EXPECT_EQ(Loaded(), "OTHER DISK");
    EXPECT_EQ(Result(0), 0);
    std::vector<uint8_t> state = State();

    // A disk from elsewhere added to the list, as the front end appends one.
    const std::string other = dir / "added.dsk";
    ASSERT_TRUE(MakeDisk(other, "ADDED DISK"));
    ASSERT_TRUE(front.disks.set_eject_state(true));
    ASSERT_TRUE(front.disks.add_image_index());
    retro_game_info added = {other.c_str(), nullptr, 0, nullptr};
    ASSERT_TRUE(front.disks.replace_image_index(2, &added));
    ASSERT_TRUE(front.disks.set_image_index(2));
    ASSERT_TRUE(front.disks.set_eject_state(false));
    Run(5);
    EXPECT_EQ(Loaded(), "ADDED DISK");
    EXPECT_EQ(Label(2), "added");

    // A state puts back the disk that was in, and the index follows it.
    ASSERT_TRUE(unserialize(state.data(), state.size()));
    EXPECT_EQ(front.disks.get_image_index(), 1u);
    EXPECT_FALSE(front.disks.get_eject_state());
    Run(5);
    EXPECT_EQ(Loaded(), "OTHER DISK");
}

// The program's note is written into the disk's file and the file left
// open: the image on the host gets it when the disk goes out.
TEST_F(LibretroDisks, AWriteReachesTheHostImageWhenTheDiskGoesOut)
{
    for (const std::string how : {"eject", "unload", "deinit"}) {
        // A disk alone as the content starts the console with it in DSK1.
        const std::string image = dir / (how + ".dsk");
        ASSERT_TRUE(MakeDisk(image, "FIRST DISK")) << how;
        ASSERT_TRUE(Load(image)) << how;
        Run(20);
        ASSERT_EQ(Loaded(), "FIRST DISK") << how;
        static_cast<uint8_t*>(memory_data(RETRO_MEMORY_SYSTEM_RAM))[0x8320] = 1;
        Run(5);
        EXPECT_EQ(Result(1), 0) << how << ": OPEN";
        EXPECT_EQ(Result(2), 0) << how << ": WRITE";
        GoOut(how);
        EXPECT_NE(Note(image).find("WRITTEN"), std::string::npos) << how << ": " << Note(image);
        if (loaded)
            unload_game();
        loaded = false;
    }
}

TEST_F(LibretroDisks, ABadImageIsRefusedWithItsReasonAndTheDiskStaysIn)
{
    ASSERT_TRUE(MakeDisk(dir / "game.dsk", "FIRST DISK"));
    const std::string bad = dir / "track.dsk";
    ASSERT_TRUE(WriteBytes(bad, Bytes(1000, 0xE5)));  // no whole number of sectors
    ASSERT_TRUE(Load(dir / "game.ctg"));
    Run(20);
    ASSERT_EQ(Loaded(), "FIRST DISK");

    // As RetroArch appends a disk: the tray opened, a place added, the
    // image given; refused, it puts the disk that was in back.
    front.messages.clear();
    ASSERT_TRUE(front.disks.set_eject_state(true));
    ASSERT_TRUE(front.disks.add_image_index());
    retro_game_info info = {bad.c_str(), nullptr, 0, nullptr};
    EXPECT_FALSE(front.disks.replace_image_index(1, &info));
    ASSERT_EQ(front.messages.size(), 1u);
    EXPECT_NE(front.messages[0].find("disk refused"), std::string::npos) << front.messages[0];
    EXPECT_NE(front.messages[0].find("no whole number"), std::string::npos) << front.messages[0];
    EXPECT_EQ(front.disks.get_num_images(), 1u) << "the bad image listed";
    ASSERT_TRUE(front.disks.set_eject_state(false));
    Run(5);
    EXPECT_EQ(Loaded(), "FIRST DISK");
    EXPECT_EQ(Result(0), 0);

    // A listed image spoiled on the host while the tray is open: refused at
    // the insert, and the tray stays open.
    ASSERT_TRUE(front.disks.set_eject_state(true));
    ASSERT_TRUE(WriteBytes(dir / "game.dsk", Bytes(1000, 0xE5)));
    front.messages.clear();
    EXPECT_FALSE(front.disks.set_eject_state(false));
    EXPECT_TRUE(front.disks.get_eject_state());
    ASSERT_EQ(front.messages.size(), 1u);
    EXPECT_NE(front.messages[0].find("no whole number"), std::string::npos) << front.messages[0];

    // As the content itself, it is the front end's error, and so is a disk
    // that is not there.
    unload_game();
    loaded = false;
    for (const std::string& content : {bad, dir / "none.dsk"}) {
        front.messages.clear();
        EXPECT_FALSE(Load(content)) << content;
        ASSERT_FALSE(front.messages.empty()) << content;
        EXPECT_EQ(front.messages.back().find("disk refused: " + content), 0u) << front.messages.back();
    }
    // The game's own disk refused (it is still spoiled): the game starts
    // without it.
    front.messages.clear();
    ASSERT_TRUE(Load(dir / "game.ctg"));
    EXPECT_EQ(front.disks.get_num_images(), 0u);
    ASSERT_FALSE(front.messages.empty());
    EXPECT_NE(front.messages.back().find("disk refused"), std::string::npos) << front.messages.back();
}

}  // namespace
