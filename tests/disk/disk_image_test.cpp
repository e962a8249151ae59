// The disk image model: what it refuses, the bytes of each sector kind it
// writes, allocation and cluster chains, a full disk, the index order, and
// broken descriptors that must give a file error and nothing worse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "disk/disk_image.h"
#include "disk/disk_records.h"
#include "disk/tifiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The check is EXPECT and not ASSERT because ASSERT returns without a value, which a function that
// returns a disk cannot do. A failed format is reported and the test goes on.
cDiskImage Blank(int sectors = 360, const char* name = "TESTDISK")
{
    cDiskImage disk;
    std::string why;
    EXPECT_TRUE(disk.Format(sectors, name, &why)) << why;
    return disk;
}

// A program file of `sectors` sectors, each byte telling its sector.
sDiskFile Program(const std::string& name, int sectors, Bytes* data)
{
    // The caller passes `file` and the filled buffer on together. The fill is sector number plus
    // one, so sector 0 holds 1 and sector 2 holds 3. It wraps at 256, so in a 300-sector file the
    // values repeat.
    sDiskFile file;
    file.name = name;
    file.flags = kFileProgram;
    file.sectors = uint16_t(sectors);
    data->assign(size_t(sectors) * kDiskSectorSize, 0);
    for (size_t i = 0; i < data->size(); ++i)
        (*data)[i] = uint8_t(i / kDiskSectorSize + 1);
    return file;
}

// There is no range check: `n` has to lie below the disk's sector count.
const uint8_t* SectorOf(const cDiskImage& disk, int n)
{
    return disk.Bytes().data() + size_t(n) * kDiskSectorSize;
}

struct sRefusal {
    const char* name;
    size_t size;
    bool mark;        // "DSK" in sector 0
    int total;        // the volume block's count
    const char* why;  // a piece of the reason
};

class DiskRefusal : public ::testing::TestWithParam<sRefusal> {};

TEST_P(DiskRefusal, IsRefusedWithItsReasonAndLeavesTheDiskAsItWas)
{
    const sRefusal& c = GetParam();
    Bytes dump(c.size, 0);
    // The size guards let the empty case through without writing past the buffer. The count goes
    // in high byte first: 720 is >02D0, so byte 10 gets 2 and byte 11 gets >D0.
    if (dump.size() >= 16 && c.mark)
        std::memcpy(dump.data() + 13, "DSK", 3);
    if (dump.size() >= 12) {
        dump[10] = uint8_t(c.total >> 8);
        dump[11] = uint8_t(c.total);
    }
    // The disk already holds a named volume, so a Load that changed it before refusing would show
    // up in the name.
    cDiskImage disk = Blank(360, "KEPT");
    std::string why;
    EXPECT_FALSE(disk.Load(dump, &why));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(disk.VolumeName(), "KEPT");
}

// Each case breaks one rule and keeps the others where it can, so that the reason is the one
// expected. 260240 bytes are 1016 sectors and 144 bytes over. TooSmall and TooLarge carry a count
// that agrees with their size, so only the size can be refused.
INSTANTIATE_TEST_SUITE_P(Images, DiskRefusal, ::testing::Values(
    sRefusal{"TrackDump", 260240, true, 360, "no whole number"},
    sRefusal{"Empty", 0, false, 0, "0 sectors"},
    sRefusal{"TooSmall", 180 * 256, true, 180, "180 sectors"},
    sRefusal{"TooLarge", 2880 * 256, true, 2880, "2880 sectors"},
    sRefusal{"NoVolumeBlock", 360 * 256, false, 360, "no \"DSK\""},
    sRefusal{"CountPastTheImage", 360 * 256, true, 720, "says 720 sectors"},
    sRefusal{"CountTooSmall", 360 * 256, true, 20, "says 20 sectors"}),
    [](const auto& info) { return std::string(info.param.name); });

// The bitmap runs from byte 56 to byte 255 of sector 0: 200 bytes of 8 bits give 1600 sectors at
// most. A blank disk has two sectors in use, the volume block and the index.
TEST(DiskImage, TakesEverySizeFromSingleSidedToTheBitmapsEnd)
{
    for (int sectors : {360, 720, 1440, 1600}) {
        cDiskImage made = Blank(sectors);
        cDiskImage disk;
        std::string why;
        ASSERT_TRUE(disk.Load(made.Bytes(), &why)) << sectors << ": " << why;
        EXPECT_EQ(disk.SectorCount(), sectors);
        EXPECT_EQ(disk.FreeSectors(), sectors - 2);
    }
}

// Each field where the format puts it.
TEST(DiskImage, WritesTheVolumeBlockDescriptorAndIndexBytesTheFormatGives)
{
    cDiskImage disk = Blank(720, "MYDISK");
    Bytes data;
    sDiskFile file = Program("HELLO", 3, &data);
    file.eofOffset = 0x20;
    ASSERT_EQ(disk.WriteFile(file, data), kDiskOk);

    const uint8_t* vib = SectorOf(disk, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vib), 10), "MYDISK    ");
    EXPECT_EQ(vib[10], 0x02);  // 720 = >02D0
    EXPECT_EQ(vib[11], 0xD0);
    EXPECT_EQ(vib[12], 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(vib + 13), 3), "DSK");
    EXPECT_EQ(vib[16], ' ');
    EXPECT_EQ(vib[17], 40);
    EXPECT_EQ(vib[18], 2);
    EXPECT_EQ(vib[19], 1);
    // Sectors 0, 1, the descriptor at 2 and the data at 34-36.
    EXPECT_EQ(vib[56], 0x07);
    // Bits count from the low end: sector 34 is byte 34 / 8 = 4, bit 34 % 8 = 2. Three sectors
    // from there give 4 + 8 + 16 = >1C.
    EXPECT_EQ(vib[56 + 4], 0x1C);  // sectors 34, 35, 36 are bits 2-4 of byte 4
    EXPECT_EQ(vib[56 + 720 / 8], 0xFF) << "bits past the disk's end are used";

    const uint8_t* index = SectorOf(disk, 1);
    // An index entry is the descriptor's sector number in two bytes, high byte first. The zero
    // entry after it ends the list.
    EXPECT_EQ(index[0], 0x00);
    EXPECT_EQ(index[1], 0x02);
    EXPECT_EQ(index[2] | index[3], 0);

    const uint8_t* fdr = SectorOf(disk, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fdr), 10), "HELLO     ");
    EXPECT_EQ(fdr[12], kFileProgram);
    EXPECT_EQ(fdr[14], 0);
    EXPECT_EQ(fdr[15], 3);
    EXPECT_EQ(fdr[16], 0x20);
    // One cluster: start 34 (>022), last file sector 2: >22 >20 >00.
    EXPECT_EQ(fdr[28], 0x22);
    // Three bytes hold two 12-bit numbers. The middle byte is shared: its low half is the top of
    // the start sector, its high half the bottom of the last file sector.
    EXPECT_EQ(fdr[29], 0x20);
    EXPECT_EQ(fdr[30], 0x00);
    EXPECT_EQ(fdr[31] | fdr[32] | fdr[33], 0);
    EXPECT_EQ(SectorOf(disk, 34)[0], 1);
    EXPECT_EQ(SectorOf(disk, 36)[255], 3);
}

TEST(DiskImage, KeepsTheIndexInNameOrder)
{
    cDiskImage disk = Blank();
    Bytes data;
    for (const char* name : {"ZED", "ALPHA", "MID", "BETA"})
        ASSERT_EQ(disk.WriteFile(Program(name, 1, &data), data), kDiskOk);
    std::vector<std::string> names;
    for (const sDiskFile& file : disk.Files())
        names.push_back(file.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ALPHA", "BETA", "MID", "ZED"}));
    ASSERT_EQ(disk.DeleteFile("BETA"), kDiskOk);
    // The new name sorts before the others, so the entry has to move from last place to first;
    // changing the name in the descriptor alone would leave the index out of order.
    ASSERT_EQ(disk.RenameFile("ZED", "AAA"), kDiskOk);
    names.clear();
    for (const sDiskFile& file : disk.Files())
        names.push_back(file.name);
    EXPECT_EQ(names, (std::vector<std::string>{"AAA", "ALPHA", "MID"}));
}

// A file written into the hole a deleted one left, and past it: two
// clusters, read back whole.
TEST(DiskImage, ChainsAFileOverTheHolesOfTheDisk)
{
    cDiskImage disk = Blank();
    Bytes a, b, c;
    // A gets descriptor 2 and data 34-35, B gets descriptor 3 and data 36-37. Deleting A frees 2,
    // 34 and 35, so C's five sectors go to 34-35 and then 38-40.
    ASSERT_EQ(disk.WriteFile(Program("A", 2, &a), a), kDiskOk);
    ASSERT_EQ(disk.WriteFile(Program("B", 2, &b), b), kDiskOk);
    ASSERT_EQ(disk.DeleteFile("A"), kDiskOk);
    ASSERT_EQ(disk.WriteFile(Program("C", 5, &c), c), kDiskOk);
    sDiskFile file;
    Bytes back;
    ASSERT_EQ(disk.ReadFile("C", &file, &back), kDiskOk);
    EXPECT_EQ(back, c);
    int fdr = SectorOf(disk, 1)[3];  // C is the second entry, in the descriptor A left
    const uint8_t* d = SectorOf(disk, fdr);
    EXPECT_EQ(d[28] | (d[29] & 15) << 8, 34);   // the hole: 34-35, file sectors 0-1
    EXPECT_EQ(d[29] >> 4 | d[30] << 4, 1);
    EXPECT_EQ(d[31] | (d[32] & 15) << 8, 38);   // after B: 38-40, up to file sector 4
    // The second number counts from the start of the file, not of the cluster: this cluster has
    // three sectors, yet it stores 4, because file sectors 0-1 came before.
    EXPECT_EQ(d[32] >> 4 | d[33] << 4, 4);
}

TEST(DiskImage, AFullDiskRefusesTheFileAndKeepsWhatItHad)
{
    cDiskImage disk = Blank();
    Bytes big, more;
    ASSERT_EQ(disk.WriteFile(Program("BIG", 300, &big), big), kDiskOk);
    // Comparing the whole image shows that a refused write leaves no trace in the bitmap, the
    // index or the data. MORE needs 101 sectors with its descriptor, and 57 are free.
    Bytes before = disk.Bytes();
    EXPECT_EQ(disk.WriteFile(Program("MORE", 100, &more), more), kDiskNoSpace);
    EXPECT_EQ(disk.Bytes(), before);
    // What is left fits exactly: 360 - 2 - 301 - 1 descriptor.
    EXPECT_EQ(disk.WriteFile(Program("REST", 56, &more), more), kDiskOk);
    // Only 326 sectors lie from 34 upwards, and the two files hold 356 of data, so 30 of them have
    // to come from the sectors below 34 once the upper ones run out.
    EXPECT_EQ(disk.FreeSectors(), 0);
    // A file without data still needs a sector for its descriptor, and none is left.
    EXPECT_EQ(disk.WriteFile(Program("ONE", 0, &more), more), kDiskNoSpace);
}

TEST(DiskImage, RefusesWritesToAProtectedDiskOrFile)
{
    cDiskImage disk = Blank();
    Bytes data;
    ASSERT_EQ(disk.WriteFile(Program("A", 1, &data), data), kDiskOk);
    disk.SetProtected(true);
    EXPECT_EQ(SectorOf(disk, 0)[16], 'P');
    EXPECT_EQ(disk.WriteFile(Program("B", 1, &data), data), kDiskProtected);
    EXPECT_EQ(disk.DeleteFile("A"), kDiskProtected);
    // The disk is still protected here, so the name has to be checked before the protection for
    // this result to come out.
    EXPECT_EQ(disk.WriteFile(Program("bad.name", 1, &data), data), kDiskBadName);
}

// Descriptors made by hand: each gives a file error, reads nothing outside
// the image and never loops.
struct sBadChain {
    const char* name;
    uint16_t sectors;
    Bytes chain;
};

class DiskBadChain : public ::testing::TestWithParam<sBadChain> {};

TEST_P(DiskBadChain, GivesAFileError)
{
    cDiskImage disk = Blank();
    // The descriptor is written as a raw sector, since WriteFile would build a sound chain. Bytes
    // after the copied chain stay zero, which ends it.
    Bytes sector(kDiskSectorSize, 0);
    std::memcpy(sector.data(), "BROKEN    ", 10);
    sector[12] = kFileProgram;
    sector[14] = uint8_t(GetParam().sectors >> 8);
    sector[15] = uint8_t(GetParam().sectors);
    std::copy(GetParam().chain.begin(), GetParam().chain.end(), sector.begin() + 28);
    ASSERT_TRUE(disk.WriteSector(2, sector.data()));
    Bytes index(kDiskSectorSize, 0);
    index[1] = 2;
    ASSERT_TRUE(disk.WriteSector(1, index.data()));
    sDiskFile file;
    Bytes data;
    EXPECT_EQ(disk.ReadFile("BROKEN", &file, &data), kDiskFileError);
    EXPECT_TRUE(disk.Files().empty());
    // Deleting has to work from the index entry even though the chain cannot be followed and
    // Files() leaves the file out.
    EXPECT_EQ(disk.DeleteFile("BROKEN"), kDiskOk) << "a broken file can still go";
}

// The bytes decode as in the descriptor test: >67 >11 >00 is start >167 = 359 and last file sector
// 1. In Loop the count and the offsets agree, so only the repeated sectors give it away. In the
// last case >F9F = 3999 fits the count of 4000, which leaves the disk's size as the limit.
INSTANTIATE_TEST_SUITE_P(Descriptors, DiskBadChain, ::testing::Values(
    sBadChain{"PastTheDisk", 2, {0x67, 0x11, 0x00}},            // 359, 360
    sBadChain{"FarPastTheDisk", 1, {0xFF, 0x0F, 0x00}},         // sector 4095
    sBadChain{"IntoTheVolumeBlock", 1, {0x00, 0x00, 0x00}},     // sector 0
    sBadChain{"Loop", 4, {0x22, 0x10, 0x00, 0x22, 0x30, 0x00}}, // 34-35, then 34-35 again
    sBadChain{"ShorterThanTheCount", 5, {0x22, 0x10, 0x00}},
    sBadChain{"LongerThanTheCount", 1, {0x22, 0x30, 0x00}},
    sBadChain{"OffsetsGoingBack", 4, {0x22, 0x20, 0x00, 0x30, 0x10, 0x00}},
    sBadChain{"MoreSectorsThanTheDisk", 4000, {0x22, 0xF0, 0xF9}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskImage, FindsTheFilesOfAnIndexOutOfOrder)
{
    cDiskImage disk = Blank();
    Bytes data;
    ASSERT_EQ(disk.WriteFile(Program("AAA", 1, &data), data), kDiskOk);
    ASSERT_EQ(disk.WriteFile(Program("ZZZ", 1, &data), data), kDiskOk);
    Bytes index(SectorOf(disk, 1), SectorOf(disk, 1) + kDiskSectorSize);
    // Both high bytes are zero, so swapping the low ones swaps the entries and puts ZZZ first. A
    // search that relied on name order could miss a file here.
    std::swap(index[1], index[3]);
    ASSERT_TRUE(disk.WriteSector(1, index.data()));
    EXPECT_TRUE(disk.HasFile("AAA"));
    EXPECT_TRUE(disk.HasFile("ZZZ"));
}

TEST(DiskRecords, VariableRecordsFillSectorsAndReadBackInOrder)
{
    sDiskFile file;
    file.flags = kFileVariable;
    file.recordLength = 80;
    Bytes data;
    std::vector<Bytes> records;
    for (int i = 0; i < 10; ++i) {
        // The lengths are 0, 9, 18 and so on. The empty first record must read back as a record
        // and not as the end of the file.
        records.push_back(Bytes(size_t(i * 9), uint8_t('A' + i)));
        AppendVariableRecord(&file, &data, records.back().data(), int(records.back().size()));
    }
    EXPECT_EQ(file.sectors, file.level3Records);
    // The records hold 405 bytes in all, more than one sector of 256 can take, so the reader has
    // to cross a sector boundary.
    EXPECT_GE(file.sectors, 2);
    EXPECT_EQ(data[size_t(file.sectors - 1) * kDiskSectorSize + file.eofOffset], 0xFF);
    // The position carries over from call to call; a fresh one starts at the first record.
    sVariablePosition at;
    Bytes record;
    for (const Bytes& expected : records) {
        ASSERT_TRUE(ReadVariableRecord(file, data, &at, &record));
        EXPECT_EQ(record, expected);
    }
    EXPECT_FALSE(ReadVariableRecord(file, data, &at, &record));
}

TEST(DiskRecords, FixedRecordsSitAtTheirPlaceAndGrowTheFile)
{
    sDiskFile file;
    file.flags = kFileInternal;
    file.recordLength = 128;
    Bytes data, record(128, 0x55);
    // Two records of 128 fit a sector, so record 4 starts sector 2 and the file grows to five
    // records in three sectors. Records 0-3, never written, read back as zeros.
    WriteFixedRecord(&file, &data, 4, record.data(), 128);
    EXPECT_EQ(file.recordsPerSector, 2);
    EXPECT_EQ(file.level3Records, 5);
    EXPECT_EQ(file.sectors, 3);
    EXPECT_EQ(data[2 * 256], 0x55);
    Bytes back;
    ASSERT_TRUE(ReadFixedRecord(file, data, 0, &back));
    EXPECT_EQ(back, Bytes(128, 0));
    ASSERT_TRUE(ReadFixedRecord(file, data, 4, &back));
    EXPECT_EQ(back, record);
    EXPECT_FALSE(ReadFixedRecord(file, data, 5, &back));
}

TEST(Tifiles, CarriesTheDescriptorsFieldsBothWays)
{
    Bytes data;
    sDiskFile file;
    file.name = "LINES";
    std::string why;
    std::string text = "one\ntwo\nthree\n";
    ASSERT_TRUE(MakeFileFromBytes("DIS/VAR 80", Bytes(text.begin(), text.end()), &file, &data, &why)) << why;
    Bytes host = MakeTifiles(file, data);
    ASSERT_EQ(host.size(), 128u + 256u);
    EXPECT_EQ(std::string(host.begin(), host.begin() + 8), "\x07TIFILES");
    EXPECT_EQ(host[10], kFileVariable);
    EXPECT_EQ(host[13], 80);
    sDiskFile back;
    Bytes backData;
    ASSERT_TRUE(ReadTifiles(host, &back, &backData, &why)) << why;
    EXPECT_EQ(back.flags, file.flags);
    EXPECT_EQ(back.eofOffset, file.eofOffset);
    EXPECT_EQ(back.level3Records, file.level3Records);
    EXPECT_EQ(FileBytes(back, backData), Bytes(text.begin(), text.end()));
    // The 128-byte header is still whole, but only 72 of the 256 data bytes its sector count calls
    // for remain.
    host.resize(200);
    EXPECT_FALSE(ReadTifiles(host, &back, &backData, &why));
    EXPECT_FALSE(MakeFileFromBytes("DIS/VAR 0", Bytes(), &file, &data, &why));
    EXPECT_FALSE(MakeFileFromBytes("TEXT", Bytes(), &file, &data, &why));
}

}  // namespace
