/*
 * Pins CityHash64 and SpookyHash::Hash128 to known results, then checks general properties: a
 * changed byte or length changes the hash, alignment and neighbouring bytes do not, and reads stay
 * inside the input. Hash128 takes its two seed words through the same pointers that receive the
 * result; the Spooky helper wraps this and returns a fresh pair. The input generators use fixed
 * seeds, so a failure repeats with the same data.
 */
#include "Runtime/Utilities/Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace hashtests
{
// The data of CityHash's own reference test: a simple 64-bit generator, one byte per step.
std::vector<char> MakeCityTestData(size_t size)
{
    const uint64_t k0 = 0xC3A5C85C97CB3127ull;
    std::vector<char> data(size);
    // The start values, the shifts and the order of the steps are tied to the table of expected
    // hashes. Changing one of them changes the data and makes that table useless.
    uint64_t a = 9, b = 777;
    for (size_t i = 0; i < size; ++i)
    {
        a += b;
        b += a;
        a = (a ^ (a >> 41)) * k0;
        b = (b ^ (b >> 41)) * k0 + i;
        // Keeps bits 37 to 44 of b as the output byte.
        data[i] = static_cast<char>(static_cast<uint8_t>(b >> 37));
    }
    return data;
}

std::vector<uint8_t> MakeNoise(size_t size, uint64_t seed)
{
    std::vector<uint8_t> data(size);
    for (auto& byte : data)
    {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<uint8_t>(seed >> 56);
    }
    return data;
}

struct Hash128Result
{
    uint64_t h1, h2;
    bool operator==(const Hash128Result& o) const { return h1 == o.h1 && h2 == o.h2; }
    bool operator!=(const Hash128Result& o) const { return !(*this == o); }
};

Hash128Result Spooky(const void* data, size_t length, uint64_t seed1 = 0, uint64_t seed2 = 0)
{
    // The seeds are copied into the result first, as Hash128 reads them from there and then
    // overwrites them.
    Hash128Result r = {seed1, seed2};
    SpookyHash::Hash128(data, length, &r.h1, &r.h2);
    return r;
}

// Hashes a copy placed at the very end of its own heap block, so that the sanitizer
// reports any read past the last input byte.
uint64_t CityAtEndOfBlock(const uint8_t* data, size_t length)
{
    // At least one byte is allocated, and the copy is skipped for empty input. For other lengths
    // the block ends exactly where the input does.
    std::unique_ptr<uint8_t[]> block(new uint8_t[length == 0 ? 1 : length]);
    if (length != 0)
        std::memcpy(block.get(), data, length);
    return CityHash64(block.get(), length);
}

Hash128Result SpookyAtEndOfBlock(const uint8_t* data, size_t length)
{
    std::unique_ptr<uint8_t[]> block(new uint8_t[length == 0 ? 1 : length]);
    if (length != 0)
        std::memcpy(block.get(), data, length);
    // The seeds 1 and 2 must stay the same as those used for the expected value in the alignment
    // test, or the two hashes would differ.
    return Spooky(block.get(), length, 1, 2);
}
} // namespace hashtests

TEST(HashCity, EmptyInputIsK2)
{
    char unused = 'x';
    // With length 0 the pointer plays no part, so a real byte and null give the same constant.
    EXPECT_EQ(0x9AE16A3B2F90404Full, CityHash64(&unused, 0));
    EXPECT_EQ(0x9AE16A3B2F90404Full, CityHash64(nullptr, 0));
}

TEST(HashCity, MatchesReferenceOverReferenceTestData)
{
    // Bytes [i*i, i*i + i) of the reference test's data; expected values from an
    // independent CityHash 1.1 build. The lengths cross every path boundary.
    struct Case
    {
        size_t length;
        uint64_t expected;
    };
    const Case cases[] = {
        {0, 0x9AE16A3B2F90404Full},   {1, 0x541150E87F415E96ull},   {2, 0x0F3786A4B25827C1ull},
        {3, 0xEF923A7A1AF78EABull},   {4, 0x11DF592596F41D88ull},   {5, 0x831F448BDC5600B3ull},
        {7, 0x1B5A063FB4C7F9F1ull},   {8, 0xA0F10149A0E538D6ull},   {9, 0xFB8D9C70660B910Bull},
        {15, 0x44473E03BE306C88ull},  {16, 0x03EAD5F21D344056ull},  {17, 0x6ABBFDE37EE03B5Bull},
        {24, 0x36A097AA49519D97ull},  {31, 0x55BDB0E71E3EDEBDull},  {32, 0x0782FA1B08B475E7ull},
        {33, 0xC5DC19B876D37A80ull},  {48, 0x584F28543864844Full},  {63, 0x12807833C463737Cull},
        {64, 0xE88419922B87176Full},  {65, 0x105191E0EC8F7F60ull},  {100, 0x6369163565814DE6ull},
        {127, 0xCBAA3CB8F64F54E0ull}, {128, 0xB2E23E8116C2BA9Full}, {129, 0x8AA77F52D7868EB9ull},
        {191, 0x053C1A66D0B13003ull}, {192, 0x0D3A2EFEC0F047E9ull}, {255, 0x915263C671B28809ull},
        {256, 0x2B67CDD38C307A5Eull}, {299, 0x76A01CA05AE918B5ull},
    };
    // 90000 bytes cover the longest slice, which starts at 299 * 299 = 89401 and ends at 89700.
    const std::vector<char> data = hashtests::MakeCityTestData(300 * 300);
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CityHash64(data.data() + c.length * c.length, c.length)) << "length " << c.length;
}

TEST(HashCity, EveryByteAndTheLengthAffectTheResult)
{
    const std::vector<uint8_t> data = hashtests::MakeNoise(300, 7);
    // Each prefix is compared with the one a byte shorter, beginning with the empty input.
    uint64_t previousLength = CityHash64(data.data(), 0);
    for (size_t length = 1; length <= 300; ++length)
    {
        std::vector<uint8_t> copy(data.begin(), data.begin() + length);
        const uint64_t base = CityHash64(copy.data(), length);
        ASSERT_NE(previousLength, base) << "length " << length;
        previousLength = base;
        for (size_t i = 0; i < length; ++i)
        {
            // A single bit is flipped and then flipped back, so each comparison is between inputs
            // that differ in one bit only.
            copy[i] ^= 0x01;
            ASSERT_NE(base, CityHash64(copy.data(), length)) << "length " << length << " byte " << i;
            copy[i] ^= 0x01;
        }
    }
}

TEST(HashCity, ReadsOnlyTheInputAtAnyAlignment)
{
    const std::vector<uint8_t> data = hashtests::MakeNoise(300, 11);
    // Room for the longest input, an offset of up to 7 and some spare bytes behind it, which are
    // filled too so that reading them would alter the hash.
    std::vector<uint8_t> shifted(300 + 8 + 16);
    for (size_t length = 0; length <= 300; ++length)
    {
        const uint64_t expected = CityHash64(data.data(), length);
        // The exact-size copy catches reads past the end, while the shifted copies below catch
        // dependence on alignment or surroundings.
        ASSERT_EQ(expected, hashtests::CityAtEndOfBlock(data.data(), length)) << "length " << length;
        // The fill differs for each offset, even where it wraps: 7 * 37 = 259 becomes 3 as a byte.
        for (size_t offset = 1; offset < 8; ++offset)
        {
            // Different bytes around the input must not matter.
            std::fill(shifted.begin(), shifted.end(), static_cast<uint8_t>(offset * 37));
            if (length != 0)
                std::memcpy(shifted.data() + offset, data.data(), length);
            ASSERT_EQ(expected, CityHash64(shifted.data() + offset, length))
                << "length " << length << " offset " << offset;
        }
    }
}

TEST(HashSpooky, MatchesPublishedShortResults)
{
    // The reference test's buffer (byte i = i + 128), seed 0, low 32 bits of the first word.
    const uint32_t expected[16] = {0x6BF50919, 0x70DE1D26, 0xA2B37298, 0x35BC5FBF, 0x8223B279, 0x5BCB315E,
                                   0x53FE88A1, 0xF9F1A233, 0xEE193982, 0x54F86F29, 0xC8772D36, 0x9ED60886,
                                   0x5F23D1DA, 0x1ED9F474, 0xF2EF0C89, 0x83EC01F9};
    uint8_t buffer[16];
    for (int i = 0; i < 16; ++i)
        buffer[i] = static_cast<uint8_t>(i + 128);
    // The table index is the input length, so the first entry is the hash of no bytes at all. The
    // cast keeps the low half of h1, which is all the table holds.
    for (size_t length = 0; length < 16; ++length)
        EXPECT_EQ(expected[length], static_cast<uint32_t>(hashtests::Spooky(buffer, length).h1)) << "length " << length;
}

TEST(HashSpooky, MatchesReferenceWithSeedAcrossBothForms)
{
    // Byte i = i + 128, seed (0x0123456789ABCDEF, 0xFEDCBA9876543210); expected values from
    // an independent SpookyHash V2 build. 191/192 is the switch from the short to the long form.
    struct Case
    {
        size_t length;
        uint64_t h1, h2;
    };
    const Case cases[] = {
        {0, 0x9650BC819F542799ull, 0xF0D126948B81E07Full},   {1, 0xB45A80576A12350Bull, 0x08FFE1DDF4E93D1Bull},
        {7, 0x5A27A897E75614D1ull, 0xD782295605EACA32ull},   {8, 0x4BDE9C95812D61D3ull, 0x2A3AE358E60999F1ull},
        {15, 0x21CD5DCC81B6ECC8ull, 0xAEF4984FA0C205DAull},  {16, 0x493FA3BF667514EAull, 0x476DE1359B21B7BDull},
        {31, 0x0C387BA4037418D6ull, 0x1064F9A7D13B448Aull},  {32, 0xA4E3317139986223ull, 0x382FCD7743162CFFull},
        {33, 0x4D1304B2BB9B8515ull, 0x08124EF3A3925056ull},  {95, 0xC74BFA17C83E0B8Eull, 0x446BA5F9404DB489ull},
        {96, 0xBE42EF3503C388FBull, 0x3D80EEC18328812Eull},  {191, 0x00048F3F2814B6BCull, 0x714BBB0E1A7162DCull},
        {192, 0x1D58C9181E4D0353ull, 0xF9BE7682EC7143C3ull}, {193, 0x47074611F337EBA5ull, 0x9860594E96999119ull},
        {287, 0x2634F29F42912AC4ull, 0xA88D5B7B335E3EB6ull}, {288, 0x2021E1B9C220E493ull, 0xEEBCA5E8EB845679ull},
        {300, 0xD15499D426D39739ull, 0xA67A2ACC9484EFE9ull}, {511, 0xE371EE2C6CBE827Full, 0x8AF0F13C3A64D57Dull},
    };
    // The byte pattern wraps to 0 at index 128 and repeats every 256 bytes.
    uint8_t buffer[512];
    for (int i = 0; i < 512; ++i)
        buffer[i] = static_cast<uint8_t>(i + 128);
    for (const Case& c : cases)
    {
        // Both seed words are nonzero and different, so swapping or dropping one would show up
        // against the table.
        const hashtests::Hash128Result r =
            hashtests::Spooky(buffer, c.length, 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
        EXPECT_EQ(c.h1, r.h1) << "length " << c.length;
        EXPECT_EQ(c.h2, r.h2) << "length " << c.length;
    }
}

TEST(HashSpooky, EveryByteAndTheLengthAffectTheResult)
{
    // Zero bytes make the length the only difference between prefixes, which exercises the
    // length in the short form's last word and in the long form's final block.
    const std::vector<uint8_t> zeros(400, 0);
    // Neighbouring lengths are compared in turn up to 400, which crosses from the short form to
    // the long one at 192.
    hashtests::Hash128Result previous = hashtests::Spooky(zeros.data(), 0);
    for (size_t length = 1; length <= 400; ++length)
    {
        const hashtests::Hash128Result r = hashtests::Spooky(zeros.data(), length);
        ASSERT_NE(previous, r) << "length " << length;
        previous = r;
    }

    const std::vector<uint8_t> data = hashtests::MakeNoise(400, 3);
    // These lengths lie on both sides of the 16 and 32 byte steps, of the switch at 192, and of
    // 288, which is three 96-byte blocks of the long form.
    for (size_t length : {1, 15, 16, 31, 32, 33, 191, 192, 193, 287, 288, 400})
    {
        std::vector<uint8_t> copy(data.begin(), data.begin() + length);
        const hashtests::Hash128Result base = hashtests::Spooky(copy.data(), length);
        for (size_t i = 0; i < length; ++i)
        {
            // Here the top bit is flipped, where the CityHash test flips the lowest, and the
            // second flip restores the byte for the next round.
            copy[i] ^= 0x80;
            ASSERT_NE(base, hashtests::Spooky(copy.data(), length)) << "length " << length << " byte " << i;
            copy[i] ^= 0x80;
        }
    }
}

TEST(HashSpooky, ReadsOnlyTheInputAtAnyAlignment)
{
    const std::vector<uint8_t> data = hashtests::MakeNoise(400, 5);
    std::vector<uint8_t> shifted(400 + 8 + 16);
    for (size_t length = 0; length <= 400; ++length)
    {
        // The seeds must match those inside SpookyAtEndOfBlock, as its result is compared with
        // this one.
        const hashtests::Hash128Result expected = hashtests::Spooky(data.data(), length, 1, 2);
        ASSERT_EQ(expected, hashtests::SpookyAtEndOfBlock(data.data(), length)) << "length " << length;
        for (size_t offset = 1; offset < 8; ++offset)
        {
            std::fill(shifted.begin(), shifted.end(), static_cast<uint8_t>(offset * 53));
            if (length != 0)
                std::memcpy(shifted.data() + offset, data.data(), length);
            ASSERT_EQ(expected, hashtests::Spooky(shifted.data() + offset, length, 1, 2))
                << "length " << length << " offset " << offset;
        }
    }
}

TEST(HashSpooky, EachSeedWordMattersInBothForms)
{
    const std::vector<uint8_t> data = hashtests::MakeNoise(300, 9);
    // Length 0 is included because the seeds must shape the result even when there is no data. 191
    // and 192 check both sides of the form switch.
    for (size_t length : {0, 10, 100, 191, 192, 300})
    {
        // Each word is changed alone and then both together, so a seed word that is ignored makes
        // one of the checks fail.
        const hashtests::Hash128Result unseeded = hashtests::Spooky(data.data(), length, 0, 0);
        EXPECT_NE(unseeded, hashtests::Spooky(data.data(), length, 0x1234, 0)) << "length " << length;
        EXPECT_NE(unseeded, hashtests::Spooky(data.data(), length, 0, 0x1234)) << "length " << length;
        EXPECT_NE(unseeded, hashtests::Spooky(data.data(), length, 0x1234, 0x5678)) << "length " << length;
    }
}

TEST(HashSpooky, ChainingFeedsTheFirstResultAsSeed)
{
    const std::vector<uint8_t> a = hashtests::MakeNoise(40, 21);
    const std::vector<uint8_t> b = hashtests::MakeNoise(250, 22);

    // The variables are not reset between the two calls, so the result for a becomes the seed for
    // b.
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(a.data(), a.size(), &h1, &h2);
    // The first result is saved here because the next call overwrites h1 and h2.
    const hashtests::Hash128Result first = {h1, h2};
    SpookyHash::Hash128(b.data(), b.size(), &h1, &h2);

    // Seeding a separate call with the saved result must give the same pair, which shows that no
    // other state passes between calls.
    EXPECT_EQ((hashtests::Hash128Result{h1, h2}), hashtests::Spooky(b.data(), b.size(), first.h1, first.h2));
    // Chaining is not a concatenation and depends on the order of the parts.
    uint64_t r1 = 0, r2 = 0;
    // The same parts are hashed in reverse order from the same zero seeds, so only the order can
    // cause a difference.
    SpookyHash::Hash128(b.data(), b.size(), &r1, &r2);
    SpookyHash::Hash128(a.data(), a.size(), &r1, &r2);
    EXPECT_NE((hashtests::Hash128Result{h1, h2}), (hashtests::Hash128Result{r1, r2}));
}

TEST(HashSpooky, NullArgumentsAreReportedNotDereferenced)
{
    // Null data is hashed as empty input whatever length is given, so 500 and 0 agree. The seeds 4
    // and 5 are passed to both calls alike.
    const hashtests::Hash128Result empty = hashtests::Spooky(nullptr, 0, 4, 5);
    EXPECT_EQ(empty, hashtests::Spooky(nullptr, 500, 4, 5));
    EXPECT_EQ(CityHash64(nullptr, 0), CityHash64(nullptr, 100));

    uint64_t h1 = 4;
    // If one result pointer is null, the call leaves the other untouched, so h1 keeps its 4.
    SpookyHash::Hash128("abc", 3, &h1, nullptr);
    EXPECT_EQ(4u, h1);
}
