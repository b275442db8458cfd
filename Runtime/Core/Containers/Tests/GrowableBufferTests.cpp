/*
 * Checks GrowableBuffer as a store of raw bytes: appending with growth, 64-byte alignment,
 * clearing, and copying between labels.
 */
#include "Runtime/Core/Containers/GrowableBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace growable_buffer_tests
{
TEST(GrowableBufferTests, AppendGrowsAndKeepsTheBytes)
{
    GrowableBuffer buffer(kMemManager);
    EXPECT_EQ(0u, buffer.GetSize());
    for (uint32_t i = 0; i < 1000; ++i)
        buffer.Append(&i, sizeof(i));
    ASSERT_EQ(4000u, buffer.GetSize());
    EXPECT_LE(4000u, buffer.GetReservedSize());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.GetData()) % 64);
    const uint32_t* values = static_cast<const uint32_t*>(buffer.GetData());
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(i, values[i]);

    // Clearing resets the size but keeps the memory, so refilling up to the old reserve needs no
    // growth.
    size_t reserved = buffer.GetReservedSize();
    buffer.Clear();
    EXPECT_EQ(0u, buffer.GetSize());
    EXPECT_EQ(reserved, buffer.GetReservedSize());
}

TEST(GrowableBufferTests, CopyTakesTheReserveTheUsedBytesAndTheAuxiliaryWord)
{
    GrowableBuffer buffer(kMemManager);
    // Reserves far more than the 14 bytes used, so that copying the reserve can be told from
    // copying the size.
    buffer.Reserve(256);
    buffer.Append("command stream", 14);
    buffer.SetAuxSize(77);

    GrowableBuffer copy(buffer);
    EXPECT_EQ(kMemManager, copy.GetMemoryLabel());
    EXPECT_EQ(256u, copy.GetReservedSize());
    EXPECT_EQ(14u, copy.GetSize());
    EXPECT_EQ(77u, copy.GetAuxSize());
    EXPECT_EQ(0, memcmp("command stream", copy.GetData(), 14));
    EXPECT_NE(buffer.GetData(), copy.GetData());

    // A buffer that never held anything has no memory, and its copy must not allocate any either.
    GrowableBuffer empty;
    GrowableBuffer emptyCopy(empty);
    EXPECT_EQ(nullptr, emptyCopy.GetData());

    // Assignment keeps the target's label, whereas the copy constructor above took the source's.
    GrowableBuffer assigned(kMemFile);
    assigned = buffer;
    EXPECT_EQ(kMemFile, assigned.GetMemoryLabel());
    EXPECT_EQ(14u, assigned.GetSize());
    EXPECT_EQ(0, memcmp("command stream", assigned.GetData(), 14));
}
} // namespace growable_buffer_tests
