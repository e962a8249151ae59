// The file requester through zembra-run, opened by the main menu's "Load
// Cartridge" (highlighted when the menu opens): what it shows, and what
// choosing, going up and down and deleting do to the running console and
// the files. The cartridges are our demo cartridge as a .ctg, as raw dumps
// and as an .rpk archive, in cartridges/ of the runner's working directory.
#include <gtest/gtest.h>
#if ZEMBRA_TEST_RPK
#include <zip.h>
#endif

#include <functional>
#include <string>

#include "core/cartridge.h"
#include "support/menu_run_fixture.h"

namespace {

const std::string kDemoRom = std::string(ZEMBRA_FIRMWARE) + "/demo.bin";

class FileRequesterRun : public MenuRunTest {
protected:
    void SetUp() override
    {
        MenuRunTest::SetUp();
        ASSERT_EQ(mkdir((dir / "cartridges").c_str(), 0777), 0);
    }

    void Put(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(WriteBytes(dir / name, bytes)) << name; }

    // An .rpk of a standard board with the demo's ROM in its ROM socket.
    void PutRpk(const std::string& name)
    {
#if ZEMBRA_TEST_RPK
        int error = 0;
        zip_t* archive = zip_open((dir / name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(archive, nullptr);
        static const std::string layout =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<romset version=\"1.0\"><resources>"
            "<rom id=\"romimage\" file=\"demo.bin\"/></resources><configuration><pcb type=\"standard\">"
            "<socket id=\"rom_socket\" uses=\"romimage\"/></pcb></configuration></romset>\n";
        static Bytes rom;
        rom = ReadBytes(kDemoRom);
        zip_source_t* xml = zip_source_buffer(archive, layout.data(), layout.size(), 0);
        zip_source_t* bin = zip_source_buffer(archive, rom.data(), rom.size(), 0);
        ASSERT_GE(zip_file_add(archive, "layout.xml", xml, 0), 0);
        ASSERT_GE(zip_file_add(archive, "demo.bin", bin, 0), 0);
        ASSERT_EQ(zip_close(archive), 0);
#else
        GTEST_SKIP() << name << ": this build reads no .rpk archives";
#endif
    }

    // The 8 KiB at >6000 of a --dump-memory file.
    Bytes CartridgePort(const std::string& file)
    {
        Bytes memory = ReadBytes(dir / file);
        return memory.size() == 0x10000 ? Bytes(memory.begin() + 0x6000, memory.begin() + 0x8000) : Bytes();
    }

    bool TitleListsTheDemo(const std::string& vram_file)
    {
        Bytes vram = ReadBytes(dir / vram_file);
        return std::string(vram.begin(), vram.begin() + std::min<size_t>(vram.size(), 0x300))
                   .find("PRESS 1 FOR ZEMBRA DEMO") != std::string::npos;
    }

    // The demo's ROM as the console sees it at >6000.
    Bytes DemoPort()
    {
        Bytes rom = ReadBytes(kDemoRom);
        rom.resize(0x2000, 0);
        return rom;
    }
};

TEST_F(FileRequesterRun, FirstScreenListsDirectoriesThenCartridges)
{
    Put("cartridges/b.ctg", ReadBytes(kDemo));
    Put("cartridges/A.CTG", ReadBytes(kDemo));
    Put("cartridges/notes.txt", {'x'});
    Put("cartridges/.hidden.ctg", ReadBytes(kDemo));
    ASSERT_EQ(mkdir((dir / "cartridges/games").c_str(), 0777), 0);
    ASSERT_EQ(Run("--menu --frames 30" + Presses({"A"}, 10) + " --screen 28:first.png --dump 28:first.json"), 0)
        << errors;
    ExpectScreen("first.png", "file_requester_first_screen");
    EXPECT_EQ(DumpValue("first.json", "menu_open"), "true");

    // The title names the folder as it goes down: .., games/, A.CTG, b.ctg.
    const std::string presses = Presses({"A", "DOWN", "A"}, 10);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 4) + presses + " --screen " + std::to_string(next + 2) +
                  ":games.png"),
              0)
        << errors;
    ExpectScreen("games.png", "file_requester_subfolder");
}

TEST_F(FileRequesterRun, AChosenCartridgeRunsAndNamesTheGame)
{
    Put("cartridges/demo.ctg", ReadBytes(kDemo));
    ASSERT_EQ(mkdir((dir / "cartridges/sub").c_str(), 0777), 0);
    // .., sub/, demo.ctg: into sub/ and back up (sub/ is selected again),
    // then DOWN to demo.ctg and A.
    std::string presses = Presses({"A", "DOWN", "A", "X"}, 10);
    long up = next;
    presses += Presses({"DOWN", "A"}, up + 2);
    long shown = next + 30;
    long end = next + 300;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(end) + presses + " --screen " + std::to_string(up) +
                  ":up.png --screen " + std::to_string(shown) + ":loaded.png --dump-memory " + std::to_string(end) +
                  ":memory.bin --dump-vram " + std::to_string(end) + ":vram.bin --screenshot " +
                  std::to_string(end) + ":running.png --dump " + std::to_string(end) + ":running.json"),
              0)
        << errors;
    // Row 1 (sub/) in the selection colour after going up.
    EXPECT_GT(PixelsOfColour("up.png", 0, 25, 170, 10, 0, 255, 255), 0);
    EXPECT_EQ(PixelsOfColour("up.png", 0, 35, 170, 10, 0, 255, 255), 0);
    EXPECT_GT(PixelsOfColour("loaded.png", 120, 110, 80, 10, 255, 255, 0), 0);  // "File loaded !"
    EXPECT_EQ(DumpValue("running.json", "menu_open"), "false");
    EXPECT_EQ(DumpValue("running.json", "game"), "\"demo\"");
    EXPECT_EQ(CartridgePort("memory.bin"), DemoPort());
    EXPECT_TRUE(TitleListsTheDemo("vram.bin"));

    // The console shows what it shows with the demo inserted from the start.
    ASSERT_EQ(Run("--cart " + kDemo + " --frames 300 --screenshot 300:reference.png"), 0) << errors;
    EXPECT_EQ(ReadBytes(dir / "running.png"), ReadBytes(dir / "reference.png"));
}

TEST_F(FileRequesterRun, ArchivesAndDumpFamiliesAreListedOnceAndRun)
{
    struct Case {
        const char* what;
        std::function<void()> put;
        const char* game;
    };
    Bytes grom(0x2000, 0x5A);  // a GROM without a header: the console lists only the ROM's program
    const Case cases[] = {
        {"rpk", [&] { PutRpk("cartridges/Zdemo.rpk"); }, "Zdemo"},
        {"dumps",
         [&] {
             Put("cartridges/ZdemoC.bin", ReadBytes(kDemoRom));
             Put("cartridges/ZdemoG.bin", grom);
         },
         "Zdemo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -f " + (dir / "cartridges/*")).c_str());
        c.put();
        // .., then the one entry.
        std::string presses = Presses({"A", "DOWN"}, 10);
        long listed = next - 2;
        presses += Presses({"A"}, next);
        long end = next + 200;
        ASSERT_EQ(Run("--menu --frames " + std::to_string(end) + presses + " --screen " + std::to_string(listed) +
                      ":list.png --dump-memory " + std::to_string(end) +
                      ":memory.bin --dump-vram " + std::to_string(end) + ":vram.bin --dump " +
                      std::to_string(end) + ":running.json"),
                  0)
            << errors;
        ExpectScreen("list.png", std::string("file_requester_") + c.what);
        EXPECT_EQ(DumpValue("running.json", "menu_open"), "false");
        EXPECT_EQ(DumpValue("running.json", "game"), std::string("\"") + c.game + "\"");
        EXPECT_EQ(CartridgePort("memory.bin"), DemoPort());
        EXPECT_TRUE(TitleListsTheDemo("vram.bin"));
    }
    // Nothing was written beside the dumps.
    EXPECT_EQ(ReadBytes(dir / "cartridges/ZdemoC.bin"), ReadBytes(kDemoRom));
    EXPECT_FALSE(FileExists(dir / "cartridges/Zdemo.ctg"));
}

TEST_F(FileRequesterRun, WhatDoesNotLoadLeavesTheRunningCartridge)
{
    // A damaged archive, and a file gone between listing and choice (a link
    // to nothing), with the demo running: "Can't load file !", the menu stays,
    // and after it the demo runs on as the same game.
    Put("cartridges/broken.rpk", {'P', 'K', 3, 4, 'n', 'o', 't', ' ', 'z', 'i', 'p'});
    Put("cartridges/demo.ctg", ReadBytes(kDemo));
    ASSERT_EQ(symlink((dir / "cartridges/missing.ctg").c_str(), (dir / "cartridges/gone.ctg").c_str()), 0);
    // .., broken.rpk, demo.ctg, gone.ctg: the requester opens on the game.
    std::string presses = Presses({"SELECT", "A", "UP", "A"}, 150);
    long first = next;
    presses += Presses({"A", "DOWN", "DOWN", "A"}, first + 70);
    long second = next;
    presses += Presses({"Y"}, second + 70);
    long end = next + 100;
    ASSERT_EQ(Run("--cart cartridges/demo.ctg --frames " + std::to_string(end) + presses + " --screen " +
                  std::to_string(first + 20) + ":damaged.png --dump " + std::to_string(first + 20) +
                  ":damaged.json --screen " + std::to_string(second + 20) + ":gone.png --dump-memory " +
                  std::to_string(end) + ":memory.bin --dump " + std::to_string(end) + ":after.json"),
              0)
        << errors;
    for (const char* screen : {"damaged.png", "gone.png"})
        EXPECT_GT(PixelsOfColour(screen, 120, 110, 110, 10, 255, 0, 0), 0) << screen;  // "Can't load file !"
    // The reason under it, and whole on the error stream.
    ExpectScreen("damaged.png", "file_requester_reason");
    EXPECT_NE(errors.find("zembra-run: " + (dir / "cartridges/broken.rpk") + ": "), std::string::npos) << errors;
    EXPECT_NE(errors.find("gone.ctg: cannot open"), std::string::npos) << errors;
    EXPECT_EQ(DumpValue("damaged.json", "menu_open"), "true");
    EXPECT_EQ(DumpValue("after.json", "menu_open"), "false");
    EXPECT_EQ(DumpValue("after.json", "game"), "\"demo\"");
    EXPECT_EQ(CartridgePort("memory.bin"), DemoPort());
}

TEST_F(FileRequesterRun, EveryNameOfADumpLoadsTheWholeCartridge)
{
    // The family's name as listed (no file has it), one member's own name,
    // and a lone dump without a role letter; after the start the requester
    // opens on the game.
    Put("cartridges/Zdemo8.bin", ReadBytes(kDemoRom));
    Put("cartridges/JetPac3.bin", ReadBytes(kDemoRom));
    const struct {
        const char* name;
        const char* game;
        int listed_row;  // of .., JetPac3.bin, Zdemo.bin
    } cases[] = {
        {"Zdemo.bin", "Zdemo", 2},
        {"Zdemo8.bin", "Zdemo", 2},
        {"JetPac3.bin", "JetPac3", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string presses = Presses({"SELECT", "A"}, 150);
        ASSERT_EQ(Run("--cart cartridges/" + std::string(c.name) + " --frames 200" + presses + " --screen " +
                      std::to_string(next) + ":list.png --dump-memory 140:memory.bin --dump 140:run.json"),
                  0)
            << errors;
        EXPECT_EQ(DumpValue("run.json", "game"), std::string("\"") + c.game + "\"");
        EXPECT_EQ(CartridgePort("memory.bin"), DemoPort());
        EXPECT_GT(PixelsOfColour("list.png", 0, 15 + 10 * c.listed_row, 170, 10, 0, 255, 255), 0);
    }
    EXPECT_EQ(Run("--cart cartridges/Other.bin --frames 10"), 2);
    EXPECT_NE(errors.find("Other.bin: no dumps of this name"), std::string::npos) << errors;
}

TEST_F(FileRequesterRun, ASavedStateLoadsWithItsOwnCartridge)
{
    Put("cartridges/demo.ctg", ReadBytes(kDemo));
    // The demo's sprites (1, then 5) saved at frame 300, with the console
    // showing them at the same frame as a reference.
    ASSERT_EQ(Run("--cart cartridges/demo.ctg --frames 300 --key 80:1 --key 150:5 --save-image 300:home/save/sav_demo_0.img"),
              0)
        << errors;
    ASSERT_EQ(Run("--cart cartridges/demo.ctg --load-image home/save/sav_demo_0.img --frames 60 --screenshot 60:reference.png"),
              0)
        << errors;
    Put("cartridges/sav_demo_0.img", ReadBytes(dir / "home/save/sav_demo_0.img"));

    // From the requester with no cartridge in: .., demo.ctg, sav_demo_0.img.
    std::string presses = Presses({"A", "DOWN"}, 10);
    const long listed = next - 2;
    presses += Presses({"DOWN", "A"}, next);
    const long end = next + 60;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(end) + presses + " --screen " + std::to_string(listed) +
                  ":list.png --dump " + std::to_string(end) + ":after.json"),
              0)
        << errors;
    EXPECT_GT(PixelsOfColour("list.png", 0, 35, 170, 10, 128, 128, 255), 0);  // the image is listed
    EXPECT_EQ(DumpValue("after.json", "menu_open"), "false");
    EXPECT_EQ(DumpValue("after.json", "game"), "\"demo\"");

    // Named at the start, as `zembra FILE` names it, the state runs on from
    // where it was saved.
    ASSERT_EQ(Run("--cart home/save/sav_demo_0.img --frames 60 --screenshot 60:loaded.png --dump 60:loaded.json"), 0)
        << errors;
    EXPECT_EQ(DumpValue("loaded.json", "game"), "\"demo\"");
    EXPECT_EQ(ReadBytes(dir / "loaded.png"), ReadBytes(dir / "reference.png"));

    // Without its cartridge among those kept, it says so.
    std::remove((dir / "cartridges/demo.ctg").c_str());
    EXPECT_EQ(Run("--cart home/save/sav_demo_0.img --frames 10"), 2);
    EXPECT_NE(errors.find("saved with the cartridge \"Zembra demo\", which is not among the cartridges in cartridges/"),
              std::string::npos)
        << errors;
}

TEST_F(FileRequesterRun, DeletingADumpFamilyNamesAndDeletesEveryFile)
{
    Put("cartridges/ZdemoC.bin", ReadBytes(kDemoRom));
    Put("cartridges/ZdemoG.bin", Bytes(0x2000, 0x5A));
    Put("cartridges/Zdemo9.bin", ReadBytes(kDemoRom));
    Put("cartridges/Zed.ctg", ReadBytes(kDemo));
    // .., Zdemo.bin, Zed.ctg: RTRIGGER and B on Zdemo.bin.
    std::string presses = Presses({"A", "DOWN", "RTRIGGER"}, 10);
    const long asked = next;
    presses += Presses({"B"}, asked + 2);
    const long after = next;
    presses += Presses({"Y", "A"}, after + 2);
    const long reopened = next;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(reopened + 2) + presses + " --screen " +
                  std::to_string(asked) + ":asked.png --screen " + std::to_string(reopened) + ":reopened.png"),
              0)
        << errors;
    ExpectScreen("asked.png", "file_requester_delete_family");
    for (const char* name : {"ZdemoC.bin", "ZdemoG.bin", "Zdemo9.bin"})
        EXPECT_FALSE(FileExists(dir / (std::string("cartridges/") + name))) << name;
    EXPECT_TRUE(FileExists(dir / "cartridges/Zed.ctg"));
    // Opened again, the family is gone: .., Zed.ctg.
    EXPECT_EQ(PixelsOfColour("reopened.png", 0, 35, 170, 10, 128, 128, 255), 0);
}

TEST_F(FileRequesterRun, AZipChosenForCheatsCountsAsLoaded)
{
    // The cheat menu (two lines below "Load Cartridge") opens on its "Load"
    // line; its requester starts in cht/ of the working directory.
    ASSERT_EQ(mkdir((dir / "cht").c_str(), 0777), 0);
    Put("cht/pack.zip", {'P', 'K', 5, 6});
    std::string presses = Presses({"DOWN", "DOWN", "A", "A", "DOWN", "A"}, 10);
    const long shown = next + 20;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(shown) + presses + " --screen " + std::to_string(shown) +
                  ":loaded.png"),
              0)
        << errors;
    EXPECT_GT(PixelsOfColour("loaded.png", 150, 180, 80, 10, 255, 255, 0), 0);  // "File loaded !"
    EXPECT_TRUE(FileExists(dir / "cht/pack.zip"));
}

TEST_F(FileRequesterRun, StartShowsTheKeyboardWhoseLettersJumpToNames)
{
    for (const char* name : {"Alpha", "Gamma", "golf", "Hero"})
        Put(std::string("cartridges/") + name + ".ctg", ReadBytes(kDemo));
    // "G" is Y in the keyboard's upper right group: typed twice it selects
    // Gamma.ctg, then golf.ctg; START hides the keyboard and A loads golf.
    std::string presses = Presses({"A", "START", "UP+RIGHT+Y"}, 10);
    const long first_g = next - 2;
    presses += Presses({"UP+RIGHT+Y", "START", "A"}, next);
    const long end = next + 80;
    ASSERT_EQ(Run("--menu --frames " + std::to_string(end) + presses + " --screen " + std::to_string(first_g) +
                  ":typed.png --dump " + std::to_string(end) + ":after.json"),
              0)
        << errors;
    ExpectScreen("typed.png", "file_requester_keyboard");
    EXPECT_EQ(DumpValue("after.json", "game"), "\"golf\"");
    EXPECT_EQ(DumpValue("after.json", "menu_open"), "false");
}

TEST_F(FileRequesterRun, RightTriggerThenBDeletesAndAnyOtherButtonKeeps)
{
    Put("cartridges/a.ctg", ReadBytes(kDemo));
    Put("cartridges/b.ctg", ReadBytes(kDemo));
    // .., a.ctg, b.ctg: RTRIGGER and B on a.ctg, RTRIGGER and A on b.ctg
    // (now entry 1), then Y leaves the requester and the menu.
    std::string presses = Presses({"A", "DOWN", "RTRIGGER"}, 10);
    long asked = next;
    presses += Presses({"B", "RTRIGGER", "A", "Y", "Y"}, asked + 2);
    ASSERT_EQ(Run("--menu --frames " + std::to_string(next + 10) + presses + " --screen " +
                  std::to_string(asked) + ":asked.png"),
              0)
        << errors;
    ExpectScreen("asked.png", "file_requester_delete");
    EXPECT_FALSE(FileExists(dir / "cartridges/a.ctg"));
    EXPECT_TRUE(FileExists(dir / "cartridges/b.ctg"));
}

TEST_F(FileRequesterRun, ShowsTheGamesSlotThumbnailAndComment)
{
    Put("cartridges/demo.ctg", ReadBytes(kDemo));
    Put("cartridges/other.ctg", ReadBytes(kDemo));
    // The menu's own "no thumbnail" picture stands in for a slot thumbnail.
    Put("home/save/sav_demo_2.png", ReadBytes(dir / "thumb.png"));
    Put("home/save/sav_demo_2.img", {0});
    const std::string comment = "Our own demo: sprites, bitmap mode and four voices\nsecond line\n";
    Put("home/txt/demo.txt", Bytes(comment.begin(), comment.end()));
    std::string options = "--menu --frames 60" + Presses({"A", "DOWN"}, 10);
    options += " --screen " + std::to_string(next) + ":preview.png";
    options += Presses({"DOWN"}, next + 1);
    options += " --screen " + std::to_string(next) + ":none.png";
    ASSERT_EQ(Run(options), 0) << errors;
    ExpectScreen("preview.png", "file_requester_preview");
    // Without a comment the line at the bottom is the background's own.
    EXPECT_GT(PixelsOfColour("preview.png", 0, 230, 320, 10, 255, 255, 0),
              PixelsOfColour("none.png", 0, 230, 320, 10, 255, 255, 0) + 100);
}

// A cartridge on a board of its own says which on the preview line, before
// its comment.
TEST_F(FileRequesterRun, ThePreviewLineSaysTheBoard)
{
    {
        cCartridge cart(kDemo.c_str());
        ASSERT_TRUE(cart.IsValid()) << cart.GetLoadError();
        cart.SetBoard(BOARD_SUPER);
        ASSERT_TRUE(cart.SaveImage((dir / "cartridges/demo.ctg").c_str()));
        cart.SetFileName(nullptr);
    }
    Put("cartridges/other.ctg", ReadBytes(kDemo));
    const std::string comment = "Our own demo on a Super Cart\n";
    Put("home/txt/demo.txt", Bytes(comment.begin(), comment.end()));
    std::string options = "--menu --frames 60" + Presses({"A", "DOWN"}, 10);
    options += " --screen " + std::to_string(next) + ":board.png";
    options += Presses({"DOWN"}, next + 1);
    options += " --screen " + std::to_string(next) + ":standard.png";
    ASSERT_EQ(Run(options), 0) << errors;
    ExpectScreen("board.png", "file_requester_board");
    EXPECT_GT(PixelsOfColour("board.png", 0, 230, 320, 10, 255, 255, 0),
              PixelsOfColour("standard.png", 0, 230, 320, 10, 255, 255, 0) + 100);
}

}  // namespace
