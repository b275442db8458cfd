// A selectable whose transition is the animator trigger: it finds the animator
// of its object, and one that has no controller bound is left alone.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Tests/TimedUITest.h"
#include "Scripts/UI/UIAssembly.h"

namespace selectable_animator_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using oe::UI::Selectable;

// Fixture for the animator-trigger tests. It adds nothing to TimedUITest, so the canvas, the clock
// and the helpers that create objects all come from the base.
class SelectableAnimatorTest : public ui_test_support::TimedUITest
{
};

TEST_F(SelectableAnimatorTest, TheTriggerTransitionFindsTheAnimatorAndSkipsOneWithoutBoundPlayables)
{
    GameObject* go = MakeRect("Button", m_Canvas, Vector2f(100, 30), "CanvasRenderer");
    auto* button = static_cast<Selectable*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Button"));
    button->set_transition(Selectable::Transition::AnimatorTrigger);
    // The object has no animator yet, so the getter returns null. The transition to Pressed must
    // accept that null and end without an exception, which is what the empty message checks.
    EXPECT_EQ(nullptr, button->get_animator());
    EXPECT_EQ("", Message([&] { button->DoStateTransition(Selectable::SelectionState::Pressed, true); }));

    // The component count is compared instead of the pointer from AddComponent, so an unknown
    // component name stops the test here and not at a later null animator.
    const int before = go->GetComponentCount();
    AddComponent(*go, "Animator");
    ASSERT_EQ(before + 1, go->GetComponentCount()) << "the animation module is linked";
    // The button was created before the animator, so this also checks that the lookup is not fixed
    // to the null it returned earlier.
    ASSERT_NE(nullptr, button->get_animator());
    es::PointerEventData* pointer = es::PointerEventData::New(nullptr);
    // Enter and press go through the event handlers while Disabled is requested directly, so both
    // routes reach the animator while it has no controller.
    EXPECT_EQ("", Message(
                      [&]
                      {
                          button->OnPointerEnter(pointer);
                          button->OnPointerDown(pointer);
                          button->DoStateTransition(Selectable::SelectionState::Disabled, false);
                      }));
    EXPECT_TRUE(Logged().empty()) << "no controller: the triggers are not set";
    // The animator's graph goes at the director's next step.
    DestroyObjectHighLevel(go);
    GetDirectorManager().ProcessPlayStateChanges();
}

// A controller whose parameters are the four state triggers (besides those its
// state machine reads): the selectable resets three and sets the state's.
TEST_F(SelectableAnimatorTest, EachStateSetsItsTriggerOnABoundControllerAndResetsTheOtherThree)
{
    // The order must match the numeric values of SelectionState, because the loop below casts the
    // index 0 to 3 to a state and uses the same index for the name.
    const char* names[4] = {"Normal", "Highlighted", "Pressed", "Disabled"};
    AnimationClip* clips[3] = {};
    dynamic_array<PPtr<AnimationClip>> clipList(kMemDynamicArray);
    // The loop variable is a reference to the pointer, so the array keeps each clip for the
    // clean-up at the end.
    for (AnimationClip*& clip : clips)
    {
        clip = Object::Produce<AnimationClip>(0, kMemAnimation);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        clipList.push_back(PPtr<AnimationClip>(clip));
    }
    auto* controller = Object::Produce<AnimatorController>(0, kMemAnimation);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    {
        using namespace marionet;
        using namespace marionet::animation;
        controller_test_support::Builder build(controller->GetAllocator());
        ControllerConstant* constant = build.SampleController();
        // Each entry gives an id, a type and an index among the values of that type. Triggers are
        // stored with the bools: id 101 takes slot 0 and the four state names take slots 1 to 4.
        // The ids of the names are their hashes, the same hashes that isSet looks up.
        constant->m_Values.Reset(build.Layout({{100, kFloatType, 0},
                                               {101, kTriggerType, 0},
                                               {104, kInt32Type, 0},
                                               {uint32_t(Animator::StringToHash(names[0])), kTriggerType, 1},
                                               {uint32_t(Animator::StringToHash(names[1])), kTriggerType, 2},
                                               {uint32_t(Animator::StringToHash(names[2])), kTriggerType, 3},
                                               {uint32_t(Animator::StringToHash(names[3])), kTriggerType, 4}}));
        ValueArray* defaults = constant->m_DefaultValues.Get();
        // The default values must have one bool for each trigger slot in the layout, five in all,
        // and all start unset.
        defaults->m_BoolValues.Reset(build.Values(defaults->m_BoolCount, {false, false, false, false, false}));
        ASSERT_TRUE(controller->SetAsset(constant, 0, {}, clipList));
    }

    GameObject* go = MakeRect("Button", m_Canvas, Vector2f(100, 30), "CanvasRenderer");
    auto* animator = static_cast<Animator*>(AddComponent(*go, "Animator"));
    ASSERT_NE(nullptr, animator);
    animator->SetRuntimeAnimatorController(controller);
    // This is the condition that the first test lacks. Without bound playables the triggers would
    // be skipped and the loop below would prove nothing.
    ASSERT_TRUE(animator->HasBoundPlayables());
    auto* button = static_cast<Selectable*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Button"));
    button->set_transition(Selectable::Transition::AnimatorTrigger);
    auto isSet = [&](const char* name)
    {
        bool value = false;
        // The result code is checked as well as the value, since a name missing from the
        // controller would otherwise read as false and pass for a trigger that was reset.
        EXPECT_EQ(kGetSetSuccess,
                  animator->GetInternalControllerPlayable()->GetBool(Animator::StringToHash(name), value));
        return value;
    };
    // No frame is stepped between the passes, so a trigger set in one pass is there for the next
    // one to reset. At state 1, for instance, Highlighted must read true and Normal, set in pass
    // 0, must read false again.
    for (int state = 0; state < 4; ++state)
    {
        const auto selection = Selectable::SelectionState(state);
        EXPECT_EQ("", Message([&] { button->DoStateTransition(selection, true); }));
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(other == state, isSet(names[other])) << names[state] << " then " << names[other];
    }
    EXPECT_TRUE(Logged().empty());

    // The order goes from user to used: the object with its animator, then the director's step
    // that removes the graph, then the controller, and last the clips it refers to.
    DestroyObjectHighLevel(go);
    GetDirectorManager().ProcessPlayStateChanges();
    DestroySingleObject(controller);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace selectable_animator_tests
