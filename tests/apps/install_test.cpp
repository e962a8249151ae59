// `cmake --install` of this build, staged below a scratch DESTDIR as a
// packager does: the programs in bin/, the free console image, the demo
// cartridge, the help text and the menu pictures in share/zembra, the
// desktop entry and its icon. The installed programs find their data from
// where they are, and the installed zembra keeps its files in the per-user
// directory, whatever directory it is started from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch_dir.h"

namespace {

TEST(Install, StagesTheProgramsAndTheirDataBelowThePrefix)
{
    cScratchDir dir;
    ASSERT_TRUE(dir.Ready());
    const std::string stage = dir / "stage";
    std::string command = "DESTDIR=" + stage + " " + ZEMBRA_CMAKE + " --install " + ZEMBRA_BUILD_DIR +
                          " --prefix /usr > " + (dir / "install.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (const char* program : {"zembra", "zembra-run", "zembra-cart", "zembra-asm"}) {
        std::string path = stage + "/usr/bin/" + program;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
    }
    const std::string data = stage + "/usr/share/zembra";
    const std::string firmware = ZEMBRA_FIRMWARE;
    Bytes console = ReadBytes(data + "/roms/ti-994a.ctg");
    EXPECT_FALSE(console.empty());
    EXPECT_EQ(console, ReadBytes(firmware + "/ti-994a.ctg"));
    EXPECT_EQ(ReadBytes(data + "/cartridges/demo.ctg"), ReadBytes(firmware + "/demo.ctg"));
    for (const char* file : {"help.txt", "menu.png", "help.png", "thumb.png", "splash.png",
                             "graphics/default/keys.png", "graphics/contrast/nums_s_c.png"})
        EXPECT_TRUE(FileExists(data + "/" + file)) << file;
    Bytes entry = ReadBytes(stage + "/usr/share/applications/zembra.desktop");
    EXPECT_NE(std::string(entry.begin(), entry.end()).find("\nExec=zembra %f\n"), std::string::npos);
    EXPECT_TRUE(FileExists(stage + "/usr/share/icons/hicolor/64x64/apps/zembra.png"));

    // The installed runner finds the installed console image by itself,
    // started anywhere.
    ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "home").c_str(), 0755), 0);
    std::string run = "cd " + (dir / "elsewhere") + " && HOME=" + (dir / "home") + " " + stage +
                      "/usr/bin/zembra-run --turbo --frames 30 --cart " + data + "/cartridges/demo.ctg --dump-vram 30:" +
                      (dir / "vram.bin");
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    Bytes vram = ReadBytes(dir / "vram.bin");
    std::string names(vram.begin(), vram.begin() + std::min<size_t>(vram.size(), 0x300));
    EXPECT_NE(names.find("PRESS 1 FOR ZEMBRA DEMO"), std::string::npos);

    // Started in an empty directory and looking nowhere but in the program's
    // own places, the installed runner shows the help text over its picture
    // and the keyboard in its installed skin, as the build's runner does
    // with the build's data.
    const std::string screens = " --turbo --menu --frames 100 --button 10:UP:2 --button 26:A:2 --button 50:SELECT:2 "
                                "--button 66:Y:2 --button 80:START:3";
    ASSERT_EQ(mkdir((dir / "empty").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "built").c_str(), 0755), 0);
    std::string installed = "cd " + (dir / "empty") + " && HOME=" + (dir / "home") + " " + stage +
                            "/usr/bin/zembra-run --data " + (dir / "nothing") + screens + " --screen 45:" +
                            (dir / "help.png") + " --screen 100:" + (dir / "keyboard.png");
    ASSERT_EQ(std::system(installed.c_str()), 0) << installed;
    std::string built = "cd " + (dir / "built") + " && HOME=" + (dir / "home") + " " + ZEMBRA_RUN + " --rom " + firmware + "/ti-994a.ctg" + screens +
                        " --screen 45:" + (dir / "help_built.png") + " --screen 100:" + (dir / "keyboard_built.png");
    ASSERT_EQ(std::system(built.c_str()), 0) << built;
    EXPECT_EQ(ReadBytes(dir / "help.png"), ReadBytes(dir / "help_built.png"));
    EXPECT_EQ(ReadBytes(dir / "keyboard.png"), ReadBytes(dir / "keyboard_built.png"));
    EXPECT_TRUE(ListDirectory(dir / "empty").empty());

    // The installed program's first start makes its home in the per-user
    // directory (here it then finds no display and stops) and leaves the
    // directory it was started in alone.
    std::string start = "cd " + (dir / "elsewhere") + " && HOME=" + (dir / "home") + " SDL_VIDEODRIVER=bogus " +
                        stage + "/usr/bin/zembra 2>" + (dir / "zembra.txt");
    int status = std::system(start.c_str());
    Bytes said = ReadBytes(dir / "zembra.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << std::string(said.begin(), said.end());
    const std::string home = dir / "home/.zembra";
    for (const char* folder : {"set", "joy", "kbd", "cht", "save", "scr", "txt", "cartridges"})
        EXPECT_TRUE(FileExists(home + "/" + folder)) << folder;
    EXPECT_EQ(ReadBytes(home + "/help.txt"), ReadBytes(data + "/help.txt"));
    EXPECT_EQ(ReadBytes(home + "/cartridges/demo.ctg"), ReadBytes(firmware + "/demo.ctg"));
    EXPECT_EQ(ReadBytes(home + "/menu.png"), ReadBytes(data + "/menu.png"));
    EXPECT_FALSE(FileExists(home + "/roms/ti-994a.ctg")) << "the lookup finds the installed image where it is";
    EXPECT_TRUE(ListDirectory(dir / "elsewhere").empty());

    // On a card too full for the copy (files limited to 2 KiB, less than the help text) the first
    // start says why, ends with status 1 and leaves no part of the copy, so
    // that the next start makes it whole.
    ASSERT_EQ(mkdir((dir / "full").c_str(), 0755), 0);
    std::string full = "cd " + (dir / "elsewhere") + " && trap '' XFSZ && ulimit -f 2 && HOME=" + (dir / "full") +
                       " SDL_VIDEODRIVER=bogus " + stage + "/usr/bin/zembra 2>" + (dir / "full.txt");
    status = std::system(full.c_str());
    said = ReadBytes(dir / "full.txt");
    const std::string reason(said.begin(), said.end());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << reason;
    EXPECT_EQ(reason.rfind("zembra: cannot use the per-user directory " + (dir / "full/.zembra") + ": cannot copy ", 0),
              0u)
        << reason;
    EXPECT_NE(reason.find("File too large"), std::string::npos) << reason;
    EXPECT_TRUE(ListDirectory(dir / "full/.zembra").empty());  // the lookup's own, made before
    status = std::system(("cd " + (dir / "elsewhere") + " && HOME=" + (dir / "full") + " SDL_VIDEODRIVER=bogus " +
                          stage + "/usr/bin/zembra 2>/dev/null").c_str());
    EXPECT_EQ(ReadBytes(dir / "full/.zembra/menu.png"), ReadBytes(data + "/menu.png"));
    EXPECT_EQ(ReadBytes(dir / "full/.zembra/graphics/default/keys.png"), ReadBytes(data + "/graphics/default/keys.png"));
}

}  // namespace
