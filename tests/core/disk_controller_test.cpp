// The disk controller card with programs of ours: the power-up, level 3
// file requests through a DSR link of the program's own (every error code
// among them), CALL FILES, and what lands in the image files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "core/disk_controller.h"
#include "disk/disk_file.h"
#include "disk/disk_records.h"
#include "disk/tifiles.h"
#include "disk_controller_rom.h"
#include "support/scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs a test program on an emulated console with a disk controller card attached, then checks
// what it left in video memory and in the disk images on the host. The fixture formats three
// images, puts them in drives 1 to 3 and loads the program's labels; a test steps the processor to
// DONE and finds error codes, counts and records through those labels. Tests outside the fixture
// build their own console for memory images, read-only or bad images and a writer killed part way.
// An image must exist before it is inserted, and a card pointer goes with the console it was
// attached to.
void MakeDisk(const std::string& path, const char* name, int freeLeft = -1, bool protect = false)
{
    cDiskImage disk;
    std::string why;
    ASSERT_TRUE(disk.Format(360, name, &why)) << why;
    if (freeLeft >= 0) {
        sDiskFile big;
        big.name = "BIG";
        big.flags = kFileProgram;
        // A file takes one sector for its descriptor besides its data. With 358 sectors free on a
        // new disk and freeLeft 1, BIG gets 358 - 1 - 1 = 356 data sectors, 357 with the
        // descriptor, and one stays free.
        big.sectors = uint16_t(disk.FreeSectors() - 1 - freeLeft);
        ASSERT_EQ(disk.WriteFile(big, Bytes(size_t(big.sectors) * 256, 0xE5)), kDiskOk);
    }
    // Set last, so that BIG goes onto a disk that still takes writes.
    disk.SetProtected(protect);
    ASSERT_TRUE(SaveDiskFile(path, disk, &why)) << why;
}

// Each test starts with new images and a console that has not run a step yet. The card pointer
// goes with the current console: a test that replaces the console must attach a card again before
// using it.
class DiskController : public ::testing::Test {
protected:
    // This is not done in a constructor because the ASSERT macros return from the function they
    // are in, which a constructor does not allow.
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ready());
        MakeDisk("work.dsk", "WORK");
        // One free sector is enough for a new file's descriptor but not for any data, which is
        // what steps 28 and 29 of the program run into.
        MakeDisk("full.dsk", "FULL", 1);
        MakeDisk("prot.dsk", "PROT", -1, true);
        console.reset(new cTI994A(MakeConsoleImage("disk_files")));
        card = AttachDiskController(console.get(), kDiskControllerRom, kDiskControllerRomSize);
        ASSERT_TRUE(card);
        std::string why;
        ASSERT_TRUE(card->Insert(1, "work.dsk", &why)) << why;
        ASSERT_TRUE(card->Insert(2, "full.dsk", &why)) << why;
        ASSERT_TRUE(card->Insert(3, "prot.dsk", &why)) << why;
        symbols = ReadTestSymbols("disk_files");
    }
    // Steps the processor until it reaches the label DONE. The step limit turns a program that
    // hangs into a failed assertion instead of an endless test. It goes on from wherever the
    // processor stands, so it also finishes a program restored from a memory image.
    void Run()
    {
        uint16_t done = symbols.at("DONE");
        for (int i = 0; i < 20000000 && console->GetCPU()->GetPC() != done; ++i)
            console->Step();
        ASSERT_EQ(console->GetCPU()->GetPC(), done);
    }
    // The mask keeps the address within the 16 KiB of video memory: 0x4000 reads byte 0.
    uint8_t Video(int address) const { return console->GetVDP()->vram[address & 0x3FFF]; }
    std::string VideoText(int address, int length) const
    {
        std::string text;
        for (int i = 0; i < length; ++i)
            text += char(Video(address + i));
        return text;
    }
    // Step n's error code (>FF: no card took it), count, status and record.
    std::vector<int> Result(int step) const
    {
        // The program keeps four bytes a step, so step 5 has its error code at RESULT + 20 and its
        // count at RESULT + 21.
        int at = symbols.at("RESULT") + 4 * step;
        return {Video(at), Video(at + 1), Video(at + 2), Video(at + 3)};
    }
    // Each step has 128 bytes of its own for the record it read, enough for the longest record
    // here, INT/FIX 128. Step 5's text starts at READS + 640.
    std::string Read(int step, int length) const
    {
        return VideoText(symbols.at("READS") + 128 * step, length);
    }

    // Declared before the console, so it is destroyed after it: the directory outlasts the machine
    // that has images from it in its drives.
    cScratchDir dir;
    std::unique_ptr<cTI994A> console;
    cDiskController* card = nullptr;
    std::map<std::string, uint16_t> symbols;
};

// One row of the expected results; the text is there only to name the step when its code differs.
struct sStep {
    int step;
    int error;  // the PAB's code; 0xFF no card took the name
    const char* what;
};

// The steps build on one another: a file written in one is read, deleted or found full in a later
// one. A new step in the program therefore shifts the numbers here and in the checks below.
TEST_F(DiskController, RunsEveryRequestOfTheProgramWithTisErrorCodes)
{
    Run();
    const sStep steps[] = {
        {0, 0, "OPEN DSK1.TEXT output DIS/VAR 80"}, {1, 0, "WRITE"}, {2, 0, "WRITE"}, {3, 0, "CLOSE"},
        {4, 0, "OPEN input"}, {5, 0, "READ"}, {6, 0, "READ through DSK.WORK.TEXT"}, {7, 5, "READ past the end"},
        {8, 0, "STATUS"}, {9, 0, "CLOSE"},
        {10, 0, "OPEN DSK1.REL update INT/FIX 128 relative"}, {11, 0, "WRITE record 3"},
        {12, 0, "WRITE record 0"}, {13, 0, "READ record 3"}, {14, 5, "READ record 7, past the end"},
        {15, 0, "CLOSE"}, {16, 0, "SAVE"}, {17, 0, "LOAD"}, {18, 4, "LOAD into too little room"},
        {19, 7, "OPEN input of a file not there"}, {20, 7, "READ of a file not open"},
        {21, 0xFF, "a name no file has"}, {22, 1, "OPEN output on a protected disk"},
        {23, 2, "OPEN of INT/FIX as DIS/VAR"}, {24, 0, "OPEN output"}, {25, 3, "READ of an output file"},
        {26, 3, "SCRATCH"}, {27, 0, "CLOSE"}, {28, 0, "OPEN on the full disk"}, {29, 4, "WRITE with no room"},
        {30, 0, "CLOSE"}, {31, 6, "DSK.OTHER, no such disk"}, {32, 0, "OPEN A"}, {33, 0, "OPEN B"},
        {34, 0, "OPEN C"}, {35, 4, "OPEN of a fourth file"}, {36, 0, "STATUS of a file not there"},
        {37, 0, "CLOSE A"}, {38, 0, "CLOSE B"}, {39, 0, "CLOSE C"}, {40, 0, "DELETE A"},
        {41, 7, "OPEN input of the deleted file"}, {42, 0, "OPEN DSK1. (the catalogue)"},
        {43, 0, "READ its record 0"}, {44, 0, "READ its record 1"}, {45, 0, "CLOSE"},
    };
    // EXPECT and not ASSERT, so that one wrong step does not hide the codes of the steps after it.
    for (const sStep& s : steps)
        EXPECT_EQ(Result(s.step)[0], s.error) << "step " << s.step << ": " << s.what;

    EXPECT_EQ(Result(5)[1], 5);
    EXPECT_EQ(Read(5, 5), "HELLO");
    EXPECT_EQ(Result(6)[1], 11);
    EXPECT_EQ(Read(6, 11), "SECOND LINE");
    EXPECT_EQ(Result(8)[2], 0x05) << "STATUS: variable, at the end";
    // Step 11 wrote record 3, so the next record in turn is 4.
    EXPECT_EQ(Result(11)[3], 4) << "the record number moves on";
    EXPECT_EQ(Result(13)[1], 128);
    EXPECT_EQ(Read(13, 12), "RECORD THREE");
    EXPECT_EQ(Result(36)[2], 0x80) << "STATUS: no such file";
    // The catalogue: the disk's name, 0, 360 sectors and the free ones as
    // TI numbers; then the first file, B: DIS/VAR (2), 1 sector, 80.
    EXPECT_EQ(Result(43)[1], 38);
    // A number is a length byte of 8 and eight bytes in base 100, the first being 0x40 plus the
    // power of 100. So 0x41, 3, 60 is 3 x 100 + 60 = 360. The comparison ends with that number.
    const Bytes disk = {4, 'W', 'O', 'R', 'K', 8, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x41, 3, 60, 0, 0, 0, 0, 0};
    int at = symbols.at("READS") + 128 * 43;
    for (size_t i = 0; i < disk.size(); ++i)
        EXPECT_EQ(Video(at + int(i)), disk[i]) << "record 0, byte " << i;
    // 0x40 stands for 100 to the power 0, so the one digit after it is the value itself: type 2,
    // size 1, record length 80. B comes first because step 40 deleted A.
    const Bytes first = {1, 'B', 8, 0x40, 2, 0, 0, 0, 0, 0, 0, 8, 0x40, 1, 0, 0, 0, 0, 0, 0, 8, 0x40, 80};
    at = symbols.at("READS") + 128 * 44;
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(Video(at + int(i)), first[i]) << "record 1, byte " << i;
    Bytes rom = ReadTestProgram("disk_files");
    // SAVE wrote the first 300 bytes of the program and LOAD brought them back to another place in
    // video memory, so they must equal the start of the program file.
    EXPECT_EQ(VideoText(symbols.at("LOADED"), 300), std::string(rom.begin(), rom.begin() + 300));
}

// The program notes the top of free video memory after the power-up and again after CALL FILES(2);
// both must agree with what the card's own function works out. From three files to one the top
// rises by 0x3BE3 - 0x37D7 = 1,036 bytes, 518 for each file given up.
TEST_F(DiskController, PowerUpReservesThreeFilesAndCallFilesChangesThat)
{
    Run();
    int after = symbols.at("AFTERPU");
    EXPECT_EQ(Video(after) << 8 | Video(after + 1), 0x37D7);
    EXPECT_EQ(cDiskController::TopOfFreeMemory(3), 0x37D7);
    int files = symbols.at("FILES2");
    EXPECT_EQ(Video(files), 0) << "CALL FILES(2) done";
    EXPECT_EQ(Video(files + 1) << 8 | Video(files + 2), cDiskController::TopOfFreeMemory(2));
    // The buffers start at the byte just above the top of free memory, 0x37D7 + 1.
    EXPECT_EQ(Video(0x37D8), 0xAA) << "the header of the buffers";
    EXPECT_EQ(cDiskController::TopOfFreeMemory(1), 0x3BE3);
}

// The subprograms: a sector read, a rename, a file's descriptor, protection.
TEST_F(DiskController, RunsTheLevelTwoSubprograms)
{
    Run();
    int results = symbols.at("L2RES");
    EXPECT_EQ(Video(results), 0) << "sector read";
    // The disk's name is padded to ten characters, then come 0x0168 = 360 sectors, 9 sectors a
    // track and DSK. The literal is split because D is a hex digit and would be taken into the
    // escape before it.
    EXPECT_EQ(VideoText(symbols.at("SECTOR"), 16), std::string("WORK      \x01\x68\x09" "DSK", 16));
    EXPECT_EQ(Video(results + 1), 0) << "rename";
    EXPECT_EQ(Video(results + 2), 0) << "file input of the descriptor";
    // The block: buffer, sectors, status, records per sector, end of file,
    // record length, records.
    EXPECT_EQ(Video(results + 5) << 8 | Video(results + 6), 2) << "PROG's sectors";
    EXPECT_EQ(Video(results + 7), kFileProgram);
    // PROG's 300 bytes fill one sector and 300 - 256 = 44 bytes of a second.
    EXPECT_EQ(Video(results + 9), 300 % 256) << "the bytes in its last sector";
    EXPECT_EQ(Video(results + 13), 0) << "protect";
    cDiskImage disk;
    std::string why;
    // The image is read back from the host, so the rename and the protection must have reached the
    // file and not just the card's copy.
    ASSERT_TRUE(LoadDiskFile("work.dsk", &disk, &why)) << why;
    EXPECT_TRUE(disk.HasFile("RELATIVE"));
    EXPECT_FALSE(disk.HasFile("REL"));
    // The disk itself is not protected; the refusal comes from PROG's own protection, set by the
    // program.
    EXPECT_EQ(disk.DeleteFile("PROG"), kDiskProtected);
}

// What the program wrote is in the image file when its files are closed.
TEST_F(DiskController, LeavesTheFilesInTheImageOnTheHost)
{
    Run();
    cDiskImage disk;
    std::string why;
    ASSERT_TRUE(LoadDiskFile("work.dsk", &disk, &why)) << why;
    // The sizes count each file's descriptor, so an empty file shows 1 and PROG, with two data
    // sectors, 3. They add up to 11; the disk's own two sectors make 13, and 360 - 13 = 347.
    EXPECT_EQ(DiskCatalogue(disk), "WORK        360 sectors, 13 used, 347 free\n"
                                   "B              1  DIS/VAR 80\n"
                                   "C              1  DIS/VAR 80\n"
                                   "OUT            1  DIS/VAR 80\n"
                                   "PROG           3  PROGRAM  P\n"
                                   "RELATIVE       3  INT/FIX 128\n"
                                   "TEXT           2  DIS/VAR 80\n");
    sDiskFile file;
    Bytes data;
    ASSERT_EQ(disk.ReadFile("TEXT", &file, &data), kDiskOk);
    std::string text = "HELLO\nSECOND LINE\n";
    // Text records come out as lines, each record ending in a newline.
    EXPECT_EQ(FileBytes(file, data), Bytes(text.begin(), text.end()));
    ASSERT_EQ(disk.ReadFile("RELATIVE", &file, &data), kDiskOk);
    // The highest record written is 3, so the file holds records 0 to 3. At 128 bytes each, two
    // fit in a sector.
    EXPECT_EQ(file.level3Records, 4);
    EXPECT_EQ(file.recordsPerSector, 2);
    Bytes record;
    ASSERT_TRUE(ReadFixedRecord(file, data, 0, &record));
    EXPECT_EQ(std::string(record.begin(), record.begin() + 11), "RECORD ZERO");
    ASSERT_TRUE(ReadFixedRecord(file, data, 1, &record));
    // Record 1 was never written; it lies between records that were and reads as zeros.
    EXPECT_EQ(record, Bytes(128, 0));
    ASSERT_EQ(disk.ReadFile("PROG", &file, &data), kDiskOk);
    Bytes rom = ReadTestProgram("disk_files");
    EXPECT_EQ(FileBytes(file, data), Bytes(rom.begin(), rom.begin() + 300));
    cDiskImage full;
    ASSERT_TRUE(LoadDiskFile("full.dsk", &full, &why));
    EXPECT_TRUE(full.HasFile("FULL")) << "its descriptor took the last sector";
    // The write that failed in step 29 gave nothing back: the new file's descriptor keeps the
    // sector it took.
    EXPECT_EQ(full.FreeSectors(), 0);
}

// A memory image keeps the drives and the open file with its position: a
// new machine that loads it reads on from the record after the one read.
TEST_F(DiskController, AMemoryImageKeepsTheDisksAndTheOpenFilesPosition)
{
    uint16_t next = symbols.at("NEXT");
    // The program passes NEXT between steps, with the step's number in the byte at 0x831D. Both
    // must match, as NEXT alone is reached many times.
    auto at_step = [&](int step) {
        return console->GetCPU()->GetPC() == next && console->GetCPU()->Memory[0x831D] == step;
    };
    // Stops before step 6 reads, when step 5 has read the first of the two records.
    for (int i = 0; i < 20000000 && !at_step(6); ++i)
        console->Step();
    ASSERT_TRUE(at_step(6)) << "TEXT is open for input, one record read";
    ASSERT_TRUE(console->SaveImage("state.img")) << console->ImageError();

    console.reset(new cTI994A(MakeConsoleImage("disk_files")));
    // The old card pointer went with the old console. The new card has empty drives; the file
    // names checked below can come only from the memory image.
    card = AttachDiskController(console.get(), kDiskControllerRom, kDiskControllerRomSize);
    ASSERT_TRUE(console->LoadImage("state.img")) << console->ImageError();
    EXPECT_STREQ(console->ImageNote(), "");
    EXPECT_EQ(card->ImagePath(1), "work.dsk");
    EXPECT_EQ(card->ImagePath(3), "prot.dsk");
    EXPECT_EQ(card->OpenFileCount(), 1);
    Run();
    EXPECT_EQ(Result(6)[0], 0);
    // Had the position been lost, this read would have brought HELLO again.
    EXPECT_EQ(Read(6, 11), "SECOND LINE");

    // The disk gone: the image loads and says so, the drive stays empty.
    console.reset(new cTI994A(MakeConsoleImage("disk_files")));
    card = AttachDiskController(console.get(), kDiskControllerRom, kDiskControllerRomSize);
    ASSERT_EQ(rename("work.dsk", "moved.dsk"), 0);
    ASSERT_TRUE(console->LoadImage("state.img")) << console->ImageError();
    EXPECT_NE(std::string(console->ImageNote()).find("DSK1 work.dsk is no longer there"), std::string::npos)
        << console->ImageNote();
    EXPECT_FALSE(card->IsInserted(1));
    // TEXT was on the disk that is gone, so it is not open either.
    EXPECT_EQ(card->OpenFileCount(), 0);
}

// A state taken while the card's ROM is switched in (a program in its DSR
// link at the frame's end) loads when it is out, and the other way round:
// the ROM is in or out as it was when the state was taken.
TEST_F(DiskController, AMemoryImageLoadsWhetherTheCardIsSwitchedInOrNot)
{
    // A CRU base address is twice the number of its bit, so the card's first bit is at half its
    // base.
    constexpr int kCardBit = kDiskControllerCRU / 2;
    for (bool inWhenSaved : {true, false}) {
        console->WriteCRU(kCardBit, inWhenSaved);
        std::vector<uint8_t> image;
        ASSERT_TRUE(console->SaveImage(&image)) << console->ImageError();
        // The card is switched the other way before loading, so the check below can hold only if
        // loading switches it back.
        console->WriteCRU(kCardBit, !inWhenSaved);
        ASSERT_TRUE(console->LoadImage(image)) << inWhenSaved << ": " << console->ImageError();
        // 0xAA is the first byte of the card's ROM header, to be seen at 0x4000 only while the
        // card is switched in.
        EXPECT_EQ(console->GetCPU()->Memory[0x4000] == 0xAA, inWhenSaved) << inWhenSaved;
    }
}

// With no disk in and no file open the card adds nothing to an image: it is
// byte for byte the image of a console without the card.
TEST(DiskControllerFiles, AnIdleCardLeavesMemoryImagesAsTheyWere)
{
    cScratchDir dir;
    ASSERT_TRUE(dir.Ready());
    std::unique_ptr<cTI994A> plain(new cTI994A(MakeConsoleImage("disk_files")));
    std::unique_ptr<cTI994A> carded(new cTI994A(MakeConsoleImage("disk_files")));
    ASSERT_TRUE(AttachDiskController(carded.get(), kDiskControllerRom, kDiskControllerRomSize));
    ASSERT_TRUE(plain->SaveImage("plain.img"));
    ASSERT_TRUE(carded->SaveImage("carded.img"));
    EXPECT_EQ(ReadBytes("plain.img"), ReadBytes("carded.img"));
    // The reverse holds too: a console with the card takes an image saved without one.
    EXPECT_TRUE(carded->LoadImage("plain.img")) << carded->ImageError();
}

// An image the host will not let us write is a protected disk: error 1.
TEST(DiskControllerFiles, AReadOnlyImageIsWriteProtected)
{
    cScratchDir dir;
    ASSERT_TRUE(dir.Ready());
    MakeDisk("ro.dsk", "RO");
    ASSERT_EQ(chmod("ro.dsk", 0444), 0);
    // The superuser may write in spite of the file mode, and then the test would show nothing.
    if (access("ro.dsk", W_OK) == 0)
        GTEST_SKIP() << "this user may write any file";
    std::unique_ptr<cTI994A> console(new cTI994A(MakeConsoleImage("disk_files")));
    cDiskController* card = AttachDiskController(console.get(), kDiskControllerRom, kDiskControllerRomSize);
    std::string why;
    // Drive 3 is the one step 22 tries to write to. Inserting a read-only file succeeds; only
    // writing is refused.
    ASSERT_TRUE(card->Insert(3, "ro.dsk", &why)) << why;
    auto symbols = ReadTestSymbols("disk_files");
    for (int i = 0; i < 20000000 && console->GetCPU()->GetPC() != symbols.at("DONE"); ++i)
        console->Step();
    EXPECT_EQ(console->GetVDP()->vram[symbols.at("RESULT") + 4 * 22], 1);
}

// The drive is changed only once the new image has proved good: after the failed insert it still
// holds good.dsk, and the message names the file refused. Drive numbers end at 3, so 4 is refused
// even with a good image.
TEST(DiskControllerFiles, RefusesAnImageThatIsNoDiskAndKeepsTheDriveAsItWas)
{
    cScratchDir dir;
    ASSERT_TRUE(dir.Ready());
    MakeDisk("good.dsk", "GOOD");
    ASSERT_TRUE(WriteBytes("bad.dsk", Bytes(1000, 0)));
    std::unique_ptr<cTI994A> console(new cTI994A(MakeConsoleImage("disk_files")));
    cDiskController* card = AttachDiskController(console.get(), kDiskControllerRom, kDiskControllerRomSize);
    std::string why;
    ASSERT_TRUE(card->Insert(1, "good.dsk", &why));
    EXPECT_FALSE(card->Insert(1, "bad.dsk", &why));
    EXPECT_NE(why.find("bad.dsk"), std::string::npos) << why;
    EXPECT_EQ(card->ImagePath(1), "good.dsk");
    EXPECT_FALSE(card->Insert(4, "good.dsk", &why));
}

// A kill at any moment while the program writes leaves an image that
// loads whole, its bitmap agreeing with its files: the old image or a new
// one, never a torn one.
TEST(DiskControllerFiles, AKillWhileWritingLeavesTheOldImageOrTheNewOne)
{
    cScratchDir dir;
    ASSERT_TRUE(dir.Ready());
    MakeDisk("work.dsk", "WORK");
    MakeDisk("full.dsk", "FULL", 1);
    MakeDisk("prot.dsk", "PROT", -1, true);
    auto symbols = ReadTestSymbols("disk_files");
    // The images are not made anew for each delay, so each round also starts from whatever the
    // last kill left behind.
    for (int delay : {1, 2, 4, 7, 11, 16, 23, 30}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child runs the program over and over and has no way out except a failed insert,
            // so the kill finds it at work whatever the delay.
            for (;;) {
                std::unique_ptr<cTI994A> console(new cTI994A(MakeConsoleImage("disk_files")));
                cDiskController* card = AttachDiskController(console.get(), kDiskControllerRom, kDiskControllerRomSize);
                std::string why;
                if (!card->Insert(1, "work.dsk", &why) || !card->Insert(2, "full.dsk", &why) ||
                    !card->Insert(3, "prot.dsk", &why))
                    _exit(2);
                // _exit above skips the exit handlers and output buffers the child has copied from
                // the test process. An image that does not load ends the child there, and the
                // parent sees that it was not killed.
                while (console->GetCPU()->GetPC() != symbols.at("DONE"))
                    console->Step();
            }
        }
        usleep(useconds_t(delay) * 1000);
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting until the child is gone makes sure that nothing writes to the image while it is
        // checked.
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
        cDiskImage disk;
        std::string why;
        ASSERT_TRUE(LoadDiskFile("work.dsk", &disk, &why)) << "killed after " << delay << " ms: " << why;
        // Two sectors belong to the disk itself, and each file adds its data and a descriptor.
        // Used and free sectors must make 360 exactly; a bitmap older or newer than the files
        // would not add up.
        int used = 2;
        for (const sDiskFile& file : disk.Files())
            used += file.sectors + 1;
        EXPECT_EQ(used + disk.FreeSectors(), 360) << "killed after " << delay << " ms";
    }
}

}  // namespace
