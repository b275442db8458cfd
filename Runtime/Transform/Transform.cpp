/*
 * Holds a tree of transforms and the local position, rotation and scale of each node. Once built,
 * these values live in one storage block per tree, in which m_HierarchyIndex is a node's slot and
 * the root has slot 0; before that, the serialized fields hold them. The first awake or world
 * access repairs the links, builds the block for the whole tree and copies existing values across.
 * Setters then write to the slot and, if the write reports a change, queue the block with the
 * change dispatch. Writing to a file first copies the slot back into the fields. The last part
 * finds transforms by slash-separated name paths and builds such paths.
 */
#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformDispatchInterface.h"
#include "Runtime/Transform/TransformSceneRoots.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TransformDetail
{
// Transfer option: leave out the children and father links.
constexpr uint32_t kTransferWithoutHierarchyLinks = 0x40;

// Set by InitializeClass and needed again by CleanupClass to unregister the same system.
TransformChangeSystemHandle gHasChangedDeprecatedSystem = kInvalidTransformChangeSystemHandle;

// The cast relies on InitializeClass registering this callback for TypeOf<Transform>(), so the
// receiver is a Transform.
void OnDidAddComponentMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Transform*>(receiver)->OnAddComponent(data.GetData<Orrery::Component*>());
}

void OnDidRemoveComponentMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Transform*>(receiver)->OnRemoveComponent(data.GetData<Orrery::Component*>());
}

// Removes the child from the list keeping the others' order; returns its former position
// or -1 when it was not listed.
int EraseChild(Transform::TransformComList& children, const Transform* child)
{
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] == child)
        {
            // Removing the last child shifts nothing; any other position moves the later children
            // down by one to keep their order.
            if (i + 1 == children.size())
                children.pop_back();
            else
                children.erase(children.begin() + i);
            return int(i);
        }
    }
    return -1;
}

// Loaded data may link transforms in ways no tree allows; this keeps only the links of one
// tree below root: a child must exist, name this transform as its father, and be listed once.
void RepairChildLinksBelow(Transform& root)
{
    // The walk uses an explicit stack, so the depth of the loaded tree does not consume the
    // thread's stack. It ends because a kept child must name its one father and is listed once, so
    // no transform is reached twice. The root must have no father on entry, which
    // FindRootRepairingLinks ensures.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    dynamic_array<Transform*> sorted(kMemTempAlloc);
    pending.push_back(&root);
    while (!pending.empty())
    {
        Transform& t = *pending.back();
        pending.pop_back();
        Transform::TransformComList& children = t.GetChildrenInternal();
        // Good links are moved to the front in place and the rest is cut off, so order is kept.
        // With [A, null, B], A goes to 0 and B to 1, kept ends at 2 and the list becomes [A, B].
        size_t kept = 0;
        for (size_t i = 0; i < children.size(); ++i)
        {
            Transform* child = children[i];
            if (child == nullptr)
            {
                ErrorStringObject("A child of this Transform is missing; the link is removed.", t.GetInstanceID());
                continue;
            }
            // The self test is needed as well as the father test, because a transform that is its
            // own father would pass the latter and be pushed again without end.
            if (child == &t || child->GetParent() != &t)
            {
                ErrorStringObject("A child of this Transform names another parent; the link is removed.",
                                  t.GetInstanceID());
                continue;
            }
            children[kept++] = child;
        }
        children.resize_initialized(kept);

        if (children.size() > 1)
        {
            // Duplicates are looked for in a sorted copy, because sorting the list itself would
            // lose the child order. The quadratic removal below runs only when the copy shows two
            // equal neighbours.
            sorted.clear();
            for (size_t i = 0; i < children.size(); ++i)
                sorted.push_back(children[i]);
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            {
                ErrorStringObject("A child is listed twice by this Transform; the second link is removed.",
                                  t.GetInstanceID());
                // The first occurrence of a child keeps its place. With [A, B, A], A and B are
                // kept, the second A is seen among the first two, and the list is cut to [A, B].
                size_t unique = 0;
                for (size_t i = 0; i < children.size(); ++i)
                {
                    bool seen = false;
                    for (size_t k = 0; k < unique && !seen; ++k)
                        seen = children[k] == children[i];
                    if (!seen)
                        children[unique++] = children[i];
                }
                children.resize_initialized(unique);
            }
        }
        // Children are pushed only after the list is repaired, so the walk never follows a null or
        // foreign link.
        for (size_t i = 0; i < children.size(); ++i)
            pending.push_back(children[i]);
    }
}

// The top of the father chain. A father that does not list the transform, or a chain that
// loops, is cut at the transform where the fault shows, which then becomes the top.
Transform& FindRootRepairingLinks(Transform& start)
{
    // On return the result has no father, whichever way the loop ends: it either had none or its
    // father link was cut here. RebuildTransformHierarchy depends on this to give the root slot 0
    // and parent -1.
    Transform* t = &start;
    // Floyd's cycle test: the fast walker meets the slow one only inside a loop.
    Transform* fast = &start;
    while (Transform* father = t->GetParent())
    {
        if (father->Find(t) == father->end())
        {
            ErrorStringObject("The parent of this Transform does not list it as a child; the link is removed.",
                              t->GetInstanceID());
            t->SetParentInternal(nullptr);
            break;
        }
        // Once the fast walker runs past the top it stays null, which shows that the chain ends
        // and turns the loop test below off. For A and B that are each other's father, starting at
        // A: after one round t is B and fast is A; after two both are A, and the link from A to B
        // is cut.
        for (int step = 0; step < 2 && fast != nullptr; ++step)
            fast = fast->GetParent();
        t = father;
        if (fast != nullptr && fast == t)
        {
            ErrorStringObject("The parents of this Transform form a loop; its parent link is removed.",
                              t->GetInstanceID());
            // The father is read before the link is cleared, because the child must also leave
            // that father's list. With only one side cut, the child would still be listed by a
            // father it no longer names.
            Transform* loopFather = t->GetParent();
            EraseChild(loopFather->GetChildrenInternal(), t);
            t->SetParentInternal(nullptr);
            break;
        }
    }
    return *t;
}

ITransformChangeDispatch& ChangeDispatch()
{
    return GetTransformChangeDispatchInterface();
}

ITransformHierarchyChangeDispatch& HierarchyDispatch()
{
    return GetTransformHierarchyChangeDispatchInterface();
}
} // namespace TransformDetail

// A null hierarchy with index 0xFFFFFFFF means that the transform has no slot yet. The local
// fields start as the identity and are the values in use until the block is built.
Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Hierarchy(nullptr), m_HierarchyIndex(0xFFFFFFFFu), m_LocalRotation(Quaternionf::identity()),
      m_LocalPosition(0.0f, 0.0f, 0.0f), m_LocalScale(1.0f, 1.0f, 1.0f), m_Children(label), m_Father(nullptr),
      m_SceneRootNode(this), m_Scene(nullptr)
{
}

Transform::~Transform()
{
    // A root destroyed without its main-thread clean-up must not leak its tree's block.
    if (m_Hierarchy != nullptr && m_HierarchyIndex == 0 && m_Hierarchy->mainThreadOnlyTransformPointers[0] == this)
        TransformInternal::DestroyTransformHierarchy(m_Hierarchy);
}

// The has-changed system has to be registered before its handle is given to SetHasChangedSystem.
// InitializeTransformHierarchyRecursive later uses the dispatch's has-changed mask to mark new
// transforms.
void Transform::InitializeClass()
{
    MessageHandler& handler = MessageHandler::Get();
    handler.RegisterMessageCallback(TypeOf<Transform>(), kDidAddComponent, &TransformDetail::OnDidAddComponentMessage,
                                    TypeOf<Orrery::Component>());
    handler.RegisterMessageCallback(TypeOf<Transform>(), kDidRemoveComponent,
                                    &TransformDetail::OnDidRemoveComponentMessage, TypeOf<Orrery::Component>());

    ITransformChangeDispatch& dispatch = TransformDetail::ChangeDispatch();
    TransformDetail::gHasChangedDeprecatedSystem = dispatch.RegisterPermanentInterestSystem(
        "gHasChangedDeprecatedSystem", *TypeOf<Transform>(),
        ITransformChangeDispatch::kInterestPosition | ITransformChangeDispatch::kInterestRotation |
            ITransformChangeDispatch::kInterestScale);
    dispatch.SetHasChangedSystem(TransformDetail::gHasChangedDeprecatedSystem);
}

void Transform::CleanupClass()
{
    TransformDetail::ChangeDispatch().UnregisterSystem(TransformDetail::gHasChangedDeprecatedSystem);
}

// Called for reading and writing alike. When writing, the fields are refreshed from the slot
// first, since the setters change only the slot once a block exists.
template <class TransferFunction> void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsWriting())
        ApplyRuntimeToSerializedData();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kTransferSmallValueTypeMask);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kTransferSmallValueTypeMask);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kTransferSmallValueTypeMask);
    if ((transfer.GetFlags() & TransformDetail::kTransferWithoutHierarchyLinks) == 0)
    {
        transfer.Transfer(m_Children, "m_Children", kTransferReferenceOrStringArray | kStrongPPtrMask);
        transfer.Transfer(m_Father, "m_Father", kTransferReferenceOrStringArray);
    }
    // The repair has to follow the transfers above, as it works on the rotation and position they
    // have just filled in.
    if (transfer.IsReading())
        RepairLoadedValues();
}

IMPLEMENT_REGISTER_CLASS(Transform)
IMPLEMENT_OBJECT_SERIALIZE(Transform)
// RectTransform's Transfer calls this one for every kind.
INSTANTIATE_TEMPLATE_TRANSFER(Transform)

void Transform::RepairLoadedValues()
{
    // Damaged values in files are repaired without a message.
    TransformInternal::RepairLoadedRotationAndPosition(m_LocalRotation, m_LocalPosition);
}

// Only the serialized fields are reset here. For a transform that has a slot, AwakeFromLoad in
// default mode carries them over to it.
void Transform::Reset()
{
    Super::Reset();
    m_LocalRotation = Quaternionf::identity();
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The first transform of a tree to awake builds the block for the whole tree, so those that
    // awake later usually find their slot already assigned.
    if (m_Hierarchy == nullptr)
        RebuildTransformHierarchy();

    // If the block already existed, the slot may hold older values than the fields, so the fields
    // are written over it.
    if (mode == kDefaultAwakeFromLoad)
    {
        const TransformAccess access = GetTransformAccess();
        TransformTRS& trs = m_Hierarchy->localTransforms[m_HierarchyIndex];
        trs.t = Vector4f(m_LocalPosition, 0.0f);
        trs.q = m_LocalRotation;
        trs.s = Vector4f(m_LocalScale, 0.0f);
        // The type is worked out from the scale, so this must come after trs.s is written.
        TransformInternal::OnScaleChangedCalculateTransformType(access);
        // The world values of descendants depend on this transform, so the whole subtree is
        // marked, for the systems interested in position, rotation or scale, as any of the three
        // may have been replaced.
        TransformInternal::MarkSubtreeChanged(access, m_Hierarchy->systemInterestedPosition |
                                                          m_Hierarchy->systemInterestedRotation |
                                                          m_Hierarchy->systemInterestedScale);
        QueueHierarchy();
    }

    // Only a transform without a father, not persistent and not yet in a root list, is added to a
    // scene, and only if the interface offers one.
    if (!m_SceneRootNode.IsInList())
    {
        OrreryScene* scene = GetTransformSceneRootsInterface().GetSceneForNewRoot();
        if (m_Father == nullptr && scene != nullptr && !IsPersistent())
            AddToSceneRoots(scene);
    }
}

void Transform::MainThreadCleanup()
{
    if (m_Father == nullptr)
        RemoveFromSceneRoots();
    // Only the root owns the block; the others hold a stale or shared pointer.
    if (m_Hierarchy != nullptr && m_HierarchyIndex == 0)
        TransformInternal::DestroyTransformHierarchy(m_Hierarchy);
    // Clearing the pointer makes the destructor's ownership test fail, so the block destroyed
    // above is not destroyed a second time.
    m_Hierarchy = nullptr;
    m_HierarchyIndex = 0xFFFFFFFFu;
    Super::MainThreadCleanup();
}

void Transform::RemoveFromSceneRoots()
{
    if (!m_SceneRootNode.IsInList())
        return;
    // The scene is told while the node is still in its list. A node that is listed but has no
    // scene is only unlinked.
    if (m_Scene != nullptr)
        GetTransformSceneRootsInterface().RemoveRootFromScene(*m_Scene, *this);
    m_SceneRootNode.RemoveFromList();
}

void Transform::AddToSceneRoots(OrreryScene* scene)
{
    if (scene != nullptr)
        GetTransformSceneRootsInterface().AddRootToScene(*scene, *this);
}

// Does nothing before the block exists, so callers need not check for it first.
void Transform::QueueHierarchy()
{
    if (m_Hierarchy != nullptr)
        TransformDetail::ChangeDispatch().QueueTransformChangeIfHasChanged(*m_Hierarchy);
}

void Transform::QueueChanges()
{
    QueueHierarchy();
}

// ---------------------------------------------------------------------------------------
// Storage

void Transform::UpdateTransformAccessors(TransformHierarchy* hierarchy, uint32_t slot)
{
    // deepChildCount includes the transform itself, so it is the exact number of steps along the
    // order thread that stay inside this subtree. A leaf has count 1 and updates only its own
    // slot.
    const uint32_t count = hierarchy->deepChildCount[slot];
    int32_t s = int32_t(slot);
    for (uint32_t k = 0; k < count && s != -1; ++k)
    {
        Transform* t = hierarchy->mainThreadOnlyTransformPointers[s];
        t->m_Hierarchy = hierarchy;
        t->m_HierarchyIndex = uint32_t(s);
        // The thread visits a father before its children, so m_HierarchyIndex of the father
        // already holds its new slot when the child reads it. Another visiting order would write
        // old slots into parentIndices.
        Transform* father = t->m_Father;
        const bool isRoot = (k == 0 && slot == 0) || father == nullptr;
        hierarchy->parentIndices[s] = isRoot ? -1 : int32_t(father->m_HierarchyIndex);
        s = hierarchy->nextIndices[s];
    }
}

// The replacement must already hold the copied tree with its root in slot 0, including the
// transform pointers, since UpdateTransformAccessors follows them.
void Transform::ReplaceHierarchy(TransformHierarchy* replacement)
{
    Transform& root = GetRoot();
    // The old block is remembered before the accessors are changed, and destroyed only once the
    // tree's transforms point at the new one. The storage event goes out last, so its receivers
    // see the new slots.
    TransformHierarchy* old = root.m_Hierarchy;
    UpdateTransformAccessors(replacement, 0);
    TransformInternal::DestroyTransformHierarchy(old);
    TransformDetail::ChangeDispatch().QueueTransformChangeIfHasChanged(*replacement);
    TransformDetail::HierarchyDispatch().DispatchSelfAndAllChildren(
        TransformAccess{replacement, 0}, ITransformHierarchyChangeDispatch::kHierarchyStorage);
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    EnsureTransformHierarchyExists();
    TransformHierarchy* old = m_Hierarchy;
    // An equal capacity keeps the block and the slots as they are, and no storage event is sent.
    if (capacity == old->capacity)
        return;
    // The root's deep count is the number of transforms in use. A tree of 6 can be moved to 6
    // slots or more, while a request for 4 is reported and leaves the block unchanged.
    if (capacity < old->deepChildCount[0])
    {
        ErrorStringObject(Format("A transform hierarchy of %u transforms cannot shrink to %u slots.",
                                 old->deepChildCount[0], capacity)
                              .c_str(),
                          GetInstanceID());
        return;
    }
    // The copy starts at slot 0 on both sides, so the whole tree is moved even when this is called
    // on a child.
    TransformHierarchy* replacement = TransformInternal::CreateTransformHierarchy(capacity, GetRoot().GetMemoryLabel());
    TransformInternal::CopyTransformSubhierarchy(*old, 0, *replacement, 0, 0, 0, false);
    ReplaceHierarchy(replacement);
}

void Transform::EnsureCapacityIncrease(uint32_t count)
{
    EnsureTransformHierarchyExists();
    // Twice the needed size is requested, so that adding transforms one after another does not
    // copy the tree each time. With 5 transforms, 3 to add and 6 slots, 8 are needed and the block
    // grows to 16. A capacity of 8 would already be enough.
    const uint32_t needed = count + m_Hierarchy->deepChildCount[0];
    if (m_Hierarchy->capacity < needed)
        SetHierarchyCapacity(2 * needed);
}

void Transform::EnsureTransformHierarchyExists()
{
    if (m_Hierarchy == nullptr)
        RebuildTransformHierarchy();
}

// The slots from counter onwards must already be taken in the block, and the links below root must
// form a proper tree. On return counter is one past the last slot used.
void Transform::InitializeTransformHierarchyRecursive(Transform& root, TransformHierarchy& hierarchy, int32_t& counter,
                                                      int32_t parentSlot)
{
    // Pre-order with an explicit stack, so deep chains cannot exhaust the thread's stack;
    // slots follow the counter, so the first slots' chaining already is the order thread.
    struct Pending
    {
        Transform* transform;
        int32_t parentSlot;
    };
    const uint64_t hasChanged = TransformDetail::ChangeDispatch().GetHasChangedSystemMask();
    const int32_t first = counter;
    dynamic_array<Pending> pending(kMemTempAlloc);
    pending.push_back(Pending{&root, parentSlot});
    while (!pending.empty())
    {
        const Pending item = pending.back();
        pending.pop_back();
        Transform& t = *item.transform;
        const int32_t slot = counter++;
        // The old slot must be read before the two members below are overwritten, because its
        // values and change bits are the source of the copy.
        const TransformAccess old = t.GetTransformAccess();
        t.m_Hierarchy = &hierarchy;
        t.m_HierarchyIndex = uint32_t(slot);
        hierarchy.parentIndices[slot] = item.parentSlot;
        hierarchy.mainThreadOnlyTransformPointers[slot] = &t;
        hierarchy.deepChildCount[slot] = 1;
        // Change and interest bits are copied along with the values, so changes not yet handled
        // survive the move to the new block.
        if (old.hierarchy != nullptr)
        {
            hierarchy.localTransforms[slot] = old.hierarchy->localTransforms[old.index];
            hierarchy.transformType[slot] = old.hierarchy->transformType[old.index];
            hierarchy.systemChanged[slot] = old.hierarchy->systemChanged[old.index];
            hierarchy.systemInterested[slot] = old.hierarchy->systemInterested[old.index];
            hierarchy.hierarchySystemInterested[slot] = old.hierarchy->hierarchySystemInterested[old.index];
        }
        else
        {
            TransformTRS& trs = hierarchy.localTransforms[slot];
            trs.t = Vector4f(t.m_LocalPosition, 0.0f);
            trs.q = t.m_LocalRotation;
            trs.s = Vector4f(t.m_LocalScale, 0.0f);
            // The members already point at the new slot here, so this access leads to the new
            // block, whose scale was written just above.
            TransformInternal::OnScaleChangedCalculateTransformType(t.GetTransformAccess());
            // A new transform reads as changed to the has-changed system.
            hierarchy.systemChanged[slot] = hasChanged;
            hierarchy.systemInterested[slot] = hasChanged;
            hierarchy.hierarchySystemInterested[slot] = 0;
            t.RegisterChangeSystemInterests();
        }
        // The combined mask gathers the change bits of the slots filled here, including those
        // carried over from old blocks.
        hierarchy.combinedSystemChanged |= hierarchy.systemChanged[slot];
        // Children are pushed last to first, so the first child is popped next and its whole
        // subtree is numbered before its sibling. A root with children A and B, where A has a
        // child A1, gives root 0, A 1, A1 2 and B 3.
        for (size_t i = t.m_Children.size(); i-- > 0;)
            pending.push_back(Pending{t.m_Children[i], slot});
    }
    // Children have higher slots than their parents: sum the sizes from the back.
    for (int32_t s = counter - 1; s > first; --s)
        hierarchy.deepChildCount[hierarchy.parentIndices[s]] += hierarchy.deepChildCount[s];
}

void Transform::RebuildTransformHierarchy()
{
    // The links are repaired before counting, since CountNodesDeep and the walks below would not
    // end on a loop.
    Transform& root = TransformDetail::FindRootRepairingLinks(*this);
    TransformDetail::RepairChildLinksBelow(root);
    const uint32_t count = root.CountNodesDeep();

    // Blocks used before: the root's, and those of former roots now inside this tree.
    dynamic_array<TransformHierarchy*> previous(kMemTempAlloc);
    {
        dynamic_array<Transform*> pending(kMemTempAlloc);
        pending.push_back(&root);
        while (!pending.empty())
        {
            Transform* t = pending.back();
            pending.pop_back();
            if (t->m_Hierarchy != nullptr && t->m_HierarchyIndex == 0 &&
                t->m_Hierarchy->mainThreadOnlyTransformPointers[0] == t)
                previous.push_back(t->m_Hierarchy);
            for (size_t i = 0; i < t->m_Children.size(); ++i)
                pending.push_back(t->m_Children[i]);
        }
    }

    TransformHierarchy* hierarchy = TransformInternal::CreateTransformHierarchy(count, root.GetMemoryLabel());
    // The slots are taken first because the initialization writes to slots 0 to count - 1 directly
    // and relies on their existing chaining as the order thread.
    TransformInternal::TakeFirstSlots(*hierarchy, count);
    int32_t counter = 0;
    InitializeTransformHierarchyRecursive(root, *hierarchy, counter, -1);

    TransformDetail::ChangeDispatch().QueueTransformChangeIfHasChanged(*hierarchy);
    // The old blocks can go only now, as the initialization read values and change bits from them.
    for (TransformHierarchy* old : previous)
        TransformInternal::DestroyTransformHierarchy(old);
    TransformDetail::HierarchyDispatch().DispatchSelfAndAllChildren(
        TransformAccess{hierarchy, 0}, ITransformHierarchyChangeDispatch::kHierarchyStorage);
}

// Dissolves the block of the whole tree, not just of this transform. Afterwards the local getters
// read the serialized fields, and the next call that needs a block rebuilds it from them.
void Transform::ClearTransformHierarchyAndApplyToSerializedData()
{
    TransformHierarchy* hierarchy = m_Hierarchy;
    if (hierarchy == nullptr)
        return;
    const uint32_t count = hierarchy->deepChildCount[0];
    int32_t s = 0;
    for (uint32_t k = 0; k < count && s != -1; ++k)
    {
        Transform* t = hierarchy->mainThreadOnlyTransformPointers[s];
        // The values must be saved before the pointer is cleared, because
        // ApplyRuntimeToSerializedData returns at once without a hierarchy.
        t->ApplyRuntimeToSerializedData();
        t->m_Hierarchy = nullptr;
        t->m_HierarchyIndex = 0xFFFFFFFFu;
        s = hierarchy->nextIndices[s];
    }
    TransformInternal::DestroyTransformHierarchy(hierarchy);
}

void Transform::ApplyRuntimeToSerializedData()
{
    // Without a block the fields already are the current values.
    if (m_Hierarchy == nullptr)
        return;
    const TransformTRS& trs = m_Hierarchy->localTransforms[m_HierarchyIndex];
    m_LocalPosition = Vector3f(trs.t.x, trs.t.y, trs.t.z);
    m_LocalRotation = trs.q;
    m_LocalScale = Vector3f(trs.s.x, trs.s.y, trs.s.z);
}

// The transform itself is counted, so a leaf gives 1 and the result for a root is the number of
// slots its block needs.
uint32_t Transform::CountNodesDeep() const
{
    uint32_t count = 0;
    dynamic_array<const Transform*> pending(kMemTempAlloc);
    pending.push_back(this);
    while (!pending.empty())
    {
        const Transform* t = pending.back();
        pending.pop_back();
        ++count;
        for (size_t i = 0; i < t->m_Children.size(); ++i)
            pending.push_back(t->m_Children[i]);
    }
    return count;
}

// Following the last child down to a leaf gives the last transform of this subtree in pre-order,
// so its slot ends the subtree's part of the order thread. A transform without children returns
// its own slot.
int32_t Transform::FindLastChildIndex() const
{
    const Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return int32_t(t->m_HierarchyIndex);
}

// Relies on the father chain having an end; loops in loaded links are cut by
// FindRootRepairingLinks, which does not use this method.
Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return *t;
}

const Transform& Transform::GetRoot() const
{
    return const_cast<Transform*>(this)->GetRoot();
}

// A root has depth 0 and its direct child depth 1.
int GetTransformDepth(const Transform& transform)
{
    int depth = 0;
    for (const Transform* t = transform.GetParent(); t != nullptr; t = t->GetParent())
        ++depth;
    return depth;
}

// The walk starts at the transform itself, so a transform counts as its own child here.
bool IsChildOrSameTransform(const Transform& transform, const Transform& parent)
{
    for (const Transform* t = &transform; t != nullptr; t = t->GetParent())
        if (t == &parent)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// Change-system interests

void Transform::OnAddComponent(Orrery::Component* component)
{
    // Nothing is lost by returning early without a slot: when the block is built,
    // RegisterChangeSystemInterests recalculates the interests for transforms that had none.
    if (m_Hierarchy == nullptr || component == nullptr)
        return;
    TransformDetail::ChangeDispatch().AddPermanentInterests(GetTransformAccess(), *component->GetType());
    TransformDetail::HierarchyDispatch().AddPermanentInterests(GetTransformAccess(), *component->GetType());
}

void Transform::OnRemoveComponent(Orrery::Component* component)
{
    if (m_Hierarchy == nullptr || component == nullptr)
        return;
    TransformDetail::ChangeDispatch().RemovePermanentInterests(GetTransformAccess(), *component->GetType());
    TransformDetail::HierarchyDispatch().RemovePermanentInterests(GetTransformAccess(), *component->GetType());
}

void Transform::RegisterChangeSystemInterests()
{
    if (m_Hierarchy == nullptr)
        return;
    TransformDetail::ChangeDispatch().RecalculatePermanentInterests(GetTransformAccess());
    TransformDetail::HierarchyDispatch().RecalculatePermanentInterests(GetTransformAccess());
}

// ---------------------------------------------------------------------------------------
// Local values. Without a hierarchy (before the first awake) the serialized fields are the
// values, and the first build takes them from there.

Vector3f Transform::GetLocalPosition() const
{
    return m_Hierarchy ? TransformInternal::GetLocalPosition(GetTransformAccess()) : m_LocalPosition;
}

Quaternionf Transform::GetLocalRotation() const
{
    return m_Hierarchy ? TransformInternal::GetLocalRotation(GetTransformAccess()) : m_LocalRotation;
}

Vector3f Transform::GetLocalScale() const
{
    return m_Hierarchy ? TransformInternal::GetLocalScale(GetTransformAccess()) : m_LocalScale;
}

// The block is queued only if the access function returns true. Before the block exists, only the
// field is written and nothing is queued.
void Transform::SetLocalPosition(const Vector3f& position)
{
    if (m_Hierarchy == nullptr)
    {
        m_LocalPosition = position;
        return;
    }
    if (TransformInternal::SetLocalPosition(GetTransformAccess(), position))
        QueueHierarchy();
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (m_Hierarchy == nullptr)
    {
        // The field is normalized here because the first block build copies it into the slot as it
        // stands.
        m_LocalRotation = TransformInternal::NormalizeRotationSafe(rotation);
        return;
    }
    if (TransformInternal::SetLocalRotation(GetTransformAccess(), rotation))
        QueueHierarchy();
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (m_Hierarchy == nullptr)
    {
        m_LocalScale = scale;
        return;
    }
    if (TransformInternal::SetLocalScale(GetTransformAccess(), scale))
        QueueHierarchy();
}

// Writes the three values in one call, so the block is queued at most once instead of up to three
// times.
void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    if (m_Hierarchy == nullptr)
    {
        m_LocalPosition = position;
        m_LocalRotation = TransformInternal::NormalizeRotationSafe(rotation);
        m_LocalScale = scale;
        return;
    }
    if (TransformInternal::SetLocalTRS(GetTransformAccess(), position, rotation, scale))
        QueueHierarchy();
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, math::RotationOrder order)
{
    // This is pi / 180, so 90 degrees become about 1.5708 radians.
    const float toRadians = 0.017453292f;
    SetLocalRotation(TransformInternal::EulerToQuaternionFast(degrees * toRadians, order));
}

// Unlike SetLocalPosition, this never queues the block itself, whatever the write did.
void Transform::SetLocalPositionIgnoringSpecificSystems(const Vector3f& position, uint64_t excludedMask)
{
    if (m_Hierarchy == nullptr)
        m_LocalPosition = position;
    else
        TransformInternal::SetLocalPositionIgnoringSpecificSystems(GetTransformAccess(), position, excludedMask);
}

int32_t Transform::GetTransformType() const
{
    // The const_cast lets a read-only query build the block on first use; this can move the whole
    // tree into new storage and send the storage event.
    const_cast<Transform*>(this)->EnsureTransformHierarchyExists();
    return CalculateHierarchyTransformType(GetTransformAccess());
}

// ---------------------------------------------------------------------------------------
// World values: thin wrappers over the access functions. A transform that was never awoken
// gets its tree's hierarchy first.

#define TRANSFORM_ENSURED_ACCESS()                                                                                     \
    (const_cast<Transform*>(this)->EnsureTransformHierarchyExists(), GetTransformAccess())

// The macro's comma operator runs the build first and reads the access afterwards. Taken the other
// way round, the access of a transform that never awoke would hold a null hierarchy.
Vector3f Transform::GetPosition() const
{
    return CalculateGlobalPosition(TRANSFORM_ENSURED_ACCESS());
}

Quaternionf Transform::GetRotation() const
{
    return CalculateGlobalRotation(TRANSFORM_ENSURED_ACCESS());
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    CalculateGlobalPositionAndRotation(TRANSFORM_ENSURED_ACCESS(), position, rotation);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    return CalculateGlobalMatrix(TRANSFORM_ENSURED_ACCESS());
}

void Transform::GetLocalToWorldMatrix(Matrix4x4f& out) const
{
    out = CalculateGlobalMatrix(TRANSFORM_ENSURED_ACCESS());
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    return CalculateGlobalMatrixInverse(TRANSFORM_ENSURED_ACCESS());
}

Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    return CalculateGlobalMatrixNoScale(TRANSFORM_ENSURED_ACCESS());
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    return CalculateGlobalMatrixInverseNoScale(TRANSFORM_ENSURED_ACCESS());
}

Matrix3x3f Transform::GetWorldScale() const
{
    return CalculateGlobalRotationAndScale(TRANSFORM_ENSURED_ACCESS());
}

Vector3f Transform::GetWorldScaleLossy() const
{
    return CalculateGlobalScaleLossy(TRANSFORM_ENSURED_ACCESS());
}

Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    return TransformPointToWorld(TRANSFORM_ENSURED_ACCESS(), point);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    // The free function changes its argument in place, so it is given a copy. The leading ::
    // selects it rather than a member of this class.
    Vector3f p = point;
    ::InverseTransformPosition(TRANSFORM_ENSURED_ACCESS(), p);
    return p;
}

Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return TransformDirectionToWorld(TRANSFORM_ENSURED_ACCESS(), direction);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return ::InverseTransformDirection(TRANSFORM_ENSURED_ACCESS(), direction, false);
}

// Gives the position this transform needs for the local offset to land on point, keeping rotation
// and scale. At x = 1 with scale 2 and no rotation, offset 1 is at world x = 3; for point 10 the
// result is 10 - 3 + 1 = 8, and from there the offset reaches 8 + 2 = 10.
Vector3f Transform::TransformPointWithLocalOffset(const Vector3f& point, const Vector3f& offset) const
{
    return point - TransformPoint(offset) + GetPosition();
}

#undef TRANSFORM_ENSURED_ACCESS

void Transform::SetPosition(const Vector3f& position)
{
    EnsureTransformHierarchyExists();
    if (TransformInternal::SetGlobalPosition(GetTransformAccess(), position))
        QueueHierarchy();
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    EnsureTransformHierarchyExists();
    if (TransformInternal::SetGlobalRotation(GetTransformAccess(), rotation))
        QueueHierarchy();
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    EnsureTransformHierarchyExists();
    if (TransformInternal::SetGlobalPositionAndRotation(GetTransformAccess(), position, rotation))
        QueueHierarchy();
}

void Transform::SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& offset)
{
    SetPosition(TransformPointWithLocalOffset(point, offset));
}

// The result of the write is dropped and the block is not queued, which is the only difference
// from SetPosition.
void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    EnsureTransformHierarchyExists();
    TransformInternal::SetGlobalPosition(GetTransformAccess(), position);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    EnsureTransformHierarchyExists();
    TransformInternal::SetGlobalRotation(GetTransformAccess(), rotation);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    EnsureTransformHierarchyExists();
    if (::RotateAround(GetTransformAccess(), worldAxis, angle))
        QueueHierarchy();
}

// ---------------------------------------------------------------------------------------
// Tree and scene

Transform::iterator Transform::Find(const Transform* child)
{
    iterator it = m_Children.begin();
    for (; it != m_Children.end(); ++it)
        if (*it == child)
            break;
    return it;
}

OrreryScene* Transform::GetScene() const
{
    // A listed root knows its scene directly; any other transform takes the scene of the top of
    // its father chain, which may be null.
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    return GetRoot().m_Scene;
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    // Receivers may destroy or move this transform and its children, so the
    // children are taken as a snapshot of ids after this one's delivery and each
    // is looked up again before it is used.
    const int selfID = GetInstanceID();
    if (GameObject* gameObject = GetGameObjectPtr())
        gameObject->SendMessageAny(message, data);
    // If the id no longer leads to this object, it was destroyed during delivery, and reading
    // m_Children would touch freed memory.
    if (Object::IDToPointer(selfID) != this)
        return;

    dynamic_array<int> childIDs(kMemTempAlloc);
    childIDs.reserve(m_Children.size());
    for (size_t i = 0; i < m_Children.size(); ++i)
        childIDs.push_back(m_Children[i]->GetInstanceID());
    // The loop uses only the local id list and no member, so it can go on even if a child's
    // receiver destroys this transform. A child moved to another father meanwhile still gets the
    // message.
    for (size_t i = 0; i < childIDs.size(); ++i)
    {
        Object* child = Object::IDToPointer(childIDs[i]);
        if (child != nullptr && child->Is<Transform>())
            static_cast<Transform*>(child)->BroadcastMessageAny(message, data);
    }
}

// Fills in members and links of freshly copied transforms. The block's pointers, parentIndices and
// order thread must be complete beforehand. sourceTransformsBySlot is indexed by new slots,
// newSlotBySourceSlot by slots of the source's own block.
void Transform::InstantiateTransformSubhierarchyInternal(TransformHierarchy* hierarchy,
                                                         Transform* const* sourceTransformsBySlot,
                                                         const int32_t* newSlotBySourceSlot, int32_t firstSlot)
{
    for (int32_t slot = firstSlot; slot != -1; slot = hierarchy->nextIndices[slot])
    {
        Transform* t = hierarchy->mainThreadOnlyTransformPointers[slot];
        t->m_Hierarchy = hierarchy;
        t->m_HierarchyIndex = uint32_t(slot);
        const int32_t parent = hierarchy->parentIndices[slot];
        // Reading the father from the block's pointer table works in any visiting order, since it
        // does not depend on the father having been handled already.
        t->m_Father = parent == -1 ? nullptr : hierarchy->mainThreadOnlyTransformPointers[parent];

        const Transform* source = sourceTransformsBySlot[slot];
        const size_t childCount = source->m_Children.size();
        t->m_Children.resize_initialized(childCount);
        for (size_t i = 0; i < childCount; ++i)
        {
            // The child order is taken from the source list and each entry translated through the
            // slot table. A source child in slot 7 with newSlotBySourceSlot[7] equal to 2 becomes
            // the transform in new slot 2.
            const int32_t sourceSlot = int32_t(source->m_Children[i]->m_HierarchyIndex);
            t->m_Children[i] = hierarchy->mainThreadOnlyTransformPointers[newSlotBySourceSlot[sourceSlot]];
        }
    }
}

// ---------------------------------------------------------------------------------------
// Path lookup

namespace TransformDetail
{
// The component is a piece of a longer path and does not end in a null character, hence the
// length. For "Arm/Hand" with length 3, "Arm" matches, while "Armor" fails as name[3] is 'o'. A
// shorter name such as "Ar" fails in strncmp, so name[length] is not read past its end.
inline bool NameEquals(const char* name, const char* component, size_t length)
{
    return std::strncmp(name, component, length) == 0 && name[length] == '\0';
}

// Counts the nested FindRelativeTransformWithPath calls, including those made through
// FindActiveTransformWithPath. Each path component can add a level, so a very long path ends with
// null rather than exhausting the stack.
int gFindRelativeDepth = 0;
constexpr int kMaxFindRelativeDepth = 2000;

// Ties the count to the scope of a call, so each of the function's many returns lowers it again.
// Copying is disabled because a copy would lower the count without having raised it.
struct FindDepthScope
{
    FindDepthScope() { ++gFindRelativeDepth; }
    ~FindDepthScope() { --gFindRelativeDepth; }
    FindDepthScope(const FindDepthScope&) = delete;
    FindDepthScope& operator=(const FindDepthScope&) = delete;
};
} // namespace TransformDetail

// activeOnly applies only to the direct children looked at by this call; the recursive calls pass
// false, so deeper levels also match inactive objects.
Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly)
{
    using TransformDetail::FindDepthScope;
    FindDepthScope depth;
    if (TransformDetail::gFindRelativeDepth > TransformDetail::kMaxFindRelativeDepth)
        return nullptr;
    // An empty path means the transform itself, so "Arm/" finds the same child as "Arm": the rest
    // after the slash is empty.
    if (path == nullptr || *path == '\0')
        return &transform;
    // A rest that begins with a slash also gets here, so "Arm//Hand" leaves the child Arm and
    // looks for a root called "Hand".
    if (*path == '/')
        return FindActiveTransformWithPath(path);

    // Splits off the first component: "Arm/Hand" gives length 3 and the rest "Hand". A null rest
    // marks the last component, as opposed to an empty one after a trailing slash.
    const char* slash = std::strchr(path, '/');
    const size_t length = slash ? size_t(slash - path) : std::strlen(path);
    const char* rest = slash ? slash + 1 : nullptr;

    if (length == 2 && path[0] == '.' && path[1] == '.')
    {
        Transform* father = transform.GetParent();
        // Going above a root gives null, even if more of the path remains.
        if (rest == nullptr || father == nullptr)
            return father;
        return FindRelativeTransformWithPath(*father, rest, false);
    }

    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        if (activeOnly && (child.GetGameObjectPtr() == nullptr || !child.GetGameObject().IsActive()))
            continue;
        if (!TransformDetail::NameEquals(child.GetName(), path, length))
            continue;
        if (rest == nullptr)
            return &child;
        // Siblings may share a name. If the rest is not found below this one, the loop goes on to
        // the next match instead of giving up.
        if (Transform* found = FindRelativeTransformWithPath(child, rest, false))
            return found;
    }
    return nullptr;
}

// With a leading slash the first component must name a transform without a father; without one, it
// may match at any depth.
Transform* FindActiveTransformWithPath(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const bool mustBeRoot = *path == '/';
    if (mustBeRoot)
        ++path;
    // The slash has been skipped by now, so the path "/" alone also returns null.
    if (*path == '\0' || GameObjectManager::s_Instance == nullptr)
        return nullptr;

    const char* slash = std::strchr(path, '/');
    const size_t length = slash ? size_t(slash - path) : std::strlen(path);
    const char* rest = slash ? slash + 1 : nullptr;

    // Tagged objects are searched before the other active ones, so a tagged object wins when both
    // have the same name and lead to a result.
    GameObjectManager::GameObjectList* lists[2] = {&GameObjectManager::s_Instance->m_TaggedNodes,
                                                   &GameObjectManager::s_Instance->m_ActiveNodes};
    for (GameObjectManager::GameObjectList* list : lists)
    {
        for (ListNode<GameObject>& node : *list)
        {
            GameObject& gameObject = *node;
            if (!TransformDetail::NameEquals(gameObject.GetName(), path, length))
                continue;
            Transform* transform = gameObject.QueryTransform();
            // Objects without a transform cannot start a path. Skipping rather than returning lets
            // a later object of the same name match.
            if (transform == nullptr || (mustBeRoot && transform->GetParent() != nullptr))
                continue;
            if (rest == nullptr)
                return transform;
            // Passing true makes the children directly below the starting object have to be active
            // too.
            if (Transform* found = FindRelativeTransformWithPath(*transform, rest, true))
                return found;
        }
    }
    return nullptr;
}

// stopAt itself is left out of the path. For Hand under Arm under Body, stopping at Body gives
// "Arm/Hand". If transform equals stopAt the result is empty, and if stopAt is null or not an
// ancestor the path starts at the root.
core::string CalculateTransformPath(const Transform& transform, const Transform* stopAt)
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = &transform; t != nullptr && t != stopAt; t = t->GetParent())
        chain.push_back(t);
    core::string path;
    // The chain was gathered from the transform upwards, so it is read backwards to put the
    // topmost name first. Index 0 is the transform itself and gets no slash after it.
    for (size_t i = chain.size(); i-- > 0;)
    {
        path += chain[i]->GetName();
        if (i != 0)
            path += "/";
    }
    return path;
}
