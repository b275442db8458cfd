#pragma once
// The shared value layout of every clip one controller (or one animator's clip
// list) can play: bindings that address the same property in different clips
// merge into one slot, slots split by kind into the typed value arrays, and
// each clip gets the maps from the slots to its own curves.
//
//   AnimationSetBindings* bindings = CreateAnimationSetBindings(clips, allocator);
//   const marionet::animation::AnimationSet& set = *bindings->animationSet;   // entry i: clip i
//   DestroyAnimationSetBindings(bindings, allocator);
//
// Built on the main thread (scripts are compared through their classes); read
// only afterwards, from any thread.
#include "Runtime/Animation/AnimationClipBindingConstant.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/marionet/animation/AnimationSet.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstddef>
#include <cstdint>

class AnimationClip;

namespace OrreryEngine
{
namespace Animation
{
// A merged slot while the layout is built.
struct BoundIndex
{
    int32_t valueType = marionet::kLastType;
    int32_t index = -1;
    int32_t constantState = 0; // 0 not yet seen, 2 constant, 3 varying
    float constantValue[4] = {0, 0, 0, 0};
};

struct TransformBinding
{
    uint32_t path = 0;
    uint32_t bindType = 0; // 1 position, 2 rotation, 3 scale, 4 Euler rotation
};

struct AnimationSetBindings
{
    size_t genericBindingsSize = 0;
    GenericBinding* genericBindings = nullptr;
    size_t genericIntBindingsSize = 0;
    GenericBinding* genericIntBindings = nullptr;
    size_t genericPPtrBindingsSize = 0;
    GenericBinding* genericPPtrBindings = nullptr;
    size_t transformBindingsNonConstantSize = 0;
    size_t transformBindingsSize = 0;
    TransformBinding* transformBindings = nullptr;
    size_t constantCurveValueCount = 0;
    float* constantCurveValues = nullptr;
    marionet::animation::AnimationSet* animationSet = nullptr;
};

// Transform channels: 4 curves for a quaternion, 3 for the others.
inline int GetCurveCountForBindingType(uint32_t bindType)
{
    if (bindType == 2)
        return 4;
    return bindType == 1 || bindType == 3 || bindType == 4 ? 3 : 1;
}
bool IsTransformBinding(const GenericBinding& binding);
bool IsMuscleBinding(const GenericBinding& binding);
// Curves the binding takes in its clip.
int GetCurveCount(const GenericBinding& binding);

struct GenericBindingHashFunctor
{
    uint32_t operator()(const GenericBinding& binding) const;
};
// One slot: a quaternion and an Euler curve of a transform share it.
struct GenericBindingValueArrayUnique
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const;
};
bool operator<(const GenericBinding& a, const GenericBinding& b);

AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<AnimationClip*>& clips,
                                                 marionet::memory::Allocator& allocator);
// Missing clips take their entry as null clips.
AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<PPtr<AnimationClip>>& clips,
                                                 marionet::memory::Allocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, marionet::memory::Allocator& allocator);
} // namespace Animation
} // namespace OrreryEngine
