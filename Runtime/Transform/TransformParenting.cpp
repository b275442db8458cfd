// Changes of a tree's shape: re-parenting, sibling order and removal. Each keeps the object
// graph, the hierarchy storage, the change masks and the scene roots in step, then tells the
// hierarchy-change systems and sends the transform messages.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformDispatchInterface.h"
#include "Runtime/Transform/TransformSceneRoots.h"

namespace TransformParentingDetail
{
// True while the object's activation state has one of the four in-progress bits set. SetParent
// refuses to change a tree whose old or new parent is in that state. A missing game object counts
// as idle.
inline bool IsChangingActivation(const GameObject* gameObject)
{
    const uint32_t activating = GameObject::kActivatingChildren | GameObject::kActivatingComponents |
                                GameObject::kDeactivatingChildren | GameObject::kDeactivatingComponents;
    return gameObject != nullptr && (gameObject->GetActivationState() & activating) != 0;
}

inline bool IsBeingDestroyed(const GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->IsDestroying();
}

inline GameObject* GameObjectOf(const Transform* t)
{
    return t != nullptr ? t->GetGameObjectPtr() : nullptr;
}

inline void Send(Transform& t, const MessageIdentifier& message)
{
    MessageData data;
    t.SendMessageAny(message, data);
}

inline void Broadcast(Transform& t, const MessageIdentifier& message)
{
    MessageData data;
    t.BroadcastMessageAny(message, data);
}

// Position of the child in the list, or -1.
int IndexOfChild(Transform::TransformComList& children, const Transform* child)
{
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == child)
            return int(i);
    return -1;
}

// The index must be a valid position, so callers test for the -1 of IndexOfChild first.
void RemoveChildAt(Transform::TransformComList& children, int index)
{
    if (size_t(index) + 1 == children.size())
        children.pop_back();
    else
        children.erase(children.begin() + index);
}

// An index equal to the list's size appends, because it inserts at end(). Callers pass a position
// that the child had, or one within the list it was just taken from.
void InsertChildAt(Transform::TransformComList& children, int index, Transform* child)
{
    ImmediatePtr<Transform> link(child);
    children.insert(children.begin() + index, 1, link);
}
} // namespace TransformParentingDetail

// Returns true when the transform is under the wanted parent, also if it was there already, and
// false when the move is refused or fails. The object graph (m_Children, m_Father) changes first,
// then the storage, then the change marks. Only after that are the systems and message receivers
// told, so they see the finished tree; the scene root lists follow last. A null parent makes the
// transform a root.
bool Transform::SetParent(Transform* parent, SetParentOption option)
{
    using namespace TransformParentingDetail;
    if (parent == m_Father)
        return true;
    // Objects on their way out are refused silently, while the activation test below logs an
    // error.
    if (IsBeingDestroyed(GetGameObjectPtr()) || IsBeingDestroyed(GameObjectOf(parent)))
        return false;
    if (IsChangingActivation(GameObjectOf(m_Father)) || IsChangingActivation(GameObjectOf(parent)))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.",
                          GetInstanceID());
        return false;
    }
    // A parent inside this transform's own subtree would close a loop, and walks up the ancestors
    // would not end.
    if (parent != nullptr && IsChildOrSameTransform(*parent, *this))
        return false;

    // Both ends need storage from here on: the code below reads the m_Hierarchy of each without a
    // null test.
    EnsureTransformHierarchyExists();
    if (parent != nullptr)
        parent->EnsureTransformHierarchyExists();

    Broadcast(*this, kBeforeTransformParentChanged);
    // A receiver may have moved this transform already; decide on the tree as it is now.
    if (parent == m_Father)
        return true;
    // The broadcast can have moved the parent below this transform, so the loop test is repeated.
    if (parent != nullptr && IsChildOrSameTransform(*parent, *this))
        return false;

    Transform* const father = m_Father;
    const bool keepWorld = (option & kKeepWorldPlacement) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationAndScale;
    if (keepWorld)
    {
        // World placement depends on the old ancestors, so it has to be read before the links
        // change. SetGlobalMatrixLossy writes it back once the new parent is in place.
        GetPositionAndRotation(worldPosition, worldRotation);
        worldRotationAndScale = GetWorldScale();
    }
    // A rect transform keeps its world rectangle too, not only its pivot.
    UI::RectTransform* const rect = keepWorld ? UI::AsRectTransform(this) : nullptr;
    Vector3f rectWorldPosition;
    Vector2f rectWorldSize;
    if (rect != nullptr)
        rect->GetWorldSpace(rectWorldPosition, rectWorldSize);

    int formerIndex = -1;
    if (father != nullptr)
    {
        // The former index is kept so that a failed move can put the transform back at the same
        // place among its siblings.
        formerIndex = IndexOfChild(father->m_Children, this);
        if (formerIndex >= 0)
            RemoveChildAt(father->m_Children, formerIndex);
    }

    // The count includes the transform itself, so it is the number of slots the subtree takes.
    const uint32_t moved = m_Hierarchy->deepChildCount[m_HierarchyIndex];
    int32_t after = -1;
    if (parent != nullptr)
    {
        const bool otherTree = father == nullptr || father->m_Hierarchy != parent->m_Hierarchy;
        if (otherTree)
        {
            // deepChildCount[0] is the size of the whole destination tree. Moving 3 transforms
            // into a tree of 6 needs 9 slots, so a capacity of 8 is raised to 18. Growing comes
            // before the lookup of the insertion point, so that index belongs to the final
            // storage.
            const uint32_t needed = moved + parent->m_Hierarchy->deepChildCount[0];
            if (parent->m_Hierarchy->capacity < needed)
                parent->SetHierarchyCapacity(2 * needed);
        }
        // The subtree is threaded in behind the parent's last descendant, which is where a new
        // last child stands in pre-order.
        after = parent->FindLastChildIndex();
        parent->m_Children.push_back(this);
    }
    m_Father = parent;

    ITransformChangeDispatch& changes = GetTransformChangeDispatchInterface();
    ITransformHierarchyChangeDispatch& hierarchyChanges = GetTransformHierarchyChangeDispatchInterface();
    const uint64_t permanentChangeInterests = GetCloneChangeSystemInterestsMask();
    const uint32_t permanentHierarchyInterests = GetCloneHierarchyChangeSystemInterestsMask();

    // The old block and range are held in locals, because UpdateTransformAccessors later points
    // the members at the new slots.
    TransformHierarchy* const source = m_Hierarchy;
    const int32_t first = int32_t(m_HierarchyIndex);
    const int32_t last = FindLastChildIndex();
    uint32_t hierarchyChangeKind =
        ITransformHierarchyChangeDispatch::kHierarchyStorage | ITransformHierarchyChangeDispatch::kHierarchyParent;

    if (father != nullptr && parent != nullptr && father->m_Hierarchy == parent->m_Hierarchy)
    {
        // Within one tree only the order thread and two ancestor chains change.
        TransformInternal::RemoveTransformThread(*source, first, last);
        // The old chain loses exactly what the new one gains, so a shared ancestor ends where it
        // began: with 3 moved, a root counting 10 goes to 7 and back to 10.
        TransformInternal::UpdateDeepChildCountUpwards(*source, int32_t(father->m_HierarchyIndex), -int32_t(moved));
        TransformInternal::InsertTransformThreadAfter(*source, after, first, last);
        TransformInternal::UpdateDeepChildCountUpwards(*source, int32_t(parent->m_HierarchyIndex), int32_t(moved));
        UpdateTransformAccessors(source, uint32_t(first));
        // The transforms keep their slots here, so the storage kind is left out.
        hierarchyChangeKind = ITransformHierarchyChangeDispatch::kHierarchyParent;
    }
    else if (parent != nullptr)
    {
        TransformHierarchy& destination = *parent->m_Hierarchy;
        int32_t copiedFirst = -1, copiedLast = -1;
        if (!TransformInternal::AddTransformSubhierarchy(*source, uint32_t(first), destination, copiedFirst, copiedLast,
                                                         permanentChangeInterests, 0, permanentHierarchyInterests,
                                                         false))
        {
            // The destination was grown above, so this means its free list is damaged: undo the
            // object-graph changes and keep the transform where it was.
            ErrorStringObject("Could not move the Transform into its new parent's hierarchy.", GetInstanceID());
            // The transform is still the last entry of the parent's list, so pop_back removes just
            // that one. The accessors have not been updated yet and still name the old slots.
            parent->m_Children.pop_back();
            m_Father = father;
            if (father != nullptr && formerIndex >= 0)
                InsertChildAt(father->m_Children, formerIndex, this);
            return false;
        }
        // The old block lives on with the father's tree, so the copied slots must be unthreaded,
        // counted out and freed. A former root skips this, because its whole block is destroyed
        // below.
        if (father != nullptr)
        {
            TransformInternal::RemoveTransformThread(*source, first, last);
            TransformInternal::UpdateDeepChildCountUpwards(*source, int32_t(father->m_HierarchyIndex), -int32_t(moved));
            TransformInternal::FreeTransformThread(*source, first, last);
        }
        TransformInternal::InsertTransformThreadAfter(destination, after, copiedFirst, copiedLast);
        TransformInternal::UpdateDeepChildCountUpwards(destination, int32_t(parent->m_HierarchyIndex), int32_t(moved));
        // This has to come before the source block is destroyed, or the transforms would still
        // refer to freed slots.
        UpdateTransformAccessors(&destination, uint32_t(copiedFirst));
        // A former root's block held nothing but the tree that just moved.
        if (father == nullptr)
            TransformInternal::DestroyTransformHierarchy(source);
    }
    else
    {
        // Becoming a root: a block sized exactly to the subtree.
        TransformHierarchy* own = TransformInternal::CreateTransformHierarchy(moved, GetMemoryLabel());
        // The copy's root lands in slot 0, which is where the accessors are updated from. The old
        // slots may be freed only once they have been copied.
        TransformInternal::CopyTransformSubhierarchy(*source, uint32_t(first), *own, permanentChangeInterests, 0,
                                                     permanentHierarchyInterests, false);
        TransformInternal::RemoveTransformThread(*source, first, last);
        TransformInternal::FreeTransformThread(*source, first, last);
        TransformInternal::UpdateDeepChildCountUpwards(*source, int32_t(father->m_HierarchyIndex), -int32_t(moved));
        UpdateTransformAccessors(own, 0);
    }

    const TransformAccess access = GetTransformAccess();
    // New ancestors can give new world values even where the local ones are untouched, so the
    // whole subtree is marked, not just this transform.
    TransformInternal::MarkSubtreeChanged(
        access, changes.GetChangeMaskForInterest(
                    ITransformChangeDispatch::kInterestPosition | ITransformChangeDispatch::kInterestRotation |
                    ITransformChangeDispatch::kInterestScale | ITransformChangeDispatch::kInterestParent));
    changes.QueueTransformChangeIfHasChanged(*m_Hierarchy);

    if (keepWorld)
    {
        SetGlobalMatrixLossy(access, worldPosition, worldRotation, worldRotationAndScale);
        if (rect != nullptr)
            rect->SetWorldSpace(rectWorldPosition, rectWorldSize, true);
    }
    changes.QueueTransformChangeIfHasChanged(*m_Hierarchy);

    // The subtree hears of its new parent, then both ancestor chains hear of changed children.
    // Ancestors that the two chains share are dispatched twice, so a system can be called again
    // for a transform it has just handled.
    hierarchyChanges.DispatchSelfAndAllChildren(access, hierarchyChangeKind);
    if (father != nullptr)
        hierarchyChanges.DispatchSelfAndParents(father->GetTransformAccess(),
                                                ITransformHierarchyChangeDispatch::kHierarchyChildren);
    if (parent != nullptr)
        hierarchyChanges.DispatchSelfAndParents(parent->GetTransformAccess(),
                                                ITransformHierarchyChangeDispatch::kHierarchyChildren);

    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->TransformParentHasChanged();

    Broadcast(*this, kTransformParentChanged);
    if (father != nullptr)
        Send(*father, kTransformChildrenChanged);
    if (parent != nullptr)
        Send(*parent, kTransformChildrenChanged);

    // This tests the father from before the move: having none means that the transform was a root.
    if (father == nullptr)
        RemoveFromSceneRoots();
    if (parent == nullptr)
    {
        // A null parent implies a father here, since equal ones returned early. The new root stays
        // in the father's scene, or takes the active one if the father has none. With neither, or
        // when persistent, it joins no list.
        OrreryScene* scene = father->GetScene();
        if (scene == nullptr)
            scene = GetTransformSceneRootsInterface().GetActiveScene();
        if (scene != nullptr && !IsPersistent())
            AddToSceneRoots(scene);
    }
    return true;
}

// Moves the transform within its father's child list and relinks its subtree in the storage thread
// to match. Deep child counts stay as they are, because no ancestor gains or loses a transform.
// Without notify, the dispatch, the change marks and the message are all skipped.
void Transform::SetSiblingIndexInternal(int index, bool notify)
{
    using namespace TransformParentingDetail;
    Transform* father = m_Father;
    if (father == nullptr)
        return;
    TransformComList& siblings = father->m_Children;
    const size_t count = siblings.size();
    // The cast turns a negative index into a huge one, so it fails this test and is treated like
    // any other index past the end.
    if (size_t(unsigned(index)) < count && siblings[size_t(index)] == this)
        return;
    const int current = IndexOfChild(siblings, this);
    if (current < 0)
        return;

    // Out-of-range values mean last: with 4 siblings, 7 and -1 both give 3. The target is the
    // final position, so moving A in A, B, C, D to 2 gives B, C, A, D.
    const int target = size_t(unsigned(index)) < count ? index : int(count) - 1;
    RemoveChildAt(siblings, current);
    InsertChildAt(siblings, target, this);

    if (m_Hierarchy != nullptr)
    {
        const int32_t first = int32_t(m_HierarchyIndex);
        const int32_t last = FindLastChildIndex();
        TransformInternal::RemoveTransformThread(*m_Hierarchy, first, last);
        // The list already has its new order, so the subtree goes behind the last descendant of
        // the sibling now before it. A first child comes right after the father itself.
        const int32_t after =
            target > 0 ? siblings[size_t(target - 1)]->FindLastChildIndex() : int32_t(father->m_HierarchyIndex);
        TransformInternal::InsertTransformThreadAfter(*m_Hierarchy, after, first, last);
    }
    if (!notify)
        return;

    if (m_Hierarchy != nullptr)
    {
        GetTransformHierarchyChangeDispatchInterface().DispatchSelfAndParents(
            father->GetTransformAccess(), ITransformHierarchyChangeDispatch::kHierarchyChildren);
        ITransformChangeDispatch& changes = GetTransformChangeDispatchInterface();
        TransformInternal::MarkSubtreeChanged(
            GetTransformAccess(), changes.GetChangeMaskForInterest(ITransformChangeDispatch::kInterestSiblingOrder));
        changes.QueueTransformChangeIfHasChanged(*m_Hierarchy);
    }
    Send(*father, kTransformChildrenChanged);
}

// Takes the transform out of its father's list and returns the slots of its whole subtree.
// m_Father is not cleared, so it is the missing entry in the father's list that tells a repeated
// call to stop.
void Transform::RemoveFromParent(RemoveFromParentMode mode)
{
    using namespace TransformParentingDetail;
    (void)mode; // detaching for destruction is the only mode
    Transform* father = m_Father;
    const int index = father != nullptr ? IndexOfChild(father->m_Children, this) : -1;
    // Already detached: the slots were returned and may serve other transforms now, so the
    // stale access must not be dispatched again.
    if (father != nullptr && index < 0)
        return;

    // Sent while the subtree is still threaded, because its slots are freed below. A root gets
    // this dispatch too and then stops, having no list or ancestors to update.
    if (m_Hierarchy != nullptr)
        GetTransformHierarchyChangeDispatchInterface().DispatchSelfAndAllChildren(
            GetTransformAccess(), ITransformHierarchyChangeDispatch::kHierarchyDestroy);
    if (father == nullptr)
        return;
    RemoveChildAt(father->m_Children, index);

    if (m_Hierarchy != nullptr)
    {
        const int32_t first = int32_t(m_HierarchyIndex);
        const int32_t last = FindLastChildIndex();
        // The count has to be read before its slot is freed.
        const uint32_t moved = m_Hierarchy->deepChildCount[first];
        TransformInternal::RemoveTransformThread(*m_Hierarchy, first, last);
        TransformInternal::FreeTransformThread(*m_Hierarchy, first, last);
        TransformInternal::UpdateDeepChildCountUpwards(*m_Hierarchy, int32_t(father->m_HierarchyIndex),
                                                       -int32_t(moved));
    }
    GetTransformHierarchyChangeDispatchInterface().DispatchSelfAndParents(
        father->GetTransformAccess(), ITransformHierarchyChangeDispatch::kHierarchyChildren);
    Send(*father, kTransformChildrenChanged);
}
