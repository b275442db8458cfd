/*
 * Builds two tables for the clip slots: the names in slot order, and pairs of slot and name CRC
 * sorted by CRC. Initialisation composes the names from the human and hand name functions, then
 * hashes and sorts them, and a lookup by id is a binary search that returns the slot stored in the
 * pair. The names live on the heap and go at clean-up, while the ids sit in a static array. The
 * order in which the names are written defines the slot numbers, so a change there renumbers
 * slots.
 */
#include "Runtime/marionet/animation/MuscleClipTables.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/marionet/human/HumanNames.h"

#include <algorithm>
#include <cstring>

namespace marionet
{
namespace animation
{
namespace
{
// Built at start-up (null before), freed at clean-up.
dynamic_array<core::string>* s_ClipMuscleNameArray = nullptr;
// Sorted by id, not by slot; m_Index leads back to the slot.
MuscleIndexId s_ClipMuscleIndexIDArray[kMuscleClipSlotCount] = {};

// Seven suffixes give each transform seven slots, translation first, so the motion takes 0 to 6
// and the root 7 to 13.
const char* const kTransformSuffixes[7] = {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"};
const char* const kAxisSuffixes[3] = {".x", ".y", ".z"};

// Hashes the characters without the terminating zero, so the id equals a CRC-32 over the plain
// text.
uint32_t NameId(const core::string& name) { return CRCDone(CRCFeed(CRCBegin(), name.c_str(), name.size())); }

void WriteTransformNames(dynamic_array<core::string>& names, int32_t& slot, const char* prefix)
{
    for (const char* suffix : kTransformSuffixes)
    {
        core::string name(prefix);
        name += suffix;
        names[slot++] = name;
    }
}

void WriteHandNames(dynamic_array<core::string>& names, int32_t& slot, const char* prefix)
{
    // The caller's slot advances through the reference, finger by finger with the degrees of
    // freedom inside.
    for (uint32_t finger = 0; finger < uint32_t(hand::kLastFinger); ++finger)
        for (uint32_t dof = 0; dof < uint32_t(hand::kLastFingerDoF); ++dof)
        {
            core::string name(prefix);
            name += hand::FingerName(finger);
            name += ".";
            name += hand::FingerDoFName(dof);
            names[slot++] = name;
        }
}

void InitializeFromRuntime(void*) { InitializeMuscleClipTables(); }
void CleanupFromRuntime(void*) { CleanupMuscleClipTables(); }
// Until the animator's class initialisation owns them, the tables come up with the runtime.
RegisterRuntimeInitializeAndCleanup s_MuscleClipTablesInitialization(InitializeFromRuntime, CleanupFromRuntime,
                                                                      kRuntimeInitializeOrderDefault);
} // namespace

// Compares ids only, so the sort and the search share one order and the index 0 in the search key
// has no effect.
bool MuscleIndexIdSortFunction(MuscleIndexId a, MuscleIndexId b) { return a.m_ID < b.m_ID; }

void InitializeMuscleClipTables()
{
    // A second call reuses the array and writes the slots again.
    if (s_ClipMuscleNameArray == nullptr)
        s_ClipMuscleNameArray = new dynamic_array<core::string>(kMemDynamicArray);
    dynamic_array<core::string>& names = *s_ClipMuscleNameArray;
    names.resize_initialized(kMuscleClipSlotCount);
    int32_t slot = 0;
    WriteTransformNames(names, slot, "Motion");
    WriteTransformNames(names, slot, "Root");
    for (int32_t goal = 0; goal < human::kLastGoal; ++goal)
        WriteTransformNames(names, slot, human::BoneName(uint32_t(human::GoalBone(goal))));
    for (uint32_t muscle = 0; muscle < uint32_t(human::kLastMuscle); ++muscle)
        names[slot++] = core::string(human::MuscleName(muscle));
    WriteHandNames(names, slot, "LeftHand.");
    WriteHandNames(names, slot, "RightHand.");
    for (int32_t tdof = 0; tdof < human::kLastTDoF; ++tdof)
        for (const char* axis : kAxisSuffixes)
        {
            core::string name(human::BoneName(uint32_t(human::BoneFromTDoF(tdof))));
            name += "TDOF";
            name += axis;
            names[slot++] = name;
        }

    // The slot is stored beside its id before the sort, which breaks the link between position and
    // slot.
    for (int32_t i = 0; i < kMuscleClipSlotCount; ++i)
        s_ClipMuscleIndexIDArray[i] = MuscleIndexId{uint32_t(i), NameId(names[i])};
    std::sort(s_ClipMuscleIndexIDArray, s_ClipMuscleIndexIDArray + kMuscleClipSlotCount, MuscleIndexIdSortFunction);
}

void CleanupMuscleClipTables()
{
    // The id table stays: lookups keep working after clean-up.
    delete s_ClipMuscleNameArray;
    s_ClipMuscleNameArray = nullptr;
}

int32_t FindMuscleIndex(uint32_t id)
{
    // The ids are distinct: the first equal one is the only one. A never-built
    // table holds zero ids, which no slot's name has.
    const MuscleIndexId* begin = s_ClipMuscleIndexIDArray;
    const MuscleIndexId* end = begin + kMuscleClipSlotCount;
    const MuscleIndexId* found =
        std::lower_bound(begin, end, MuscleIndexId{0, id}, MuscleIndexIdSortFunction);
    // After the sort the last entry holds the largest id, so zero there means an unfilled table.
    // Without this test, id 0 would match the first entry of such a table and return slot 0.
    if (found != end && found->m_ID == id && s_ClipMuscleIndexIDArray[kMuscleClipSlotCount - 1].m_ID != 0)
        return int32_t(found->m_Index);
    return -1;
}

const char* GetMuscleClipName(int32_t slot)
{
    if (s_ClipMuscleNameArray == nullptr || slot < 0 || slot >= int32_t(s_ClipMuscleNameArray->size()))
        return "";
    // The pointer belongs to the table and is valid only until the names are rebuilt or freed.
    return (*s_ClipMuscleNameArray)[slot].c_str();
}
} // namespace animation
} // namespace marionet
