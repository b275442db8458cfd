#pragma once
// 128-bit globally unique identifier: four 32-bit words.
//
//   OrreryGUID guid;
//   guid.Init();                               // a new random (version 4) identifier
//   core::string text = GUIDToString(guid);    // 32 lower-case hex digits
//   if (guid == other) ...
//
// The text form writes each word lowest four bits first: the word 0x12345678
// prints as "87654321".
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct OrreryGUID
{
    uint32_t data[4];

    constexpr OrreryGUID() : data{0, 0, 0, 0} {}
    constexpr OrreryGUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    // Fills the words from the system's UUID generator, its 16 bytes in memory order.
    void Init();
    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }

    bool operator==(const OrreryGUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
               data[3] == other.data[3];
    }
    bool operator!=(const OrreryGUID& other) const { return !(*this == other); }
    // Word by word, the first word most significant.
    bool operator<(const OrreryGUID& other) const;
};
static_assert(sizeof(OrreryGUID) == 16, "serialized as four 32-bit words");

enum
{
    kGUIDStringLength = 32
};

// Writes exactly 32 characters, no terminating NUL.
void GUIDToString(const OrreryGUID& guid, char* out);
core::string GUIDToString(const OrreryGUID& guid);
