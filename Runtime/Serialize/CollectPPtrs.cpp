/*
 * Walks the strong references from one object and gathers the instance IDs it reaches. Add records
 * an ID and queues its object; VisitPending runs a transfer over each queued object, which reports
 * its references to GenerateInstanceID and so queues more, until the list is empty.
 */
#include "Runtime/Serialize/CollectPPtrs.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

namespace collect_pptrs_detail
{
// Newly found objects wait in a list instead of being visited from inside the
// visit of their referrer, so a long chain of references cannot exhaust the stack.
class StrongReferenceCollector : public GenerateIDFunctor
{
public:
    explicit StrongReferenceCollector(CollectedInstanceIDs& ids) : m_IDs(ids), m_Pending(kMemTempAlloc) {}

    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        if ((metaFlags & kStrongPPtrMask) != 0)
            Add(instanceID);
        // Handed back unchanged, so the remapping transfer is used only to see the references.
        return instanceID;
    }

    void Add(int instanceID)
    {
        if (instanceID == 0 || m_IDs.count(instanceID) != 0)
            return;
        Object* object = pptr_detail::ResolveInstanceID(instanceID);
        // An ID that resolves to no object stays out of the set.
        if (object == nullptr)
            return;
        // Recorded before the object is visited, so a cycle from A to B and back queues each of
        // them once.
        m_IDs.insert(instanceID);
        m_Pending.push_back(object);
    }

    void VisitPending()
    {
        while (!m_Pending.empty())
        {
            Object* object = m_Pending.back();
            // Removed before the visit, which may push onto the same list.
            m_Pending.pop_back();
            RemapPPtrTransfer transfer(kNoTransferInstructionFlags, false);
            transfer.SetGenerateIDFunctor(this);
            object->VirtualRedirectTransfer(transfer);
        }
    }

private:
    CollectedInstanceIDs& m_IDs;
    dynamic_array<Object*> m_Pending;
};
} // namespace collect_pptrs_detail

void CollectPPtrs(Object& object, CollectedInstanceIDs& ids)
{
    collect_pptrs_detail::StrongReferenceCollector collector(ids);
    collector.Add(object.GetInstanceID());
    collector.VisitPending();
}
