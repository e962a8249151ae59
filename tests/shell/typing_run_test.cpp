// Typing text into a running program through zembra-run's --type: the
// characters go through the typing queue and the TI character table, and a
// program of ours (type_echo) reads them with the free console's KSCAN in
// BASIC's mode, writing each new key it sees into video memory.
#include "support/key_echo.h"
#include "support/menu_run_fixture.h"
#include "support/type_echo.h"

namespace {

// The free console's title screen takes "1" to start the cartridge's only
// program; the text is typed once it runs.
constexpr long kStartTick = 80;
constexpr long kTypeTick = 120;
// Each character takes its modifiers' frame, the frames its key is held and
// the frames all keys are up before the next.
constexpr long kTicksPerCharacter = 7;

class TypingRun : public MenuRunTest {
protected:
    bool MakeEchoCartridge() { return MakeTypeEchoCartridge(dir / "echo.ctg"); }

    // --type with `option` (FRAME:TEXT as the command line gives it) for a
    // text of `characters` characters; what the program saw.
    std::string Typed(const std::string& option, size_t characters)
    {
        const long end = kTypeTick + long(characters) * kTicksPerCharacter + 20;
        const std::string e = std::to_string(end);
        if (Run("--cart " + (dir / "echo.ctg") + " --key " + std::to_string(kStartTick) + ":1 --type '" + option +
                "' --frames " + e + " --dump-vram " + e + ":vram.bin") != 0)
            return "exit status not 0: " + errors;
        return KeyEchoText(dir / "vram.bin");
    }
};

TEST_F(TypingRun, TypesEveryCharacterInOrderDoubledLettersTwice)
{
    ASSERT_TRUE(MakeEchoCartridge());
    const std::string at = std::to_string(kTypeTick) + ":";
    EXPECT_EQ(Typed(at + "PRINT 7*6\\n", 10), "PRINT 7*6\r");
    EXPECT_EQ(Typed(at + "CALL HELLO \"BOOKKEEPER\" -- aa!!", 31), "CALL HELLO \"BOOKKEEPER\" -- aa!!");

    // Every printable character, as the console's scan reads them.
    std::string all, option;
    for (int c = ' '; c <= '~'; ++c) {
        all += char(c);
        option += c == '\\' ? "\\\\" : c == '\'' ? "'\\''" : std::string(1, char(c));
    }
    EXPECT_EQ(Typed(at + option, all.size()), all);
}

TEST_F(TypingRun, TextsGoOneAfterTheOther)
{
    ASSERT_TRUE(MakeEchoCartridge());
    // The second text is given while the first is still being typed.
    const std::string second = std::to_string(kTypeTick + 2) + ":67";
    EXPECT_EQ(Typed(std::to_string(kTypeTick) + ":12345' --type '" + second, 7), "1234567");
}

TEST_F(TypingRun, RefusesTextTheTiCannotType)
{
    struct Case {
        const char* value;
        const char* why;
    } cases[] = {
        {"10:caf\xc3\xa9", "the TI has no key for the character"},
        {"10:a\\tb", "a backslash is written"},
        {"ten:ABC", "is not a frame number"},
        {"ABC", "expected FRAME:TEXT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(std::string("--frames 20 --type '") + c.value + "'"), 2) << c.value;
        EXPECT_NE(errors.find(c.why), std::string::npos) << c.value << ": " << errors;
    }
}

}  // namespace
