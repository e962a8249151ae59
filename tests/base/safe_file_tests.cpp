#include "base/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/scratch_dir.h"

namespace {

class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.Ready()); }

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

TEST_F(SafeFileTest, CommitReplacesTheTargetAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(WriteBytes("save.dat", Text("old")));
    EXPECT_TRUE(Write("save.dat", "new contents"));
    EXPECT_EQ(ReadBytes("save.dat"), Text("new contents"));
    EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"save.dat"});

    EXPECT_TRUE(Write((dir / "fresh.dat").c_str(), "x"));
    EXPECT_EQ(ReadBytes("fresh.dat"), Text("x"));
}

TEST_F(SafeFileTest, AnUncommittedFileIsDiscarded)
{
    ASSERT_TRUE(WriteBytes("save.dat", Text("old")));
    {
        cSafeFile out;
        ASSERT_TRUE(out.Open("save.dat"));
        fputs("half written", out.File());
        EXPECT_EQ(ListDirectory(".").size(), 2u);
    }
    cSafeFile discarded;
    ASSERT_TRUE(discarded.Open("save.dat"));
    discarded.Discard();
    EXPECT_FALSE(discarded.IsOpen());
    EXPECT_FALSE(discarded.Commit());

    EXPECT_EQ(ReadBytes("save.dat"), Text("old"));
    EXPECT_EQ(ListDirectory("."), std::vector<std::string>{"save.dat"});
}

TEST_F(SafeFileTest, AFailedWriteKeepsThePreviousFile)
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
}

TEST_F(SafeFileTest, OpenFailsWithoutADirectory)
{
    cSafeFile out;
    EXPECT_FALSE(out.Open("missing/save.dat"));
    EXPECT_FALSE(out.Open(""));
    EXPECT_FALSE(out.Open(nullptr));
    EXPECT_EQ(out.File(), nullptr);
}

TEST_F(SafeFileTest, PermissionsOfTheTargetCarryOver)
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

}  // namespace
