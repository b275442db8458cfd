#include "Runtime/Utilities/OrreryGUID.h"

#include <cstring>
#include <random>
#include <sys/random.h>

namespace orreryguid_detail
{
const char kHexDigits[] = "0123456789abcdef";

// The system's source of a random (version 4) UUID, as the platform's UUID
// generator makes it.
void GenerateUUIDBytes(uint8_t (&bytes)[16])
{
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got <= 0)
            break;
        filled += static_cast<size_t>(got);
    }
    if (filled < sizeof(bytes))
    {
        std::random_device device;
        for (; filled < sizeof(bytes); ++filled)
            bytes[filled] = static_cast<uint8_t>(device());
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
}
} // namespace orreryguid_detail

void OrreryGUID::Init()
{
    uint8_t bytes[16];
    orreryguid_detail::GenerateUUIDBytes(bytes);
    memcpy(data, bytes, sizeof(data));
}

bool OrreryGUID::operator<(const OrreryGUID& other) const
{
    for (int i = 0; i < 4; ++i)
        if (data[i] != other.data[i])
            return data[i] < other.data[i];
    return false;
}

void GUIDToString(const OrreryGUID& guid, char* out)
{
    for (int word = 0; word < 4; ++word)
    {
        uint32_t value = guid.data[word];
        for (int digit = 0; digit < 8; ++digit)
        {
            out[word * 8 + digit] = orreryguid_detail::kHexDigits[value & 0xF];
            value >>= 4;
        }
    }
}

core::string GUIDToString(const OrreryGUID& guid)
{
    char text[kGUIDStringLength];
    GUIDToString(guid, text);
    return core::string(text, static_cast<size_t>(kGUIDStringLength), kMemString);
}
