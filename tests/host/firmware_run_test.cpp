// Our free console firmware and the demo cartridge in the headless runner,
// as a user sees and hears them: the title screen and its chime, the demo
// listed, started and each of its screens, the frame counter, and the
// console image the lookup picks when several are about.
//
// Expected pictures live in tests/golden/ (support/golden_picture.h).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/console_fixture.h"
#include "support/golden_picture.h"
#include "support/scratch_dir.h"
#include "support/frame_samples.h"

namespace {

const std::string kFirmware = ZEMBRA_FIRMWARE;
const std::string kFreeConsole = kFirmware + "/ti-994a.ctg";
const std::string kDemo = kFirmware + "/demo.ctg";
const std::string kWithDemo = " --rom " + kFreeConsole + " --cart " + kDemo;

// In the runs below the demo is started with 1 at frame 80 (its menu shows
// from frame 106) and a screen is chosen with its number at frame 150 (it
// shows from frame 174).
const std::string kStartDemo = kWithDemo + " --key 80:1";

constexpr int kSampleRate = 44100;
constexpr int kSamplesPerFrame = 736;  // nearly: 735.95 (44,100 a second, 59.92 frames)
constexpr double kSoundClock = 3579545.0;

// Video memory while the demo shows a graphics mode screen.
constexpr size_t kNameTable = 0x0000, kNameTableSize = 0x300, kSpriteTable = 0x0300;

std::string CurrentDirectory()
{
    char path[4096];
    return getcwd(path, sizeof path) ? path : ".";
}

// Pixels of the rows y0 to y1 - 1 that are not black.
int LitPixels(const Picture& picture, int y0, int y1)
{
    int lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            lit += (p[0] | p[1] | p[2]) != 0;
        }
    return lit;
}

// The mono 16-bit samples of a WAV file that zembra-run wrote.
std::vector<int16_t> ReadSamples(const std::string& path)
{
    Bytes bytes = ReadBytes(path);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

// The frequency of a square wave from its zero crossings.
double Frequency(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    return crossings / 2.0 / (double(to - from) / kSampleRate);
}

bool Shows(const Bytes& vram, const std::string& text, size_t size = kNameTableSize)
{
    if (vram.size() < kNameTable + size)
        return false;
    return std::string(vram.begin() + kNameTable, vram.begin() + kNameTable + long(size)).find(text) !=
           std::string::npos;
}

class FirmwareRunTest : public ::testing::Test {
protected:
    // Runs zembra-run in the scratch directory with HOME there too; returns
    // its exit status and keeps what it printed to the error stream.
    int Run(const std::string& arguments)
    {
        std::string command = "HOME=" + (dir / "home") + " " + ZEMBRA_RUN + " --turbo " + arguments + " 2>" +
                              (dir / "stderr.txt");
        int status = std::system(command.c_str());
        Bytes text = ReadBytes(dir / "stderr.txt");
        errors.assign(text.begin(), text.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Compares a screenshot of the run with tests/golden/<name>.png.
    void ExpectPicture(const std::string& file, const std::string& name)
    {
        ExpectGoldenPicture(dir / file, name, origin, errors);
    }

    std::string origin = CurrentDirectory();  // before the scratch directory becomes the current one
    cScratchDir dir;
    std::string errors;
};

TEST_F(FirmwareRunTest, TitleScreen)
{
    ASSERT_EQ(Run("--rom " + kFreeConsole + " --frames 60 --screenshot 60:title.png"), 0) << errors;
    ExpectPicture("title.png", "firmware_title");
}

// --screen is the whole display: the console picture stretched to 320x240 as
// the frame presenter shows it by default, each group of four pixels (and
// lines) widened to five, the first of each group as it is.
TEST_F(FirmwareRunTest, TheScreenIsTheDisplayAsPresented)
{
    ASSERT_EQ(Run("--rom " + kFreeConsole + " --frames 60 --screenshot 60:shot.png --screen 60:screen.png"), 0)
        << errors;
    Picture shot, screen;
    ASSERT_TRUE(ReadPicture(dir / "shot.png", shot));
    ASSERT_TRUE(ReadPicture(dir / "screen.png", screen));
    ASSERT_EQ(screen.width, 320);
    ASSERT_EQ(screen.height, 240);
    int differing = 0;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 256; x += 4)
            differing += std::memcmp(shot.At(x, y), screen.At(x / 4 * 5, y / 4 * 5 + y % 4), 3) != 0;
    EXPECT_EQ(differing, 0);
    EXPECT_GT(LitPixels(screen, 0, 240), 1000);
}

TEST_F(FirmwareRunTest, ChimeRisesAndEnds)
{
    ASSERT_EQ(Run("--rom " + kFreeConsole + " --frames 120 --audio chime.wav"), 0) << errors;
    std::vector<int16_t> samples = ReadSamples(dir / "chime.wav");
    ASSERT_EQ(samples.size(), SamplesOfFrames(120));
    size_t onset = 0;
    while (onset < samples.size() && samples[onset] == 0)
        ++onset;
    ASSERT_LT(onset, samples.size()) << "the chime is silent";

    // The newest note of each step dominates the sum of the channels.
    const struct {
        const char* note;
        int firstFrame, endFrame;  // counted from the onset
        int divider;               // of the sound chip's 3.58 MHz / 32
    } steps[] = {{"C", 0, 6, 214}, {"E", 6, 12, 170}, {"high C", 18, 28, 107}};
    for (const auto& step : steps) {
        size_t from = onset + size_t(step.firstFrame) * kSamplesPerFrame;
        size_t to = onset + size_t(step.endFrame) * kSamplesPerFrame;
        ASSERT_LE(to, samples.size()) << step.note;
        double expected = kSoundClock / (32.0 * step.divider);
        EXPECT_NEAR(Frequency(samples, from, to), expected, expected * 0.02) << step.note;
    }
    for (size_t i = samples.size() - 30 * kSamplesPerFrame; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 0) << "still sounding at sample " << i;
}

TEST_F(FirmwareRunTest, DemoIsListedAndKeyOneStartsIt)
{
    ASSERT_EQ(Run(kStartDemo + " --frames 130 --screenshot 60:title.png --screenshot 130:menu.png"), 0) << errors;
    ExpectPicture("title.png", "firmware_title_demo");
    ExpectPicture("menu.png", "demo_menu");
}

struct DemoPicture {
    const char* name;
    int key;
    int frame;          // of the screenshot
    const char* input;  // further --key and --joy options
};

class DemoPictureTest : public FirmwareRunTest, public ::testing::WithParamInterface<DemoPicture> {};

TEST_P(DemoPictureTest, Renders)
{
    const DemoPicture& p = GetParam();
    std::string frame = std::to_string(p.frame);
    ASSERT_EQ(Run(kStartDemo + " --key 150:" + std::to_string(p.key) + " " + p.input + " --frames " + frame +
                  " --screenshot " + frame + ":shot.png"),
              0)
        << errors;
    ExpectPicture("shot.png", std::string("demo_") + p.name);
}

// Frames where the picture holds still: the swatches of screen 1 turn every
// 8 frames (at 176 + 8n), the bitmap is drawn by frame 360.
const DemoPicture kDemoPictures[] = {
    {"text_colours", 1, 260, ""},
    {"bitmap", 2, 450, ""},
    {"multicolour", 3, 260, ""},
    {"text_mode", 4, 260, ""},
    {"joystick_keys", 6, 280, "--joy 200:RIGHT:10 --joy 215:DOWN+FIRE:5 --key 230:H --key 240:SHIFT+I"},
};

INSTANTIATE_TEST_SUITE_P(Screens, DemoPictureTest, ::testing::ValuesIn(kDemoPictures),
                         [](const ::testing::TestParamInfo<DemoPicture>& info) { return std::string(info.param.name); });

// The sprites move every frame, so their screen is checked in video memory:
// all 32 shown, moving, the pair colliding now and then, and magnified
// sprites drawn at twice the size.
TEST_F(FirmwareRunTest, DemoSprites)
{
    std::string outputs;
    for (int frame = 180; frame <= 300; frame += 2)
        outputs += " --dump-vram " + std::to_string(frame) + ":v" + std::to_string(frame) + ".bin";
    ASSERT_EQ(Run(kStartDemo + " --key 150:5 --frames 330" + outputs +
                  " --screenshot 200:small.png --screenshot 330:magnified.png"),
              0)
        << errors;
    Bytes previous;
    int moved = 0, collided = 0, apart = 0;
    for (int frame = 180; frame <= 300; frame += 2) {
        Bytes vram = ReadBytes(dir / ("v" + std::to_string(frame) + ".bin"));
        ASSERT_EQ(vram.size(), 16384u);
        int shown = 0;
        for (int i = 0; i < 32; ++i)
            shown += vram[kSpriteTable + 4 * i] < 192;
        EXPECT_EQ(shown, 32) << "frame " << frame;
        if (!previous.empty())
            moved += !std::equal(vram.begin() + kSpriteTable, vram.begin() + kSpriteTable + 128,
                                 previous.begin() + kSpriteTable);
        (Shows(vram, "COLLISION!") ? collided : apart)++;
        previous = vram;
    }
    EXPECT_EQ(moved, 60) << "the sprites move every frame";
    EXPECT_GT(collided, 0);
    EXPECT_GT(apart, 0);

    Picture small, magnified;
    ASSERT_TRUE(ReadPicture(dir / "small.png", small));
    ASSERT_TRUE(ReadPicture(dir / "magnified.png", magnified));
    int sprites = LitPixels(small, 0, 168);  // above the caption
    EXPECT_GT(sprites, 32 * 10);
    int bigger = LitPixels(magnified, 0, 168);
    EXPECT_GT(bigger, 3 * sprites) << "magnified sprites cover four times the pixels, less their overlaps";
}

// The sound screen's bars follow the channels' attenuations.
TEST_F(FirmwareRunTest, DemoSound)
{
    std::string outputs;
    for (int frame = 180; frame <= 340; frame += 10)
        outputs += " --dump " + std::to_string(frame) + ":d" + std::to_string(frame) + ".json";
    ASSERT_EQ(Run(kStartDemo + " --key 150:7 --frames 340 --audio sound.wav --dump-vram 250:a.bin --dump-vram 255:b.bin" +
                  outputs),
              0)
        << errors;
    Bytes a = ReadBytes(dir / "a.bin"), b = ReadBytes(dir / "b.bin");
    EXPECT_TRUE(Shows(a, "THE SOUND GENERATOR"));
    EXPECT_TRUE(Shows(a, "Noise"));
    ASSERT_EQ(a.size(), b.size());
    EXPECT_FALSE(std::equal(a.begin(), a.begin() + kNameTableSize, b.begin())) << "the bars change";

    bool noise = false;
    std::string last;
    int changes = 0;
    for (int frame = 180; frame <= 340; frame += 10) {
        Bytes bytes = ReadBytes(dir / ("d" + std::to_string(frame) + ".json"));
        std::string dump(bytes.begin(), bytes.end());
        size_t at = dump.find("\"sound\"");
        ASSERT_NE(at, std::string::npos) << dump;
        std::string sound = dump.substr(at);
        changes += sound != last;
        last = sound;
        size_t noiseAt = sound.find("\"attenuation\": ", sound.find("\"noise\""));
        ASSERT_NE(noiseAt, std::string::npos);
        noise |= std::atoi(sound.c_str() + noiseAt + 15) < 15;
    }
    EXPECT_TRUE(noise) << "the noise channel sounds";
    EXPECT_GT(changes, 10);

    std::vector<int16_t> samples = ReadSamples(dir / "sound.wav");
    ASSERT_EQ(samples.size(), SamplesOfFrames(340));
    size_t sounding = 0;
    for (size_t i = 180 * kSamplesPerFrame; i < samples.size(); ++i)
        sounding += samples[i] != 0;
    EXPECT_GT(sounding, (samples.size() - 180 * kSamplesPerFrame) / 2);
}

// The game: the ship and four stars, and D moves the ship 4 pixels a frame.
TEST_F(FirmwareRunTest, DemoGame)
{
    ASSERT_EQ(Run(kStartDemo + " --key 150:8 --key 200:D:10 --frames 230 --dump-vram 200:a.bin --dump-vram 230:b.bin"),
              0)
        << errors;
    Bytes a = ReadBytes(dir / "a.bin"), b = ReadBytes(dir / "b.bin");
    ASSERT_EQ(a.size(), 16384u);
    ASSERT_EQ(b.size(), 16384u);
    EXPECT_TRUE(Shows(a, "SCORE"));
    EXPECT_TRUE(Shows(a, "MISSED"));
    EXPECT_EQ(a[kSpriteTable + 4 * 5], 0xD0) << "five sprites";
    EXPECT_EQ(a[kSpriteTable + 1], 120) << "the ship starts in the middle";
    EXPECT_EQ(b[kSpriteTable + 1], 160);
    bool fell = false;
    for (int star = 1; star <= 4; ++star)
        fell |= a[kSpriteTable + 4 * star] != b[kSpriteTable + 4 * star];
    EXPECT_TRUE(fell);
}

TEST_F(FirmwareRunTest, FrameCounterAdvancesOncePerFrame)
{
    ASSERT_EQ(Run("--rom " + kFreeConsole +
                  " --frames 161 --dump-memory 100:a.bin --dump-memory 101:b.bin --dump-memory 161:c.bin"),
              0)
        << errors;
    constexpr size_t kCounter = 0x8379;
    Bytes a = ReadBytes(dir / "a.bin"), b = ReadBytes(dir / "b.bin"), c = ReadBytes(dir / "c.bin");
    ASSERT_EQ(a.size(), 65536u);
    ASSERT_EQ(c.size(), 65536u);
    EXPECT_EQ(uint8_t(b[kCounter] - a[kCounter]), 1);
    EXPECT_EQ(uint8_t(c[kCounter] - b[kCounter]), 60);
}

// Without --rom the runner looks the console image up as the program does.
// Ours is the console_boot test program, which leaves >BEEF at >8310.
struct LookupCase {
    const char* name;
    const char* freeImage;  // directories, from the working directory
    const char* ourImage;   // null: none
    bool oursRuns;
    const char* damaged = nullptr;  // a file there that is no console image, skipped
};

class ConsoleLookupTest : public FirmwareRunTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(ConsoleLookupTest, PicksTheFirstImageFound)
{
    const LookupCase& c = GetParam();
    ASSERT_EQ(std::system(("mkdir -p " + (dir / c.freeImage) + " " + (dir / "roms")).c_str()), 0);
    ASSERT_TRUE(WriteBytes(dir / (std::string(c.freeImage) + "/ti-994a.ctg"), ReadBytes(kFreeConsole)));
    if (c.ourImage) {
        std::unique_ptr<cCartridge> image(MakeConsoleImage());
        ASSERT_TRUE(image->SaveImage((dir / (std::string(c.ourImage) + "/ti-994a.ctg")).c_str()));
    }
    if (c.damaged) {
        ASSERT_TRUE(WriteBytes(dir / (std::string(c.damaged) + "/ti-994a.ctg"), Bytes(100, 0x55)));
    }
    ASSERT_EQ(Run("--frames 30 --dump-memory 30:memory.bin --dump-vram 30:vram.bin"), 0) << errors;
    if (c.damaged) {
        EXPECT_EQ(errors.rfind("zembra-run: skipping " + std::string(c.damaged) + "/ti-994a.ctg: ", 0), 0u) << errors;
    }
    Bytes memory = ReadBytes(dir / "memory.bin");
    ASSERT_EQ(memory.size(), 65536u);
    bool ours = memory[0x8310] == 0xBE && memory[0x8311] == 0xEF;
    EXPECT_EQ(ours, c.oursRuns);
    EXPECT_EQ(Shows(ReadBytes(dir / "vram.bin"), "The Zembra TI-99/4A emulator"), !c.oursRuns);
}

const LookupCase kLookupCases[] = {
    {"FreeImageInTheUserDirectory", "home/.zembra/roms", nullptr, false},
    {"ImageInRomsBeatsTheUserDirectory", "home/.zembra/roms", "roms", true},
    {"ImageInTheWorkingDirectoryBeatsRoms", "roms", ".", true},
    {"ADamagedImageIsSkipped", "home/.zembra/roms", nullptr, false, "roms"},
};

INSTANTIATE_TEST_SUITE_P(Places, ConsoleLookupTest, ::testing::ValuesIn(kLookupCases),
                         [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

}  // namespace
