#pragma once
// Helpers for transform tests: blocks built from a parent list, invariant checkers for a block
// and for a transform tree against its block, and recording stand-ins for the two change
// dispatches.
//
//   TransformTestSupport::ScopedDispatches dispatches;            // installed for the scope
//   dispatches.change.positionMask = 1;                           // system 0 hears positions
//   TransformHierarchy* h = TransformTestSupport::BuildHierarchy({-1, 0, 0, 2}, 8);
//   TransformTestSupport::ExpectConsistent(*h);
//   TransformTestSupport::ExpectTreeConsistent(transform);      // objects and storage agree
//   TransformInternal::DestroyTransformHierarchy(h);
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformDispatchInterface.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformSceneRoots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace TransformTestSupport
{
// A queue that behaves like the dispatch's: a hierarchy is appended once, and a removed
// hierarchy's position is taken by the last one.
class RecordingChangeDispatch : public ITransformChangeDispatch
{
public:
    uint64_t positionMask = 0;
    uint64_t rotationMask = 0;
    uint64_t scaleMask = 0;
    uint64_t parentMask = 0;
    uint64_t siblingMask = 0;
    uint64_t hasChangedMask = 0;
    uint64_t permanentMask = 0;
    std::vector<TransformHierarchy*> queue;
    int queueCalls = 0;

    uint64_t GetChangeMaskForInterest(uint32_t kinds) const override
    {
        uint64_t mask = 0;
        if (kinds & kInterestPosition)
            mask |= positionMask;
        if (kinds & kInterestRotation)
            mask |= rotationMask;
        if (kinds & kInterestScale)
            mask |= scaleMask;
        if (kinds & kInterestParent)
            mask |= parentMask;
        if (kinds & kInterestSiblingOrder)
            mask |= siblingMask;
        return mask;
    }
    uint64_t GetHasChangedSystemMask() const override { return hasChangedMask; }
    uint64_t GetPermanentInterestSystemsMask() const override { return permanentMask; }
    TransformChangeSystemHandle RegisterPermanentInterestSystem(const char*, const Orrery::Type&, uint32_t) override
    {
        return kInvalidTransformChangeSystemHandle;
    }
    void SetHasChangedSystem(TransformChangeSystemHandle) override {}
    void UnregisterSystem(TransformChangeSystemHandle& handle) override
    {
        handle = kInvalidTransformChangeSystemHandle;
    }

    void QueueTransformChangeIfHasChanged(TransformHierarchy& h) override
    {
        ++queueCalls;
        if (h.changeDispatchIndex != -1 || (h.combinedSystemChanged & ~hasChangedMask) == 0)
            return;
        h.changeDispatchIndex = static_cast<int32_t>(queue.size());
        queue.push_back(&h);
    }
    void RemoveFromQueue(TransformHierarchy& h) override
    {
        const size_t at = static_cast<size_t>(h.changeDispatchIndex);
        if (at < queue.size() && queue[at] == &h)
        {
            queue[at] = queue.back();
            queue[at]->changeDispatchIndex = static_cast<int32_t>(at);
            queue.pop_back();
        }
        h.changeDispatchIndex = -1;
    }
    bool IsQueued(const TransformHierarchy* h) const { return std::find(queue.begin(), queue.end(), h) != queue.end(); }

    void AddPermanentInterests(TransformAccess, const Orrery::Type&) override {}
    void RemovePermanentInterests(TransformAccess, const Orrery::Type&) override {}
    void RecalculatePermanentInterests(TransformAccess) override {}
};

// Records each dispatch (form, kinds, access and the number of slots it covers) and, when
// given an event log, appends "hierarchy:<form>:<kinds>" to it so tests can check the order
// of callbacks against messages.
class RecordingHierarchyChangeDispatch : public ITransformHierarchyChangeDispatch
{
public:
    struct Call
    {
        std::string form; // "self", "parents" or "children"
        uint32_t kinds;
        TransformAccess access;
        uint32_t count; // slots the call would cover
    };
    std::vector<Call> calls;
    std::vector<std::string>* eventLog = nullptr;

    uint32_t GetPermanentInterestSystemsMask() const override { return 0; }
    void AddPermanentInterests(TransformAccess, const Orrery::Type&) override {}
    void RemovePermanentInterests(TransformAccess, const Orrery::Type&) override {}
    void RecalculatePermanentInterests(TransformAccess) override {}
    void DispatchSelfOnly(TransformAccess access, uint32_t kinds) override { Record("self", access, kinds, 1); }
    void DispatchSelfAndParents(TransformAccess access, uint32_t kinds) override
    {
        uint32_t count = 0;
        for (int32_t s = static_cast<int32_t>(access.index); s != -1; s = access.hierarchy->parentIndices[s])
            ++count;
        Record("parents", access, kinds, count);
    }
    void DispatchSelfAndAllChildren(TransformAccess access, uint32_t kinds) override
    {
        Record("children", access, kinds, access.hierarchy->deepChildCount[access.index]);
    }

private:
    void Record(const char* form, TransformAccess access, uint32_t kinds, uint32_t count)
    {
        calls.push_back(Call{form, kinds, access, count});
        if (eventLog)
            eventLog->push_back(std::string("hierarchy:") + form + ":" + std::to_string(kinds));
    }
};

// Installs the recording dispatches for the scope and puts back whatever was installed before.
struct ScopedDispatches
{
    RecordingChangeDispatch change;
    RecordingHierarchyChangeDispatch hierarchy;
    ITransformChangeDispatch* previousChange;
    ITransformHierarchyChangeDispatch* previousHierarchy;
    ScopedDispatches()
        : previousChange(&GetTransformChangeDispatchInterface()),
          previousHierarchy(&GetTransformHierarchyChangeDispatchInterface())
    {
        SetTransformChangeDispatchInterface(&change);
        SetTransformHierarchyChangeDispatchInterface(&hierarchy);
    }
    ~ScopedDispatches()
    {
        SetTransformChangeDispatchInterface(previousChange);
        SetTransformHierarchyChangeDispatchInterface(previousHierarchy);
    }
    ScopedDispatches(const ScopedDispatches&) = delete;
    ScopedDispatches& operator=(const ScopedDispatches&) = delete;
};

// Scenes that only hold their root lists; tests pass FakeScene::AsScene() where a scene is wanted.
struct FakeScene
{
    List<ListNode<Transform>> roots;
    OrreryScene* AsScene() { return reinterpret_cast<OrreryScene*>(this); }
    static FakeScene* From(OrreryScene* scene) { return reinterpret_cast<FakeScene*>(scene); }
    bool HasRoot(const Transform& t) const
    {
        for (const ListNode<Transform>& node : roots)
            if (node.GetData() == &t)
                return true;
        return false;
    }
};

class RecordingSceneRoots : public ITransformSceneRoots
{
public:
    OrreryScene* sceneForNewRoot = nullptr;
    OrreryScene* activeScene = nullptr;

    OrreryScene* GetSceneForNewRoot() override { return sceneForNewRoot; }
    OrreryScene* GetActiveScene() override { return activeScene; }
    void AddRootToScene(OrreryScene& scene, Transform& root) override
    {
        FakeScene::From(&scene)->roots.push_back(root.GetSceneRootNode());
        root.SetSceneInternal(&scene);
    }
    void RemoveRootFromScene(OrreryScene&, Transform& root) override
    {
        root.GetSceneRootNode().RemoveFromList();
        root.SetSceneInternal(nullptr);
    }
};

// A block whose first parents.size() slots hold a tree given in pre-order by parent slot
// (-1 for the root, every parent before its children). Slot i's position x is i, so slots
// can be told apart after copies; masks start at 0.
inline TransformHierarchy* BuildHierarchy(std::initializer_list<int32_t> parents, uint32_t capacity)
{
    const std::vector<int32_t> p(parents);
    const uint32_t n = static_cast<uint32_t>(p.size());
    TransformHierarchy* h = TransformInternal::CreateTransformHierarchy(capacity, kMemTransform);
    EXPECT_TRUE(TransformInternal::TakeFirstSlots(*h, n));
    for (uint32_t i = 0; i < n; ++i)
    {
        h->localTransforms[i] = TransformTRS::Identity();
        h->localTransforms[i].t.x = static_cast<float>(i);
        h->parentIndices[i] = p[i];
        h->deepChildCount[i] = 1;
        h->mainThreadOnlyTransformPointers[i] = nullptr;
        h->transformType[i] = 0;
        h->systemChanged[i] = 0;
        h->systemInterested[i] = 0;
        h->hierarchySystemInterested[i] = 0;
    }
    for (uint32_t i = n; i-- > 1;)
        h->deepChildCount[p[i]] += h->deepChildCount[i];
    return h;
}

// The order thread from slot 0, as the slots' position x values.
inline std::vector<int> OrderOfTags(const TransformHierarchy& h)
{
    std::vector<int> order;
    for (int32_t s = 0; s != -1 && order.size() <= h.capacity; s = h.nextIndices[s])
        order.push_back(static_cast<int>(h.localTransforms[s].t.x));
    return order;
}

inline std::vector<int> FreeList(const TransformHierarchy& h)
{
    std::vector<int> slots;
    for (int32_t s = h.firstFree; s != -1 && slots.size() <= h.capacity; s = h.nextIndices[s])
        slots.push_back(s);
    return slots;
}

// Every invariant of a block in use: the thread from slot 0 visits deepChildCount[0] slots
// with matching back links, each parent comes before its children, subtree sizes add up and
// each subtree is the run that starts at its root, and the free list holds exactly the
// other slots with matching back links.
inline void ExpectConsistent(const TransformHierarchy& h)
{
    const uint32_t used = h.deepChildCount[0];
    ASSERT_LE(used, h.capacity);
    EXPECT_EQ(-1, h.parentIndices[0]);
    EXPECT_EQ(-1, h.prevIndices[0]);

    std::vector<int32_t> order;
    std::vector<int> position(h.capacity, -1);
    int32_t previous = -1;
    for (int32_t s = 0; s != -1; s = h.nextIndices[s])
    {
        ASSERT_LT(order.size(), used) << "order thread longer than the tree";
        ASSERT_EQ(-1, position[s]) << "slot visited twice";
        EXPECT_EQ(previous, h.prevIndices[s]);
        position[s] = static_cast<int>(order.size());
        order.push_back(s);
        previous = s;
    }
    ASSERT_EQ(used, order.size());

    std::vector<uint32_t> sizes(h.capacity, 1);
    for (size_t i = order.size(); i-- > 1;)
    {
        const int32_t s = order[i];
        const int32_t parent = h.parentIndices[s];
        ASSERT_GE(parent, 0);
        ASSERT_GE(position[parent], 0) << "parent not in the tree";
        EXPECT_LT(position[parent], position[s]) << "parent after child";
        sizes[parent] += sizes[s];
    }
    for (size_t i = 0; i < order.size(); ++i)
    {
        const int32_t s = order[i];
        EXPECT_EQ(sizes[s], h.deepChildCount[s]) << "slot " << s;
        // Every slot inside the run of s must have s as an ancestor.
        for (size_t k = i + 1; k < i + h.deepChildCount[s] && k < order.size(); ++k)
        {
            int32_t a = order[k];
            while (a != -1 && a != s)
                a = h.parentIndices[a];
            EXPECT_EQ(s, a) << "run of slot " << s << " holds a slot outside its subtree";
        }
    }

    uint32_t freeCount = 0;
    previous = -1;
    for (int32_t s = h.firstFree; s != -1; s = h.nextIndices[s])
    {
        ASSERT_LT(freeCount, h.capacity - used) << "free list too long";
        EXPECT_EQ(-1, position[s]) << "slot both used and free";
        EXPECT_EQ(previous, h.prevIndices[s]);
        previous = s;
        ++freeCount;
    }
    EXPECT_EQ(h.capacity - used, freeCount);
}
// The object graph and the storage of the tree agree: the order thread is the graph's
// pre-order, every transform has its slot, and parent indices name the fathers' slots.
inline void ExpectTreeConsistent(Transform& anyTransform)
{
    Transform& root = anyTransform.GetRoot();
    TransformHierarchy* h = root.GetTransformHierarchy();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0u, root.GetTransformAccess().index);
    ExpectConsistent(*h);

    std::vector<Transform*> pending{&root};
    int32_t slot = 0;
    while (!pending.empty())
    {
        Transform* t = pending.back();
        pending.pop_back();
        ASSERT_NE(-1, slot) << "order thread shorter than the tree";
        EXPECT_EQ(h, t->GetTransformHierarchy()) << t->GetName();
        EXPECT_EQ(uint32_t(slot), t->GetTransformAccess().index) << t->GetName();
        EXPECT_EQ(t, h->mainThreadOnlyTransformPointers[slot]) << t->GetName();
        const int32_t fatherSlot = t->GetParent() ? int32_t(t->GetParent()->GetTransformAccess().index) : -1;
        EXPECT_EQ(fatherSlot, h->parentIndices[slot]) << t->GetName();
        EXPECT_EQ(t->CountNodesDeep(), h->deepChildCount[slot]) << t->GetName();
        for (int i = t->GetChildrenCount(); i-- > 0;)
            pending.push_back(&t->GetChild(i));
        slot = h->nextIndices[slot];
    }
    EXPECT_EQ(-1, slot) << "order thread longer than the tree";
}
} // namespace TransformTestSupport
