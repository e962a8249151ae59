#include "base/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/scratch_dir.h"

namespace {

// What may stand at a path, and what reading it gives. A FIFO with no
// writer would hold an ordinary open for ever: the alarm ends a test that
// waits on one.
struct Kind {
    const char* name;
    int error;  // 0: opened and read
};

class RegularFile : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ready());
        ASSERT_TRUE(WriteBytes(dir / "file", Bytes{'o', 'k'}));
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
        ASSERT_EQ(mkdir((dir / "directory").c_str(), 0755), 0);
        ASSERT_EQ(symlink("file", (dir / "link-to-file").c_str()), 0);
        ASSERT_EQ(symlink("fifo", (dir / "link-to-fifo").c_str()), 0);
        ASSERT_EQ(symlink("/dev/null", (dir / "device").c_str()), 0);
        alarm(10);
    }
    void TearDown() override { alarm(0); }

    cScratchDir dir;
};

TEST_P(RegularFile, OnlyARegularFileIsOpened)
{
    const std::string path = dir / GetParam().name;
    errno = 0;
    EXPECT_EQ(IsRegularFile(path.c_str()), GetParam().error == 0);
    if (GetParam().error) {
        EXPECT_EQ(errno, GetParam().error);
    }
    errno = 0;
    FILE* file = OpenRegularFile(path.c_str(), "rb");
    if (GetParam().error) {
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(errno, GetParam().error);
        return;
    }
    ASSERT_NE(file, nullptr);
    char text[4] = {};
    EXPECT_EQ(fread(text, 1, sizeof text, file), 2u);
    EXPECT_EQ(std::string(text), "ok");
    fclose(file);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RegularFile,
                         ::testing::Values(Kind{"file", 0}, Kind{"link-to-file", 0}, Kind{"fifo", EINVAL},
                                           Kind{"link-to-fifo", EINVAL}, Kind{"device", EINVAL},
                                           Kind{"directory", EISDIR}, Kind{"missing", ENOENT}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (*c != '-')
                                     name += *c;
                             return name;
                         });

}  // namespace
