// zembra-cart info: the listing, the battery file beside an image, images
// that do not load; and the zembra-cart program itself.
#include <cstdlib>
#include <sys/wait.h>

#include "cart_fixture.h"

namespace {

constexpr size_t K = 1024;

// The 80-byte header of an image, then the given bytes.
Bytes Image(const Bytes& after)
{
    std::string text = "TI-99/4A Module - Test\n\x1A";
    Bytes bytes(text.begin(), text.end());
    bytes.resize(80, 0);
    bytes.insert(bytes.end(), after.begin(), after.end());
    return bytes;
}

TEST_F(CartTool, ListsAnImageItDidNotWrite)
{
    {
        cCartridge cart;
        cart.SetHeaderWord(0x1234);
        cart.DefineRegion(4, 1, BANK_ROM);
        cart.DefineRegion(9, 2, 0);  // a type the machine treats as plain RAM
        ASSERT_TRUE(cart.SaveImage("other.ctg"));
        cart.SetFileName(nullptr);
    }
    EXPECT_EQ(Info("other.ctg"), "file: other.ctg\n"
                                 "title: <Unknown>\n"
                                 "header word: >1234\n"
                                 "page 4 (>4000): 1 bank: ROM 4 KiB\n"
                                 "page 9 (>9000): 2 banks: RAM (type 0) 4 KiB, RAM (type 0) 4 KiB\n"
                                 "battery file: none (no battery RAM)\n");
}

// The battery file is ./NAME.ram in the working directory, where the
// program keeps it. The tool reports it and never changes or deletes it.
TEST_F(CartTool, BatteryFileIsListedAndLeftAlone)
{
    Write("romc.bin", Dump(4 * K, 1));
    ASSERT_EQ(Run({"build", "-o", "save.ctg", "--rom", ">6000:romc.bin", "--battery", "7"}).status, 0);
    const std::string listing = "file: save.ctg\n"
                                "title: save\n"
                                "header word: >0000\n"
                                "page 6 (>6000): 1 bank: ROM 4 KiB\n"
                                "page 7 (>7000): 1 bank: battery RAM 4 KiB\n"
                                "battery file: ./save.ram ";
    EXPECT_EQ(Info("save.ctg"), listing + "(absent)\n");

    {
        cCartridge cart("save.ctg");
        ASSERT_TRUE(cart.IsValid());
        cart.regions[7].banks[0].data[5] = 0x42;
        ASSERT_TRUE(cart.SaveRAM());
        cart.SetFileName(nullptr);
    }
    const Bytes saved = ReadBytes("save.ram");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(Info("save.ctg"), listing + "(present)\n");
    EXPECT_EQ(ReadBytes("save.ram"), saved);

    // Building the image again keeps the game's save.
    ASSERT_EQ(Run({"build", "-o", "save.ctg", "--rom", ">6000:romc.bin", "--battery", "7"}).status, 0);
    EXPECT_EQ(ReadBytes("save.ram"), saved);

    // A literal longer than the bank: the file does not load, and stays.
    const Bytes damaged = {0xFF, 0x7F, 1, 2, 3};
    Write("save.ram", damaged);
    EXPECT_EQ(Info("save.ctg"), listing + "(present, but it does not load)\n");
    EXPECT_EQ(ReadBytes("save.ram"), damaged);
    ExpectOnly({"romc.bin", "save.ctg", "save.ram"});
}

TEST_F(CartTool, InfoRefusesImagesThatDoNotLoad)
{
    const Bytes rom(4 * K, 0x11);
    Write("dump.bin", rom);
    const Bytes header = Image({});
    Write("short.ctg", Bytes(header.begin(), header.begin() + 30));
    Write("format.ctg", Image({20, 0, 0}));
    Write("index.ctg", Image({16, 0, 0, 30, 1, 1}));
    Write("banks.ctg", Image({16, 0, 0, 6, 5, 1, 1, 1}));
    Write("empty.ctg", Image({16, 0, 0}));
    struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"missing.ctg", "missing.ctg: cannot open: No such file or directory"},
        {"dump.bin", "dump.bin: not a cartridge image (it does not start with \"TI-99/4A Module - \")"},
        {"short.ctg", "short.ctg: cut short: the file ends at offset 30, inside its 80-byte header"},
        {"format.ctg", "format.ctg: cartridge image of an unknown format (format byte 20)"},
        {"index.ctg", "index.ctg: damaged at offset 83: region index 30 names no page or GROM (0-23)"},
        {"banks.ctg",
         "banks.ctg: cut short: the file ends at offset 88, inside the record of page 6 (>6000) that starts at offset 83"},
        {"empty.ctg", "empty.ctg: the image defines no memory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.file);
        sToolRun run = Run({"info", test.file});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("zembra-cart: ") + test.error + "\n");
    }

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info"}, {"info", "a.ctg", "b.ctg"}, {"info", "-o", "a.ctg"}}) {
        sToolRun run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  args.size() == 3 && args[1] == "-o" ? "zembra-cart: unknown option -o for info"
                                                      : "zembra-cart: info lists one image: zembra-cart info FILE.ctg");
    }
}

// Cut anywhere, even right after its one record, an image of ours is
// refused with the place it ends.
TEST_F(CartTool, InfoRefusesEveryTruncation)
{
    Bytes rom(4 * K, 0x20);
    rom[0] = 0xAA;
    rom[100] = 0x55;
    Write("small.bin", rom);
    ASSERT_EQ(Run({"build", "-o", "small.ctg", "--rom", ">6000:small.bin", "--title", "S"}).status, 0);
    const Bytes image = ReadBytes("small.ctg");
    ASSERT_GT(image.size(), 83u);
    for (size_t length = 1; length < image.size(); ++length) {
        Write("cut.ctg", Bytes(image.begin(), image.begin() + long(length)));
        sToolRun run = Run({"info", "cut.ctg"});
        ASSERT_EQ(run.status, 1) << length;
        std::string cut = "zembra-cart: cut.ctg: cut short: the file ends at offset " + std::to_string(length) + ", ";
        if (length >= 18) {
            ASSERT_EQ(run.err.substr(0, cut.size()), cut) << run.err;
        }
    }
}

// Any byte of an image the tool wrote, changed to a value one bit, the top
// bit or all bits away (the format byte to every other value), is refused
// with the reason, and the cartridge that was loaded stays.
TEST_F(CartTool, EveryChangedByteOfItsImageIsRefused)
{
    Bytes rom(4 * K, 0x20);
    rom[0] = 0xAA;
    rom[100] = 0x55;
    Write("small.bin", rom);
    ASSERT_EQ(Run({"build", "-o", "small.ctg", "--rom", ">6000:small.bin", "--title", "S"}).status, 0);
    const Bytes image = ReadBytes("small.ctg");
    cCartridge cart("small.ctg");
    ASSERT_TRUE(cart.IsValid()) << cart.GetLoadError();
    for (size_t at = 0; at < image.size(); ++at) {
        std::vector<int> flips = {0x01, 0x80, 0xFF};
        if (at == 80)
            for (int v = 0; v < 256; ++v)
                if (v != 0x01 && v != 0x80 && v != 0xFF && v != 0)
                    flips.push_back(v);
        for (int flip : flips) {
            Bytes bytes = image;
            bytes[at] = uint8_t(bytes[at] ^ flip);
            Write("changed.ctg", bytes);
            ASSERT_FALSE(cart.LoadImage("changed.ctg")) << "byte " << at << " ^ " << flip;
            ASSERT_NE(cart.GetLoadError(), "") << "byte " << at;
        }
    }
    EXPECT_STREQ(cart.GetFileName(), "small.ctg");
    EXPECT_EQ(cart.regions[6].banks[0].data[100], 0x55);
    Write("changed.ctg", image);
    EXPECT_TRUE(cart.LoadImage("changed.ctg"));
}

// The program: its exit status and where its words go.
TEST_F(CartTool, Program)
{
    Write("gameC.bin", Dump(8 * K, 1));
    auto run = [](const std::string& args) {
        std::string command = "'" ZEMBRA_CART "' " + args + " >stdout.txt 2>stderr.txt";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("import -o game.ctg gameC.bin"), 0);
    EXPECT_EQ(Text(ReadBytes("stdout.txt")), "wrote game.ctg (\"game\")\n");
    EXPECT_EQ(Text(ReadBytes("stderr.txt")), "");
    EXPECT_EQ(run("info game.ctg"), 0);
    EXPECT_EQ(Text(ReadBytes("stdout.txt")), Info("game.ctg"));

    EXPECT_EQ(run("info missing.ctg"), 1);
    EXPECT_EQ(Text(ReadBytes("stdout.txt")), "");
    EXPECT_EQ(Text(ReadBytes("stderr.txt")), "zembra-cart: missing.ctg: cannot open: No such file or directory\n");
    EXPECT_EQ(run("build"), 2);
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(Text(ReadBytes("stdout.txt")), kCartUsage);

    // A listing that cannot be written is a failure, not a silent success.
    int status = std::system("'" ZEMBRA_CART "' info game.ctg >/dev/full 2>stderr.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(Text(ReadBytes("stderr.txt")), "zembra-cart: cannot write to standard output: No space left on device\n");
}

}  // namespace
