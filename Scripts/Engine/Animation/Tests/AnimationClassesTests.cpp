// The animation classes' managed faces: the name shortcuts of Animator.Play,
// the state-name test, the enumeration of a legacy component's states and the
// event record's defaults. The animation module is not part of this program:
// its internal calls are answered by stand-ins with the native halves' contract.
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Scripts/Engine/Animation/AnimationClasses.h"
#include "corvid/ClassLibrary.h"

#include <cmath>
#include <string>
#include <vector>

namespace animation_classes_tests
{
using namespace OrreryEngine;

// Runs managed animation classes against fake native functions that are bound by name once for the
// suite. A test calls a managed method, which lands in a fake; the fake either records its
// arguments in a global or answers from one, and the test then checks that global or the returned
// object. The recorded calls are emptied before each test, whereas the state count carries over.
// The event test needs no fake and looks only at what construction writes and at the memory
// layout.
struct PlayCall
{
    int32_t hash, layer;
    float time;
};
std::vector<PlayCall> g_Plays;
// Not reset by SetUp, so a test that enumerates states must set it first.
int32_t g_StateCount = 0;
std::vector<std::string> g_Hashed;

// A stand-in hash: the length of the name times 100 plus its first letter.
int32_t FakeHash(corvid::Object* name)
{
    // Zero differs from every hash the name test stores, so a null name hashed here matches no
    // field.
    if (name == nullptr)
        return 0;
    const std::string text = scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(name)).c_str();
    g_Hashed.push_back(text);
    // "Swing" gives 5 * 100 + 83 = 583 and "Idle" gives 473. Names of equal length and first
    // letter collide, so names a test must tell apart have to differ in one of the two.
    return text.empty() ? 0 : int32_t(text.size()) * 100 + text[0];
}

void FakePlay(corvid::Object*, int32_t hash, int32_t layer, float time)
{
    g_Plays.push_back(PlayCall{hash, layer, time});
}

int32_t FakeStateCount(corvid::Object*)
{
    return g_StateCount;
}

// Answers a boxed index, so that the enumeration's order can be read back.
corvid::Object* FakeStateAt(corvid::Object*, int32_t index)
{
    AnimationState* state = static_cast<AnimationState*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<AnimationState>::Get())));
    // One is added so that index 0 gives a non-null pointer. The value is a number, not an
    // address: compare it, never dereference it.
    state->m_Ptr.value = reinterpret_cast<void*>(intptr_t(index + 1));
    return state;
}

class AnimationClassesTest : public ScriptingFixture
{
protected:
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        // The casts drop the signatures, so the compiler cannot check them: each fake must match
        // its call by hand. Instance methods receive the object first, while the static
        // StringToHash receives just the name.
        scripting_add_internal_call("OrreryEngine.Animator::StringToHash", reinterpret_cast<const void*>(&FakeHash));
        scripting_add_internal_call("OrreryEngine.Animator::Play", reinterpret_cast<const void*>(&FakePlay));
        scripting_add_internal_call("OrreryEngine.Animation::GetStateCount",
                                    reinterpret_cast<const void*>(&FakeStateCount));
        scripting_add_internal_call("OrreryEngine.Animation::GetStateAtIndex",
                                    reinterpret_cast<const void*>(&FakeStateAt));
    }
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        g_Plays.clear();
        g_Hashed.clear();
    }
    template <class T> static T* New()
    {
        return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
    }
};

TEST_F(AnimationClassesTest, PlayByNameAsksForTheFirstLayerAndTheKeptTimeUnlessGiven)
{
    Animator* animator = New<Animator>();
    animator->PlayByName(corvid::NewString("Swing"));
    animator->PlayByNameAt(corvid::NewString("Idle"), 1, 0.25f);
    ASSERT_EQ(2u, g_Plays.size());
    EXPECT_EQ(5 * 100 + 'S', g_Plays[0].hash);
    EXPECT_EQ(-1, g_Plays[0].layer);
    // The sign is tested separately because isinf also accepts positive infinity.
    EXPECT_TRUE(std::isinf(g_Plays[0].time) && g_Plays[0].time < 0.0f);
    EXPECT_EQ(4 * 100 + 'I', g_Plays[1].hash);
    EXPECT_EQ(1, g_Plays[1].layer);
    EXPECT_EQ(0.25f, g_Plays[1].time);
}

TEST_F(AnimationClassesTest, IsNameMatchesTheFullPathTheShortNameOrThePath)
{
    AnimatorStateInfo info{};
    info.m_Name = FakeHash(corvid::NewString("Idle"));
    info.m_Path = FakeHash(corvid::NewString("Base/Idle"));
    // The three fields hold 473, 966 and 1566, so each name can match through one field only, and
    // 583 for "Swing" matches none.
    info.m_FullPath = FakeHash(corvid::NewString("Base Layer.Idle"));
    for (const char* name : {"Idle", "Base/Idle", "Base Layer.Idle"})
        EXPECT_TRUE(info.IsName(corvid::NewString(name))) << name;
    EXPECT_FALSE(info.IsName(corvid::NewString("Swing")));
    EXPECT_FALSE(info.IsName(nullptr));
}

TEST_F(AnimationClassesTest, TheEnumeratorReadsTheCountAtEveryStepAndStartsAgainAfterReset)
{
    Animation* animation = New<Animation>();
    int native = 0; // any live address: the stand-ins never read it
    animation->m_CachedPtr.value = &native;
    g_StateCount = 3;
    // AnimationEnumerator does not derive from IEnumerator in C++, so the interface pointer goes
    // through ToObject before the downcast.
    AnimationEnumerator* enumerator = static_cast<AnimationEnumerator*>(corvid::ToObject(animation->GetEnumerator()));
    ASSERT_NE(nullptr, enumerator);
    std::vector<intptr_t> seen;
    while (enumerator->MoveNext())
    {
        seen.push_back(
            reinterpret_cast<intptr_t>(static_cast<AnimationState*>(enumerator->get_Current())->m_Ptr.value));
        // Raised in mid-walk: a count read once at the start would end the walk after 3.
        if (seen.size() == 2)
            g_StateCount = 4; // a state added meanwhile is seen
    }
    EXPECT_EQ((std::vector<intptr_t>{1, 2, 3, 4}), seen);
    EXPECT_FALSE(enumerator->MoveNext());
    // The index returns to -1, so the next MoveNext lands on index 0, whose pointer reads 1.
    enumerator->Reset();
    ASSERT_TRUE(enumerator->MoveNext());
    EXPECT_EQ(1, reinterpret_cast<intptr_t>(static_cast<AnimationState*>(enumerator->get_Current())->m_Ptr.value));
}

TEST_F(AnimationClassesTest, ANewEventHasEmptyTextsAndNoSource)
{
    AnimationEvent* event = New<AnimationEvent>();
    // A non-zero start value proves that Construct itself writes the zero checked below.
    event->m_Source = 7;
    event->Construct();
    EXPECT_EQ(0.0f, event->m_Time);
    EXPECT_EQ(std::string(""),
              scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(event->m_FunctionName)).c_str());
    EXPECT_NE(nullptr, event->m_StringParameter);
    EXPECT_EQ(nullptr, event->m_ObjectReferenceParameter);
    EXPECT_EQ(0, event->m_Source);
    EXPECT_EQ(nullptr, event->m_StateSender);
    // The fields the module fills form one 100-byte block after the header.
    const char* base = reinterpret_cast<const char*>(event);
    // With 8-byte pointers, the time at 16 is followed by 4 bytes of padding, the state info spans
    // 72 to 108 and the clip info ends at 116, which is 16 + 100. Reordering or resizing a field
    // breaks the single copy.
    EXPECT_EQ(116, reinterpret_cast<const char*>(&event->m_AnimatorClipInfo) - base + long(sizeof(AnimatorClipInfo)));
    EXPECT_EQ(16, reinterpret_cast<const char*>(&event->m_Time) - base);
}
} // namespace animation_classes_tests
