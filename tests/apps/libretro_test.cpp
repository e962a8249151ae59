// The libretro core in the real RetroArch, headless (null video, audio and
// input drivers): its pictures are zembra-run's, its auto-saved state holds
// the memory image zembra-run saves at the same frame and a state goes on as
// zembra-run goes on from the same image, battery RAM comes and goes as RetroArch's .srm, a cartridge that
// does not load gives RetroArch's error, and the core starts without content.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "handheld/png_file.h"
#include "support/scratch_dir.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

class RetroArchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!*ZEMBRA_RETROARCH)
            GTEST_SKIP() << "no RetroArch to run the core in (scripts/setup installs it; the sanitizer build has none)";
        ASSERT_TRUE(dir.Ready());
        for (const char* folder : {"cores", "info", "states", "saves", "system", "home"})
            ASSERT_EQ(mkdir((dir / folder).c_str(), 0755), 0) << folder;
        // RetroArch writes a state only for a core in its cores folder whose
        // .info is in its info folder.
        ASSERT_TRUE(WriteBytes(dir / "cores/zembra_libretro.so", ReadBytes(ZEMBRA_LIBRETRO_CORE)));
        ASSERT_TRUE(WriteBytes(dir / "info/zembra_libretro.info", ReadBytes(ZEMBRA_LIBRETRO_INFO)));
        ASSERT_TRUE(WriteBytes(dir / "demo.ctg", ReadBytes(std::string(ZEMBRA_FIRMWARE) + "/demo.ctg")));
        Configure("");
    }

    // The headless configuration, and any further lines.
    void Configure(const std::string& more)
    {
        std::string config =
            "video_driver = \"null\"\ninput_driver = \"null\"\ninput_joypad_driver = \"null\"\n"
            "audio_driver = \"null\"\nmidi_driver = \"null\"\nmenu_driver = \"rgui\"\n"
            "config_save_on_exit = \"false\"\npause_nonactive = \"false\"\nvideo_gpu_screenshot = \"false\"\n"
            "menu_enable_widgets = \"false\"\ncore_info_cache_enable = \"false\"\n"
            "savestate_file_compression = \"false\"\n";
        for (const char* key : {"libretro_directory", "libretro_info_path", "savestate_directory",
                                "savefile_directory", "system_directory"}) {
            const char* folder = std::strstr(key, "info") ? "info"
                                 : std::strstr(key, "libretro") ? "cores"
                                 : std::strstr(key, "savestate") ? "states"
                                 : std::strstr(key, "savefile") ? "saves"
                                                                 : "system";
            config += std::string(key) + " = \"" + (dir / folder) + "\"\n";
        }
        config += more;
        ASSERT_TRUE(WriteBytes(dir / "ra.cfg", Bytes(config.begin(), config.end())));
    }

    // RetroArch on the core for `frames` frames, the last one's picture in
    // `shot` when given; its exit status, -1 when it did not end by itself.
    int RetroArch(const std::string& content, int frames, const std::string& shot = "")
    {
        std::string command = "cd " + dir.Path() + " && env -u DISPLAY HOME=" + (dir / "home") +
                              " timeout 60 " + ZEMBRA_RETROARCH + " -v -c " + (dir / "ra.cfg") + " -L " +
                              (dir / "cores/zembra_libretro.so") + " --max-frames=" + std::to_string(frames);
        if (!shot.empty())
            command += " --max-frames-ss --max-frames-ss-path=" + (dir / shot);
        command += " " + content + " > " + (dir / "retroarch.log") + " 2>&1";
        int status = std::system(command.c_str());
        Bytes log = ReadBytes(dir / "retroarch.log");
        retroarchLog.assign(log.begin(), log.end());
        return WIFEXITED(status) && WEXITSTATUS(status) != 124 ? WEXITSTATUS(status) : -1;
    }

    // zembra-run on our free console image.
    int ZembraRun(const std::string& arguments)
    {
        std::string command = "cd " + dir.Path() + " && HOME=" + (dir / "home") + " " + ZEMBRA_RUN +
                              " --turbo --rom " + ZEMBRA_FIRMWARE + "/ti-994a.ctg " + arguments + " > " +
                              (dir / "zembra-run.log") + " 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Both pictures 256x192 and equal in RGB565, the core's pixel format
    // (RetroArch widens each channel with its high bits, zembra-run with
    // zeroes).
    void ExpectSamePicture(const std::string& shot, const std::string& expected)
    {
        SDL_Surface* a = SDL_CreateRGBSurface(SDL_SWSURFACE, kWidth, kHeight, 16, 0xF800, 0x07E0, 0x001F, 0);
        SDL_Surface* b = SDL_CreateRGBSurface(SDL_SWSURFACE, kWidth, kHeight, 16, 0xF800, 0x07E0, 0x001F, 0);
        ASSERT_TRUE(a && b);
        // A smaller picture leaves these, which differ.
        SDL_FillRect(a, nullptr, 0x0001);
        SDL_FillRect(b, nullptr, 0x0002);
        EXPECT_TRUE(png_load(a, (dir / shot).c_str())) << shot << " is no picture of at most 256x192";
        EXPECT_TRUE(png_load(b, (dir / expected).c_str())) << expected;
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            differing += std::memcmp(static_cast<uint8_t*>(a->pixels) + y * a->pitch,
                                     static_cast<uint8_t*>(b->pixels) + y * b->pitch, kWidth * 2) != 0;
        EXPECT_EQ(differing, 0) << shot << " and " << expected << " differ on " << differing << " lines";
        SDL_FreeSurface(a);
        SDL_FreeSurface(b);
    }

    static uint32_t Get32(const Bytes& bytes, size_t at)
    {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    static void Put32(Bytes* bytes, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes->push_back(uint8_t(value >> (8 * i)));
    }

    // RetroArch's uncompressed state: "RASTATE", 1, then chunks of a name
    // and a 32-bit length, each padded to 8 bytes, the core's bytes in "MEM ".
    static Bytes CoreBytes(const Bytes& state)
    {
        const char header[] = "RASTATE\x01MEM ";
        if (state.size() < 16 || std::memcmp(state.data(), header, 12) != 0)
            return Bytes();
        uint32_t length = Get32(state, 12);
        if (16 + size_t(length) > state.size())
            return Bytes();
        return Bytes(state.begin() + 16, state.begin() + 16 + length);
    }
    static Bytes State(const Bytes& core)
    {
        const char header[] = "RASTATE\x01MEM ";
        Bytes state(header, header + 12);
        Put32(&state, uint32_t(core.size()));
        state.insert(state.end(), core.begin(), core.end());
        state.resize((state.size() + 7) / 8 * 8, 0);
        const char end[] = "END ";
        state.insert(state.end(), end, end + 4);
        Put32(&state, 0);
        return state;
    }
    // The core's state bytes: the image's length, the image, zeroes.
    static Bytes ImageOf(const Bytes& core)
    {
        if (core.size() < 4 || Get32(core, 0) > core.size() - 4)
            return Bytes();
        return Bytes(core.begin() + 4, core.begin() + 4 + Get32(core, 0));
    }

    cScratchDir dir;
    std::string retroarchLog;
};

TEST_F(RetroArchTest, PicturesAtFrame300AreZembraRunsScreenshots)
{
    // The demo cartridge, and no content at all: the free console's title.
    ASSERT_EQ(RetroArch(dir / "demo.ctg", 300, "demo.png"), 0) << retroarchLog;
    ASSERT_EQ(ZembraRun("--cart demo.ctg --frames 300 --screenshot 300:demo-run.png"), 0);
    ExpectSamePicture("demo.png", "demo-run.png");

    ASSERT_EQ(RetroArch("", 300, "title.png"), 0) << retroarchLog;
    EXPECT_NE(retroarchLog.find("no console image: running the free firmware"), std::string::npos) << retroarchLog;
    ASSERT_EQ(ZembraRun("--frames 300 --screenshot 300:title-run.png"), 0);
    ExpectSamePicture("title.png", "title-run.png");
}

TEST_F(RetroArchTest, StatesAreMemoryImagesAndGoOnAsZembraRunDoes)
{
    Configure("savestate_auto_save = \"true\"\n");
    ASSERT_EQ(RetroArch(dir / "demo.ctg", 300), 0) << retroarchLog;
    Bytes saved = CoreBytes(ReadBytes(dir / "states/demo.state.auto"));
    ASSERT_FALSE(saved.empty()) << "no state written";
    Bytes image = ImageOf(saved);
    const char magic[] = "TI-994/A Memory Image File";
    ASSERT_GT(image.size(), sizeof magic);
    EXPECT_EQ(std::memcmp(image.data(), magic, sizeof magic - 1), 0);
    ASSERT_TRUE(WriteBytes(dir / "retroarch.img", image));
    EXPECT_EQ(ZembraRun("--cart demo.ctg --load-image retroarch.img --frames 10"), 0);
    // The very image zembra-run saves at that frame, when it mixes the
    // sound as the core does.
    ASSERT_EQ(ZembraRun("--cart demo.ctg --frames 300 --audio run.wav --save-image 300:run.img"), 0);
    EXPECT_EQ(image, ReadBytes(dir / "run.img"));

    // A moving scene (the sprites demo) saved by zembra-run, loaded by
    // RetroArch at its start. RetroArch applies the state in a task of its
    // own, after a frame or more (the core says how many): its frame 100 is
    // zembra-run's frame 100 - that many from the image.
    ASSERT_EQ(ZembraRun("--cart demo.ctg --key 80:1 --key 150:5 --frames 250 --save-image 250:moving.img"), 0);
    Bytes core;
    Put32(&core, uint32_t(ReadBytes(dir / "moving.img").size()));
    Bytes moving = ReadBytes(dir / "moving.img");
    core.insert(core.end(), moving.begin(), moving.end());
    core.resize(saved.size(), 0);
    ASSERT_TRUE(WriteBytes(dir / "states/demo.state.auto", State(core)));
    Configure("savestate_auto_load = \"true\"\n");
    ASSERT_EQ(RetroArch(dir / "demo.ctg", 100, "moved.png"), 0) << retroarchLog;
    const std::string loaded = "state loaded after ";
    size_t at = retroarchLog.find(loaded);
    ASSERT_NE(at, std::string::npos) << retroarchLog;
    int before = std::atoi(retroarchLog.c_str() + at + loaded.size());
    ASSERT_GE(before, 1);
    ASSERT_LT(before, 50);
    const std::string frame = std::to_string(100 - before);
    ASSERT_EQ(ZembraRun("--cart demo.ctg --load-image moving.img --frames " + frame + " --screenshot " + frame +
                        ":moved-run.png --screenshot 50:moved-50.png"),
              0);
    ExpectSamePicture("moved.png", "moved-run.png");
    Bytes early = ReadBytes(dir / "moved-50.png");
    EXPECT_NE(early, ReadBytes(dir / "moved-run.png")) << "the scene does not move";
}

TEST_F(RetroArchTest, BatteryRamIsTheSrmBothWays)
{
    // A console ROM that writes >1234 at >3000, the cartridge's battery page.
    std::string command = std::string(ZEMBRA_CART) + " build -o " + (dir / "system/ti-994a.ctg") +
                          " --rom 0x0000:" + ZEMBRA_TEST_PROGRAMS + "/battery_write.bin --ram 8 > /dev/null && " +
                          ZEMBRA_CART + " build -o " + (dir / "battery.ctg") + " --battery 3 --title BATTERY > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(RetroArch(dir / "battery.ctg", 30), 0) << retroarchLog;
    Bytes srm = ReadBytes(dir / "saves/battery.srm");
    ASSERT_EQ(srm.size(), 4096u);
    EXPECT_EQ(srm[0], 0x12);
    EXPECT_EQ(srm[1], 0x34);

    // What the .srm holds comes into the cartridge and goes out again with
    // the program's write.
    const char mark[] = "ROUND TRIP";
    std::memcpy(&srm[0x100], mark, sizeof mark);
    srm[0] = srm[1] = 0x55;
    ASSERT_TRUE(WriteBytes(dir / "saves/battery.srm", srm));
    ASSERT_EQ(RetroArch(dir / "battery.ctg", 30), 0) << retroarchLog;
    srm = ReadBytes(dir / "saves/battery.srm");
    ASSERT_EQ(srm.size(), 4096u);
    EXPECT_EQ(srm[0], 0x12);
    EXPECT_EQ(srm[1], 0x34);
    EXPECT_EQ(std::memcmp(&srm[0x100], mark, sizeof mark), 0);
}

TEST_F(RetroArchTest, ACartridgeThatDoesNotLoadGivesRetroArchsError)
{
    const std::string text = "not a cartridge";
    ASSERT_TRUE(WriteBytes(dir / "bad.ctg", Bytes(text.begin(), text.end())));
    EXPECT_EQ(RetroArch(dir / "bad.ctg", 30), 1) << retroarchLog;
    EXPECT_NE(retroarchLog.find("cartridge refused: " + (dir / "bad.ctg") + ": not a cartridge image"),
              std::string::npos)
        << retroarchLog;
    EXPECT_NE(retroarchLog.find("Failed to load content"), std::string::npos) << retroarchLog;
}

}  // namespace
