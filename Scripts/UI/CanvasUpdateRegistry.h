#pragma once
// The once-a-frame rebuild: elements queued for layout get the layout passes
// (parents first), then the rect clippers cull, then elements queued for
// graphics get the graphic passes. Each queued element is rebuilt at most once
// per pass; an exception from one element is logged with its transform and
// the update goes on.
//
//   CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(graphic);   // queued for the next update
//   Canvas::ForceUpdateCanvases();                                           // runs PerformUpdate now
//
// ICanvasElement and IClipper are interfaces of the scripts' metadata; their
// C++ implementers publish their operations with CanvasElementTable::Add and
// ClipperTable::Add (the managed class and its subclasses dispatch through
// them). Main thread only.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/UI/IndexedSet.h"

#include <cstdint>

namespace OrreryEngine::UI
{
enum class CanvasUpdate : int32_t
{
    Prelayout = 0,
    Layout = 1,
    PostLayout = 2,
    PreRender = 3,
    LatePreRender = 4,
    MaxUpdateValue = 5
};

struct ICanvasElement : corvid::ReferenceTag
{
};
struct IClipper : corvid::ReferenceTag
{
};

// The operations of ICanvasElement for one implementing class and its subclasses.
struct CanvasElementOperations
{
    void (*rebuild)(corvid::Object* element, CanvasUpdate executing);
    Transform* (*transform)(corvid::Object* element);
    void (*layoutComplete)(corvid::Object* element);
    void (*graphicUpdateComplete)(corvid::Object* element);
    bool (*isDestroyed)(corvid::Object* element);
};
struct ClipperOperations
{
    void (*performClipping)(corvid::Object* clipper);
};

// The operations of T's class (its own virtuals do the rest).
template <class T> const CanvasElementOperations* CanvasElementOperationsOf()
{
    static const CanvasElementOperations s_Operations = {
        [](corvid::Object* e, CanvasUpdate u) { static_cast<T*>(e)->Rebuild(u); },
        [](corvid::Object* e) { return static_cast<T*>(e)->get_transform(); },
        [](corvid::Object* e) { static_cast<T*>(e)->LayoutComplete(); },
        [](corvid::Object* e) { static_cast<T*>(e)->GraphicUpdateComplete(); },
        [](corvid::Object* e) { return static_cast<T*>(e)->IsDestroyed(); }};
    return &s_Operations;
}

// Class → operations: the nearest registered class up the parent chain.
namespace CanvasElementTable
{
void Add(const corvid::Class* klass, const CanvasElementOperations* operations);
// Null (logged once per class) when the element's class never published them.
const CanvasElementOperations* Find(corvid::Object* element);
} // namespace CanvasElementTable
namespace ClipperTable
{
void Add(const corvid::Class* klass, const ClipperOperations* operations);
const ClipperOperations* Find(corvid::Object* clipper);
} // namespace ClipperTable

class CanvasUpdateRegistry : public corvid::Object
{
public:
    static CanvasUpdateRegistry* s_Instance;

    bool m_PerformingLayoutUpdate = false;
    bool m_PerformingGraphicUpdate = false;
    Collections::IndexedSet* m_LayoutRebuildQueue = nullptr;
    Collections::IndexedSet* m_GraphicRebuildQueue = nullptr;

    Collections::IndexedSetView<ICanvasElement> LayoutQueue() { return {m_LayoutRebuildQueue}; }
    Collections::IndexedSetView<ICanvasElement> GraphicQueue() { return {m_GraphicRebuildQueue}; }

    static CanvasUpdateRegistry* get_instance();
    void Construct();

    static void RegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static bool TryRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    static void RegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static bool TryRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    static void UnRegisterCanvasElementForRebuild(ICanvasElement* element);
    static bool IsRebuildingLayout();
    static bool IsRebuildingGraphics();

    // The frame's update, subscribed to the canvases' will-render event.
    void PerformUpdate();

    static bool ObjectValidForUpdate(ICanvasElement* element);
    static int32_t ParentCount(Transform* child);
    static int32_t SortLayoutList(corvid::Object* a, corvid::Object* b);

private:
    bool InternalRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    bool InternalRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    void InternalUnRegisterCanvasElementForLayoutRebuild(ICanvasElement* element);
    void InternalUnRegisterCanvasElementForGraphicRebuild(ICanvasElement* element);
    void CleanInvalidItems();
    void RunPasses(Collections::IndexedSetView<ICanvasElement> queue, CanvasUpdate first, CanvasUpdate last);
};

class ClipperRegistry : public corvid::Object
{
public:
    static ClipperRegistry* s_Instance;
    Collections::IndexedSet* m_Clippers = nullptr;
    Collections::IndexedSetView<IClipper> Clippers() { return {m_Clippers}; }

    static ClipperRegistry* get_instance();
    void Construct();
    void Cull();
    static void Register(IClipper* clipper);
    static void Unregister(IClipper* clipper);
};

bool RegisterCanvasUpdateRegistry(corvid::Image* image);
} // namespace OrreryEngine::UI
