/*
 * Builds small animation assets from text held here and from code, and writes the components that
 * play them into a level. Add comes first: it builds the rig's set, tells the level writer under
 * which shared-asset ids the controllers and legacy clips will lie, and records the components.
 * AddTo then writes those objects under the same ids into the other file. The two sets keep the
 * objects they built and the fixture keeps the legacy clips, so it has to outlive both writers.
 */
#include "Tools/DataBuilder/AnimatorFixture.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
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
// The root's z goes from 0 to 2 in one second, which is kSceneWalkSpeed.
const char* const kWalkClip = R"(clip Walk
loop 1
curve . MotionT.z Animator
key 0 0 2 2
key 1 2 2 2
curve . MotionQ.w Animator
key 0 1
curve Foot m_LocalPosition.x
key 0 1 1 1
key 1 2 1 1
event 0.25 OnStep 1.5
)";

const char* const kWalkController = R"(controller Walk
layer Base
state Walk clip Walk loop
)";

// A clip holding its object's local position at x for one second.
AnimationClip* HoldingClip(const char* name, bool legacy, float x)
{
    AnimationClip* clip = Object::Produce<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(legacy);
    clip->SetWrapMode(kWrapLoop);
    // Two equal keys give the clip its length of one second while the value stays at x. No path is
    // set, so the curve moves the object itself.
    AnimationClip::Vector3Curve curve;
    curve.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(x, 0.0f, 0.0f)));
    curve.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(x, 0.0f, 0.0f)));
    clip->GetPositionCurves().push_back(curve);
    return clip;
}
} // namespace

SceneAnimatorFixture::~SceneAnimatorFixture()
{
    // m_Walk is left alone here, since it points to an object of walkSet.
    for (AnimationClip* clip : m_LegacyClips)
        DestroySingleObject(clip);
}

bool SceneAnimatorFixture::AddLegacy(SerializedFileWriter& level, GameObject& bobber, int64_t& id)
{
    // Made and mapped for the first bobber; a second one reuses the same three clips and ids.
    if (m_LegacyClips.empty())
    {
        m_LegacyClips.push_back(HoldingClip("BobberIdle", true, kSceneBobberIdleX));
        m_LegacyClips.push_back(HoldingClip("BobberCast", true, kSceneBobberCastX));
        m_LegacyClips.push_back(HoldingClip("BobberPlain", false, kSceneBobberCastX));
        const int assets = level.AddExternal("sharedassets0.assets");
        for (size_t i = 0; i < m_LegacyClips.size(); ++i)
            level.MapExternalObject(m_LegacyClips[i]->GetInstanceID(), assets,
                                    kSceneBobberFirstClipLocalID + int64_t(i));
    }
    Animation* animation = Object::Produce<Animation>();
    animation->SetClip(m_LegacyClips[0]);
    for (AnimationClip* clip : m_LegacyClips)
        animation->AddClip(clip);
    bobber.AddComponentInternal(animation);
    return level.AddObject(id++, *animation);
}

bool SceneAnimatorFixture::AddWalker(SerializedFileWriter& level, GameObject& walker, bool culled, int64_t& id)
{
    // The first walker builds the set; the next finds m_Walk filled and shares its controller.
    if (m_Walk == nullptr)
    {
        std::string error;
        if (!walkSet.Add("Walk.clip", kWalkClip, error) || !walkSet.Add("Walk.controller", kWalkController, error) ||
            !walkSet.Build(error) || walkSet.GetObjects().size() != 2)
        {
            ErrorStringMsg("The animator fixture's walk cannot be built: %s", error.c_str());
            return false;
        }
        // The clip comes first in the set, so the controller is object 1.
        m_Walk = dynamic_cast<RuntimeAnimatorController*>(walkSet.GetObjects()[1]);
        if (m_Walk == nullptr)
            return false;
        level.MapExternalObject(m_Walk->GetInstanceID(), level.AddExternal("sharedassets0.assets"),
                                kSceneWalkControllerLocalID);
    }
    Animator* animator = Object::Produce<Animator>();
    animator->SetRuntimeAnimatorController(m_Walk);
    animator->SetApplyRootMotion(true);
    animator->SetCullingMode(culled ? Animator::kCullUpdateTransforms : Animator::kCullNone);
    walker.AddComponentInternal(animator);
    return level.AddObject(id++, *animator);
}

bool SceneAnimatorFixture::Add(SerializedFileWriter& level, const std::vector<GameObject*>& sceneObjects, int64_t& id)
{
    std::string error;
    // The set numbers clips before controllers, each in the order added.
    const bool built = set.Add("RigIdle.clip", kIdleClip, error) && set.Add("RigSwing.clip", kSwingClip, error) &&
                       set.Add("Rig.controller", kController, error) && set.Build(error);
    // The count guards the index 2 below and keeps the set within ids 70 to 72, as the legacy
    // clips begin at 73.
    if (!built || set.GetObjects().size() != 3)
    {
        ErrorStringMsg("The animator fixture's assets cannot be built: %s", error.c_str());
        return false;
    }
    m_Built = true;
    RuntimeAnimatorController* controller = dynamic_cast<RuntimeAnimatorController*>(set.GetObjects()[2]);
    if (controller == nullptr)
        return false;
    // The controller is written to another file, so the level must know its place there before an
    // Animator refers to it.
    level.MapExternalObject(controller->GetInstanceID(), level.AddExternal("sharedassets0.assets"),
                            kSceneAnimatorControllerLocalID);
    bool found = false;
    for (GameObject* go : sceneObjects)
    {
        if (go != nullptr && std::strcmp(go->GetName(), "Bobber") == 0 && !AddLegacy(level, *go, id))
            return false;
        for (const char* name : {"Walker", "Strider"})
            if (go != nullptr && std::strcmp(go->GetName(), name) == 0 &&
                !AddWalker(level, *go, std::strcmp(name, "Walker") == 0, id))
                return false;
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
    // Several rigs are allowed, but a scene with none fails even when bobbers or walkers were
    // recorded.
    if (!found)
        ErrorStringMsg("The animator fixture needs a scene object named Rig");
    return found;
}

bool SceneAnimatorFixture::AddTo(SerializedFileWriter& assets) const
{
    if (!m_Built)
        return true;
    // The first ids are 70, 76 and 73 for the three groups, matching what the level was told in
    // Add.
    bool ok = set.AddTo(assets, kSceneAnimatorIdleClipLocalID);
    if (m_Walk != nullptr)
        ok = ok && walkSet.AddTo(assets, kSceneWalkClipLocalID);
    for (size_t i = 0; i < m_LegacyClips.size(); ++i)
        ok = ok && assets.AddObject(kSceneBobberFirstClipLocalID + int64_t(i), *m_LegacyClips[i]);
    return ok;
}
