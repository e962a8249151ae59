// zembra-run, the headless runner: the same inputs give the same dumps,
// pictures and sound on every run, frames come every 50,064.46 cycles, a saved
// machine continues in a new process as if it had never stopped, speech
// included, and bad input gets a clear error.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/console_fixture.h"
#include "support/scratch_dir.h"
#include "support/frame_samples.h"
#include "support/golden_picture.h"

namespace {

class ZembraRunTest : public ::testing::Test {
protected:
    ZembraRunTest()
    {
        std::unique_ptr<cCartridge> image(MakeConsoleImage());
        image->SaveImage((dir / "console.ctg").c_str());
    }

    // Runs zembra-run with the arguments; returns its exit status and keeps
    // what it printed to the error stream.
    int Run(const std::string& arguments)
    {
        // HOME is the scratch directory, so the run leaves the real one alone.
        std::string command = "HOME=" + dir.Path() + " " + std::string(ZEMBRA_RUN) + " " + arguments + " 2>" +
                              (dir / "stderr.txt");
        int status = std::system(command.c_str());
        errors = ReadText(dir / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string ReadText(const std::string& path)
    {
        Bytes bytes = ReadBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    // A number of a --dump file: the value after "name": (or after "name": [
    // and `index` commas for a list).
    static long DumpValue(const std::string& dump, const std::string& name, int index = 0)
    {
        size_t at = dump.find("\"" + name + "\": ");
        if (at == std::string::npos)
            return -1;
        at += name.size() + 4;
        if (dump[at] == '[')
            ++at;
        for (int i = 0; i < index; ++i)
            at = dump.find(',', at) + 1;
        return std::strtol(dump.c_str() + at, nullptr, 10);
    }
    // The dump without the lines of the named fields.
    static std::string Without(const std::string& dump, const std::vector<std::string>& names)
    {
        std::string kept, line;
        for (size_t at = 0; at < dump.size(); at += line.size()) {
            line = dump.substr(at, dump.find('\n', at) - at + 1);
            bool drop = false;
            for (const std::string& name : names)
                drop = drop || line.find("\"" + name + "\": ") != std::string::npos;
            if (!drop)
                kept += line;
        }
        return kept;
    }
    void UseConsoleProgram(const char* program)
    {
        std::unique_ptr<cCartridge> image(MakeConsoleImage(program));
        image->SaveImage((dir / "console.ctg").c_str());
    }

    cScratchDir dir;
    std::string errors;
};

TEST_F(ZembraRunTest, SameInputsGiveTheSameOutputs)
{
    const char* names[] = {"dump.json", "shot.png", "sound.wav", "vram.bin", "memory.bin"};
    for (int run = 0; run < 2; ++run) {
        std::string out = dir / ("run" + std::to_string(run));
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        ASSERT_EQ(Run("--rom " + (dir / "console.ctg") + " --frames 600 --turbo --key 30:SHIFT+A:5" +
                      " --dump 600:" + out + "/dump.json --screenshot 600:" + out + "/shot.png --audio " + out +
                      "/sound.wav --dump-vram 600:" + out + "/vram.bin --dump-memory 600:" + out + "/memory.bin"),
                  0)
            << errors;
    }
    for (const char* name : names) {
        Bytes first = ReadBytes(dir / "run0/" + name);
        Bytes second = ReadBytes(dir / "run1/" + name);
        EXPECT_FALSE(first.empty()) << name;
        EXPECT_EQ(first, second) << name;
    }
    std::string dump = ReadText(dir / "run0/dump.json");
    EXPECT_NE(dump.find("\"frequency\": 440, \"attenuation\": 0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"r\": ["), std::string::npos);
    EXPECT_EQ(ReadBytes(dir / "run0/vram.bin").size(), 16384u);
    EXPECT_EQ(ReadBytes(dir / "run0/memory.bin").size(), 65536u);
    Bytes wav = ReadBytes(dir / "run0/sound.wav");
    EXPECT_EQ(wav.size(), 44u + SamplesOfFrames(600) * 2u);
    bool sound = false;
    for (size_t i = 44; i + 1 < wav.size() && !sound; i += 2)
        sound = wav[i] || wav[i + 1];
    EXPECT_TRUE(sound);
}

// The loop of frame_count takes 20 cycles, so each frame of 50,064.46 cycles
// sees 2,503 passes (one more or less, as the boundary falls), and frames do
// not drift.
TEST_F(ZembraRunTest, FramesComeEveryExactFrame)
{
    UseConsoleProgram("frame_count");
    std::string outputs;
    for (int frame = 1; frame <= 40; ++frame)
        outputs += " --dump " + std::to_string(frame) + ":" + (dir / ("d" + std::to_string(frame) + ".json"));
    ASSERT_EQ(Run("--rom " + (dir / "console.ctg") + " --turbo --frames 3600 --dump 3600:" + (dir / "last.json") +
                  outputs),
              0)
        << errors;
    long previous = -1;
    for (int frame = 1; frame <= 40; ++frame) {
        std::string dump = ReadText(dir / ("d" + std::to_string(frame) + ".json"));
        long passes = DumpValue(dump, "r", 1);
        ASSERT_GE(passes, 0) << dump;
        if (previous >= 0) {
            long passed = (passes - previous) & 0xFFFF;  // R1 wraps
            EXPECT_GE(passed, 2502) << "frame " << frame;
            EXPECT_LE(passed, 2504) << "frame " << frame;
        }
        previous = passes;
    }
    long clocks = DumpValue(ReadText(dir / "last.json"), "clocks");
    const long boundary = long(FrameBoundaryCycle(3600));  // 180,232,069
    EXPECT_GE(clocks, boundary);
    EXPECT_LT(clocks, boundary + 10) << "later than one instruction";
}

// timer_and_video counts both of the system interface's interrupts. It
// allows interrupts once every 8,000 cycles or so, so the two are often
// pending together: the one served second must interrupt again, as the
// chip's request stays asserted while an enabled input is active. Its timer
// period is 256 ticks of 64 cycles, restarted by the service routine when
// interrupts are next allowed, at most one working stretch (plus the service
// routines) later. The run stops at frame N's retrace, before its interrupt
// is served, so N - 1 frames are counted.
TEST_F(ZembraRunTest, TheTimerAndTheVideoInterruptAreBothServed)
{
    UseConsoleProgram("timer_and_video");
    const long frames = 120, cycles = long(FrameBoundaryCycle(frames)), period = 256 * 64, stretch = 8000 + 400;
    ASSERT_EQ(Run("--rom " + (dir / "console.ctg") + " --turbo --frames " + std::to_string(frames) +
                  " --dump-memory " + std::to_string(frames) + ":" + (dir / "memory.bin")),
              0)
        << errors;
    Bytes memory = ReadBytes(dir / "memory.bin");
    ASSERT_EQ(memory.size(), 65536u);
    long video = memory[0x8302] << 8 | memory[0x8303];
    long timer = memory[0x8304] << 8 | memory[0x8305];
    EXPECT_EQ(video, frames - 1);
    EXPECT_GE(timer, cycles / (period + stretch));
    EXPECT_LE(timer, cycles / period);
}

// Saved at a frame, which falls anywhere in the loop, and loaded into a new
// process: the machine goes on as the run that never stopped, frames, cycle
// count and all. (The frame number starts afresh with the process.)
TEST_F(ZembraRunTest, ALoadedImageContinuesAsTheRunThatSaved)
{
    UseConsoleProgram("frame_count");
    const std::string rom = " --rom " + (dir / "console.ctg") + " --turbo";
    for (int saveFrame : {1, 37}) {
        std::string image = dir / ("at" + std::to_string(saveFrame) + ".img");
        ASSERT_EQ(Run(rom + " --frames " + std::to_string(saveFrame + 50) + " --save-image " +
                      std::to_string(saveFrame) + ":" + image + " --dump " + std::to_string(saveFrame + 50) + ":" +
                      (dir / "a.json") + " --dump-memory " + std::to_string(saveFrame + 50) + ":" + (dir / "a.mem") +
                      " --dump-vram " + std::to_string(saveFrame + 50) + ":" + (dir / "a.vram")),
                  0)
            << errors;
        ASSERT_EQ(Run(rom + " --load-image " + image + " --frames 50 --dump 50:" + (dir / "b.json") +
                      " --dump-memory 50:" + (dir / "b.mem") + " --dump-vram 50:" + (dir / "b.vram")),
                  0)
            << errors;
        std::string a = ReadText(dir / "a.json"), b = ReadText(dir / "b.json");
        EXPECT_EQ(Without(a, {"frame"}), Without(b, {"frame"})) << "saved at " << saveFrame;
        EXPECT_EQ(ReadBytes(dir / "a.mem"), ReadBytes(dir / "b.mem")) << "saved at " << saveFrame;
        EXPECT_EQ(ReadBytes(dir / "a.vram"), ReadBytes(dir / "b.vram")) << "saved at " << saveFrame;
    }
}

// The samples of a WAV file written by zembra-run (44-byte header, mono).
std::vector<int16_t> WavSamples(const Bytes& wav)
{
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        samples.push_back(int16_t(wav[i] | wav[i + 1] << 8));
    return samples;
}

// speech_phrase speaks 26 frames of our own through Speak External. The WAV
// holds the phrase, the same bytes on every run: loud from its second frame
// (the first comes out of silence) to the fade of its last voiced one. The
// program sees Talk Status drop at video frame 40: the speech starts at the
// chip's next frame boundary and lasts 26 frames of 25 ms.
TEST_F(ZembraRunTest, SpeaksAPhraseTheSameOnEveryRun)
{
    UseConsoleProgram("speech_phrase");
    for (const char* run : {"a", "b"})
        ASSERT_EQ(Run("--rom " + (dir / "console.ctg") + " --turbo --frames 60 --audio " + (dir / run) +
                      ".wav --dump 60:" + (dir / run) + ".json"),
                  0)
            << errors;
    const Bytes wav = ReadBytes(dir / "a.wav");
    EXPECT_EQ(wav, ReadBytes(dir / "b.wav"));
    std::vector<int16_t> samples = WavSamples(wav);
    ASSERT_EQ(samples.size(), SamplesOfFrames(60));
    size_t first = samples.size(), last = 0;
    int loudest = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 200) {
            first = std::min(first, i);
            last = i;
        }
        loudest = std::max(loudest, std::abs(int(samples[i])));
    }
    ASSERT_LT(first, last);
    EXPECT_NEAR(double(last - first) / 44.1, 565.0, 15.0) << "ms of speech";
    EXPECT_GT(loudest, 8000);
    const std::string dump = ReadText(dir / "a.json");
    EXPECT_EQ(DumpValue(dump, "r", 8), 1) << "Talk Status seen to drop";
    EXPECT_EQ(DumpValue(dump, "r", 7), 40) << "at video frame";
}

// The lines at which the colour of column x changes, from the top.
std::vector<int> ColourChanges(const Picture& picture, int x)
{
    std::vector<int> lines = {0};
    for (int y = 1; y < picture.height; ++y)
        if (std::memcmp(picture.At(x, y), picture.At(x, y - 1), 3) != 0)
            lines.push_back(y);
    return lines;
}

// beam_bands changes the backdrop and moves a sprite while the picture is
// drawn: each shows at the lines the beam reached after the change, the
// sprite twice, as on the model that runs the chips cycle by cycle.
TEST_F(ZembraRunTest, ThePictureIsDrawnAsTheBeamDrawsIt)
{
    UseConsoleProgram("beam_bands");
    ASSERT_EQ(Run("--rom " + (dir / "console.ctg") + " --turbo --frames 60 --screenshot 60:" + (dir / "bands.png")),
              0)
        << errors;
    Picture picture;
    ASSERT_TRUE(ReadPicture(dir / "bands.png", picture));
    ASSERT_EQ(picture.width, 256);
    ASSERT_EQ(picture.height, 192);
    EXPECT_EQ(ColourChanges(picture, 128), (std::vector<int>{0, 54, 106})) << "black, red, green";
    for (int x : {100, 107})
        EXPECT_EQ(ColourChanges(picture, x), (std::vector<int>{0, 20, 28, 54, 80, 88, 106})) << "column " << x;
    for (int x : {99, 108})
        EXPECT_EQ(ColourChanges(picture, x), (std::vector<int>{0, 54, 106})) << "column " << x;
    EXPECT_EQ(std::memcmp(picture.At(100, 20), picture.At(100, 80), 3), 0) << "the same sprite";
}

// sprite_flags reads the video status in a loop while the picture is drawn,
// for sprite lists that overflow or collide on known lines: each flag shows
// during the line where it happens, as on the model that runs the chips
// cycle by cycle (the passes and status reads below are its own). That
// model flags the fifth sprite a few dozen cycles further into the line
// than the collision; here both come at the line's start, a pass earlier.
TEST_F(ZembraRunTest, SpriteFlagsShowAtTheirLine)
{
    UseConsoleProgram("sprite_flags");
    ASSERT_EQ(Run("--rom " + (dir / "console.ctg") + " --turbo --frames 30 --dump-vram 30:" + (dir / "vram.bin")), 0)
        << errors;
    const Bytes vram = ReadBytes(dir / "vram.bin");
    ASSERT_EQ(vram.size(), 16384u);
    struct Case {
        const char* name;
        int passes;  // -1: not counted (a frame left unread)
        uint8_t status, after;
        bool fifth;  // the passes to the fifth sprite's flag
    };
    const Case cases[] = {
        {"five on line 60", 411, 0x44, 0x04, true},
        {"five on line 140 below two", 666, 0x46, 0x06, true},
        {"meeting on line 100", 538, 0x22, 0x02, false},
        {"meeting on line 28", 309, 0x22, 0x02, false},
        {"alone: the next frame flag", 834, 0x81, 0x01, false},
        {"blanked: no lookup, nothing changes", 834, 0x81, 0x01, false},
        {"a frame unread", -1, 0xE4, 0x05, false},
        {"text mode: no sprites", 834, 0x9F, 0x1F, false},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        const Case& c = cases[n];
        const uint8_t* result = vram.data() + 0x1000 + 4 * n;
        SCOPED_TRACE(c.name);
        if (c.passes >= 0) {
            const int passes = result[0] << 8 | result[1];
            if (c.fifth)
                EXPECT_EQ(passes, c.passes - 1);
            else
                EXPECT_EQ(passes, c.passes);
        }
        EXPECT_EQ(result[2], c.status);
        EXPECT_EQ(result[3], c.after);
    }
}

// The level of a stretch of samples about its mean.
double AcLevel(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    double mean = 0, power = 0;
    for (size_t i = from; i < to; ++i)
        mean += samples[i];
    mean /= double(to - from);
    for (size_t i = from; i < to; ++i)
        power += (samples[i] - mean) * (samples[i] - mean);
    return std::sqrt(power / double(to - from));
}

// speech_level plays a full-volume tone, then speaks the phrase: the speech's
// level against the tone's is the one the console's audio path gives, 0.62 on
// the model that runs the chips cycle by cycle (whose tone swings 6,143 and
// the phrase 19,608 from peak to peak).
TEST_F(ZembraRunTest, SpeechIsAsLoudAgainstTheTonesAsOnTheHardware)
{
    UseConsoleProgram("speech_level");
    ASSERT_EQ(Run("--rom " + (dir / "console.ctg") + " --turbo --frames 120 --audio " + (dir / "level.wav")), 0)
        << errors;
    const std::vector<int16_t> samples = WavSamples(ReadBytes(dir / "level.wav"));
    ASSERT_EQ(samples.size(), SamplesOfFrames(120));
    const double tone = AcLevel(samples, 4410, 17640);     // 0.1 to 0.4 s
    const double speech = AcLevel(samples, 28665, 57330);  // 0.65 to 1.3 s
    EXPECT_NEAR(speech / tone, 0.622, 0.02);
}

// Saved in the middle of the phrase, while the program still feeds the
// FIFO, and loaded into a new process: the rest of the phrase comes out
// sample for sample as in the run that never stopped.
TEST_F(ZembraRunTest, ASaveInTheMiddleOfThePhraseSpeaksTheRest)
{
    UseConsoleProgram("speech_phrase");
    const std::string rom = "--rom " + (dir / "console.ctg") + " --turbo";
    ASSERT_EQ(Run(rom + " --frames 60 --audio " + (dir / "whole.wav") + " --save-image 20:" + (dir / "mid.img")), 0)
        << errors;
    ASSERT_EQ(Run(rom + " --load-image " + (dir / "mid.img") + " --frames 40 --audio " + (dir / "rest.wav") +
                  " --dump 40:" + (dir / "rest.json")),
              0)
        << errors;
    std::vector<int16_t> whole = WavSamples(ReadBytes(dir / "whole.wav"));
    std::vector<int16_t> rest = WavSamples(ReadBytes(dir / "rest.wav"));
    ASSERT_EQ(whole.size(), SamplesOfFrames(60));
    EXPECT_TRUE(std::vector<int16_t>(whole.begin() + long(SamplesOfFrames(20)), whole.end()) == rest);
    const std::string dump = ReadText(dir / "rest.json");
    EXPECT_EQ(DumpValue(dump, "r", 8), 1);
    EXPECT_EQ(DumpValue(dump, "r", 7), 40);
}

// A machine busy in every chip: the 9901 timer read in its interrupt, a
// tune, VRAM read through the read-ahead port with interrupts off, sprites
// that collide and a fifth sprite, a key read in the column selected at the
// start. Saved at several frames (the first included) and loaded into a new
// process, it goes on as the run that never saved: the dump (clocks and
// sound included), VRAM, memory and every sample from the load on.
TEST_F(ZembraRunTest, EveryChipGoesOnAfterALoad)
{
    UseConsoleProgram("resume_machine");
    const std::string rom = " --rom " + (dir / "console.ctg") + " --turbo";
    constexpr int kAfter = 40;
    for (int saveFrame : {1, 37, 99, 230}) {
        SCOPED_TRACE(testing::Message() << "saved at " << saveFrame);
        const std::string image = dir / ("at" + std::to_string(saveFrame) + ".img");
        const std::string end = std::to_string(saveFrame + kAfter);
        ASSERT_EQ(Run(rom + " --frames " + end + " --save-image " + std::to_string(saveFrame) + ":" + image +
                      " --key " + std::to_string(saveFrame + 5) + ":S:100 --dump " + end + ":" + (dir / "a.json") +
                      " --dump-memory " + end + ":" + (dir / "a.mem") + " --dump-vram " + end + ":" +
                      (dir / "a.vram") + " --audio " + (dir / "a.wav")),
                  0)
            << errors;
        ASSERT_EQ(Run(rom + " --load-image " + image + " --frames " + std::to_string(kAfter) + " --key 5:S:100" +
                      " --dump " + std::to_string(kAfter) + ":" + (dir / "b.json") + " --dump-memory " +
                      std::to_string(kAfter) + ":" + (dir / "b.mem") + " --dump-vram " + std::to_string(kAfter) +
                      ":" + (dir / "b.vram") + " --audio " + (dir / "b.wav")),
                  0)
            << errors;
        std::string a = ReadText(dir / "a.json"), b = ReadText(dir / "b.json");
        EXPECT_EQ(Without(a, {"frame"}), Without(b, {"frame"}));
        EXPECT_EQ(DumpValue(a, "clocks"), DumpValue(b, "clocks"));
        Bytes memory = ReadBytes(dir / "a.mem");
        EXPECT_EQ(memory, ReadBytes(dir / "b.mem"));
        EXPECT_EQ(ReadBytes(dir / "a.vram"), ReadBytes(dir / "b.vram"));
        Bytes all = ReadBytes(dir / "a.wav"), resumed = ReadBytes(dir / "b.wav");
        ASSERT_EQ(all.size(), 44 + 2 * SamplesOfFrames(saveFrame + kAfter));
        ASSERT_EQ(resumed.size(), 44 + 2 * SamplesOfFrames(kAfter, saveFrame + 1));
        EXPECT_TRUE(std::equal(resumed.begin() + 44, resumed.end(), all.begin() + 44 + long(2 * SamplesOfFrames(saveFrame))));

        // The program did what it is there for.
        ASSERT_EQ(memory.size(), 0x10000u);
        auto word = [&memory](int address) { return memory[size_t(address)] << 8 | memory[size_t(address) + 1]; };
        EXPECT_GE(word(0x8340), saveFrame + kAfter - 1);       // frames
        EXPECT_EQ(word(0x8342), word(0x8340));                 // a timer reading a frame
        EXPECT_EQ(memory[0x8348] & 0x40, 0x40);                // a fifth sprite in a status read
        EXPECT_EQ(memory[0x8348] & 0x20, saveFrame >= 99 ? 0x20 : 0);  // the two met at frame 96
        EXPECT_EQ(memory[0x834A] & 0x20, 0) << "S held";       // row 8 of column 1
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(word(0x8350 + 2 * i), 0x3FFF - 50000 / 64, 20) << "timer reading " << i;
    }
}

TEST_F(ZembraRunTest, FilesThatCannotBeRead)
{
    EXPECT_EQ(Run("--rom " + (dir / "missing.ctg") + " --turbo"), 2);
    EXPECT_NE(errors.find("missing.ctg"), std::string::npos) << errors;
    EXPECT_EQ(Run("--rom " + (dir / "console.ctg") + " --cart " + (dir / "nope.ctg")), 2);
    EXPECT_NE(errors.find("nope.ctg"), std::string::npos) << errors;
    // A named pipe is refused before anything waits on it for a writer.
    ASSERT_EQ(mkfifo((dir / "pipe.ctg").c_str(), 0644), 0);
    for (const char* option : {"--rom", "--cart", "--load-image"}) {
        std::string command = "HOME=" + dir.Path() + " timeout 20 " + ZEMBRA_RUN + " --rom " + (dir / "console.ctg") +
                              " " + option + " " + (dir / "pipe.ctg") + " 2>" + (dir / "stderr.txt");
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << option;
        EXPECT_NE(ReadText(dir / "stderr.txt").find("pipe.ctg: not a regular file"), std::string::npos)
            << option << ": " << ReadText(dir / "stderr.txt");
    }
}

// Every bad option is refused before the run, naming what it got and what
// it expected.
TEST_F(ZembraRunTest, BadOptionsNameThemselves)
{
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--frames -1", "--frames -1: expected a number of frames from 0 to 4294967295"},
        {"--frames 1e3", "--frames 1e3: expected"},
        {"--frames ' 7'", "--frames  7: expected"},
        {"--frames 4294967296", "--frames 4294967296: expected"},
        {"--frames", "--frames needs a value"},
        {"--key 5:NOSUCHKEY", "--key 5:NOSUCHKEY: 'NOSUCHKEY' is no TI key (ENTER"},
        {"--key 5:A:0", "--key 5:A:0: the hold '0' is not a number of frames from 1"},
        {"--key 5", "--key 5: expected FRAME:NAMES"},
        {"--joy 5:UPP", "--joy 5:UPP: 'UPP' is no joystick direction (UP DOWN LEFT RIGHT FIRE)"},
        {"--button 5:Z", "--button 5:Z: 'Z' is no button (UP RIGHT"},
        {"--button x:A", "--button x:A: the frame 'x' is not a frame number"},
        {"--screenshot 0:a.png", "--screenshot 0:a.png: the frame '0' is not a frame number from 1"},
        {"--dump 9", "--dump 9: expected FRAME:FILE"},
        {"--frames 10 --dump-vram 11:v.bin", "v.bin is written at frame 11, after the last frame 10"},
        {"--what", "unknown option --what"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(std::string("--rom ") + (dir / "console.ctg") + " " + c.arguments), 2) << c.arguments;
        EXPECT_NE(errors.find(std::string("zembra-run: ") + c.message), std::string::npos)
            << c.arguments << ": " << errors;
    }
    EXPECT_EQ(Run("--help >" + (dir / "help.txt")), 0);
    EXPECT_EQ(ReadText(dir / "help.txt").rfind("usage: zembra-run", 0), 0u);
}

// Ctrl-C or a TERM ends a long run within a frame with the shell's status
// for the signal, and the files written at the end of the run (the sound)
// are not written at all.
TEST_F(ZembraRunTest, SignalsEndTheRunWithoutPartialFiles)
{
    for (int signal : {SIGINT, SIGTERM}) {
        std::string out = dir / ("out" + std::to_string(signal));
        ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
        std::string started = out + "/started.png";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(ZEMBRA_RUN, ZEMBRA_RUN, "--rom", (dir / "console.ctg").c_str(), "--turbo", "--frames",
                  "2000000", "--screenshot", ("1:" + started).c_str(), "--audio", (out + "/sound.wav").c_str(),
                  "--dump", ("1999999:" + out + "/dump.json").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The first frame's picture shows the run is under way.
        for (int wait = 0; wait < 1000 && access(started.c_str(), F_OK) != 0; ++wait)
            usleep(10000);
        EXPECT_EQ(access(started.c_str(), F_OK), 0);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(ListDirectory(out), std::vector<std::string>{"started.png"}) << signal;
    }
}

// A console or cartridge image cut short is refused at start, with the
// place it ends. Every length is tried in-process by the cartridge tests;
// the program gets a sample that avoids the ends of records (where a file
// is whole), one process each.
TEST_F(ZembraRunTest, CutImagesAreRefusedAtStart)
{
    {
        cCartridge cart;
        Region* region = cart.DefineRegion(6, 2, BANK_ROM);
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 0x1000; ++i)
                region->banks[b].data[i] = uint8_t(i * 13 + b);
        cart.SetTitle("CUT");
        ASSERT_TRUE(cart.SaveImage((dir / "game.ctg").c_str()));
        cart.SetFileName(nullptr);
    }
    const Bytes console = ReadBytes(dir / "console.ctg");
    const Bytes game = ReadBytes(dir / "game.ctg");
    ASSERT_GT(console.size(), 200u);
    ASSERT_GT(game.size(), 4000u);
    struct {
        const char* option;
        const Bytes& image;
        std::vector<size_t> lengths;
    } cases[] = {
        {"--rom", console, {40, 80, 82, 84, console.size() / 2, console.size() - 1}},
        {"--cart", game, {30, 81, 86, game.size() / 2, game.size() - 1}},
    };
    for (const auto& test : cases) {
        for (size_t length : test.lengths) {
            SCOPED_TRACE(std::string(test.option) + " cut at " + std::to_string(length));
            ASSERT_TRUE(WriteBytes(dir / "cut.ctg", Bytes(test.image.begin(), test.image.begin() + long(length))));
            std::string rom = test.option == std::string("--rom") ? dir / "cut.ctg" : dir / "console.ctg";
            std::string cart = test.option == std::string("--cart") ? " --cart " + (dir / "cut.ctg") : "";
            EXPECT_EQ(Run("--rom " + rom + cart + " --turbo --frames 1"), 2);
            std::string cut = "zembra-run: " + (dir / "cut.ctg") + ": cut short: the file ends at offset " +
                              std::to_string(length) + ", ";
            EXPECT_EQ(errors.rfind(cut, 0), 0u) << errors;
        }
    }
}

// Every output that cannot be written gives its error and status 1; a
// memory image that does not belong to the machine says why.
TEST_F(ZembraRunTest, OutputsThatCannotBeWrittenAndForeignImages)
{
    const std::string rom = " --rom " + dir / "console.ctg" + " --turbo --frames 20";
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    for (const char* output : {"--save-image 5:", "--screenshot 5:", "--dump 5:", "--dump-vram 5:", "--audio "}) {
        EXPECT_EQ(Run(rom + " " + output + dir / "folder"), 1) << output;
        EXPECT_NE(errors.find("cannot write " + dir / "folder" + ": "), std::string::npos) << output << errors;
    }
    EXPECT_EQ(Run(rom + " --save-image 5:" + dir / "no/such/state.img"), 1);
    EXPECT_NE(errors.find("No such file or directory"), std::string::npos) << errors;

    // An image of the console without a cartridge, loaded with one.
    ASSERT_EQ(Run(rom + " --save-image 10:" + dir / "state.img"), 0) << errors;
    std::unique_ptr<cCartridge> cart(new cCartridge);
    cart->DefineRegion(6, 1, BANK_ROM);
    cart->SetTitle("BLUE RIVER");
    ASSERT_TRUE(cart->SaveImage((dir / "blue.ctg").c_str()));
    cart->SetFileName(nullptr);
    EXPECT_EQ(Run(rom + " --cart " + dir / "blue.ctg" + " --load-image " + dir / "state.img"), 2);
    EXPECT_NE(errors.find("state.img: it was saved without a cartridge, but \"BLUE RIVER\" is inserted"),
              std::string::npos)
        << errors;
    EXPECT_EQ(Run(rom + " --load-image " + dir / "state.img"), 0) << errors;
}

// The sound goes to the file as it is made: a run ten times as long needs
// no more memory (ten times the samples would be 4 MB more). The 4 GiB a
// WAV file can hold are checked before the run.
TEST_F(ZembraRunTest, AudioIsStreamedToItsFile)
{
    auto peakKiB = [&](long frames) {
        std::string wav = dir / ("sound" + std::to_string(frames) + ".wav");
        std::string rom = dir / "console.ctg", count = std::to_string(frames);
        pid_t pid = fork();
        if (pid == 0) {
            execl(ZEMBRA_RUN, ZEMBRA_RUN, "--rom", rom.c_str(), "--turbo", "--frames", count.c_str(), "--audio",
                  wav.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = -1;
        struct rusage usage {};
        EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(ReadBytes(wav).size(), 44u + SamplesOfFrames(frames) * 2u);
        return long(usage.ru_maxrss);
    };
    long shortRun = peakKiB(300);
    long longRun = peakKiB(3000);
    EXPECT_LT(longRun - shortRun, 1024) << shortRun << " KiB for 300 frames, " << longRun << " KiB for 3,000";

    EXPECT_EQ(Run("--rom " + dir / "console.ctg" + " --frames 2921900 --audio " + dir / "long.wav"), 2);
    EXPECT_NE(errors.find("more than a WAV file holds"), std::string::npos) << errors;
    EXPECT_FALSE(FileExists(dir / "long.wav"));
}

}  // namespace
