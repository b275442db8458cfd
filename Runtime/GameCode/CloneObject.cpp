/*
 * Copies a plain object, a game object with its components, or a whole transform subtree, and
 * points references inside the copied set at the copies. CloneObjectImpl checks that the set can
 * be produced, produces the objects while recording source and clone IDs in a TempRemapTable, then
 * carries serialized state across through a memory buffer and remaps the IDs in it. The public
 * functions add the name suffix, place the copy and wake it through AwakeAndActivateClonedObjects;
 * the InstantiateObject overload that takes a table leaves the waking to its caller.
 */
#include "Runtime/GameCode/CloneObject.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformDispatchInterface.h"

#include <algorithm>

namespace clone_object_detail
{
// Instruction flags of the copy: the write leaves out the links between game objects and
// components, the read and the remapping pass the clone bits on to classes that test them.
constexpr uint32_t kCloneWriteFlags = 0x4000;
constexpr uint32_t kCloneReadFlags = 0x10004080;
constexpr uint32_t kCloneRemapFlags = 0x4080;

// A per-clone array: on the stack while it holds at most kStackCount entries, from the
// temporary label otherwise.
template <class T, size_t kStackCount> class ScratchArray
{
public:
    // Entries start uninitialised and no constructor runs for the allocated block, so T has to be
    // a plain type such as the pointers and integers used here. With kStackCount 250, a count of
    // 250 stays on the stack and 251 allocates.
    explicit ScratchArray(size_t count) : m_Data(m_Stack)
    {
        if (count > kStackCount)
            m_Data = static_cast<T*>(ORRERY_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(T), alignof(T)));
    }
    ~ScratchArray()
    {
        // The pointer itself records where the data lives; no separate flag is kept.
        if (m_Data != m_Stack)
            ORRERY_FREE(kMemTempAlloc, m_Data);
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;

    T* data() { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    T m_Stack[kStackCount];
    T* m_Data;
};

// Holds the object-creation lock for the production of one clone set.
class CreationLockScope
{
public:
    // Scoped, so the lock is released on each return path. ProduceClone asks for creation without
    // locking and relies on this being held.
    CreationLockScope() { LockObjectCreation(); }
    ~CreationLockScope() { UnlockObjectCreation(); }
    CreationLockScope(const CreationLockScope&) = delete;
    CreationLockScope& operator=(const CreationLockScope&) = delete;
};

bool IsProducible(const Object& object)
{
    const Orrery::Type* type = object.GetType();
    if (type != nullptr && type->GetFactory() != nullptr && !type->IsAbstract())
        return true;
    ErrorStringObject(Format("Cannot clone an object of type '%s': the type cannot be produced",
                             type != nullptr ? type->GetName() : "unknown")
                          .c_str(),
                      object.GetInstanceID());
    return false;
}

// Checked before anything is produced, so a set that cannot be copied leaves no partial copy.
bool IsGameObjectProducible(const GameObject& gameObject)
{
    if (!IsProducible(gameObject))
        return false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Orrery::Component* component = gameObject.GetComponentPtrAtIndex(i);
        // An empty component slot is no obstacle: production skips it as well.
        if (component != nullptr && !IsProducible(*component))
            return false;
    }
    return true;
}

// Walks the subtree depth first and stops at the first object that cannot be copied. A transform
// without a game object is refused here because CollectAndProduceGameObjectHierarchy later takes
// each one's game object by reference.
bool IsHierarchyProducible(Transform& transform)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        ErrorStringObject("Cannot clone a Transform that has no game object", transform.GetInstanceID());
        return false;
    }
    if (!IsGameObjectProducible(*gameObject))
        return false;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (!IsHierarchyProducible(transform.GetChild(i)))
            return false;
    return true;
}

// The game object a game object or component clone starts from; null for other objects.
GameObject* CloneRootGameObject(Object& object)
{
    if (object.Is<GameObject>())
        return &static_cast<GameObject&>(object);
    // Cloning a component therefore copies its whole game object, and with it the children.
    if (object.Is<Orrery::Component>())
        return static_cast<Orrery::Component&>(object).GetGameObjectPtr();
    return nullptr;
}

bool IsSetProducible(Object& object)
{
    if (GameObject* gameObject = CloneRootGameObject(object))
    {
        Transform* transform = gameObject->QueryTransform();
        return transform != nullptr ? IsHierarchyProducible(*transform) : IsGameObjectProducible(*gameObject);
    }
    return IsProducible(object);
}

// The caller holds the object-creation lock.
Object* ProduceClone(Object& source)
{
    return Object::Produce(source.GetType(), source.GetType(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
}

void RecordPair(TempRemapTable& remap, const Object& source, const Object& clone)
{
    // Pairs are appended unsorted while objects are produced; lookups have to wait for
    // sort_clear_duplicates in CollectAndProduceClonedIsland.
    remap.push_unsorted(std::make_pair(source.GetInstanceID(), clone.GetInstanceID()));
}

// The game object's copy with copies of its components in the same order; components whose
// copy could not be made are left out.
GameObject* ProduceGameObjectWithComponents(GameObject& source, TempRemapTable& remap)
{
    Object* produced = ProduceClone(source);
    if (produced == nullptr)
        return nullptr;
    GameObject& clone = static_cast<GameObject&>(*produced);
    RecordPair(remap, source, clone);
    // The game object's own state is copied here, which is why CloneObjectImpl leaves game objects
    // out of its serialization loop.
    source.CopyProperties(clone);

    GameObject::Container& components = clone.GetComponentContainerInternal();
    // Sized for the worst case and trimmed below. If the second of three components is missing,
    // the others fill slots 0 and 1 and the container shrinks to 2.
    components.resize_initialized(size_t(source.GetComponentCount()));
    size_t used = 0;
    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Orrery::Component* sourceComponent = source.GetComponentPtrAtIndex(i);
        Object* copy = sourceComponent != nullptr ? ProduceClone(*sourceComponent) : nullptr;
        if (copy == nullptr)
        {
            if (sourceComponent != nullptr)
                ErrorStringObject("Could not produce the copy of a component", sourceComponent->GetInstanceID());
            continue;
        }
        Orrery::Component& componentCopy = static_cast<Orrery::Component&>(*copy);
        components[used++].SetComponentPtr(&componentCopy);
        // The link back to the game object is set by hand because the serialized copy carries no
        // such links.
        componentCopy.SetGameObjectInternal(&clone);
        RecordPair(remap, *sourceComponent, componentCopy);
    }
    // Without the trim, empty entries would stay at the end, and DestroyUnfinishedCopies uses each
    // entry's component without a null test.
    components.resize_initialized(used);
    return &clone;
}

// Destroys copies that never got into a hierarchy: a production that failed half way. The
// caller holds the object-creation lock.
void DestroyUnfinishedCopies(GameObject* const* copies, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        GameObject::Container& components = copies[i]->GetComponentContainerInternal();
        for (GameObject::ComponentPair& pair : components)
        {
            Orrery::Component* component = pair.GetComponentPtr();
            // Each link is cut before its target goes: the component forgets the game object
            // before it is deleted, and the container is emptied before the game object is
            // deleted.
            component->SetGameObjectInternal(nullptr);
            delete_object_internal(component);
        }
        components.clear();
        delete_object_internal(copies[i]);
    }
}

// Copies the subtree of sourceTransform (under parent, or as a new root) into hierarchy
// storage, and gives every slot a new game object with copies of its components.
bool CollectAndProduceGameObjectHierarchy(Transform& sourceTransform, Transform* parent, TempRemapTable& remap)
{
    sourceTransform.EnsureTransformHierarchyExists();
    // The count includes the transform itself, so a leaf gives 1.
    const uint32_t count =
        sourceTransform.GetTransformHierarchy()->deepChildCount[sourceTransform.GetTransformAccess().index];

    // The game objects first, in the source's pre-order, which is the order in which the copy
    // routines lay out the new slots: a failed production leaves the storage untouched.
    ScratchArray<GameObject*, 250> copies(count);
    {
        const TransformAccess source = sourceTransform.GetTransformAccess();
        int32_t slot = int32_t(source.index);
        // In pre-order the descendants follow their root directly, so following count slots of the
        // thread visits exactly the subtree.
        for (uint32_t k = 0; k < count; ++k, slot = source.hierarchy->nextIndices[slot])
        {
            Transform* transform = source.hierarchy->mainThreadOnlyTransformPointers[slot];
            copies[k] = ProduceGameObjectWithComponents(transform->GetGameObject(), remap);
            // A component that could not be produced is only left out of the copy, so a missing
            // Transform has to be caught here; the slots need one.
            if (copies[k] == nullptr || copies[k]->QueryTransform() == nullptr)
            {
                ErrorStringObject("Could not produce the copy of a game object with its Transform",
                                  transform->GetGameObject().GetInstanceID());
                // The failing entry counts only if its game object was made and merely lacks a
                // Transform; otherwise the k copies before it are destroyed.
                DestroyUnfinishedCopies(copies.data(), copies[k] != nullptr ? k + 1 : k);
                remap.clear();
                return false;
            }
        }
    }

    const uint64_t interests = GetCloneChangeSystemInterestsMask();
    const uint64_t changes = GetCloneChangeSystemChangesMask();
    const uint32_t hierarchyInterests = GetCloneHierarchyChangeSystemInterestsMask();

    TransformHierarchy* hierarchy = nullptr;
    int32_t first = 0;
    int32_t last = int32_t(count) - 1;
    int32_t parentSlot = -1;
    int32_t parentLastChild = -1;
    bool copied = false;
    if (parent == nullptr)
    {
        hierarchy = TransformInternal::CreateTransformHierarchy(count, sourceTransform.GetMemoryLabel());
        const TransformAccess source = sourceTransform.GetTransformAccess();
        copied = hierarchy != nullptr &&
                 TransformInternal::CopyTransformSubhierarchy(*source.hierarchy, source.index, *hierarchy, interests,
                                                              changes, hierarchyInterests, true);
        if (!copied)
            TransformInternal::DestroyTransformHierarchy(hierarchy);
    }
    else
    {
        // Growing may move the parent's tree, which can be the source's own: read every slot
        // only afterwards.
        parent->EnsureCapacityIncrease(count);
        hierarchy = parent->GetTransformHierarchy();
        parentSlot = int32_t(parent->GetTransformAccess().index);
        // The place where the new slots will be threaded in, taken before the parent's list of
        // children gains the copy.
        parentLastChild = parent->FindLastChildIndex();
        const TransformAccess source = sourceTransform.GetTransformAccess();
        copied = TransformInternal::AddTransformSubhierarchy(*source.hierarchy, source.index, *hierarchy, first, last,
                                                             interests, changes, hierarchyInterests, true);
    }
    if (!copied)
    {
        DestroyUnfinishedCopies(copies.data(), count);
        remap.clear();
        return false;
    }

    // Taken after any growth. When the parent lies in the source's own tree, this and hierarchy
    // are the same storage, with sources and copies in different slots.
    const TransformHierarchy& sourceHierarchy = *sourceTransform.GetTransformHierarchy();
    // Both tables are indexed by slot number, not by position in the walk, so they need the full
    // capacity. Only the entries of copied transforms are filled in.
    ScratchArray<Transform*, 250> sourceBySlot(hierarchy->capacity);
    ScratchArray<int32_t, 500> slotBySourceSlot(sourceHierarchy.capacity);

    // Each new slot still names its source transform; its copy takes it over.
    size_t k = 0;
    // The new slots form a chain of their own that ends in -1 until it is threaded into the
    // parent's tree, so both walks have to come before that. The k-th slot matches copies[k]
    // because both follow the source's pre-order.
    for (int32_t slot = first; slot != -1; slot = hierarchy->nextIndices[slot], ++k)
    {
        Transform* source = hierarchy->mainThreadOnlyTransformPointers[slot];
        sourceBySlot[size_t(slot)] = source;
        slotBySourceSlot[source->GetTransformAccess().index] = slot;
        hierarchy->mainThreadOnlyTransformPointers[slot] = copies[k]->QueryTransform();
    }

    // The root is handled apart: its source parent lies outside the copied set and has no entry in
    // slotBySourceSlot.
    hierarchy->parentIndices[first] = parentSlot;
    for (int32_t slot = hierarchy->nextIndices[first]; slot != -1; slot = hierarchy->nextIndices[slot])
    {
        const Transform* source = sourceBySlot[size_t(slot)];
        // Translates the parent through the source's slots. If source slots 4 and 7 are parent and
        // child and were copied to 0 and 1, slot 1 finds parent 4 and becomes a child of 0.
        const int32_t sourceParent = sourceHierarchy.parentIndices[source->GetTransformAccess().index];
        hierarchy->parentIndices[slot] = slotBySourceSlot[size_t(sourceParent)];
    }

    Transform::InstantiateTransformSubhierarchyInternal(hierarchy, sourceBySlot.data(), slotBySourceSlot.data(), first);

    if (parent != nullptr)
    {
        parent->GetChildrenInternal().push_back(
            ImmediatePtr<Transform>(hierarchy->mainThreadOnlyTransformPointers[first]));
        TransformInternal::InsertTransformThreadAfter(*hierarchy, parentLastChild, first, last);
        // Adds the new slots to the parent's count and to those of its ancestors, which later
        // clones read to size their walk.
        TransformInternal::UpdateDeepChildCountUpwards(*hierarchy, parentSlot, int32_t(count));
    }
    GetTransformChangeDispatchInterface().QueueTransformChangeIfHasChanged(*hierarchy);
    return true;
}

bool CollectAndProduceClonedIsland(Object& object, Transform* parent, TempRemapTable& remap)
{
    remap.reserve(64);
    bool produced = false;
    {
        CreationLockScope lock;
        GameObject* gameObject = CloneRootGameObject(object);
        Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
        // The parent matters only on this path; an object without a transform is copied
        // unattached.
        if (transform != nullptr)
            produced = CollectAndProduceGameObjectHierarchy(*transform, parent, remap);
        else if (gameObject != nullptr)
            produced = ProduceGameObjectWithComponents(*gameObject, remap) != nullptr;
        else if (Object* clone = ProduceClone(object))
        {
            RecordPair(remap, object, *clone);
            produced = true;
        }
    }
    // From here on the table can be searched, which FindClone and the remapping functor depend on.
    remap.sort_clear_duplicates();
    return produced;
}

int FindClone(const TempRemapTable& remap, int sourceID)
{
    TempRemapTable::const_iterator it = remap.find(sourceID);
    // An ID of 0 stands for no clone.
    return it != remap.end() ? it->second : 0;
}

ClonedScriptingDataCopier g_ScriptingDataCopier = nullptr;

Object* CloneObjectImpl(Object& object, Transform* parent, TempRemapTable& remap)
{
    if (!IsSetProducible(object))
        return nullptr;
    if (!CollectAndProduceClonedIsland(object, parent, remap))
    {
        ErrorStringObject("Could not produce the copies of the object", object.GetInstanceID());
        return nullptr;
    }
    // Outside the creation lock: binding a script makes its managed instance.
    if (g_ScriptingDataCopier != nullptr)
        for (const std::pair<int, int>& pair : remap)
            if (Object* source = Object::IDToPointer(pair.first))
                if (Object* clone = Object::IDToPointer(pair.second))
                    g_ScriptingDataCopier(*source, *clone);

    // One buffer serves the pairs in turn: each is written, read back from offset 0 and remapped
    // before the next begins.
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    RemapFunctorTempRemapTable functor(remap);
    RemapPPtrTransfer remapTransfer(kCloneRemapFlags, true);
    remapTransfer.SetGenerateIDFunctor(&functor);

    for (const std::pair<int, int>& pair : remap)
    {
        Object* source = Object::IDToPointer(pair.first);
        Object* clone = Object::IDToPointer(pair.second);
        if (source == nullptr || clone == nullptr)
            continue;
        // Their state came with the hierarchy copy; derived transforms still take this road.
        const Orrery::Type* type = source->GetType();
        if (type == TypeOf<Transform>() || type == TypeOf<GameObject>())
            continue;

        StreamedBinaryWrite write;
        write.Init(kCloneWriteFlags, kBuildNoTarget).InitWrite(sink);
        source->VirtualRedirectTransfer(write);
        CachedWriter& writer = write.GetCachedWriter();
        // The writer's position, taken before CompleteWriting, is the length of this object's data
        // and bounds the read below.
        const size_t size = writer.GetPosition();
        writer.CompleteWriting();

        MemoryCacherReadBlocks blocks(sink.GetCacheBlocks(), sink.GetFileLength(), sink.GetCacheSize());
        StreamedBinaryRead read(kCloneReadFlags);
        read.GetCachedReader().InitRead(blocks, 0, size);
        clone->VirtualRedirectTransfer(read);
        read.GetCachedReader().End();

        // The read has just given the clone the source's own references. This pass visits them in
        // place and swaps those that name members of the copied set, so it has to follow the read.
        clone->VirtualRedirectTransfer(remapTransfer);
    }
    // The clone of the object that was asked for, so cloning a component returns the component's
    // copy, not its game object.
    return Object::IDToPointer(FindClone(remap, object.GetInstanceID()));
}

void AppendCloneSuffix(Object& source, Object& clone)
{
    core::string name(source.GetName(), kMemTempAlloc);
    name.append("(Clone)");
    clone.SetName(name.c_str());
}
} // namespace clone_object_detail

int RemapFunctorTempRemapTable::GenerateInstanceID(int instanceID, uint32_t)
{
    // IDs outside the copied set pass through unchanged. With only the pair 10 to -4 in the table,
    // 10 becomes -4 while 12 stays 12, so a copy goes on sharing what was not copied.
    TempRemapTable::const_iterator it = m_Remap.find(instanceID);
    return it != m_Remap.end() ? it->second : instanceID;
}

void AwakeAndActivateClonedObjects(Object** inOutObject, const TempRemapTable& remap)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(remap.size());

    GameObject* resultGameObject = nullptr;
    // The game object is remembered before anything wakes, as the way back to whatever transform
    // it holds afterwards.
    if (*inOutObject != nullptr && (*inOutObject)->Is<Transform>())
        resultGameObject = static_cast<Transform*>(*inOutObject)->GetGameObjectPtr();

    for (const std::pair<int, int>& pair : remap)
    {
        Object* clone = Object::IDToPointer(pair.second);
        if (clone == nullptr)
            continue;
        // Copies do not inherit the source's hide flags.
        clone->SetHideFlags(Object::kHideFlagsNone);
        queue.Add(*clone, nullptr, false, kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    // Waking starts only after the whole set has been queued.
    queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);

    // Awaking may have replaced the transform with one of another class.
    if (resultGameObject != nullptr)
        *inOutObject = resultGameObject->QueryTransform();
}

void SetClonedScriptingDataCopier(ClonedScriptingDataCopier copier)
{
    // Replaces any earlier copier; null switches the step off in CloneObjectImpl.
    clone_object_detail::g_ScriptingDataCopier = copier;
}

Object* CloneObject(Object& source)
{
    TempRemapTable remap;
    Object* clone = clone_object_detail::CloneObjectImpl(source, nullptr, remap);
    if (clone == nullptr)
        return nullptr;
    clone_object_detail::AppendCloneSuffix(source, *clone);
    // Passed by address because waking can exchange a transform, and the caller must get the
    // current one.
    AwakeAndActivateClonedObjects(&clone, remap);
    return clone;
}

Object* CloneObject(Object& source, Transform& parent, bool worldPositionStays)
{
    TempRemapTable remap;
    Object* clone = clone_object_detail::CloneObjectImpl(source, &parent, remap);
    if (clone == nullptr)
        return nullptr;
    clone_object_detail::AppendCloneSuffix(source, *clone);
    // Done before waking, so the copy wakes at its final place. Without it, the copied local
    // values apply relative to the new parent.
    if (worldPositionStays)
        CopyWorldSpaceTransformDataWithoutNotifications(source, *clone);
    AwakeAndActivateClonedObjects(&clone, remap);

    // The parent hears of its new child only after the copy has been woken.
    GetTransformHierarchyChangeDispatchInterface().DispatchSelfAndParents(
        parent.GetTransformAccess(), ITransformHierarchyChangeDispatch::kHierarchyChildren);
    MessageData data;
    parent.SendMessageAny(kTransformChildrenChanged, data);
    return clone;
}

Object* InstantiateObject(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation,
                          TempRemapTable& remap)
{
    // The copy is placed but still asleep on return; the caller passes the same table to
    // AwakeAndActivateClonedObjects.
    Object* clone = clone_object_detail::CloneObjectImpl(source, parent, remap);
    if (clone == nullptr)
        return nullptr;
    clone_object_detail::AppendCloneSuffix(source, *clone);
    Transform* transform = GetTransformFromComponentOrGameObject(clone);
    // An object without a transform is still a valid result; position and rotation are simply not
    // used.
    if (transform == nullptr)
        return clone;
    // A rect transform is placed from its anchors first, and its anchored position follows
    // the world placement afterwards.
    UI::RectTransform* rect = UI::AsRectTransform(transform);
    if (rect != nullptr)
        rect->AwakeFromLoad(kDefaultAwakeFromLoad);
    transform->SetPosition(position);
    transform->SetRotation(rotation);
    if (rect != nullptr)
        UI::RectTransform::UpdateIfTransformDispatchIsDirty();
    return clone;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    TempRemapTable remap;
    Object* clone = InstantiateObject(source, nullptr, position, rotation, remap);
    if (clone == nullptr)
        return nullptr;
    AwakeAndActivateClonedObjects(&clone, remap);
    return clone;
}

void CopyWorldSpaceTransformDataWithoutNotifications(Object& source, Object& destination)
{
    Transform* from = GetTransformFromComponentOrGameObject(&source);
    Transform* to = GetTransformFromComponentOrGameObject(&destination);
    if (from == nullptr || to == nullptr)
        return;
    // The reads and the write below work on hierarchy storage, so both sides need theirs first.
    from->EnsureTransformHierarchyExists();
    to->EnsureTransformHierarchyExists();
    Vector3f position;
    Quaternionf rotation;
    from->GetPositionAndRotation(position, rotation);
    const Matrix3x3f rotationAndScale = from->GetWorldScale();
    // Between two rect transforms the world rectangle travels too, read before anything moves.
    UI::RectTransform* fromRect = UI::AsRectTransform(from);
    // Set only when both sides are rect transforms, so the single null test further down vouches
    // for fromRect too.
    UI::RectTransform* toRect = fromRect != nullptr ? UI::AsRectTransform(to) : nullptr;
    Vector3f rectPosition;
    Vector2f rectSize;
    if (toRect != nullptr)
        fromRect->GetWorldSpace(rectPosition, rectSize);
    SetGlobalMatrixLossy(to->GetTransformAccess(), position, rotation, rotationAndScale);
    // The rectangle follows the matrix, since setting the pose alone does not carry the source's
    // size over.
    if (toRect != nullptr)
        toRect->SetWorldSpace(rectPosition, rectSize, false);
}
