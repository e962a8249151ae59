#include "handheld/file_list.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const FileEntry& entry : file_list)
        out.push_back(entry.name);
    return out;
}

void touch(const std::string& path) { std::ofstream(path) << "x"; }

class FileList : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Ready());
        for (const char* name : {"b.ctg", "A.CTG", "notes.txt", "cheats.zip", "game.set", ".hidden.ctg"})
            touch(dir / name);
        mkdir((dir / "games").c_str(), 0777);
        mkdir((dir / ".cache").c_str(), 0777);
        root = dir.Path() + "/";
    }
    cScratchDir dir;
    std::string root;
};

struct KindCase {
    FileType kind;
    std::vector<std::string> listed;
};

TEST_F(FileList, ListsDirectoriesFirstThenTheFilesOfTheKind)
{
    const KindCase cases[] = {
        {FILE_CARTRIDGE, {"..", "games/", "A.CTG", "b.ctg"}},
        {FILE_SETTINGS, {"..", "games/", "cheats.zip", "game.set"}},
        {FILE_CHEATS, {"..", "games/", "cheats.zip"}},
        {FILE_IMAGE, {"..", "games/", "cheats.zip"}},
        {FILE_KEYMAP, {"..", "games/"}},
        {FILE_JOYSTICK, {"..", "games/"}},
    };
    for (const KindCase& c : cases) {
        list_directory(root.c_str(), c.kind);
        EXPECT_EQ(names(), c.listed) << "kind " << c.kind;
    }
}

TEST_F(FileList, CartridgesAreAlsoArchivesAndDumpFamiliesListedOnceByName)
{
    mkdir((dir / "dumps").c_str(), 0777);
    for (const char* name : {"ParsecC.bin", "ParsecG.bin", "ExtBasc.BIN", "ExtBasD.bin", "ExtBasG.bin", "Tomb8.bin",
                             "alpiner.RPK", "notes.bin", "c.bin", "zone.ctg"})
        touch(dir / (std::string("dumps/") + name));
    const std::string dumps = root + "dumps/";
    list_directory(dumps.c_str(), FILE_CARTRIDGE);
    // notes.bin, without a role letter, is a cartridge's ROM alone.
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "alpiner.RPK", "c.bin", "ExtBas.bin", "notes.bin",
                                                 "Parsec.bin", "Tomb.bin", "zone.ctg"}));
    for (const FileEntry& entry : file_list)
        EXPECT_EQ(entry.type, entry.is_directory ? FILE_OTHER : FILE_CARTRIDGE) << entry.name;
    for (FileType kind : {FILE_IMAGE, FILE_SETTINGS, FILE_KEYMAP}) {
        list_directory(dumps.c_str(), kind);
        EXPECT_EQ(names(), (std::vector<std::string>{".."})) << "kind " << kind;
    }
}

TEST(DumpFamily, TheNameWithoutItsRoleLetterAndExtension)
{
    const struct {
        const char* name;
        const char* family;  // null: not a dump
    } cases[] = {
        {"ParsecC.bin", "Parsec"}, {"parsecg.BIN", "parsec"}, {"Tomb9.bin", "Tomb"}, {"a.b8.bin", "a.b"},
        {"c.bin", "c"},            {"notes.bin", "notes"}, {"JetPac3.bin", "JetPac3"},   {"gameC.ctg", nullptr}, {".bin", nullptr},
    };
    for (const auto& c : cases) {
        std::string family;
        EXPECT_EQ(dump_family_of(c.name, &family), c.family != nullptr) << c.name;
        if (c.family) {
            EXPECT_EQ(family, c.family) << c.name;
        }
    }
}

TEST_F(FileList, ADirectoryThatCannotBeOpenedGivesTheParentAlone)
{
    list_directory((root + "missing/").c_str(), FILE_CARTRIDGE);
    EXPECT_EQ(names(), (std::vector<std::string>{".."}));
}

TEST_F(FileList, TheWorkingDirectoryHasNoParentEntry)
{
    list_directory("./", FILE_CARTRIDGE);
    EXPECT_EQ(names(), (std::vector<std::string>{"games/", "A.CTG", "b.ctg"}));
}

TEST_F(FileList, StopsAt2048EntriesWithTheParentIncluded)
{
    mkdir((dir / "many").c_str(), 0777);
    for (int i = 0; i < FILE_LIST_MAX + 5; ++i)
        touch(dir / ("many/f" + std::to_string(i) + ".ctg"));
    list_directory((root + "many/").c_str(), FILE_CARTRIDGE);
    EXPECT_EQ(static_cast<int>(file_list.size()), FILE_LIST_MAX);
    EXPECT_EQ(file_list[0].name, "..");
}

TEST_F(FileList, SubdirectoriesAloneInDisplayOrder)
{
    mkdir((dir / "Zeta").c_str(), 0777);
    mkdir((dir / "alpha").c_str(), 0777);
    EXPECT_EQ(list_subdirectories(root.c_str(), 128), (std::vector<std::string>{"alpha/", "games/", "Zeta/"}));
    EXPECT_EQ(list_subdirectories(root.c_str(), 1), (std::vector<std::string>{"alpha/"}));
}

TEST(FileNameKey, UpperCasesLettersButNotTheSecondByteOfATwoByteCharacter)
{
    EXPECT_EQ(file_name_key("abc.Ctg"), "ABC.CTG");
    EXPECT_EQ(file_name_key("\x82" "a" "b"), "\x82" "a" "B");
    EXPECT_EQ(file_name_key("\xE3" "z"), "\xE3" "z");
}

TEST(FileType, ByTheTextAfterTheLastDotInAnyCase)
{
    EXPECT_EQ(file_type_of("game.CTG"), FILE_CARTRIDGE);
    EXPECT_EQ(file_type_of("a.b.img"), FILE_IMAGE);
    EXPECT_EQ(file_type_of("x.Kbd"), FILE_KEYMAP);
    EXPECT_EQ(file_type_of("x.joy"), FILE_JOYSTICK);
    EXPECT_EQ(file_type_of("x.cht"), FILE_CHEATS);
    EXPECT_EQ(file_type_of("x.zip"), FILE_ZIP);
    EXPECT_EQ(file_type_of("x.set"), FILE_SETTINGS);
    EXPECT_EQ(file_type_of("ctg"), FILE_OTHER);
    EXPECT_EQ(file_type_of("x.ctgx"), FILE_OTHER);
}

}  // namespace
