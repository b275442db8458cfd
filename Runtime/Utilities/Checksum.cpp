/*
 * Computes CRC-32 a byte at a time through a 256-entry table filled at compile time; CRCFeed only
 * carries the running value, so text fed in pieces gives the same result as in one call.
 */
#include "Runtime/Utilities/Checksum.h"

#include "Runtime/Core/Containers/DynamicArray.h"

namespace checksum_detail
{
struct CRCTable
{
    uint32_t entries[256];
    constexpr CRCTable() : entries()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            // Entry 128 shifts down to 1 in seven steps, and the eighth makes it 0xEDB88320.
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
    }
};
constexpr CRCTable kCRCTable;
} // namespace checksum_detail

uint32_t CRCFeed(uint32_t crc, const void* bytes, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i)
        crc = checksum_detail::kCRCTable.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

int PropertyNameFromString(const UTF16* units, int count)
{
    if (units == nullptr)
        return 0;
    if (count < 0)
        count = 0;

    uint32_t crc = CRCBegin();
    if (IsUtf16InAsciiRange(units, count))
    {
        for (int i = 0; i < count; ++i)
        {
            // ASCII bytes are the same in UTF-8, so this branch gives the UTF-8 checksum without a
            // buffer.
            uint8_t low = static_cast<uint8_t>(units[i]);
            crc = CRCFeed(crc, &low, 1);
        }
    }
    else
    {
        // At most 3 UTF-8 bytes per UTF-16 unit (a joined surrogate pair gives 4 for 2).
        dynamic_array<char> utf8(kMemTempAlloc);
        utf8.resize_buffer(static_cast<size_t>(count) * 4);
        int length = 0;
        if (ConvertUTF16toUTF8(units, count, utf8.data(), length))
            crc = CRCFeed(crc, utf8.data(), static_cast<size_t>(length));
    }
    // Ids can be negative: 0xCBF43926 becomes -873187034.
    return static_cast<int>(CRCDone(crc));
}
