#include "Runtime/Utilities/Hash128.h"

#include <cstring>

uint32_t Hash128::PackToUInt32() const
{
    uint32_t words[4];
    memcpy(words, u64, sizeof(words));
    return words[0] ^ words[1] ^ words[2] ^ words[3];
}

core::string Hash128ToString(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    char text[32];
    const uint8_t* bytes = hash.GetBytes();
    for (int i = 0; i < 16; ++i)
    {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return core::string(text, static_cast<size_t>(32), kMemString);
}
