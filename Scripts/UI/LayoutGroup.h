#pragma once
// Layout groups size and place their rectangle's direct children and report
// their own sizes to their parent. LayoutGroup owns the padding, the child
// alignment, the children that take part and the three size totals per axis;
// HorizontalOrVerticalLayoutGroup lays the children side by side (axis 0) or
// stacked (axis 1) with spacing, per-axis child control and force expand.
//
//   group->set_spacing(10);                                 // marks the layout for the next pass
//   LayoutRebuilder::ForceRebuildLayoutImmediate(rect);     // or lay out now
//
// Child alignment is a text-anchor value 0 (upper left) to 8 (lower right).
// Main thread only.
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/UI/Layout.h"
#include "corvid/Toolkit/Coroutine.h"

namespace OrreryEngine::UI
{
class LayoutGroup : public EventSystems::UIBehaviour
{
public:
    RectOffset* m_Padding = nullptr; // made on first use
    int32_t m_ChildAlignment = 0;
    RectTransform* m_CachedRect = nullptr;
    DrivenRectTransformTracker m_DrivenTracker;
    Vector2 m_MinTotals = Vector2(0, 0);
    Vector2 m_PreferredTotals = Vector2(0, 0);
    Vector2 m_FlexibleTotals = Vector2(0, 0);
    corvid::List<RectTransform*>* m_ChildRects = nullptr; // made on first use

    RectOffset* get_padding();
    void set_padding(RectOffset* value);
    int32_t get_childAlignment() { return m_ChildAlignment; }
    void set_childAlignment(int32_t value);
    RectTransform* get_rectTransform();
    corvid::List<RectTransform*>* get_rectChildren();

    // Collects the children that take part; subclasses then compute their totals.
    virtual void CalculateLayoutInputHorizontal();
    virtual void CalculateLayoutInputVertical() {}
    virtual void SetLayoutHorizontal() {}
    virtual void SetLayoutVertical() {}
    virtual float get_minWidth() { return GetTotalMinSize(0); }
    virtual float get_preferredWidth() { return GetTotalPreferredSize(0); }
    virtual float get_flexibleWidth() { return GetTotalFlexibleSize(0); }
    virtual float get_minHeight() { return GetTotalMinSize(1); }
    virtual float get_preferredHeight() { return GetTotalPreferredSize(1); }
    virtual float get_flexibleHeight() { return GetTotalFlexibleSize(1); }
    virtual int32_t get_layoutPriority() { return 0; }

    float GetTotalMinSize(int32_t axis) { return axis == 0 ? m_MinTotals.x : m_MinTotals.y; }
    float GetTotalPreferredSize(int32_t axis) { return axis == 0 ? m_PreferredTotals.x : m_PreferredTotals.y; }
    float GetTotalFlexibleSize(int32_t axis) { return axis == 0 ? m_FlexibleTotals.x : m_FlexibleTotals.y; }
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis);
    float GetAlignmentOnAxis(int32_t axis);
    // Where a block of that size starts, from the left edge (axis 0) or down from the top (axis 1).
    float GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding);
    // Keeps the child's size on the axis.
    void SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos);
    void SetChildAlongAxisWithSize(RectTransform* rect, int32_t axis, float pos, float size);
    // No parent, or a parent without any layout group component (enabled or not).
    bool get_isRootLayoutGroup();

    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override { SetDirty(); }
    void OnRectTransformDimensionsChange() override;
    virtual void OnTransformChildrenChanged() { SetDirty(); }

    // Deferred to a later frame while the registry runs its layout passes.
    void SetDirty();
    corvid::IEnumerator* DelayedSetDirty(RectTransform* rect);
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup
{
public:
    float m_Spacing = 0.0f;
    bool m_ChildForceExpandWidth = true;
    bool m_ChildForceExpandHeight = true;
    bool m_ChildControlWidth = true;
    bool m_ChildControlHeight = true;

    float get_spacing() { return m_Spacing; }
    void set_spacing(float value);
    bool get_childForceExpandWidth() { return m_ChildForceExpandWidth; }
    void set_childForceExpandWidth(bool value);
    bool get_childForceExpandHeight() { return m_ChildForceExpandHeight; }
    void set_childForceExpandHeight(bool value);
    bool get_childControlWidth() { return m_ChildControlWidth; }
    void set_childControlWidth(bool value);
    bool get_childControlHeight() { return m_ChildControlHeight; }
    void set_childControlHeight(bool value);

    void CalcAlongAxis(int32_t axis, bool isVertical);
    void SetChildrenAlongAxis(int32_t axis, bool isVertical);
    static void GetChildSizes(RectTransform* child, int32_t axis, bool controlSize, bool childForceExpand, float& min,
                              float& preferred, float& flexible);
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup
{
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, false); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup
{
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override { CalcAlongAxis(1, true); }
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

// Equal cells for every child, filled row by row or column by column from one
// corner; free, or with a fixed number of columns or rows.
class GridLayoutGroup : public LayoutGroup
{
public:
    enum Corner : int32_t
    {
        UpperLeft = 0,
        UpperRight = 1,
        LowerLeft = 2,
        LowerRight = 3
    };
    enum Axis : int32_t
    {
        Horizontal = 0, // consecutive children fill a row
        Vertical = 1
    };
    enum Constraint : int32_t
    {
        Flexible = 0,
        FixedColumnCount = 1,
        FixedRowCount = 2
    };

    Corner m_StartCorner = UpperLeft;
    Axis m_StartAxis = Horizontal;
    Vector2 m_CellSize = Vector2(100, 100);
    Vector2 m_Spacing = Vector2(0, 0);
    Constraint m_Constraint = Flexible;
    int32_t m_ConstraintCount = 2;

    Corner get_startCorner() { return m_StartCorner; }
    void set_startCorner(Corner value);
    Axis get_startAxis() { return m_StartAxis; }
    void set_startAxis(Axis value);
    Vector2 get_cellSize() { return m_CellSize; }
    void set_cellSize(Vector2 value);
    Vector2 get_spacing() { return m_Spacing; }
    void set_spacing(Vector2 value);
    Constraint get_constraint() { return m_Constraint; }
    void set_constraint(Constraint value);
    int32_t get_constraintCount() { return m_ConstraintCount; }
    // At least 1.
    void set_constraintCount(int32_t value);

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
    void SetLayoutVertical() override { SetCellsAlongAxis(1); }

private:
    void SetCellsAlongAxis(int32_t axis);
    // How many cells fit along the axis of that length (at least 1); every child when cells have no extent.
    int32_t CellsThatFit(int32_t axis, float length);
};

bool RegisterLayoutGroups(corvid::Image* image);
} // namespace OrreryEngine::UI
