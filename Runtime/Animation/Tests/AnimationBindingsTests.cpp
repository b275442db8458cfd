// The native halves of the animation classes' internal calls, reached the way
// the managed classes reach them: by their request texts with parameter lists.
#include <gtest/gtest.h>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "corvid/ClassLibrary.h"
#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace animation_bindings_tests
{
typedef ScriptingObjectPtr Obj;

// Casts the resolved address to the function type the caller names. Nothing checks that type
// against the native function, so each use must spell out the exact signature, with the wrapper as
// first parameter for instance methods. The const_cast is there because reinterpret_cast cannot
// remove const.
template <class Function> Function Call(const char* request)
{
    return reinterpret_cast<Function>(const_cast<void*>(corvid::ResolveInternalCallOrRaise(request)));
}

// The class name and message of what the body raised; empty when it returned.
std::string Raised(const std::function<void()>& body, std::string* message = nullptr)
{
    // Only managed exceptions are turned into a name; any other C++ exception passes through to
    // the caller. The message is written only when something was raised.
    try
    {
        body();
    }
    catch (const corvid::ManagedException& raised)
    {
        corvid::Exception* exception = raised.Get();
        if (message != nullptr)
            *message = corvid::ToUTF8(exception->message).c_str();
        return exception->klass->name;
    }
    return "";
}

// Gives each test one game object to add components to, and keeps the legacy clips it makes so
// that they can be destroyed afterwards.
class AnimationBindingsTest : public director_test::DirectorFixture
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartScriptingOnce()); }
    void SetUp() override
    {
        DirectorFixture::SetUp();
        m_GameObject = CreateGameObject("Rod", "Transform", nullptr);
    }
    void TearDown() override
    {
        // The object goes before the clips, because its Animation component may still refer to
        // them. The base fixture is torn down last, mirroring SetUp.
        DestroyObjectHighLevel(m_GameObject);
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        DirectorFixture::TearDown();
    }
    AnimationClip* LegacyClip(const char* name)
    {
        AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
        clip->SetName(name);
        // An Animation component works with legacy clips, so the flag is set before the clip is
        // awakened and added.
        clip->SetLegacy(true);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Clips.push_back(clip);
        return clip;
    }

    GameObject* m_GameObject = nullptr;
    std::vector<AnimationClip*> m_Clips;
};

// Checks that the state count and the indexed getter agree with the native component, and that an
// index outside the range raises instead of returning null.
TEST_F(AnimationBindingsTest, StatesAreCountedAndHandedOutByIndexAndTheCountIsOutOfBounds)
{
    Animation* animation = static_cast<Animation*>(AddComponent(*m_GameObject, TypeOf<Animation>()));
    ASSERT_NE(nullptr, animation);
    animation->AddClip(LegacyClip("Walk"));
    animation->AddClip(LegacyClip("Run"));
    Obj wrapper = Scripting::ScriptingWrapperFor(animation);
    ASSERT_NE(nullptr, wrapper);

    auto count = Call<int32_t (*)(Obj)>("OrreryEngine.Animation::GetStateCount()");
    auto stateAt = Call<Obj (*)(Obj, int32_t)>("OrreryEngine.Animation::GetStateAtIndex(System.Int32)");
    EXPECT_EQ(2, count(wrapper));
    for (int index = 0; index < 2; ++index)
    {
        Obj state = stateAt(wrapper, index);
        ASSERT_NE(nullptr, state);
        CorvidObject* object = reinterpret_cast<CorvidObject*>(state);
        EXPECT_STREQ("AnimationState", corvid_class_get_name(corvid_object_get_class(object)));
        CorvidField* pointer = corvid_class_get_field_from_name(corvid_object_get_class(object), "m_Ptr");
        ASSERT_NE(nullptr, pointer);
        // The wrapper keeps its native pointer in the managed field m_Ptr. It is read directly at
        // the field's offset from the start of the object and compared with the state the
        // component returns.
        void* native = *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + corvid_field_get_offset(pointer));
        EXPECT_EQ(static_cast<void*>(animation->GetAnimationStateAtIndex(index)), native) << index;
        EXPECT_EQ(state, stateAt(wrapper, index)) << "one wrapper per state";
    }
    // With two states the valid indices are 0 and 1, so 2 is the first one past the end and -1
    // lies just below the start.
    for (int index : {2, -1})
    {
        std::string message;
        EXPECT_EQ("OrreryException", Raised([&] { stateAt(wrapper, index); }, &message)) << index;
        EXPECT_EQ("Animation State out of bounds!", message) << index;
    }
}

// Speeds go through the setter and come back through the getter, so the values compared are those
// the component kept. The hash needs no animator state and takes only the string.
TEST_F(AnimationBindingsTest, TheAnimatorsSpeedIsStoredAsTheComponentStoresItAndTheHashIsTheNamesCrc)
{
    Animator* animator = static_cast<Animator*>(AddComponent(*m_GameObject, TypeOf<Animator>()));
    ASSERT_NE(nullptr, animator);
    Obj wrapper = Scripting::ScriptingWrapperFor(animator);
    ASSERT_NE(nullptr, wrapper);
    auto getSpeed = Call<float (*)(Obj)>("OrreryEngine.Animator::get_speed()");
    auto setSpeed = Call<void (*)(Obj, float)>("OrreryEngine.Animator::set_speed(System.Single)");
    const struct
    {
        float given, stored;
    } speeds[] = {{2.5f, 2.5f}, {-1.0f, 0.0f}, {std::nanf(""), 0.0f}};
    // A positive speed is kept, while -1 and NaN both come back as 0. Exact comparison works for
    // the NaN row only because 0 was stored, since NaN never equals itself.
    for (const auto& row : speeds)
    {
        setSpeed(wrapper, row.given);
        EXPECT_EQ(row.stored, getSpeed(wrapper)) << row.given;
    }

    auto hash = Call<int32_t (*)(Obj)>("OrreryEngine.Animator::StringToHash(System.String)");
    EXPECT_EQ(int32_t(0x7C161A2Bu), hash(reinterpret_cast<Obj>(corvid::NewString("Idle")))); // CRC-32
    // A null string hashes to 0 instead of raising.
    EXPECT_EQ(0, hash(nullptr));
}

TEST_F(AnimationBindingsTest, ACallOnADestroyedComponentRaisesTheNullReferenceOfItsWrapper)
{
    Animator* animator = static_cast<Animator*>(AddComponent(*m_GameObject, TypeOf<Animator>()));
    ASSERT_NE(nullptr, animator);
    Obj wrapper = Scripting::ScriptingWrapperFor(animator);
    ASSERT_NE(nullptr, wrapper);
    // The wrapper was fetched before this call, so the managed object is still at hand after its
    // native component has gone.
    DestroyObjectHighLevel(animator);
    auto getSpeed = Call<float (*)(Obj)>("OrreryEngine.Animator::get_speed()");
    EXPECT_EQ("NullReferenceException", Raised([&] { getSpeed(wrapper); }));
    auto trigger = Call<void (*)(Obj, Obj)>("OrreryEngine.Animator::SetTriggerString(System.String)");
    // Here the wrapper itself is null, not merely cut off from its component; both cases raise the
    // same exception class.
    EXPECT_EQ("NullReferenceException",
              Raised([&] { trigger(nullptr, reinterpret_cast<Obj>(corvid::NewString("Swing"))); }));
}
} // namespace animation_bindings_tests
