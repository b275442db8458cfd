// The playables' managed faces: handle equality and null values, the binding
// record's statics, and the playable asset's engine entry points.
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Playables/PlayableClasses.h"
#include "corvid/ClassLibrary.h"

#include <cmath>
#include <cstring>

namespace playable_classes_tests
{
using namespace OrreryEngine::Playables;

class PlayableClassesTest : public ScriptingFixture
{
};

TEST_F(PlayableClassesTest, HandlesCompareNodeAndVersion)
{
    const PlayableHandle null = PlayableHandle::get_Null();
    EXPECT_EQ(nullptr, null.m_Handle.value);
    EXPECT_EQ(10, null.m_Version);
    // Both pointers are null; version 10 against the default 0 is what separates them.
    EXPECT_FALSE(PlayableHandle::op_Equality(null, PlayableHandle()));
    EXPECT_TRUE(PlayableHandle::op_Inequality(null, PlayableHandle::Make(nullptr, 0)));

    // Lends its address as a node pointer. Comparison never dereferences it, so an int will do.
    int node = 0;
    const PlayableHandle v3 = PlayableHandle::Make(&node, 3);
    const PlayableHandle v4 = PlayableHandle::Make(&node, 4);
    EXPECT_FALSE(PlayableHandle::CompareVersion(v3, v4));
    EXPECT_TRUE(PlayableHandle::op_Equality(v3, PlayableHandle::Make(&node, 3)));
    EXPECT_TRUE(PlayableHandle::CompareVersion(Playable::get_Null().GetHandle(), null));

    PlayableOutputHandle output = PlayableOutputHandle::get_Null();
    EXPECT_EQ(2147483647, output.m_Version);
    EXPECT_TRUE(PlayableOutputHandle::op_Equality(PlayableOutput::get_Null().GetHandle(), output));
}

// The two handle types get the same pointer and version, so that a false result between them can
// come only from the box's type.
TEST_F(PlayableClassesTest, EqualsTakesOnlyABoxOfTheSameHandleType)
{
    int node = 0;
    PlayableHandle handle = PlayableHandle::Make(&node, 3);
    PlayableOutputHandle sameFields;
    sameFields.m_Handle.value = &node;
    sameFields.m_Version = 3;
    EXPECT_TRUE(handle.Equals(corvid::Box(handle)));
    EXPECT_FALSE(handle.Equals(corvid::Box(sameFields)));
    EXPECT_FALSE(handle.Equals(nullptr));
    EXPECT_FALSE(handle.Equals(corvid::Box(PlayableHandle::Make(&node, 4))));
    EXPECT_TRUE(sameFields.Equals(corvid::Box(sameFields)));
    EXPECT_FALSE(sameFields.Equals(corvid::Box(handle)));
}

TEST_F(PlayableClassesTest, BindingStaticsAndAssetDefaults)
{
    EXPECT_TRUE(std::isinf(PlayableBinding::get_DefaultDuration()));
    corvid::Array* none = PlayableBinding::get_None();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->length);
    // Same pointer on the second call: the empty array is cached, not rebuilt.
    EXPECT_EQ(none, PlayableBinding::get_None());

    unsigned char result[16];
    // A non-zero fill makes bytes that were never written show up, as a pointer of 0xABAB...
    // instead of null.
    std::memset(result, 0xAB, sizeof(result));
    uint32_t version = 0;
    PlayableAsset::Internal_CreatePlayable(nullptr, PlayableGraph(), nullptr, corvid::IntPtr{result});
    // Starts non-null so that the null expected below must come from the copied bytes.
    void* pointer = result;
    std::memcpy(&pointer, result, sizeof(pointer));
    // Reads the low four bytes of the eight-byte version, which relies on little-endian order, at
    // offset 8 just past a 64-bit pointer.
    std::memcpy(&version, result + 8, sizeof(version));
    EXPECT_EQ(nullptr, pointer);
    EXPECT_EQ(10u, version);
}

TEST_F(PlayableClassesTest, BehaviourCloneIsAShallowCopy)
{
    PlayableBehaviour* behaviour = OrreryEngine::math_support::AllocateManaged<PlayableBehaviour>();
    ASSERT_NE(nullptr, behaviour);
    corvid::Object* copy = behaviour->Clone();
    ASSERT_NE(nullptr, copy);
    // The clone must be a separate object of the same runtime class; field contents are not
    // compared here.
    EXPECT_NE(static_cast<corvid::Object*>(behaviour), copy);
    EXPECT_EQ(behaviour->klass, copy->klass);
}
} // namespace playable_classes_tests
