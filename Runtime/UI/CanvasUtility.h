/*
 * Connects the canvas classes to the engine's transform change tracking. A class registers a
 * system for movement or sibling order, keeps the handle, marks the transforms it cares about, and
 * later polls the handle to get its components back from the transforms that changed. Parent
 * changes take another route: they are registered by component type and arrive through a callback,
 * which turns the reported accesses into member calls. Without a dispatch, registration returns an
 * invalid handle, and the marking and polling helpers do nothing with it.
 */
#pragma once
// Small helpers the canvas classes share: the transform change dispatch, a
// component's transform and walks over a transform subtree.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace UI
{
inline TransformChangeDispatch* GetTransformDispatch()
{
    return TransformChangeDispatch::gTransformChangeDispatch;
}

inline Transform* TransformOf(const Orrery::Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Every game object of the subtree, the root first, in child order.
template <class Function> void ForEachInSubtree(Transform& root, Function&& function)
{
    // A transform without a game object is not reported, but the walk still goes on to its
    // children.
    if (GameObject* go = root.GetGameObjectPtr())
        function(*go);
    // Count and children are read live, so the callback must not detach or reorder them: if the
    // first of three children is detached during its visit, the second moves into slot 0 and the
    // walk goes on with slot 1.
    for (int i = 0; i < root.GetChildrenCount(); ++i)
        ForEachInSubtree(root.GetChild(i), function);
}

// Marks or unmarks the component's transform for a change system.
inline void SetTransformInterest(const Orrery::Component& component, TransformChangeSystemHandle handle,
                                 bool interested)
{
    Transform* transform = TransformOf(component);
    if (transform != nullptr && GetTransformDispatch() != nullptr && handle != kInvalidTransformChangeSystemHandle)
        GetTransformDispatch()->SetSystemInterested(transform->GetTransformAccess(), handle, interested);
}

// The components of T on the transforms a change system reported, each once.
template <class T, class Function> void ForEachChanged(TransformChangeSystemHandle handle, Function&& function)
{
    TransformChangeDispatch* dispatch = GetTransformDispatch();
    if (dispatch == nullptr || handle == kInvalidTransformChangeSystemHandle || dispatch->IsIdleSystem(handle))
        return;
    dynamic_array<TransformAccessReadOnly> changed(kMemTempAlloc);
    // Reading also clears, so each change reaches one poll of the handle; a second call with no
    // change in between finds nothing.
    dispatch->GetAndClearChangedTransforms(handle, changed);
    for (const TransformAccessReadOnly& access : changed)
    {
        // An access is a hierarchy and a slot in it. The table that maps it back to a Transform is
        // for the main thread only, which binds the callers to that thread too.
        Transform* transform = access.hierarchy->mainThreadOnlyTransformPointers[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (T* component = go != nullptr ? go->QueryComponent<T>() : nullptr)
            function(*component);
    }
}

inline TransformChangeSystemHandle RegisterChangeSystem(const char* name, uint32_t interests)
{
    TransformChangeDispatch* dispatch = GetTransformDispatch();
    if (dispatch == nullptr)
        return kInvalidTransformChangeSystemHandle;
    return dispatch->RegisterSystem(name, interests);
}

inline TransformChangeSystemHandle RegisterTRSSystem(const char* name)
{
    return RegisterChangeSystem(name, ITransformChangeDispatch::kInterestPosition |
                                          ITransformChangeDispatch::kInterestRotation |
                                          ITransformChangeDispatch::kInterestScale);
}

inline TransformChangeSystemHandle RegisterSiblingSystem(const char* name)
{
    return RegisterChangeSystem(name, ITransformChangeDispatch::kInterestSiblingOrder);
}

inline void UnregisterSystem(TransformChangeSystemHandle& handle)
{
    if (GetTransformDispatch() != nullptr && handle != kInvalidTransformChangeSystemHandle)
        GetTransformDispatch()->UnregisterSystem(handle);
    // The caller's handle is reset so that a second call does not unregister the same system
    // again.
    handle = kInvalidTransformChangeSystemHandle;
}
// A parent-change system for every transform whose game object holds a T;
// the callback gets each such component once per change.
template <class T> void ForEachComponentOf(const TransformAccess* accesses, uint32_t count, void (T::*member)())
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->mainThreadOnlyTransformPointers[accesses[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (T* component = go != nullptr ? go->QueryComponent<T>() : nullptr)
            (component->*member)();
    }
}

template <class T>
TransformHierarchyChangeSystemHandle RegisterParentSystem(const char* name,
                                                          TransformHierarchyChangeDispatch::SystemCallback* callback)
{
    if (gTransformHierarchyChangeDispatch == nullptr)
        return TransformHierarchyChangeSystemHandle(-1);
    // Interest follows the component type here, so no transform has to be marked with
    // SetTransformInterest.
    return gTransformHierarchyChangeDispatch->RegisterPermanentInterestSystem(
        name, *TypeOf<T>(), ITransformHierarchyChangeDispatch::kHierarchyParent, callback);
}

inline void UnregisterParentSystem(TransformHierarchyChangeSystemHandle& handle)
{
    if (gTransformHierarchyChangeDispatch != nullptr)
        gTransformHierarchyChangeDispatch->UnregisterSystem(handle);
}
} // namespace UI
