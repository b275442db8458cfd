/*
 * Turns a built-in keyword id into the CRC-32 of its name. The first call to ReserveKeywordTable
 * hashes the whole name list into one static table; later calls, and CRCKey on top of it, only
 * index that table. The id is the array position, so the name list here and eString in the header
 * have to stay in the same order.
 */
#include "Runtime/marionet/KeywordTable.h"

#include "Runtime/Utilities/Checksum.h"

#include <cstring>

namespace marionet
{
namespace
{
// Position is the id: "GravityWeight" sits at 43, the value of eGravityWeight. The array size is
// fixed at eLastString, so a list one name short would still compile and end in a null pointer,
// which strlen in the constructor can't take.
const char* const kKeywordNames[eLastString] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin", "MinMax",
    "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA", "WeightB", "WeightC",
    "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem", "DampTime", "DeltaTime",
    "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI",
    "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight", "TransitionTime",
    "BlendWeight", "StateWeight", "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR",
    "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt", "LeftFootX", "RightFootX", "LeftFootSpeedT",
    "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ", "LeftFootStableT", "LeftFootStableQ", "RightFootStableT",
    "RightFootStableQ", "RootSpeedT", "RootSpeedQ", "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX",
    "PlantFeet", "LeftFootSafeX", "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX",
    "QuaternionY", "QuaternionZ", "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve"};

struct KeywordTable
{
    KeywordEntry m_Entries[eLastString];
    KeywordTable()
    {
        std::memset(m_Entries, 0, sizeof(m_Entries));
        for (int32_t i = 0; i < eLastString; ++i)
        {
            const char* name = kKeywordNames[i];
            m_Entries[i] = KeywordEntry{CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name))), name};
        }
    }
};
} // namespace

const KeywordEntry* ReserveKeywordTable()
{
    // A function-local static: the one-time build is guarded by the language.
    static const KeywordTable s_Table;
    return s_Table.m_Entries;
}

uint32_t CRCKey(eString keyword)
{
    // A cast can bring any int32_t in here; -1 and 103 both give 0 instead of reading outside the
    // table.
    if (keyword < 0 || keyword >= eLastString)
        return 0;
    return ReserveKeywordTable()[keyword].m_Key;
}
} // namespace marionet
