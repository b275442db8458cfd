#pragma once
// The 200 slots of a humanoid clip's curves (motion and root transforms, IK
// goals, muscles, fingers, translation degrees of freedom): their names, the
// CRC-32 ids of the names, and the lookup of an id's slot.
//
//   InitializeMuscleClipTables();                   // start-up, main thread
//   int32_t slot = FindMuscleIndex(CRC32("RootQ.w")); // 13
//   const char* name = GetMuscleClipName(13);       // "RootQ.w"
//   CleanupMuscleClipTables();                      // shut-down; lookups keep working
//
// The tables are written only at start-up and shut-down; in between any thread
// reads them without locks.
#include <cstdint>

namespace marionet
{
namespace animation
{
constexpr int32_t kMuscleClipSlotCount = 200;

struct MuscleIndexId
{
    uint32_t m_Index;
    uint32_t m_ID;
};

bool MuscleIndexIdSortFunction(MuscleIndexId a, MuscleIndexId b);

void InitializeMuscleClipTables();
void CleanupMuscleClipTables();
// The slot whose name has this id, or -1.
int32_t FindMuscleIndex(uint32_t id);
// The slot's name, or "" outside 0 to 199 or while the names are not built.
const char* GetMuscleClipName(int32_t slot);
} // namespace animation
} // namespace marionet
