/*
 * Turns a view id into a compact bit form and back. Write takes the shortest of four forms that
 * holds the id, and Read tells them apart by the leading two or three bits. Field widths and order
 * must be changed in both methods together.
 */
#include "Runtime/Networking/NetworkViewID.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstdio>

namespace network_view_id_detail
{
// An N-bit field as the kit writes right-aligned bits from a little-endian value.
void WriteField(RakNet::BitStream& stream, uint32_t value, int bits)
{
    // Explicit shifts keep the wire order independent of the host. For 300 in 14 bits, byte 0x2C
    // goes out whole, then the low six bits of 0x01.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    stream.WriteBits(bytes, size_t(bits), true);
}

// Read checks the bit count beforehand, so the result of ReadBits is not used. The mask for 14
// bits is 0x3FFF; width 32 is handled apart because shifting by 32 is undefined.
uint32_t ReadField(RakNet::BitStream& stream, int bits)
{
    unsigned char bytes[4] = {};
    stream.ReadBits(bytes, size_t(bits), true);
    const uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24;
    return bits >= 32 ? value : value & ((uint32_t(1) << bits) - 1);
}
} // namespace network_view_id_detail

using namespace network_view_id_detail;

bool NetworkViewID::Write(RakNet::BitStream& stream) const
{
    // Short forms are tried first, 16 bits against 32. Allocated id 20000 exceeds 0x3FFF and takes
    // the long form; scene id 5 takes it when its prefix is 16, too big for four bits.
    if (kind == 0 && id <= 0x3FFF)
    {
        stream.Write0();
        stream.Write1();
        WriteField(stream, id, 14);
    }
    else if (kind == 1 && id < 1024 && levelPrefix <= 15)
    {
        stream.Write0();
        stream.Write0();
        WriteField(stream, levelPrefix, 4);
        WriteField(stream, id, 10);
    }
    else if (kind == 0 && id <= 0x1FFFFFFF)
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        WriteField(stream, id, 29);
    }
    else if (kind == 1 && id <= 0x3FFF && levelPrefix <= 0x7FFF)
    {
        stream.Write1();
        stream.Write0();
        stream.Write0();
        WriteField(stream, levelPrefix, 15);
        WriteField(stream, id, 14);
    }
    else
    {
        ErrorStringMsg("View ID %s (kind %u) has no wire form and was not sent", ToString().c_str(), kind);
        return false;
    }
    return true;
}

bool NetworkViewID::Read(RakNet::BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool longForm = false, reserved = false, allocated = false;
    stream.ReadBit(longForm);
    if (longForm)
    {
        if (!stream.ReadBit(reserved))
            return false;
        // Two bits are gone by now, so 30 more complete the 32-bit form: the kind bit plus 29, or
        // plus 15 and 14.
        if (stream.GetNumberOfUnreadBits() < (reserved ? 62u : 30u))
            return false;
    }
    stream.ReadBit(allocated);
    const uint32_t readKind = allocated ? 0 : 1;
    // Write leaves this bit clear. When it is set, just the kind is kept, and id and levelPrefix
    // stay zero.
    if (reserved)
    {
        kind = readKind;
        return true;
    }
    if (!longForm)
    {
        if (allocated)
            id = ReadField(stream, 14);
        else
        {
            levelPrefix = ReadField(stream, 4);
            id = ReadField(stream, 10);
        }
    }
    else if (allocated)
        id = ReadField(stream, 29);
    else
    {
        levelPrefix = ReadField(stream, 15);
        id = ReadField(stream, 14);
    }
    kind = readKind;
    return true;
}

std::string NetworkViewID::ToString() const
{
    char text[128];
    if (kind == 1)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", id, levelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", id);
    return text;
}
