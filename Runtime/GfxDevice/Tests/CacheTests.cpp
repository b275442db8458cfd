/*
 * Tests three caches: a hash table that readers search while a writer grows it, the process-wide
 * map from texture ids to native handles, and the vertex declaration cache. Tables outgrown by the
 * hash table are kept until the end-of-frame callbacks run, so tests that fill a table or the map
 * trigger those callbacks before they finish. The declaration cache holds new entries as pending
 * until a commit, yet finds them in both states.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Core/Callbacks/EndOfFrameCallbacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
struct IntHash
{
    size_t operator()(int v) const { return size_t(v); }
};

TEST(GfxDoubleCacheTest, FindSetAndErase)
{
    // The two arguments are the keys the table reserves as its own markers, so they can never be
    // stored.
    GfxDoubleCache<int, intptr_t, IntHash> cache(-2, -3);
    EXPECT_EQ(7, cache.Find(1, 7));
    EXPECT_TRUE(cache.Set(1, 100));
    EXPECT_TRUE(cache.Set(1, 200)); // the second handle wins
    EXPECT_EQ(200, cache.Find(1, 0));
    cache.Set(2, 0); // a null value reads as absent
    EXPECT_EQ(5, cache.Find(2, 5));
    EXPECT_FALSE(cache.Set(-2, 1)); // the table's own markers are refused
    EXPECT_FALSE(cache.Set(-3, 1));
    EXPECT_EQ(9, cache.Find(-2, 9));
    cache.Erase(1);
    EXPECT_EQ(0, cache.Find(1, 0));
}

TEST(GfxDoubleCacheTest, AnOldTableLivesUntilTheEndOfTheFrame)
{
    GfxDoubleCache<int, intptr_t, IntHash> cache(-2, -3);
    // Runs whatever earlier tests left pending, so the count below belongs to this cache alone.
    TriggerEndOfFrameCallbacks();
    // Values start at 1 because a stored 0 would read as absent.
    for (int i = 0; i < 1000; ++i)
        cache.Set(i, i + 1);
    // Growing replaced the table several times; the replaced ones wait for the frame's end.
    EXPECT_GT(GetEndOfFrameCallbacks().GetPendingCount(), 0u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(i + 1, cache.Find(i, 0));
    TriggerEndOfFrameCallbacks();
    EXPECT_EQ(0u, GetEndOfFrameCallbacks().GetPendingCount());
    EXPECT_EQ(500, cache.Find(499, 0));
}

TEST(GfxDoubleCacheTest, ReadersNeverSeeAHalfBuiltTable)
{
    GfxDoubleCache<int, intptr_t, IntHash> cache(-2, -3);
    // Stored before the reader starts, so any miss can only come from a table being replaced.
    cache.Set(0, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::thread reader(
        [&]
        {
            while (!stop.load(std::memory_order_relaxed))
                if (cache.Find(0, 0) != 1)
                    misses.fetch_add(1, std::memory_order_relaxed);
        });
    for (int i = 1; i < 2000; ++i)
        cache.Set(i, i);
    stop = true;
    // The reader must be gone before the callbacks below free the old tables, as it may still be
    // searching one.
    reader.join();
    EXPECT_EQ(0, misses.load());
    TriggerEndOfFrameCallbacks();
}

TEST(TextureIdMapTest, RegisteredHandlesAreFoundByAnyDevice)
{
    TextureIdMap::Initialize();
    NullGfxDevice device;
    const TextureID id = device.CreateTextureID();
    EXPECT_EQ(0, TextureIdMap::QueryNativeTexture(id));
    device.RegisterNativeTexture(id, 0x1234, kTexDim2D);
    // Registering an id again replaces its handle.
    device.RegisterNativeTexture(id, 0x5678, kTexDim2D);
    EXPECT_EQ(0x5678, TextureIdMap::QueryNativeTexture(id));
    device.UnregisterNativeTexture(id);
    EXPECT_EQ(0, TextureIdMap::QueryNativeTexture(id));
    // An id read from data that hits a marker is refused, not stored.
    device.RegisterNativeTexture(TextureID(0xFFFFFFFFu), 1, kTexDim2D);
    EXPECT_EQ(0, TextureIdMap::QueryNativeTexture(TextureID(0xFFFFFFFFu)));
    TextureIdMap::Cleanup();
    EXPECT_EQ(0, TextureIdMap::QueryNativeTexture(id)); // no map: nothing found, no crash
    TriggerEndOfFrameCallbacks();
}

class CountingDeclCache : public VertexDeclarationCache
{
public:
    // Atomic because any of the test's threads may be the one that creates.
    std::atomic<int> created{0};
    int destroyed = 0;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo&) override
    {
        created.fetch_add(1);
        // Each declaration is a separate heap int, so different layouts get different pointers;
        // the destroy override casts back to the same type before deleting.
        return reinterpret_cast<VertexDeclaration*>(new int(0));
    }
    void DestroyVertexDeclaration(VertexDeclaration* decl) override
    {
        delete reinterpret_cast<int*>(decl);
        ++destroyed;
    }
};

TEST(VertexDeclarationCacheTest, OneDeclarationPerLayoutAcrossThreads)
{
    CountingDeclCache cache;
    VertexChannelsInfo info;
    info.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    std::vector<std::thread> threads;
    // Sized before the threads start; each thread writes only its own slot, so no lock is needed.
    std::vector<VertexDeclaration*> results(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] { results[t] = cache.GetVertexDecl(info); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1, cache.created.load());
    for (VertexDeclaration* d : results)
        EXPECT_EQ(results[0], d);
    // The declaration is already shared but still pending until Commit.
    EXPECT_EQ(0u, cache.GetCommittedCount());

    VertexChannelsInfo other = info;
    // Offset 12 places the colour right after the three position floats.
    other.channels[kShaderChannelColor] = {0, 12, kVertexFormatUNorm8, 4};
    EXPECT_NE(results[0], cache.GetVertexDecl(other));
    cache.Commit();
    EXPECT_EQ(2u, cache.GetCommittedCount());
    EXPECT_EQ(results[0], cache.GetVertexDecl(info));
    cache.GetVertexDecl(VertexChannelsInfo()); // still pending at Clear
    // Must be called while the object is whole: a base class destructor could not reach the
    // override that frees the declarations.
    cache.Clear();
    // Two committed declarations and one pending.
    EXPECT_EQ(3, cache.destroyed);
}
} // namespace
