// Typing text into a running program through zembra-run's --type: the
// characters go through the typing queue and the TI character table, and a
// program of ours (type_echo) reads them with the free console's KSCAN in
// BASIC's mode, writing each new key it sees into video memory.
#include "keyboard/onscreen_keyboard.h"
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

// The on-screen keyboard as a user types on it: the face button of each
// character with its group's directions, the triggers to reach its set.
class OnscreenTypingRun : public TypingRun {
protected:
    // " --button ..." for each character of `text` ('\r' is RETURN, the
    // other control codes as the keyboard returns them), each tap held
    // `hold` frames and `gap` frames apart, from `first`; `next` becomes the
    // frame after the last.
    std::string Taps(const std::string& text, long first, long hold, long gap)
    {
        std::string options;
        long frame = first;
        auto tap = [&](const std::string& buttons) {
            options += " --button " + std::to_string(frame) + ":" + buttons + ":" + std::to_string(hold);
            frame += hold + gap;
        };
        static const char* const slots[] = {"X", "Y", "B", "A"};
        for (char c : text) {
            const int wanted = c == '\r' ? int(OSK_RETURN) : int(static_cast<unsigned char>(c));
            int set = -1, x = 0, y = 0, slot = 0;
            for (int s = 0; s < 4 && set < 0; ++s) {
                const int tried = (current + s) % 4;
                for (int i = 0; i < 36 && set < 0; ++i)
                    if (osk_layout(tried, i % 3, i / 3 % 3, i / 9) == wanted)
                        set = tried, x = i % 3, y = i / 3 % 3, slot = i / 9;
            }
            if (set < 0) {
                ADD_FAILURE() << "no key for " << int(c);
                continue;
            }
            // LTRIGGER: letters <-> digits; RTRIGGER: the letters' case, or
            // digits <-> punctuation.
            if ((set >= 2) != (current >= 2)) {
                tap("LTRIGGER");
                current = current >= 2 ? capitals : 2;
            }
            if (set != current) {
                tap("RTRIGGER");
                current = set;
            }
            if (set < 2)
                capitals = set;
            std::string buttons = std::string(y == 0 ? "UP+" : y == 2 ? "DOWN+" : "") +
                                  (x == 0 ? "LEFT+" : x == 2 ? "RIGHT+" : "") + slots[slot];
            tap(buttons);
        }
        next = frame;
        return options;
    }

    // The echo program running, the keyboard opened with START, the text
    // tapped; what the program saw once the queue has typed it all.
    std::string Tapped(const std::string& text, long hold, long gap)
    {
        current = 1;  // it opens on the capitals
        capitals = 1;
        const long first = kTypeTick + 10;
        const std::string taps = Taps(text, first, hold, gap);
        const long end = std::max(next, first + long(text.size() + 8) * kTicksPerCharacter) + 20;
        const std::string e = std::to_string(end);
        if (Run("--cart " + (dir / "echo.ctg") + " --key " + std::to_string(kStartTick) + ":1 --button " +
                std::to_string(kTypeTick) + ":START:2" + taps + " --frames " + e + " --dump-vram " + e +
                ":vram.bin") != 0)
            return "exit status not 0: " + errors;
        return KeyEchoText(dir / "vram.bin");
    }

    int current = 1;   // the keyboard's set
    int capitals = 1;  // the letters' set
};

TEST_F(OnscreenTypingRun, EveryTapTypesItsCharacterQuickOrSlow)
{
    ASSERT_TRUE(MakeEchoCartridge());
    const std::string text = "PRINT \"ALL\" 7*6\r";
    // One frame held and three apart: faster than the TI reads its
    // keyboard; the queue types them in turn.
    EXPECT_EQ(Tapped(text, 1, 3), "PRINT \"ALL\" 7*6\r");
    EXPECT_EQ(Tapped(text, 20, 20), "PRINT \"ALL\" 7*6\r");
}

TEST_F(OnscreenTypingRun, SmallLettersAreSmallUntilAlphaLockIsDown)
{
    ASSERT_TRUE(MakeEchoCartridge());
    // CAP presses the latch: the TI itself then makes capitals of the bare
    // letter keys.
    EXPECT_EQ(Tapped(std::string("small") + char(OSK_CAPSLOCK) + "ab", 2, 6), "smallAB");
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
