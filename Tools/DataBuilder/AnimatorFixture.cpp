#include "Tools/DataBuilder/AnimatorFixture.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstring>
#include <string>

namespace
{
const char* const kIdleClip = R"(clip RigIdle
loop 1
curve Tip m_LocalPosition.x
key 0 1
key 1 1
)";

const char* const kSwingClip = R"(clip RigSwing
curve Tip m_LocalPosition.x
key 0 2 1 1
key 1 3 1 1
event 0.5 OnSwingEvent 2.5
)";

const char* const kController = R"(controller Rig
parameter Swing trigger
layer Base
state Idle clip RigIdle loop
state Swing clip RigSwing
transition Idle Swing duration 0.25 exit 0.75 if Swing
)";
} // namespace

bool SceneAnimatorFixture::Add(SerializedFileWriter& level, const std::vector<GameObject*>& sceneObjects, int64_t& id)
{
    std::string error;
    // The set numbers clips before controllers, each in the order added.
    const bool built = set.Add("RigIdle.clip", kIdleClip, error) && set.Add("RigSwing.clip", kSwingClip, error) &&
                       set.Add("Rig.controller", kController, error) && set.Build(error);
    if (!built || set.GetObjects().size() != 3)
    {
        ErrorStringMsg("The animator fixture's assets cannot be built: %s", error.c_str());
        return false;
    }
    m_Built = true;
    RuntimeAnimatorController* controller = dynamic_cast<RuntimeAnimatorController*>(set.GetObjects()[2]);
    if (controller == nullptr)
        return false;
    level.MapExternalObject(controller->GetInstanceID(), level.AddExternal("sharedassets0.assets"),
                            kSceneAnimatorControllerLocalID);
    bool found = false;
    for (GameObject* go : sceneObjects)
    {
        if (go == nullptr || std::strcmp(go->GetName(), "Rig") != 0)
            continue;
        found = true;
        // The controller set before the component joins its object, so nothing binds in the builder.
        Animator* animator = Object::Produce<Animator>();
        animator->SetRuntimeAnimatorController(controller);
        go->AddComponentInternal(animator);
        if (!level.AddObject(id++, *animator))
            return false;
    }
    if (!found)
        ErrorStringMsg("The animator fixture needs a scene object named Rig");
    return found;
}

bool SceneAnimatorFixture::AddTo(SerializedFileWriter& assets) const
{
    return !m_Built || set.AddTo(assets, kSceneAnimatorIdleClipLocalID);
}
