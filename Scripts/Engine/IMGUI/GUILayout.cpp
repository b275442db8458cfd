/*
 * Lays out GUI controls whose callers give no rectangles. In the layout event each control adds an
 * entry to a tree of groups, and Layout then sizes that tree. Events other than layout and used
 * walk it again with a cursor and read the finished rectangles back. The GUILayout calls get a
 * rectangle or group from GUILayoutUtility and pass it to GUI. Everything goes through one shared
 * `current` cache, so Begin or BeginWindow must come first, each opened group must be closed, and
 * each event must make the same calls in the same order.
 */
#include "Scripts/Engine/IMGUI/GUILayout.h"

#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

namespace OrreryEngine
{
namespace gui_layout_detail
{
using math_support::AllocateManaged;

// Stands in as the content when a slider is measured, so a slider without size options gets the
// size of this text in its style. The text is not drawn, because GUI::HorizontalSlider does not
// receive it.
const char* const kSliderSampleText = "mmmm";

bool IsLayoutEvent(int32_t type)
{
    return type == int32_t(EventType::layout);
}
// Raises NullReferenceException when there is no current event, so callers can compare the result
// without a check of their own.
int32_t CurrentType()
{
    Event* current = Event::get_current();
    if (!current)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    return current->get_type();
}
Vector2 ScreenInPoints()
{
    // The hook, when set, replaces the whole computation below.
    if (GUILayoutUtility::s_ScreenSize)
        return GUILayoutUtility::s_ScreenSize();
    // Layout works in points, not pixels: a screen 1920 pixels wide at 2 pixels per point counts
    // as 960.
    const float pixelsPerPoint = GUIUtility::get_pixelsPerPoint();
    return Vector2(float(Screen::get_width()) / pixelsPerPoint, float(Screen::get_height()) / pixelsPerPoint);
}
GUISkin* CurrentSkin()
{
    GUISkin* skin = GUI::get_skin();
    if (!skin)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    return skin;
}
} // namespace gui_layout_detail

using namespace gui_layout_detail;

LayoutCache* LayoutCache::New()
{
    LayoutCache* cache = AllocateManaged<LayoutCache>();
    if (cache)
        cache->Construct();
    return cache;
}
// The root group is also the bottom of the stack, so closing the last nested group makes the root
// current again.
void LayoutCache::Construct()
{
    topLevel = GUILayoutGroup::New();
    layoutGroups = GenericStack::New();
    windows = GUILayoutGroup::New();
    layoutGroups->Push(topLevel);
}

void GUILayoutUtility::StaticConstructor()
{
    // On first use: the caches' styles and offsets need the engine's internal calls.
    if (current)
        return;
    s_StoredLayouts = corvid::Dictionary<int32_t, LayoutCache*>::New();
    s_StoredWindows = corvid::Dictionary<int32_t, LayoutCache*>::New();
    // `current` doubles as the mark that setup is done, so it is set after both stores exist.
    current = LayoutCache::New();
}

// Points the shared `current` at the trees stored for this id, making an empty cache for an id not
// seen before. The group stack is shared by reference, so a push through `current` also reaches
// the stored cache, while `current->topLevel` can move to a nested group without changing the
// stored root. Behaviours and windows have separate stores, so equal ids do not collide.
LayoutCache* GUILayoutUtility::SelectIDList(int32_t instanceID, bool isWindow)
{
    StaticConstructor();
    corvid::Dictionary<int32_t, LayoutCache*>* store = isWindow ? s_StoredWindows : s_StoredLayouts;
    LayoutCache* cache = nullptr;
    if (!store->TryGetValue(instanceID, cache) || !cache)
    {
        cache = LayoutCache::New();
        store->Add(instanceID, cache);
    }
    current->topLevel = cache->topLevel;
    current->layoutGroups = cache->layoutGroups;
    current->windows = cache->windows;
    return cache;
}

// The layout event replaces the old tree with an empty one to record into; other events pick up
// the stored tree with its rectangles.
void GUILayoutUtility::Begin(int32_t instanceID)
{
    LayoutCache* cache = SelectIDList(instanceID, false);
    if (IsLayoutEvent(CurrentType()))
    {
        // Both references must change: recording goes through `current`, and the stored cache is
        // how later events find this root.
        current->topLevel = cache->topLevel = GUILayoutGroup::New();
        // Clearing drops groups that an earlier pass left open, so the new root is the bottom of
        // the stack.
        current->layoutGroups->Clear();
        current->layoutGroups->Push(current->topLevel);
        current->windows = cache->windows = GUILayoutGroup::New();
        return;
    }
    current->topLevel = cache->topLevel;
    current->layoutGroups = cache->layoutGroups;
    current->windows = cache->windows;
}

// Works like Begin on the window store, but the root also carries the window's style, id and
// options.
void GUILayoutUtility::BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options)
{
    LayoutCache* cache = SelectIDList(windowID, true);
    if (IsLayoutEvent(CurrentType()))
    {
        current->topLevel = cache->topLevel = GUILayoutGroup::New();
        current->topLevel->set_style(style);
        current->topLevel->windowID = windowID;
        if (options)
            current->topLevel->ApplyOptions(options);
        current->layoutGroups->Clear();
        current->layoutGroups->Push(current->topLevel);
        current->windows = cache->windows = GUILayoutGroup::New();
        return;
    }
    current->topLevel = cache->topLevel;
    current->layoutGroups = cache->layoutGroups;
    current->windows = cache->windows;
}

// Sizes the recorded tree. Widths are settled completely before heights are measured, because the
// height of wrapped text depends on the width it was given.
void GUILayoutUtility::Layout()
{
    StaticConstructor();
    GUILayoutGroup* top = current->topLevel;
    if (!top)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    // A root with windowID -1 gets the screen, or its own maximum if that is smaller: on a screen
    // 800 points wide, a root with maxWidth 500 is placed 500 wide.
    if (top->windowID == -1)
    {
        const Vector2 screen = ScreenInPoints();
        top->CalcWidth();
        top->SetHorizontal(0.0f, Mathf::Min(screen.x, top->maxWidth));
        top->CalcHeight();
        top->SetVertical(0.0f, Mathf::Min(screen.y, top->maxHeight));
    }
    else
        LayoutSingleGroup(top);
    LayoutFreeGroup(current->windows);
}

// Unlike Layout, gives the root the full screen even when its maximum is smaller, and does not
// look at its windowID.
void GUILayoutUtility::LayoutFromEditorWindow()
{
    StaticConstructor();
    GUILayoutGroup* top = current->topLevel;
    if (!top)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    const Vector2 screen = ScreenInPoints();
    top->CalcWidth();
    top->SetHorizontal(0.0f, screen.x);
    top->CalcHeight();
    top->SetVertical(0.0f, screen.y);
    LayoutFreeGroup(current->windows);
}

// Each entry must itself be a group, or InvalidCastException is raised. The groups do not share
// space, so each one is sized alone.
void GUILayoutUtility::LayoutFreeGroup(GUILayoutGroup* toplevel)
{
    const corvid::Class* groupClass = corvid::ClassOf<GUILayoutGroup>::Get();
    for (int32_t i = 0; i < toplevel->entries->Count(); ++i)
    {
        GUILayoutEntry* entry = toplevel->entries->Get(i);
        if (!entry || !corvid_class_is_subclass_of(const_cast<corvid::Class*>(entry->klass),
                                                   const_cast<corvid::Class*>(groupClass), false))
            corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
        LayoutSingleGroup(static_cast<GUILayoutGroup*>(entry));
    }
    toplevel->ResetCursor();
}

// Sizes a group that no parent places. A plain group keeps the position already in its rect; a
// window's current rectangle is fetched, fitted to the content and reported back.
void GUILayoutUtility::LayoutSingleGroup(GUILayoutGroup* i)
{
    if (!i->isWindow)
    {
        // The limits are saved first because CalcWidth overwrites them. With limits of 100 and 300
        // and children that need 350, CalcWidth raises maxWidth to 350 and the clamp brings the
        // group back to 300. Limits of 0 and 0 give a width of 0.
        const float minWidth = i->minWidth;
        const float maxWidth = i->maxWidth;
        i->CalcWidth();
        i->SetHorizontal(i->rect.x, Mathf::Clamp(i->maxWidth, minWidth, maxWidth));
        const float minHeight = i->minHeight;
        const float maxHeight = i->maxHeight;
        i->CalcHeight();
        i->SetVertical(i->rect.y, Mathf::Clamp(i->maxHeight, minHeight, maxHeight));
        return;
    }
    i->CalcWidth();
    const Rect r = Internal_GetWindowRect(i->windowID);
    // Here the clamp uses the limits just computed, so a window grows with its content: one that
    // is 120 wide with content needing 200 becomes 200 wide.
    i->SetHorizontal(r.x, Mathf::Clamp(r.width, i->minWidth, i->maxWidth));
    i->CalcHeight();
    i->SetVertical(r.y, Mathf::Clamp(r.height, i->minHeight, i->maxHeight));
    Internal_MoveWindow(i->windowID, i->rect);
}

GUILayoutGroup* GUILayoutUtility::CreateGUILayoutGroupInstanceOfType(corvid::ReflectionType* type)
{
    // A null type leaves klass null and ends in the same ArgumentException as an unrelated class.
    corvid::Class* klass = type ? corvid_class_from_system_type(type) : nullptr;
    const corvid::Class* groupClass = corvid::ClassOf<GUILayoutGroup>::Get();
    if (!klass || !corvid_class_is_subclass_of(klass, const_cast<corvid::Class*>(groupClass), false))
        corvid::RaiseException("System", "ArgumentException", "Type specified is not a subclass of GUILayoutGroup");
    corvid::Object* instance = corvid_object_new(klass);
    // The constructor creates the entry list and the margin, which later calls on the group rely
    // on.
    corvid_runtime_object_init(instance);
    return static_cast<GUILayoutGroup*>(instance);
}

// Opens a nested group and makes it the target of the calls that follow, until EndLayoutGroup.
// Other events take the next recorded entry instead of a new one and rewind it, so its children
// are read from the first again.
GUILayoutGroup* GUILayoutUtility::BeginLayoutGroup(GUIStyle* style, GUILayoutOptions* options,
                                                   corvid::ReflectionType* groupType)
{
    StaticConstructor();
    const int32_t type = CurrentType();
    GUILayoutGroup* group = nullptr;
    // In a used event DoGetRect does not advance the cursor, so the recorded entries no longer
    // match the calls, and a new group is made instead of looking one up.
    if (IsLayoutEvent(type) || type == int32_t(EventType::used))
    {
        group = CreateGUILayoutGroupInstanceOfType(groupType);
        group->set_style(style);
        if (options)
            group->ApplyOptions(options);
        current->topLevel->Add(group);
    }
    else
    {
        GUILayoutEntry* next = current->topLevel->GetNext();
        const corvid::Class* groupClass = corvid::ClassOf<GUILayoutGroup>::Get();
        // A plain control at this place means that this event's calls differ from those of the
        // layout event.
        if (!next || !corvid_class_is_subclass_of(const_cast<corvid::Class*>(next->klass),
                                                  const_cast<corvid::Class*>(groupClass), false))
            corvid::RaiseException("System", "ArgumentException", "GUILayout: Mismatched LayoutGroup.%d",
                                   CurrentType());
        group = static_cast<GUILayoutGroup*>(next);
        group->ResetCursor();
    }
    current->layoutGroups->Push(group);
    current->topLevel = group;
    return group;
}

// Goes back to the enclosing group. Reading the event type makes a call outside an event raise.
// Once the stack is empty, topLevel is null, and DoGetRect then raises unless the event is used.
void GUILayoutUtility::EndLayoutGroup()
{
    StaticConstructor();
    (void)CurrentType();
    current->layoutGroups->Pop();
    current->topLevel =
        current->layoutGroups->get_Count() > 0 ? static_cast<GUILayoutGroup*>(current->layoutGroups->Peek()) : nullptr;
}

Rect GUILayoutUtility::GetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    return DoGetRect(content, style, options);
}

// The n-th call in a group gets the n-th recorded entry, which is why the order of calls must not
// change between events.
Rect GUILayoutUtility::DoGetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    StaticConstructor();
    GUIUtility::CheckOnGUI();
    const int32_t type = CurrentType();
    if (type == int32_t(EventType::used))
        return kDummyRect;
    GUILayoutGroup* top = current->topLevel;
    if (!top)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    if (!IsLayoutEvent(type))
        return top->GetNext()->rect;
    // Only the two maximum sizes limit the measuring; the entry applies the full set of options
    // afterwards. When one is given twice, the last counts.
    Vector2 constraints(0.0f, 0.0f);
    if (options)
        for (uintptr_t i = 0; i < options->Length(); ++i)
        {
            GUILayoutOption* option = options->Data()[i];
            if (option && option->type == GUILayoutOption::maxWidth)
                constraints.x = option->FloatValue();
            else if (option && option->type == GUILayoutOption::maxHeight)
                constraints.y = option->FloatValue();
        }
    if (!style)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    if (style->get_isHeightDependantOnWidth())
    {
        // Word-wrapped text: its height is measured once the width is placed.
        top->Add(GUIWordWrapSizer::New(style, content, options));
        return kDummyRect;
    }
    // The measured size serves as both minimum and maximum, so text measured at 80 by 20 keeps
    // that size unless an option or a stretching style changes it.
    const Vector2 size = style->CalcSizeWithConstraints(content, constraints);
    top->Add(GUILayoutEntry::NewWithOptions(size.x, size.x, size.y, size.y, style, options));
    return kDummyRect;
}

// Does not call StaticConstructor: without a store there is nothing to drop. Window caches are not
// touched.
void GUILayoutUtility::ForgetLayout(int32_t instanceID)
{
    if (s_StoredLayouts)
        s_StoredLayouts->Remove(instanceID);
}

// IsSpace compares against this very instance, so spaces must use this object and not an equal
// copy. Stretching is switched off again on each call, which undoes any change made to it in
// between.
GUIStyle* GUILayoutUtility::get_spaceStyle()
{
    if (!GUILayoutStyles::s_SpaceStyle)
        GUILayoutStyles::s_SpaceStyle = GUIStyle::New();
    GUILayoutStyles::s_SpaceStyle->set_stretchWidth(false);
    return GUILayoutStyles::s_SpaceStyle;
}

// ---------------------------------------------------------------------------------------------- front end

void GUILayout::Label(corvid::String* text, GUILayoutOptions* options)
{
    DoLabel(GUIContent::Temp(text), CurrentSkin()->get_label(), options);
}
// GUI::Label is called in the layout event too, with the placeholder rectangle.
void GUILayout::DoLabel(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    GUI::Label(GUILayoutUtility::GetRect(content, style, options), content, style);
}
bool GUILayout::Button(corvid::String* text, GUILayoutOptions* options)
{
    return DoButton(GUIContent::Temp(text), CurrentSkin()->get_button(), options);
}
bool GUILayout::DoButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    return GUI::Button(GUILayoutUtility::GetRect(content, style, options), content, style);
}
float GUILayout::HorizontalSlider(float value, float leftValue, float rightValue, GUILayoutOptions* options)
{
    GUISkin* skin = CurrentSkin();
    return DoHorizontalSlider(value, leftValue, rightValue, skin->get_horizontalSlider(),
                              skin->get_horizontalSliderThumb(), options);
}
// Only the slider style takes part in the measuring; the thumb style goes straight to
// GUI::HorizontalSlider.
float GUILayout::DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                                    GUILayoutOptions* options)
{
    const Rect position =
        GUILayoutUtility::GetRect(GUIContent::Temp(corvid::NewString(kSliderSampleText)), slider, options);
    return GUI::HorizontalSlider(position, value, leftValue, rightValue, slider, thumb);
}
// Passing the shared `none` objects marks the group as plain, since BeginGroup compares by
// identity.
void GUILayout::BeginHorizontal(GUILayoutOptions* options)
{
    BeginHorizontalStyled(GUIContent::get_none(), GUIStyle::get_none(), options);
}
void GUILayout::BeginHorizontalStyled(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    BeginGroup(content, style, options, false);
}
void GUILayout::BeginVertical(GUILayoutOptions* options)
{
    BeginVerticalStyled(GUIContent::get_none(), GUIStyle::get_none(), options);
}
void GUILayout::BeginVerticalStyled(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    BeginGroup(content, style, options, true);
}
// The content is not measured, because BeginLayoutGroup gets only the style and options. A long
// caption therefore does not widen the group.
void GUILayout::BeginGroup(GUIContent* content, GUIStyle* style, GUILayoutOptions* options, bool vertical)
{
    corvid::ReflectionType* const groupType = corvid_type_get_object(
        const_cast<corvid::Type*>(&corvid::ClassOf<GUILayoutGroup>::Get()->byValType));
    GUILayoutGroup* group = GUILayoutUtility::BeginLayoutGroup(style, options, groupType);
    // Must be set before Layout runs, since it decides along which axis the children are stacked.
    group->isVertical = vertical;
    // A plain group draws nothing; one with a look draws it as a box at its rectangle.
    if (style != GUIStyle::get_none() || content != GUIContent::get_none())
        GUI::Box(group->rect, content, style);
}
// The value must be boxed as a float, because FloatValue raises InvalidCastException for another
// type. When applied, it sets both minimum and maximum and ends stretching.
GUILayoutOption* GUILayout::Width(float width)
{
    return GUILayoutOption::New(GUILayoutOption::fixedWidth, corvid::Box(width));
}
GUILayoutOption* GUILayout::Height(float height)
{
    return GUILayoutOption::New(GUILayoutOption::fixedHeight, corvid::Box(height));
}

// After the first failure the && chain skips the remaining classes and the result is false. The
// Styled variants share a registered name with the plain ones, so scripts see them as overloads.
bool RegisterLayoutClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, LayoutCache, ns, "LayoutCache")
                  .Sealed()
                  .Field("topLevel", &LayoutCache::topLevel)
                  .Field("layoutGroups", &LayoutCache::layoutGroups)
                  .Field("windows", &LayoutCache::windows)
                  .Constructor<&LayoutCache::Construct>()
                  .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, GUILayoutUtility, ns, "GUILayoutUtility")
                       .StaticField("s_StoredLayouts", &GUILayoutUtility::s_StoredLayouts, kFieldPrivate)
                       .StaticField("s_StoredWindows", &GUILayoutUtility::s_StoredWindows, kFieldPrivate)
                       .StaticField("current", &GUILayoutUtility::current, kFieldPrivate)
                       .Method<&GUILayoutUtility::SelectIDList>("SelectIDList")
                       .Method<&GUILayoutUtility::Begin>("Begin")
                       .Method<&GUILayoutUtility::BeginWindow>("BeginWindow")
                       .Method<&GUILayoutUtility::Layout>("Layout")
                       .Method<&GUILayoutUtility::LayoutFromEditorWindow>("LayoutFromEditorWindow")
                       .Method<&GUILayoutUtility::LayoutFreeGroup>("LayoutFreeGroup")
                       .Method<&GUILayoutUtility::LayoutSingleGroup>("LayoutSingleGroup")
                       .Method<&GUILayoutUtility::BeginLayoutGroup>("BeginLayoutGroup")
                       .Method<&GUILayoutUtility::CreateGUILayoutGroupInstanceOfType>(
                           "CreateGUILayoutGroupInstanceOfType")
                       .Method<&GUILayoutUtility::EndLayoutGroup>("EndLayoutGroup")
                       .Method<&GUILayoutUtility::GetRect>("GetRect")
                       .Method<&GUILayoutUtility::DoGetRect>("DoGetRect")
                       .Method<&GUILayoutUtility::get_spaceStyle>("get_spaceStyle")
                       .Method<&GUILayoutUtility::ForgetLayout>("ForgetLayout")
                       .Method<&GUILayoutUtility::Internal_GetWindowRect>("Internal_GetWindowRect")
                       .Method<&GUILayoutUtility::Internal_MoveWindow>("Internal_MoveWindow")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, GUILayout, ns, "GUILayout")
                       .Method<&GUILayout::Label>("Label")
                       .Method<&GUILayout::DoLabel>("DoLabel")
                       .Method<&GUILayout::Button>("Button")
                       .Method<&GUILayout::DoButton>("DoButton")
                       .Method<&GUILayout::HorizontalSlider>("HorizontalSlider")
                       .Method<&GUILayout::DoHorizontalSlider>("DoHorizontalSlider")
                       .Method<&GUILayout::BeginHorizontal>("BeginHorizontal")
                       .Method<&GUILayout::BeginHorizontalStyled>("BeginHorizontal")
                       .Method<&GUILayout::EndHorizontal>("EndHorizontal")
                       .Method<&GUILayout::BeginVertical>("BeginVertical")
                       .Method<&GUILayout::BeginVerticalStyled>("BeginVertical")
                       .Method<&GUILayout::EndVertical>("EndVertical")
                       .Method<&GUILayout::Width>("Width")
                       .Method<&GUILayout::Height>("Height")
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine
