#pragma once
// The base of every UI component: the engine messages a UI component may get
// as overridable operations that do nothing here, and the two queries every
// guard uses.
//
//   class Glow : public OrreryEngine::EventSystems::UIBehaviour {
//       void OnRectTransformDimensionsChange() override { if (IsActive()) Refresh(); }
//   };
//
// Messages arrive by method name; an override needs no registration of its
// own. Main thread only.
#include "Scripts/Engine/EngineClasses.h"

namespace OrreryEngine::EventSystems
{
class UIBehaviour : public MonoBehaviour
{
public:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Enabled, and its game object active in the hierarchy.
    virtual bool IsActive() { return get_isActiveAndEnabled(); }
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}
    // The native object is gone, though the managed one may still be reachable.
    virtual bool IsDestroyed() { return !Object::op_Implicit(this); }
};

bool RegisterUIBehaviour(corvid::Image* image);
} // namespace OrreryEngine::EventSystems
