/*
 * Describes UIBehaviour to the managed runtime as an abstract class deriving from MonoBehaviour,
 * with each of its methods entered as virtual under its own name.
 */
#include "Scripts/UI/UIBehaviour.h"

#include "corvid/ClassBuilder.h"

namespace OrreryEngine::EventSystems
{
bool RegisterUIBehaviour(corvid::Image* image)
{
    using namespace corvid;
    // The quoted names are part of the contract: engine messages find a method by its name, so a
    // renamed C++ method must keep its string here. A virtual method added to the class needs its
    // own line in this chain to be known to the runtime. A null from Register becomes false for
    // the caller.
    return CORVID_CLASS(image, UIBehaviour, "OrreryEngine.EventSystems", "UIBehaviour")
               .Parent<MonoBehaviour>()
               .Abstract()
               .Method<&UIBehaviour::Awake>("Awake", kMethodVirtual)
               .Method<&UIBehaviour::OnEnable>("OnEnable", kMethodVirtual)
               .Method<&UIBehaviour::Start>("Start", kMethodVirtual)
               .Method<&UIBehaviour::OnDisable>("OnDisable", kMethodVirtual)
               .Method<&UIBehaviour::OnDestroy>("OnDestroy", kMethodVirtual)
               .Method<&UIBehaviour::IsActive>("IsActive", kMethodVirtual)
               .Method<&UIBehaviour::OnRectTransformDimensionsChange>("OnRectTransformDimensionsChange", kMethodVirtual)
               .Method<&UIBehaviour::OnBeforeTransformParentChanged>("OnBeforeTransformParentChanged", kMethodVirtual)
               .Method<&UIBehaviour::OnTransformParentChanged>("OnTransformParentChanged", kMethodVirtual)
               .Method<&UIBehaviour::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", kMethodVirtual)
               .Method<&UIBehaviour::OnCanvasGroupChanged>("OnCanvasGroupChanged", kMethodVirtual)
               .Method<&UIBehaviour::OnCanvasHierarchyChanged>("OnCanvasHierarchyChanged", kMethodVirtual)
               .Method<&UIBehaviour::IsDestroyed>("IsDestroyed", kMethodVirtual)
               .Register() != nullptr;
}
} // namespace OrreryEngine::EventSystems
