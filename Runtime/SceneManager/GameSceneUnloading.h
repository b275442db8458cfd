#pragma once
// The scene switch and the clean-up after a load, one implementation for the
// player and the scene loader's default services (and so for the scene tests):
//
//   UnloadGameScene();     // single-mode switch: scene objects destroyed, every scene unloaded
//   ...                    // the new scene loads and wakes
//   CleanupAfterLoad();    // after-load calls and callbacks, collections, renderers, physics
//
// A scene object is a loaded object that is neither persistent nor marked with
// hide flag 4; a switch or a shut-down destroys the scene's root game objects
// first, each with its hierarchy, then whatever is left. Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"

class GameObject;
class Object;

// Neither persistent nor hide flag 4 (kDontSaveInEditor).
bool IsSceneObject(const Object& object);
// Without a Transform, or with one that has no parent.
bool IsRootGameObject(const GameObject& gameObject);
// Appends the ids of loaded game objects that are scene objects.
void CollectSceneGameObjects(dynamic_array<int>& instanceIDs);
// Destroys the game objects of the ids: the roots among them first, then the
// rest that are still alive.
void DestroyGameObjectsRootsFirst(const dynamic_array<int>& instanceIDs);

// Destroys the scene's game objects, unloads every scene without destroying
// more, fires didDestroyWorld and prints "UnloadTime: %f ms\n".
void UnloadGameScene();
// The delayed after-scene-load calls, the cleanupAfterLoad callbacks, the
// render-buffer and managed collections, the renderers' update, the physics
// manager's wake-up and one pass of delayed calls of mask 16.
void CleanupAfterLoad();
