#pragma once
// Scene 0's animator fixture (DataBuilderOptions::animatorFixture): the scene
// object named "Rig" (described by the caller, with a child "Tip") gets an
// Animator playing a controller of two states, Idle (the tip at x = 1) and
// Swing (the tip at x = 2 + t over 1 s, an event "OnSwingEvent" with 2.5 at
// 0.5 s). The trigger "Swing" moves Idle to Swing once Idle's normalised time
// passes 0.75, blending over 0.25 s. The clips and the controller are made by
// the animation builder and stored in "sharedassets0.assets".
//
//   SceneAnimatorFixture fixture;                  // lives until the writers have written
//   ok = fixture.Add(level, sceneObjects, id);      // the Animator records
//   ok = fixture.AddTo(sharedAssetsWriter);         // clips and controller
#include "Tools/AnimationBuilder/AnimationBuilder.h"

#include <cstdint>
#include <vector>

class GameObject;
class SerializedFileWriter;

// Local ids in "sharedassets0.assets": Idle's clip, Swing's clip, the controller.
constexpr int64_t kSceneAnimatorIdleClipLocalID = 70;
constexpr int64_t kSceneAnimatorSwingClipLocalID = 71;
constexpr int64_t kSceneAnimatorControllerLocalID = 72;
// What the fixture's clips write into the rig's "Tip".
constexpr float kSceneAnimatorIdleTipX = 1.0f;
constexpr float kSceneAnimatorSwingTipX0 = 2.0f; // plus the state's time in seconds
constexpr float kSceneAnimatorSwingEventTime = 0.5f;
constexpr float kSceneAnimatorSwingEventValue = 2.5f;
constexpr float kSceneAnimatorExitTime = 0.75f;
constexpr float kSceneAnimatorTransitionDuration = 0.25f;

struct SceneAnimatorFixture
{
    animation_builder::AnimationAssetSet set;
    // Builds the assets and adds an Animator record to every object named "Rig";
    // false (logged) when the sources are refused or no object is named so.
    bool Add(SerializedFileWriter& level, const std::vector<GameObject*>& sceneObjects, int64_t& id);
    // The clips and the controller (nothing before Add).
    bool AddTo(SerializedFileWriter& assets) const;

private:
    bool m_Built = false;
};
