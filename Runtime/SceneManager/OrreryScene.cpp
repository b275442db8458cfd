/*
 * Keeps a reference-counted scene record: its path and name, the list of root transforms, and one
 * id per level manager slot. Roots are linked through a node inside each transform, so the list
 * and the transform's scene pointer have to be changed together. Manager slots are filled from a
 * loaded queue, with gaps closed by newly produced defaults, and can then be published to the
 * manager context. Slots hold ids, not pointers, so a manager destroyed elsewhere is noticed at
 * the next lookup.
 */
#include "Runtime/SceneManager/OrreryScene.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <new>

namespace orrery_scene_detail
{
// Drops the folders and then the extension, so "Levels/Intro.scene" gives "Intro".
core::string SceneNameFromPath(const core::string& path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path));
}

bool IsInstantiableManagerType(const Orrery::Type* type)
{
    return type != nullptr && type->GetFactory() != nullptr && !type->IsAbstract();
}
} // namespace orrery_scene_detail

OrreryScene* OrreryScene::Create(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath,
                                 const OrreryGUID& guid, int buildIndex, LoadingState state)
{
    // Asks for at least 16-byte alignment, or more if the type itself needs it.
    void* memory =
        ORRERY_MALLOC_ALIGNED(label, sizeof(OrreryScene), alignof(OrreryScene) > 16 ? alignof(OrreryScene) : 16);
    if (memory == nullptr)
        return nullptr;
    // The scene starts with one reference, which belongs to the caller. Its handle is a fresh
    // instance id, and the memory goes back through Release, not through delete.
    return new (memory)
        OrreryScene(label, AllocateNextLowestInstanceID(), path, sharedAssetsPath, guid, buildIndex, state);
}

OrreryScene::OrreryScene(MemLabelId label, int handle, const core::string& path, const core::string& sharedAssetsPath,
                         const OrreryGUID& guid, int buildIndex, LoadingState state)
    : m_MemLabel(label), m_RefCount(1), m_Handle(handle), m_SharedAssetsPath(sharedAssetsPath), m_GUID(guid),
      m_BuildIndex(buildIndex), m_LoadingState(state)
{
    SetPathAndGUID(path, guid);
}

// Unlinks the roots but destroys neither their game objects nor the level managers;
// UnloadSceneObjects and UnloadLevelGameManagers do that and have to be called beforehand.
OrreryScene::~OrreryScene()
{
    // Roots that outlive the scene must not point at it.
    ClearRoots();
}

void OrreryScene::AddRef()
{
    // relaxed: taking a reference needs one that is already held, so nothing to order.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void OrreryScene::Release()
{
    // acq_rel: the owner that frees the scene must see the other owners' writes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out because the label is a member and is gone once the destructor has run, while the
    // free still needs it.
    const MemLabelId label = m_MemLabel;
    this->~OrreryScene();
    ORRERY_FREE(label, this);
}

void OrreryScene::SetPathAndGUID(const core::string& path, const OrreryGUID& guid)
{
    m_Path = path;
    // The name is derived from the path, so both change here together.
    m_Name = orrery_scene_detail::SceneNameFromPath(path);
    m_GUID = guid;
}

void OrreryScene::AddRootToScene(OrreryScene& scene, Transform& transform)
{
    // A node that is already linked is not pushed again, but the scene pointer is still set and
    // the callback still fires.
    if (!transform.GetSceneRootNode().IsInList())
        scene.m_Roots.push_back(transform.GetSceneRootNode());
    transform.SetSceneInternal(&scene);
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        GlobalCallbacks::Get().didAddRootToScene.Invoke(*gameObject);
}

void OrreryScene::RemoveRootFromScene(Transform& transform, bool clearScene)
{
    transform.GetSceneRootNode().RemoveFromList();
    if (clearScene)
        transform.SetSceneInternal(nullptr);
}

void OrreryScene::ClearRoots()
{
    // Ends because every pass unlinks the front node.
    while (!m_Roots.empty())
        RemoveRootFromScene(*m_Roots.front().GetData());
}

void OrreryScene::UnloadSceneObjects()
{
    while (!m_Roots.empty())
    {
        // The root is unlinked before its game object is destroyed, so the list does not hold a
        // dying transform. The front is read afresh on each pass because a destruction may remove
        // other roots too.
        Transform& root = *m_Roots.front().GetData();
        RemoveRootFromScene(root);
        if (GameObject* gameObject = root.GetGameObjectPtr())
            DestroyObjectHighLevel(gameObject);
    }
}

void OrreryScene::CreateLevelGameManagers()
{
    // With no loaded managers to find, every slot falls through to the step that produces
    // defaults.
    AwakeFromLoadQueue empty(kMemTempAlloc);
    ExtractLevelGameManagers(empty);
}

void OrreryScene::ExtractLevelGameManagers(AwakeFromLoadQueue& queue)
{
    const Orrery::Type* slotTypes[kLevelGameManagerCount];
    for (int i = 0; i < kLevelGameManagerCount; ++i)
        slotTypes[i] = GetManagerContext().m_ManagerTypes[ManagerContext::kGlobalManagerCount + i];
    // In the manager context the level slots follow the global ones, so slot i here is entry
    // kGlobalManagerCount + i there.
    ExtractLevelGameManagers(queue, slotTypes);
}

void OrreryScene::ExtractLevelGameManagers(AwakeFromLoadQueue& queue, const Orrery::Type* const* slotTypes)
{
    // Forgets the previous ids without destroying their managers; call UnloadLevelGameManagers
    // first if they should end.
    for (int i = 0; i < kLevelGameManagerCount; ++i)
        m_LevelGameManagers[i] = nullptr;

    const AwakeFromLoadQueue::ItemArray& managers = queue.GetItemArray(AwakeFromLoadQueue::kManagersQueue);
    for (int i = 0; i < kLevelGameManagerCount; ++i)
    {
        const Orrery::Type* type = slotTypes[i];
        if (type == nullptr)
            continue;
        for (const AwakeFromLoadQueue::Item& item : managers)
        {
            // Works through the id map, so the queue's objects must be registered before this
            // call; an unregistered one is skipped and its slot gets a default instead.
            Object* object = Object::IDToPointer(item.instanceID);
            if (object == nullptr || !object->IsDerivedFrom(type) || !object->Is<LevelGameManager>())
                continue;
            // The first match keeps the slot. Later ones are reported and stay alive, but the
            // scene does not refer to them.
            if (m_LevelGameManagers[i].GetInstanceID() == 0)
                m_LevelGameManagers[i].SetInstanceID(object->GetInstanceID());
            else
                ErrorStringMsg("Multiple managers are loaded of type: %s", type->GetName());
        }
    }

    for (int i = 0; i < kLevelGameManagerCount; ++i)
    {
        const Orrery::Type* type = slotTypes[i];
        // A class that is declared but not built yet has no factory: nothing to make.
        if (m_LevelGameManagers[i].GetInstanceID() != 0 || !orrery_scene_detail::IsInstantiableManagerType(type))
            continue;
        Object* manager = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        // A product of the wrong kind is destroyed at once, since no slot would refer to it, and
        // the slot stays empty.
        if (manager == nullptr || !manager->Is<LevelGameManager>())
        {
            if (manager != nullptr)
                DestroySingleObject(manager);
            ErrorStringMsg("Could not create the scene manager of type: %s", type->GetName());
            continue;
        }
        // Defaults are set before the wake-up, which may rely on them; the id enters the slot once
        // the manager is ready.
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->SetName(type->GetName());
        m_LevelGameManagers[i].SetInstanceID(manager->GetInstanceID());
    }
}

void OrreryScene::UnloadLevelGameManagers()
{
    for (int i = 0; i < kLevelGameManagerCount; ++i)
    {
        // Cleared first: destroying a manager may come back here through its clean-up.
        Object* manager = Object::IDToPointer(m_LevelGameManagers[i].GetInstanceID());
        m_LevelGameManagers[i] = nullptr;
        if (manager != nullptr)
            DestroyObjectHighLevel(manager);
    }
}

void OrreryScene::RegisterLevelGameManagersWithManagerContext()
{
    for (int i = 0; i < kLevelGameManagerCount; ++i)
    {
        // An empty slot leaves the context entry as it was, so a manager registered earlier can
        // remain there.
        if (LevelGameManager* manager = GetLevelGameManager(i))
            SetManagerPtrInContext(ManagerContext::kGlobalManagerCount + i, manager);
    }
}

LevelGameManager* OrreryScene::GetLevelGameManager(int slot) const
{
    if (slot < 0 || slot >= kLevelGameManagerCount)
        return nullptr;
    Object* object = Object::IDToPointer(m_LevelGameManagers[slot].GetInstanceID());
    // Gives null for an empty slot, a manager destroyed since, or an id that now leads to an
    // object of another type.
    return object != nullptr && object->Is<LevelGameManager>() ? static_cast<LevelGameManager*>(object) : nullptr;
}

int OrreryScene::GetLevelGameManagerInstanceID(int slot) const
{
    if (slot < 0 || slot >= kLevelGameManagerCount)
        return 0;
    // The stored id is not checked against live objects: it can be non-zero while
    // GetLevelGameManager returns null for the same slot.
    return m_LevelGameManagers[slot].GetInstanceID();
}
