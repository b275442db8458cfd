#pragma once
// What transforms need of the scene manager: which scene a new root joins and the scenes'
// lists of root transforms. The scene manager derives from this interface and installs
// itself at start-up; until then a null implementation knows no scene, so roots join none.
//
//   class RuntimeSceneManager : public ITransformSceneRoots { ... };
//   SetTransformSceneRootsInterface(&sceneManager);
//   ...
//   ITransformSceneRoots& scenes = GetTransformSceneRootsInterface();
//   if (OrreryScene* scene = scenes.GetSceneForNewRoot())
//       scenes.AddRootToScene(*scene, transform);     // links transform.GetSceneRootNode()
//
// Main thread only.

class OrreryScene;
class Transform;

class ITransformSceneRoots
{
public:
    virtual ~ITransformSceneRoots() {}

    // The last scene being integrated, or the active scene when none is; null without scenes.
    virtual OrreryScene* GetSceneForNewRoot() = 0;
    virtual OrreryScene* GetActiveScene() = 0;
    // Links the root into the scene's list of roots (Transform::GetSceneRootNode) and sets
    // its scene (Transform::SetSceneInternal); removing unlinks it.
    virtual void AddRootToScene(OrreryScene& scene, Transform& root) = 0;
    virtual void RemoveRootFromScene(OrreryScene& scene, Transform& root) = 0;
};

ITransformSceneRoots& GetTransformSceneRootsInterface();
// Null restores the null implementation.
void SetTransformSceneRootsInterface(ITransformSceneRoots* sceneRoots);
