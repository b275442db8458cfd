/*
 * Defines the 256-entry exponent table read by float-to-half conversion and hooks a check of it
 * into runtime start-up. The macros spell out one MakeTableEntry call per exponent, so the
 * compiler computes the whole table. The start-up callback runs the same function over the same
 * indices and rewrites what differs.
 */
#include "Runtime/Math/Half.h"

#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// Constant-initialised with the entries InitializePrecomputeTables writes.
#define ORRERY_HALF_ENTRY_4(e)                                                                                         \
    FloatToHalfConverter::MakeTableEntry(e), FloatToHalfConverter::MakeTableEntry(e + 1),                              \
        FloatToHalfConverter::MakeTableEntry(e + 2), FloatToHalfConverter::MakeTableEntry(e + 3)
#define ORRERY_HALF_ENTRY_16(e)                                                                                        \
    ORRERY_HALF_ENTRY_4(e), ORRERY_HALF_ENTRY_4(e + 4), ORRERY_HALF_ENTRY_4(e + 8), ORRERY_HALF_ENTRY_4(e + 12)
// constinit makes the build fail if an entry stops being a constant expression, so MakeTableEntry
// must stay constexpr. Entry 127, the exponent of 1.0f, is 0x000C7800: base 15 << 11, shift 12.
constinit uint32_t FloatToHalfConverter::m_ExponentTable[256] = {
    ORRERY_HALF_ENTRY_16(0),   ORRERY_HALF_ENTRY_16(16),  ORRERY_HALF_ENTRY_16(32),  ORRERY_HALF_ENTRY_16(48),
    ORRERY_HALF_ENTRY_16(64),  ORRERY_HALF_ENTRY_16(80),  ORRERY_HALF_ENTRY_16(96),  ORRERY_HALF_ENTRY_16(112),
    ORRERY_HALF_ENTRY_16(128), ORRERY_HALF_ENTRY_16(144), ORRERY_HALF_ENTRY_16(160), ORRERY_HALF_ENTRY_16(176),
    ORRERY_HALF_ENTRY_16(192), ORRERY_HALF_ENTRY_16(208), ORRERY_HALF_ENTRY_16(224), ORRERY_HALF_ENTRY_16(240)};
#undef ORRERY_HALF_ENTRY_16
#undef ORRERY_HALF_ENTRY_4

void FloatToHalfConverter::InitializePrecomputeTables()
{
    for (int e = 0; e < 256; ++e)
    {
        const uint32_t entry = MakeTableEntry(e);
        if (m_ExponentTable[e] != entry)
            m_ExponentTable[e] = entry;
    }
}

// The void* parameter fits the registry's callback type and is not used.
void InitializeHalfConversionTables(void*)
{
    FloatToHalfConverter::InitializePrecomputeTables();
}

namespace half_detail
{
// Tables that others read while they initialise.
static RegisterRuntimeInitializeAndCleanup s_HalfConversionTablesRegistration(InitializeHalfConversionTables, nullptr,
                                                                              kRuntimeInitializeOrderEarly);
} // namespace half_detail
