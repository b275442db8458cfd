#pragma once
// The automatic layout's roles and the two services over them. A layout
// element reports the minimum, preferred and flexible sizes it wants, a
// controller sets sizes and positions (a group those of its children, a
// self-controller its own rectangle), an ignorer can leave its parent's
// group. LayoutUtility combines the elements of one rectangle under their
// priorities; LayoutRebuilder turns "this rectangle's layout is stale" into
// one queued rebuild of the topmost enclosing group.
//
//   float width = LayoutUtility::GetPreferredWidth(rect);   // the highest priority that sets it
//   LayoutRebuilder::MarkLayoutForRebuild(rect);            // rebuilt in the next layout pass
//
// The interfaces are the scripts' metadata; a C++ implementer publishes its
// operations with LayoutTables (the class and its subclasses dispatch through
// them). Main thread only.
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/Pools.h"
#include "Scripts/UI/UIBehaviour.h"

#include <cstdint>

namespace OrreryEngine::UI
{
struct ILayoutElement : corvid::ReferenceTag
{
};
struct ILayoutController : corvid::ReferenceTag
{
};
struct ILayoutGroup : corvid::ReferenceTag
{
};
struct ILayoutSelfController : corvid::ReferenceTag
{
};
struct ILayoutIgnorer : corvid::ReferenceTag
{
};

struct LayoutElementOperations
{
    void (*calculateLayoutInputHorizontal)(corvid::Object* element);
    void (*calculateLayoutInputVertical)(corvid::Object* element);
    float (*minWidth)(corvid::Object* element);
    float (*preferredWidth)(corvid::Object* element);
    float (*flexibleWidth)(corvid::Object* element);
    float (*minHeight)(corvid::Object* element);
    float (*preferredHeight)(corvid::Object* element);
    float (*flexibleHeight)(corvid::Object* element);
    int32_t (*layoutPriority)(corvid::Object* element);
};
// A controller's two operations and which marker interfaces its class carries.
struct LayoutControllerOperations
{
    void (*setLayoutHorizontal)(corvid::Object* controller);
    void (*setLayoutVertical)(corvid::Object* controller);
    bool group;
    bool selfController;
};
struct LayoutIgnorerOperations
{
    bool (*ignoreLayout)(corvid::Object* ignorer);
};

template <class T> const LayoutElementOperations* LayoutElementOperationsOf()
{
    static const LayoutElementOperations s_Operations = {
        [](corvid::Object* e) { static_cast<T*>(e)->CalculateLayoutInputHorizontal(); },
        [](corvid::Object* e) { static_cast<T*>(e)->CalculateLayoutInputVertical(); },
        [](corvid::Object* e) { return static_cast<T*>(e)->get_minWidth(); },
        [](corvid::Object* e) { return static_cast<T*>(e)->get_preferredWidth(); },
        [](corvid::Object* e) { return static_cast<T*>(e)->get_flexibleWidth(); },
        [](corvid::Object* e) { return static_cast<T*>(e)->get_minHeight(); },
        [](corvid::Object* e) { return static_cast<T*>(e)->get_preferredHeight(); },
        [](corvid::Object* e) { return static_cast<T*>(e)->get_flexibleHeight(); },
        [](corvid::Object* e) { return static_cast<T*>(e)->get_layoutPriority(); }};
    return &s_Operations;
}
template <class T, bool Group, bool SelfController> const LayoutControllerOperations* LayoutControllerOperationsOf()
{
    static const LayoutControllerOperations s_Operations = {
        [](corvid::Object* c) { static_cast<T*>(c)->SetLayoutHorizontal(); },
        [](corvid::Object* c) { static_cast<T*>(c)->SetLayoutVertical(); }, Group, SelfController};
    return &s_Operations;
}
template <class T> const LayoutIgnorerOperations* LayoutIgnorerOperationsOf()
{
    static const LayoutIgnorerOperations s_Operations = {[](corvid::Object* i)
                                                         { return static_cast<T*>(i)->get_ignoreLayout(); }};
    return &s_Operations;
}

namespace LayoutTables
{
void AddElement(const corvid::Class* klass, const LayoutElementOperations* operations);
void AddController(const corvid::Class* klass, const LayoutControllerOperations* operations);
void AddIgnorer(const corvid::Class* klass, const LayoutIgnorerOperations* operations);
// Null for an object (or null) whose class does not implement the interface.
const LayoutElementOperations* Element(corvid::Object* object);
const LayoutControllerOperations* Controller(corvid::Object* object);
const LayoutIgnorerOperations* Ignorer(corvid::Object* object);
} // namespace LayoutTables

// The sizes of one object, overriding (priority 1 by default) what its content asks for.
class LayoutElement : public EventSystems::UIBehaviour
{
public:
    bool m_IgnoreLayout = false;
    float m_MinWidth = -1.0f;
    float m_MinHeight = -1.0f;
    float m_PreferredWidth = -1.0f;
    float m_PreferredHeight = -1.0f;
    float m_FlexibleWidth = -1.0f;
    float m_FlexibleHeight = -1.0f;
    int32_t m_LayoutPriority = 1;

    virtual bool get_ignoreLayout() { return m_IgnoreLayout; }
    virtual void set_ignoreLayout(bool value);
    virtual float get_minWidth() { return m_MinWidth; }
    virtual void set_minWidth(float value);
    virtual float get_minHeight() { return m_MinHeight; }
    virtual void set_minHeight(float value);
    virtual float get_preferredWidth() { return m_PreferredWidth; }
    virtual void set_preferredWidth(float value);
    virtual float get_preferredHeight() { return m_PreferredHeight; }
    virtual void set_preferredHeight(float value);
    virtual float get_flexibleWidth() { return m_FlexibleWidth; }
    virtual void set_flexibleWidth(float value);
    virtual float get_flexibleHeight() { return m_FlexibleHeight; }
    virtual void set_flexibleHeight(float value);
    virtual int32_t get_layoutPriority() { return m_LayoutPriority; }
    virtual void set_layoutPriority(int32_t value);
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override { SetDirty(); }
    void OnBeforeTransformParentChanged() override { SetDirty(); }
    void OnDidApplyAnimationProperties() override { SetDirty(); }

protected:
    void SetDirty();
};

// Which of an element's sizes a query reads.
typedef float (*LayoutElementOperations::*LayoutSelector)(corvid::Object* element);

class LayoutUtility : public corvid::Object
{
public:
    // Axis 0 is horizontal, any other value vertical.
    static float GetMinSize(RectTransform* rect, int32_t axis);
    static float GetPreferredSize(RectTransform* rect, int32_t axis);
    static float GetFlexibleSize(RectTransform* rect, int32_t axis);
    static float GetMinWidth(RectTransform* rect);
    static float GetPreferredWidth(RectTransform* rect);
    static float GetFlexibleWidth(RectTransform* rect);
    static float GetMinHeight(RectTransform* rect);
    static float GetPreferredHeight(RectTransform* rect);
    static float GetFlexibleHeight(RectTransform* rect);
    // 0 for a null or destroyed rectangle; fallback when no active element sets the size.
    static float GetLayoutProperty(RectTransform* rect, LayoutSelector selector, float fallback,
                                   corvid::Object*& source);
    static float GetLayoutProperty(RectTransform* rect, LayoutSelector selector, float fallback);
};

// A request to rebuild the layout below one root; requests are pooled, and
// one root has at most one queued request.
class LayoutRebuilder : public corvid::Object
{
public:
    RectTransform* m_LayoutRoot = nullptr;
    int32_t m_RootHash = 0;

    static ObjectPool* s_RequestPool;
    // Root → its queued request: equal requests are those of the same root object.
    static corvid::Dictionary<RectTransform*, LayoutRebuilder*>* s_Queued;

    static void MarkLayoutForRebuild(RectTransform* rect);
    static void ForceRebuildLayoutImmediate(RectTransform* root);
    static void ReapplyDrivenProperties(RectTransform* driven) { MarkLayoutForRebuild(driven); }

    // ICanvasElement.
    void Rebuild(CanvasUpdate executing);
    Transform* get_transform();
    bool IsDestroyed();
    void LayoutComplete();
    void GraphicUpdateComplete() {}

    void Initialize(RectTransform* root);
    void Clear();
    int32_t GetHashCode() { return m_RootHash; }

    // Drops the behaviours that are not active and enabled, keeping the order of the rest.
    static void StripDisabledBehavioursFromList(corvid::List<Component*>* components);

private:
    static ObjectPool* Pool();
    static bool ValidController(RectTransform* root, corvid::List<Component*>* components);
    static void MarkLayoutRootForRebuild(RectTransform* root);
    static void PerformLayoutCalculation(RectTransform* rect, bool vertical);
    static void PerformLayoutControl(RectTransform* rect, bool vertical);
};

bool RegisterLayout(corvid::Image* image);
} // namespace OrreryEngine::UI
