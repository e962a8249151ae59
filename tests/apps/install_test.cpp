// `cmake --install` of this build, staged below a scratch DESTDIR as a
// packager does: the programs in bin/, the free console image in roms/ of
// the system directory and the demo cartridge in its cartridges/, the help
// text and the menu pictures beside them, and the installed runner boots the
// installed image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch_dir.h"

namespace {

TEST(Install, StagesTheProgramsAndTheFirmwareBelowDestdir)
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
    const std::string system = stage + ZEMBRA_SYSTEM_DIR;
    const std::string firmware = ZEMBRA_FIRMWARE;
    Bytes console = ReadBytes(system + "/roms/ti-994a.ctg");
    EXPECT_FALSE(console.empty());
    EXPECT_EQ(console, ReadBytes(firmware + "/ti-994a.ctg"));
    EXPECT_EQ(ReadBytes(system + "/cartridges/demo.ctg"), ReadBytes(firmware + "/demo.ctg"));
    for (const char* data : {"help.txt", "menu.png", "help.png", "thumb.png", "splash.png"})
        EXPECT_TRUE(FileExists(system + "/" + data)) << data;

    std::string run = "HOME=" + (dir / "home") + " " + stage + "/usr/bin/zembra-run --turbo --frames 30 --rom " + system +
                      "/roms/ti-994a.ctg --cart " + system + "/cartridges/demo.ctg --dump-vram 30:" + (dir / "vram.bin");
    ASSERT_EQ(std::system(run.c_str()), 0) << run;
    Bytes vram = ReadBytes(dir / "vram.bin");
    std::string names(vram.begin(), vram.begin() + std::min<size_t>(vram.size(), 0x300));
    EXPECT_NE(names.find("PRESS 1 FOR ZEMBRA DEMO"), std::string::npos);
}

}  // namespace
