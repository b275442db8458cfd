#pragma once
// What one Animator binds: the scene transforms below its avatar root found by
// the CRC-32 of their paths, one bound target per transform slot of its
// animation set, the slot layout it evaluates with the scene's values as
// defaults, and the writes of evaluated values back into the transforms.
//
//   AnimatorGenericBindingConstant* bound = CreateAnimatorGenericBindings(*set, root, avatar, false, allocator);
//   // per frame, after the animation pass filled `values`:
//   SetGenericTransformPropertyValues(*bound, values, applyRootMotion ? &root : nullptr, mask);
//   SetGenericRootTransformPropertyValues(*bound, values, root, false, animatePhysics);
//   DestroyAnimatorGenericBindings(bound, allocator);
//
// Main thread, except the transform writes, which touch only the transforms
// below one animator's root and may run in that animator's write job.
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstdint>

class Object;
class Transform;
namespace math
{
struct trsX;
struct affineX;
} // namespace math
namespace marionet
{
struct ValueArray;
struct ValueArrayConstant;
namespace skeleton
{
struct Skeleton;
template <class Transform> struct SkeletonPoseT;
} // namespace skeleton
namespace animation
{
struct AnimationSet;
struct AvatarConstant;
struct SkeletonTQSMap;

// The slot layout one animator evaluates, its defaults and the skeleton's map into it.
struct ControllerBindingConstant
{
    ValueArrayConstant* m_DynamicValuesConstant = nullptr; // owned
    ValueArray* m_DynamicValuesDefault = nullptr;          // owned
    SkeletonTQSMap* m_SkeletonTQSMap = nullptr;            // owned; null without skeleton nodes
    const AnimationSet* m_AnimationSet = nullptr;
};

// Keeps the first `count` entries of `values`.
ControllerBindingConstant* CreateControllerBindingConstant(const AnimationSet* set, const ValueArrayConstant* values,
                                                           uint32_t count, const AvatarConstant* avatar,
                                                           memory::Allocator& allocator);
void DestroyControllerBindingConstant(ControllerBindingConstant* constant, memory::Allocator& allocator);
} // namespace animation
} // namespace marionet

namespace OrreryEngine
{
namespace Animation
{
struct AnimationSetBindings;

// The empty path: what a path hash starts from before its first name.
constexpr uint32_t kEmptyPathState = 0xFFFFFFFFu;
// Continues a CRC-32 register with "/" (unless the path is still empty) and the name.
uint32_t AppendPathToHash(uint32_t state, const char* name);
inline uint32_t PathHashOfState(uint32_t state)
{
    return ~state;
}

struct BoundTransform
{
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
    int32_t skeletonIndex = -1;
};

// Every transform below `transform` (itself first), depth first in child order,
// with its path hash relative to `transform` and its avatar skeleton node: by
// path hash in the skeleton, or by name id when `byPath` is false.
void GenerateTransformBindingMapRecursive(Transform& transform, uint32_t state, dynamic_array<BoundTransform>& out,
                                          const marionet::animation::AvatarConstant* avatar, bool byPath);

// The child of `transform` whose path (continued from `parentState`) hashes to
// `id`, trying the children from `start` on and wrapping; null when none does.
Transform* FindChildWithID(Transform& transform, uint32_t parentState, uint32_t id, uint32_t& childState, int start);
// How many skeleton nodes below `node` the hierarchy below `transform` reproduces by path.
int HiearchyMatches(Transform& transform, const marionet::skeleton::Skeleton& skeleton, int32_t node, uint32_t state);
// How many (child, node) pairs match by the child's name alone.
int HiearchyMatchesOpt(Transform& transform, const marionet::skeleton::Skeleton& skeleton, const uint32_t* nameIDs);
// `root` and every transform below it, depth first, each before its children.
void BuildTransformList(Transform& root, dynamic_array<Transform*>& list);
// The transform below `root` (or `root`) that best reproduces the skeleton;
// the first in depth-first order on equal scores; null when none scores.
Transform* FindAvatarRoot(const marionet::skeleton::Skeleton& skeleton, const uint32_t* nameIDs, Transform& root,
                          bool byHierarchy);

// Transform curves use bind types 1 position, 2 rotation, 3 scale, 4 Euler; the others
// are the binding cache's.
typedef BoundCurve AnimatorBoundCurve;

// One bound transform curve of a kind and its slot in that kind's values.
struct TransformWrite
{
    Transform* target;
    uint32_t valueIndex;
};

struct AnimatorGenericBindingConstant
{
    size_t transformBindingsCount = 0;
    AnimatorBoundCurve* transformBindings = nullptr;
    // The bound transform curves again, by kind: positions, then rotations, then scales, kind k
    // in [transformWriteStarts[k], transformWriteStarts[k + 1]), each kind in slot order. The
    // write then needs no bind type decoding and no unbound entries; a destroyed target is
    // cleared here as in transformBindings.
    TransformWrite* transformWrites = nullptr;
    uint32_t transformWriteStarts[4] = {0, 0, 0, 0};
    size_t genericBindingsCount = 0;
    AnimatorBoundCurve* genericBindings = nullptr;
    size_t genericIntBindingsCount = 0;
    AnimatorBoundCurve* genericIntBindings = nullptr;
    size_t genericPPtrBindingsCount = 0;
    AnimatorBoundCurve* genericPPtrBindings = nullptr;
    uint8_t* exposedScaleFlags = nullptr;
    marionet::animation::ControllerBindingConstant* controllerBindingConstant = nullptr;
    bool allowConstantCurveOptimization = false;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
};

// Hierarchy mode: every transform binding of the set bound to the first
// transform below `root` with its path; human bones of a humanoid avatar stay
// unbound. Float, int and object-reference curves are bound through the generic
// binding cache on the transform with their path. The defaults are the scene's
// current values.
AnimatorGenericBindingConstant* CreateAnimatorGenericBindings(const AnimationSetBindings& bindings, Transform& root,
                                                              const marionet::animation::AvatarConstant* avatar,
                                                              bool allowConstantClipSamplingOptimization,
                                                              marionet::memory::Allocator& allocator);
// Subscribes to the destruction of every bound target (once per object); a
// destroyed target leaves its curves unbound. Creation registers, destruction unregisters.
void RegisterGenericBindingObjects(AnimatorGenericBindingConstant& constant);
void UnregisterGenericBindingObjects(AnimatorGenericBindingConstant& constant);
void GenericBindingCallback(void* userData, void* sender, int eventCode);
void DestroyAnimatorGenericBindings(AnimatorGenericBindingConstant* constant, marionet::memory::Allocator& allocator);
// With an avatar (optimized mode) the transform slots start from its skeleton pose.
void InitializeDefaultValues(const AnimatorGenericBindingConstant& constant,
                             const marionet::animation::AvatarConstant* skeletonAvatar = nullptr);

// Writes every bound transform slot except into `skip`, without notification.
void SetGenericTransformPropertyValues(const AnimatorGenericBindingConstant& constant,
                                       const marionet::ValueArray& values, Transform* skip, uint64_t changeMask);
// Float, int and object-reference slots into their properties; each changed object is
// re-awakened once per run of changes.
void SetGenericFloatPropertyValues(const AnimatorGenericBindingConstant& constant, const marionet::ValueArray& values);
void SetGenericIntPropertyValues(const AnimatorGenericBindingConstant& constant, const marionet::ValueArray& values);
void SetGenericPPtrPropertyValues(const AnimatorGenericBindingConstant& constant, const marionet::ValueArray& values);
// The root's own slots; the scale is written even when position and rotation are left alone.
void SetGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant,
                                           const marionet::ValueArray& values, Transform& root,
                                           bool skipPositionAndRotation, bool animatePhysics);
// Which scene transform each avatar skeleton node drives (hierarchy mode), with
// the local pose those transforms had when the record was made.
struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t skeletonIndex = -1;                   // the node its own path names
    int32_t skeletonIndexForUpdateTransform = -1; // the node whose pose it shows
};

// Optimized mode: no per-node transforms, only the exposed ones below the root.
struct AvatarBindingConstant
{
    size_t skeletonBindingsCount = 0;
    Transform** skeletonBindings = nullptr; // per node, null where no transform is driven
    size_t exposedTransformCount = 0;
    ExposedTransform* exposedTransforms = nullptr;
    marionet::skeleton::SkeletonPoseT<::math::trsX>* skeletonPose = nullptr;
};

// Hierarchy mode: the human bones (and the ancestors of the first) take the first
// transform below `root` whose path names their node.
AvatarBindingConstant* CreateAvatarBindingConstant(Transform& root, const marionet::animation::AvatarConstant* avatar,
                                                   marionet::memory::Allocator& allocator);
// Optimized mode: the root's children that name a skeleton node by their own name.
AvatarBindingConstant* CreateAvatarBindingConstantOpt(Transform& root,
                                                      const marionet::animation::AvatarConstant* avatar,
                                                      marionet::memory::Allocator& allocator);
void DestroyAvatarBindingConstant(AvatarBindingConstant* constant, marionet::memory::Allocator& allocator);
// Optimized mode: transform slots go to the skeleton pose through the controller
// binding constant's map; float, int and object-reference curves bind on the
// transform that names their node. The defaults come from the avatar's pose.
AnimatorGenericBindingConstant* CreateAnimatorGenericBindingsOpt(const AnimationSetBindings& bindings, Transform& root,
                                                                 const marionet::animation::AvatarConstant* avatar,
                                                                 const AvatarBindingConstant& avatarBindings,
                                                                 bool allowConstantClipSamplingOptimization,
                                                                 marionet::memory::Allocator& allocator);
// The exposed transforms from the global pose, relative to the root node of the local pose.
void SetExposedSkeletonTransforms(const marionet::animation::AvatarConstant& avatar,
                                  const AnimatorGenericBindingConstant& constant,
                                  const marionet::skeleton::SkeletonPoseT<::math::trsX>& local,
                                  const marionet::skeleton::SkeletonPoseT<::math::affineX>& global,
                                  const AvatarBindingConstant& avatarBindings, uint64_t changeMask);
void RegisterAvatarBindingObjects(AvatarBindingConstant& constant);
void UnregisterAvatarBindingObjects(AvatarBindingConstant& constant);
void AvatarBindingCallback(void* userData, void* sender, int eventCode);
// The driven transforms' local positions and rotations into `pose`.
void GetHumanTransformPropertyValues(const AvatarBindingConstant& constant,
                                     marionet::skeleton::SkeletonPoseT<::math::trsX>& pose);
// Nodes from `firstNode` on into their transforms, without notification; scale is left.
void SetHumanTransformPropertyValues(const AvatarBindingConstant& constant,
                                     const marionet::skeleton::SkeletonPoseT<::math::trsX>& pose, int32_t firstNode,
                                     uint64_t changeMask);
} // namespace Animation
} // namespace OrreryEngine
