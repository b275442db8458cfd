#pragma once
// The ids of the animation core's built-in value names: eString lists the
// names, CRCKey returns the CRC-32 of one, so built-in values are looked up
// without hashing text at run time.
//
//   int32_t index = marionet::FindValueIndex(layout, marionet::CRCKey(marionet::eGravityWeight));
//
// The table is built on first use under a one-time guard; any thread may call.
#include <cstdint>

namespace marionet
{
enum eString : int32_t
{
    eT = 0,
    eQ,
    eS,
    eA,
    eB,
    eC,
    eD,
    eE,
    eX,
    eY,
    eZ,
    eW,
    eResult,
    eMin,
    eMax,
    eValue,
    eMinMin,
    eMinMax,
    eMaxMin,
    eMaxMax,
    eIn,
    eOut,
    eRangeA,
    eRangeB,
    eRangeC,
    eRangeD,
    eRangeE,
    eWeightA,
    eWeightB,
    eWeightC,
    eWeightD,
    eWeightE,
    eOutA,
    eOutB,
    eOutC,
    eOutD,
    eOutE,
    eNum,
    eDen,
    eRem,
    eDampTime,
    eDeltaTime,
    ePreviousValue,
    eGravityWeight,
    eLastString = 103
};

struct KeywordEntry
{
    uint32_t m_Key;
    const char* m_Name;
};

// The 103 entries in eString order.
const KeywordEntry* ReserveKeywordTable();
uint32_t CRCKey(eString keyword);
} // namespace marionet
