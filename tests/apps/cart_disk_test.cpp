// zembra-cart disk: new, dir, add and extract, on an image made here by
// hand and on images the tool makes.
#include "cart_fixture.h"

namespace {

// A 360-sector disk "HANDMADE" with one DIS/FIX 10 file "NOTES" of one
// sector (three records) at sector 40, its descriptor at sector 5: every
// byte put where the format says.
Bytes HandmadeDisk()
{
    Bytes disk(360 * 256, 0);
    std::string name = "HANDMADE  ";
    std::copy(name.begin(), name.end(), disk.begin());
    disk[10] = 0x01;
    disk[11] = 0x68;
    disk[12] = 9;
    disk[13] = 'D';
    disk[14] = 'S';
    disk[15] = 'K';
    disk[16] = ' ';
    disk[17] = 40;
    disk[18] = 1;
    disk[19] = 1;
    disk[56] = 0x23;      // sectors 0, 1, 5
    disk[56 + 5] = 0x01;  // sector 40
    disk[256 + 1] = 5;
    uint8_t* fdr = disk.data() + 5 * 256;
    std::string file = "NOTES     ";
    std::copy(file.begin(), file.end(), fdr);
    fdr[13] = 25;
    fdr[15] = 1;
    fdr[16] = 30;
    fdr[17] = 10;
    fdr[18] = 3;
    fdr[28] = 40;
    uint8_t* data = disk.data() + 40 * 256;
    std::string records = "FIRST     SECOND    THIRD     ";
    std::copy(records.begin(), records.end(), data);
    return disk;
}

TEST_F(CartTool, ListsAndExtractsADiskMadeByHand)
{
    Write("hand.dsk", HandmadeDisk());
    sToolRun dir = Run({"disk", "dir", "hand.dsk"});
    ASSERT_EQ(dir.status, 0) << dir.err;
    EXPECT_EQ(dir.out, "HANDMADE    360 sectors, 4 used, 356 free\n"
                       "NOTES          2  DIS/FIX 10\n");
    sToolRun raw = Run({"disk", "extract", "hand.dsk", "NOTES", "--raw", "-o", "notes.txt"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(Text(ReadBytes("notes.txt")), "FIRST     SECOND    THIRD     ");
    ASSERT_EQ(Run({"disk", "extract", "hand.dsk", "NOTES", "-o", "notes.tfi"}).status, 0);
    Bytes tifiles = ReadBytes("notes.tfi");
    ASSERT_EQ(tifiles.size(), 128u + 256u);
    EXPECT_EQ(Text(Slice(tifiles, 0, 8)), "\x07TIFILES");
    EXPECT_EQ(Slice(tifiles, 8, 8), (Bytes{0, 1, 0, 25, 30, 10, 3, 0}));
    EXPECT_EQ(Text(Slice(tifiles, 128, 30)), "FIRST     SECOND    THIRD     ");
}

TEST_F(CartTool, AddsHostFilesAndGivesThemBack)
{
    ASSERT_EQ(Run({"disk", "new", "work.dsk", "--sectors", "720", "--name", "WORK"}).status, 0);
    Write("prog.bin", Dump(1000, 3));
    Write("lines.txt", Bytes{'a', 'b', '\n', 'c', '\n'});
    ASSERT_EQ(Run({"disk", "add", "work.dsk", "prog.bin", "--type", "PROGRAM"}).status, 0);
    ASSERT_EQ(Run({"disk", "add", "work.dsk", "lines.txt", "--type", "DIS/VAR 80", "--name", "TEXT"}).status, 0);
    Write("hand.dsk", HandmadeDisk());
    ASSERT_EQ(Run({"disk", "extract", "hand.dsk", "NOTES", "-o", "notes.tfi"}).status, 0);
    ASSERT_EQ(Run({"disk", "add", "work.dsk", "notes.tfi"}).status, 0);
    sToolRun dir = Run({"disk", "dir", "work.dsk"});
    EXPECT_EQ(dir.out, "WORK        720 sectors, 11 used, 709 free\n"
                       "NOTES          2  DIS/FIX 10\n"
                       "PROG           5  PROGRAM\n"
                       "TEXT           2  DIS/VAR 80\n");
    ASSERT_EQ(Run({"disk", "extract", "work.dsk", "PROG", "--raw", "-o", "back.bin"}).status, 0);
    EXPECT_EQ(ReadBytes("back.bin"), Dump(1000, 3));
    ASSERT_EQ(Run({"disk", "extract", "work.dsk", "TEXT", "--raw", "-o", "back.txt"}).status, 0);
    EXPECT_EQ(ReadBytes("back.txt"), (Bytes{'a', 'b', '\n', 'c', '\n'}));
}

struct sDiskMistake {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
};

class CartDiskMistake : public CartTool, public ::testing::WithParamInterface<sDiskMistake> {};

TEST_P(CartDiskMistake, IsNamedAndWritesNothing)
{
    Write("hand.dsk", HandmadeDisk());
    Write("short.dsk", Bytes(1000, 0));
    Write("raw.bin", Bytes(10, 1));
    sToolRun run = Run(GetParam().args);
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes("hand.dsk"), HandmadeDisk());
}

INSTANTIATE_TEST_SUITE_P(Disk, CartDiskMistake, ::testing::Values(
    sDiskMistake{"NoCommand", {"disk"}, 2, "needs a command"},
    sDiskMistake{"BadSize", {"disk", "new", "x.dsk", "--sectors", "100"}, 2, "360 to 1600"},
    sDiskMistake{"TrackDump", {"disk", "dir", "short.dsk"}, 1, "no whole number"},
    sDiskMistake{"Missing", {"disk", "dir", "none.dsk"}, 1, "none.dsk"},
    sDiskMistake{"RawWithoutType", {"disk", "add", "hand.dsk", "raw.bin"}, 2, "give its --type"},
    sDiskMistake{"BadType", {"disk", "add", "hand.dsk", "raw.bin", "--type", "DIS/VAR 300"}, 2, "a type is"},
    sDiskMistake{"BadName", {"disk", "add", "hand.dsk", "raw.bin", "--type", "PROGRAM", "--name", "A.B"}, 2,
                 "no period"},
    sDiskMistake{"NoSuchFile", {"disk", "extract", "hand.dsk", "OTHER", "-o", "x"}, 1, "no such file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
