#include "base/safe_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "support/scratch_dir.h"

namespace {

// Every case runs twice: with unnamed temporary files, as on the usual
// Linux file systems, and with named ones, as where O_TMPFILE is missing.
class SafeFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ready());
        cSafeFile::UseNamedTemporaries(Named());
    }
    void TearDown() override { cSafeFile::UseNamedTemporaries(false); }
    bool Named() const { return GetParam(); }

    bool Write(const char* target, const std::string& text)
    {
        cSafeFile out;
        if (!out.Open(target))
            return false;
        fputs(text.c_str(), out.File());
        return out.Commit();
    }

    cScratchDir dir;
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_P(SafeFileTest, CommitReplacesTheTargetAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(WriteBytes("save.dat", Text("old")));
    EXPECT_TRUE(Write("save.dat", "new contents"));
    EXPECT_EQ(ReadBytes("save.dat"), Text("new contents"));
    EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"save.dat"});

    EXPECT_TRUE(Write((dir / "fresh.dat").c_str(), "x"));
    EXPECT_EQ(ReadBytes("fresh.dat"), Text("x"));
}

TEST_P(SafeFileTest, AnUncommittedFileIsDiscarded)
{
    ASSERT_TRUE(WriteBytes("save.dat", Text("old")));
    {
        cSafeFile out;
        ASSERT_TRUE(out.Open("save.dat"));
        fputs("half written", out.File());
        // An unnamed file shows nowhere while it is written.
        EXPECT_EQ(ListDirectory(".").size(), Named() ? 2u : 1u);
    }
    cSafeFile discarded;
    ASSERT_TRUE(discarded.Open("save.dat"));
    discarded.Discard();
    EXPECT_FALSE(discarded.IsOpen());
    EXPECT_FALSE(discarded.Commit());

    EXPECT_EQ(ReadBytes("save.dat"), Text("old"));
    EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"save.dat"});
}

TEST_P(SafeFileTest, AFailedWriteKeepsThePreviousFile)
{
    ASSERT_TRUE(WriteBytes("save.dat", Text("old")));
    {
        cFileSizeLimit full(100);
        cSafeFile out;
        ASSERT_TRUE(out.Open("save.dat"));
        for (int i = 0; i < 1000; ++i)
            fputs("0123456789", out.File());
        EXPECT_FALSE(out.Commit());
    }
    EXPECT_EQ(ReadBytes("save.dat"), Text("old"));
    EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"save.dat"});

    // A directory where the file should be: the rename fails, nothing stays.
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_FALSE(Write("folder", "x"));
    EXPECT_EQ(ListDirectory(".").size(), 2u);
}

TEST_P(SafeFileTest, OpenFailsWithoutADirectory)
{
    cSafeFile out;
    EXPECT_FALSE(out.Open("missing/save.dat"));
    EXPECT_FALSE(out.Open(""));
    EXPECT_FALSE(out.Open(nullptr));
    EXPECT_EQ(out.File(), nullptr);
}

TEST_P(SafeFileTest, PermissionsOfTheTargetCarryOver)
{
    mode_t oldMask = umask(022);
    EXPECT_TRUE(Write("new.dat", "a"));
    ASSERT_TRUE(WriteBytes("kept.dat", Text("a")));
    chmod("kept.dat", 0640);
    EXPECT_TRUE(Write("kept.dat", "b"));
    umask(oldMask);

    struct stat status;
    ASSERT_EQ(stat("new.dat", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    ASSERT_EQ(stat("kept.dat", &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Left-over temporary files of the target go with its next write; those of
// other files, files that only look alike and a live writer's stay.
TEST_P(SafeFileTest, StaleTemporariesOfTheTargetAreRemoved)
{
    const std::vector<std::string> kept = {"other.dat.tmp-123456", "save.dat.tmp-12", "save.dat.tmp-1234567",
                                           "save.dat.bak"};
    for (const std::string& name : kept)
        ASSERT_TRUE(WriteBytes(name, Text("x")));
    ASSERT_TRUE(WriteBytes("save.dat.tmp-000001", Text("stale")));
    ASSERT_TRUE(WriteBytes("save.dat.tmp-999999", Text("held")));
    int held = open("save.dat.tmp-999999", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    EXPECT_TRUE(Write("save.dat", "new"));
    close(held);
    EXPECT_FALSE(FileExists("save.dat.tmp-000001"));
    EXPECT_TRUE(FileExists("save.dat.tmp-999999"));
    for (const std::string& name : kept)
        EXPECT_TRUE(FileExists(name)) << name;
    EXPECT_EQ(ReadBytes("save.dat"), Text("new"));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SafeFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

// A writer killed at any point of a large write leaves the old file or the
// complete new one, and no temporary file once the target is written again.
class SafeFileKillTest : public SafeFileTest {
protected:
    static constexpr int kChunks = 8;
    static constexpr size_t kChunkSize = 256 * 1024;

    SafeFileKillTest() : target(dir / "save.dat"), old(Text("the previous save")), chunk(kChunkSize)
    {
        for (size_t i = 0; i < kChunkSize; ++i)
            chunk[i] = uint8_t(i * 131 + i / 251);
        for (int k = 0; k < kChunks; ++k)
            whole.insert(whole.end(), chunk.begin(), chunk.end());
    }

    // A child that writes the new file; with pipes it reports every chunk
    // and waits for a word before going on.
    pid_t StartWriter(int report = -1, int resume = -1)
    {
        pid_t pid = fork();
        if (pid != 0)
            return pid;
        cSafeFile out;
        if (!out.Open(target.c_str()))
            _exit(2);
        for (int k = 0; k < kChunks; ++k) {
            fwrite(chunk.data(), 1, chunk.size(), out.File());
            char c = 'k';
            if (report >= 0 && (write(report, &c, 1) != 1 || read(resume, &c, 1) != 1))
                _exit(3);
        }
        _exit(out.Commit() ? 0 : 1);
    }

    static void Kill(pid_t pid)
    {
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
    }

    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> names = ListDirectory(dir.Path());
        names.erase(std::remove(names.begin(), names.end(), "save.dat"), names.end());
        return names;
    }

    // What the target's next write finds and leaves.
    void CheckCleanedUp()
    {
        cSafeFile next;
        ASSERT_TRUE(next.Open(target.c_str()));
        next.Discard();
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    }

    std::string target;
    Bytes old, chunk, whole;
};

TEST_P(SafeFileKillTest, AKilledWriterLeavesTheOldFileOrTheNewOne)
{
    // Killed between chunks: the old file; an unnamed temporary file dies
    // with its writer, a named one goes with the next write.
    for (int k = 0; k < kChunks; ++k) {
        ASSERT_TRUE(WriteBytes(target, old));
        int report[2], resume[2];
        ASSERT_EQ(pipe(report), 0);
        ASSERT_EQ(pipe(resume), 0);
        pid_t pid = StartWriter(report[1], resume[0]);
        ASSERT_GT(pid, 0);
        char c;
        for (int seen = 0; seen <= k; ++seen) {
            ASSERT_EQ(read(report[0], &c, 1), 1);
            if (seen < k) {
                ASSERT_EQ(write(resume[1], &c, 1), 1);
            }
        }
        Kill(pid);
        for (int fd : {report[0], report[1], resume[0], resume[1]})
            close(fd);
        EXPECT_EQ(ReadBytes(target), old) << "killed after chunk " << k;
        EXPECT_EQ(Temporaries().size(), Named() ? 1u : 0u) << "killed after chunk " << k;
        CheckCleanedUp();
    }

    // Killed at moments spread over a whole write, its commit included.
    ASSERT_TRUE(WriteBytes(target, old));
    auto start = std::chrono::steady_clock::now();
    pid_t pid = StartWriter();
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(ReadBytes(target), whole);

    constexpr int kMoments = 12;
    for (int m = 0; m < kMoments; ++m) {
        ASSERT_TRUE(WriteBytes(target, old));
        pid = StartWriter();
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(duration * m / (kMoments - 1));
        Kill(pid);
        Bytes found = ReadBytes(target);
        EXPECT_TRUE(found == old || found == whole) << "moment " << m << ": " << found.size() << " bytes";
        CheckCleanedUp();
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SafeFileKillTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Named" : "Unnamed"; });

}  // namespace
