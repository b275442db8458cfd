// A selectable whose transition is the animator trigger: it finds the animator
// of its object, and one that has no controller bound is left alone.
#include "Runtime/Director/Core/DirectorManager.h"
#include "Scripts/UI/Selectable.h"
#include "Scripts/UI/Tests/TimedUITest.h"
#include "Scripts/UI/UIAssembly.h"

namespace selectable_animator_tests
{
namespace oe = OrreryEngine;
namespace es = OrreryEngine::EventSystems;
using oe::UI::Selectable;

class SelectableAnimatorTest : public ui_test_support::TimedUITest
{
};

TEST_F(SelectableAnimatorTest, TheTriggerTransitionFindsTheAnimatorAndSkipsOneWithoutBoundPlayables)
{
    GameObject* go = MakeRect("Button", m_Canvas, Vector2f(100, 30), "CanvasRenderer");
    auto* button = static_cast<Selectable*>(AddBehaviour(*go, kUIScriptAssembly, "OrreryEngine.UI", "Button"));
    button->set_transition(Selectable::Transition::AnimatorTrigger);
    EXPECT_EQ(nullptr, button->get_animator());
    EXPECT_EQ("", Message([&] { button->DoStateTransition(Selectable::SelectionState::Pressed, true); }));

    const int before = go->GetComponentCount();
    AddComponent(*go, "Animator");
    ASSERT_EQ(before + 1, go->GetComponentCount()) << "the animation module is linked";
    ASSERT_NE(nullptr, button->get_animator());
    es::PointerEventData* pointer = es::PointerEventData::New(nullptr);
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
} // namespace selectable_animator_tests
