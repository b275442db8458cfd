/*
 * Empties the world for a scene switch and runs the follow-up work once a new scene is in.
 * Unloading takes a snapshot of scene object ids, destroys roots before leftovers, and then lets
 * the scene manager drop its scenes, whose game objects are gone by then. Ids are passed between
 * the steps instead of pointers because destroying one object can end others in the same list.
 */
#include "Runtime/SceneManager/GameSceneUnloading.h"

#include "Platform/Mach/MachTime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Interfaces/EngineInitializationServices.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"

bool IsSceneObject(const Object& object)
{
    return !object.IsPersistent() && (object.GetHideFlags() & Object::kDontSaveInEditor) == 0;
}

bool IsRootGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryTransform();
    return transform == nullptr || transform->GetParent() == nullptr;
}

void CollectSceneGameObjects(dynamic_array<int>& instanceIDs)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int id : ids)
    {
        // An id may have no live object behind it, so the pointer is tested before its flags are
        // read.
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && IsSceneObject(*object))
            instanceIDs.push_back(id);
    }
}

void DestroyGameObjectsRootsFirst(const dynamic_array<int>& instanceIDs)
{
    for (int id : instanceIDs)
    {
        Object* object = Object::IDToPointer(id);
        // The cast relies on the list holding game object ids, as CollectSceneGameObjects gathers
        // them; other ids must not be passed in.
        if (object != nullptr && IsRootGameObject(*static_cast<GameObject*>(object)))
            DestroyObjectHighLevel(object, false);
    }
    // A root's destruction took its hierarchy along; these ids no longer resolve.
    for (int id : instanceIDs)
        DestroyObjectHighLevel(Object::IDToPointer(id), false);
}

void UnloadGameScene()
{
    const uint64_t start = mach::AbsoluteTime();
    dynamic_array<int> ids(kMemTempAlloc);
    CollectSceneGameObjects(ids);
    DestroyGameObjectsRootsFirst(ids);

    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
        scenes->UnloadAllScenesWithoutDestroyingGameObjects();
    GlobalCallbacks::Get().didDestroyWorld.Invoke();
    // Nanoseconds go to seconds and then to milliseconds: 2,500,000 ns x 1e-9 x 1000 = 2.5 ms.
    const double ms = double(TimeToNanoseconds(mach::AbsoluteTime() - start)) * 1e-9 * 1000.0;
    printf_console("UnloadTime: %f ms\n", ms);
}

void CleanupAfterLoad()
{
    RunDelayedAfterSceneLoadCalls();
    GlobalCallbacks::Get().cleanupAfterLoad.Invoke();
    CallServiceIfSet(gEngineInitializationServices.CollectManagedGarbage);
    CallServiceIfSet(gPlayerLoopServices.UpdateAllRenderers);
    if (Object* physics = GetManagerPtrFromContext(ManagerContext::kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(16);
}
