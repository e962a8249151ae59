// Disks in zembra-run: --dsk1-3 put images in the drives, a program of ours
// writes files there, and the images hold them when the run ends; a file
// that is no disk is refused before the run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "core/console_fixture.h"
#include "disk/disk_file.h"
#include "support/scratch_dir.h"

namespace {

// Builds a console image and three formatted disks in a scratch directory for each test. Run
// starts the runner as a separate process, so the tests judge it only by its exit status, its
// error stream and the image files it leaves behind.
class DiskRunTest : public ::testing::Test {
protected:
    DiskRunTest()
    {
        std::unique_ptr<cCartridge> image(MakeConsoleImage("disk_files"));
        image->SaveImage((dir / "console.ctg").c_str());
        std::string why;
        for (const char* name : {"WORK", "FULL", "PROT"}) {
            cDiskImage disk;
            EXPECT_TRUE(disk.Format(360, name, &why));
            // Only the saved file reaches the runner, so the flag has to be set before
            // SaveDiskFile.
            disk.SetProtected(std::string(name) == "PROT");
            std::string path = dir / (std::string(name) + ".dsk");
            EXPECT_TRUE(SaveDiskFile(path, disk, &why)) << why;
        }
    }
    int Run(const std::string& arguments)
    {
        // The shell splits this string at spaces, so paths and arguments must hold none of their
        // own.
        std::string command = "HOME=" + dir.Path() + " " + std::string(ZEMBRA_RUN) + " --rom " +
                              (dir / "console.ctg") + " " + arguments + " 2>" + (dir / "stderr.txt");
        int status = std::system(command.c_str());
        Bytes bytes = ReadBytes(dir / "stderr.txt");
        errors.assign(bytes.begin(), bytes.end());
        // A real exit status is 0 to 255, so -1 can't be mistaken for one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    cScratchDir dir;
    std::string errors;
};

TEST_F(DiskRunTest, TheProgramsFilesAreInTheImageAfterTheRun)
{
    ASSERT_EQ(Run("--turbo --frames 400 --dsk1 " + (dir / "WORK.dsk") + " --dsk2 " + (dir / "FULL.dsk") +
                  " --dsk3 " + (dir / "PROT.dsk")),
              0)
        << errors;
    cDiskImage disk;
    std::string why;
    ASSERT_TRUE(LoadDiskFile(dir / "WORK.dsk", &disk, &why)) << why;
    EXPECT_TRUE(disk.HasFile("TEXT"));
    EXPECT_TRUE(disk.HasFile("RELATIVE"));
    EXPECT_TRUE(disk.HasFile("PROG"));
    EXPECT_FALSE(disk.HasFile("A")) << "deleted";
}

TEST_F(DiskRunTest, AFileThatIsNoDiskIsRefused)
{
    // 1000 bytes are three sectors of 256 and 232 bytes over.
    ASSERT_TRUE(WriteBytes(dir / "short.dsk", Bytes(1000, 0)));
    // No --frames here, as the run should end before the first frame.
    EXPECT_EQ(Run("--dsk2 " + (dir / "short.dsk")), 2);
    EXPECT_NE(errors.find("--dsk2 "), std::string::npos) << errors;
    EXPECT_NE(errors.find("no whole number of 256-byte sectors"), std::string::npos) << errors;
}

}  // namespace
