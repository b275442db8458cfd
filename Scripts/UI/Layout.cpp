/*
 * Computes layout sizes for rectangles and runs the rebuilds that apply them. Classes publish
 * operation tables here, and lookups by an object's class decide which of its components act as
 * elements, controllers or groups. A change to an element marks its rectangle; the mark climbs to
 * the topmost enclosing active group and queues one pooled request for that root. When the request
 * runs in the layout phase, it calculates sizes from the children up and applies them from the
 * root down, first horizontally, then vertically. RegisterLayout must have succeeded before any of
 * this is used, since it creates the classes and fills the tables.
 */
#include "Scripts/UI/Layout.h"

#include "Scripts/UI/InterfaceTable.h"
#include "Scripts/UI/SetPropertyUtility.h"
#include "corvid/ClassBuilder.h"

#include <climits>

namespace OrreryEngine::UI
{
// Both statics stay null until the first call to Pool(), which creates them together; code that
// dereferences s_Queued must call Pool() first or test for null.
ObjectPool* LayoutRebuilder::s_RequestPool = nullptr;
corvid::Dictionary<RectTransform*, LayoutRebuilder*>* LayoutRebuilder::s_Queued = nullptr;

namespace layout_detail
{
// The tables are function-local statics, built on first use, so a class can publish its operations
// without depending on the initialization order of other source files.
InterfaceTable<LayoutElementOperations>& Elements()
{
    static InterfaceTable<LayoutElementOperations> s_Table;
    return s_Table;
}
InterfaceTable<LayoutControllerOperations>& Controllers()
{
    static InterfaceTable<LayoutControllerOperations> s_Table;
    return s_Table;
}
InterfaceTable<LayoutIgnorerOperations>& Ignorers()
{
    static InterfaceTable<LayoutIgnorerOperations> s_Table;
    return s_Table;
}

// Goes through the engine's own conversion to bool instead of comparing with nullptr, so a
// destroyed object that is still referenced counts as missing too.
bool Exists(OrreryEngine::Object* object)
{
    return OrreryEngine::Object::op_Implicit(object);
}
// False for null, so callers may test and downcast in one expression. The casts only remove const
// for the runtime call.
bool IsA(corvid::Object* object, const corvid::Class* klass)
{
    return object &&
           corvid_class_is_subclass_of(const_cast<corvid::Class*>(object->klass), const_cast<corvid::Class*>(klass), 0);
}
// Behaviours take part when active and enabled; other components always.
bool TakesPart(Component* component)
{
    // Role filtering has already dropped null entries when this runs; a null would fail IsA and be
    // reported here as taking part.
    if (!IsA(component, corvid::ClassOf<Behaviour>::Get()))
        return true;
    return static_cast<Behaviour*>(component)->get_isActiveAndEnabled();
}
// Stricter than TakesPart: a component that is not a Behaviour gives false here and true there.
// This one decides whether a rebuild is worth queuing, the other which components a running
// rebuild or a size query uses.
bool ActiveBehaviour(Component* component)
{
    return Exists(component) && IsA(component, corvid::ClassOf<Behaviour>::Get()) &&
           static_cast<Behaviour*>(component)->get_isActiveAndEnabled();
}
// Null for null and for a plain Transform, which is how both the climb to the parents and the
// descent to the children stop at objects without a rectangle.
RectTransform* AsRect(Transform* transform)
{
    return IsA(transform, corvid::ClassOf<RectTransform>::Get()) ? static_cast<RectTransform*>(transform) : nullptr;
}
bool RectAlive(RectTransform* rect)
{
    return Exists(rect) && Exists(rect->get_gameObject());
}

enum class Role
{
    Element,
    Controller,
    Group,
};
// Uses Lookup rather than Find, because most components have no layout role and their absence from
// a table is not worth a log entry. A null component has no role.
bool HasRole(corvid::Object* component, Role role)
{
    switch (role)
    {
    case Role::Element:
        return Elements().Lookup(component) != nullptr;
    case Role::Controller:
        return Controllers().Lookup(component) != nullptr;
    // Groups have no table of their own: a group is a controller whose published operations carry
    // the group flag, so every group also passes as Role::Controller.
    case Role::Group:
    {
        const LayoutControllerOperations* controller = Controllers().Lookup(component);
        return controller && controller->group;
    }
    }
    return false;
}
// list ← the components of rect's game object with the role, in component order.
void ComponentsWith(RectTransform* rect, Role role, corvid::List<Component*>* list)
{
    // Fetches every component and filters in place. Writing at kept is harmless to the scan
    // because kept never passes i. With components A, B, C where only A and C have the role, the
    // list becomes A, C, C with kept at 2, and the loop below trims the last entry.
    rect->GetComponents(TypeOf<Component>(), list);
    int32_t kept = 0;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (HasRole((*list)[i], role))
            list->Set(kept++, (*list)[i]);
    // Trimming from the end moves no other entries.
    while (list->Count() > kept)
        list->RemoveAt(list->Count() - 1);
}
bool AnyActive(corvid::List<Component*>* list)
{
    for (int32_t i = 0; i < list->Count(); ++i)
        if (ActiveBehaviour((*list)[i]))
            return true;
    return false;
}
// Drops the three low address bits, which are zero for 8-byte aligned objects, then folds the
// upper half into the lower: address 0x7F0000000010 shifts to 0xFE000000002, and 0xFE0 xor 2 gives
// 0xFE2. Null gives 0, the value Clear also stores. The shift by 32 relies on 64-bit pointers.
// Different objects can share a hash, so it does not prove identity.
int32_t IdentityHash(corvid::Object* object)
{
    const uintptr_t bits = reinterpret_cast<uintptr_t>(object) >> 3;
    return int32_t(uint32_t(bits ^ (bits >> 32)));
}
} // namespace layout_detail

using namespace layout_detail;

// Adding a class also covers its subclasses that publish nothing themselves. The table keeps the
// pointer, so the operations must live as long as the table; the static structs from the
// OperationsOf templates do. If a class is added twice, the first entry wins.
void LayoutTables::AddElement(const corvid::Class* klass, const LayoutElementOperations* operations)
{
    Elements().Add(klass, operations);
}
void LayoutTables::AddController(const corvid::Class* klass, const LayoutControllerOperations* operations)
{
    Controllers().Add(klass, operations);
}
void LayoutTables::AddIgnorer(const corvid::Class* klass, const LayoutIgnorerOperations* operations)
{
    Ignorers().Add(klass, operations);
}
const LayoutElementOperations* LayoutTables::Element(corvid::Object* object)
{
    return Elements().Lookup(object);
}
const LayoutControllerOperations* LayoutTables::Controller(corvid::Object* object)
{
    return Controllers().Lookup(object);
}
const LayoutIgnorerOperations* LayoutTables::Ignorer(corvid::Object* object)
{
    return Ignorers().Lookup(object);
}

// LayoutElement: an unchanged value marks nothing.
#define ORRERY_LAYOUT_SETTER(Type, name, field)                                                                        \
    void LayoutElement::set_##name(Type value)                                                                         \
    {                                                                                                                  \
        if (SetPropertyUtility::SetStruct(field, value))                                                               \
            SetDirty();                                                                                                \
    }
// Each line below defines one setter. A change made while the element is inactive is stored but
// marks nothing, because SetDirty returns early; OnEnable marks the layout later, so the new value
// is still picked up.
ORRERY_LAYOUT_SETTER(bool, ignoreLayout, m_IgnoreLayout)
ORRERY_LAYOUT_SETTER(float, minWidth, m_MinWidth)
ORRERY_LAYOUT_SETTER(float, minHeight, m_MinHeight)
ORRERY_LAYOUT_SETTER(float, preferredWidth, m_PreferredWidth)
ORRERY_LAYOUT_SETTER(float, preferredHeight, m_PreferredHeight)
ORRERY_LAYOUT_SETTER(float, flexibleWidth, m_FlexibleWidth)
ORRERY_LAYOUT_SETTER(float, flexibleHeight, m_FlexibleHeight)
ORRERY_LAYOUT_SETTER(int32_t, layoutPriority, m_LayoutPriority)
#undef ORRERY_LAYOUT_SETTER

void LayoutElement::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}
void LayoutElement::OnDisable()
{
    SetDirty();
    UIBehaviour::OnDisable();
}
// Also called both before and after a change of parent, so the groups the element leaves and the
// groups it joins each get their rebuild.
void LayoutElement::SetDirty()
{
    if (!IsActive())
        return;
    // If the transform is not a RectTransform this passes null, which MarkLayoutForRebuild
    // ignores.
    LayoutRebuilder::MarkLayoutForRebuild(AsRect(get_transform()));
}

// LayoutUtility.
float LayoutUtility::GetMinSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? GetMinWidth(rect) : GetMinHeight(rect);
}
float LayoutUtility::GetPreferredSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? GetPreferredWidth(rect) : GetPreferredHeight(rect);
}
float LayoutUtility::GetFlexibleSize(RectTransform* rect, int32_t axis)
{
    return axis == 0 ? GetFlexibleWidth(rect) : GetFlexibleHeight(rect);
}
float LayoutUtility::GetMinWidth(RectTransform* rect)
{
    return GetLayoutProperty(rect, &LayoutElementOperations::minWidth, 0.0f);
}
float LayoutUtility::GetPreferredWidth(RectTransform* rect)
{
    // The preferred size never falls below the minimum. The two are separate queries and may be
    // answered by different components: a minimum of 120 from one and a preferred width of 80 from
    // another give 120.
    const float minimum = GetLayoutProperty(rect, &LayoutElementOperations::minWidth, 0.0f);
    return Mathf::Max(minimum, GetLayoutProperty(rect, &LayoutElementOperations::preferredWidth, 0.0f));
}
float LayoutUtility::GetFlexibleWidth(RectTransform* rect)
{
    return GetLayoutProperty(rect, &LayoutElementOperations::flexibleWidth, 0.0f);
}
float LayoutUtility::GetMinHeight(RectTransform* rect)
{
    return GetLayoutProperty(rect, &LayoutElementOperations::minHeight, 0.0f);
}
float LayoutUtility::GetPreferredHeight(RectTransform* rect)
{
    const float minimum = GetLayoutProperty(rect, &LayoutElementOperations::minHeight, 0.0f);
    return Mathf::Max(minimum, GetLayoutProperty(rect, &LayoutElementOperations::preferredHeight, 0.0f));
}
float LayoutUtility::GetFlexibleHeight(RectTransform* rect)
{
    return GetLayoutProperty(rect, &LayoutElementOperations::flexibleHeight, 0.0f);
}

// For callers that do not need to know which component supplied the size.
float LayoutUtility::GetLayoutProperty(RectTransform* rect, LayoutSelector selector, float fallback)
{
    corvid::Object* source = nullptr;
    return GetLayoutProperty(rect, selector, fallback, source);
}

// Picks the value of the highest priority that sets the size, and the largest value among equals.
// With 100 at priority 0 and 80 and 90 at priority 1, the result is 90: priority beats size, and
// size only breaks ties.
float LayoutUtility::GetLayoutProperty(RectTransform* rect, LayoutSelector selector, float fallback,
                                       corvid::Object*& source)
{
    // Reset before the early return, so source never keeps the caller's old value. It stays null
    // whenever no component supplied the result.
    source = nullptr;
    if (!Exists(rect))
        return 0.0f;
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    ComponentsWith(rect, Role::Element, components);
    // The lowest possible start lets any greater priority win on its first non-negative value,
    // even one below the fallback.
    int32_t bestPriority = INT32_MIN;
    float best = fallback;
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Component* component = (*components)[i];
        if (!TakesPart(component))
            continue;
        // Not null here, because ComponentsWith kept only components found in this same table.
        const LayoutElementOperations* element = Elements().Lookup(component);
        const int32_t priority = element->layoutPriority(component);
        if (priority < bestPriority)
            continue; // cannot win: the size is not read
        const float value = (element->*selector)(component);
        // Skipping before bestPriority is raised matters: a LayoutElement left at its defaults has
        // priority 1 and sizes of -1, and must not shut out a component of priority 0 that does
        // report a size. Zero counts as a set value.
        if (value < 0.0f)
            continue; // does not set this size
        if (priority > bestPriority || value > best)
        {
            best = value;
            bestPriority = priority;
            source = component;
        }
    }
    ListPool<Component*>::Release(components);
    return best;
}

// LayoutRebuilder.
ObjectPool* LayoutRebuilder::Pool()
{
    if (!s_RequestPool)
    {
        s_RequestPool = ObjectPool::New(
            []() -> corvid::Object*
            {
                corvid::Object* request =
                    corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<LayoutRebuilder>::Get()));
                // Raising here means the callback never gives the pool a null request, so users of
                // the pool do not test for one.
                if (!request)
                    corvid::RaiseException("System", "OutOfMemoryException", "%s", "LayoutRebuilder");
                return request;
            },
            nullptr, [](corvid::Object* request) { static_cast<LayoutRebuilder*>(request)->Clear(); });
        s_Queued = corvid::Dictionary<RectTransform*, LayoutRebuilder*>::New();
        if (!s_Queued)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "LayoutRebuilder");
        // Looked up by name and parameter count, so both must match the registration of
        // ReapplyDrivenProperties in RegisterLayout.
        const corvid::Method* reapply = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<LayoutRebuilder>::Get()), "ReapplyDrivenProperties", 1);
        // The method is static, hence the null target. From then on, a rectangle reported by this
        // event is marked like any other change.
        RectTransform::add_reapplyDrivenProperties(
            corvid::Delegate::Create<OrreryEngine::ReapplyDrivenProperties>(nullptr, reapply));
    }
    return s_RequestPool;
}

// The hash is stored rather than computed on demand, so GetHashCode keeps its value until Clear or
// the next Initialize.
void LayoutRebuilder::Initialize(RectTransform* root)
{
    m_LayoutRoot = root;
    m_RootHash = IdentityHash(root);
}
void LayoutRebuilder::Clear()
{
    m_LayoutRoot = nullptr;
    m_RootHash = 0;
}

Transform* LayoutRebuilder::get_transform()
{
    return m_LayoutRoot;
}
bool LayoutRebuilder::IsDestroyed()
{
    return !Exists(m_LayoutRoot);
}

// Ends a queued request: takes it out of the map so that the root can be queued again, then
// returns it to the pool. The object may be reused after that and must not be touched.
void LayoutRebuilder::LayoutComplete()
{
    LayoutRebuilder* queued = nullptr;
    // The root is tested as a plain pointer, not with Exists, so the entry of a destroyed root is
    // removed as well. Comparing with this leaves the entry alone if it belongs to another
    // request.
    if (m_LayoutRoot && s_Queued && s_Queued->TryGetValue(m_LayoutRoot, queued) && queued == this)
        s_Queued->Remove(m_LayoutRoot);
    Pool()->Release(this);
}

void LayoutRebuilder::Rebuild(CanvasUpdate executing)
{
    // Requests take part in the layout phase alone; calls for other phases do nothing.
    if (executing != CanvasUpdate::Layout)
        return;
    // The order of the four passes matters. Control needs the sizes just calculated, and the
    // vertical calculation comes after the horizontal control because a height can depend on the
    // final width, as with wrapped text.
    PerformLayoutCalculation(m_LayoutRoot, false);
    PerformLayoutControl(m_LayoutRoot, false);
    PerformLayoutCalculation(m_LayoutRoot, true);
    PerformLayoutControl(m_LayoutRoot, true);
}

// Compacts in place like ComponentsWith, but judges by TakesPart, so components that are not
// Behaviours stay.
void LayoutRebuilder::StripDisabledBehavioursFromList(corvid::List<Component*>* components)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < components->Count(); ++i)
        if (TakesPart((*components)[i]))
            components->Set(kept++, (*components)[i]);
    while (components->Count() > kept)
        components->RemoveAt(components->Count() - 1);
}

// Works from the leaves up: children calculate before their parent, because a group derives its
// own sizes from theirs.
void LayoutRebuilder::PerformLayoutCalculation(RectTransform* rect, bool vertical)
{
    if (!Exists(rect))
        return;
    // Each level of the recursion holds its own pooled list until its subtree is done, so every
    // return past this point has to release it.
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    ComponentsWith(rect, Role::Element, components);
    StripDisabledBehavioursFromList(components);
    // With no active element the branch ends here, unless the object carries a group. That check
    // is not filtered by activity, so even a disabled group lets the calculation go on to the
    // children.
    if (components->Count() == 0)
    {
        corvid::List<Component*>* groups = ListPool<Component*>::Get();
        ComponentsWith(rect, Role::Group, groups);
        const bool anyGroup = groups->Count() > 0;
        ListPool<Component*>::Release(groups);
        if (!anyGroup)
        {
            ListPool<Component*>::Release(components);
            return;
        }
    }
    // AsRect yields null for a child without a rectangle, and the call then returns at once.
    for (int32_t i = 0; i < rect->get_childCount(); ++i)
        PerformLayoutCalculation(AsRect(rect->GetChild(i)), vertical);
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        corvid::Object* component = (*components)[i];
        const LayoutElementOperations* element = Elements().Lookup(component);
        (vertical ? element->calculateLayoutInputVertical : element->calculateLayoutInputHorizontal)(component);
    }
    ListPool<Component*>::Release(components);
}

// Works from the root down, the reverse of the calculation: a parent sets its children's
// rectangles before their own controllers run and read them. A rectangle without an active
// controller ends the branch, so controllers deeper below it are not reached from here.
void LayoutRebuilder::PerformLayoutControl(RectTransform* rect, bool vertical)
{
    if (!Exists(rect))
        return;
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    ComponentsWith(rect, Role::Controller, components);
    StripDisabledBehavioursFromList(components);
    if (components->Count() == 0)
    {
        ListPool<Component*>::Release(components);
        return;
    }
    // The rectangle sizes itself before it places its children.
    for (bool selfPass : {true, false})
        for (int32_t i = 0; i < components->Count(); ++i)
        {
            // Each controller runs in exactly one of the two passes. With a group listed before a
            // self-controller, the first pass skips the group and runs the self-controller, and
            // the second runs the group, which then sees the final size.
            corvid::Object* component = (*components)[i];
            const LayoutControllerOperations* controller = Controllers().Lookup(component);
            if (controller->selfController == selfPass)
                (vertical ? controller->setLayoutVertical : controller->setLayoutHorizontal)(component);
        }
    for (int32_t i = 0; i < rect->get_childCount(); ++i)
        PerformLayoutControl(AsRect(rect->GetChild(i)), vertical);
    ListPool<Component*>::Release(components);
}

// Fills the caller's list as scratch space and replaces what was in it. True only for a live
// rectangle with at least one active controller Behaviour.
bool LayoutRebuilder::ValidController(RectTransform* root, corvid::List<Component*>* components)
{
    if (!RectAlive(root))
        return false;
    ComponentsWith(root, Role::Controller, components);
    return AnyActive(components);
}

// Climbs through the unbroken chain of parents with an active group and queues the last one. For A
// inside group B inside group C under a plain parent, the root is C. A group above that plain
// parent is not considered, since the first parent without an active group ends the climb.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect)
{
    if (!RectAlive(rect))
        return;
    corvid::List<Component*>* components = ListPool<Component*>::Get();
    RectTransform* root = rect;
    for (RectTransform* candidate = AsRect(rect->get_parent()); RectAlive(candidate);)
    {
        ComponentsWith(candidate, Role::Group, components);
        if (!AnyActive(components))
            break;
        root = candidate;
        candidate = AsRect(candidate->get_parent());
    }
    // If the climb found a group, root differs from rect and is already known to have an active
    // one. Otherwise the rectangle is queued only if it has an active controller itself, as there
    // would be nothing to apply.
    if (root != rect || ValidController(rect, components))
        MarkLayoutRootForRebuild(root);
    ListPool<Component*>::Release(components);
}

void LayoutRebuilder::MarkLayoutRootForRebuild(RectTransform* root)
{
    if (!Exists(root))
        return;
    // Must come before the use of s_Queued, which Pool() creates.
    ObjectPool* pool = Pool();
    LayoutRebuilder* queued = nullptr;
    if (s_Queued->TryGetValue(root, queued))
        return; // the root's request is waiting already
    LayoutRebuilder* request = static_cast<LayoutRebuilder*>(pool->Get());
    request->Initialize(root);
    // The map entry is made only after the registry accepts the request. On refusal the request
    // goes straight back to the pool and no entry remains, so a later mark of the same root can
    // try again.
    if (CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(corvid::FromObject<ICanvasElement>(request)))
        s_Queued->Set(root, request);
    else
        pool->Release(request);
}

// Rebuilds synchronously from exactly the given root, without climbing to enclosing groups. It
// bypasses the registry and the map, so a request already queued for this root stays queued and
// runs later. A null or destroyed root does nothing, because each pass checks it.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root)
{
    ObjectPool* pool = Pool();
    LayoutRebuilder* request = static_cast<LayoutRebuilder*>(pool->Get());
    request->Initialize(root);
    request->Rebuild(CanvasUpdate::Layout);
    pool->Release(request);
}

// Registers the script classes in dependency order, interfaces before the classes that implement
// them. Each step runs only if the earlier ones succeeded, so the first failure skips the rest and
// the result is false.
bool RegisterLayout(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    bool ok = CORVID_CLASS(image, ILayoutElement, ns, "ILayoutElement")
                  .Interface()
                  .AbstractMethod<void()>("CalculateLayoutInputHorizontal")
                  .AbstractMethod<void()>("CalculateLayoutInputVertical")
                  .AbstractMethod<float()>("get_minWidth")
                  .AbstractMethod<float()>("get_preferredWidth")
                  .AbstractMethod<float()>("get_flexibleWidth")
                  .AbstractMethod<float()>("get_minHeight")
                  .AbstractMethod<float()>("get_preferredHeight")
                  .AbstractMethod<float()>("get_flexibleHeight")
                  .AbstractMethod<int32_t()>("get_layoutPriority")
                  .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ILayoutController, ns, "ILayoutController")
                       .Interface()
                       .AbstractMethod<void()>("SetLayoutHorizontal")
                       .AbstractMethod<void()>("SetLayoutVertical")
                       .Register() != nullptr;
    // This and ILayoutSelfController add no methods to ILayoutController. The C++ dispatch does
    // not read these interfaces but the group and selfController flags, so a controller class has
    // to publish flags that agree with the interfaces it declares.
    ok = ok && CORVID_CLASS(image, ILayoutGroup, ns, "ILayoutGroup")
                       .Interface()
                       .Implements(ClassOf<ILayoutController>::Get())
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ILayoutSelfController, ns, "ILayoutSelfController")
                       .Interface()
                       .Implements(ClassOf<ILayoutController>::Get())
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ILayoutIgnorer, ns, "ILayoutIgnorer")
                       .Interface()
                       .AbstractMethod<bool()>("get_ignoreLayout")
                       .Register() != nullptr;
    // Attached after each LayoutElement field below; a new field that should be serialized needs
    // its own FieldAttribute line.
    const Class* serialized = ClassOf<SerializeField>::Get();
    ok = ok &&
         CORVID_CLASS(image, LayoutElement, ns, "LayoutElement")
                 .Parent<EventSystems::UIBehaviour>()
                 .Implements(ClassOf<ILayoutElement>::Get())
                 .Implements(ClassOf<ILayoutIgnorer>::Get())
                 .AttributeRecord(RequireComponent::On(ClassOf<RectTransform>::Get()))
                 .Attribute(ClassOf<ExecuteInEditMode>::Get())
                 .Field("m_IgnoreLayout", &LayoutElement::m_IgnoreLayout, kFieldPrivate)
                 .FieldAttribute(serialized)
                 .Field("m_MinWidth", &LayoutElement::m_MinWidth, kFieldPrivate)
                 .FieldAttribute(serialized)
                 .Field("m_MinHeight", &LayoutElement::m_MinHeight, kFieldPrivate)
                 .FieldAttribute(serialized)
                 .Field("m_PreferredWidth", &LayoutElement::m_PreferredWidth, kFieldPrivate)
                 .FieldAttribute(serialized)
                 .Field("m_PreferredHeight", &LayoutElement::m_PreferredHeight, kFieldPrivate)
                 .FieldAttribute(serialized)
                 .Field("m_FlexibleWidth", &LayoutElement::m_FlexibleWidth, kFieldPrivate)
                 .FieldAttribute(serialized)
                 .Field("m_FlexibleHeight", &LayoutElement::m_FlexibleHeight, kFieldPrivate)
                 .FieldAttribute(serialized)
                 .Field("m_LayoutPriority", &LayoutElement::m_LayoutPriority, kFieldPrivate)
                 .FieldAttribute(serialized)
                 .Method<&LayoutElement::get_ignoreLayout>("get_ignoreLayout", kMethodVirtual)
                 .Method<&LayoutElement::set_ignoreLayout>("set_ignoreLayout", kMethodVirtual)
                 .Method<&LayoutElement::get_minWidth>("get_minWidth", kMethodVirtual)
                 .Method<&LayoutElement::set_minWidth>("set_minWidth", kMethodVirtual)
                 .Method<&LayoutElement::get_minHeight>("get_minHeight", kMethodVirtual)
                 .Method<&LayoutElement::set_minHeight>("set_minHeight", kMethodVirtual)
                 .Method<&LayoutElement::get_preferredWidth>("get_preferredWidth", kMethodVirtual)
                 .Method<&LayoutElement::set_preferredWidth>("set_preferredWidth", kMethodVirtual)
                 .Method<&LayoutElement::get_preferredHeight>("get_preferredHeight", kMethodVirtual)
                 .Method<&LayoutElement::set_preferredHeight>("set_preferredHeight", kMethodVirtual)
                 .Method<&LayoutElement::get_flexibleWidth>("get_flexibleWidth", kMethodVirtual)
                 .Method<&LayoutElement::set_flexibleWidth>("set_flexibleWidth", kMethodVirtual)
                 .Method<&LayoutElement::get_flexibleHeight>("get_flexibleHeight", kMethodVirtual)
                 .Method<&LayoutElement::set_flexibleHeight>("set_flexibleHeight", kMethodVirtual)
                 .Method<&LayoutElement::get_layoutPriority>("get_layoutPriority", kMethodVirtual)
                 .Method<&LayoutElement::set_layoutPriority>("set_layoutPriority", kMethodVirtual)
                 .Method<&LayoutElement::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal",
                                                                         kMethodVirtual)
                 .Method<&LayoutElement::CalculateLayoutInputVertical>("CalculateLayoutInputVertical", kMethodVirtual)
                 .Register() != nullptr;
    // Publishing waits for a successful registration. LayoutElement fills two roles, so it goes
    // into both the element and the ignorer table; missing either would make lookups for that role
    // return null.
    if (ok)
    {
        LayoutTables::AddElement(ClassOf<LayoutElement>::Get(), LayoutElementOperationsOf<LayoutElement>());
        LayoutTables::AddIgnorer(ClassOf<LayoutElement>::Get(), LayoutIgnorerOperationsOf<LayoutElement>());
    }
    ok = ok && CORVID_CLASS(image, LayoutUtility, ns, "LayoutUtility")
                       .Method<&LayoutUtility::GetMinSize>("GetMinSize")
                       .Method<&LayoutUtility::GetPreferredSize>("GetPreferredSize")
                       .Method<&LayoutUtility::GetFlexibleSize>("GetFlexibleSize")
                       .Method<&LayoutUtility::GetMinWidth>("GetMinWidth")
                       .Method<&LayoutUtility::GetPreferredWidth>("GetPreferredWidth")
                       .Method<&LayoutUtility::GetFlexibleWidth>("GetFlexibleWidth")
                       .Method<&LayoutUtility::GetMinHeight>("GetMinHeight")
                       .Method<&LayoutUtility::GetPreferredHeight>("GetPreferredHeight")
                       .Method<&LayoutUtility::GetFlexibleHeight>("GetFlexibleHeight")
                       .Register() != nullptr;
    // ReapplyDrivenProperties is listed here because Pool() finds it by this name.
    ok = ok && CORVID_CLASS(image, LayoutRebuilder, ns, "LayoutRebuilder")
                       .Implements(ClassOf<ICanvasElement>::Get())
                       .Field("m_LayoutRoot", &LayoutRebuilder::m_LayoutRoot, kFieldPrivate)
                       .Field("m_RootHash", &LayoutRebuilder::m_RootHash, kFieldPrivate)
                       .StaticField("s_RequestPool", &LayoutRebuilder::s_RequestPool, kFieldPrivate)
                       .StaticField("s_Queued", &LayoutRebuilder::s_Queued, kFieldPrivate)
                       .Method<&LayoutRebuilder::MarkLayoutForRebuild>("MarkLayoutForRebuild")
                       .Method<&LayoutRebuilder::ForceRebuildLayoutImmediate>("ForceRebuildLayoutImmediate")
                       .Method<&LayoutRebuilder::ReapplyDrivenProperties>("ReapplyDrivenProperties")
                       .Method<&LayoutRebuilder::Rebuild>("Rebuild")
                       .Method<&LayoutRebuilder::get_transform>("get_transform")
                       .Method<&LayoutRebuilder::IsDestroyed>("IsDestroyed")
                       .Method<&LayoutRebuilder::LayoutComplete>("LayoutComplete")
                       .Method<&LayoutRebuilder::GraphicUpdateComplete>("GraphicUpdateComplete")
                       .Method<&LayoutRebuilder::GetHashCode>("GetHashCode")
                       .Register() != nullptr;
    // Publishes the rebuilder's canvas operations, the C++ counterpart of the ICanvasElement
    // interface declared above.
    if (ok)
        CanvasElementTable::Add(ClassOf<LayoutRebuilder>::Get(), CanvasElementOperationsOf<LayoutRebuilder>());
    return ok;
}
} // namespace OrreryEngine::UI
