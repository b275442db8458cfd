#pragma once
// The transform of UI objects: besides position, rotation and scale it places a rectangle
// relative to its parent's rectangle through two anchors, a pivot, a size delta and an
// anchored position. The local x and y follow from those; a move through the plain
// Transform interface is turned back into an anchored position lazily.
//
//   UI::RectTransform& panel = *static_cast<UI::RectTransform*>(go.QueryTransform());
//   panel.SetAnchorMin(Vector2f(0, 0));               // stretch over the parent
//   panel.SetAnchorMax(Vector2f(1, 1));
//   panel.SetSizeDelta(Vector2f(-20, -20));           // 10 units of margin on each side
//   Rectf r = panel.GetRect();                        // in own space, relative to the pivot
//
//   panel.SetLocalPosition(Vector3f(5, 5, 0));        // plain Transform write...
//   Vector2f a = panel.GetAnchoredPosition();         // ...caught up here, or once per frame
//
// Rectangles are recomputed from the root down; a changed rectangle is announced to its game
// object with "OnRectTransformDimensionsChange", after its children's. Main thread only.
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformDispatchInterface.h"

#include <cstdint>

namespace UI
{
class RectTransform : public Transform
{
    DECLARE_RUNTIME_CLASS(RectTransform, Transform)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The properties another object drives (layout components); nothing here records them.
    typedef uint32_t DrivenProperties;

    // UpdatePosAndRect's result bits.
    enum : int
    {
        kLocalPositionChanged = 1,
        kRectChanged = 2
    };

    // Values within this many units in the last place count as unchanged.
    static constexpr int kMaxUlpsForChange = 10;

    RectTransform(MemLabelId label, ObjectCreationMode mode);
    ~RectTransform() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;
    void ResetReplacement() override;

    // Public operations: each raises s_EnterCounter while it runs and first catches up on
    // moves made through the plain Transform interface.
    Vector2f GetAnchoredPosition();
    void SetAnchoredPosition(const Vector2f& value);
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // Recomputed first when dirty.
    const Rectf& GetRect();
    // World position and rectangle size, kept across re-parenting and cloning.
    void GetWorldSpace(Vector3f& outPosition, Vector2f& outSize);
    void SetWorldSpace(const Vector3f& position, const Vector2f& size, bool sendMessages);

    // The stored fields, as they are.
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    bool IsRectDirty() const { return m_RectDirty; }

    // Without the counter and the catch-up.
    void SetAnchoredPositionWithoutNotification(const Vector2f& value) { m_AnchoredPosition = value; }
    // For animation: a changed z is stored and the transform re-awoken (mode 16).
    void SetLocalPositionZ(float z);
    void SetDrivenByObject(Object*) {}
    void SetDrivenProperties(DrivenProperties) {}
    Object* GetDrivenByObject() const { return nullptr; }
    // Asks the scripts to re-apply driven values; only while the script manager exists.
    void SendReapplyDrivenProperties();

    // Updates.
    static void UpdateIfTransformDispatchIsDirty();
    void UpdateAnchorPositionIfTransformChanged(bool setAnchored);
    static void UpdateRectTransform(RectTransform& transform, bool setAnchored);
    int UpdatePosAndRect();
    // rect null: recompute; otherwise store it. Children follow only a changed rectangle.
    void UpdatePosAndRectRecursive(bool sendMessages, const Rectf* rect);
    static void HandleParentHierarchyChanges(const TransformAccess* accesses, uint32_t count);

    // Computations. The reference corners lie in the parent's rectangle (a father that is not
    // a rect transform gives (0, 0, 0, 0)).
    void CalculateRefMinMax(Vector2f& outMin, Vector2f& outMax);
    Vector2f CalculateLocalPosition2(const Vector2f& refMin, const Vector2f& refMax) const;
    Vector3f CalculateLocalPosition3(const Vector2f& refMin, const Vector2f& refMax) const;
    Rectf CalculateRectInParentSpace(const Vector2f& refMin, const Vector2f& refMax) const;
    static bool CompareVector2fRobust(const Vector2f& a, const Vector2f& b, int maxUlps);

    // Nesting depth of the public operations.
    static int32_t s_EnterCounter;

private:
    // Steps 2 and 3 of the recursive update: children whose rectangle changed, then the
    // message to this game object.
    void UpdateChildrenAndNotify(bool sendMessages);
    void SetVectorField(Vector2f& field, const Vector2f& value);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_AwakePlacement;
    bool m_RectDirty;
};

// The rect transform of the object, or null. The class is confirmed, not only the reported
// type, so a transform that merely reports this type is left alone.
RectTransform* AsRectTransform(Object* object);
} // namespace UI

// The change system that hears plain moves of rect transforms, and the hierarchy-change
// system that recomputes them after re-parenting; -1 until registered.
extern TransformChangeSystemHandle gRectTransformGlobalTChangeSystem;
extern TransformHierarchyChangeSystemHandle gRectTransformParentHierarchyChangeSystem;

// The managed call "SendReapplyDrivenProperties" of "OrreryEngine.RectTransform" goes through
// this function, which the scripting side installs once it can invoke managed methods; with
// none installed (null, the default) nothing is called.
typedef void RectTransformReapplyDrivenPropertiesInvoker(ScriptingObjectPtr wrapper);
void SetRectTransformReapplyDrivenPropertiesInvoker(RectTransformReapplyDrivenPropertiesInvoker* invoker);
