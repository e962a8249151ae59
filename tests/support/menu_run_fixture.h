// Shell screens driven through zembra-run, as a user drives them: the free
// console ROM, --turbo, a fresh home with the shell's folders, and the menu
// pictures of the build in the working directory. Buttons are pressed with
// --button; what the display shows is taken with --screen and compared with
// reviewed pictures in tests/golden/, what the shell did is read from the
// files it wrote and from --dump.
//
// Time in a menu is the runner's clock: one tick of FRAME every 1/60 s. A
// menu with no button held looks at the buttons every 100 ms, so it sees a
// press up to 6 ticks late, and it counts an unchanged mask again only 150 ms
// after it acted on it: presses of the same button are given 16 ticks apart
// (Presses), which is enough whatever the phase of those looks.
//
// A test program that includes this sets ZEMBRA_RUN, ZEMBRA_FIRMWARE,
// ZEMBRA_PICTURES and ZEMBRA_GOLDEN_DIR (tests/support/menu_run.cmake).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/golden_picture.h"
#include "support/scratch_dir.h"

class MenuRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ready());
        for (const char* picture : {"menu.png", "help.png", "thumb.png", "splash.png"})
            ASSERT_TRUE(WriteBytes(dir / picture, ReadBytes(std::string(ZEMBRA_PICTURES) + "/" + picture)))
                << picture;
        ASSERT_EQ(mkdir((dir / "home").c_str(), 0777), 0);
        for (const char* folder : {"set", "joy", "kbd", "cht", "save", "scr", "txt"})
            ASSERT_EQ(mkdir((dir / "home/" + folder).c_str(), 0777), 0);
    }

    // zembra-run in the scratch directory (HOME there too) with the free
    // console ROM, --turbo and --home home; its exit status. What it printed
    // to the error stream is kept in `errors`.
    int Run(const std::string& arguments)
    {
        std::string command = "HOME=" + dir.Path() + " " + std::string(ZEMBRA_RUN) + " --rom " + kFreeConsole +
                              " --turbo --home home " + arguments + " >" + (dir / "stdout.txt") + " 2>" +
                              (dir / "stderr.txt");
        int status = std::system(command.c_str());
        Bytes text = ReadBytes(dir / "stderr.txt");
        errors.assign(text.begin(), text.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // " --button T:NAME:2" for each name (NAME may be "A+B"), `gap` ticks
    // apart from tick `first`; `next` becomes the tick after the last gap.
    std::string Presses(const std::vector<const char*>& buttons, long first, long gap = 16)
    {
        std::string options;
        long tick = first;
        for (const char* button : buttons) {
            options += " --button " + std::to_string(tick) + ":" + button + ":2";
            tick += gap;
        }
        next = tick;
        return options;
    }

    std::string Text(const std::string& file) const
    {
        Bytes bytes = ReadBytes(dir / file);
        return std::string(bytes.begin(), bytes.end());
    }

    // The value of "key" in a --dump file, as written (a number, true, false,
    // a quoted string or an array); empty when it is not there.
    std::string DumpValue(const std::string& file, const std::string& key) const
    {
        std::string text = Text(file);
        size_t at = text.find("\"" + key + "\": ");
        if (at == std::string::npos)
            return "";
        at += key.size() + 4;
        size_t end = text[at] == '[' ? text.find(']', at) + 1 : text.find_first_of(",}\n", at);
        return text.substr(at, end - at);
    }

    // Compares a --screen picture of the run with tests/golden/<name>.png.
    void ExpectScreen(const std::string& file, const std::string& name)
    {
        ExpectGoldenPicture(dir / file, name, origin, errors);
    }

    // Pixels of colour (r, g, b), as the 16-bit screen keeps it, inside the
    // rectangle of a --screen picture.
    int PixelsOfColour(const std::string& file, int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b)
    {
        Picture picture;
        if (!ReadPicture(dir / file, picture))
            return -1;
        const uint8_t want[3] = {uint8_t(r & 0xF8), uint8_t(g & 0xFC), uint8_t(b & 0xF8)};
        int count = 0;
        for (int row = y; row < y + h && row < picture.height; ++row)
            for (int col = x; col < x + w && col < picture.width; ++col)
                count += std::memcmp(picture.At(col, row), want, 3) == 0;
        return count;
    }

    const std::string kFreeConsole = std::string(ZEMBRA_FIRMWARE) + "/ti-994a.ctg";
    const std::string kDemo = std::string(ZEMBRA_FIRMWARE) + "/demo.ctg";
    std::string origin = CurrentDirectory();  // before the scratch directory becomes the current one
    cScratchDir dir;
    std::string errors;
    long next = 0;

private:
    static std::string CurrentDirectory()
    {
        char path[4096];
        return getcwd(path, sizeof path) ? path : ".";
    }
};
