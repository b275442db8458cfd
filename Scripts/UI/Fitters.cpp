/*
 * Two components that size their own RectTransform: ContentSizeFitter from the minimum or
 * preferred layout size, AspectRatioFitter from a width-to-height ratio and, in two modes, the
 * parent's size. Their setters call SetDirty only when a value changed, and ContentSizeFitter's
 * SetDirty queues a layout rebuild rather than resizing at once. Before changing the rect, each
 * records the properties it drives in its m_DrivenTracker, which is cleared at the start of a new
 * pass and on disable. RegisterFitters publishes both classes and adds their layout controller
 * operations.
 */
#include "Scripts/UI/Fitters.h"

#include "Scripts/UI/SetPropertyUtility.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine::UI
{
namespace fitters_detail
{
bool Live(OrreryEngine::Object* object)
{
    return OrreryEngine::Object::op_Implicit(object);
}
// Axis 0 is x; every other value reads y.
float OnAxis(const Vector2& v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}
} // namespace fitters_detail

using namespace fitters_detail;

// ContentSizeFitter.
void ContentSizeFitter::set_horizontalFit(FitMode value)
{
    if (SetPropertyUtility::SetStruct(m_HorizontalFit, value))
        SetDirty();
}
void ContentSizeFitter::set_verticalFit(FitMode value)
{
    if (SetPropertyUtility::SetStruct(m_VerticalFit, value))
        SetDirty();
}
// Looks the component up again whenever the cached one is no longer live, so the cache needs no
// explicit reset.
RectTransform* ContentSizeFitter::get_rectTransform()
{
    if (!Live(m_CachedRect))
        m_CachedRect = GetComponentOfType<RectTransform>();
    return m_CachedRect;
}

// The clear drops the entries of both axes, so this pass has to come before the vertical one; run
// afterwards, it would erase what that pass recorded.
void ContentSizeFitter::SetLayoutHorizontal()
{
    m_DrivenTracker.Clear();
    HandleSelfFittingAlongAxis(0);
}

void ContentSizeFitter::HandleSelfFittingAlongAxis(int32_t axis)
{
    const FitMode fitting = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    RectTransform* rect = get_rectTransform();
    if (fitting == Unconstrained)
    {
        // An unconstrained axis is still entered in the tracker, but with no driven properties,
        // and its size is left alone.
        m_DrivenTracker.Add(this, rect, DrivenTransformProperties::None);
        return;
    }
    m_DrivenTracker.Add(this, rect, DrivenTransformProperties(axis == 0 ? 0x1000 : 0x2000));
    // Unconstrained has already returned, so whatever is not MinSize takes the preferred size.
    // With a minimum of 40 and a preferred size of 100, MinSize gives 40 and the other mode 100.
    const float size =
        fitting == MinSize ? LayoutUtility::GetMinSize(rect, axis) : LayoutUtility::GetPreferredSize(rect, axis);
    rect->SetSizeWithCurrentAnchors(axis, size);
}

// An inactive fitter queues nothing; the new setting is stored all the same.
void ContentSizeFitter::SetDirty()
{
    if (IsActive())
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// Marks the rebuild directly because SetDirty tests IsActive and could drop the request while the
// component is being disabled.
void ContentSizeFitter::OnDisable()
{
    m_DrivenTracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

// AspectRatioFitter.
void AspectRatioFitter::set_aspectMode(AspectMode value)
{
    if (SetPropertyUtility::SetStruct(m_AspectMode, value))
        SetDirty();
}
// Any float is stored, even one that no rectangle can have; UpdateRect does the filtering.
void AspectRatioFitter::set_aspectRatio(float value)
{
    if (SetPropertyUtility::SetStruct(m_AspectRatio, value))
        SetDirty();
}
RectTransform* AspectRatioFitter::get_rectTransform()
{
    if (!Live(m_CachedRect))
        m_CachedRect = GetComponentOfType<RectTransform>();
    return m_CachedRect;
}

// The tracker is emptied before the rebuild is requested, so the rect is no longer recorded as
// driven by this fitter when layout runs.
void AspectRatioFitter::OnDisable()
{
    m_DrivenTracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
}

void AspectRatioFitter::Update()
{
    if (!m_DelayedSetDirty)
        return;
    // Reset before the call, so that a request made during SetDirty stays set for the next Update
    // instead of being wiped.
    m_DelayedSetDirty = false;
    SetDirty();
}

void AspectRatioFitter::UpdateRect()
{
    if (!IsActive())
        return;
    // Cleared before the ratio is tested: an unusable ratio leaves nothing driven and the rect at
    // its present size.
    m_DrivenTracker.Clear();
    const float ratio = m_AspectRatio;
    if (!(ratio > 0.0f)) // 0, negative or NaN: no rectangle has it
        return;
    RectTransform* rect = get_rectTransform();
    switch (m_AspectMode)
    {
    // The width is kept and the height follows: a width of 200 with ratio 2 gives a height of 100.
    case WidthControlsHeight:
        m_DrivenTracker.Add(this, rect, DrivenTransformProperties(0x2000));
        rect->SetSizeWithCurrentAnchors(1, rect->get_rect().width / ratio);
        break;
    // The reverse case: a height of 100 with ratio 2 gives a width of 200.
    case HeightControlsWidth:
        m_DrivenTracker.Add(this, rect, DrivenTransformProperties(0x1000));
        rect->SetSizeWithCurrentAnchors(0, rect->get_rect().height * ratio);
        break;
    case FitInParent:
    case EnvelopeParent:
    {
        m_DrivenTracker.Add(this, rect, DrivenTransformProperties(0x3F06));
        // The anchors must be stretched before the size deltas are worked out, because
        // GetSizeDeltaToProduceSize reads them back. At 0 to 1, a delta of 0 fills the parent on
        // that axis, so only the other axis needs a value.
        rect->set_anchorMin(Vector2(0, 0));
        rect->set_anchorMax(Vector2(1, 1));
        rect->set_anchoredPosition(Vector2(0, 0));
        Vector2 sizeDelta(0, 0);
        const Vector2 parentSize = GetParentSize();
        // The comparison asks whether a rect of full parent height is narrower than the parent;
        // the exclusive or flips the answer for EnvelopeParent. Take a 400 by 200 parent and ratio
        // 1: 200 < 400, so FitInParent sets x to 200 - 400 = -200, giving 200 by 200 inside the
        // parent. EnvelopeParent sets y to 400 - 200 = 200, giving 400 by 400, which covers it.
        if ((parentSize.y * ratio < parentSize.x) ^ (m_AspectMode == EnvelopeParent))
            sizeDelta.x = GetSizeDeltaToProduceSize(parentSize.y * ratio, 0);
        else
            sizeDelta.y = GetSizeDeltaToProduceSize(parentSize.x / ratio, 1);
        rect->set_sizeDelta(sizeDelta);
        break;
    }
    default:
        break;
    }
}

// Without a live RectTransform as parent the size is (0, 0), and both size deltas in UpdateRect
// then come out as 0. The class is checked first because get_parent returns a plain Transform and
// the cast below does no check.
Vector2 AspectRatioFitter::GetParentSize()
{
    Transform* parent = get_rectTransform()->get_parent();
    if (!Live(parent) ||
        !corvid_class_is_subclass_of(const_cast<corvid::Class*>(parent->klass),
                                     const_cast<corvid::Class*>(corvid::ClassOf<RectTransform>::Get()), 0))
        return Vector2(0, 0);
    return static_cast<RectTransform*>(parent)->get_rect().get_size();
}

// A rect's size is the parent's size times the anchor span plus the size delta, solved here for
// the delta. With a parent of 400 and anchors at 0.25 and 0.75, a size of 300 needs 300 - 400 *
// 0.5 = 100.
float AspectRatioFitter::GetSizeDeltaToProduceSize(float size, int32_t axis)
{
    RectTransform* rect = get_rectTransform();
    return size -
           OnAxis(GetParentSize(), axis) * (OnAxis(rect->get_anchorMax(), axis) - OnAxis(rect->get_anchorMin(), axis));
}

// The enums are registered before the classes whose fields use them. Some fields are published
// under other names than their C++ members, such as m_Rect for m_CachedRect and m_Tracker for
// m_DrivenTracker, so a lookup by name must use the published one.
bool RegisterFitters(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    const Class* serialized = ClassOf<SerializeField>::Get();
    const Class* self = ClassOf<ILayoutSelfController>::Get();
    bool ok = CORVID_CLASS(image, ContentSizeFitter::FitMode, ns, "FitMode").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, AspectRatioFitter::AspectMode, ns, "AspectMode").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ContentSizeFitter, ns, "ContentSizeFitter")
                       .Parent<EventSystems::UIBehaviour>()
                       .Implements(self)
                       .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                       .Attribute(ClassOf<ExecuteInEditMode>::Get())
                       .Field("m_HorizontalFit", &ContentSizeFitter::m_HorizontalFit, kFieldFamily)
                       .FieldAttribute(serialized)
                       .Field("m_VerticalFit", &ContentSizeFitter::m_VerticalFit, kFieldFamily)
                       .FieldAttribute(serialized)
                       .Field("m_Rect", &ContentSizeFitter::m_CachedRect, kFieldPrivate)
                       .Field("m_Tracker", &ContentSizeFitter::m_DrivenTracker, kFieldPrivate)
                       .Method<&ContentSizeFitter::get_horizontalFit>("get_horizontalFit")
                       .Method<&ContentSizeFitter::set_horizontalFit>("set_horizontalFit")
                       .Method<&ContentSizeFitter::get_verticalFit>("get_verticalFit")
                       .Method<&ContentSizeFitter::set_verticalFit>("set_verticalFit")
                       .Method<&ContentSizeFitter::get_rectTransform>("get_rectTransform")
                       .Method<&ContentSizeFitter::SetLayoutHorizontal>("SetLayoutHorizontal", kMethodVirtual)
                       .Method<&ContentSizeFitter::SetLayoutVertical>("SetLayoutVertical", kMethodVirtual)
                       .Register() != nullptr;
    // Waits for a successful Register because the controller table is keyed by the registered
    // class.
    if (ok)
        LayoutTables::AddController(ClassOf<ContentSizeFitter>::Get(),
                                    LayoutControllerOperationsOf<ContentSizeFitter, false, true>());
    ok = ok && CORVID_CLASS(image, AspectRatioFitter, ns, "AspectRatioFitter")
                       .Parent<EventSystems::UIBehaviour>()
                       .Implements(self)
                       .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                       .Attribute(ClassOf<ExecuteInEditMode>::Get())
                       .Field("m_AspectMode", &AspectRatioFitter::m_AspectMode, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_AspectRatio", &AspectRatioFitter::m_AspectRatio, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_Rect", &AspectRatioFitter::m_CachedRect, kFieldPrivate)
                       .Field("m_DelayedSetDirty", &AspectRatioFitter::m_DelayedSetDirty, kFieldPrivate)
                       .Field("m_Tracker", &AspectRatioFitter::m_DrivenTracker, kFieldPrivate)
                       .Method<&AspectRatioFitter::get_aspectMode>("get_aspectMode")
                       .Method<&AspectRatioFitter::set_aspectMode>("set_aspectMode")
                       .Method<&AspectRatioFitter::get_aspectRatio>("get_aspectRatio")
                       .Method<&AspectRatioFitter::set_aspectRatio>("set_aspectRatio")
                       .Method<&AspectRatioFitter::get_rectTransform>("get_rectTransform")
                       .Method<&AspectRatioFitter::SetLayoutHorizontal>("SetLayoutHorizontal", kMethodVirtual)
                       .Method<&AspectRatioFitter::SetLayoutVertical>("SetLayoutVertical", kMethodVirtual)
                       .Method<&AspectRatioFitter::Update>("Update", kMethodVirtual)
                       .Register() != nullptr;
    // If this second class fails, the controller of ContentSizeFitter stays added although the
    // function returns false.
    if (ok)
        LayoutTables::AddController(ClassOf<AspectRatioFitter>::Get(),
                                    LayoutControllerOperationsOf<AspectRatioFitter, false, true>());
    return ok;
}
} // namespace OrreryEngine::UI
