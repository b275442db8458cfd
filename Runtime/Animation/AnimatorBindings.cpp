/*
 * Connects the curves of an animation set to live scene objects and moves values between those
 * objects and value arrays or skeleton poses. The create functions walk the hierarchy below a
 * root, hash each transform's path, match the hashes against curve paths and skeleton nodes, and
 * store plain pointers together with value slots. A value slot is a curve's position among the
 * curves of its own kind, so each loop that counts slots has to count them the same way. The
 * setters later copy evaluated values into the bound targets by those slots. Each record registers
 * a destroy callback on its targets, which clears the pointers in time, so a record has to be
 * unregistered before it is freed. One set of functions serves a full transform hierarchy, and the
 * variants ending in Opt serve a skeleton of which only some transforms exist in the scene.
 */
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformDispatchInterface.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/marionet/ValueArray.h"
#include "Runtime/marionet/animation/AnimationSet.h"
#include "Runtime/marionet/animation/AvatarConstant.h"
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace marionet
{
namespace animation
{
// The record only points at the animation set, while the value layout is copied, so the set has to
// outlive the record but the layout does not. Without values both the layout and the defaults stay
// unset, and InitializeDefaultValues then returns at once. The result is null when the record
// itself cannot be allocated.
ControllerBindingConstant* CreateControllerBindingConstant(const AnimationSet* set, const ValueArrayConstant* values,
                                                           uint32_t count, const AvatarConstant* avatar,
                                                           memory::Allocator& allocator)
{
    ControllerBindingConstant* constant = memory::New<ControllerBindingConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AnimationSet = set;
    // One map entry per skeleton node, because BindControllerTQSMap indexes the array by node
    // number. Without an avatar, or with one that has no nodes, there is no map and that function
    // does nothing.
    if (avatar != nullptr && avatar->AvatarNodeCount() > 0)
        constant->m_SkeletonTQSMap = memory::AllocateArray<SkeletonTQSMap>(allocator, avatar->AvatarNodeCount());
    if (values != nullptr)
    {
        constant->m_DynamicValuesConstant = CreateValueArrayConstantCopy(values, count, allocator);
        // The default values take their shape from the copied layout, so the copy has to exist
        // first.
        if (constant->m_DynamicValuesConstant != nullptr)
            constant->m_DynamicValuesDefault = CreateValueArray(constant->m_DynamicValuesConstant, allocator);
    }
    return constant;
}

// Frees what CreateControllerBindingConstant allocated and leaves the animation set alone, since
// the record does not own it. The allocator has to be the one used for creation. A null record is
// accepted.
void DestroyControllerBindingConstant(ControllerBindingConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    DestroyValueArray(constant->m_DynamicValuesDefault, allocator);
    DestroyValueArrayConstant(constant->m_DynamicValuesConstant, allocator);
    allocator.Deallocate(constant->m_SkeletonTQSMap);
    memory::Delete(allocator, constant);
}
} // namespace animation
} // namespace marionet

namespace OrreryEngine
{
namespace Animation
{
namespace
{
using marionet::animation::AvatarConstant;

// Finds the skeleton node for a hash, or -1 when there is no avatar, no skeleton or no match. With
// byPath the hash is looked up among the node ids, which cover whole paths. Otherwise it is
// compared with the hashes of bare node names, and the first equal one wins.
int32_t SkeletonIndexOf(const AvatarConstant* avatar, uint32_t pathHash, bool byPath)
{
    if (avatar == nullptr)
        return -1;
    if (byPath)
        return avatar->m_AvatarSkeleton.IsNull()
                   ? -1
                   : marionet::skeleton::SkeletonFindNode(avatar->m_AvatarSkeleton.Get(), pathHash);
    for (uint32_t i = 0; i < avatar->m_SkeletonNameIDCount; ++i)
        if (avatar->m_SkeletonNameIDArray[i] == pathHash)
            return int32_t(i);
    return -1;
}

// Position, rotation (quaternion and Euler share it) and scale: the kind's array.
enum TransformKind
{
    // The first three values index the three-element arrays of counters, starts and fields in the
    // functions below, so their order has to match the order in which those arrays are written.
    // kKindNone lies outside them and has to be tested before any indexing.
    kKindPosition,
    kKindRotation,
    kKindScale,
    kKindNone
};
// Slots are counted per kind and not per bind type, so types 2 and 4 share one sequence. A list
// with the types 1, 2, 1, 4, 3 gives position 0, rotation 0, position 1, rotation 1 and scale 0.
TransformKind KindOf(uint32_t bindType)
{
    switch (bindType)
    {
    case 1:
        return kKindPosition;
    case 2:
    case 4:
        return kKindRotation;
    case 3:
        return kKindScale;
    default:
        return kKindNone;
    }
}

// Hands the visitor each array pointer with its length. GenericBindingCallback compares that
// pointer with transformBindings to recognise the transform list, so the arrays have to be passed
// on as they are stored. The separate transformWrites list is not visited.
template <class Visit> void ForEachCurveArray(AnimatorGenericBindingConstant& constant, Visit visit)
{
    visit(constant.transformBindings, constant.transformBindingsCount);
    visit(constant.genericBindings, constant.genericBindingsCount);
    visit(constant.genericIntBindings, constant.genericIntBindingsCount);
    visit(constant.genericPPtrBindings, constant.genericPPtrBindingsCount);
}

// Each curve on the first transform of its path; without one it stays unbound.
void BindGenericCurves(GenericAnimationBindingCache& cache, const GenericBinding* bindings, AnimatorBoundCurve* curves,
                       size_t count, const dynamic_array<BoundTransform>& map, bool objectReferences)
{
    if (curves == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        // Starts from an unbound curve, so a path that no transform has leaves a defined entry
        // that the setters skip.
        curves[i] = AnimatorBoundCurve();
        // The search ends at the first transform with the right path, even if binding to it fails.
        // When two siblings share a name, both have the same hash and only the earlier one in walk
        // order is ever tried.
        for (const BoundTransform& entry : map)
            if (entry.pathHash == bindings[i].path)
            {
                const Orrery::Type* type = objectReferences
                                               ? cache.BindPPtrGeneric(bindings[i], *entry.transform, curves[i])
                                               : cache.BindGeneric(bindings[i], *entry.transform, curves[i]);
                // A refused curve is reset, so it looks the same as one whose path was not found.
                if (type == nullptr)
                    curves[i] = AnimatorBoundCurve();
                break;
            }
    }
}

// Re-awakens each object once per run of changed values (one pending object at a time).
class PendingAwake
{
public:
    // Collects neighbouring changes to one object into one call. Changes to A, A, B, A awake A
    // when B arrives, B when A returns, and A again at the final flush. An unchanged value neither
    // flushes nor replaces the pending object.
    void Changed(bool changed, Object* target)
    {
        if (!changed || target == m_Pending)
            return;
        Flush();
        m_Pending = target;
    }
    // The caller has to flush after its last curve, because nothing else awakens the object that
    // is still pending. Clearing the pointer makes a second flush do nothing.
    void Flush()
    {
        if (m_Pending != nullptr)
            BoundCurveValueAwakeGeneric(*m_Pending);
        m_Pending = nullptr;
    }

private:
    Object* m_Pending = nullptr;
};

Vector3f ToVector3(const ::math::float4& v)
{
    return Vector3f(v.x(), v.y(), v.z());
}
Quaternionf ToQuaternion(const ::math::float4& v)
{
    return Quaternionf(v.x(), v.y(), v.z(), v.w());
}
::math::float4 FromVector3(const Vector3f& v)
{
    // The fourth lane has no meaning for positions and scales and is set to 0; ToVector3 drops it
    // again.
    return ::math::float4(v.x, v.y, v.z, 0.0f);
}
::math::float4 FromQuaternion(const Quaternionf& q)
{
    return ::math::float4(q.x, q.y, q.z, q.w);
}
} // namespace

// The bound targets are plain pointers into the scene; a target that is being
// destroyed turns into an unbound curve, which later writes skip.
void GenericBindingCallback(void* userData, void* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    // The user data is the record that registered the callback, so it has to be alive for as long
    // as the registration lasts.
    AnimatorGenericBindingConstant& constant = *static_cast<AnimatorGenericBindingConstant*>(userData);
    ForEachCurveArray(constant,
                      [sender, &constant](AnimatorBoundCurve* curves, size_t count)
                      {
                          // A transform curve keeps its bind type: its kind's slots are counted along the list.
                          const bool keepType = curves == constant.transformBindings;
                          // The loop does not stop at the first hit, because one object may be the
                          // target of many curves in several of the arrays.
                          for (size_t i = 0; i < count; ++i)
                              if (curves[i].targetObject == sender)
                              {
                                  // Take two position curves on A and B, with slots 0 and 1. If
                                  // A's entry lost its type when A is destroyed, the next count
                                  // along the list would skip it and give B slot 0, which holds
                                  // A's value.
                                  const uint32_t bindType = curves[i].bindType;
                                  curves[i] = AnimatorBoundCurve();
                                  if (keepType)
                                      curves[i].bindType = bindType;
                              }
                      });
    // The write list has its own copies of the target pointers, so clearing the curves is not
    // enough. Entries are emptied and not removed, which keeps the ranges in transformWriteStarts
    // and the stored slots valid.
    for (uint32_t i = 0; i < constant.transformWriteStarts[3]; ++i)
        if (constant.transformWrites[i].target == sender)
            constant.transformWrites[i].target = nullptr;
}

// Puts one callback per record on each target, however many curves share it, since HasEvent looks
// for the pair of callback and record. Two records bound to the same object each have their own
// registration. The targets of transformWrites need no extra step, as they come from the transform
// curves.
void RegisterGenericBindingObjects(AnimatorGenericBindingConstant& constant)
{
    ForEachCurveArray(constant,
                      [&constant](AnimatorBoundCurve* curves, size_t count)
                      {
                          for (size_t i = 0; i < count; ++i)
                              if (Object* target = curves[i].targetObject)
                                  if (!target->HasEvent(&GenericBindingCallback, &constant))
                                      target->AddEvent(&GenericBindingCallback, &constant);
                      });
}

// Has to run before the record or its arrays are freed, because a callback left behind would use
// the freed record when its object is destroyed. The HasEvent test is needed for objects with
// several curves: the first curve removes the registration and the later ones find none.
void UnregisterGenericBindingObjects(AnimatorGenericBindingConstant& constant)
{
    ForEachCurveArray(constant,
                      [&constant](AnimatorBoundCurve* curves, size_t count)
                      {
                          for (size_t i = 0; i < count; ++i)
                              if (Object* target = curves[i].targetObject)
                                  if (target->HasEvent(&GenericBindingCallback, &constant))
                                      target->RemoveEvent(&GenericBindingCallback, &constant);
                      });
}

// Extends a running path checksum by one name. The separator is fed only after a non-empty path,
// so a child "Arm" of the root hashes as "Arm" and its child "Hand" as "Arm/Hand". A null name
// adds nothing after the separator.
uint32_t AppendPathToHash(uint32_t state, const char* name)
{
    if (state != kEmptyPathState)
        state = CRCFeed(state, "/", 1);
    return name != nullptr ? CRCFeed(state, name, std::strlen(name)) : state;
}

// Walks depth first and lists a parent before its children, starting with the transform passed in.
// This order is what decides between transforms with equal hashes, as the binding loops take the
// first match. The state goes down by value, so each child continues from its parent's path and
// not from a sibling's. Entries are appended; the list is not cleared.
void GenerateTransformBindingMapRecursive(Transform& transform, uint32_t state, dynamic_array<BoundTransform>& out,
                                          const AvatarConstant* avatar, bool byPath)
{
    const uint32_t pathHash = PathHashOfState(state);
    out.push_back(BoundTransform{pathHash, &transform, SkeletonIndexOf(avatar, pathHash, byPath)});
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        GenerateTransformBindingMapRecursive(child, AppendPathToHash(state, child.GetGameObject().GetName()), out,
                                             avatar, byPath);
    }
}

// Searches the direct children in a circle that begins at start. With three children and start 1
// the order is 1, 2, 0. The caller passes the number of children matched so far, so a scene in the
// same order as the skeleton is found at the first try. childState is written only on success, and
// without children the loop, and with it the modulo, never runs.
Transform* FindChildWithID(Transform& transform, uint32_t parentState, uint32_t id, uint32_t& childState, int start)
{
    const int count = transform.GetChildrenCount();
    for (int k = 0; k < count; ++k)
    {
        Transform& child = transform.GetChild((start + k) % count);
        const uint32_t state = AppendPathToHash(parentState, child.GetGameObject().GetName());
        if (PathHashOfState(state) == id)
        {
            childState = state;
            return &child;
        }
    }
    return nullptr;
}

// Counts the skeleton nodes below node that exist at the same path below the transform, each match
// adding itself and its own matches. If node 0 has a child "Hips" with a child "Spine", a
// transform with both scores 2 and one with only "Hips" scores 1. A missing node hides everything
// below it. The name of the starting transform plays no part, since state is the path relative to
// it.
int HiearchyMatches(Transform& transform, const marionet::skeleton::Skeleton& skeleton, int32_t node, uint32_t state)
{
    int count = 0;
    int matched = 0;
    // Starting at node instead of 0 relies on the skeleton storing parents before their children.
    for (uint32_t j = uint32_t(node); j < skeleton.m_Count; ++j)
    {
        if (skeleton.m_Node[j].m_ParentId != node)
            continue;
        uint32_t childState = 0;
        if (Transform* child = FindChildWithID(transform, state, skeleton.m_ID[j], childState, matched))
        {
            count += 1 + HiearchyMatches(*child, skeleton, int32_t(j), childState);
            ++matched;
        }
    }
    return count;
}

// Scores only the direct children, by bare name, because exposed transforms sit directly below the
// root and not at their skeleton path. nameIDs needs one entry per skeleton node; when it is null
// the score is 0. A name that occurs twice among the ids counts twice.
int HiearchyMatchesOpt(Transform& transform, const marionet::skeleton::Skeleton& skeleton, const uint32_t* nameIDs)
{
    int count = 0;
    for (int c = 0; c < transform.GetChildrenCount(); ++c)
    {
        const char* name = transform.GetChild(c).GetGameObject().GetName();
        const uint32_t id = CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            if (nameIDs != nullptr && nameIDs[i] == id)
                ++count;
    }
    return count;
}

// Lists the transform and then everything below it, depth first. The descendants of an entry
// therefore always follow it, which the early exit in FindAvatarRoot depends on.
void BuildTransformList(Transform& root, dynamic_array<Transform*>& list)
{
    list.push_back(&root);
    for (int i = 0; i < root.GetChildrenCount(); ++i)
        BuildTransformList(root.GetChild(i), list);
}

// Scores every candidate from the root downwards and returns the best, or null when none scores
// above 0, so the caller needs a fallback of its own.
Transform* FindAvatarRoot(const marionet::skeleton::Skeleton& skeleton, const uint32_t* nameIDs, Transform& root,
                          bool byHierarchy)
{
    dynamic_array<Transform*> list(kMemTempAlloc);
    list.reserve(size_t(skeleton.m_Count) * 2);
    BuildTransformList(root, list);
    Transform* best = nullptr;
    int bestScore = 0;
    // The search stops once the best score reaches the number of entries left. In a list of ten
    // with a best score of 3 it ends after index 6, where 10 - 1 - 6 = 3 entries remain; with a
    // score of 9 at index 0 it ends at once.
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Each candidate takes the place of skeleton node 0, with an empty path, so it is judged
        // by what lies below it and not by its own name.
        const int score = byHierarchy ? HiearchyMatches(*list[i], skeleton, 0, kEmptyPathState)
                                      : HiearchyMatchesOpt(*list[i], skeleton, nameIDs);
        // The strict comparison lets the earlier candidate win a tie, which is the one nearer the
        // root when both lie on one branch.
        if (score > bestScore)
        {
            best = list[i];
            bestScore = score;
        }
        // No later candidate has more transforms below it than remain in the list.
        if (size_t(bestScore) >= list.size() - 1 - i)
            break;
    }
    return best;
}

namespace
{
// Each skeleton node's position, rotation and scale slot among the first `t` transform bindings.
void BindControllerTQSMap(const AnimationSetBindings& bindings, const AvatarConstant* avatar, size_t t,
                          AnimatorGenericBindingConstant& constant)
{
    if (constant.controllerBindingConstant == nullptr ||
        constant.controllerBindingConstant->m_SkeletonTQSMap == nullptr)
        return;
    // The counters start at -1 and are raised before use, so the first curve of a kind gets slot
    // 0.
    int32_t kindCounters[3] = {-1, -1, -1};
    for (size_t i = 0; i < t; ++i)
    {
        const TransformBinding& binding = bindings.transformBindings[i];
        const TransformKind kind = KindOf(binding.bindType);
        if (kind == kKindNone)
            continue;
        // The slot is taken before the node lookup. A curve whose path is not in the skeleton
        // still has a value in the arrays, and skipping it here would shift all later curves of
        // its kind by one.
        ++kindCounters[kind];
        const int32_t node = SkeletonIndexOf(avatar, binding.path, true);
        if (node < 0)
            continue;
        marionet::animation::SkeletonTQSMap& entry = constant.controllerBindingConstant->m_SkeletonTQSMap[node];
        // The three fields stand in the order of TransformKind. If two curves name the same node
        // and kind, the later one's slot is kept.
        uint32_t* fields[3] = {&entry.m_PositionValueIndex, &entry.m_RotationValueIndex, &entry.m_ScaleValueIndex};
        *fields[kind] = uint32_t(kindCounters[kind]);
    }
}

// The per-kind write lists of the bound transform curves.
void BuildTransformWrites(AnimatorGenericBindingConstant& constant, marionet::memory::Allocator& allocator)
{
    // The list is built in two passes: the first counts the bound curves of each kind, the second
    // places them, so all positions come first, then rotations, then scales. The curves position
    // A, position unbound, rotation A, position B give the counts 2, 1, 0, the starts 0, 2, 3, 3
    // and the entries A slot 0, B slot 2, A slot 0.
    uint32_t counts[3] = {0, 0, 0};
    for (size_t i = 0; i < constant.transformBindingsCount; ++i)
    {
        const TransformKind kind = KindOf(constant.transformBindings[i].bindType);
        if (kind != kKindNone && constant.transformBindings[i].targetObject != nullptr)
            ++counts[kind];
    }
    uint32_t* starts = constant.transformWriteStarts;
    starts[0] = 0;
    for (int kind = 0; kind < 3; ++kind)
        starts[kind + 1] = starts[kind] + counts[kind];
    // With nothing bound no list is allocated. All four starts are 0 then, so the loops over the
    // list never touch it.
    if (starts[3] == 0)
        return;
    constant.transformWrites = marionet::memory::AllocateArray<TransformWrite>(allocator, starts[3]);
    // next is the write position in the list and slots the position in the value arrays. They
    // drift apart as soon as a curve is unbound.
    uint32_t next[3] = {starts[0], starts[1], starts[2]};
    uint32_t slots[3] = {0, 0, 0};
    for (size_t i = 0; i < constant.transformBindingsCount; ++i)
    {
        const AnimatorBoundCurve& curve = constant.transformBindings[i];
        const TransformKind kind = KindOf(curve.bindType);
        if (kind == kKindNone)
            continue;
        // Unbound curves use up a slot too, because their values are still in the arrays. Raising
        // the counter only for bound curves would make every later target read its neighbour's
        // value.
        const uint32_t slot = slots[kind]++;
        if (curve.targetObject != nullptr)
            constant.transformWrites[next[kind]++] = TransformWrite{static_cast<Transform*>(curve.targetObject), slot};
    }
}

// The record and its float, int and object-reference curve arrays, all unbound.
AnimatorGenericBindingConstant* AllocateGenericBindings(const AnimationSetBindings& bindings, size_t transformCount,
                                                        marionet::memory::Allocator& allocator)
{
    AnimatorGenericBindingConstant* constant = marionet::memory::New<AnimatorGenericBindingConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    // The transform count comes from the caller and not from the bindings: the hierarchy mode
    // passes the full size, while the Opt variant passes 0 because its transforms are driven by
    // the skeleton pose.
    constant->transformBindingsCount = transformCount;
    constant->transformBindings = marionet::memory::AllocateArray<AnimatorBoundCurve>(allocator, transformCount);
    constant->genericBindingsCount = bindings.genericBindingsSize;
    constant->genericBindings =
        marionet::memory::AllocateArray<AnimatorBoundCurve>(allocator, bindings.genericBindingsSize);
    constant->genericIntBindingsCount = bindings.genericIntBindingsSize;
    constant->genericIntBindings =
        marionet::memory::AllocateArray<AnimatorBoundCurve>(allocator, bindings.genericIntBindingsSize);
    constant->genericPPtrBindingsCount = bindings.genericPPtrBindingsSize;
    constant->genericPPtrBindings =
        marionet::memory::AllocateArray<AnimatorBoundCurve>(allocator, bindings.genericPPtrBindingsSize);
    return constant;
}

void BindAllGenericCurves(const AnimationSetBindings& bindings, const dynamic_array<BoundTransform>& map,
                          AnimatorGenericBindingConstant& constant)
{
    // Without the cache nothing is bound and the curves stay as they were allocated. Float and int
    // curves share one way of binding, and the last flag sends object references through the
    // other.
    if (GenericAnimationBindingCache* cache = GetGenericAnimationBindingCachePtr())
    {
        BindGenericCurves(*cache, bindings.genericBindings, constant.genericBindings, bindings.genericBindingsSize, map,
                          false);
        BindGenericCurves(*cache, bindings.genericIntBindings, constant.genericIntBindings,
                          bindings.genericIntBindingsSize, map, false);
        BindGenericCurves(*cache, bindings.genericPPtrBindings, constant.genericPPtrBindings,
                          bindings.genericPPtrBindingsSize, map, true);
    }
}

marionet::animation::ControllerBindingConstant*
CreateSetControllerBindingConstant(const AnimationSetBindings& bindings, const AvatarConstant* avatar,
                                   marionet::memory::Allocator& allocator)
{
    // A set without values, or no set at all, still gives a record; it only lacks the layout and
    // the defaults.
    const marionet::animation::AnimationSet* set = bindings.animationSet;
    const marionet::ValueArrayConstant* values = set != nullptr ? set->m_ValuesConstant : nullptr;
    const uint32_t count = values != nullptr ? values->m_Count : 0;
    return marionet::animation::CreateControllerBindingConstant(set, values, count, avatar, allocator);
}
} // namespace

// Builds the record for a full transform hierarchy. The later steps lean on the earlier ones, so
// their order matters. The caller frees the result with DestroyAnimatorGenericBindings and the
// same allocator; it is null when the record cannot be allocated.
AnimatorGenericBindingConstant* CreateAnimatorGenericBindings(const AnimationSetBindings& bindings, Transform& root,
                                                              const AvatarConstant* avatar,
                                                              bool allowConstantClipSamplingOptimization,
                                                              marionet::memory::Allocator& allocator)
{
    // The constant-transform optimisation keeps every transform slot here: a
    // trailing constant curve that matches the scene is evaluated and written
    // like the others, which gives the same transforms.
    (void)allowConstantClipSamplingOptimization;
    dynamic_array<BoundTransform> map(kMemTempAlloc);
    // The root is entered with the empty path, so a curve with that path binds to the root itself.
    GenerateTransformBindingMapRecursive(root, kEmptyPathState, map, avatar, true);
    const bool human = avatar != nullptr && avatar->isHuman();

    const size_t t = bindings.transformBindingsSize;
    AnimatorGenericBindingConstant* constant = AllocateGenericBindings(bindings, t, allocator);
    if (constant == nullptr)
        return nullptr;

    // The counters and the root index pointers are both indexed by kind. A kind's counter rises
    // for every curve of that kind, bound or not, and so agrees with the slots in
    // BuildTransformWrites.
    int32_t counters[3] = {-1, -1, -1};
    int32_t* rootIndices[3] = {&constant->rootPositionIndex, &constant->rootRotationIndex, &constant->rootScaleIndex};
    for (size_t i = 0; i < t; ++i)
    {
        const TransformBinding& binding = bindings.transformBindings[i];
        const TransformKind kind = KindOf(binding.bindType);
        if (kind != kKindNone)
            ++counters[kind];
        Transform* target = nullptr;
        for (const BoundTransform& entry : map)
            if (entry.pathHash == binding.path)
            {
                // The reverse index is -1 for a node that is no human bone. Human bones get no
                // target here, because AvatarBindingConstant binds them and
                // SetHumanTransformPropertyValues writes them; a target here would have both write
                // the same transform. The search ends in this case too.
                const bool humanBone = human && entry.skeletonIndex >= 0 &&
                                       uint32_t(entry.skeletonIndex) < avatar->m_HumanSkeletonReverseIndexCount &&
                                       avatar->m_HumanSkeletonReverseIndexArray[entry.skeletonIndex] != -1;
                target = humanBone ? nullptr : entry.transform;
                break;
            }
        if (constant->transformBindings != nullptr)
        {
            constant->transformBindings[i] = AnimatorBoundCurve();
            // The type is stored even when there is no target, since the slots are later counted
            // from the stored types.
            constant->transformBindings[i].bindType = binding.bindType;
            constant->transformBindings[i].targetObject = target;
        }
        // Remembers the root's slots, so that SetGenericRootTransformPropertyValues can write the
        // root apart from the other transforms. If several curves of one kind drive the root, the
        // last one is kept.
        if (target == &root && kind != kKindNone)
            *rootIndices[kind] = counters[kind];
    }

    // Reads the targets and types filled in by the loop above, so it cannot run earlier.
    BuildTransformWrites(*constant, allocator);
    BindAllGenericCurves(bindings, map, *constant);
    // Creates the skeleton map that the next call fills and the default values that
    // InitializeDefaultValues fills, so it has to come before both.
    constant->controllerBindingConstant = CreateSetControllerBindingConstant(bindings, avatar, allocator);
    BindControllerTQSMap(bindings, avatar, t, *constant);
    RegisterGenericBindingObjects(*constant);
    // Runs last, as it reads the current values of the bound objects. No avatar is passed, so
    // slots without a target, those of human bones among them, keep the values the array was
    // created with.
    InitializeDefaultValues(*constant);
    return constant;
}

void DestroyAnimatorGenericBindings(AnimatorGenericBindingConstant* constant, marionet::memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // Comes first, because it finds the targets through the curve arrays that are freed below, and
    // because no object may keep a callback that points at the deleted record.
    UnregisterGenericBindingObjects(*constant);
    marionet::animation::DestroyControllerBindingConstant(constant->controllerBindingConstant, allocator);
    allocator.Deallocate(constant->transformBindings);
    allocator.Deallocate(constant->transformWrites);
    allocator.Deallocate(constant->genericBindings);
    allocator.Deallocate(constant->genericIntBindings);
    allocator.Deallocate(constant->genericPPtrBindings);
    allocator.Deallocate(constant->exposedScaleFlags);
    marionet::memory::Delete(allocator, constant);
}

// Fills the defaults in two layers. The avatar's default pose, when one is passed, goes in first,
// and then the current value of each bound object replaces the slot it belongs to. Since the scene
// is read at the time of the call, the defaults describe the objects as they were then.
void InitializeDefaultValues(const AnimatorGenericBindingConstant& constant, const AvatarConstant* skeletonAvatar)
{
    if (constant.controllerBindingConstant == nullptr ||
        constant.controllerBindingConstant->m_DynamicValuesDefault == nullptr)
        return;
    marionet::ValueArray& defaults = *constant.controllerBindingConstant->m_DynamicValuesDefault;
    if (skeletonAvatar != nullptr && !skeletonAvatar->m_AvatarSkeleton.IsNull() &&
        !skeletonAvatar->m_AvatarSkeletonPose.IsNull() && constant.controllerBindingConstant->m_SkeletonTQSMap)
        marionet::animation::ValueFromSkeletonPose(*skeletonAvatar->m_AvatarSkeleton,
                                                   *skeletonAvatar->m_AvatarSkeletonPose,
                                                   constant.controllerBindingConstant->m_SkeletonTQSMap, defaults);
    int32_t counters[3] = {-1, -1, -1};
    for (size_t i = 0; i < constant.transformBindingsCount; ++i)
    {
        const AnimatorBoundCurve& curve = constant.transformBindings[i];
        const TransformKind kind = KindOf(curve.bindType);
        if (kind == kKindNone)
            continue;
        // The slot is counted before the target is tested, so an unbound or destroyed target
        // leaves its own slot alone without moving those after it.
        const int32_t index = ++counters[kind];
        Transform* target = static_cast<Transform*>(curve.targetObject);
        if (target == nullptr)
            continue;
        // Each kind is checked against the size of its own array, so a curve without a matching
        // value is passed over instead of written outside the array.
        if (kind == kKindPosition && uint32_t(index) < defaults.m_PositionCount)
            defaults.m_PositionValues[index] = FromVector3(target->GetLocalPosition());
        else if (kind == kKindRotation && uint32_t(index) < defaults.m_QuaternionCount)
            defaults.m_QuaternionValues[index] = FromQuaternion(target->GetLocalRotation());
        else if (kind == kKindScale && uint32_t(index) < defaults.m_ScaleCount)
            defaults.m_ScaleValues[index] = FromVector3(target->GetLocalScale());
    }
    // Float curves need no counter per kind: curve i belongs to value i. An unbound curve leaves
    // its default as it is.
    for (size_t i = 0; i < constant.genericBindingsCount && i < defaults.m_FloatCount; ++i)
        if (constant.genericBindings[i].bindType != kUnbindable)
            defaults.m_FloatValues[i] = GetBoundCurveFloatValue(constant.genericBindings[i]);
    // Int curves and object references share the int array, the int curves first. With two int
    // curves and three references, the references use the values 2, 3 and 4.
    // SetGenericPPtrPropertyValues relies on the same offset.
    const size_t ints = constant.genericIntBindingsCount;
    for (size_t i = 0; i < constant.genericPPtrBindingsCount && ints + i < defaults.m_IntCount; ++i)
        if (constant.genericPPtrBindings[i].bindType != kUnbindable)
            defaults.m_IntValues[ints + i] = GetBoundCurveInstanceIDValue(constant.genericPPtrBindings[i]);
    // Int properties are read through the float getter and cut towards zero, so 2.9 becomes 2.
    for (size_t i = 0; i < ints && i < defaults.m_IntCount; ++i)
        if (constant.genericIntBindings[i].bindType != kUnbindable)
            defaults.m_IntValues[i] = int32_t(GetBoundCurveFloatValue(constant.genericIntBindings[i]));
}

// The setter's result says whether the value changed, and only then is the object noted for
// awakening. Curves that share a target and stand next to each other therefore cost one awakening
// for the whole run.
void SetGenericFloatPropertyValues(const AnimatorGenericBindingConstant& constant, const marionet::ValueArray& values)
{
    PendingAwake pending;
    for (size_t i = 0; i < constant.genericBindingsCount && i < values.m_FloatCount; ++i)
    {
        const AnimatorBoundCurve& curve = constant.genericBindings[i];
        if (curve.bindType != kUnbindable)
            pending.Changed(SetBoundCurveFloatValue(curve, values.m_FloatValues[i]), curve.targetObject);
    }
    // Awakens the last changed object, which no later curve has pushed out.
    pending.Flush();
}

// The value goes through the float setter, just as InitializeDefaultValues reads it through the
// float getter. Int curve i uses int value i, from the front part of the array.
void SetGenericIntPropertyValues(const AnimatorGenericBindingConstant& constant, const marionet::ValueArray& values)
{
    PendingAwake pending;
    for (size_t i = 0; i < constant.genericIntBindingsCount && i < values.m_IntCount; ++i)
    {
        const AnimatorBoundCurve& curve = constant.genericIntBindings[i];
        if (curve.bindType != kUnbindable)
            pending.Changed(SetBoundCurveFloatValue(curve, float(values.m_IntValues[i])), curve.targetObject);
    }
    pending.Flush();
}

// The values are instance IDs and start behind those of the int curves. The offset is the number
// of int curves, including unbound ones.
void SetGenericPPtrPropertyValues(const AnimatorGenericBindingConstant& constant, const marionet::ValueArray& values)
{
    PendingAwake pending;
    const size_t ints = constant.genericIntBindingsCount;
    for (size_t i = 0; i < constant.genericPPtrBindingsCount && ints + i < values.m_IntCount; ++i)
    {
        const AnimatorBoundCurve& curve = constant.genericPPtrBindings[i];
        if (curve.bindType != kUnbindable)
            pending.Changed(SetBoundCurveInstanceIDValue(curve, values.m_IntValues[ints + i]), curve.targetObject);
    }
    pending.Flush();
}

// Writes the bound transforms except skip, which may be null to leave none out. The setters used
// here do not notify and nothing is queued in this function, so making the changes known is up to
// the caller.
void SetGenericTransformPropertyValues(const AnimatorGenericBindingConstant& constant,
                                       const marionet::ValueArray& values, Transform* skip, uint64_t changeMask)
{
    // Read once: the setters' stores would otherwise reload the arrays and bounds on every binding.
    const TransformWrite* writes = constant.transformWrites;
    // The entries of kind k run from starts[k] up to but not including starts[k + 1], so the
    // starts 0, 2, 3, 3 mean two positions, one rotation and no scale.
    const uint32_t starts[4] = {constant.transformWriteStarts[0], constant.transformWriteStarts[1],
                                constant.transformWriteStarts[2], constant.transformWriteStarts[3]};
    const ::math::float4* positions = values.m_PositionValues.Get();
    const ::math::float4* rotations = values.m_QuaternionValues.Get();
    const ::math::float4* scales = values.m_ScaleValues.Get();
    // The slots within a kind only rise, because BuildTransformWrites hands them out in curve
    // order. That is why each loop may stop at the first slot beyond its count and need not test
    // the rest.
    const uint32_t positionCount = values.m_PositionCount, rotationCount = values.m_QuaternionCount,
                   scaleCount = values.m_ScaleCount;
    // Each kind in slot order: the first slot past the values ends it.
    for (uint32_t i = starts[kKindPosition]; i < starts[kKindPosition + 1] && writes[i].valueIndex < positionCount; ++i)
        if (Transform* target = writes[i].target; target != nullptr && target != skip)
            target->SetLocalPositionWithoutNotification(ToVector3(positions[writes[i].valueIndex]), changeMask);
    for (uint32_t i = starts[kKindRotation]; i < starts[kKindRotation + 1] && writes[i].valueIndex < rotationCount; ++i)
        if (Transform* target = writes[i].target; target != nullptr && target != skip)
            target->SetLocalRotationWithoutNotification(ToQuaternion(rotations[writes[i].valueIndex]), changeMask);
    for (uint32_t i = starts[kKindScale]; i < starts[kKindScale + 1] && writes[i].valueIndex < scaleCount; ++i)
        if (Transform* target = writes[i].target; target != nullptr && target != skip)
            target->SetLocalScaleWithoutNotification(ToVector3(scales[writes[i].valueIndex]), changeMask);
}

// Writes the root from the slots found at binding time, where -1 means that no curve of that kind
// drives it. Unlike SetGenericTransformPropertyValues it also queues the changes.
void SetGenericRootTransformPropertyValues(const AnimatorGenericBindingConstant& constant,
                                           const marionet::ValueArray& values, Transform& root,
                                           bool skipPositionAndRotation, bool animatePhysics)
{
    // Only with animatePhysics is the mask of the animation write interest passed to the setters;
    // otherwise the mask is 0.
    const uint64_t mask = animatePhysics ? GetTransformChangeDispatchInterface().GetChangeMaskForInterest(
                                               ITransformChangeDispatch::kInterestAnimationWrite)
                                         : 0;
    // The caller can keep position and rotation out of this write. The scale below is written
    // either way.
    if (!skipPositionAndRotation)
    {
        if (constant.rootPositionIndex != -1 && uint32_t(constant.rootPositionIndex) < values.m_PositionCount)
            root.SetLocalPositionWithoutNotification(ToVector3(values.m_PositionValues[constant.rootPositionIndex]),
                                                     mask);
        if (constant.rootRotationIndex != -1 && uint32_t(constant.rootRotationIndex) < values.m_QuaternionCount)
            root.SetLocalRotationWithoutNotification(
                ToQuaternion(values.m_QuaternionValues[constant.rootRotationIndex]), mask);
    }
    if (constant.rootScaleIndex != -1 && uint32_t(constant.rootScaleIndex) < values.m_ScaleCount)
        root.SetLocalScaleWithoutNotification(ToVector3(values.m_ScaleValues[constant.rootScaleIndex]), mask);
    // Queued once after all the writes, so up to three changed properties are announced together.
    root.QueueChanges();
}
} // namespace Animation
} // namespace OrreryEngine

namespace OrreryEngine
{
namespace Animation
{
// Binds the human bones of a hierarchy and takes their current pose. Without an avatar, or with an
// empty skeleton, the record is still returned but has no bindings and no pose.
AvatarBindingConstant* CreateAvatarBindingConstant(Transform& root, const marionet::animation::AvatarConstant* avatar,
                                                   marionet::memory::Allocator& allocator)
{
    AvatarBindingConstant* constant = marionet::memory::New<AvatarBindingConstant>(allocator);
    const marionet::skeleton::Skeleton* skeleton =
        avatar != nullptr && !avatar->m_AvatarSkeleton.IsNull() ? avatar->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton != nullptr && skeleton->m_Count > 0)
    {
        dynamic_array<BoundTransform> map(kMemTempAlloc);
        GenerateTransformBindingMapRecursive(root, kEmptyPathState, map, avatar, true);
        const uint32_t count = skeleton->m_Count;
        constant->skeletonBindingsCount = count;
        constant->skeletonBindings = marionet::memory::AllocateArray<Transform*>(allocator, count);
        // The loop that assigns the transforms treats null as still free, so the array has to be
        // cleared before it.
        std::fill(constant->skeletonBindings, constant->skeletonBindings + count, nullptr);
        constant->skeletonPose = marionet::skeleton::CreateSkeletonPose<::math::trsX>(skeleton, allocator);
        // Only the human bones are driven, and the chain above the first of them.
        dynamic_array<bool> needed(kMemTempAlloc);
        // All flags start out false, so nodes that are not marked below stay unbound and their
        // transforms are never written through this record.
        needed.resize_initialized(count);
        if (avatar->m_HumanSkeletonIndexCount > 0)
        {
            // Climbs from the first human bone to the top of the skeleton. With the parents -1, 0,
            // 1 for the nodes 0, 1, 2 and node 2 as the first bone, it marks 2, 1 and 0. The
            // parent -1 ends the climb.
            for (int32_t node = avatar->m_HumanSkeletonIndexArray[0]; node >= 0 && uint32_t(node) < count;
                 node = skeleton->m_Node[node].m_ParentId)
                needed[node] = true;
            for (uint32_t i = 0; i < avatar->m_HumanSkeletonIndexCount; ++i)
            {
                const int32_t node = avatar->m_HumanSkeletonIndexArray[i];
                // The index array may hold entries that name no node, such as negative ones; they
                // are skipped.
                if (node >= 0 && uint32_t(node) < count)
                    needed[node] = true;
            }
        }
        // The first transform in walk order wins.
        for (const BoundTransform& entry : map)
            if (entry.skeletonIndex >= 0 && uint32_t(entry.skeletonIndex) < count && needed[entry.skeletonIndex] &&
                constant->skeletonBindings[entry.skeletonIndex] == nullptr)
                constant->skeletonBindings[entry.skeletonIndex] = entry.transform;
        // Starts the pose from the scene, after the transforms have been assigned. Nodes without a
        // transform keep the values the pose was created with.
        GetHumanTransformPropertyValues(*constant, *constant->skeletonPose);
    }
    RegisterAvatarBindingObjects(*constant);
    return constant;
}

void DestroyAvatarBindingConstant(AvatarBindingConstant* constant, marionet::memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The targets are reached through the arrays freed below, and they have to forget the record
    // before it goes away.
    UnregisterAvatarBindingObjects(*constant);
    allocator.Deallocate(constant->skeletonBindings);
    allocator.Deallocate(constant->exposedTransforms);
    if (constant->skeletonPose != nullptr)
        marionet::skeleton::DestroySkeletonPose(constant->skeletonPose, allocator);
    marionet::memory::Delete(allocator, constant);
}

namespace
{
// Passes each pointer by reference, so that AvatarBindingCallback can clear it in place. It covers
// both lists, as CreateAvatarBindingConstant fills the skeleton bindings and
// CreateAvatarBindingConstantOpt the exposed transforms.
template <class Visit> void ForEachAvatarTarget(AvatarBindingConstant& constant, Visit visit)
{
    for (size_t i = 0; i < constant.skeletonBindingsCount; ++i)
        visit(constant.skeletonBindings[i]);
    for (size_t i = 0; i < constant.exposedTransformCount; ++i)
        visit(constant.exposedTransforms[i].transform);
}
} // namespace

// Registers each transform once per record and skips nodes without one. It has to run after the
// lists are filled, since a transform added later would leave a dangling pointer when destroyed.
void RegisterAvatarBindingObjects(AvatarBindingConstant& constant)
{
    ForEachAvatarTarget(constant,
                        [&constant](Transform*& target)
                        {
                            if (target != nullptr && !target->HasEvent(&AvatarBindingCallback, &constant))
                                target->AddEvent(&AvatarBindingCallback, &constant);
                        });
}

// Entries cleared by the callback are null and are skipped. Has to run before the lists are freed.
void UnregisterAvatarBindingObjects(AvatarBindingConstant& constant)
{
    ForEachAvatarTarget(constant,
                        [&constant](Transform*& target)
                        {
                            if (target != nullptr && target->HasEvent(&AvatarBindingCallback, &constant))
                                target->RemoveEvent(&AvatarBindingCallback, &constant);
                        });
}

void AvatarBindingCallback(void* userData, void* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    // Clears the entry but keeps its place, because exposedScaleFlags is indexed in step with the
    // exposed transforms and the skeleton bindings are indexed by node.
    ForEachAvatarTarget(*static_cast<AvatarBindingConstant*>(userData),
                        [sender](Transform*& target)
                        {
                            if (target == sender)
                                target = nullptr;
                        });
}

// Exposes the direct children of the root whose name is that of a skeleton node. No skeleton
// bindings and no pose are made here; SetExposedSkeletonTransforms places these transforms from a
// pose it is given.
AvatarBindingConstant* CreateAvatarBindingConstantOpt(Transform& root,
                                                      const marionet::animation::AvatarConstant* avatar,
                                                      marionet::memory::Allocator& allocator)
{
    AvatarBindingConstant* constant = marionet::memory::New<AvatarBindingConstant>(allocator);
    dynamic_array<BoundTransform> map(kMemTempAlloc);
    // Nodes are looked up by name this time. The path of a direct child is just its name, so its
    // path hash can be compared with the name hashes.
    GenerateTransformBindingMapRecursive(root, kEmptyPathState, map, avatar, false);
    // Counts first so the array gets its exact size. This condition and the one in the filling
    // loop have to stay the same, or the second loop would write past the end.
    size_t count = 0;
    for (const BoundTransform& entry : map)
        count += entry.transform->GetParent() == &root && entry.skeletonIndex != -1 ? 1 : 0;
    // A child's skinned mesh may show its root bone's node instead; meshes sit above this module.
    constant->exposedTransforms = marionet::memory::AllocateArray<ExposedTransform>(allocator, count);
    for (const BoundTransform& entry : map)
        if (entry.transform->GetParent() == &root && entry.skeletonIndex != -1 && constant->exposedTransforms)
            constant->exposedTransforms[constant->exposedTransformCount++] =
                ExposedTransform{entry.transform, entry.skeletonIndex, entry.skeletonIndex};
    RegisterAvatarBindingObjects(*constant);
    return constant;
}

// Builds the record for a skeleton whose nodes mostly have no transform. avatarBindings has to be
// the record whose transforms are later passed to SetExposedSkeletonTransforms, because the scale
// flags made here follow its order.
AnimatorGenericBindingConstant* CreateAnimatorGenericBindingsOpt(const AnimationSetBindings& bindings, Transform& root,
                                                                 const marionet::animation::AvatarConstant* avatar,
                                                                 const AvatarBindingConstant& avatarBindings,
                                                                 bool allowConstantClipSamplingOptimization,
                                                                 marionet::memory::Allocator& allocator)
{
    (void)allowConstantClipSamplingOptimization; // every transform slot is kept, as in hierarchy mode
    const marionet::skeleton::Skeleton* skeleton =
        avatar != nullptr && !avatar->m_AvatarSkeleton.IsNull() ? avatar->m_AvatarSkeleton.Get() : nullptr;
    // With 0 transform curves there are no transform targets and no write list; transform values
    // reach the scene through the skeleton pose instead.
    AnimatorGenericBindingConstant* constant = AllocateGenericBindings(bindings, 0, allocator);
    if (constant == nullptr)
        return nullptr;
    // Scale flags: nodes a scale curve names, and the children of node 1; never a human bone.
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    dynamic_array<uint8_t> scaled(kMemTempAlloc);
    scaled.resize_initialized(nodes);
    for (size_t i = 0; i < bindings.transformBindingsSize; ++i)
        if (KindOf(bindings.transformBindings[i].bindType) == kKindScale)
        {
            // Curves name their node by full path, so this lookup goes by path although the
            // transforms themselves are matched by name.
            const int32_t node = SkeletonIndexOf(avatar, bindings.transformBindings[i].path, true);
            if (node >= 0)
                scaled[node] = 1;
        }
    const bool human = avatar != nullptr && avatar->isHuman();
    // Starts at 1, so node 0 is flagged only if a scale curve names it. For the others the human
    // test comes first and clears even a flag set by a curve, while a child of node 1 that is no
    // human bone is flagged without any curve.
    for (uint32_t node = 1; node < nodes; ++node)
    {
        if (human && node < avatar->m_HumanSkeletonReverseIndexCount &&
            avatar->m_HumanSkeletonReverseIndexArray[node] != -1)
            scaled[node] = 0;
        else if (skeleton->m_Node[node].m_ParentId == 1)
            scaled[node] = 1;
    }
    const size_t exposed = avatarBindings.exposedTransformCount;
    constant->exposedScaleFlags = marionet::memory::AllocateArray<uint8_t>(allocator, exposed);
    for (size_t i = 0; i < exposed && constant->exposedScaleFlags != nullptr; ++i)
    {
        const int32_t node = avatarBindings.exposedTransforms[i].skeletonIndex;
        // The flag is copied from node order into the order of the exposed transforms, so the
        // write step can read it with the same index as the transform.
        constant->exposedScaleFlags[i] = node >= 0 && uint32_t(node) < nodes ? scaled[node] : 0;
    }
    // A curve binds on the first transform that names its path's node.
    dynamic_array<BoundTransform> byName(kMemTempAlloc);
    GenerateTransformBindingMapRecursive(root, kEmptyPathState, byName, avatar, false);
    dynamic_array<BoundTransform> byNode(kMemTempAlloc);
    // Gives every node the first transform in walk order that carries its name, and enters it
    // under the node's full path hash. A curve for "Hips/Spine/Hand" thus finds the transform
    // "Hand" even though it sits directly below the root. Nodes without a transform get no entry,
    // and curves on them stay unbound.
    for (uint32_t node = 0; node < nodes; ++node)
        for (const BoundTransform& entry : byName)
            if (entry.skeletonIndex == int32_t(node))
            {
                byNode.push_back(BoundTransform{skeleton->m_ID[node], entry.transform, int32_t(node)});
                break;
            }
    BindAllGenericCurves(bindings, byNode, *constant);
    constant->controllerBindingConstant = CreateSetControllerBindingConstant(bindings, avatar, allocator);
    // Takes the size from the bindings, because the record's own transform count is 0 in this
    // mode. The map is what leads from a value slot to its skeleton node here.
    BindControllerTQSMap(bindings, avatar, bindings.transformBindingsSize, *constant);
    RegisterGenericBindingObjects(*constant);
    // The avatar is passed along because no transform is bound: the transform defaults can only
    // come from the skeleton's default pose.
    InitializeDefaultValues(*constant, avatar);
    return constant;
}

// Places the exposed transforms from the skeleton pose. Each is a child of the root, so its global
// pose is first expressed relative to node 0 and then written as local values. local and global
// have to describe the same pose. Nothing is queued here; that is left to the caller.
void SetExposedSkeletonTransforms(const marionet::animation::AvatarConstant& avatar,
                                  const AnimatorGenericBindingConstant& constant,
                                  const marionet::skeleton::SkeletonPoseT<::math::trsX>& local,
                                  const marionet::skeleton::SkeletonPoseT<::math::affineX>& global,
                                  const AvatarBindingConstant& avatarBindings, uint64_t changeMask)
{
    if (avatar.m_AvatarSkeleton.IsNull() || local.m_Count == 0)
        return;
    const ::math::trsX& rootX = local.m_X[0];
    const Vector3f rootT(rootX.t.x(), rootX.t.y(), rootX.t.z());
    const Quaternionf inverseQ = Inverse(ToQuaternion(rootX.q));
    const float s[3] = {rootX.s.x(), rootX.s.y(), rootX.s.z()};
    float inverseS[3];
    // A scale of nearly zero gets the inverse 0 and not a huge or infinite one, so that axis
    // collapses to 0. A scale of 2 gives 0.5.
    for (int k = 0; k < 3; ++k)
        inverseS[k] = std::fabs(s[k]) < 1e-9f ? 0.0f : 1.0f / s[k];
    // M = diag(1 / S) · R(conjugate Q): the root's space from the pose's.
    auto intoRoot = [&](const Vector3f& v)
    {
        // The rotation is undone before the scale, the reverse of how they were applied. With no
        // rotation, a root at (1, 0, 0) and a scale of 2, a node at (5, 0, 0) becomes (4, 0, 0)
        // and then (2, 0, 0).
        const Vector3f r = RotateVectorByQuat(inverseQ, v);
        return Vector3f(r.x * inverseS[0], r.y * inverseS[1], r.z * inverseS[2]);
    };
    auto sign = [](float v) { return v < 0.0f ? -1.0f : 1.0f; };
    for (size_t i = 0; i < avatarBindings.exposedTransformCount; ++i)
    {
        const ExposedTransform& exposed = avatarBindings.exposedTransforms[i];
        const int32_t e = exposed.skeletonIndexForUpdateTransform;
        // Skips transforms cleared by the destroy callback and nodes that either pose does not
        // have.
        if (exposed.transform == nullptr || e < 0 || uint32_t(e) >= local.m_Count || uint32_t(e) >= global.m_Count)
            continue;
        const ::math::affineX& g = global.m_X[e];
        const Vector3f position = intoRoot(Vector3f(g.t.x(), g.t.y(), g.t.z()) - rootT);
        // The rotation is taken from the local pose, because the matrix in the global pose has
        // scale mixed into it.
        Quaternionf r =
            inverseQ *
            ToQuaternion(marionet::skeleton::SkeletonGetGlobalRotation(avatar.m_AvatarSkeleton.Get(), &local, e));
        // A negative root scale mirrors the space, which reverses the rotation about some axes.
        // For the scale signs -, +, + the factors are 1, -1, -1: rotation about x stays and that
        // about y and z turns round. With all signs equal nothing changes. A scale of 0 counts as
        // positive.
        r.x *= sign(s[1] * s[2]);
        r.y *= sign(s[0] * s[2]);
        r.z *= sign(s[0] * s[1]);
        exposed.transform->SetLocalPositionWithoutNotification(position, changeMask);
        exposed.transform->SetLocalRotationWithoutNotification(r, changeMask);
        // Unflagged transforms keep the scale they have in the scene.
        if (constant.exposedScaleFlags == nullptr || constant.exposedScaleFlags[i] == 0)
            continue;
        // Component k: axis k of r against column k of M times the node's rotation-scale.
        float scale[3];
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int k = 0; k < 3; ++k)
        {
            const Vector3f column = intoRoot(Vector3f(g.rs[k].x(), g.rs[k].y(), g.rs[k].z()));
            // The dot product measures how far the node's axis reaches along the rotation just
            // written. With an unscaled, unrotated root and node axes of length 2, 1 and 1, the
            // result is (2, 1, 1).
            scale[k] = Dot(RotateVectorByQuat(r, axes[k]), column);
        }
        exposed.transform->SetLocalScaleWithoutNotification(Vector3f(scale[0], scale[1], scale[2]), changeMask);
    }
}

// Copies position and rotation of the bound transforms into the pose. Scales, and nodes without a
// transform, keep what the pose already holds, so the pose has to be initialised beforehand.
void GetHumanTransformPropertyValues(const AvatarBindingConstant& constant,
                                     marionet::skeleton::SkeletonPoseT<::math::trsX>& pose)
{
    for (size_t i = 0; i < constant.skeletonBindingsCount && i < size_t(pose.m_Count); ++i)
        if (Transform* transform = constant.skeletonBindings[i])
        {
            const Vector3f position = transform->GetLocalPosition();
            pose.m_X[i].t = ::math::float3(position.x, position.y, position.z);
            pose.m_X[i].q = FromQuaternion(transform->GetLocalRotation());
        }
}

// The counterpart of GetHumanTransformPropertyValues: it writes position and rotation, leaves the
// scale alone and does not queue the changes.
void SetHumanTransformPropertyValues(const AvatarBindingConstant& constant,
                                     const marionet::skeleton::SkeletonPoseT<::math::trsX>& pose, int32_t firstNode,
                                     uint64_t changeMask)
{
    // firstNode lets the caller leave out the nodes at the front: 1 skips node 0. A negative value
    // is raised to 0 before the cast, since it would otherwise become a huge index and nothing
    // would be written.
    for (size_t i = size_t(std::max(firstNode, 0)); i < constant.skeletonBindingsCount && i < size_t(pose.m_Count); ++i)
        if (Transform* transform = constant.skeletonBindings[i])
        {
            const ::math::trsX& x = pose.m_X[i];
            transform->SetLocalPositionWithoutNotification(Vector3f(x.t.x(), x.t.y(), x.t.z()), changeMask);
            transform->SetLocalRotationWithoutNotification(ToQuaternion(x.q), changeMask);
        }
}
} // namespace Animation
} // namespace OrreryEngine
