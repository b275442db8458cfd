#include "Runtime/Transform/TransformDispatchInterface.h"

namespace TransformDispatchNull
{
// Stands in until the dispatches install themselves: no system is registered, so nothing is
// ever marked, queued or called back.
class NullChangeDispatch final : public ITransformChangeDispatch
{
public:
    uint64_t GetChangeMaskForInterest(uint32_t) const override { return 0; }
    uint64_t GetHasChangedSystemMask() const override { return 0; }
    uint64_t GetPermanentInterestSystemsMask() const override { return 0; }
    TransformChangeSystemHandle RegisterPermanentInterestSystem(const char*, const Orrery::Type&, uint32_t) override
    {
        return kInvalidTransformChangeSystemHandle;
    }
    void SetHasChangedSystem(TransformChangeSystemHandle) override {}
    void UnregisterSystem(TransformChangeSystemHandle& handle) override
    {
        handle = kInvalidTransformChangeSystemHandle;
    }
    void QueueTransformChangeIfHasChanged(TransformHierarchy&) override {}
    void RemoveFromQueue(TransformHierarchy& hierarchy) override { hierarchy.changeDispatchIndex = -1; }
    void AddPermanentInterests(TransformAccess, const Orrery::Type&) override {}
    void RemovePermanentInterests(TransformAccess, const Orrery::Type&) override {}
    void RecalculatePermanentInterests(TransformAccess) override {}
};

class NullHierarchyChangeDispatch final : public ITransformHierarchyChangeDispatch
{
public:
    uint32_t GetPermanentInterestSystemsMask() const override { return 0; }
    void AddPermanentInterests(TransformAccess, const Orrery::Type&) override {}
    void RemovePermanentInterests(TransformAccess, const Orrery::Type&) override {}
    void RecalculatePermanentInterests(TransformAccess) override {}
    void DispatchSelfOnly(TransformAccess, uint32_t) override {}
    void DispatchSelfAndParents(TransformAccess, uint32_t) override {}
    void DispatchSelfAndAllChildren(TransformAccess, uint32_t) override {}
};

// Constant-initialised, so they are usable before any other static runs.
constinit NullChangeDispatch gNullChangeDispatch;
constinit NullHierarchyChangeDispatch gNullHierarchyChangeDispatch;
ITransformChangeDispatch* gChangeDispatch = &gNullChangeDispatch;
ITransformHierarchyChangeDispatch* gHierarchyChangeDispatch = &gNullHierarchyChangeDispatch;
} // namespace TransformDispatchNull

ITransformChangeDispatch& GetTransformChangeDispatchInterface()
{
    return *TransformDispatchNull::gChangeDispatch;
}

void SetTransformChangeDispatchInterface(ITransformChangeDispatch* dispatch)
{
    TransformDispatchNull::gChangeDispatch = dispatch ? dispatch : &TransformDispatchNull::gNullChangeDispatch;
}

ITransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatchInterface()
{
    return *TransformDispatchNull::gHierarchyChangeDispatch;
}

void SetTransformHierarchyChangeDispatchInterface(ITransformHierarchyChangeDispatch* dispatch)
{
    TransformDispatchNull::gHierarchyChangeDispatch =
        dispatch ? dispatch : &TransformDispatchNull::gNullHierarchyChangeDispatch;
}

uint64_t GetCloneChangeSystemInterestsMask()
{
    return GetTransformChangeDispatchInterface().GetPermanentInterestSystemsMask();
}

uint32_t GetCloneHierarchyChangeSystemInterestsMask()
{
    return GetTransformHierarchyChangeDispatchInterface().GetPermanentInterestSystemsMask();
}

uint64_t GetCloneChangeSystemChangesMask()
{
    return GetTransformChangeDispatchInterface().GetHasChangedSystemMask();
}
