#pragma once
// Float to 16-bit half-float conversion through a 256-entry table indexed by the
// float's exponent: rounds to nearest with ties away from zero, overflows to
// infinity, keeps not-a-number a not-a-number.
//
//   uint16_t h = FloatToHalfConverter::Convert(1.0f);    // 0x3C00
//   FloatToHalfConverter::Convert(src, dst, count);      // a whole array
//   FloatToHalfConverter::ConvertClamped(1e6f);          // 0x7BFF, not infinity
//
// The table is constant-initialised, so conversions are correct even from static
// constructors; the start-up registry still runs InitializePrecomputeTables.
#include <cstddef>
#include <cstdint>
#include <cstring>

class FloatToHalfConverter
{
public:
    // Bits 0 to 15: the half's exponent and implicit-one bits, shifted left by one
    // to keep a rounding bit; bits 16 to 23: the right shift of the 23-bit mantissa.
    static constexpr uint32_t MakeTableEntry(int biasedExponent);

    // Fills the table; entries already correct are not written, so a run while
    // other threads convert changes nothing they read.
    static void InitializePrecomputeTables();

    static uint16_t Convert(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        const uint32_t sign = (bits >> 16) & 0x8000u;
        const uint32_t exponent = (bits >> 23) & 0xFFu;
        const uint32_t mantissa = bits & 0x7FFFFFu;
        const uint32_t entry = m_ExponentTable[exponent];
        const uint32_t v = (entry & 0xFFFFu) | (mantissa >> (entry >> 16));
        if (exponent == 0xFFu && mantissa != 0)
            return static_cast<uint16_t>(sign | (v >> 1) | 0x100u); // stays a not-a-number
        // The carry of the rounding bit may move into the exponent: up to infinity.
        return static_cast<uint16_t>(sign | ((v + 1) >> 1));
    }

    // For values packed into half-float storage: anything beyond the half range
    // (infinities included) becomes the largest finite half of its sign
    // (0x7BFF, 65504) instead of infinity; not-a-number stays not-a-number.
    static uint16_t ConvertClamped(float value)
    {
        constexpr float kMaxHalf = 65504.0f;
        if (value > kMaxHalf)
            value = kMaxHalf;
        else if (value < -kMaxHalf)
            value = -kMaxHalf;
        return Convert(value);
    }

    static void Convert(const float* source, uint16_t* destination, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            destination[i] = Convert(source[i]);
    }

    static uint32_t m_ExponentTable[256];
};

constexpr uint32_t FloatToHalfConverter::MakeTableEntry(int biasedExponent)
{
    const int i = biasedExponent - 127;
    uint32_t base = 0;
    uint32_t shift = 24;
    if (i < -25)
    {
        base = 0; // zero
        shift = 24;
    }
    else if (i <= -15)
    {
        base = 1024u >> (-15 - i); // denormals
        shift = static_cast<uint32_t>(-2 - i);
    }
    else if (i <= 15)
    {
        base = static_cast<uint32_t>(i + 15) << 11; // normal numbers
        shift = 12;
    }
    else if (i <= 127)
    {
        base = 0xF800; // infinity
        shift = 24;
    }
    else
    {
        base = 0xF800; // infinity and not-a-number
        shift = 12;
    }
    return base | (shift << 16);
}

// Runs InitializePrecomputeTables; registered with the start-up registry.
void InitializeHalfConversionTables(void* userData);
