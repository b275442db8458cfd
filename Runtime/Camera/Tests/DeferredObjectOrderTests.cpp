// The order of the deferred G-buffer and prepass objects: each key decides
// only when the keys before it are equal, static batches come first and stay
// together, and the prepass order goes on by distance and canvas value.
#include "Runtime/Camera/DeferredObjectOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace deferred_object_order_tests
{
struct Object
{
    RenderObjectData data;
    RenderNode node;
};

Object Plain()
{
    Object o;
    std::memset(&o.data, 0, sizeof(o.data));
    std::memset(static_cast<void*>(&o.node), 0, sizeof(o.node));
    o.data.materialKey = 10;
    o.data.queueIndex = 2000;
    o.data.distance = 5.0f;
    o.data.meshIDSubMeshIndex = 7;
    o.node.meshID = 100;
    return o;
}

Object Batched(uint16_t first)
{
    Object o = Plain();
    o.node.staticBatchSubMeshCount = 2;
    o.node.staticBatchFirstSubMesh = first;
    return o;
}

// In every case `first` is drawn before `second` (and never the other way round).
TEST(DeferredObjectOrder, EachKeyDecidesOnlyWhenTheKeysBeforeItAreEqual)
{
    struct Case
    {
        const char* rule;
        std::function<void(Object&, Object&)> make; // (first, second)
        bool sortByDistance;
        bool prepass;
    };
    const Case cases[] = {
        {"smaller sorting key",
         [](Object& a, Object& b) { a.data.sortingKey = 1, b.data.sortingKey = 2, a.data.queueIndex = 3000; }, false,
         false},
        {"smaller queue", [](Object& a, Object& b) { a.data.queueIndex = 1000, b.data.materialKey = 1; }, false, false},
        {"static batches first",
         [](Object& a, Object& b) { a = Batched(0), a.data.materialKey = 99, b.data.materialKey = 1; }, false, false},
        {"batches by material", [](Object& a, Object& b) { a = Batched(5), b = Batched(0), a.data.materialKey = 3; },
         false, false},
        {"batches by mesh, signed",
         [](Object& a, Object& b) { a = Batched(5), b = Batched(0), a.node.meshID = 0x80000000u; }, false, false},
        {"batches by first sub-mesh",
         [](Object& a, Object& b) { a = Batched(1), b = Batched(4), a.data.distance = 0.0f; }, false, false},
        {"coarse distance first",
         [](Object& a, Object& b) { a.data.distance = 1.0f, b.data.distance = 1000.0f, a.node.lightmapIndex = 9; },
         true, false},
        {"lightmaps without distance sorting",
         [](Object& a, Object& b) { a.data.distance = 1000.0f, b.node.lightmapIndex = 1; }, false, false},
        {"realtime lightmap in the high half",
         [](Object& a, Object& b) { a.node.lightmapIndex = 0xFFFF, b.node.realtimeLightmapIndex = 1; }, false, false},
        {"smaller material", [](Object& a, Object& b) { a.data.materialKey = 1, a.data.meshIDSubMeshIndex = 0; }, false,
         false},
        {"larger mesh and sub-mesh",
         [](Object& a, Object& b) { a.data.meshIDSubMeshIndex = 8, a.data.distance = 0.0f; }, false, false},
        {"larger distance", [](Object& a, Object& b) { a.data.distance = 5.5f, b.node.canvasSortValue = 9; }, false,
         true},
        {"prepass: larger canvas value",
         [](Object& a, Object& b) { a.node.canvasSortValue = 2, b.node.canvasSortValue = 1; }, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rule);
        Object first = Plain(), second = Plain();
        c.make(first, second);
        EXPECT_TRUE(
            DeferredObjectComesFirst(first.data, first.node, second.data, second.node, c.sortByDistance, c.prepass));
        EXPECT_FALSE(
            DeferredObjectComesFirst(second.data, second.node, first.data, first.node, c.sortByDistance, c.prepass));
    }
}

TEST(DeferredObjectOrder, EqualObjectsAndTheDeferredOrderIgnoreTheCanvasValue)
{
    Object a = Plain(), b = Plain();
    EXPECT_FALSE(DeferredObjectComesFirst(a.data, a.node, b.data, b.node, true, true));
    a.node.canvasSortValue = 5;
    EXPECT_FALSE(DeferredObjectComesFirst(a.data, a.node, b.data, b.node, false, false));
    EXPECT_FALSE(DeferredObjectComesFirst(b.data, b.node, a.data, a.node, false, false));
    // Distances in one coarse bucket fall through to the later keys.
    a = Plain(), b = Plain();
    a.data.distance = 5.0f, b.data.distance = 5.5f, a.node.lightmapIndex = 0, b.node.lightmapIndex = 1;
    EXPECT_TRUE(DeferredObjectComesFirst(a.data, a.node, b.data, b.node, true, false));
}

TEST(DeferredObjectOrder, TheDefaultSortsByDistanceOnlyWithoutHiddenSurfaceRemoval)
{
    EXPECT_TRUE(DeferredSortByDistance(1, true));
    EXPECT_FALSE(DeferredSortByDistance(2, false));
    EXPECT_FALSE(DeferredSortByDistance(0, true));
    EXPECT_TRUE(DeferredSortByDistance(0, false));
}
} // namespace deferred_object_order_tests
