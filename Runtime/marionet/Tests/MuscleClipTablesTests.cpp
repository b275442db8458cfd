/*
 * Checks the lookup from a name's checksum to a muscle slot and from a slot to its name.
 * InitializeMuscleClipTables must run before names are read, and CleanupMuscleClipTables empties
 * the names while lookups by id go on working.
 */
#include "Runtime/marionet/animation/MuscleClipTables.h"
#include "Runtime/Utilities/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace
{
using namespace marionet::animation;

// Hashes the characters without the terminating zero, so the result can be used as an id for
// FindMuscleIndex.
uint32_t Crc(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}

TEST(MarionetMuscleClipTables, SlotsOfKnownIdsAndNamesAlsoAfterCleanup)
{
    InitializeMuscleClipTables();
    struct Case
    {
        uint32_t id;
        int32_t slot;
    } cases[] = {{0x0934FEA1u, 0},   {0x87A3E40Cu, 13}, {0x316CD34Bu, 42}, {0x65F9C0E9u, 97},
                 {0x8A54551Fu, 199}, {0xB3883AE2u, -1}, {0u, -1}};
    // Ids that belong to no slot, 0 among them, give -1.
    for (const Case& c : cases)
        EXPECT_EQ(c.slot, FindMuscleIndex(c.id)) << std::hex << c.id;
    EXPECT_STREQ("LeftHandT.x", GetMuscleClipName(28));
    EXPECT_STREQ("RightHandQ.w", GetMuscleClipName(41));
    EXPECT_STREQ("LeftHand.Little.3 Stretched", GetMuscleClipName(116));
    EXPECT_STREQ("RightHand.Thumb.1 Stretched", GetMuscleClipName(117));
    EXPECT_STREQ("LeftUpperLegTDOF.x", GetMuscleClipName(152));
    EXPECT_STREQ("Right Hand In-Out", GetMuscleClipName(96));

    // Every slot's own name finds it, and the ids are distinct.
    std::set<uint32_t> ids;
    for (int32_t slot = 0; slot < kMuscleClipSlotCount; ++slot)
    {
        const uint32_t id = Crc(GetMuscleClipName(slot));
        ids.insert(id);
        EXPECT_EQ(slot, FindMuscleIndex(id)) << GetMuscleClipName(slot);
    }
    // A set drops duplicates, so two names with one id would make it smaller than the slot count.
    EXPECT_EQ(size_t(kMuscleClipSlotCount), ids.size());

    CleanupMuscleClipTables();
    EXPECT_STREQ("", GetMuscleClipName(0));
    EXPECT_EQ(13, FindMuscleIndex(0x87A3E40Cu));
    EXPECT_EQ(-1, FindMuscleIndex(0xB3883AE2u));
    // Leaves the tables built when the test ends.
    InitializeMuscleClipTables(); // building again gives the same tables
    EXPECT_EQ(199, FindMuscleIndex(0x8A54551Fu));
    EXPECT_STREQ("MotionT.x", GetMuscleClipName(0));
}
} // namespace
