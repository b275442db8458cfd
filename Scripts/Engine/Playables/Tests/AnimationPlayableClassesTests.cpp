// The animation playables' managed faces: the classes the native playables
// name as their type, their null values, and the type-tested construction
// from a handle.
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/Playables/AnimationPlayableClasses.h"
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace animation_playable_classes_tests
{
using namespace OrreryEngine::Animations;
using script_test_support::RaisedBy;

// Stands in for a director node: the handle is valid while its version
// matches, and its playable answers the managed class it holds.
struct FakeNode
{
    // A handle carrying any other version counts as stale.
    int32_t version;
    // The class reported as the playable's type while the handle is valid.
    const corvid::Class* type;
};

// Receives the address of a PlayableHandle, as PlayableHandle::IsValid passes its own this. The
// null test must precede the version read, since a null handle has no node to look at. A node at
// version 3 rejects a handle made with version 2.
uint8_t FakeIsValid(void* address)
{
    const PlayableHandle& handle = *static_cast<const PlayableHandle*>(address);
    const FakeNode* node = static_cast<const FakeNode*>(handle.m_Handle.value);
    return node != nullptr && node->version == handle.m_Version ? 1 : 0;
}

// Gives null for an invalid handle, which IsPlayableOfClass turns into false for whatever class is
// asked about.
ScriptingObjectPtr FakePlayableType(void* address)
{
    if (!FakeIsValid(address))
        return nullptr;
    const FakeNode* node = static_cast<const FakeNode*>(static_cast<const PlayableHandle*>(address)->m_Handle.value);
    // Answers the reflection object of the class, not the class itself, because IsPlayableOfClass
    // converts it back with corvid_class_from_system_type before comparing.
    return reinterpret_cast<ScriptingObjectPtr>(
        scripting_class_get_object(reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(node->type))));
}

class AnimationPlayableClassesTest : public ScriptingFixture
{
protected:
    // The director is not part of this program: its two handle questions are
    // answered by the fake nodes.
    static void SetUpTestSuite()
    {
        // The base setup runs first, so that the scripting side is up before functions are added
        // to it.
        ScriptingFixture::SetUpTestSuite();
        // These names have to match the ones requested by the InternalCall objects behind IsValid
        // and GetPlayableType; otherwise the handle methods would not reach the fakes.
        scripting_add_internal_call("OrreryEngine.Playables.PlayableHandle::IsValid_Injected",
                                    reinterpret_cast<const void*>(&FakeIsValid));
        scripting_add_internal_call("OrreryEngine.Playables.PlayableHandle::GetPlayableType_Injected",
                                    reinterpret_cast<const void*>(&FakePlayableType));
    }
    // Copies the node's current version, so the handle starts out valid. The node must outlive the
    // handle, which keeps a bare pointer to it.
    static PlayableHandle HandleOf(FakeNode& node) { return PlayableHandle::Make(&node, node.version); }
};

// Looks each class up by its full name, as text, and expects the very class object that the C++
// type is bound to.
TEST_F(AnimationPlayableClassesTest, TheNativePlayablesTypeNamesFindTheFacesAndTheirNullsHoldTheNullHandle)
{
    struct Case
    {
        const char* name;
        const corvid::Class* klass;
    };
    const Case cases[] = {
        {"AnimationClipPlayable", corvid::ClassOf<AnimationClipPlayable>::Get()},
        {"AnimationMixerPlayable", corvid::ClassOf<AnimationMixerPlayable>::Get()},
        {"AnimationLayerMixerPlayable", corvid::ClassOf<AnimationLayerMixerPlayable>::Get()},
        {"AnimatorControllerPlayable", corvid::ClassOf<AnimatorControllerPlayable>::Get()},
        {"AnimationPlayableOutput", corvid::ClassOf<AnimationPlayableOutput>::Get()},
    };
    for (const Case& c : cases)
    {
        ScriptingClassPtr found =
            scripting_class_from_fullname("OrreryEngine.CoreModule.dll", "OrreryEngine.Animations", c.name);
        // Without this check, a class that was never registered could match a failed lookup, null
        // against null.
        ASSERT_NE(nullptr, c.klass) << c.name;
        EXPECT_EQ(reinterpret_cast<const void*>(c.klass), reinterpret_cast<const void*>(found)) << c.name;
    }
    const PlayableHandle null = PlayableHandle::get_Null();
    // op_Equality compares versions too, so these lines need version 10 in the wrappers' static
    // values and not just a null pointer.
    EXPECT_TRUE(PlayableHandle::op_Equality(null, AnimationClipPlayable::get_Null().GetHandle()));
    EXPECT_TRUE(PlayableHandle::op_Equality(null, AnimationMixerPlayable::get_Null().GetHandle()));
    EXPECT_TRUE(PlayableHandle::op_Equality(null, AnimationLayerMixerPlayable::get_Null().GetHandle()));
    EXPECT_TRUE(PlayableHandle::op_Equality(null, AnimatorControllerPlayable::get_Null().GetHandle()));
    EXPECT_TRUE(PlayableOutputHandle::op_Equality(PlayableOutputHandle::get_Null(),
                                                  AnimationPlayableOutput::get_Null().GetHandle()));
}

// The node answers one class, and the other mixer types must be refused although they wrap the
// same kind of handle.
TEST_F(AnimationPlayableClassesTest, AHandleIsOfExactlyTheClassItsPlayableAnswers)
{
    FakeNode node{3, corvid::ClassOf<AnimationClipPlayable>::Get()};
    PlayableHandle clip = HandleOf(node);
    ASSERT_TRUE(clip.IsValid());
    EXPECT_TRUE(clip.IsPlayableOfType<AnimationClipPlayable>());
    EXPECT_FALSE(clip.IsPlayableOfType<AnimationMixerPlayable>());
    EXPECT_FALSE(clip.IsPlayableOfType<AnimationLayerMixerPlayable>());
    // A handle of an older version of the node has no type to answer.
    PlayableHandle stale = PlayableHandle::Make(&node, 2);
    // The node is at version 3 and the handle at 2. The fake therefore reports no type, and even
    // the node's real class does not match.
    EXPECT_FALSE(stale.IsValid());
    EXPECT_FALSE(stale.IsPlayableOfType<AnimationClipPlayable>());
}

TEST_F(AnimationPlayableClassesTest, ConstructionTakesInvalidHandlesUntestedAndRefusesAnotherKind)
{
    // Both nodes share version 11, so a refusal below can come only from the class they answer,
    // not from a version mismatch.
    FakeNode layersNode{11, corvid::ClassOf<AnimationLayerMixerPlayable>::Get()};
    FakeNode controllerNode{11, corvid::ClassOf<AnimatorControllerPlayable>::Get()};
    const PlayableHandle layers = HandleOf(layersNode);
    const PlayableHandle controller = HandleOf(controllerNode);
    const PlayableHandle null = PlayableHandle::get_Null();

    AnimationLayerMixerPlayable mixer;
    mixer.Construct(layers);
    EXPECT_TRUE(PlayableHandle::op_Equality(layers, mixer.GetHandle()));
    // The mixer already holds a valid handle here; constructing again replaces it, and the null
    // handle is accepted without a type test.
    mixer.Construct(null);
    EXPECT_TRUE(PlayableHandle::op_Equality(null, mixer.GetHandle()));
    // RaisedBy returns the exception's type and message as one string, so both are checked.
    EXPECT_EQ("InvalidCastException: The handle is not of an animation layer mixer playable.",
              RaisedBy([&] { mixer.Construct(controller); }));
    // The refused handle was not stored: the mixer still has the null one from before.
    EXPECT_TRUE(PlayableHandle::op_Equality(null, mixer.GetHandle()));

    AnimatorControllerPlayable playable;
    playable.Construct(null);
    EXPECT_TRUE(PlayableHandle::op_Equality(null, playable.GetHandle()));
    // A layer mixer's handle is valid but of the wrong kind. The refusal leaves the null handle in
    // place, which lets the next Construct succeed.
    EXPECT_EQ("InvalidCastException: The handle is not of an animator controller playable.",
              RaisedBy([&] { playable.Construct(layers); }));
    EXPECT_TRUE(PlayableHandle::op_Equality(null, playable.GetHandle()));
    playable.Construct(controller);
    EXPECT_TRUE(PlayableHandle::op_Equality(controller, playable.GetHandle()));
    // Even the handle already held is refused, and its kind is right, so it is the occupied state
    // that raises this. SetHandle fills an empty wrapper; it does not replace a valid handle.
    EXPECT_EQ("InvalidOperationException: This controller playable already holds a valid handle.",
              RaisedBy([&] { playable.SetHandle(controller); }));
    EXPECT_TRUE(PlayableHandle::op_Equality(controller, playable.GetHandle()));
}
TEST_F(AnimationPlayableClassesTest, AnOffsetPlayableRefusesAMixersHandleTakesTheNullOneAndEqualsItself)
{
    // Equal versions again leave the class as the deciding difference between the two nodes.
    FakeNode offsetNode{5, corvid::ClassOf<AnimationOffsetPlayable>::Get()};
    FakeNode mixerNode{5, corvid::ClassOf<AnimationMixerPlayable>::Get()};
    const PlayableHandle null = PlayableHandle::get_Null();
    AnimationOffsetPlayable offset;
    offset.Construct(null);
    EXPECT_TRUE(PlayableHandle::op_Equality(null, offset.GetHandle()));
    EXPECT_TRUE(PlayableHandle::op_Equality(null, AnimationOffsetPlayable::get_Null().GetHandle()));
    // The offset wrapper holds the null handle at this point, and the mixer's handle is valid, so
    // the type test applies to it.
    EXPECT_EQ("InvalidCastException: The handle is not of an animation offset playable.",
              RaisedBy([&] { offset.Construct(HandleOf(mixerNode)); }));
    offset.Construct(HandleOf(offsetNode));
    // Equals compares handles by node and version, so the wrapper equals a copy of itself but not
    // the null value, whose pointer and version both differ.
    EXPECT_TRUE(offset.Equals(offset));
    EXPECT_FALSE(offset.Equals(AnimationOffsetPlayable::get_Null()));
}
} // namespace animation_playable_classes_tests
