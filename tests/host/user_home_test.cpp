// The installed program's home: the first start makes the shell's folders
// and copies the data; on a card too full for the copy it says why and
// takes back what it made, so the next start copies everything.
#include "host/user_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/scratch_dir.h"

namespace {

TEST(UserHome, ACopyThatDoesNotFitIsUndoneAndTheNextStartCopiesAll)
{
    cScratchDir dir;
    ASSERT_TRUE(dir.Ready());
    const std::string data = dir / "data", home = dir / "home";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/graphics").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/graphics/default").c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(data + "/help.txt", Bytes(100, 'h')));
    ASSERT_TRUE(WriteBytes(data + "/graphics/default/keys.png", Bytes(5000, 'k')));

    std::string error;
    {
        cFileSizeLimit full(1000);  // the help text fits, the picture does not
        EXPECT_FALSE(PrepareUserHome(home, data, &error));
    }
    EXPECT_NE(error.find("cannot copy " + data + "/graphics/default/keys.png to " + home +
                         "/graphics/default/keys.png: File too large"),
              std::string::npos)
        << error;
    EXPECT_FALSE(FileExists(home));

    // A home of the user's own stays, with what was in it.
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_TRUE(WriteBytes(home + "/help.txt", Bytes(3, 'm')));
    {
        cFileSizeLimit full(1000);
        EXPECT_FALSE(PrepareUserHome(home, data, &error));
    }
    EXPECT_EQ(ListDirectory(home), std::vector<std::string>{"help.txt"});

    EXPECT_TRUE(PrepareUserHome(home, data, &error)) << error;
    EXPECT_EQ(ReadBytes(home + "/help.txt"), Bytes(3, 'm'));
    EXPECT_EQ(ReadBytes(home + "/graphics/default/keys.png"), Bytes(5000, 'k'));
    for (const char* folder : {"set", "save", "txt", "cartridges"})
        EXPECT_TRUE(FileExists(home + "/" + folder)) << folder;
}

}  // namespace
