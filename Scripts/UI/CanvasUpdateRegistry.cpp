/*
 * Keeps two singletons, one with the layout and graphic rebuild queues and one with the clippers,
 * together with the tables that map a managed class to its C++ operations. The register calls only
 * queue an element; PerformUpdate, subscribed to the canvases' will-render event when the registry
 * is first created, does the work and empties both queues. Every call on an element or clipper
 * first looks up the operations of its class, and a class without them is skipped. Two flags mark
 * the phase that is running and decide which queue changes are refused meanwhile.
 */
#include "Scripts/UI/CanvasUpdateRegistry.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "Scripts/UI/InterfaceTable.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <string>

namespace OrreryEngine::UI
{
namespace canvas_update_registry_detail
{
// The table is a function-local static, so it is built on first use and is ready even for an Add
// that runs during static initialisation.
InterfaceTable<CanvasElementOperations>& ElementTable()
{
    static InterfaceTable<CanvasElementOperations> s_Table;
    return s_Table;
}
InterfaceTable<ClipperOperations>& Clippers()
{
    static InterfaceTable<ClipperOperations> s_Table;
    return s_Table;
}

corvid::Object* AsObject(ICanvasElement* element)
{
    return corvid::ToObject(element);
}

// Logs the text followed by the element's class name in brackets, or "null" when there is no
// object.
void LogRefused(const char* text, ICanvasElement* element)
{
    corvid::Object* object = AsObject(element);
    const std::string message = std::string(text) + " (" + (object ? object->klass->name : "null") + ")";
    OrreryEngine::Object* context = nullptr;
    // The log context must be an engine object, but an interface can be implemented by a plain
    // managed class. The subclass test guards the static_cast; other elements are logged without a
    // context.
    if (object &&
        corvid_class_is_subclass_of(const_cast<corvid::Class*>(object->klass),
                                    const_cast<corvid::Class*>(corvid::ClassOf<OrreryEngine::Object>::Get()), 0))
        context = static_cast<OrreryEngine::Object*>(object);
    Debug::LogErrorWithContext(corvid::NewString(message.c_str()), context);
}

// Does nothing for a class that has published no operations; the same holds for
// GraphicUpdateComplete below.
void LayoutComplete(ICanvasElement* element)
{
    if (const CanvasElementOperations* operations = CanvasElementTable::Find(AsObject(element)))
        operations->layoutComplete(AsObject(element));
}
void GraphicUpdateComplete(ICanvasElement* element)
{
    if (const CanvasElementOperations* operations = CanvasElementTable::Find(AsObject(element)))
        operations->graphicUpdateComplete(AsObject(element));
}
// An element without operations counts as destroyed, so CleanInvalidItems drops it from the queues
// instead of keeping something that cannot be rebuilt.
bool IsDestroyed(ICanvasElement* element)
{
    const CanvasElementOperations* operations = CanvasElementTable::Find(AsObject(element));
    return operations ? operations->isDestroyed(AsObject(element)) : true;
}
// Null when the class has no operations; ParentCount then gives depth 0.
Transform* TransformOf(ICanvasElement* element)
{
    const CanvasElementOperations* operations = CanvasElementTable::Find(AsObject(element));
    return operations ? operations->transform(AsObject(element)) : nullptr;
}

const char* const kRefusedGraphic = "Trying to add an element for a graphic rebuild while the graphics are rebuilding";
const char* const kRefusedUnregister =
    "Trying to remove an element from its rebuild queue while the queue is rebuilding";
} // namespace canvas_update_registry_detail

// Returns true only for the first report of a class. The caller's list holds one entry per class
// already reported, which keeps a lookup repeated every frame from flooding the log.
bool interface_table_detail::ReportMissing(std::vector<const corvid::Class*>& reported, const corvid::Class* klass,
                                           const char* interfaceName)
{
    for (const corvid::Class* seen : reported)
        if (seen == klass)
            return false;
    reported.push_back(klass);
    const std::string text =
        std::string("The class ") + klass->name + " does not publish its " + interfaceName + " operations.";
    Debug::LogError(corvid::NewString(text.c_str()));
    return true;
}

using namespace canvas_update_registry_detail;

void CanvasElementTable::Add(const corvid::Class* klass, const CanvasElementOperations* operations)
{
    ElementTable().Add(klass, operations);
}
const CanvasElementOperations* CanvasElementTable::Find(corvid::Object* element)
{
    return ElementTable().Find(element, "ICanvasElement");
}
void ClipperTable::Add(const corvid::Class* klass, const ClipperOperations* operations)
{
    Clippers().Add(klass, operations);
}
const ClipperOperations* ClipperTable::Find(corvid::Object* clipper)
{
    return Clippers().Find(clipper, "IClipper");
}

CanvasUpdateRegistry* CanvasUpdateRegistry::s_Instance = nullptr;

// s_Instance is set only after Construct has returned, so if Construct raises, the field stays
// null and the next call starts over.
CanvasUpdateRegistry* CanvasUpdateRegistry::get_instance()
{
    if (!s_Instance)
    {
        CanvasUpdateRegistry* registry = static_cast<CanvasUpdateRegistry*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<CanvasUpdateRegistry>::Get())));
        if (!registry)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "CanvasUpdateRegistry");
        registry->Construct();
        s_Instance = registry;
    }
    return s_Instance;
}

// Both queues exist before the event is subscribed, because PerformUpdate uses them without a null
// check.
void CanvasUpdateRegistry::Construct()
{
    m_LayoutRebuildQueue = Collections::IndexedSet::New();
    m_GraphicRebuildQueue = Collections::IndexedSet::New();
    // The lookup goes by name and parameter count, so "PerformUpdate" must match the name given in
    // RegisterCanvasUpdateRegistry, and that registration must have run before the first
    // get_instance.
    const corvid::Method* update = corvid_class_get_method_from_name(
        const_cast<corvid::Class*>(corvid::ClassOf<CanvasUpdateRegistry>::Get()), "PerformUpdate", 0);
    Canvas::add_willRenderCanvases(corvid::Delegate::Create<Canvas::WillRenderCanvases>(this, update));
}

// Does the same work as the Try variant but drops the result, so the caller is not told whether
// the element was added.
void CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    get_instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
}
bool CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    return get_instance()->InternalRegisterCanvasElementForLayoutRebuild(element);
}
void CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    get_instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
}
bool CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    return get_instance()->InternalRegisterCanvasElementForGraphicRebuild(element);
}
// Each queue decides for itself. Called during the layout passes, this logs a refusal and leaves
// the element in the layout queue, yet still takes it out of the graphic queue.
void CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(ICanvasElement* element)
{
    CanvasUpdateRegistry* registry = get_instance();
    registry->InternalUnRegisterCanvasElementForLayoutRebuild(element);
    registry->InternalUnRegisterCanvasElementForGraphicRebuild(element);
}
bool CanvasUpdateRegistry::IsRebuildingLayout()
{
    return get_instance()->m_PerformingLayoutUpdate;
}
bool CanvasUpdateRegistry::IsRebuildingGraphics()
{
    return get_instance()->m_PerformingGraphicUpdate;
}

// Allowed even while layout is running, because RunPasses reads the count again. An element added
// during the Layout pass gets Layout and PostLayout in this update but has missed Prelayout, and
// it is not sorted by depth. False means it was not added, for instance because it was already
// queued.
bool CanvasUpdateRegistry::InternalRegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    if (LayoutQueue().Contains(element))
        return false;
    return LayoutQueue().AddUnique(element);
}
// Refused from the start of the graphic passes until the queue is cleared. During layout or
// culling it is accepted, and the element is still rebuilt in the same update because the graphic
// passes come later.
bool CanvasUpdateRegistry::InternalRegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    if (m_PerformingGraphicUpdate)
    {
        LogRefused(kRefusedGraphic, element);
        return false;
    }
    return GraphicQueue().AddUnique(element);
}
// Refused while layout runs, since a removal would disturb the indices that RunPasses is walking.
// Otherwise the element is told that its layout is complete whether or not it was queued.
void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForLayoutRebuild(ICanvasElement* element)
{
    if (m_PerformingLayoutUpdate)
    {
        LogRefused(kRefusedUnregister, element);
        return;
    }
    LayoutComplete(element);
    LayoutQueue().Remove(element);
}
void CanvasUpdateRegistry::InternalUnRegisterCanvasElementForGraphicRebuild(ICanvasElement* element)
{
    if (m_PerformingGraphicUpdate)
    {
        LogRefused(kRefusedUnregister, element);
        return;
    }
    GraphicUpdateComplete(element);
    GraphicQueue().Remove(element);
}

// False for null. A managed object that is not an engine object is valid as soon as it exists; an
// engine object is valid only while op_Implicit says so.
bool CanvasUpdateRegistry::ObjectValidForUpdate(ICanvasElement* element)
{
    corvid::Object* object = AsObject(element);
    if (!object)
        return false;
    const corvid::Class* engineObject = corvid::ClassOf<OrreryEngine::Object>::Get();
    if (!corvid_class_is_subclass_of(const_cast<corvid::Class*>(object->klass),
                                     const_cast<corvid::Class*>(engineObject), 0))
        return true;
    return OrreryEngine::Object::op_Implicit(static_cast<OrreryEngine::Object*>(object));
}

// Counts the ancestors by walking up until a parent is missing: 0 for a root, 2 for a grandchild
// of the root. A null or dead child also gives 0.
int32_t CanvasUpdateRegistry::ParentCount(Transform* child)
{
    if (!OrreryEngine::Object::op_Implicit(child))
        return 0;
    int32_t count = 0;
    for (Transform* parent = child->get_parent(); OrreryEngine::Object::op_Implicit(parent);
         parent = parent->get_parent())
        ++count;
    return count;
}

// Negative when a has fewer ancestors than b, which puts parents before their children: a root
// against a grandchild gives 0 - 2 = -2. Both counts are zero or more, so the subtraction cannot
// overflow. Each comparison walks both parent chains.
int32_t CanvasUpdateRegistry::SortLayoutList(corvid::Object* a, corvid::Object* b)
{
    return ParentCount(TransformOf(corvid::FromObject<ICanvasElement>(a))) -
           ParentCount(TransformOf(corvid::FromObject<ICanvasElement>(b)));
}

void CanvasUpdateRegistry::CleanInvalidItems()
{
    // Walks from the end so that removing entry i leaves the entries still to be visited at their
    // indices.
    for (int32_t i = LayoutQueue().get_Count() - 1; i >= 0; --i)
    {
        ICanvasElement* element = LayoutQueue().get_Item(i);
        if (!element)
        {
            LayoutQueue().RemoveAt(i);
            continue;
        }
        if (IsDestroyed(element))
        {
            // Removed before the callback, so the element is already out of the queue when it is
            // told that it is complete.
            LayoutQueue().RemoveAt(i);
            LayoutComplete(element);
        }
    }
    for (int32_t i = GraphicQueue().get_Count() - 1; i >= 0; --i)
    {
        ICanvasElement* element = GraphicQueue().get_Item(i);
        if (!element)
        {
            GraphicQueue().RemoveAt(i);
            continue;
        }
        if (IsDestroyed(element))
        {
            GraphicQueue().RemoveAt(i);
            GraphicUpdateComplete(element);
        }
    }
}

// Finishes one pass for the whole queue before starting the next. For layout that means Prelayout
// for every element, then Layout, then PostLayout. The enum values from first to last must
// therefore stay consecutive and in running order.
void CanvasUpdateRegistry::RunPasses(Collections::IndexedSetView<ICanvasElement> queue, CanvasUpdate first,
                                     CanvasUpdate last)
{
    for (int32_t pass = int32_t(first); pass <= int32_t(last); ++pass)
    {
        // The count is read again for every element: elements queued meanwhile run too.
        for (int32_t i = 0; i < queue.get_Count(); ++i)
        {
            ICanvasElement* element = queue.get_Item(i);
            try
            {
                // Tested again in each pass, because a rebuild earlier in the same update may have
                // destroyed this element.
                if (ObjectValidForUpdate(element))
                    if (const CanvasElementOperations* operations = CanvasElementTable::Find(AsObject(element)))
                        operations->rebuild(AsObject(element), CanvasUpdate(pass));
            }
            catch (const corvid::ManagedException& exception)
            {
                Debug::LogExceptionWithContext(exception.Get(), TransformOf(element));
            }
        }
    }
}

// The order of the phases matters: each one may queue work for a later phase, and each queue is
// cleared before its flag is lowered.
void CanvasUpdateRegistry::PerformUpdate()
{
    UISystemProfilerApi::BeginSample(UISystemProfilerApi::Layout);
    // Comes before the sort, which asks every queued element for its transform; elements that
    // report themselves destroyed are gone by then.
    CleanInvalidItems();

    // Stays set through the passes, the completion calls and Clear, so nothing can be unregistered
    // from the layout queue while it is being indexed.
    m_PerformingLayoutUpdate = true;
    LayoutQueue().Sort(&SortLayoutList);
    RunPasses(LayoutQueue(), CanvasUpdate::Prelayout, CanvasUpdate::PostLayout);
    for (int32_t i = 0; i < LayoutQueue().get_Count(); ++i)
        LayoutComplete(LayoutQueue().get_Item(i));
    LayoutQueue().Clear();
    m_PerformingLayoutUpdate = false;

    // Runs when layout has settled, so clipping sees the new rects, and before the graphic flag is
    // set, so a clipper can still queue graphics for this update.
    ClipperRegistry::get_instance()->Cull();

    m_PerformingGraphicUpdate = true;
    // The graphic queue is not sorted; its elements run in queue order.
    RunPasses(GraphicQueue(), CanvasUpdate::PreRender, CanvasUpdate::LatePreRender);
    for (int32_t i = 0; i < GraphicQueue().get_Count(); ++i)
        GraphicUpdateComplete(GraphicQueue().get_Item(i));
    GraphicQueue().Clear();
    m_PerformingGraphicUpdate = false;
    // The sample opened under the Layout id closes only here, so its time also includes culling
    // and the graphic passes.
    UISystemProfilerApi::EndSample(UISystemProfilerApi::Layout);
}

ClipperRegistry* ClipperRegistry::s_Instance = nullptr;

// Created on first use like the registry above, with the static set only after Construct has
// succeeded.
ClipperRegistry* ClipperRegistry::get_instance()
{
    if (!s_Instance)
    {
        ClipperRegistry* registry = static_cast<ClipperRegistry*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<ClipperRegistry>::Get())));
        if (!registry)
            corvid::RaiseException("System", "OutOfMemoryException", "%s", "ClipperRegistry");
        registry->Construct();
        s_Instance = registry;
    }
    return s_Instance;
}
void ClipperRegistry::Construct()
{
    m_Clippers = Collections::IndexedSet::New();
}
// Runs the clippers in index order and reads the count each time, so one registered during the
// loop is reached as well.
void ClipperRegistry::Cull()
{
    for (int32_t i = 0; i < Clippers().get_Count(); ++i)
    {
        corvid::Object* clipper = corvid::ToObject(Clippers().get_Item(i));
        if (const ClipperOperations* operations = ClipperTable::Find(clipper))
            operations->performClipping(clipper);
    }
}
// Null is ignored, and AddUnique keeps a clipper that registers twice from being run twice per
// update.
void ClipperRegistry::Register(IClipper* clipper)
{
    if (clipper)
        get_instance()->Clippers().AddUnique(clipper);
}
void ClipperRegistry::Unregister(IClipper* clipper)
{
    get_instance()->Clippers().Remove(clipper);
}

// Each step runs only if the ones before it succeeded, so the first failure ends the registration
// and gives false. CanvasUpdate goes first because the signature of Rebuild uses it.
bool RegisterCanvasUpdateRegistry(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    bool ok = CORVID_CLASS(image, CanvasUpdate, ns, "CanvasUpdate").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ICanvasElement, ns, "ICanvasElement")
                       .Interface()
                       .AbstractMethod<void(CanvasUpdate)>("Rebuild")
                       .AbstractMethod<Transform*()>("get_transform")
                       .AbstractMethod<void()>("LayoutComplete")
                       .AbstractMethod<void()>("GraphicUpdateComplete")
                       .AbstractMethod<bool()>("IsDestroyed")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, IClipper, ns, "IClipper")
                       .Interface()
                       .AbstractMethod<void()>("PerformClipping")
                       .Register() != nullptr;
    // PerformUpdate has to stay in this list under this exact name, since Construct finds it by
    // name to subscribe it.
    ok = ok &&
         CORVID_CLASS(image, CanvasUpdateRegistry, ns, "CanvasUpdateRegistry")
                 .StaticField("s_Instance", &CanvasUpdateRegistry::s_Instance, kFieldPrivate)
                 .Field("m_PerformingLayoutUpdate", &CanvasUpdateRegistry::m_PerformingLayoutUpdate, kFieldPrivate)
                 .Field("m_PerformingGraphicUpdate", &CanvasUpdateRegistry::m_PerformingGraphicUpdate, kFieldPrivate)
                 .Field("m_LayoutRebuildQueue", &CanvasUpdateRegistry::m_LayoutRebuildQueue, kFieldPrivate)
                 .Field("m_GraphicRebuildQueue", &CanvasUpdateRegistry::m_GraphicRebuildQueue, kFieldPrivate)
                 .Method<&CanvasUpdateRegistry::get_instance>("get_instance")
                 .Method<&CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild>(
                     "RegisterCanvasElementForLayoutRebuild")
                 .Method<&CanvasUpdateRegistry::TryRegisterCanvasElementForLayoutRebuild>(
                     "TryRegisterCanvasElementForLayoutRebuild")
                 .Method<&CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild>(
                     "RegisterCanvasElementForGraphicRebuild")
                 .Method<&CanvasUpdateRegistry::TryRegisterCanvasElementForGraphicRebuild>(
                     "TryRegisterCanvasElementForGraphicRebuild")
                 .Method<&CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild>("UnRegisterCanvasElementForRebuild")
                 .Method<&CanvasUpdateRegistry::IsRebuildingLayout>("IsRebuildingLayout")
                 .Method<&CanvasUpdateRegistry::IsRebuildingGraphics>("IsRebuildingGraphics")
                 .Method<&CanvasUpdateRegistry::PerformUpdate>("PerformUpdate")
                 .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, ClipperRegistry, ns, "ClipperRegistry")
                       .StaticField("s_Instance", &ClipperRegistry::s_Instance, kFieldPrivate)
                       .Field("m_Clippers", &ClipperRegistry::m_Clippers, kFieldPrivate)
                       .Method<&ClipperRegistry::get_instance>("get_instance")
                       .Method<&ClipperRegistry::Cull>("Cull")
                       .Method<&ClipperRegistry::Register>("Register")
                       .Method<&ClipperRegistry::Unregister>("Unregister")
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine::UI
