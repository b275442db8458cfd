/*
 * Pins the text forms, ordering and limits of GUIDs, 128-bit hashes, time stamps and version
 * numbers against fixed expected values. The two text forms differ: a GUID prints each 32-bit word
 * from its lowest hex digit, while a hash prints its bytes in memory order. Version parsing runs
 * through a table in which faulty text gives one logged error and keeps the parts read before it,
 * and the ordering test then builds its operands with that parser.
 */
#include "Runtime/Utilities/DateTime.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/OrreryGUID.h"
#include "Runtime/Utilities/OrreryVersion.h"

#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace identifiertests
{
TEST(OrreryGUID, TextFormWritesEachWordLowestDigitFirst)
{
    struct Case
    {
        OrreryGUID guid;
        const char* text;
    };
    // Within a word the lowest four bits come first, so 0xABCDEF01 prints as "10fedcba" and 0xF as
    // "f0000000". The words themselves keep their order.
    const Case cases[] = {
        {OrreryGUID(0x12345678, 0, 0, 0), "87654321000000000000000000000000"},
        {OrreryGUID(0, 0xABCDEF01, 0xF, 0xF0000000), "0000000010fedcbaf00000000000000f"},
        {OrreryGUID(), "00000000000000000000000000000000"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GUIDToString(c.guid), c.text);
        char buffer[kGUIDStringLength + 1];
        // The filler is not a hex digit, so a write past the 32nd character would show in the
        // spare last byte.
        memset(buffer, '#', sizeof(buffer));
        GUIDToString(c.guid, buffer);
        EXPECT_EQ(buffer[kGUIDStringLength], '#') << "exactly 32 characters, no terminator";
        EXPECT_EQ(std::string(buffer, kGUIDStringLength), c.text);
    }
}

TEST(OrreryGUID, InitMakesDistinctVersion4Identifiers)
{
    OrreryGUID a;
    OrreryGUID b;
    EXPECT_FALSE(a.IsValid());
    a.Init();
    b.Init();
    EXPECT_TRUE(a.IsValid());
    EXPECT_NE(a, b);
    EXPECT_TRUE(a < b || b < a);
    // The generator's bytes in memory order: byte 6 carries the version, byte 8 the variant.
    unsigned char bytes[16];
    memcpy(bytes, a.data, sizeof(bytes));
    // The version is the high half of byte 6, and the variant is the top two bits of byte 8,
    // binary 10. Reading copied bytes keeps the check independent of how the words are stored.
    EXPECT_EQ(bytes[6] >> 4, 4);
    EXPECT_EQ(bytes[8] >> 6, 2);
}

TEST(Hash128, TextFormIsTheBytesInMemoryOrder)
{
    Hash128 hash;
    EXPECT_EQ(Hash128ToString(hash), "00000000000000000000000000000000");
    // Byte i becomes 0x11 times i, so byte 1 prints "11" and byte 15 "ff". Byte 0 is made 0x0A to
    // show that a leading zero digit is kept.
    for (int i = 0; i < 16; ++i)
        hash.GetBytes()[i] = static_cast<uint8_t>(i * 0x11 + (i == 0 ? 0x0A : 0));
    EXPECT_EQ(Hash128ToString(hash), "0a112233445566778899aabbccddeeff");

    hash.Reset();
    EXPECT_FALSE(hash.IsValid());
    EXPECT_EQ(hash, Hash128());
}

TEST(Hash128, PackToUInt32XorsTheFourWords)
{
    // Each word has a different single bit, so leaving one out would change the result from 15.
    Hash128 hash(0x0000000100000002ull, 0x0000000400000008ull);
    EXPECT_EQ(hash.PackToUInt32(), 1u ^ 2u ^ 4u ^ 8u);
    // Two equal words cancel out, so a packed value of 0 does not mean that the hash is empty.
    EXPECT_EQ(Hash128(0xFFFFFFFF00000000ull, 0x00000000FFFFFFFFull).PackToUInt32(), 0u);
}

TEST(DateTime, UnixTimeCountsTicksFromYearOne)
{
    DateTime stamp;
    EXPECT_EQ(stamp.ticks, 0);
    UnixTimeToOrreryTime(0, stamp);
    EXPECT_EQ(stamp.ticks, 621355968000000000ll);
    UnixTimeToOrreryTime(1, stamp);
    // A tick is 100 nanoseconds, so one second adds 10,000,000.
    EXPECT_EQ(stamp.ticks, 621355968010000000ll);
    UnixTimeToOrreryTime(-62135596800ll, stamp); // 0001-01-01
    EXPECT_EQ(stamp.ticks, 0);
    // Multiplying this many seconds by 10,000,000 would give about 10,000 times INT64_MAX.
    UnixTimeToOrreryTime(INT64_MAX / 1000, stamp);
    EXPECT_EQ(stamp.ticks, INT64_MAX) << "saturates instead of overflowing";
}

TEST(OrreryVersion, ParsesVersionTexts)
{
    struct Case
    {
        const char* text;
        OrreryVersion expected;
        const char* error; // expected item of the logged error, or null
    };
    // The fourth number is the release type: a is 0, b 1, f 2, p 3 and x 4, in either case as "P1"
    // shows. Text that simply ends early gets type 2 and build 0, whereas an error leaves the
    // unread parts at 0, so "1.2" followed by a stray x has type 0. The number after an x is not
    // stored, and text after the build number is ignored.
    const Case cases[] = {
        {"3.5.7f6", OrreryVersion(3, 5, 7, 2, 6), nullptr},
        {"5.6.0b3", OrreryVersion(5, 6, 0, 1, 3), nullptr},
        {"2018.1", OrreryVersion(2018, 1, 0, 2, 0), nullptr},
        {"1.2.3x7", OrreryVersion(1, 2, 3, 4, 0), nullptr},
        {"5.0.0a1", OrreryVersion(5, 0, 0, 0, 1), nullptr},
        {"4.6.2P1 trailing", OrreryVersion(4, 6, 2, 3, 1), nullptr},
        {"", OrreryVersion(0, 0, 0, 2, 0), nullptr},
        {"1.2x", OrreryVersion(1, 2, 0, 0, 0), "separator (.)"},
        {"1-2", OrreryVersion(1, 0, 0, 0, 0), "separator (.)"},
        {"x.1", OrreryVersion(), "number digit(0 - 9)"},
        {"1.2.3q4", OrreryVersion(1, 2, 3, 0, 0), "release type(a|b|f|p|x)"},
        {"1.2.3fz", OrreryVersion(1, 2, 3, 2, 0), "number digit(0 - 9)"},
    };
    for (const Case& c : cases)
    {
        // Made before the version, because the constructor does the parsing and logs the error.
        LogCapture log;
        OrreryVersion parsed(c.text);
        EXPECT_EQ(parsed, c.expected) << c.text << " gave (" << parsed.GetMajor() << ", " << parsed.GetMinor() << ", "
                                      << parsed.GetRevision() << ", " << parsed.GetReleaseType() << ", "
                                      << parsed.GetBuild() << ")";
        if (c.error == nullptr)
        {
            EXPECT_EQ(log.Count(), 0u) << c.text;
            continue;
        }
        ASSERT_EQ(log.Count(), 1u) << c.text;
        // The message goes on with what was found instead; only the part up to that point is
        // compared.
        std::string expected =
            std::string("Invalid version provided - ") + c.error + " or end of string expected, got ";
        EXPECT_TRUE(log.Contains(expected.c_str())) << log.Get()[0].text;
        EXPECT_EQ(log.Get()[0].type, kLogTypeError);
    }
}

TEST(OrreryVersion, OrdersPartByPart)
{
    // The major number decides before the release type is looked at, although f ranks above a.
    EXPECT_TRUE(OrreryVersion("4.7.2f1") < OrreryVersion("5.0.0a1"));
    EXPECT_TRUE(OrreryVersion("5.0.0a1") < OrreryVersion("5.0.0b1"));
    EXPECT_TRUE(OrreryVersion("5.0.0f9") < OrreryVersion("5.0.0p1"));
    // Builds compare as numbers; as text, "10" would sort before "2".
    EXPECT_TRUE(OrreryVersion("5.0.0f2") < OrreryVersion("5.0.0f10"));
    EXPECT_FALSE(OrreryVersion("5.0.0f1") < OrreryVersion("5.0.0f1"));
    EXPECT_TRUE(OrreryVersion(-1, 0, 0, 0, 0) < OrreryVersion()) << "signed parts";

    EXPECT_FALSE(GetOrreryVersion() < OrreryVersion("5.0.0a1")) << GetOrreryBuildFullVersion();
    EXPECT_EQ(GetOrreryVersion(), OrreryVersion(GetOrreryBuildFullVersion()));
}
} // namespace identifiertests
