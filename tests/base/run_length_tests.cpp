#include "base/run_length.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace {

Bytes Pack(const Bytes& data)
{
    FILE* file = tmpfile();
    EXPECT_TRUE(PackBlock(data.size(), data.data(), file));
    Bytes packed(size_t(ftell(file)));
    rewind(file);
    EXPECT_EQ(fread(packed.data(), 1, packed.size(), file), packed.size());
    fclose(file);
    return packed;
}

// Unpacks from a stream holding packed; the stream's unread rest is returned
// in left.
eUnpackResult Unpack(const Bytes& packed, Bytes& data, Bytes* left = nullptr)
{
    FILE* file = tmpfile();
    fwrite(packed.data(), 1, packed.size(), file);
    rewind(file);
    eUnpackResult result = UnpackBlock(data.size(), data.data(), file);
    if (left) {
        left->clear();
        for (int c; (c = getc(file)) != EOF;)
            left->push_back(uint8_t(c));
    }
    fclose(file);
    return result;
}

Bytes Repeat(size_t n, uint8_t value) { return Bytes(n, value); }

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Alternating(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i & 1);
    return b;
}

constexpr uint8_t A = 0x41, B = 0x42, C = 0x43;

struct PackCase {
    const char* name;
    Bytes data;
    Bytes packed;
};

TEST(PackBlock, ProducesTheGreedyRecords)
{
    const PackCase cases[] = {
        {"zero bank", Repeat(4096, 0), {0x00, 0x90, 0x00}},
        {"ABBBBBC", {A, B, B, B, B, B, C}, {2, 0, A, B, 4, 0x80, B, 1, 0, C}},
        {"ABBBC", {A, B, B, B, C}, {5, 0, A, B, B, B, C}},
        {"ABBBB", {A, B, B, B, B}, {5, 0, A, B, B, B, B}},
        {"AAAABBBB", {A, A, A, A, B, B, B, B}, {4, 0x80, A, 4, 0x80, B}},
        {"AAA", {A, A, A}, {3, 0, A, A, A}},
        {"empty", {}, {}},
        {"long run", Repeat(40000, 7), {0xFF, 0xFF, 7, 0x41, 0x9C, 7}},
    };
    for (const PackCase& c : cases)
        EXPECT_EQ(Pack(c.data), c.packed) << c.name;
}

TEST(PackBlock, SplitsLiteralsAt32767Bytes)
{
    Bytes data = Alternating(40000);
    Bytes packed = Pack(data);
    ASSERT_EQ(packed.size(), 2 + 32767 + 2 + (40000 - 32767));
    EXPECT_EQ(packed[0] | packed[1] << 8, 32767);
    EXPECT_EQ(packed[2 + 32767] | packed[3 + 32767] << 8, 40000 - 32767);
}

TEST(PackBlock, RoundTripsThroughUnpackBlock)
{
    Bytes mixed;
    for (int i = 0; i < 9000; ++i)
        mixed.push_back(uint8_t((i * 7919) % 13 < 5 ? 0 : i % 251));
    const Bytes cases[] = {
        mixed,
        Repeat(8192, 0xE5),
        Alternating(70000),
        Repeat(3, 1) + Repeat(32768, 2) + Alternating(5) + Repeat(4, 9),
    };
    for (const Bytes& data : cases) {
        Bytes back(data.size(), 0x55);
        Bytes left;
        EXPECT_EQ(Unpack(Pack(data), back, &left), eUnpackResult::Done);
        EXPECT_EQ(back, data);
        EXPECT_TRUE(left.empty());
    }
}

TEST(UnpackBlock, StopsAtTheExpectedLength)
{
    Bytes data(4, 0);
    Bytes left;
    EXPECT_EQ(Unpack({4, 0x80, 9, 0xAB, 0xCD}, data, &left), eUnpackResult::Done);
    EXPECT_EQ(data, Repeat(4, 9));
    EXPECT_EQ(left, (Bytes{0xAB, 0xCD}));
}

struct UnpackCase {
    const char* name;
    Bytes packed;
    eUnpackResult result;
    Bytes data;  // the 6-byte buffer afterwards, which starts as 0xEE
};

TEST(UnpackBlock, EndsShortBlocksAndRefusesOverruns)
{
    const uint8_t E = 0xEE;
    const UnpackCase cases[] = {
        {"zero header keeps the rest", {2, 0, 1, 2, 0, 0, 9}, eUnpackResult::Done, {1, 2, E, E, E, E}},
        {"file ends between records", {2, 0, 1, 2}, eUnpackResult::EndOfFile, {1, 2, E, E, E, E}},
        {"file ends inside a header", {2, 0, 1, 2, 4}, eUnpackResult::EndOfFile, {1, 2, E, E, E, E}},
        {"file ends inside a literal", {5, 0, 1, 2, 3}, eUnpackResult::EndOfFile, {1, 2, 3, E, E, E}},
        {"file ends before a run's byte", {3, 0x80}, eUnpackResult::EndOfFile, {E, E, E, E, E, E}},
        {"run fills the block exactly", {2, 0, 1, 2, 4, 0x80, 7}, eUnpackResult::Done, {1, 2, 7, 7, 7, 7}},
        {"run longer than the space left", {2, 0, 1, 2, 5, 0x80, 7}, eUnpackResult::Overrun, {1, 2, E, E, E, E}},
        {"literal longer than the space left", {4, 0, 1, 2, 3, 4, 3, 0, 5, 6, 7}, eUnpackResult::Overrun,
         {1, 2, 3, 4, E, E}},
        {"largest run", {0xFF, 0xFF, 1}, eUnpackResult::Overrun, {E, E, E, E, E, E}},
    };
    for (const UnpackCase& c : cases) {
        Bytes data(6, E);
        EXPECT_EQ(Unpack(c.packed, data), c.result) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
    }
}

}  // namespace
