#pragma once
// Scene 0's animator fixture (DataBuilderOptions::animatorFixture): the scene
// object named "Rig" (described by the caller, with a child "Tip") gets an
// Animator playing a controller of two states, Idle (the tip at x = 1) and
// Swing (the tip at x = 2 + t over 1 s, an event "OnSwingEvent" with 2.5 at
// 0.5 s). The trigger "Swing" moves Idle to Swing once Idle's normalised time
// passes 0.75, blending over 0.25 s. The clips and the controller are made by
// the animation builder and stored in "sharedassets0.assets". Objects named
// "Bobber" get a legacy Animation playing BobberIdle (the object at x = 0) by
// default beside BobberCast (x = 2); its list also names BobberPlain, a clip not
// marked legacy, which the component refuses. Objects named "Walker" and
// "Strider" get an Animator applying the root motion of a looping walk (2 m/s
// along z, their child "Foot" at x = 1 + t, an event "OnStep" with 1.5 at
// 0.25 s); the walker's culls its transforms while no renderer below it is seen.
//
//   SceneAnimatorFixture fixture;                  // lives until the writers have written
//   ok = fixture.Add(level, sceneObjects, id);      // the Animator records
//   ok = fixture.AddTo(sharedAssetsWriter);         // clips and controller
#include "Tools/AnimationBuilder/AnimationBuilder.h"

#include <cstdint>
#include <vector>

class AnimationClip;
class GameObject;
class RuntimeAnimatorController;
class SerializedFileWriter;

// Local ids in "sharedassets0.assets": Idle's clip, Swing's clip, the controller.
constexpr int64_t kSceneAnimatorIdleClipLocalID = 70;
constexpr int64_t kSceneAnimatorSwingClipLocalID = 71;
constexpr int64_t kSceneAnimatorControllerLocalID = 72;
// The legacy clips: BobberIdle, BobberCast, BobberPlain.
constexpr int64_t kSceneBobberFirstClipLocalID = 73;
// The walk's clip and controller.
constexpr int64_t kSceneWalkClipLocalID = 76;
constexpr int64_t kSceneWalkControllerLocalID = 77;
// What the fixture's clips write into the rig's "Tip".
constexpr float kSceneAnimatorIdleTipX = 1.0f;
constexpr float kSceneAnimatorSwingTipX0 = 2.0f; // plus the state's time in seconds
constexpr float kSceneAnimatorSwingEventTime = 0.5f;
constexpr float kSceneAnimatorSwingEventValue = 2.5f;
constexpr float kSceneAnimatorExitTime = 0.75f;
constexpr float kSceneAnimatorTransitionDuration = 0.25f;
// Where the legacy clips hold the bobber.
constexpr float kSceneBobberIdleX = 0.0f;
constexpr float kSceneBobberCastX = 2.0f;
// The walk: its speed along z, and its event.
constexpr float kSceneWalkSpeed = 2.0f;
constexpr float kSceneWalkFootX0 = 1.0f; // plus the clip's time in seconds
constexpr float kSceneWalkStepTime = 0.25f;
constexpr float kSceneWalkStepValue = 1.5f;

struct SceneAnimatorFixture
{
    SceneAnimatorFixture() = default;
    ~SceneAnimatorFixture();
    SceneAnimatorFixture(const SceneAnimatorFixture&) = delete;
    SceneAnimatorFixture& operator=(const SceneAnimatorFixture&) = delete;

    animation_builder::AnimationAssetSet set;
    animation_builder::AnimationAssetSet walkSet;
    // Builds the assets, adds an Animator record to every object named "Rig" and an
    // Animation record to every one named "Bobber"; false (logged) when the sources
    // are refused or no object is named "Rig".
    bool Add(SerializedFileWriter& level, const std::vector<GameObject*>& sceneObjects, int64_t& id);
    // The clips and the controller (nothing before Add).
    bool AddTo(SerializedFileWriter& assets) const;

private:
    bool AddLegacy(SerializedFileWriter& level, GameObject& bobber, int64_t& id);
    bool AddWalker(SerializedFileWriter& level, GameObject& walker, bool culled, int64_t& id);

    bool m_Built = false;
    RuntimeAnimatorController* m_Walk = nullptr;
    std::vector<AnimationClip*> m_LegacyClips;
};
