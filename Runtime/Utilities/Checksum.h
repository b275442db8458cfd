#pragma once
// CRC-32 (the standard reflected form with polynomial 0xEDB88320, as zlib computes
// it) and the property-name id built on it.
//
//   uint32_t crc = CRCBegin();
//   crc = CRCFeed(crc, header, headerSize);
//   crc = CRCFeed(crc, payload, payloadSize);
//   uint32_t checksum = CRCDone(crc);            // "123456789" gives 0xCBF43926
//
//   int id = PropertyNameFromString(units, count); // a script's UTF-16 name
#include "Runtime/Utilities/UTF8.h"

#include <cstddef>
#include <cstdint>

inline uint32_t CRCBegin()
{
    return 0xFFFFFFFFu;
}
uint32_t CRCFeed(uint32_t crc, const void* bytes, size_t count);
inline uint32_t CRCDone(uint32_t crc)
{
    return ~crc;
}

// The CRC-32 of a script string's text as a signed id; 0 for a null string. Text
// that is all ASCII is fed unit by unit (low bytes), other text as UTF-8.
int PropertyNameFromString(const UTF16* units, int count);
