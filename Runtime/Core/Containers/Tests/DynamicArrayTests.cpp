/*
 * Pins down how dynamic_array manages its storage: growth, external memory, labels, elements
 * passed back into their own array, and release. Many checks compare capacity as well as size,
 * because the amount allocated is part of the expected behaviour. Arrays of int show order and
 * capacity, while core::string elements with long text show that elements are built and destroyed
 * properly. Some mistakes in freeing would show up only under a sanitizer.
 */
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <gtest/gtest.h>

namespace dynamic_array_tests
{
TEST(DynamicArrayTests, PushBackDoublesFromOneAndReserveIsExact)
{
    dynamic_array<int> a(kMemManager);
    EXPECT_EQ(nullptr, a.data());
    // Growth happens only when the array is full, on pushes 1, 2, 3, 5 and 9, so the fifth push
    // takes the capacity from 4 to 8.
    const size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i)
    {
        a.push_back(i);
        EXPECT_EQ(expected[i], a.capacity()) << "after " << i + 1 << " pushes";
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(i, a[i]);

    dynamic_array<int> b;
    for (int i = 0; i < 8; ++i)
        b.emplace_back(i);
    ASSERT_EQ(8u, b.capacity());
    // Reserving takes the number asked for, 10, rather than doubling 8 to 16, and a smaller
    // request changes nothing.
    b.reserve(10);
    EXPECT_EQ(10u, b.capacity());
    b.reserve(3);
    EXPECT_EQ(10u, b.capacity());
    EXPECT_EQ(kMemDynamicArray, b.get_memory_label());
}

TEST(DynamicArrayTests, ResizeBufferPolicies)
{
    struct Case
    {
        size_t startCapacity, n;
        ResizePolicy policy;
        size_t capacity;
    };
    // Doubling takes the larger of twice the capacity and n: from 4, a request for 5 gives 8 but 9
    // gives 9, and from 0 a request for 3 gives 3. A size that already fits leaves the capacity
    // alone under either policy's rows here.
    const Case cases[] = {{4, 5, kDoubleOnResize, 8}, {4, 8, kDoubleOnResize, 8}, {4, 9, kDoubleOnResize, 9},
                          {4, 5, kExactResize, 5},    {4, 3, kDoubleOnResize, 4}, {0, 3, kDoubleOnResize, 3}};
    for (const Case& c : cases)
    {
        dynamic_array<int> a;
        a.reserve(c.startCapacity);
        a.resize_buffer(c.n, c.policy);
        EXPECT_EQ(c.n, a.size());
        EXPECT_EQ(c.capacity, a.capacity()) << "from " << c.startCapacity << " to " << c.n;
    }
}

TEST(DynamicArrayTests, ExternalStorageIsCopiedOnFirstGrowthAndNeverFreed)
{
    int external[3] = {10, 20, 30};
    {
        dynamic_array<int> a;
        a.assign_external(external, external + 3);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(3u, a.size());
        EXPECT_EQ(3u, a.capacity());
        EXPECT_EQ(external, a.data());

        // The external range is full at 3, so this push doubles to 6 and moves the elements into
        // storage the array owns.
        a.push_back(40);
        EXPECT_TRUE(a.owns_data());
        EXPECT_EQ(6u, a.capacity());
        EXPECT_NE(external, a.data());
        EXPECT_EQ(10, a[0]);
        EXPECT_EQ(30, a[2]);
        EXPECT_EQ(40, a[3]);
    }
    {
        dynamic_array<int> b;
        b.assign_external(external, external + 3);
        // Reserving past the external range takes ownership too, even with no element added.
        b.reserve(5);
        EXPECT_TRUE(b.owns_data());
        EXPECT_EQ(5u, b.capacity());
        b.shrink_to_fit();
        EXPECT_EQ(3u, b.capacity());
    }
    {
        // Destroying or clearing an external array frees nothing (ASan reports a bad free).
        dynamic_array<int> c;
        c.assign_external(external, external + 3);
        // Size and capacity are both 3, so there is nothing to give back and the array stays
        // external.
        c.shrink_to_fit();
        EXPECT_FALSE(c.owns_data());
        dynamic_array<int> d;
        d.assign_external(external, external + 2);
        // Clearing lets go of the external range and returns to the empty state, which counts as
        // owning.
        d.clear();
        EXPECT_EQ(nullptr, d.data());
        EXPECT_EQ(0u, d.capacity());
        EXPECT_TRUE(d.owns_data());
    }
    EXPECT_EQ(10, external[0]);
    EXPECT_EQ(30, external[2]);
}

TEST(DynamicArrayTests, StringElementsAreCreatedUnderTheArrayLabel)
{
    dynamic_array<core::string> a(kMemManager);
    a.resize_initialized(3);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(kMemManager, a[i].get_memory_label());
        EXPECT_TRUE(a[i].empty());
    }

    // The source string has its own label, but the element made from it must use the array's, so
    // that all the elements' memory is accounted to the array.
    core::string fileText("text of a file, long enough to be on the heap", kMemFile);
    a.push_back(fileText);
    EXPECT_EQ(kMemManager, a.back().get_memory_label());
    EXPECT_STREQ(fileText.c_str(), a.back().c_str());

    // Shrinking destroys the dropped strings (LeakSanitizer would report their blocks).
    a[0] = "another string that needs a heap block";
    a.resize_initialized(1);
    EXPECT_EQ(1u, a.size());

    // Copy construction takes over the source's label and allocates for the size alone.
    dynamic_array<core::string> copy(a);
    EXPECT_EQ(kMemManager, copy.get_memory_label());
    EXPECT_STREQ("another string that needs a heap block", copy[0].c_str());
    EXPECT_EQ(1u, copy.capacity());
}

TEST(DynamicArrayTests, PushingAnElementOfTheArrayItselfSurvivesGrowth)
{
    dynamic_array<core::string> a;
    a.push_back(core::string("first element with a heap block of its own"));
    // The argument refers into the block that growth replaces, so the new element must be built
    // before the old block is released.
    for (int i = 0; i < 5; ++i)
        a.push_back(a[0]); // grows at 1, 2 and 4 elements while reading a[0]
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_STREQ("first element with a heap block of its own", a[i].c_str());

    dynamic_array<int> b;
    b.push_back(5);
    b.emplace_back(b[0]);
    // The array is full at two elements, so inserting three replaces the block that b[1] lives in.
    b.insert(b.begin(), 3, b[1]);
    EXPECT_EQ(5u, b.size());
    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ(5, b[i]);
}

TEST(DynamicArrayTests, InsertAndErase)
{
    dynamic_array<int> a;
    for (int i = 0; i < 4; ++i)
        a.push_back(i); // 0 1 2 3, capacity 4

    // The insert reallocates, so the returned pointer is compared with a begin() taken afterwards;
    // pointers from before are stale.
    int* pos = a.insert(a.begin() + 1, 2, 9);
    EXPECT_EQ(a.begin() + 1, pos);
    EXPECT_EQ(8u, a.capacity()); // max(2 * 4, 6)
    const int afterFill[] = {0, 9, 9, 1, 2, 3};
    ASSERT_EQ(6u, a.size());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(afterFill[i], a[i]);

    const int more[] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    a.insert(a.end(), more, more + 10);
    EXPECT_EQ(16u, a.size());
    EXPECT_EQ(16u, a.capacity()); // size + count beats doubling

    // A range out of the array itself.
    a.insert(a.begin(), a.begin() + 1, a.begin() + 3);
    // The array began 0 9 9 1, so the copied range is the two 9s, now ahead of the old 0. It was
    // also full at 16, so the range lay in the block being replaced.
    EXPECT_EQ(9, a[0]);
    EXPECT_EQ(9, a[1]);
    EXPECT_EQ(0, a[2]);
    EXPECT_EQ(18u, a.size());

    // The front reads 9 9 0 9 9 1. Dropping three leaves 9 9 1, and dropping the second leaves 9
    // 1, with 18 - 3 - 1 = 14 elements.
    a.erase(a.begin(), a.begin() + 3);
    EXPECT_EQ(9, a[0]);
    a.erase(a.begin() + 1);
    EXPECT_EQ(9, a[0]);
    EXPECT_EQ(1, a[1]);
    EXPECT_EQ(14u, a.size());
}

TEST(DynamicArrayTests, CopyAssignmentReservesExactlyAndKeepsItsLabel)
{
    dynamic_array<int> source(kMemFile);
    for (int i = 0; i < 5; ++i)
        source.push_back(i);
    dynamic_array<int> target(kMemManager);
    // Five pushes left the source with a capacity of 8, but the target allocates only 5.
    target = source;
    EXPECT_EQ(kMemManager, target.get_memory_label());
    EXPECT_EQ(5u, target.capacity());
    EXPECT_EQ(4, target[4]);
    dynamic_array<int>& self = target;
    target = self;
    EXPECT_EQ(5u, target.size());

    // An external target gets storage of its own instead of being written through.
    int external[8] = {};
    dynamic_array<int> view;
    view.assign_external(external, external + 8);
    // Five elements would fit in the external eight, so room alone must not decide. Writing
    // through would have put 4 into external[4].
    view = source;
    EXPECT_TRUE(view.owns_data());
    EXPECT_EQ(0, external[4]);

    // Moving takes the storage and leaves the source empty, so this comes after the last use of
    // its elements.
    dynamic_array<int> moved(std::move(source));
    EXPECT_EQ(5u, moved.size());
    EXPECT_EQ(0u, source.size());
    EXPECT_EQ(nullptr, source.data());
}

TEST(DynamicArrayTests, ClearReleasesEverything)
{
    dynamic_array<core::string> a;
    a.push_back(core::string("a string long enough for the heap"));
    a.clear();
    EXPECT_EQ(nullptr, a.data());
    EXPECT_EQ(0u, a.size());
    EXPECT_EQ(0u, a.capacity());
    // Growth starts over from 1, which shows that no capacity was kept back.
    a.push_back(core::string("x"));
    EXPECT_EQ(1u, a.capacity());
}
} // namespace dynamic_array_tests

namespace dynamic_array_tests
{
TEST(DynamicArrayTests, AlignmentArgumentHoldsAcrossGrowth)
{
    // 64 is stricter than int needs. The address is checked after every push because the block can
    // move at each growth, up to a capacity of 1024.
    dynamic_array<int, 64> a;
    for (int i = 0; i < 1000; ++i)
    {
        a.push_back(i);
        ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(a.data()) % 64) << "capacity " << a.capacity();
    }
    // Two more moves, one to a larger block and one down to 1000 elements, must keep both the
    // alignment and the values.
    a.reserve(5000);
    a.shrink_to_fit();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.data()) % 64);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(i, a[i]);
}
} // namespace dynamic_array_tests
