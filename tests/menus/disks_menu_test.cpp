// The Disks menu through zembra-run: what it shows, "New disk" making an
// image named after the game in disks/ and putting it into DSK1, a disk
// chosen through the file requester, X ejecting, and the game remembering
// its disks in set/GAME.drv.
#include <gtest/gtest.h>

#include <string>

#include "disk/disk_file.h"
#include "support/menu_run_fixture.h"

namespace {

class DisksMenu : public MenuRunTest {
protected:
    // A blank disk at `path` below the scratch directory.
    void MakeDisk(const std::string& path, const char* name, int sectors = 360)
    {
        cDiskImage disk;
        std::string why;
        ASSERT_TRUE(disk.Format(sectors, name, &why)) << why;
        ASSERT_TRUE(SaveDiskFile(dir / path, disk, &why)) << why;
    }
    // A run that opens the Disks menu from the main menu it starts in and
    // compares the screen with the picture `golden`.
    void ExpectMenuShown(const std::string& golden)
    {
        std::string open = Open();
        ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 20) + open + " --screen " +
                      std::to_string(next + 10) + ":shown.png"),
                  0)
            << errors;
        ExpectScreen("shown.png", golden);
    }
    // From "Load Cartridge", where the menu opens, down to "Disks", and A.
    std::string Open(long first = 10)
    {
        return Presses({"DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"}, first);
    }
};

TEST_F(DisksMenu, ShowsTheDrivesEmptyAtFirst)
{
    ExpectMenuShown("disks_menu_open");
}

TEST_F(DisksMenu, NewDiskIsMadeNamedAfterTheGameAndGoesIntoDsk1)
{
    std::string presses = Open();
    long at = next + 10;
    presses += Presses({"DOWN", "DOWN", "DOWN", "A"}, at);
    long made = next + 80;  // after the one-second message
    ASSERT_EQ(Run("--menu --frames " + std::to_string(made + 5) + presses + " --screen " + std::to_string(made) +
                  ":made.png"),
              0)
        << errors;
    ExpectScreen("made.png", "disks_menu_new_disk");
    cDiskImage disk;
    std::string why;
    ASSERT_TRUE(LoadDiskFile(dir / "disks/default.dsk", &disk, &why)) << why;
    EXPECT_EQ(disk.SectorCount(), 360);
    EXPECT_EQ(disk.VolumeName(), "DEFAULT");
    EXPECT_EQ(Text("home/set/default.drv"), "DSK1=" + dir.Path() + "/disks/default.dsk\n");

    // The next start puts the game's disk back.
    ExpectMenuShown("disks_menu_remembered");
}

// A disk chosen for DSK2 through the requester, then DSK2 ejected again.
TEST_F(DisksMenu, AChoosesAnImageForTheDriveAndXEjectsIt)
{
    ASSERT_EQ(mkdir((dir / "disks").c_str(), 0777), 0);
    MakeDisk("disks/games.dsk", "GAMES", 720);
    std::string presses = Open();
    presses += Presses({"DOWN", "A"}, next + 10);  // DSK2, the requester
    long listed = next + 20;
    presses += Presses({"DOWN", "A"}, listed + 5);  // past "..", the only file
    long inserted = next + 80;
    presses += Presses({"X"}, inserted + 5);
    long ejected = next + 80;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(ejected + 5) + presses + " --screen " +
                  std::to_string(listed) + ":listed.png --screen " + std::to_string(inserted) +
                  ":inserted.png --screen " + std::to_string(ejected) + ":ejected.png"),
              0)
        << errors;
    ExpectScreen("listed.png", "disks_menu_requester");
    ExpectScreen("inserted.png", "disks_menu_inserted");
    ExpectScreen("ejected.png", "disks_menu_ejected");
    EXPECT_EQ(Text("home/set/default.drv"), "");
}

// A game with no disks remembered gets the .dsk with its name beside its
// cartridge in DSK1.
TEST_F(DisksMenu, TheGamesOwnDiskBesideItsCartridgeGoesIntoDsk1)
{
    ASSERT_EQ(mkdir((dir / "cartridges").c_str(), 0777), 0);
    ASSERT_TRUE(WriteBytes(dir / "cartridges/forth.ctg", ReadBytes(std::string(ZEMBRA_FIRMWARE) + "/demo.ctg")));
    MakeDisk("cartridges/forth.dsk", "FORTH");
    std::string presses = Presses({"SELECT", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "DOWN", "A"}, 60);
    long shown = next + 10;
    ASSERT_EQ(Run("--cart cartridges/forth.ctg --frames " + std::to_string(shown + 5) + presses + " --screen " +
                  std::to_string(shown) + ":beside.png"),
              0)
        << errors;
    ExpectScreen("beside.png", "disks_menu_beside");
}

// A slot saved with a disk in DSK1, loaded once the disk is gone: the
// state comes back and the menu says the disk is missing.
TEST_F(DisksMenu, ASlotWhoseDiskIsGoneSaysSo)
{
    ASSERT_EQ(mkdir((dir / "disks").c_str(), 0777), 0);
    MakeDisk("disks/gone.dsk", "GONE");
    std::string save = Presses({"SELECT", "UP", "UP", "UP", "A"}, 60);
    ASSERT_EQ(Run("--dsk1 disks/gone.dsk --frames " + std::to_string(next + 80) + save), 0) << errors;
    ASSERT_EQ(unlink((dir / "disks/gone.dsk").c_str()), 0);
    std::string load = Presses({"SELECT", "UP", "UP", "UP", "UP", "A"}, 60);
    long shown = next + 70;  // after "File loaded !"
    ASSERT_EQ(Run("--frames " + std::to_string(shown + 5) + load + " --screen " + std::to_string(shown) +
                  ":missing.png"),
              0)
        << errors;
    ExpectScreen("missing.png", "disks_menu_slot_disk_missing");
    EXPECT_NE(errors.find("DSK1 disks/gone.dsk is no longer there"), std::string::npos) << errors;
}

}  // namespace
