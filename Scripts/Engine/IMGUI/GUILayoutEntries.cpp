/*
 * Computes the sizes and positions of a tree of GUI entries. Each axis takes two passes: CalcWidth
 * or CalcHeight gathers minimum and maximum sizes from the children up, then SetHorizontal or
 * SetVertical hands out space from the parent down. Widths must be finished before heights,
 * because wrapped text measures its height at the width it was given. Groups keep their children's
 * totals between the two passes, and scroll groups let the content be larger than the group
 * itself. A group calls these methods on a child without knowing its kind, which is how one call
 * covers a whole tree.
 */
#include "Scripts/Engine/IMGUI/GUILayoutEntries.h"

#include "Scripts/Engine/Math/MathSupport.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <cstdio>

namespace OrreryEngine
{
namespace layout_detail
{
using math_support::AllocateManaged;

// Does not return, so code after a null check can use the pointer.
[[noreturn]] void RaiseNullReference()
{
    corvid::RaiseException("System", "NullReferenceException", "Object reference not set to an instance of an object");
}

// One axis of an entry: x and width (horizontal) or y and height.
struct LayoutAxis
{
    // Selects the set of fields and methods that the helpers below use, so the group arithmetic is
    // written once for both axes.
    bool horizontal;

    // Min, Max and Stretch return references, so CalcAxis can write a group's own sizes through
    // them as well as read a child's.
    float& Min(GUILayoutEntry* e) const { return horizontal ? e->minWidth : e->minHeight; }
    float& Max(GUILayoutEntry* e) const { return horizontal ? e->maxWidth : e->maxHeight; }
    int32_t& Stretch(GUILayoutEntry* e) const { return horizontal ? e->stretchWidth : e->stretchHeight; }
    int32_t Lead(RectOffset* m) const { return horizontal ? m->get_left() : m->get_top(); }
    int32_t Trail(RectOffset* m) const { return horizontal ? m->get_right() : m->get_bottom(); }
    int32_t Sum(RectOffset* m) const { return horizontal ? m->get_horizontal() : m->get_vertical(); }
    void SetLead(RectOffset* m, int32_t v) const { horizontal ? m->set_left(v) : m->set_top(v); }
    void SetTrail(RectOffset* m, int32_t v) const { horizontal ? m->set_right(v) : m->set_bottom(v); }
    // Goes through the entry's own SetHorizontal or SetVertical, which is how placing a group
    // reaches the children inside it.
    void Place(GUILayoutEntry* e, float position, float extent) const
    {
        horizontal ? e->SetHorizontal(position, extent) : e->SetVertical(position, extent);
    }
};
} // namespace layout_detail

using namespace layout_detail;

GUILayoutOption* GUILayoutOption::New(int32_t type, corvid::Object* value)
{
    GUILayoutOption* option = AllocateManaged<GUILayoutOption>();
    if (option)
        option->Construct(type, value);
    return option;
}
// The boxed class must match exactly: a boxed int is not converted but raises
// InvalidCastException, and so does a null value.
float GUILayoutOption::FloatValue() const
{
    if (!value || value->klass != corvid::ClassOf<float>::Get())
        corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
    return *static_cast<const float*>(corvid::Unbox(value));
}
// The same strict rule for the options held as int, which are the spacing and the two stretch
// counts.
int32_t GUILayoutOption::IntValue() const
{
    if (!value || value->klass != corvid::ClassOf<int32_t>::Get())
        corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
    return *static_cast<const int32_t*>(corvid::Unbox(value));
}

GUILayoutEntry* GUILayoutEntry::New(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight,
                                    GUIStyle* style)
{
    GUILayoutEntry* entry = AllocateManaged<GUILayoutEntry>();
    if (entry)
        entry->Construct(inMinWidth, inMaxWidth, inMinHeight, inMaxHeight, style);
    return entry;
}
GUILayoutEntry* GUILayoutEntry::NewWithOptions(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight,
                                               GUIStyle* style, GUILayoutOptions* options)
{
    GUILayoutEntry* entry = AllocateManaged<GUILayoutEntry>();
    if (entry)
        entry->ConstructWithOptions(inMinWidth, inMaxWidth, inMinHeight, inMaxHeight, style, options);
    return entry;
}
// A null style becomes GUIStyle::get_none() here, whereas ConstructWithOptions raises for it.
void GUILayoutEntry::Construct(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight,
                               GUIStyle* style)
{
    m_Style = GUIStyle::get_none();
    minWidth = inMinWidth;
    maxWidth = inMaxWidth;
    minHeight = inMinHeight;
    maxHeight = inMaxHeight;
    set_style(style ? style : GUIStyle::get_none());
}
// The order matters: sizes, then style, then options. The options compare against the sizes
// already set and may override the stretch counts taken from the style.
void GUILayoutEntry::ConstructWithOptions(float inMinWidth, float inMaxWidth, float inMinHeight, float inMaxHeight,
                                          GUIStyle* style, GUILayoutOptions* options)
{
    m_Style = GUIStyle::get_none();
    minWidth = inMinWidth;
    maxWidth = inMaxWidth;
    minHeight = inMinHeight;
    maxHeight = inMaxHeight;
    m_Style = style;
    ApplyStyleSettings(style);
    ApplyOptions(options);
}
// Compares instances, not contents. Without the null test, an entry with no style would count as a
// space until the space style is created.
bool GUILayoutEntry::IsSpace() const
{
    return GUILayoutStyles::s_SpaceStyle != nullptr && m_Style == GUILayoutStyles::s_SpaceStyle;
}
RectOffset* GUILayoutEntry::get_margin()
{
    if (!m_Style)
        RaiseNullReference();
    return m_Style->get_margin();
}
void GUILayoutEntry::SetHorizontal(float x, float width)
{
    rect.x = x;
    rect.width = width;
}
void GUILayoutEntry::SetVertical(float y, float height)
{
    rect.y = y;
    rect.height = height;
}
// A nonzero fixed size beats the style's stretch flag, so the count on that axis becomes 0;
// otherwise it is 1 for a stretching style.
void GUILayoutEntry::ApplyStyleSettings(GUIStyle* style)
{
    if (!style)
        RaiseNullReference();
    stretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
    stretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}
// Builds the debug line of one entry: style, class, left and right, top and bottom, then minimum
// and maximum per axis, with a + where it stretches. snprintf cuts the text at 255 characters, so
// a long style name shortens the line and cannot overrun the buffer.
std::string GUILayoutEntry::EntryText() const
{
    const std::string styleName = m_Style ? std::string(corvid::ToUTF8(m_Style->get_name()).c_str()) : "NULL";
    char text[256];
    std::snprintf(text, sizeof(text), "%s %s (%g,%g,%g,%g) W: %g-%g%s H: %g-%g%s", styleName.c_str(), klass->name,
                  rect.x, rect.get_xMax(), rect.y, rect.get_yMax(), minWidth, maxWidth, stretchWidth != 0 ? "+" : "",
                  minHeight, maxHeight, stretchHeight != 0 ? "+" : "");
    return std::string(size_t(indent > 0 ? indent : 0), ' ') + text;
}

corvid::String* GUILayoutEntry::ToString()
{
    return corvid::NewString(EntryText().c_str());
}

// `indent` is static and shared by the whole tree. It is raised by 4 while the children print
// themselves, so each level sits 4 spaces deeper. `outer` is taken before the change, which lines
// the closing brace up with the group's own line.
corvid::String* GUILayoutGroup::ToString()
{
    char childHeight[64];
    std::snprintf(childHeight, sizeof(childHeight), " <%g> {\n", m_ChildMinHeight);
    std::string text = EntryText() + childHeight;
    const std::string outer(size_t(indent > 0 ? indent : 0), ' ');
    indent += 4;
    for (int32_t i = 0; i < entries->Count(); ++i)
    {
        GUILayoutEntry* entry = entries->Get(i);
        text += entry ? corvid::ToUTF8(entry->ToString()).c_str() : "";
        text += "\n";
    }
    text += outer + "}";
    indent -= 4;
    return corvid::NewString(text.c_str());
}

// Options apply in array order, so a later one can override an earlier one. A null array is
// ignored, but a null element raises. A fixed or maximum size ends stretching on its axis; a
// minimum does not.
void GUILayoutEntry::ApplyOptions(GUILayoutOptions* options)
{
    if (!options)
        return;
    for (uintptr_t i = 0; i < options->Length(); ++i)
    {
        GUILayoutOption* option = options->Data()[i];
        if (!option)
            RaiseNullReference();
        switch (option->type)
        {
        case GUILayoutOption::fixedWidth:
            minWidth = maxWidth = option->FloatValue();
            stretchWidth = 0;
            break;
        case GUILayoutOption::fixedHeight:
            minHeight = maxHeight = option->FloatValue();
            stretchHeight = 0;
            break;
        case GUILayoutOption::minWidth:
            // Lifts the maximum when needed: a minimum of 200 against a maximum of 120 makes both
            // 200. On a group, whose maximum starts at 0, this also sets a maximum, and CalcAxis
            // then treats the group as capped.
            minWidth = option->FloatValue();
            if (minWidth > maxWidth)
                maxWidth = minWidth;
            break;
        case GUILayoutOption::maxWidth:
            // The new maximum wins over an existing minimum: 80 against a minimum of 120 makes
            // both 80.
            maxWidth = option->FloatValue();
            if (maxWidth < minWidth)
                minWidth = maxWidth;
            stretchWidth = 0;
            break;
        case GUILayoutOption::minHeight:
            minHeight = option->FloatValue();
            if (minHeight > maxHeight)
                maxHeight = minHeight;
            break;
        case GUILayoutOption::maxHeight:
            maxHeight = option->FloatValue();
            if (maxHeight < minHeight)
                minHeight = maxHeight;
            stretchHeight = 0;
            break;
        case GUILayoutOption::stretchWidth:
            // More than a flag: PlaceAlong multiplies the share of extra space by this count, so 2
            // earns twice as much as 1.
            stretchWidth = option->IntValue();
            break;
        case GUILayoutOption::stretchHeight:
            stretchHeight = option->IntValue();
            break;
        default:
            break;
        }
    }
    // A maximum of 0 means not set to CalcAxis and GUIWordWrapSizer, so it stays 0 and is not
    // lifted to the minimum.
    if (maxWidth != 0.0f && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0.0f && maxHeight < minHeight)
        maxHeight = minHeight;
}

GUILayoutGroup* GUILayoutGroup::New()
{
    GUILayoutGroup* group = AllocateManaged<GUILayoutGroup>();
    if (group)
        group->Construct();
    return group;
}
// The margin object must exist before a style is applied, because ApplyStyleSettings writes into
// it. The maxima start at 0, which CalcAxis reads as no cap.
void GUILayoutGroup::Construct()
{
    entries = corvid::List<GUILayoutEntry*>::New();
    m_Margin = RectOffset::New();
    GUILayoutEntry::Construct(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none());
}
// Hands out the recorded entries in order, one per call. With two entries recorded, the third call
// finds m_Cursor at 2 and raises ArgumentException before reading past the list.
GUILayoutEntry* GUILayoutGroup::GetNext()
{
    if (m_Cursor < entries->Count())
        return entries->Get(m_Cursor++);
    const int32_t rawType = Event::get_current() ? Event::get_current()->get_rawType() : -1;
    corvid::RaiseException("System", "ArgumentException",
                           "Getting control %d's position in a group with only %d controls when doing %d\n"
                           "Aborting",
                           m_Cursor, entries->Count(), rawType);
}
// Copies the margin values into the group's own RectOffset. CalcAxis may later overwrite m_Margin
// with the children's margins; if the object were shared, that would change the style itself.
void GUILayoutGroup::ApplyStyleSettings(GUIStyle* style)
{
    GUILayoutEntry::ApplyStyleSettings(style);
    RectOffset* margin = style->get_margin();
    m_Margin->set_left(margin->get_left());
    m_Margin->set_right(margin->get_right());
    m_Margin->set_top(margin->get_top());
    m_Margin->set_bottom(margin->get_bottom());
}
void GUILayoutGroup::ApplyOptions(GUILayoutOptions* options)
{
    if (!options)
        return;
    // Raises on a null element, so the loop below can use each option without a check.
    GUILayoutEntry::ApplyOptions(options);
    for (uintptr_t i = 0; i < options->Length(); ++i)
    {
        GUILayoutOption* option = options->Data()[i];
        switch (option->type)
        {
        case GUILayoutOption::fixedWidth:
        case GUILayoutOption::minWidth:
        case GUILayoutOption::maxWidth:
            m_HeightPadding = true;
            break;
        case GUILayoutOption::fixedHeight:
        case GUILayoutOption::minHeight:
        case GUILayoutOption::maxHeight:
            m_WidthPadding = true;
            break;
        case GUILayoutOption::spacing:
            spacing = float(option->IntValue());
            break;
        default:
            break;
        }
    }
}

void GUILayoutGroup::CalcWidth()
{
    CalcAxis(true);
}
void GUILayoutGroup::CalcHeight()
{
    CalcAxis(false);
}

// Measures the group on one axis. Each child is measured first, so the call runs down the tree and
// the sizes come back up. Along the stacking axis the children's sizes add up; across it the
// largest one counts. The totals stay in the group's fields, where PlaceAlong reads them later.
void GUILayoutGroup::CalcAxis(bool horizontal)
{
    const LayoutAxis axis{horizontal};
    RectOffset* padding = m_Style->get_padding();
    const int32_t count = entries->Count();
    float& childMin = horizontal ? m_ChildMinWidth : m_ChildMinHeight;
    float& childMax = horizontal ? m_ChildMaxWidth : m_ChildMaxHeight;
    int32_t& stretchable = horizontal ? m_StretchableCountX : m_StretchableCountY;
    // An empty group is as large as its padding, 10 for a padding of 4 and 6. This replaces limits
    // set by options and returns before a fixed size is looked at.
    if (count == 0)
    {
        axis.Min(this) = axis.Max(this) = float(axis.Sum(padding));
        return;
    }
    childMin = childMax = 0.0f;
    stretchable = 0;
    int32_t lead = 0;
    int32_t trail = 0;
    // A column measures widths across, a row heights across; the other axis stacks.
    const bool stacking = horizontal ? !isVertical : isVertical;
    if (!stacking)
    {
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* e = entries->Get(i);
            horizontal ? e->CalcWidth() : e->CalcHeight();
            RectOffset* m = e->get_margin();
            // Counted before the space test, so a stretching space still makes the group
            // stretchable.
            stretchable += axis.Stretch(e);
            if (e->IsSpace())
                continue;
            // Keeps the smallest margin found on each side, which is the part that all children
            // other than spaces have in common.
            lead = first ? axis.Lead(m) : Mathf::Min(axis.Lead(m), lead);
            trail = first ? axis.Trail(m) : Mathf::Min(axis.Trail(m), trail);
            first = false;
            // Heights across a row keep the children's margins out of the maxima.
            const float outer = horizontal ? float(axis.Sum(m)) : 0.0f;
            childMin = Mathf::Max(axis.Min(e) + outer, childMin);
            childMax = Mathf::Max(axis.Max(e) + outer, childMax);
        }
        if (horizontal)
        {
            // Takes the common margins off again, since they are accounted for below. A child 100
            // wide with margins of 4 and one 95 wide with margins of 10 need 108 and 115; less 4
            // on each side, the group's content is 107 wide.
            childMin -= float(lead + trail);
            childMax -= float(lead + trail);
        }
    }
    else
    {
        // Trailing margin of the previous child, kept to work out the gap before the next one.
        int32_t last = 0;
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* e = entries->Get(i);
            horizontal ? e->CalcWidth() : e->CalcHeight();
            RectOffset* m = e->get_margin();
            stretchable += axis.Stretch(e);
            if (e->IsSpace())
            {
                // A space adds its bare size without margin or spacing. `last` stays as it was, so
                // the margins on either side of the space still overlap.
                childMin += axis.Min(e);
                childMax += axis.Max(e);
                continue;
            }
            // Neighbouring margins overlap instead of adding up: a trailing 4 next to a leading 10
            // gives a gap of 10.
            const float gap = first ? 0.0f : float(Mathf::Max(last, axis.Lead(m)));
            first = false;
            childMin += axis.Min(e) + spacing + gap;
            childMax += axis.Max(e) + spacing + gap;
            last = axis.Trail(m);
        }
        // The loop added spacing for each child that is not a space, one more than there are gaps
        // between them. Widths of 50 and 30 with margins of 4 and spacing 2 give 52 + 36 - 2 = 86.
        childMin -= spacing;
        childMax -= spacing;
        lead = axis.Lead(entries->Get(0)->get_margin());
        trail = last;
    }
    float padLead = 0.0f;
    float padTrail = 0.0f;
    const bool padded = horizontal ? m_WidthPadding : m_HeightPadding;
    if (m_Style != GUIStyle::get_none() || padded)
    {
        // Padding and the children's outer margins overlap too, and the larger one counts: padding
        // 6 with margin 4 reserves 6.
        padLead = float(Mathf::Max(axis.Lead(padding), lead));
        padTrail = float(Mathf::Max(axis.Trail(padding), trail));
    }
    else
    {
        // The children's outer margins become the group's own.
        axis.SetLead(m_Margin, lead);
        axis.SetTrail(m_Margin, trail);
    }
    float& minSize = axis.Min(this);
    float& maxSize = axis.Max(this);
    int32_t& stretch = axis.Stretch(this);
    // Content can push the minimum above the one set by options, but not below it.
    minSize = Mathf::Max(minSize, childMin + padLead + padTrail);
    // Without a cap the group takes its content's maximum and adds its children's stretch counts
    // to its own, so each stretching child inside earns it another share of the parent's extra
    // space.
    if (maxSize == 0.0f)
    {
        const bool styleStretches = horizontal ? m_Style->get_stretchWidth() : m_Style->get_stretchHeight();
        stretch += stretchable + (styleStretches ? 1 : 0);
        maxSize = childMax + padLead + padTrail;
    }
    else
        stretch = 0; // a capped group never stretches
    // Keeps the maximum from falling below the minimum: a cap of 300 on content that needs 350
    // becomes 350.
    maxSize = Mathf::Max(maxSize, minSize);
    const float fixedSize = horizontal ? m_Style->get_fixedWidth() : m_Style->get_fixedHeight();
    // A fixed size in the style overrides everything computed above, even when the content needs
    // more.
    if (fixedSize != 0.0f)
    {
        minSize = maxSize = fixedSize;
        stretch = 0;
    }
}

// Stores the group's own position and width, then places the children inside. With resetCoords the
// children count from 0, in coordinates local to the group. A column gives each child its full
// width, while a row divides the width among them.
void GUILayoutGroup::SetHorizontal(float x, float width)
{
    GUILayoutEntry::SetHorizontal(x, width);
    if (resetCoords)
        x = 0.0f;
    if (isVertical)
        PlaceAcross(x, width, true);
    else
        PlaceAlong(x, width, true);
}
// The same for heights with the roles swapped: here the column divides and the row gives each
// child the full height. Must run after CalcHeight, whose totals PlaceAlong uses.
void GUILayoutGroup::SetVertical(float y, float height)
{
    GUILayoutEntry::SetVertical(y, height);
    if (entries->Count() == 0)
        return;
    if (resetCoords)
        y = 0.0f;
    if (isVertical)
        PlaceAlong(y, height, false);
    else
        PlaceAcross(y, height, false);
}

// Offers each child the whole extent less its insets, independent of the others. A stretching
// child takes all of it, even beyond its maximum; the others are held between their minimum and
// maximum.
void GUILayoutGroup::PlaceAcross(float position, float extent, bool horizontal)
{
    const LayoutAxis axis{horizontal};
    const int32_t count = entries->Count();
    if (m_Style == GUIStyle::get_none())
    {
        // Widens the area by the group's margins before each child is inset by its own. A group at
        // 0 that is 107 wide with margins of 4 starts at -4 with a span of 115, and a child with
        // margins of 10 lands at 6 with a width of 95.
        const float start = position - float(axis.Lead(m_Margin));
        const float span = extent + float(axis.Sum(m_Margin));
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* e = entries->Get(i);
            RectOffset* m = e->get_margin();
            const float size = span - float(axis.Sum(m));
            axis.Place(e, start + float(axis.Lead(m)),
                       axis.Stretch(e) != 0 ? size : Mathf::Clamp(size, axis.Min(e), axis.Max(e)));
        }
        return;
    }
    RectOffset* padding = m_Style->get_padding();
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* e = entries->Get(i);
        RectOffset* m = e->get_margin();
        // With a style, the inset is the larger of margin and padding, as in CalcAxis: an extent
        // of 100 with padding 6 and margin 4 leaves 88, starting at 6.
        const float lead = float(Mathf::Max(axis.Lead(m), axis.Lead(padding)));
        const float trail = float(Mathf::Max(axis.Trail(m), axis.Trail(padding)));
        const float size = (extent - trail) - lead;
        axis.Place(e, position + lead, axis.Stretch(e) != 0 ? size : Mathf::Clamp(size, axis.Min(e), axis.Max(e)));
    }
}

// Divides the extent among the children in order. Between their total minimum and total maximum
// they all grow by the same fraction of their range; above the maximum the surplus goes to
// stretching children; below the minimum they keep their minimum sizes and run past the extent.
// The totals come from CalcAxis, which must have run for the same axis.
void GUILayoutGroup::PlaceAlong(float position, float extent, bool horizontal)
{
    const LayoutAxis axis{horizontal};
    const int32_t count = entries->Count();
    if (m_Style != GUIStyle::get_none())
    {
        // The larger of padding and outer margin is set aside at each end before the rest is
        // divided.
        RectOffset* padding = m_Style->get_padding();
        int32_t lead = axis.Lead(padding);
        int32_t trail = axis.Trail(padding);
        if (count > 0)
        {
            lead = Mathf::Max(lead, axis.Lead(entries->Get(0)->get_margin()));
            trail = Mathf::Max(trail, axis.Trail(entries->Get(count - 1)->get_margin()));
        }
        position += float(lead);
        extent -= float(trail + lead);
    }
    const float childMin = horizontal ? m_ChildMinWidth : m_ChildMinHeight;
    const float childMax = horizontal ? m_ChildMaxWidth : m_ChildMaxHeight;
    const int32_t stretchable = horizontal ? m_StretchableCountX : m_StretchableCountY;
    const float distributable = extent - spacing * float(count - 1);
    // Equal totals leave nothing to grow and would divide by zero, so scale is 0. Without margins
    // or spacing, two children of 20 to 60 have totals of 40 and 120; an extent of 80 gives a
    // scale of 0.5 and 40 for each.
    const float scale =
        childMin == childMax ? 0.0f : Mathf::Clamp((distributable - childMin) / (childMax - childMin), 0.0f, 1.0f);
    // If the same two children get 160 and one of them has a stretch count of 1, scale is 1 and
    // extra is 40, so they become 60 and 100.
    const float extra =
        distributable > childMax && stretchable >= 1 ? (distributable - childMax) / float(stretchable) : 0.0f;
    int32_t last = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* e = entries->Get(i);
        const float size = Mathf::Lerp(axis.Min(e), axis.Max(e), scale) + extra * float(axis.Stretch(e));
        // A space adds no margin and leaves `last` alone, which matches how CalcAxis summed the
        // sizes.
        if (!e->IsSpace())
        {
            RectOffset* m = e->get_margin();
            if (!first)
                position += float(Mathf::Max(last, axis.Lead(m)));
            first = false;
            last = axis.Trail(m);
        }
        // Placed at whole points; the unrounded position and size carry on.
        axis.Place(e, Mathf::Round(position), Mathf::Round(size));
        position += size + spacing;
    }
}

GUIScrollGroup* GUIScrollGroup::New()
{
    GUIScrollGroup* group = AllocateManaged<GUIScrollGroup>();
    if (group)
        group->Construct();
    return group;
}
// The room a scroll bar takes beside or below the content; a missing style takes none.
float GUIScrollGroup::VerticalBarRoom()
{
    return verticalScrollbar ? verticalScrollbar->get_fixedWidth() + float(verticalScrollbar->get_margin()->get_left())
                             : 0.0f;
}
float GUIScrollGroup::HorizontalBarRoom()
{
    return horizontalScrollbar
               ? horizontalScrollbar->get_fixedHeight() + float(horizontalScrollbar->get_margin()->get_top())
               : 0.0f;
}
// The view may be smaller than its content, so with scrolling allowed its own limits are set aside
// while the content is measured. The result is kept in calcMinWidth and calcMaxWidth for
// SetHorizontal, and the limits are then put back on the view.
void GUIScrollGroup::CalcWidth()
{
    const float keptMin = minWidth, keptMax = maxWidth;
    if (allowHorizontalScroll)
    {
        minWidth = 0.0f;
        maxWidth = 0.0f;
    }
    GUILayoutGroup::CalcWidth();
    calcMinWidth = minWidth;
    calcMaxWidth = maxWidth;
    if (!allowHorizontalScroll)
        return;
    // Without a minimum of its own, the view's minimum is at most 32: content that needs 400 gives
    // 32, content that needs 20 stays at 20.
    if (keptMin != 0.0f)
        minWidth = keptMin;
    else if (calcMinWidth > 32.0f)
        minWidth = 32.0f;
    if (keptMax != 0.0f)
    {
        maxWidth = keptMax;
        stretchWidth = 0;
    }
}
// Decides whether a horizontal bar is needed. Content that does not fit is placed at its own
// minimum width while the view keeps the width it was given: content of 400 in a view of 250 gives
// clientWidth 400 and rect.width 250.
void GUIScrollGroup::SetHorizontal(float x, float width)
{
    const float client = needsVerticalScrollbar ? width - VerticalBarRoom() : width;
    if (allowHorizontalScroll && client < calcMinWidth)
    {
        needsHorizontalScrollbar = true;
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
        GUILayoutGroup::SetHorizontal(x, calcMinWidth);
        // The base call stored the content's width in rect, so the width given by the parent is
        // put back.
        rect.width = width;
        clientWidth = calcMinWidth;
        return;
    }
    needsHorizontalScrollbar = false;
    if (allowHorizontalScroll)
    {
        minWidth = calcMinWidth;
        maxWidth = calcMaxWidth;
    }
    GUILayoutGroup::SetHorizontal(x, client);
    rect.width = width;
    clientWidth = client;
}
// Follows CalcWidth, but must run after SetHorizontal, which has by then decided on the horizontal
// bar.
void GUIScrollGroup::CalcHeight()
{
    const float keptMin = minHeight, keptMax = maxHeight;
    if (allowVerticalScroll)
    {
        minHeight = 0.0f;
        maxHeight = 0.0f;
    }
    GUILayoutGroup::CalcHeight();
    calcMinHeight = minHeight;
    calcMaxHeight = maxHeight;
    // The horizontal bar takes its room from the height, so it is added to what the content needs.
    if (needsHorizontalScrollbar)
    {
        const float room = HorizontalBarRoom();
        calcMinHeight += room;
        calcMaxHeight += room;
    }
    if (!allowVerticalScroll)
        return;
    if (keptMin != 0.0f)
        minHeight = keptMin;
    else if (calcMinHeight > 32.0f)
        minHeight = 32.0f;
    if (keptMax != 0.0f)
    {
        maxHeight = keptMax;
        stretchHeight = 0;
    }
}
// Decides whether a vertical bar is needed. Unlike the horizontal case, this can reach back to the
// other axis, because the bar takes width that has already been handed out.
void GUIScrollGroup::SetVertical(float y, float height)
{
    const float available = needsHorizontalScrollbar ? height - HorizontalBarRoom() : height;
    if (allowVerticalScroll && available < calcMinHeight)
    {
        // Redone only while neither bar is in use. The new width does not go below calcMinWidth,
        // so the narrowing cannot call for a horizontal bar: 300 less 16 for the bar is 284, but
        // with a calcMinWidth of 290 it is 290.
        if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
        {
            // The vertical bar narrows the content: place the widths again beside it.
            clientWidth = Mathf::Max(rect.width - VerticalBarRoom(), calcMinWidth);
            const float keptWidth = rect.width;
            SetHorizontal(rect.x, clientWidth);
            // Wrapped text may be taller at the new width, so calcMinHeight has to be measured
            // again before it is used below.
            CalcHeight();
            rect.width = keptWidth;
            // Set after the placing above, which would take the bar's room a second time.
            needsVerticalScrollbar = true;
        }
        // The content's limits stand in only while the children are placed; the view's own are
        // restored afterwards.
        const float keptMin = minHeight, keptMax = maxHeight;
        minHeight = calcMinHeight;
        maxHeight = calcMaxHeight;
        GUILayoutGroup::SetVertical(y, calcMinHeight);
        minHeight = keptMin;
        maxHeight = keptMax;
        rect.height = height;
        clientHeight = calcMinHeight;
        return;
    }
    if (allowVerticalScroll)
    {
        minHeight = calcMinHeight;
        maxHeight = calcMaxHeight;
    }
    GUILayoutGroup::SetVertical(y, available);
    // The base call stored the height without the bar, so the full height is put back.
    rect.height = height;
    clientHeight = available;
}

GUIWordWrapSizer* GUIWordWrapSizer::New(GUIStyle* style, GUIContent* content, GUILayoutOptions* options)
{
    GUIWordWrapSizer* sizer = AllocateManaged<GUIWordWrapSizer>();
    if (sizer)
        sizer->ConstructSizer(style, content, options);
    return sizer;
}
// Sizes start at 0, which means not measured yet. Heights set by options are remembered
// separately, because CalcHeight overwrites minHeight and maxHeight and must still know which of
// them were given.
void GUIWordWrapSizer::ConstructSizer(GUIStyle* style, GUIContent* content, GUILayoutOptions* options)
{
    GUILayoutEntry::Construct(0.0f, 0.0f, 0.0f, 0.0f, style);
    // Keeps its own copy, because the text is measured later, in CalcWidth and CalcHeight, when
    // the caller's object may hold something else.
    m_Content = AllocateManaged<GUIContent>();
    m_Content->ConstructCopy(content);
    ApplyOptions(options);
    m_ForcedMinHeight = minHeight;
    m_ForcedMaxHeight = maxHeight;
}
// Fills in only the sizes that the options left at 0. GUILayout::Width(150) sets both, so the text
// is not measured for its width at all.
void GUIWordWrapSizer::CalcWidth()
{
    if (minWidth != 0.0f && maxWidth != 0.0f)
        return;
    float measuredMin = 0.0f;
    float measuredMax = 0.0f;
    m_Style->CalcMinMaxWidth(m_Content, measuredMin, measuredMax);
    if (minWidth == 0.0f)
        minWidth = measuredMin;
    if (maxWidth == 0.0f)
        maxWidth = measuredMax;
}
// GUILayout::Height(40) forces both limits, so nothing is measured. Otherwise a single measured
// height serves for each limit that was not forced.
void GUIWordWrapSizer::CalcHeight()
{
    // Runs after the widths were placed: the height of the text at that width.
    if (m_ForcedMinHeight != 0.0f && m_ForcedMaxHeight != 0.0f)
        return;
    const float height = m_Style->CalcHeight(m_Content, rect.width);
    minHeight = m_ForcedMinHeight != 0.0f ? m_ForcedMinHeight : height;
    maxHeight = m_ForcedMaxHeight != 0.0f ? m_ForcedMaxHeight : height;
}

// A class is registered before those that name it as their Parent, so this order must be kept. The
// first failure skips the rest and gives false.
bool RegisterLayoutEntryClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, GUILayoutOption, ns, "GUILayoutOption")
                  .Sealed()
                  .Field("type", &GUILayoutOption::type, kFieldPrivate)
                  .Field("value", &GUILayoutOption::value, kFieldPrivate)
                  .Method<&GUILayoutOption::Construct>(".ctor", kMethodConstructor)
                  .Register() != nullptr;
    // Both constructors are registered as .ctor and are told apart by their parameters.
    ok = ok && CORVID_CLASS(image, GUILayoutEntry, ns, "GUILayoutEntry")
                       .Field("minWidth", &GUILayoutEntry::minWidth)
                       .Field("maxWidth", &GUILayoutEntry::maxWidth)
                       .Field("minHeight", &GUILayoutEntry::minHeight)
                       .Field("maxHeight", &GUILayoutEntry::maxHeight)
                       .Field("rect", &GUILayoutEntry::rect)
                       .Field("stretchWidth", &GUILayoutEntry::stretchWidth)
                       .Field("stretchHeight", &GUILayoutEntry::stretchHeight)
                       .Field("m_Style", &GUILayoutEntry::m_Style, kFieldPrivate)
                       .StaticField("indent", &GUILayoutEntry::indent, kFieldPrivate)
                       .Method<&GUILayoutEntry::Construct>(".ctor", kMethodConstructor)
                       .Method<&GUILayoutEntry::ConstructWithOptions>(".ctor", kMethodConstructor)
                       .Method<&GUILayoutEntry::get_style>("get_style")
                       .Method<&GUILayoutEntry::set_style>("set_style")
                       .Method<&GUILayoutEntry::get_margin>("get_margin", kMethodVirtual)
                       .Method<&GUILayoutEntry::CalcWidth>("CalcWidth", kMethodVirtual)
                       .Method<&GUILayoutEntry::CalcHeight>("CalcHeight", kMethodVirtual)
                       .Method<&GUILayoutEntry::SetHorizontal>("SetHorizontal", kMethodVirtual)
                       .Method<&GUILayoutEntry::SetVertical>("SetVertical", kMethodVirtual)
                       .Method<&GUILayoutEntry::ApplyStyleSettings>("ApplyStyleSettings", kMethodVirtual)
                       .Method<&GUILayoutEntry::ApplyOptions>("ApplyOptions", kMethodVirtual)
                       .Method<&GUILayoutEntry::ToString>("ToString", kMethodVirtual)
                       .Register() != nullptr;
    // The constructor registered here takes no arguments, which is what GUILayoutUtility needs to
    // create a group from its type alone.
    ok = ok && CORVID_CLASS(image, GUILayoutGroup, ns, "GUILayoutGroup")
                       .Parent<GUILayoutEntry>()
                       .Field("entries", &GUILayoutGroup::entries)
                       .Field("isVertical", &GUILayoutGroup::isVertical)
                       .Field("resetCoords", &GUILayoutGroup::resetCoords)
                       .Field("spacing", &GUILayoutGroup::spacing)
                       .Field("isWindow", &GUILayoutGroup::isWindow)
                       .Field("windowID", &GUILayoutGroup::windowID)
                       .Field("m_Cursor", &GUILayoutGroup::m_Cursor, kFieldPrivate)
                       .Field("m_StretchableCountX", &GUILayoutGroup::m_StretchableCountX, kFieldPrivate)
                       .Field("m_StretchableCountY", &GUILayoutGroup::m_StretchableCountY, kFieldPrivate)
                       .Field("m_WidthPadding", &GUILayoutGroup::m_WidthPadding, kFieldPrivate)
                       .Field("m_HeightPadding", &GUILayoutGroup::m_HeightPadding, kFieldPrivate)
                       .Field("m_ChildMinWidth", &GUILayoutGroup::m_ChildMinWidth, kFieldPrivate)
                       .Field("m_ChildMaxWidth", &GUILayoutGroup::m_ChildMaxWidth, kFieldPrivate)
                       .Field("m_ChildMinHeight", &GUILayoutGroup::m_ChildMinHeight, kFieldPrivate)
                       .Field("m_ChildMaxHeight", &GUILayoutGroup::m_ChildMaxHeight, kFieldPrivate)
                       .Field("m_Margin", &GUILayoutGroup::m_Margin, kFieldPrivate)
                       .Constructor<&GUILayoutGroup::Construct>()
                       .Method<&GUILayoutGroup::Add>("Add")
                       .Method<&GUILayoutGroup::GetNext>("GetNext")
                       .Method<&GUILayoutGroup::ResetCursor>("ResetCursor")
                       .Method<&GUILayoutGroup::ToString>("ToString", kMethodVirtual)
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, GUIScrollGroup, ns, "GUIScrollGroup")
                       .Parent<GUILayoutGroup>()
                       .Field("calcMinWidth", &GUIScrollGroup::calcMinWidth)
                       .Field("calcMaxWidth", &GUIScrollGroup::calcMaxWidth)
                       .Field("calcMinHeight", &GUIScrollGroup::calcMinHeight)
                       .Field("calcMaxHeight", &GUIScrollGroup::calcMaxHeight)
                       .Field("clientWidth", &GUIScrollGroup::clientWidth)
                       .Field("clientHeight", &GUIScrollGroup::clientHeight)
                       .Field("allowHorizontalScroll", &GUIScrollGroup::allowHorizontalScroll)
                       .Field("allowVerticalScroll", &GUIScrollGroup::allowVerticalScroll)
                       .Field("needsHorizontalScrollbar", &GUIScrollGroup::needsHorizontalScrollbar)
                       .Field("needsVerticalScrollbar", &GUIScrollGroup::needsVerticalScrollbar)
                       .Field("horizontalScrollbar", &GUIScrollGroup::horizontalScrollbar)
                       .Field("verticalScrollbar", &GUIScrollGroup::verticalScrollbar)
                       .Constructor<&GUIScrollGroup::Construct>()
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, GUIWordWrapSizer, ns, "GUIWordWrapSizer")
                       .Sealed()
                       .Parent<GUILayoutEntry>()
                       .Field("m_Content", &GUIWordWrapSizer::m_Content, kFieldPrivate)
                       .Field("m_ForcedMinHeight", &GUIWordWrapSizer::m_ForcedMinHeight, kFieldPrivate)
                       .Field("m_ForcedMaxHeight", &GUIWordWrapSizer::m_ForcedMaxHeight, kFieldPrivate)
                       .Constructor<&GUIWordWrapSizer::ConstructSizer>()
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine
