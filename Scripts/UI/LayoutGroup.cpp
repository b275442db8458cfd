/*
 * Arranges the child rects of a UI element in a row, a column or a grid, and registers the group
 * classes with the runtime. The horizontal input pass collects the children that take part and
 * stores the width totals; the placing methods later read that same child list and, for rows and
 * columns, the stored totals. So input has to be calculated before children are placed, and a grid
 * without a constraint needs its final width before its height is calculated. Property changes and
 * enabling go through SetDirty, which asks for a rebuild at once or, while layout is being
 * rebuilt, after a delay.
 */
#include "Scripts/UI/LayoutGroup.h"

#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/SetPropertyUtility.h"
#include "corvid/ClassBuilder.h"

#include <cstdint>

namespace OrreryEngine::UI
{
namespace layout_group_detail
{
// Asks the engine's own bool conversion instead of testing the pointer, so the engine decides
// whether a non-null pointer still counts as an object.
bool Present(OrreryEngine::Object* object)
{
    return OrreryEngine::Object::op_Implicit(object);
}
// Axis 0 selects x and any other value selects y; the layout code passes just 0 for width and 1
// for height.
float AxisOf(const Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}
void SetAxis(Vector2& v, int32_t axis, float value)
{
    (axis == 0 ? v.x : v.y) = value;
}
// The runtime class is checked before the static_cast, which does no check itself. A null or a
// plain Transform gives nullptr, so the caller has to test the result.
RectTransform* AsRectTransform(Transform* transform)
{
    return transform &&
                   corvid_class_is_subclass_of(const_cast<corvid::Class*>(transform->klass),
                                               const_cast<corvid::Class*>(corvid::ClassOf<RectTransform>::Get()), 0)
               ? static_cast<RectTransform*>(transform)
               : nullptr;
}
// Whether any component of the object implements the interface the table knows it by.
template <class Test> bool AnyComponent(Component* on, Test test)
{
    // The list is borrowed from a shared pool and handed back below, so neither it nor a reference
    // into it may be kept after the return.
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    on->GetComponents(TypeOf<Component>(), components);
    bool found = false;
    // Stops at the first match, so a test with side effects may not see the remaining components.
    for (int32_t i = 0; i < components->Count() && !found; ++i)
        found = test((*components)[i]);
    ListPool<Component*>::Release(components);
    return found;
}
} // namespace layout_group_detail

using namespace layout_group_detail;

// Creates the offsets on first use, so the layout methods can read the result without a null
// check.
RectOffset* LayoutGroup::get_padding()
{
    if (!m_Padding)
        m_Padding = RectOffset::New();
    return m_Padding;
}
void LayoutGroup::set_padding(RectOffset* value)
{
    // Passing the same RectOffset again after editing its values counts as no change and triggers
    // no rebuild.
    if (SetPropertyUtility::SetClass(m_Padding, value)) // offsets compare by identity
        SetDirty();
}
void LayoutGroup::set_childAlignment(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_ChildAlignment, value))
        SetDirty();
}

// Looks the component up again whenever the cached one no longer counts as present, not just when
// the field is null.
RectTransform* LayoutGroup::get_rectTransform()
{
    if (!Present(m_CachedRect))
        m_CachedRect = GetComponentOfType<RectTransform>();
    return m_CachedRect;
}
// Hands out the live list, not a copy: the input pass refills it in place and the placing methods
// walk the same object.
corvid::List<RectTransform*>* LayoutGroup::get_rectChildren()
{
    if (!m_ChildRects)
        m_ChildRects = corvid::List<RectTransform*>::New();
    return m_ChildRects;
}

// Rebuilds the list of children to lay out. Derived groups call this before they measure anything,
// because their measuring and placing loops read the list and never look at the hierarchy
// themselves.
void LayoutGroup::CalculateLayoutInputHorizontal()
{
    corvid::List<RectTransform*>* children = get_rectChildren();
    children->Clear();
    RectTransform* rect = get_rectTransform();
    for (int32_t i = 0; i < rect->get_childCount(); ++i)
    {
        RectTransform* child = AsRectTransform(rect->GetChild(i));
        // The presence test comes first because AsRectTransform returns nullptr for a child
        // without a RectTransform. Inactive children take up no room.
        if (!Present(child) || !child->get_gameObject()->get_activeInHierarchy())
            continue;
        // Left out only when it has ignorers and every one of them (enabled or not) says so.
        bool hasIgnorer = false;
        // The test is true for an ignorer that does not want to be ignored, so kept ends up true
        // when no component asked for the child to be laid out. The early stop does no harm:
        // hasIgnorer is set before the test can return true.
        const bool kept = !AnyComponent(child,
                                        [&](Component* c)
                                        {
                                            const LayoutIgnorerOperations* ignorer = LayoutTables::Ignorer(c);
                                            if (!ignorer)
                                                return false;
                                            hasIgnorer = true;
                                            return !ignorer->ignoreLayout(c);
                                        });
        // With no ignorers the child is added. With two, one answering true and one false,
        // AnyComponent finds the second, kept is false and the child is added as well; if both
        // answer true it is left out.
        if (!hasIgnorer || !kept)
            children->Add(child);
    }
    // Drops the records of the children driven so far; the placing methods add them again for the
    // children now in the list, so one that has left the group does not stay marked as driven.
    m_DrivenTracker.Clear();
}

// Stores the totals for one axis and leaves the other untouched. SetChildrenAlongAxis later relies
// on them, with padding already included in min and preferred.
void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
{
    SetAxis(m_MinTotals, axis, totalMin);
    SetAxis(m_PreferredTotals, axis, totalPreferred);
    SetAxis(m_FlexibleTotals, axis, totalFlexible);
}

// Reads the alignment as a cell of a 3 by 3 grid, numbered row by row, and returns 0, 0.5 or 1.
// Value 5 gives 5 % 3 = 2, so 1.0 across, and 5 / 3 = 1, so 0.5 down.
float LayoutGroup::GetAlignmentOnAxis(int32_t axis)
{
    const int32_t alignment = m_ChildAlignment;
    return axis == 0 ? float(alignment % 3) * 0.5f : float(alignment / 3) * 0.5f;
}

// Returns where content should begin, measured from the left or top edge. The required space must
// be passed without padding, which is added here. With a width of 200, padding 10 left and 20
// right, content of 100 and alignment 0.5, the surplus is 70 and the result 10 + 35 = 45.
float LayoutGroup::GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding)
{
    RectOffset* padding = get_padding();
    const float requiredSpace =
        requiredSpaceWithoutPadding + float(axis == 0 ? padding->get_horizontal() : padding->get_vertical());
    const float available = AxisOf(get_rectTransform()->get_rect().get_size(), axis);
    // Goes negative when the content does not fit. Alignment 0 then keeps the start at the
    // padding, while 0.5 or 1 moves it back towards or past the edge.
    const float surplus = available - requiredSpace;
    return float(axis == 0 ? padding->get_left() : padding->get_top()) + surplus * GetAlignmentOnAxis(axis);
}

// Positions a child without changing its size. The engine call wants a size as well, so the
// current sizeDelta is passed back in.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos)
{
    if (!Present(rect))
        return;
    // The child is recorded as driven before it is moved. This mask leaves out the bit 0x1000 or
    // 0x2000 that the variant with a size adds, because the size is not taken over here.
    m_DrivenTracker.Add(this, rect, DrivenTransformProperties(axis == 0 ? 0x0F02 : 0x0F04));
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? 0 : 2, pos, AxisOf(rect->get_sizeDelta(), axis));
}

// Positions and resizes a child on one axis. The mask has to match what is written: it differs by
// axis, so a call for one axis does not claim the size on the other.
void LayoutGroup::SetChildAlongAxisWithSize(RectTransform* rect, int32_t axis, float pos, float size)
{
    if (!Present(rect))
        return;
    m_DrivenTracker.Add(this, rect, DrivenTransformProperties(axis == 0 ? 0x1F02 : 0x2F04));
    rect->SetInsetAndSizeFromParentEdge(axis == 0 ? 0 : 2, pos, size);
}

// Tells whether no group sits directly above this one. Just the immediate parent is examined, and
// its components are not tested for being enabled.
bool LayoutGroup::get_isRootLayoutGroup()
{
    Transform* parent = get_transform()->get_parent();
    if (!Present(parent))
        return true;
    return !AnyComponent(parent,
                         [](Component* c)
                         {
                             // A controller that is not a group does not count, so an element
                             // whose parent merely sizes itself is still a root.
                             const LayoutControllerOperations* controller = LayoutTables::Controller(c);
                             return controller && controller->group;
                         });
}

void LayoutGroup::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}
void LayoutGroup::OnDisable()
{
    // Releases the children before asking for the rebuild. The rebuild is requested directly
    // because SetDirty returns without doing anything when IsActive is false.
    m_DrivenTracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    UIBehaviour::OnDisable();
}
void LayoutGroup::OnRectTransformDimensionsChange()
{
    UIBehaviour::OnRectTransformDimensionsChange();
    // A nested group does not react to its own size change, since the group above it may be what
    // changed that size; reacting would ask for another rebuild each time.
    if (get_isRootLayoutGroup())
        SetDirty();
}

// Single entry point for changes that affect layout. An inactive group drops the request, and
// OnEnable makes a new one when it comes back.
void LayoutGroup::SetDirty()
{
    if (!IsActive())
        return;
    // Marking in the middle of a rebuild would change the work being processed, so that case goes
    // through the coroutine instead.
    if (!CanvasUpdateRegistry::IsRebuildingLayout())
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    else
        StartCoroutine(DelayedSetDirty(get_rectTransform()));
}

corvid::IEnumerator* LayoutGroup::DelayedSetDirty(RectTransform* rect)
{
    // Yields once before marking, which moves the request out of the running rebuild. After
    // resuming, the rect is marked without checking again whether the group is active.
    co_yield nullptr;
    LayoutRebuilder::MarkLayoutForRebuild(rect);
}

// HorizontalOrVerticalLayoutGroup.
#define ORRERY_GROUP_SETTER(Type, name, field)                                                                         \
    void HorizontalOrVerticalLayoutGroup::set_##name(Type value)                                                       \
    {                                                                                                                  \
        if (SetPropertyUtility::SetStruct(field, value))                                                               \
            SetDirty();                                                                                                \
    }
// Each line expands to a setter that stores the value and requests a rebuild only if it differs
// from the old one. The field has to be of the type given first.
ORRERY_GROUP_SETTER(float, spacing, m_Spacing)
ORRERY_GROUP_SETTER(bool, childForceExpandWidth, m_ChildForceExpandWidth)
ORRERY_GROUP_SETTER(bool, childForceExpandHeight, m_ChildForceExpandHeight)
ORRERY_GROUP_SETTER(bool, childControlWidth, m_ChildControlWidth)
ORRERY_GROUP_SETTER(bool, childControlHeight, m_ChildControlHeight)
#undef ORRERY_GROUP_SETTER

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int32_t axis, bool controlSize,
                                                    bool childForceExpand, float& min, float& preferred,
                                                    float& flexible)
{
    // A child whose size is not controlled reports its present size as both min and preferred, so
    // later interpolation between the two leaves it unchanged. All three outputs are set on either
    // branch.
    if (!controlSize)
    {
        min = AxisOf(child->get_sizeDelta(), axis);
        preferred = min;
        flexible = 0.0f;
    }
    else
    {
        min = LayoutUtility::GetMinSize(child, axis);
        preferred = LayoutUtility::GetPreferredSize(child, axis);
        flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Raises the weight to at least 1, so a child with 0 shares spare room and one with 3 keeps 3.
    // This applies to uncontrolled children too: their slot grows although their own size does
    // not.
    if (childForceExpand)
        flexible = Mathf::Max(flexible, 1.0f);
}

// Adds up what the children need on one axis. Example for a row with total padding 10, spacing 5
// and child minimums 30 and 50: the width is 10 + 35 + 55 - 5 = 95. If those were minimum heights,
// the same row would need 10 + 50 = 60.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int32_t axis, bool isVertical)
{
    RectOffset* padding = get_padding();
    const float combinedPadding = float(axis == 0 ? padding->get_horizontal() : padding->get_vertical());
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool childForceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0.0f;
    // True when the axis runs across the stacking direction: width for a column, height for a row.
    // Sizes are then combined by maximum instead of by sum.
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    corvid::List<RectTransform*>* children = get_rectChildren();
    for (int32_t i = 0; i < children->Count(); ++i)
    {
        float min, preferred, flexible;
        GetChildSizes((*children)[i], axis, controlSize, childForceExpand, min, preferred, flexible);
        if (alongOtherAxis)
        {
            // Padding is added to each child before comparing, because the running total already
            // contains it.
            totalMin = Mathf::Max(min + combinedPadding, totalMin);
            totalPreferred = Mathf::Max(preferred + combinedPadding, totalPreferred);
            totalFlexible = Mathf::Max(flexible, totalFlexible);
        }
        else
        {
            totalMin += min + m_Spacing;
            totalPreferred += preferred + m_Spacing;
            totalFlexible += flexible;
        }
    }
    // The loop added a gap after every child, and n children have n - 1 gaps. An empty group added
    // none, so nothing may be taken off.
    if (!alongOtherAxis && children->Count() > 0)
    {
        totalMin -= m_Spacing;
        totalPreferred -= m_Spacing;
    }
    // A child may report a preferred size below its minimum. Keeping the total at or above the
    // minimum total makes the range used for interpolation non-negative.
    totalPreferred = Mathf::Max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Places the children on one axis from the totals stored by CalcAlongAxis, which must have run for
// this axis with the same isVertical and the same child list.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int32_t axis, bool isVertical)
{
    RectOffset* padding = get_padding();
    const float size = AxisOf(get_rectTransform()->get_rect().get_size(), axis);
    const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
    const bool childForceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
    const float alignmentOnAxis = GetAlignmentOnAxis(axis);
    const float combinedPadding = float(axis == 0 ? padding->get_horizontal() : padding->get_vertical());
    const bool alongOtherAxis = isVertical ^ (axis == 1);
    corvid::List<RectTransform*>* children = get_rectChildren();
    // Across the stacking direction each child is sized and aligned on its own, without regard to
    // its siblings.
    if (alongOtherAxis)
    {
        const float innerSize = size - combinedPadding;
        for (int32_t i = 0; i < children->Count(); ++i)
        {
            RectTransform* child = (*children)[i];
            float min, preferred, flexible;
            GetChildSizes(child, axis, controlSize, childForceExpand, min, preferred, flexible);
            // With size 100, padding 20, min 30 and preferred 50, a child without flexible weight
            // gets 50 and one with weight gets the inner 80. A minimum of 90 wins over the inner
            // size, so that child overflows.
            const float requiredSpace = Mathf::Clamp(innerSize, min, flexible > 0.0f ? size : preferred);
            const float startOffset = GetStartOffset(axis, requiredSpace);
            // A controlled child fills its slot. An uncontrolled one keeps its size and is aligned
            // inside the slot: 40 wide in a slot of 80 with alignment 0.5 moves by 20.
            if (controlSize)
                SetChildAlongAxisWithSize(child, axis, startOffset, requiredSpace);
            else
                SetChildAlongAxis(child, axis,
                                  startOffset +
                                      (requiredSpace - AxisOf(child->get_sizeDelta(), axis)) * alignmentOnAxis);
        }
        // The rest handles the stacking direction, where the children share the space and follow
        // one another.
        return;
    }
    float pos = float(axis == 0 ? padding->get_left() : padding->get_top());
    // Alignment of the whole block matters just when room is left and no child can absorb it;
    // otherwise the block starts at the padding. The padding is subtracted because GetStartOffset
    // adds it again.
    if (GetTotalFlexibleSize(axis) == 0.0f && GetTotalPreferredSize(axis) < size)
        pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - combinedPadding);
    // Says how far all children move from min towards preferred. With totals of 60 and 100 and a
    // size of 80 it is 0.5; it is clamped, so below 60 the children stay at min and overflow.
    // Equal totals skip the division by zero and leave it at 0.
    float minMaxLerp = 0.0f;
    if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
        minMaxLerp =
            Mathf::Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
    // Room beyond the preferred total, per unit of flexible weight. Size 200, preferred 140 and
    // total weight 3 give 20, so a child with weight 2 grows by 40. It stays 0 when there is no
    // spare room or no weight to divide by.
    float itemFlexibleMultiplier = 0.0f;
    if (size > GetTotalPreferredSize(axis) && GetTotalFlexibleSize(axis) > 0.0f)
        itemFlexibleMultiplier = (size - GetTotalPreferredSize(axis)) / GetTotalFlexibleSize(axis);
    for (int32_t i = 0; i < children->Count(); ++i)
    {
        RectTransform* child = (*children)[i];
        float min, preferred, flexible;
        // Measured with the same flags as in CalcAlongAxis; the shares fit the available size
        // because the stored totals were built from the same values.
        GetChildSizes(child, axis, controlSize, childForceExpand, min, preferred, flexible);
        float childSize = Mathf::Lerp(min, preferred, minMaxLerp);
        childSize += flexible * itemFlexibleMultiplier;
        if (controlSize)
            SetChildAlongAxisWithSize(child, axis, pos, childSize);
        else
            SetChildAlongAxis(child, axis, pos + (childSize - AxisOf(child->get_sizeDelta(), axis)) * alignmentOnAxis);
        // Advances by the slot, not by the child's real size, so an uncontrolled child smaller
        // than its slot leaves the rest of it empty.
        pos += childSize + m_Spacing;
    }
}

// The base call has to come first because it fills the child list that CalcAlongAxis sums up. For
// a row, width is the stacking direction, so child widths are added.
void HorizontalLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
// Same order as for the row, but with isVertical set: width now runs across the stack, so the
// widest child decides.
void VerticalLayoutGroup::CalculateLayoutInputHorizontal()
{
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}

// GridLayoutGroup.
void GridLayoutGroup::set_startCorner(Corner value)
{
    if (SetPropertyUtility::SetStruct(m_StartCorner, value))
        SetDirty();
}
void GridLayoutGroup::set_startAxis(Axis value)
{
    if (SetPropertyUtility::SetStruct(m_StartAxis, value))
        SetDirty();
}
void GridLayoutGroup::set_cellSize(Vector2 value)
{
    // The single | is deliberate: both sides have to run so that both components are stored. With
    // || a change in x would skip the assignment of y.
    if (SetPropertyUtility::SetStruct(m_CellSize.x, value.x) | SetPropertyUtility::SetStruct(m_CellSize.y, value.y))
        SetDirty();
}
void GridLayoutGroup::set_spacing(Vector2 value)
{
    if (SetPropertyUtility::SetStruct(m_Spacing.x, value.x) | SetPropertyUtility::SetStruct(m_Spacing.y, value.y))
        SetDirty();
}
void GridLayoutGroup::set_constraint(Constraint value)
{
    if (SetPropertyUtility::SetStruct(m_Constraint, value))
        SetDirty();
}
void GridLayoutGroup::set_constraintCount(int32_t value)
{
    // Values below 1 are stored as 1, because the count is used as a divisor in LinesFor. Setting
    // 0 when it is already 1 therefore requests no rebuild.
    if (SetPropertyUtility::SetStruct(m_ConstraintCount, value < 1 ? 1 : value))
        SetDirty();
}

namespace layout_group_detail
{
// The other count when one is fixed: an exact multiple gives no extra line.
int32_t LinesFor(int32_t children, int32_t fixed)
{
    // For 7 children and 3 per line, 2.333 - 0.001 rounds up to 3; for 6 it is 1.999, which gives
    // 2. The small subtraction absorbs float error just above a whole number. No children give 0
    // lines.
    return Mathf::CeilToInt(float(children) / float(fixed) - 0.001f);
}
} // namespace layout_group_detail

// Counts how many cells fit into a length that still includes padding. The result is at least 1,
// so callers can divide by it even when not a single cell fits.
int32_t GridLayoutGroup::CellsThatFit(int32_t axis, float length)
{
    const float step = AxisOf(m_CellSize, axis) + AxisOf(m_Spacing, axis);
    const int32_t children = get_rectChildren()->Count();
    // A step of zero or less would make the division meaningless, so all children are taken to fit
    // on one line. Written as a negation so that NaN ends up here too.
    if (!(step > 0.0f))
        return children > 1 ? children : 1;
    RectOffset* padding = get_padding();
    const float pad = float(axis == 0 ? padding->get_horizontal() : padding->get_vertical());
    // One spacing is added because n cells have just n - 1 gaps. Length 340, padding 20, cell 100
    // and spacing 10 give 330 / 110 = 3. The 0.001 keeps an exact fit from being rounded down to
    // 2.
    const int32_t fit = Mathf::FloorToInt((length - pad + AxisOf(m_Spacing, axis) + 0.001f) / step);
    return fit > 1 ? fit : 1;
}

void GridLayoutGroup::CalculateLayoutInputHorizontal()
{
    // Refills the child list first; the count below and the vertical input pass both depend on it.
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int32_t children = get_rectChildren()->Count();
    int32_t minColumns, preferredColumns;
    if (m_Constraint == FixedColumnCount)
        minColumns = preferredColumns = m_ConstraintCount;
    else if (m_Constraint == FixedRowCount)
        minColumns = preferredColumns = LinesFor(children, m_ConstraintCount);
    else
    {
        // Without a constraint the grid can shrink to one column and prefers a roughly square
        // shape: 10 children have a root of about 3.16, so 4 columns.
        minColumns = 1;
        preferredColumns = Mathf::CeilToInt(Mathf::Sqrt(float(children)));
    }
    const float step = m_CellSize.x + m_Spacing.x;
    const float pad = float(get_padding()->get_horizontal());
    // Each column brings a spacing and the last one is taken off again: 3 columns of 100 with
    // spacing 10 and padding 20 give 20 + 330 - 10 = 340.
    SetLayoutInputForAxis(pad + step * float(minColumns) - m_Spacing.x,
                          pad + step * float(preferredColumns) - m_Spacing.x, -1.0f, 0);
}

// Uses the children collected by the horizontal pass. Without a constraint the row count comes
// from the rect's current width, so that width has to be final: 7 children at 3 per row need 3
// rows.
void GridLayoutGroup::CalculateLayoutInputVertical()
{
    const int32_t children = get_rectChildren()->Count();
    int32_t rows;
    if (m_Constraint == FixedColumnCount)
        rows = LinesFor(children, m_ConstraintCount);
    else if (m_Constraint == FixedRowCount)
        rows = m_ConstraintCount;
    else
        rows = Mathf::CeilToInt(float(children) / float(CellsThatFit(0, get_rectTransform()->get_rect().width)));
    const float height =
        float(get_padding()->get_vertical()) + (m_CellSize.y + m_Spacing.y) * float(rows) - m_Spacing.y;
    // Minimum and preferred height are the same, because the number of rows is already settled at
    // this point.
    SetLayoutInputForAxis(height, height, -1.0f, 1);
}

// Does all positioning in the call for axis 1, where width and height are both known; the number
// of cells per line may depend on either.
void GridLayoutGroup::SetCellsAlongAxis(int32_t axis)
{
    corvid::List<RectTransform*>* children = get_rectChildren();
    const int32_t count = children->Count();
    if (axis == 0)
    {
        // Only prepares the cells: the positions follow in the vertical pass.
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = (*children)[i];
            // This mask combines the bits that SetChildAlongAxisWithSize uses for the two axes, as
            // the cell's full size is written here in one go.
            m_DrivenTracker.Add(this, child, DrivenTransformProperties(0x3F06));
            child->set_anchorMin(Vector2(0, 1));
            child->set_anchorMax(Vector2(0, 1));
            child->set_sizeDelta(m_CellSize);
        }
        return;
    }
    const Rect rect = get_rectTransform()->get_rect();
    // The maximum means no limit and stays in place when the step on an axis is not positive. The
    // clamps below bring it down to what the children need.
    int32_t columns = INT32_MAX, rows = INT32_MAX;
    if (m_Constraint == FixedColumnCount)
    {
        columns = m_ConstraintCount;
        rows = LinesFor(count, columns);
    }
    else if (m_Constraint == FixedRowCount)
    {
        rows = m_ConstraintCount;
        columns = LinesFor(count, rows);
    }
    else
    {
        if (m_CellSize.x + m_Spacing.x > 0.0f)
            columns = CellsThatFit(0, rect.width);
        if (m_CellSize.y + m_Spacing.y > 0.0f)
            rows = CellsThatFit(1, rect.height);
    }
    // The low bound is tested first. With no children the high bound is 0, below the low one, and
    // the result may be 0; the placing loop then does not run.
    const auto clamp = [](int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); };
    const bool rowMajor = m_StartAxis == Horizontal;
    // At least 1: the child index is divided by it.
    int32_t cellsPerLine = rowMajor ? columns : rows;
    cellsPerLine = cellsPerLine < 1 ? 1 : cellsPerLine;
    // Five children with 3 per line take 2 lines. Filling row by row, the columns are then limited
    // to the 5 children and the rows to those 2 lines; filling column by column swaps the two
    // limits.
    const int32_t lines = Mathf::CeilToInt(float(count) / float(cellsPerLine));
    const int32_t actualColumns = rowMajor ? clamp(columns, 1, count) : clamp(columns, 1, lines);
    const int32_t actualRows = rowMajor ? clamp(rows, 1, lines) : clamp(rows, 1, count);
    // Size of the block of cells without padding, as GetStartOffset expects it.
    const Vector2 required(float(actualColumns) * m_CellSize.x + float(actualColumns - 1) * m_Spacing.x,
                           float(actualRows) * m_CellSize.y + float(actualRows - 1) * m_Spacing.y);
    const Vector2 start(GetStartOffset(0, required.x), GetStartOffset(1, required.y));
    // Splits the corner into two flips: the remainder mirrors columns and the quotient mirrors
    // rows, so value 3 mirrors both. This depends on the numeric order of the enum.
    const int32_t cornerX = int32_t(m_StartCorner) % 2;
    const int32_t cornerY = int32_t(m_StartCorner) / 2;
    for (int32_t i = 0; i < count; ++i)
    {
        // Filling by rows with 3 per line, child 3 gets column 0 and row 1. With the columns
        // mirrored in a 3 column grid it moves to 3 - 1 - 0 = column 2.
        int32_t column = rowMajor ? i % cellsPerLine : i / cellsPerLine;
        int32_t row = rowMajor ? i / cellsPerLine : i % cellsPerLine;
        if (cornerX == 1)
            column = actualColumns - 1 - column;
        if (cornerY == 1)
            row = actualRows - 1 - row;
        RectTransform* child = (*children)[i];
        // Both axes are set here, and the cell size is written again together with the position.
        SetChildAlongAxisWithSize(child, 0, start.x + (m_CellSize.x + m_Spacing.x) * float(column), m_CellSize.x);
        SetChildAlongAxisWithSize(child, 1, start.y + (m_CellSize.y + m_Spacing.y) * float(row), m_CellSize.y);
    }
}

bool RegisterLayoutGroups(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    const Class* serialized = ClassOf<SerializeField>::Get();
    // The strings are the names the runtime knows, and several differ from the C++ members, such
    // as m_Rect for m_CachedRect. Renaming a member does not require changing its string. Two C++
    // methods share the name SetChildAlongAxis, as overloads. Each FieldAttribute belongs to the
    // Field before it.
    bool ok =
        CORVID_CLASS(image, LayoutGroup, ns, "LayoutGroup")
            .Parent<EventSystems::UIBehaviour>()
            .Abstract()
            .Implements(ClassOf<ILayoutElement>::Get())
            .Implements(ClassOf<ILayoutGroup>::Get())
            .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
            .Attribute(ClassOf<ExecuteInEditMode>::Get())
            .Field("m_Padding", &LayoutGroup::m_Padding, kFieldFamily)
            .FieldAttribute(serialized)
            .Field("m_ChildAlignment", &LayoutGroup::m_ChildAlignment, kFieldFamily)
            .FieldAttribute(serialized)
            .FieldAttribute(ClassOf<FormerlySerializedAsAttribute>::Get(), 0, nullptr, "m_Alignment")
            .Field("m_Rect", &LayoutGroup::m_CachedRect, kFieldPrivate)
            .Field("m_Tracker", &LayoutGroup::m_DrivenTracker, kFieldFamily)
            .Field("m_TotalMinSize", &LayoutGroup::m_MinTotals, kFieldPrivate)
            .Field("m_TotalPreferredSize", &LayoutGroup::m_PreferredTotals, kFieldPrivate)
            .Field("m_TotalFlexibleSize", &LayoutGroup::m_FlexibleTotals, kFieldPrivate)
            .Field("m_RectChildren", &LayoutGroup::m_ChildRects, kFieldPrivate)
            .Method<&LayoutGroup::get_padding>("get_padding")
            .Method<&LayoutGroup::set_padding>("set_padding")
            .Method<&LayoutGroup::get_childAlignment>("get_childAlignment")
            .Method<&LayoutGroup::set_childAlignment>("set_childAlignment")
            .Method<&LayoutGroup::get_rectTransform>("get_rectTransform")
            .Method<&LayoutGroup::get_rectChildren>("get_rectChildren")
            .Method<&LayoutGroup::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal", kMethodVirtual)
            .Method<&LayoutGroup::CalculateLayoutInputVertical>("CalculateLayoutInputVertical", kMethodVirtual)
            .Method<&LayoutGroup::SetLayoutHorizontal>("SetLayoutHorizontal", kMethodVirtual)
            .Method<&LayoutGroup::SetLayoutVertical>("SetLayoutVertical", kMethodVirtual)
            .Method<&LayoutGroup::get_minWidth>("get_minWidth", kMethodVirtual)
            .Method<&LayoutGroup::get_preferredWidth>("get_preferredWidth", kMethodVirtual)
            .Method<&LayoutGroup::get_flexibleWidth>("get_flexibleWidth", kMethodVirtual)
            .Method<&LayoutGroup::get_minHeight>("get_minHeight", kMethodVirtual)
            .Method<&LayoutGroup::get_preferredHeight>("get_preferredHeight", kMethodVirtual)
            .Method<&LayoutGroup::get_flexibleHeight>("get_flexibleHeight", kMethodVirtual)
            .Method<&LayoutGroup::get_layoutPriority>("get_layoutPriority", kMethodVirtual)
            .Method<&LayoutGroup::GetTotalMinSize>("GetTotalMinSize")
            .Method<&LayoutGroup::GetTotalPreferredSize>("GetTotalPreferredSize")
            .Method<&LayoutGroup::GetTotalFlexibleSize>("GetTotalFlexibleSize")
            .Method<&LayoutGroup::GetStartOffset>("GetStartOffset")
            .Method<&LayoutGroup::SetChildAlongAxis>("SetChildAlongAxis")
            .Method<&LayoutGroup::SetChildAlongAxisWithSize>("SetChildAlongAxis")
            .Method<&LayoutGroup::get_isRootLayoutGroup>("get_isRootLayoutGroup")
            .Method<&LayoutGroup::OnTransformChildrenChanged>("OnTransformChildrenChanged", kMethodVirtual)
            .Method<&LayoutGroup::SetDirty>("SetDirty")
            .Method<&LayoutGroup::DelayedSetDirty>("DelayedSetDirty")
            .Register() != nullptr;
    // Enters the base class in the tables that AnyComponent's tests consult, once it is
    // registered. The derived groups add no entries of their own here.
    if (ok)
    {
        LayoutTables::AddElement(ClassOf<LayoutGroup>::Get(), LayoutElementOperationsOf<LayoutGroup>());
        LayoutTables::AddController(ClassOf<LayoutGroup>::Get(),
                                    LayoutControllerOperationsOf<LayoutGroup, true, false>());
    }
    // From here on each step runs only if the previous ones succeeded. Parents come before the
    // classes that name them, and that order has to be kept.
    ok = ok &&
         CORVID_CLASS(image, HorizontalOrVerticalLayoutGroup, ns, "HorizontalOrVerticalLayoutGroup")
                 .Parent<LayoutGroup>()
                 .Abstract()
                 .Field("m_Spacing", &HorizontalOrVerticalLayoutGroup::m_Spacing, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_ChildForceExpandWidth", &HorizontalOrVerticalLayoutGroup::m_ChildForceExpandWidth,
                        kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_ChildForceExpandHeight", &HorizontalOrVerticalLayoutGroup::m_ChildForceExpandHeight,
                        kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_ChildControlWidth", &HorizontalOrVerticalLayoutGroup::m_ChildControlWidth, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_ChildControlHeight", &HorizontalOrVerticalLayoutGroup::m_ChildControlHeight, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Method<&HorizontalOrVerticalLayoutGroup::get_spacing>("get_spacing")
                 .Method<&HorizontalOrVerticalLayoutGroup::set_spacing>("set_spacing")
                 .Method<&HorizontalOrVerticalLayoutGroup::get_childForceExpandWidth>("get_childForceExpandWidth")
                 .Method<&HorizontalOrVerticalLayoutGroup::set_childForceExpandWidth>("set_childForceExpandWidth")
                 .Method<&HorizontalOrVerticalLayoutGroup::get_childForceExpandHeight>("get_childForceExpandHeight")
                 .Method<&HorizontalOrVerticalLayoutGroup::set_childForceExpandHeight>("set_childForceExpandHeight")
                 .Method<&HorizontalOrVerticalLayoutGroup::get_childControlWidth>("get_childControlWidth")
                 .Method<&HorizontalOrVerticalLayoutGroup::set_childControlWidth>("set_childControlWidth")
                 .Method<&HorizontalOrVerticalLayoutGroup::get_childControlHeight>("get_childControlHeight")
                 .Method<&HorizontalOrVerticalLayoutGroup::set_childControlHeight>("set_childControlHeight")
                 .Method<&HorizontalOrVerticalLayoutGroup::CalcAlongAxis>("CalcAlongAxis")
                 .Method<&HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis>("SetChildrenAlongAxis")
                 .Register() != nullptr;
    // Only the four virtual layout methods are listed; fields and properties are registered on the
    // parent class.
    ok = ok && CORVID_CLASS(image, HorizontalLayoutGroup, ns, "HorizontalLayoutGroup")
                       .Parent<HorizontalOrVerticalLayoutGroup>()
                       .Method<&HorizontalLayoutGroup::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal",
                                                                                       kMethodVirtual)
                       .Method<&HorizontalLayoutGroup::CalculateLayoutInputVertical>("CalculateLayoutInputVertical",
                                                                                     kMethodVirtual)
                       .Method<&HorizontalLayoutGroup::SetLayoutHorizontal>("SetLayoutHorizontal", kMethodVirtual)
                       .Method<&HorizontalLayoutGroup::SetLayoutVertical>("SetLayoutVertical", kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, VerticalLayoutGroup, ns, "VerticalLayoutGroup")
                       .Parent<HorizontalOrVerticalLayoutGroup>()
                       .Method<&VerticalLayoutGroup::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal",
                                                                                     kMethodVirtual)
                       .Method<&VerticalLayoutGroup::CalculateLayoutInputVertical>("CalculateLayoutInputVertical",
                                                                                   kMethodVirtual)
                       .Method<&VerticalLayoutGroup::SetLayoutHorizontal>("SetLayoutHorizontal", kMethodVirtual)
                       .Method<&VerticalLayoutGroup::SetLayoutVertical>("SetLayoutVertical", kMethodVirtual)
                       .Register() != nullptr;
    // The grid's fields and accessors use these three enums, so they are registered ahead of the
    // grid itself.
    ok = ok && CORVID_CLASS(image, GridLayoutGroup::Corner, ns, "Corner").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, GridLayoutGroup::Axis, ns, "Axis").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, GridLayoutGroup::Constraint, ns, "Constraint").Register() != nullptr;
    ok = ok &&
         CORVID_CLASS(image, GridLayoutGroup, ns, "GridLayoutGroup")
                 .Parent<LayoutGroup>()
                 .Field("m_StartCorner", &GridLayoutGroup::m_StartCorner, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_StartAxis", &GridLayoutGroup::m_StartAxis, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_CellSize", &GridLayoutGroup::m_CellSize, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_Spacing", &GridLayoutGroup::m_Spacing, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_Constraint", &GridLayoutGroup::m_Constraint, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Field("m_ConstraintCount", &GridLayoutGroup::m_ConstraintCount, kFieldFamily)
                 .FieldAttribute(serialized)
                 .Method<&GridLayoutGroup::get_startCorner>("get_startCorner")
                 .Method<&GridLayoutGroup::set_startCorner>("set_startCorner")
                 .Method<&GridLayoutGroup::get_startAxis>("get_startAxis")
                 .Method<&GridLayoutGroup::set_startAxis>("set_startAxis")
                 .Method<&GridLayoutGroup::get_cellSize>("get_cellSize")
                 .Method<&GridLayoutGroup::set_cellSize>("set_cellSize")
                 .Method<&GridLayoutGroup::get_spacing>("get_spacing")
                 .Method<&GridLayoutGroup::set_spacing>("set_spacing")
                 .Method<&GridLayoutGroup::get_constraint>("get_constraint")
                 .Method<&GridLayoutGroup::set_constraint>("set_constraint")
                 .Method<&GridLayoutGroup::get_constraintCount>("get_constraintCount")
                 .Method<&GridLayoutGroup::set_constraintCount>("set_constraintCount")
                 .Method<&GridLayoutGroup::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal",
                                                                           kMethodVirtual)
                 .Method<&GridLayoutGroup::CalculateLayoutInputVertical>("CalculateLayoutInputVertical", kMethodVirtual)
                 .Method<&GridLayoutGroup::SetLayoutHorizontal>("SetLayoutHorizontal", kMethodVirtual)
                 .Method<&GridLayoutGroup::SetLayoutVertical>("SetLayoutVertical", kMethodVirtual)
                 .Register() != nullptr;
    // False means that some class failed and the ones after it were skipped; those registered
    // before it are not undone here.
    return ok;
}
} // namespace OrreryEngine::UI
