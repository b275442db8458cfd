/*
 * Pins how a Remapper turns pairs of file index and local identifier into instance ids and back.
 * Ids are even and grow from the highest one known; a pair is either stored in maps or, inside a
 * preallocated range for one file, computed from its local identifier. The two ways share one
 * highest id, so the tests follow that number closely: ids from the maps must continue after the
 * range, and requests that do not fit 32 bits must be turned down.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Serialize/Remapper.h"

namespace remapper_tests
{
TEST(Remapper, HandsOutEvenIdsInOrderOfFirstMention)
{
    Remapper remapper;
    EXPECT_EQ(2, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(0, 7)));
    EXPECT_EQ(4, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(1, 7)));
    EXPECT_EQ(2, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(0, 7)));
    // File index -1 means no file. It gives 0 and uses up no id, so the highest stays at 4.
    EXPECT_EQ(0, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(-1, 7)));
    EXPECT_EQ(4, remapper.GetHighestInstanceID());

    SerializedObjectIdentifier where;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(4, where));
    EXPECT_EQ(SerializedObjectIdentifier(1, 7), where);
}

TEST(Remapper, UnknownIdGivesNoneAndFalse)
{
    Remapper remapper;
    remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(0, 1));
    // Starts as a real pair, so the comparison below shows that a failed lookup resets its output.
    SerializedObjectIdentifier where(3, 3);
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(6, where));
    EXPECT_EQ(SerializedObjectIdentifier(), where);
}

TEST(Remapper, RemovedIdentifierGetsANewId)
{
    Remapper remapper;
    const int first = remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(0, 5));
    remapper.Remove(first);
    SerializedObjectIdentifier where;
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(first, where));
    // A removed id is not handed out again: the pair had 2 and now gets 4, so holders of the old
    // id cannot reach it by accident.
    EXPECT_EQ(first + 2, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(0, 5)));
    remapper.Remove(12345); // unknown: nothing happens
    EXPECT_EQ(1u, remapper.GetMappedCount());
}

TEST(Remapper, PreallocatedRangeComputesIdsWithoutStoringThem)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(100);
    // The base is the next even id, 102, and the end is 102 + 2 x 10 = 122. The end belongs to the
    // range, so local identifiers 0 to 10 are covered.
    ASSERT_TRUE(remapper.SetPreallocatedRange(3, 10));
    EXPECT_EQ(102, remapper.GetPreallocatedBase());
    EXPECT_EQ(122, remapper.GetPreallocatedEnd());
    EXPECT_EQ(122, remapper.GetHighestInstanceID());

    EXPECT_EQ(102 + 2 * 4, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, 4)));
    EXPECT_EQ(122, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, 10)));
    EXPECT_EQ(0u, remapper.GetMappedCount());
    SerializedObjectIdentifier where;
    // Works the formula backwards: (111 - 102) / 2 gives 4, the same identifier as id 110.
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(111, where)); // truncates towards zero
    EXPECT_EQ(SerializedObjectIdentifier(3, 4), where);

    // Other files keep using the maps, after the range.
    EXPECT_EQ(124, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(2, 4)));
    remapper.Remove(110); // range ids are not in the maps
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(110, where));

    // Range ids were not stored, so they stop resolving here. The pair (3, 4) then gets a mapped
    // id, 126, following the 124 given above.
    remapper.ClearPreallocatedRange();
    EXPECT_FALSE(remapper.IsPreallocatedRangeActive());
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(110, where));
    EXPECT_EQ(126, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, 4)));
}

// Identifiers of the range's file outside [0, highest] would compute ids that
// collide with ids handed out later or earlier: they are mapped instead.
TEST(Remapper, IdentifiersOutsideThePreallocatedRangeAreMapped)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(100);
    ASSERT_TRUE(remapper.SetPreallocatedRange(3, 10));
    // By the range formula 50 would give 202, an id that later pairs could receive, and -5 would
    // give 92, below the starting 100.
    const int beyond = remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, 50));
    const int negative = remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(3, -5));
    EXPECT_EQ(124, beyond);
    EXPECT_EQ(126, negative);
    SerializedObjectIdentifier where;
    ASSERT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(beyond, where));
    EXPECT_EQ(SerializedObjectIdentifier(3, 50), where);
}

TEST(Remapper, RangeBeyondThe32BitIdsIsRefusedAndTheMapsServe)
{
    struct Case
    {
        int highest;
        int64_t highestLocalIdentifier;
        bool reserved;
    };
    const int kMax = std::numeric_limits<int32_t>::max();
    // With highest 100 the base is 102. The first case has h = 1073741772, so the end is 102 +
    // 2147483544 = 2147483646; one more would need 2147483648, which 32 bits signed cannot hold.
    const Case cases[] = {
        {100, (int64_t(kMax) - 1 - 102) / 2, true},      // end lands on the last even id
        {100, (int64_t(kMax) - 1 - 102) / 2 + 1, false}, // one more overflows
        {100, int64_t(1) << 40, false},
        {100, std::numeric_limits<int64_t>::max(), false}, // 2 x h itself would overflow
        {kMax - 1, 0, false},                              // no room for the base
    };
    for (const Case& c : cases)
    {
        Remapper remapper;
        remapper.SetHighestInstanceID(c.highest);
        EXPECT_EQ(c.reserved, remapper.SetPreallocatedRange(0, c.highestLocalIdentifier)) << c.highestLocalIdentifier;
        if (c.reserved)
            continue;
        // A refusal must leave no trace, neither an active range nor a raised highest id.
        EXPECT_FALSE(remapper.IsPreallocatedRangeActive());
        EXPECT_EQ(c.highest, remapper.GetHighestInstanceID());
    }

    Remapper remapper;
    remapper.SetHighestInstanceID(100);
    ASSERT_FALSE(remapper.SetPreallocatedRange(0, int64_t(1) << 40));
    // Without a range the size of the local identifier does not matter, and the pair simply takes
    // the next id.
    EXPECT_EQ(102, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(0, int64_t(1) << 40)));
}

TEST(Remapper, ExhaustedIdRangeGivesZero)
{
    Remapper remapper;
    remapper.SetHighestInstanceID(std::numeric_limits<int32_t>::max() - 1);
    // The next even id would be 2147483648. The pair gets 0 and is not stored, so no mapping to a
    // null id arises.
    EXPECT_EQ(0, remapper.GetOrGenerateInstanceID(SerializedObjectIdentifier(0, 1)));
    EXPECT_EQ(0u, remapper.GetMappedCount());
}
} // namespace remapper_tests
