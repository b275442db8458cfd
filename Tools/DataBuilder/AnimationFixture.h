#pragma once
// Scene 0's animation assets (DataBuilderOptions::rodAnimationAssets): the rod's
// controller and the two clips it names, made by the animation builder from
// Content/Animation, in "sharedassets0.assets" for the Animator to load.
//
//   SceneAnimationAssets animation;      // lives until the writer has written
//   if (options.rodAnimationAssets)
//       ok = animation.AddTo(sharedAssetsWriter);
#include "Tools/AnimationBuilder/AnimationBuilder.h"

#include <cstdint>

class SerializedFileWriter;

// Local ids in "sharedassets0.assets": the clips in the order the controller names them.
constexpr int64_t kSceneRodIdleClipLocalID = 47;
constexpr int64_t kSceneRodSwingClipLocalID = 48;
constexpr int64_t kSceneRodControllerLocalID = 49;

// The objects belong to the set: the writer reads them when it writes the file.
struct SceneAnimationAssets
{
    animation_builder::AnimationAssetSet set;
    // Builds the assets from their sources and adds them; false (the fault logged)
    // when a source is missing or refused.
    bool AddTo(SerializedFileWriter& assets);
};
