// The order of the deferred G-buffer and prepass objects: each key decides
// only when the keys before it are equal, static batches come first and stay
// together, and the prepass order goes on by distance and canvas value. The
// split of the deferred objects: what goes forward, the shadow receivers'
// bounds and the lighting layers.
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/DeferredObjectOrder.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace deferred_object_order_tests
{
struct Object
{
    RenderObjectData data;
    RenderNode node;
};

// Clearing both parts to zero makes the keys that aren't set here compare equal, so a case's
// result comes from what it changes itself. The keys set to non-zero values leave room to go lower
// as well as higher. The cast to void* keeps the compiler from warning about memset on a class
// type.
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

// A non-zero sub-mesh count is what makes the object part of a static batch; Plain leaves it at 0.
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
    // In many rows a later key favours the second object, so taking the keys in the wrong order
    // fails the row: sorting key 1 beats 2 although the queues are 3000 and 2000. Mesh 0x80000000
    // comes before 100 because it is negative as a signed number. Realtime lightmap 1 in the high
    // half gives 0x10000, which is above the first object's 0xFFFF.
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
        {"smaller material", [](Object& a, Object&) { a.data.materialKey = 1, a.data.meshIDSubMeshIndex = 0; }, false,
         false},
        {"larger mesh and sub-mesh", [](Object& a, Object&) { a.data.meshIDSubMeshIndex = 8, a.data.distance = 0.0f; },
         false, false},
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
        // Both directions are asked because a sort needs a strict order: if each object came
        // before the other, sorting with this comparison would be undefined.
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
    // Canvas values 5 and 0 would decide in the prepass order, but with the prepass flag off
    // neither object comes first.
    a.node.canvasSortValue = 5;
    EXPECT_FALSE(DeferredObjectComesFirst(a.data, a.node, b.data, b.node, false, false));
    EXPECT_FALSE(DeferredObjectComesFirst(b.data, b.node, a.data, a.node, false, false));
    // Distances in one coarse bucket fall through to the later keys.
    a = Plain(), b = Plain();
    a.data.distance = 5.0f, b.data.distance = 5.5f, a.node.lightmapIndex = 0, b.node.lightmapIndex = 1;
    EXPECT_TRUE(DeferredObjectComesFirst(a.data, a.node, b.data, b.node, true, false));
}

// Setting 1 turns distance sorting on and 2 turns it off, whatever the device does. Setting 0
// follows the second argument: sorting is on just when the GPU has no hidden surface removal.
TEST(DeferredObjectOrder, TheDefaultSortsByDistanceOnlyWithoutHiddenSurfaceRemoval)
{
    EXPECT_TRUE(DeferredSortByDistance(1, true));
    EXPECT_FALSE(DeferredSortByDistance(2, false));
    EXPECT_FALSE(DeferredSortByDistance(0, true));
    EXPECT_TRUE(DeferredSortByDistance(0, false));
}
} // namespace deferred_object_order_tests

namespace deferred_split_tests
{
using deferred_object_order_tests::Object;
using deferred_object_order_tests::Plain;

const char* const kDeferredShader = "Shader \"Deferred\"\nSubShader\n  Pass\n    Tag LightMode Deferred\n    GLSL\n"
                                    "#version 300 es\nvoid main() {}\n    ENDGLSL\n  EndPass\nEndSubShader\n";
const char* const kForwardShader = "Shader \"Forward\"\nSubShader\n  Pass\n    Tag LightMode ForwardBase\n    GLSL\n"
                                   "#version 300 es\nvoid main() {}\n    ENDGLSL\n  EndPass\nEndSubShader\n";

// Deferred passes load only on a device with the deferred loop.
struct DeferredCaps
{
    // The old value is saved by the initialiser, before the body overwrites the flag in the shared
    // capabilities.
    DeferredCaps() : saved(GetGraphicsCaps().m_HasDeferredRenderLoop)
    {
        GetGraphicsCaps().m_HasDeferredRenderLoop = true;
    }
    ~DeferredCaps() { GetGraphicsCaps().m_HasDeferredRenderLoop = saved; }
    bool saved;
};

// Members are built in the order they are declared, so caps must stay ahead of the shader pointers
// for the flag to be on when they load. On the way out the destructor body destroys the shaders
// before caps puts the old flag back.
struct Scene
{
    Scene()
        : caps(), deferred(shader_test_support::LoadBuiltShader(kDeferredShader)),
          forward(shader_test_support::LoadBuiltShader(kForwardShader))
    {
    }
    ~Scene()
    {
        DestroySingleObject(deferred);
        DestroySingleObject(forward);
    }
    DeferredCaps caps; // before the shaders load
    // An object at `distance` along the view with a unit box, its node's lightmap, layer and probe type.
    void Add(Shader* shader, uint32_t layer, bool receives, float distance, uint16_t lightmap = 0xFFFF,
             int probeType = 0, int16_t subShader = -1)
    {
        Object o = Plain();
        o.data.shader = shader;
        // Taken before the node is added, so it is the index the node is about to get. Objects and
        // nodes must grow together, since the split finds an object's node through this index.
        o.data.nodeIndex = uint32_t(nodes.size());
        o.data.subShaderIndex = subShader;
        o.data.distanceAlongView = distance;
        o.node.worldAABB = AABB(Vector3f(0.0f, 0.0f, distance), Vector3f(1.0f, 1.0f, 1.0f));
        o.node.layer = layer;
        o.node.lightmapIndex = lightmap;
        // The probe type travels in this word, and the callback in Split reads it back for the
        // splitter.
        o.node.perTypeWord = uint32_t(probeType);
        o.node.SetFlags(receives ? kReceiveShadowsBit : 0u);
        objects.push_back(o.data);
        nodes.push_back(o.node);
    }
    void Split(const DeferredSplitSettings& settings)
    {
        // The result goes into the same member on each call, so a second split has to replace the
        // first one's lists instead of adding to them.
        SplitDeferredObjects(
            objects.data(), objects.size(), nodes.data(), [](const RenderNode& node) { return int(node.perTypeWord); },
            settings, split);
    }
    std::vector<uint32_t> ForwardNodes() const
    {
        std::vector<uint32_t> indices;
        for (const RenderObjectData& o : split.forwardObjects)
            indices.push_back(o.nodeIndex);
        return indices;
    }
    Shader* deferred;
    Shader* forward;
    std::vector<RenderObjectData> objects;
    std::vector<RenderNode> nodes;
    DeferredSplit split;
};

TEST(DeferredSplit, ForwardOnlyAndBakedObjectsUnderAMixedSunGoForward)
{
    shader_test_support::FakeGLESDevice device;
    Scene scene;
    // If these two didn't hold, the expectations below would say nothing about the split itself.
    ASSERT_EQ(0, FindDeferredSubShader(scene.deferred));
    ASSERT_EQ(-1, FindDeferredSubShader(scene.forward));
    scene.Add(scene.deferred, 3, true, 5.0f);               // 0: deferred receiver
    scene.Add(scene.forward, 4, true, 10.0f);               // 1: no deferred pass
    scene.Add(scene.deferred, 5, false, 5.0f, 0);           // 2: lightmapped
    scene.Add(scene.deferred, 5, false, 5.0f, 0xFFFF, 2);   // 3: baked probes
    scene.Add(scene.deferred, 5, true, 100.0f);             // 4: beyond the shadow distance
    scene.Add(scene.forward, 7, false, 5.0f, 0xFFFF, 0, 0); // 5: its own sub-shader choice stands
    scene.Add(scene.deferred, 9, true, 40.5f, 0xFFFE);      // 6: nearest point within 40, not lightmapped
    DeferredSplitSettings settings;
    settings.shadowDistance = 40.0f;
    settings.mainLightMixed = true;
    settings.excludedLayers = (1u << 3) | (1u << 7) | (1u << 8);
    scene.Split(settings);

    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), scene.ForwardNodes());
    // One flag per input object, not per forward object. Objects 2 and 3 have a deferred pass but
    // go forward for their baked lighting and get 1; object 1 goes forward for lack of such a pass
    // and gets 0.
    const uint8_t flags[] = {0, 0, 1, 1, 0, 0, 0};
    ASSERT_EQ(7u, scene.split.forwardFlags.size());
    for (size_t i = 0; i < 7; i++)
        EXPECT_EQ(flags[i], scene.split.forwardFlags[i]) << "object " << i;
    EXPECT_TRUE(scene.split.forwardReceiversPresent) << "object 1 receives within range";
    // The boxes reach one unit each way: object 0 covers z 4 to 6, object 1 covers 9 to 11 and
    // object 6 covers 39.5 to 41.5. The union is 4 to 41.5, not cut off at the shadow distance of
    // 40. Object 4 starts at 99 and stays out.
    EXPECT_EQ(Vector3f(-1.0f, -1.0f, 4.0f), scene.split.receiverBounds.GetMin());
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 41.5f), scene.split.receiverBounds.GetMax()) << "objects 0, 1 and 6";
    // Deferred layers 3, 5, 7 and 9; only 3 and 7 are excluded by a light.
    EXPECT_EQ(2, scene.split.layers.count);
    EXPECT_EQ(3, scene.split.layers.layerToBit[3]);
    EXPECT_EQ(2, scene.split.layers.layerToBit[7]);
    EXPECT_EQ(-1, scene.split.layers.layerToBit[5]);
    EXPECT_EQ(-1, scene.split.layers.layerToBit[8]) << "no deferred object uses it";
}

// Shadowmask mode 2 sends every object with a lightmap index other than 0xFFFF forward, probes
// or not; without a mixed main light probe-lit objects stay deferred.
TEST(DeferredSplit, ShadowmaskModeTwoSendsLightmappedObjectsForward)
{
    shader_test_support::FakeGLESDevice device;
    Scene scene;
    // In this mode 0xFFFE counts as lightmapped, whereas the mixed sun in the test above leaves an
    // object with that index deferred.
    scene.Add(scene.deferred, 0, false, 5.0f, 0xFFFE);
    scene.Add(scene.deferred, 0, false, 5.0f, 0xFFFF, 2);
    scene.Add(scene.deferred, 0, true, 5.0f, 3);
    DeferredSplitSettings settings;
    settings.shadowDistance = 40.0f;
    settings.shadowmaskMode = 2;
    scene.Split(settings);
    EXPECT_EQ((std::vector<uint32_t>{0, 2}), scene.ForwardNodes());
    // Object 2 receives shadows and its box starts at z 4, well within the distance of 40.
    EXPECT_TRUE(scene.split.forwardReceiversPresent);
    EXPECT_EQ(0, scene.split.layers.count) << "no light excludes a layer";

    settings.shadowmaskMode = 1;
    // Splitting the same objects again also shows that the forward list and the receiver flag are
    // reset by each call.
    scene.Split(settings);
    EXPECT_TRUE(scene.ForwardNodes().empty()) << "mode 1 keeps them deferred (target 4 holds the mask)";
    EXPECT_FALSE(scene.split.forwardReceiversPresent);
}
} // namespace deferred_split_tests
