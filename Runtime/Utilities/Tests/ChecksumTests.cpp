/*
 * Checks CRC-32 computed in three steps, CRCBegin, any number of CRCFeed calls and CRCDone, and
 * the property name ids derived from it. An id is the CRC of the name's UTF-8 bytes, reinterpreted
 * as a signed int.
 */
#include "Runtime/Utilities/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace checksumtests
{
uint32_t Crc(const void* data, size_t size)
{
    return CRCDone(CRCFeed(CRCBegin(), data, size));
}

TEST(Checksum, CRC32MatchesTheStandardCheckValues)
{
    struct Case
    {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc(c.text, strlen(c.text)), c.crc) << c.text;

    // Feeding in pieces gives the same result as one call.
    uint32_t crc = CRCBegin();
    // The check text is split 4 + 0 + 5, and the empty piece must leave the running value
    // unchanged.
    crc = CRCFeed(crc, "1234", 4);
    crc = CRCFeed(crc, "", 0);
    crc = CRCFeed(crc, "56789", 5);
    EXPECT_EQ(CRCDone(crc), 0xCBF43926u);

    // Bytes of 0x80 and above would expose sign extension, and the leading zero a stop at a
    // terminator.
    const unsigned char high[] = {0x00, 0xFF, 0x80, 0x7F};
    EXPECT_EQ(Crc(high, sizeof(high)), 0x64E51F17u);
}

TEST(Checksum, PropertyNamesAreTheCRCOfTheTextAsUTF8)
{
    const UTF16 ascii[] = {'_', 'M', 'a', 'i', 'n', 'T', 'e', 'x'};
    EXPECT_EQ(PropertyNameFromString(ascii, 8), static_cast<int>(Crc("_MainTex", 8)));

    // "Größe": the ids are of the UTF-8 bytes, not of the units' low bytes.
    const UTF16 wide[] = {'G', 'r', 0x00F6, 0x00DF, 'e'};
    // The literal is split because "e" is a hex digit and would otherwise join the \x9F escape.
    const char utf8[] = "Gr\xC3\xB6\xC3\x9F"
                        "e";
    EXPECT_EQ(PropertyNameFromString(wide, 5), static_cast<int>(Crc(utf8, strlen(utf8))));
    const unsigned char lowBytes[] = {'G', 'r', 0xF6, 0xDF, 'e'};
    EXPECT_NE(PropertyNameFromString(wide, 5), static_cast<int>(Crc(lowBytes, sizeof(lowBytes))));

    const UTF16 digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The top bit of 0xCBF43926 is set, so the id is negative as an int.
    EXPECT_EQ(PropertyNameFromString(digits, 9), static_cast<int>(0xCBF43926u)) << "a signed id";
    EXPECT_LT(PropertyNameFromString(digits, 9), 0);

    EXPECT_EQ(PropertyNameFromString(nullptr, 5), 0);
    EXPECT_EQ(PropertyNameFromString(ascii, 0), 0) << "CRC of nothing";
}
} // namespace checksumtests
