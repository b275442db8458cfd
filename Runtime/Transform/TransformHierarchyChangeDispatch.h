#pragma once
// Structural changes of transform trees (storage moved, parent or children changed, a subtree
// about to be destroyed, a replaced transform component), delivered at once: the operation that
// changes the tree calls the interested systems before it returns.
//
//   static void OnParentChanged(const TransformAccess* accesses, uint32_t count) { ... }
//
//   TransformHierarchyChangeSystemHandle s = gTransformHierarchyChangeDispatch->RegisterSystem(
//       "gSkinSystem", TransformHierarchyChangeDispatch::kHierarchyParent, OnParentChanged);
//   gTransformHierarchyChangeDispatch->SetSystemInterested(transform.GetTransformAccess(), s, true);
//   ...                                       // re-parenting calls OnParentChanged with the subtree
//   gTransformHierarchyChangeDispatch->UnregisterSystem(s);   // s is -1 afterwards
//
// Main thread only. A callback gets every transform of one dispatch that its system marked, in
// one call; the array lives only for the call, and the callback must not change the tree.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Transform/TransformDispatchInterface.h"

#include <cstdint>

class TransformHierarchyChangeDispatch final : public ITransformHierarchyChangeDispatch
{
public:
    enum
    {
        kMaxSystems = 31,
        // Dispatch buffers up to this many entries live on the stack, larger ones in "TempAlloc".
        kStackBufferEntries = 124
    };

    typedef void SystemCallback(const TransformAccess* accesses, uint32_t count);

    TransformHierarchyChangeDispatch();
    ~TransformHierarchyChangeDispatch() override;
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    // Creates gTransformHierarchyChangeDispatch and installs it as the transform code's
    // hierarchy-change interface; CleanupClass undoes both.
    static void InitializeClass(void* userData = nullptr);
    static void CleanupClass(void* userData = nullptr);

    // -1 with an error when all 31 handles are in use, or for no kinds or no callback.
    TransformHierarchyChangeSystemHandle RegisterSystem(const char* name, uint32_t interestKinds,
                                                        SystemCallback* callback);
    // Every transform whose game object holds a component of the type or of a non-abstract
    // derived type, or that is such a transform itself, is interested without being marked.
    TransformHierarchyChangeSystemHandle RegisterPermanentInterestSystem(const char* name, const Orrery::Type& type,
                                                                         uint32_t interestKinds,
                                                                         SystemCallback* callback);
    // Frees the handle and sets it to -1; -1 does nothing. Per-transform bits are not swept.
    void UnregisterSystem(TransformHierarchyChangeSystemHandle& handle);

    uint32_t GetRegisteredSystemsMask() const { return m_RegisteredSystems; }
    uint32_t GetPermanentInterestSystemsMask() const override { return m_PermanentSystems; }
    // Empty for a free handle.
    const core::string& GetSystemName(TransformHierarchyChangeSystemHandle handle) const;

    void SetSystemInterested(TransformAccess access, TransformHierarchyChangeSystemHandle handle, bool interested);
    bool GetSystemInterested(TransformAccessReadOnly access, TransformHierarchyChangeSystemHandle handle) const;

    void AddPermanentInterests(TransformAccess access, const Orrery::Type& type) override;
    void RemovePermanentInterests(TransformAccess access, const Orrery::Type& type) override;
    void RecalculatePermanentInterests(TransformAccess access) override;

    // Each interested system whose kinds meet the given kinds is called once, in handle order,
    // with its transforms: the one transform; the transform and its ancestors, nearest first;
    // or the subtree in pre-order.
    void DispatchSelfOnly(TransformAccess access, uint32_t interestKinds) override;
    void DispatchSelfAndParents(TransformAccess access, uint32_t interestKinds) override;
    void DispatchSelfAndAllChildren(TransformAccess access, uint32_t interestKinds) override;

private:
    struct SystemRecord
    {
        // 0 marks a free record.
        uint32_t interestKinds;
        SystemCallback* callback;
        core::string name;
    };

    bool IsValidHandle(TransformHierarchyChangeSystemHandle handle, const char* caller) const;

    uint32_t m_RegisteredSystems;
    SystemRecord m_Systems[kMaxSystems];
    uint32_t m_PermanentSystems;
    core::hash_map<uint32_t, uint32_t> m_PermanentInterestsByType;
};

// The engine's dispatch; null before start-up and after clean-up.
extern TransformHierarchyChangeDispatch* gTransformHierarchyChangeDispatch;
