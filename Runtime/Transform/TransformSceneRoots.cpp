/*
 * Holds the one scene-roots implementation that transform code calls through. The pointer is not
 * owning and falls back to a null object, so callers need no null test, but an installed
 * implementation must stay alive until it is replaced.
 */
#include "Runtime/Transform/TransformSceneRoots.h"

#include "Runtime/Transform/Transform.h"

namespace TransformSceneRootsNull
{
// No scene manager yet: there are no scenes, so no root is ever linked.
class NullSceneRoots final : public ITransformSceneRoots
{
public:
    OrreryScene* GetSceneForNewRoot() override { return nullptr; }
    OrreryScene* GetActiveScene() override { return nullptr; }
    void AddRootToScene(OrreryScene&, Transform&) override {}
    void RemoveRootFromScene(OrreryScene&, Transform& root) override
    {
        root.GetSceneRootNode().RemoveFromList();
        root.SetSceneInternal(nullptr);
    }
};

// Constant initialisation makes the fallback usable from other files' static constructors.
constinit NullSceneRoots gNullSceneRoots;
ITransformSceneRoots* gSceneRoots = &gNullSceneRoots;
} // namespace TransformSceneRootsNull

ITransformSceneRoots& GetTransformSceneRootsInterface()
{
    return *TransformSceneRootsNull::gSceneRoots;
}

void SetTransformSceneRootsInterface(ITransformSceneRoots* sceneRoots)
{
    TransformSceneRootsNull::gSceneRoots = sceneRoots ? sceneRoots : &TransformSceneRootsNull::gNullSceneRoots;
}
