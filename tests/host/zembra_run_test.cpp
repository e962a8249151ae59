// zembra-run, the headless runner: the same inputs give the same dumps,
// pictures and sound on every run, frames come every 50,000 cycles, a saved
// machine continues in a new process as if it had never stopped, and bad
// input gets a clear error.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/console_fixture.h"
#include "support/scratch_dir.h"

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
    EXPECT_EQ(wav.size(), 44u + 600u * 735u * 2u);
    bool sound = false;
    for (size_t i = 44; i + 1 < wav.size() && !sound; i += 2)
        sound = wav[i] || wav[i + 1];
    EXPECT_TRUE(sound);
}

// The loop of frame_count takes 20 cycles, so each frame sees 2,500 passes
// (one more or less, as the boundary falls), and frames do not drift.
TEST_F(ZembraRunTest, FramesComeEveryFiftyThousandCycles)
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
            EXPECT_GE(passed, 2499) << "frame " << frame;
            EXPECT_LE(passed, 2501) << "frame " << frame;
        }
        previous = passes;
    }
    long clocks = DumpValue(ReadText(dir / "last.json"), "clocks");
    EXPECT_GE(clocks, 180000000L);
    EXPECT_LT(clocks, 180000000L + 10) << "later than one instruction";
}

// Saved at a frame, which falls anywhere in the loop, and loaded into a new
// process: the machine goes on as the run that never stopped, frames and
// all. (The frame number and the cycle count start afresh with the process.)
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
        EXPECT_EQ(Without(a, {"frame", "clocks"}), Without(b, {"frame", "clocks"})) << "saved at " << saveFrame;
        EXPECT_EQ(ReadBytes(dir / "a.mem"), ReadBytes(dir / "b.mem")) << "saved at " << saveFrame;
        EXPECT_EQ(ReadBytes(dir / "a.vram"), ReadBytes(dir / "b.vram")) << "saved at " << saveFrame;
    }
}

TEST_F(ZembraRunTest, FilesThatCannotBeReadAndBadOptions)
{
    EXPECT_EQ(Run("--rom " + (dir / "missing.ctg") + " --turbo"), 2);
    EXPECT_NE(errors.find("missing.ctg"), std::string::npos) << errors;
    EXPECT_EQ(Run("--rom " + (dir / "console.ctg") + " --cart " + (dir / "nope.ctg")), 2);
    EXPECT_NE(errors.find("nope.ctg"), std::string::npos) << errors;
    EXPECT_EQ(Run("--frames ten"), 2);
    EXPECT_NE(errors.find("usage:"), std::string::npos);
    EXPECT_EQ(Run("--key 5:NOKEY"), 2);
    EXPECT_EQ(Run("--what"), 2);
}

}  // namespace
