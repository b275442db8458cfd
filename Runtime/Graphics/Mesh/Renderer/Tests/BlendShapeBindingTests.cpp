// Animation curves on blend-shape weights: binding by channel name, evaluation
// through the renderer, property paths both ways and the registration.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/BlendShapePropertyBinding.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>

namespace blend_shape_binding_tests
{
// Gives the hash that GenerateBinding is expected to store for a channel: the CRC of the name
// alone, without the "blendShape." prefix and without the terminating zero.
uint32_t NameHash(const char* name)
{
    return CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
}

// A renderer whose mesh has the channels Frown and Smile.
struct BlendShapeWorld
{
    BlendShapeWorld()
    {
        go = CreateGameObject("face", "Transform", "SkinnedMeshRenderer", nullptr);
        renderer = go->QueryComponent<SkinnedMeshRenderer>();
        mesh = Object::Produce<Mesh>();
        AddChannel("Frown");
        AddChannel("Smile");
        // The mesh is assigned once both channels exist. Frown was added first and has index 0,
        // Smile has index 1, and the tests below rely on that order.
        renderer->SetMesh(PPtr<Mesh>(mesh));
    }
    // Detaches the mesh before destroying anything, so the renderer never refers to a destroyed
    // mesh. The mesh needs its own destroy call because it is not a component of the game object.
    ~BlendShapeWorld()
    {
        renderer->SetMesh(PPtr<Mesh>());
        DestroyObjectHighLevel(go);
        DestroySingleObject(mesh);
    }
    // Appends a channel, so its index is the number of channels before it. The hash must be stored
    // along with the name, since a binding carries only the hash to find the channel by. The
    // refresh of the renderer's cached mesh matters for a channel added after SetMesh, as the
    // second test does.
    void AddChannel(const char* name)
    {
        BlendShapeChannel channel;
        channel.name = name;
        channel.nameHash = NameHash(name);
        mesh->GetBlendShapeData().channels.push_back(channel);
        renderer->UpdateCachedMesh();
    }

    GameObject* go;
    SkinnedMeshRenderer* renderer;
    Mesh* mesh;
    // Called directly by the tests, so those that use this fixture do not depend on a binding
    // being registered.
    BlendshapePropertyBinding binding;
};

TEST(BlendShapeBinding, AChannelsAttributeBindsItsIndexAndCurvesDriveItsWeight)
{
    BlendShapeWorld world;
    GenericBinding generic;
    ASSERT_TRUE(world.binding.GenerateBinding("blendShape.Smile", false, generic));
    EXPECT_EQ(NameHash("Smile"), generic.attribute);
    BoundCurve bound;
    ASSERT_TRUE(world.binding.BindValue(*world.renderer, generic, bound));
    EXPECT_EQ(1, GetBoundCurveCustomIndex(bound));
    EXPECT_EQ(world.renderer, bound.targetObject);

    // The weight passes through unscaled and reaches only the bound channel: index 1 reads 75 and
    // index 0 stays 0.
    world.binding.SetFloatValue(bound, 75.0f);
    EXPECT_EQ(75.0f, world.renderer->GetBlendShapeWeight(1));
    EXPECT_EQ(0.0f, world.renderer->GetBlendShapeWeight(0));
    EXPECT_EQ(75.0f, world.binding.GetFloatValue(bound));
    // Weights are floats, so the object reference accessors have no effect here: after writing 5
    // the read still gives 0.
    world.binding.SetPPtrValue(bound, 5);
    EXPECT_EQ(0, world.binding.GetPPtrValue(bound));

    // Going to a path needs only the bound index 1. Going back, the index in the path selects a
    // channel of the renderer's mesh, whose name is put behind the prefix.
    EXPECT_EQ(core::string("m_BlendShapeWeights.Array.data[1]"), world.binding.CurveAttributeToSerializedPath(bound));
    EXPECT_EQ(core::string("blendShape.Smile"), world.binding.SerializedPropertyPathToCurveAttribute(
                                                    *world.renderer, "m_BlendShapeWeights.Array.data[1]"));
    EXPECT_EQ(core::string("blendShape.Frown"), world.binding.SerializedPropertyPathToCurveAttribute(
                                                    *world.renderer, "m_BlendShapeWeights.Array.data[0]"));
}

TEST(BlendShapeBinding, OnlyThePrefixedNameOfAnExistingChannelBinds)
{
    BlendShapeWorld world;
    struct Case
    {
        const char* attribute;
        bool objectReference;
        bool generates;
        bool binds;
    };
    // Generating looks only at the text and the reference flag, so an unknown name such as Grin
    // passes there and fails later, when BindValue searches the mesh.
    const Case cases[] = {
        {"blendShape.Frown", false, true, true},
        {"blendshape.Smile", false, false, false}, // the prefix is case-sensitive
        {"Smile", false, false, false},
        {"blendShape.Grin", false, true, false},
        {"blendShape.", false, true, false}, // the empty name: no channel has it yet
        {"blendShape.Smile", true, false, false},
    };
    for (const Case& c : cases)
    {
        GenericBinding generic;
        EXPECT_EQ(c.generates, world.binding.GenerateBinding(c.attribute, c.objectReference, generic)) << c.attribute;
        BoundCurve bound;
        // The && keeps BindValue from being called with a generic binding that was never filled
        // in.
        EXPECT_EQ(c.binds, c.generates && world.binding.BindValue(*world.renderer, generic, bound)) << c.attribute;
    }

    // Becomes the third channel, so the attribute that found nothing in the table above now binds
    // to index 2.
    world.AddChannel("");
    GenericBinding empty;
    ASSERT_TRUE(world.binding.GenerateBinding("blendShape.", false, empty));
    BoundCurve bound;
    ASSERT_TRUE(world.binding.BindValue(*world.renderer, empty, bound));
    EXPECT_EQ(2, GetBoundCurveCustomIndex(bound));

    // No mesh, or a target that is not a skinned renderer: nothing binds and nothing is written.
    GenericBinding smile;
    ASSERT_TRUE(world.binding.GenerateBinding("blendShape.Smile", false, smile));
    BoundCurve onTransform;
    EXPECT_FALSE(world.binding.BindValue(*world.go->QueryComponent<Transform>(), smile, onTransform));
    // BindValue refused this target, so the curve is filled in by hand to reach the accessors.
    // Index 1 would be valid on the renderer, which leaves the target's type as the only reason
    // for the 0 read back.
    onTransform.targetObject = world.go->QueryComponent<Transform>();
    SetBoundCurveCustomIndex(onTransform, 1);
    world.binding.SetFloatValue(onTransform, 10.0f);
    EXPECT_EQ(0.0f, world.binding.GetFloatValue(onTransform));
    // The generic binding made earlier still holds Smile's hash, but without a mesh there are no
    // channels to match it against.
    world.renderer->SetMesh(PPtr<Mesh>());
    BoundCurve meshless;
    EXPECT_FALSE(world.binding.BindValue(*world.renderer, smile, meshless));
}

TEST(BlendShapeBinding, PathsOutsideTheChannelsOrOnOtherTargetsGiveNoAttribute)
{
    BlendShapeWorld world;
    // With two channels, index 2 is the first one past the end. The long number does not fit in 64
    // bits, so it also checks that an overflowing index is not wrapped into a valid one.
    const char* paths[] = {
        "m_BlendShapeWeights.Array.data[5]",
        "m_BlendShapeWeights.Array.data[2]",
        "m_BlendShapeWeights.Array.data[-1]",
        "m_BlendShapeWeights.Array.data[]",
        "m_BlendShapeWeights.Array.data[99999999999999999999]",
        "m_Materials.Array.data[0]",
        "",
    };
    for (const char* path : paths)
        EXPECT_EQ(core::string(), world.binding.SerializedPropertyPathToCurveAttribute(*world.renderer, path)) << path;
    // This path is valid on the renderer, so only the Transform target can cause the empty result.
    EXPECT_EQ(core::string(), world.binding.SerializedPropertyPathToCurveAttribute(
                                  *world.go->QueryComponent<Transform>(), "m_BlendShapeWeights.Array.data[0]"));
}

// Keeps the arguments of the last registration and counts the calls, so a withdrawal, which
// registers null, can be told from no call at all.
class RecordingAnimation : public IAnimation
{
public:
    void RegisterIAnimationBinding(const Orrery::Type& type, int kind, IAnimationBinding* binding) override
    {
        lastType = &type;
        lastKind = kind;
        lastBinding = binding;
        ++registrations;
    }
    const Orrery::Type* lastType = nullptr;
    int lastKind = 0;
    IAnimationBinding* lastBinding = nullptr;
    int registrations = 0;
};

TEST(BlendShapeBinding, RegisteredForSkinnedRenderersAsKindTwentyAndWithdrawnBeforeItIsFreed)
{
    IAnimation* previous = GetIAnimation();
    // Drops a binding that may already be registered while the previous interface is still
    // installed, so the test starts from none.
    CleanupBlendShapeAnimationBindingInterface();
    SetIAnimation(nullptr);
    InitializeBlendShapeAnimationBindingInterface();
    EXPECT_EQ(nullptr, GetBlendShapeAnimationBinding()); // no animation module: nothing

    RecordingAnimation animation;
    // The interface has to be set before initialising, which registers with whichever one is
    // current.
    SetIAnimation(&animation);
    InitializeBlendShapeAnimationBindingInterface();
    ASSERT_NE(nullptr, GetBlendShapeAnimationBinding());
    EXPECT_EQ(TypeOf<SkinnedMeshRenderer>(), animation.lastType);
    EXPECT_EQ(20, animation.lastKind);
    EXPECT_EQ(GetBlendShapeAnimationBinding(), animation.lastBinding);
    CleanupBlendShapeAnimationBindingInterface();
    EXPECT_EQ(nullptr, GetBlendShapeAnimationBinding());
    EXPECT_EQ(nullptr, animation.lastBinding);
    // One call registered the binding and the second replaced it with null.
    EXPECT_EQ(2, animation.registrations);

    // The recording object is a local, so the global pointer must be put back before it goes out
    // of scope. Initialising again then registers with the restored interface, if there is one.
    SetIAnimation(previous);
    InitializeBlendShapeAnimationBindingInterface();
}
} // namespace blend_shape_binding_tests
