/*
 * Calls registered systems at once when a transform tree changes shape. Registration hands out a
 * handle that doubles as a bit number; a slot opts in by that bit in hierarchySystemInterested,
 * set per transform or from component types through m_PermanentInterestsByType. A dispatch reaches
 * a system when a visited slot has its bit, its record shares a kind with the request and its
 * callback is set. Callbacks run inside the dispatch in ascending handle order, so the block must
 * stay alive until it returns.
 */
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

TransformHierarchyChangeDispatch* gTransformHierarchyChangeDispatch = nullptr;

namespace TransformHierarchyChangeDispatchDetail
{
RegisterRuntimeInitializeAndCleanup
    s_HierarchyChangeDispatchRegistration(TransformHierarchyChangeDispatch::InitializeClass,
                                          TransformHierarchyChangeDispatch::CleanupClass,
                                          kRuntimeInitializeOrderTransformDispatch);

// The one buffer of a dispatch: on the stack when small, otherwise from "TempAlloc".
class AccessBuffer
{
public:
    // count is an upper bound of the entries needed, not the number filled; entries are
    // uninitialised until the dispatch writes them.
    explicit AccessBuffer(uint32_t count)
        : m_Data(count <= TransformHierarchyChangeDispatch::kStackBufferEntries
                     ? m_Stack
                     : static_cast<TransformAccess*>(ORRERY_MALLOC(kMemTempAlloc, sizeof(TransformAccess) * count)))
    {
    }
    ~AccessBuffer()
    {
        // The pointer itself records which storage was used, so just the allocated case is freed.
        if (m_Data != m_Stack)
            ORRERY_FREE(kMemTempAlloc, m_Data);
    }
    // A copy would point into the other object's stack array or free the same memory twice.
    AccessBuffer(const AccessBuffer&) = delete;
    AccessBuffer& operator=(const AccessBuffer&) = delete;

    TransformAccess* Get() { return m_Data; }

private:
    TransformAccess m_Stack[TransformHierarchyChangeDispatch::kStackBufferEntries];
    TransformAccess* m_Data;
};
} // namespace TransformHierarchyChangeDispatchDetail

// Records have to start with no interest kinds, since RegisterSystem takes that as the mark of a
// free one.
TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
    : m_RegisteredSystems(0), m_Systems(), m_PermanentSystems(0), m_PermanentInterestsByType(kMemHashMap)
{
}

TransformHierarchyChangeDispatch::~TransformHierarchyChangeDispatch()
{
    // Uninstalls itself if it is still the one installed; another dispatch put in its place is
    // left alone.
    if (&GetTransformHierarchyChangeDispatchInterface() == this)
        SetTransformHierarchyChangeDispatchInterface(nullptr);
}

void TransformHierarchyChangeDispatch::InitializeClass(void*)
{
    // A repeated call keeps the existing dispatch and its registrations.
    if (gTransformHierarchyChangeDispatch != nullptr)
        return;
    gTransformHierarchyChangeDispatch = ORRERY_NEW(TransformHierarchyChangeDispatch, kMemDefault)();
    SetTransformHierarchyChangeDispatchInterface(gTransformHierarchyChangeDispatch);
}

void TransformHierarchyChangeDispatch::CleanupClass(void*)
{
    ORRERY_DELETE(gTransformHierarchyChangeDispatch, kMemDefault);
}

bool TransformHierarchyChangeDispatch::IsValidHandle(TransformHierarchyChangeSystemHandle handle,
                                                     const char* caller) const
{
    // The range test comes first because shifting by 32 or more is undefined. The invalid handle,
    // with all bits set, fails here and is printed as -1.
    if (handle < kMaxSystems && (m_RegisteredSystems & (1u << handle)) != 0)
        return true;
    ErrorStringMsg("TransformHierarchyChangeDispatch::%s: %d is not a registered system handle", caller,
                   static_cast<int>(handle));
    return false;
}

TransformHierarchyChangeSystemHandle
TransformHierarchyChangeDispatch::RegisterSystem(const char* name, uint32_t interestKinds, SystemCallback* callback)
{
    const char* shownName = name != nullptr ? name : "";
    // A record without kinds reads as free and would be handed out twice; one without a
    // callback could not be called.
    if (interestKinds == 0 || callback == nullptr)
    {
        ErrorStringMsg("TransformHierarchyChangeDispatch: system \"%s\" needs interest kinds and a callback",
                       shownName);
        return kInvalidTransformChangeSystemHandle;
    }
    // Takes the lowest free record, so with 0, 1 and 2 in use and 1 then unregistered, the next
    // system gets handle 1.
    for (uint32_t handle = 0; handle < kMaxSystems; ++handle)
    {
        SystemRecord& record = m_Systems[handle];
        if (record.interestKinds != 0)
            continue;
        record.interestKinds = interestKinds;
        record.callback = callback;
        record.name = shownName;
        m_RegisteredSystems |= 1u << handle;
        return handle;
    }
    ErrorString("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return kInvalidTransformChangeSystemHandle;
}

TransformHierarchyChangeSystemHandle
TransformHierarchyChangeDispatch::RegisterPermanentInterestSystem(const char* name, const Orrery::Type& type,
                                                                  uint32_t interestKinds, SystemCallback* callback)
{
    // Checked before registering, so a refused type uses up no record.
    if (!TransformChangeDispatchInternal::CanTakePermanentInterest(type, "TransformHierarchyChangeDispatch"))
        return kInvalidTransformChangeSystemHandle;
    const TransformHierarchyChangeSystemHandle handle = RegisterSystem(name, interestKinds, callback);
    if (handle == kInvalidTransformChangeSystemHandle)
        return handle;
    const uint32_t bit = 1u << handle;
    // Marks the bit as one that RecalculatePermanentInterests rebuilds from types. Transforms that
    // already exist are not updated here.
    m_PermanentSystems |= bit;
    TransformChangeDispatchInternal::AddPermanentInterest(m_PermanentInterestsByType, type, bit);
    return handle;
}

void TransformHierarchyChangeDispatch::UnregisterSystem(TransformHierarchyChangeSystemHandle& handle)
{
    if (handle == kInvalidTransformChangeSystemHandle)
        return;
    // The caller's handle is reset before the work starts, which makes a second call with it a
    // no-op.
    const TransformHierarchyChangeSystemHandle freed = handle;
    handle = kInvalidTransformChangeSystemHandle;
    if (freed >= kMaxSystems)
    {
        ErrorStringMsg("TransformHierarchyChangeDispatch::UnregisterSystem: %d is not a system handle",
                       static_cast<int>(freed));
        return;
    }
    const uint32_t bit = 1u << freed;
    m_RegisteredSystems &= ~bit;
    SystemRecord& record = m_Systems[freed];
    // Frees the record for reuse; a dispatch in progress that reaches it later skips it.
    record.interestKinds = 0;
    record.callback = nullptr;
    record.name.clear();
    if ((m_PermanentSystems & bit) != 0)
    {
        // Left in the map, the bit would pass the type's interest to whichever system gets this
        // handle next.
        TransformChangeDispatchInternal::RemovePermanentInterest(m_PermanentInterestsByType, bit);
        m_PermanentSystems &= ~bit;
    }
}

const core::string& TransformHierarchyChangeDispatch::GetSystemName(TransformHierarchyChangeSystemHandle handle) const
{
    static const core::string s_NoName;
    // An unregistered handle in range gives its cleared name. The reference is to the record's own
    // string, so it changes with the record.
    return handle < kMaxSystems ? m_Systems[handle].name : s_NoName;
}

void TransformHierarchyChangeDispatch::SetSystemInterested(TransformAccess access,
                                                           TransformHierarchyChangeSystemHandle handle, bool interested)
{
    if (!TransformChangeDispatchInternal::IsValidAccess(access,
                                                        "TransformHierarchyChangeDispatch::SetSystemInterested") ||
        !IsValidHandle(handle, "SetSystemInterested"))
        return;
    // Changes one system's bit on one slot and calls nothing; handle 3 stands for 0x8.
    uint32_t& mask = access.hierarchy->hierarchySystemInterested[access.index];
    if (interested)
        mask |= 1u << handle;
    else
        mask &= ~(1u << handle);
}

// Unlike the setter, this answers false for an out-of-range handle without reporting an error
// about it.
bool TransformHierarchyChangeDispatch::GetSystemInterested(TransformAccessReadOnly access,
                                                           TransformHierarchyChangeSystemHandle handle) const
{
    if (!TransformChangeDispatchInternal::IsValidAccess(access,
                                                        "TransformHierarchyChangeDispatch::GetSystemInterested") ||
        handle >= kMaxSystems)
        return false;
    return (access.hierarchy->hierarchySystemInterested[access.index] & (1u << handle)) != 0;
}

void TransformHierarchyChangeDispatch::AddPermanentInterests(TransformAccess access, const Orrery::Type& type)
{
    if (!TransformChangeDispatchInternal::IsValidAccess(access,
                                                        "TransformHierarchyChangeDispatch::AddPermanentInterests"))
        return;
    // The entry holds the bits of the systems tied to this type; they are added, so interests set
    // per transform survive.
    auto it = m_PermanentInterestsByType.find(type.GetRuntimeTypeIndex());
    if (it != m_PermanentInterestsByType.end())
        access.hierarchy->hierarchySystemInterested[access.index] |= it->second;
}

void TransformHierarchyChangeDispatch::RemovePermanentInterests(TransformAccess access, const Orrery::Type& type)
{
    // The type's bits are not simply cleared, because another component on the transform may still
    // call for them. The slot's mask is rebuilt instead, and a type without interests costs one
    // lookup.
    if (m_PermanentInterestsByType.find(type.GetRuntimeTypeIndex()) != m_PermanentInterestsByType.end())
        RecalculatePermanentInterests(access);
}

void TransformHierarchyChangeDispatch::RecalculatePermanentInterests(TransformAccess access)
{
    if (!TransformChangeDispatchInternal::IsValidAccess(
            access, "TransformHierarchyChangeDispatch::RecalculatePermanentInterests"))
        return;
    TransformHierarchy& hierarchy = *access.hierarchy;
    // Keeps the bits set per transform and collects the permanent ones afresh from the slot's
    // owner, which must therefore be in place. With mask 0b0111 and permanent systems 0b0011,
    // collection starts from 0b0100.
    hierarchy.hierarchySystemInterested[access.index] = TransformChangeDispatchInternal::CollectPermanentInterests(
        m_PermanentInterestsByType, hierarchy.mainThreadOnlyTransformPointers[access.index],
        hierarchy.hierarchySystemInterested[access.index] & ~m_PermanentSystems);
}

void TransformHierarchyChangeDispatch::DispatchSelfOnly(TransformAccess access, uint32_t interestKinds)
{
    // A null access is an accepted no-op and returns before the validity check.
    if (access.hierarchy == nullptr || access.index == 0xFFFFFFFFu)
        return;
    if (!TransformChangeDispatchInternal::IsValidAccess(access, "TransformHierarchyChangeDispatch::DispatchSelfOnly"))
        return;
    for (uint32_t handle = 0; handle < kMaxSystems; ++handle)
    {
        // Read each time: a callback may unregister systems.
        if ((access.hierarchy->hierarchySystemInterested[access.index] & (1u << handle)) == 0)
            continue;
        // One shared kind is enough: a system registered for 0x06 hears a request of 0x04. The
        // callback gets the address of this call's own copy of access and must not keep it.
        const SystemRecord& record = m_Systems[handle];
        if ((record.interestKinds & interestKinds) != 0 && record.callback != nullptr)
            record.callback(&access, 1);
    }
}

void TransformHierarchyChangeDispatch::DispatchSelfAndParents(TransformAccess access, uint32_t interestKinds)
{
    if (access.hierarchy == nullptr || access.index == 0xFFFFFFFFu)
        return;
    if (!TransformChangeDispatchInternal::IsValidAccess(access,
                                                        "TransformHierarchyChangeDispatch::DispatchSelfAndParents"))
        return;
    const TransformHierarchy& hierarchy = *access.hierarchy;

    // The chain's length and the systems that marked any of it; a chain longer than the block
    // can only be a cycle.
    uint32_t chainLength = 0;
    uint32_t chainInterests = 0;
    // Walks from the transform to its root, checking a slot before it is used as an index. In a
    // block of 4 slots, a fifth step is an error and no system is called.
    for (int32_t slot = static_cast<int32_t>(access.index); slot >= 0; slot = hierarchy.parentIndices[slot])
    {
        if (chainLength == hierarchy.capacity || static_cast<uint32_t>(slot) >= hierarchy.capacity)
        {
            ErrorString("TransformHierarchyChangeDispatch: the parent chain of a transform is broken; nothing is "
                        "dispatched");
            return;
        }
        chainInterests |= hierarchy.hierarchySystemInterested[slot];
        ++chainLength;
    }
    // Bits without a registered system do not count, and with none left no buffer is set up.
    if ((chainInterests & m_RegisteredSystems) == 0)
        return;

    TransformHierarchyChangeDispatchDetail::AccessBuffer buffer(chainLength);
    TransformAccess* entries = buffer.Get();
    for (uint32_t handle = 0; handle < kMaxSystems; ++handle)
    {
        const uint32_t bit = 1u << handle;
        const SystemRecord& record = m_Systems[handle];
        // chainInterests dates from before the first callback, while the record is read now, so a
        // system unregistered by an earlier callback is skipped.
        if ((chainInterests & bit) == 0 || (record.interestKinds & interestKinds) == 0 || record.callback == nullptr)
            continue;
        uint32_t count = 0;
        // The masks are read again for this system, as an earlier callback may have changed them;
        // the count limit keeps the writes inside the buffer. For chain 7, 3, 0 with 7 and 0
        // marked, the callback gets 7, 0.
        for (int32_t slot = static_cast<int32_t>(access.index); slot >= 0 && count < chainLength;
             slot = hierarchy.parentIndices[slot])
        {
            if ((hierarchy.hierarchySystemInterested[slot] & bit) != 0)
                entries[count++] = TransformAccess{access.hierarchy, static_cast<uint32_t>(slot)};
        }
        // Can be zero when an earlier callback cleared the remaining interests.
        if (count != 0)
            record.callback(entries, count);
    }
}

void TransformHierarchyChangeDispatch::DispatchSelfAndAllChildren(TransformAccess access, uint32_t interestKinds)
{
    if (access.hierarchy == nullptr || access.index == 0xFFFFFFFFu)
        return;
    if (!TransformChangeDispatchInternal::IsValidAccess(access,
                                                        "TransformHierarchyChangeDispatch::DispatchSelfAndAllChildren"))
        return;
    const TransformHierarchy& hierarchy = *access.hierarchy;
    const uint32_t subtreeSize = hierarchy.deepChildCount[access.index];
    // A subtree includes its own root, so a size of 0 is as broken as one above the capacity.
    if (subtreeSize == 0 || subtreeSize > hierarchy.capacity)
    {
        ErrorString("TransformHierarchyChangeDispatch: a transform's subtree size is outside its block; nothing is "
                    "dispatched");
        return;
    }

    uint32_t subtreeInterests = 0;
    int32_t slot = static_cast<int32_t>(access.index);
    // The thread is in pre-order, so subtreeSize slots from here are the subtree: with size 3 on
    // thread 2, 5, 4, 9, slot 9 is outside.
    for (uint32_t k = 0; k < subtreeSize && slot >= 0; ++k, slot = hierarchy.nextIndices[slot])
        subtreeInterests |= hierarchy.hierarchySystemInterested[slot];
    if ((subtreeInterests & m_RegisteredSystems) == 0)
        return;

    TransformHierarchyChangeDispatchDetail::AccessBuffer buffer(subtreeSize);
    TransformAccess* entries = buffer.Get();
    for (uint32_t handle = 0; handle < kMaxSystems; ++handle)
    {
        const uint32_t bit = 1u << handle;
        const SystemRecord& record = m_Systems[handle];
        if ((subtreeInterests & bit) == 0 || (record.interestKinds & interestKinds) == 0 || record.callback == nullptr)
            continue;
        uint32_t count = 0;
        slot = static_cast<int32_t>(access.index);
        // The size read before the callbacks still limits this walk, so the entries fit even if a
        // callback changed the tree. They come in pre-order: with 2 and 4 marked on thread 2, 5,
        // 4, the callback gets 2, 4.
        for (uint32_t k = 0; k < subtreeSize && slot >= 0; ++k, slot = hierarchy.nextIndices[slot])
        {
            if ((hierarchy.hierarchySystemInterested[slot] & bit) != 0)
                entries[count++] = TransformAccess{access.hierarchy, static_cast<uint32_t>(slot)};
        }
        if (count != 0)
            record.callback(entries, count);
    }
}
