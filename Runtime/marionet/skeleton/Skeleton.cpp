/*
 * Builds and frees skeletons, poses and masks, and converts poses between parent-relative and
 * global space. Whole-pose conversion runs once over the node list and relies on parents coming
 * first; the chain versions share two walkers, one going down from the stop node and one going up
 * to it. Joint values go through a second path: the get and set functions look up the node's joint
 * frame and hand the rotation to AxesToDoF or AxesFromDoF, or use plain half-angle tangents when
 * the node has no frame. No state is kept between calls, so a caller that edits a local pose has
 * to recompute the globals that depend on it.
 */
#include "Runtime/marionet/skeleton/Skeleton.h"

#include <cmath>

namespace marionet
{
namespace skeleton
{
namespace
{
using math::float3;
using math::float4;
using math::trsX;

// The longest node chain the chain conversions walk (deeper chains start below their top).
constexpr int32_t kMaxChainDepth = 1024;

// Node-local conversions of one transform.
inline trsX LocalToGlobal(const trsX& parent, const trsX& local) { return math::mul(parent, local); }
// Undoes LocalToGlobal by taking off the parent's translation, then its rotation, then its scale.
// With an unrotated parent at x = 1 and scale 2, a global x of 5 becomes (5 - 1) * 0.5 = 2, and
// composing gives 1 + 2 * 2 = 5 again. The conjugate is the inverse only for a unit rotation, so
// parent.q has to be normalized.
inline trsX GlobalToLocal(const trsX& parent, const trsX& global)
{
    const float4 inverseQ = math::quatConj(parent.q);
    const float3 reciprocal = math::rcpsafe(parent.s);
    return trsX(math::quatMulVec(inverseQ, global.t - parent.t) * reciprocal, math::quatMul(inverseQ, global.q),
                global.s * reciprocal);
}

// The sign of a lane from its sign bit (negative zero is negative).
inline float SignOf(float value) { return std::signbit(value) ? -1.0f : 1.0f; }

// Tangents of the half angles; |w| below 1e-6 divides by +1e-6.
inline float3 HalfTangents(const float4& q)
{
    const float w = q.w();
    // Dividing by w cancels the common sign, so q and -q, which are the same rotation, give the
    // same tangents.
    const float d = std::fabs(w) < 1e-6f ? 1e-6f : w;
    return float3(q.x() / d, q.y() / d, q.z() / d);
}

// Scales each side of zero by its own bound, so lo maps to -1 and hi to 1. With lo = -0.5 and hi =
// 2, -0.25 becomes -0.5 and 1 becomes 0.5. Nothing is clamped: a value past its bound goes past 1.
// A zero bound yields 0, and a bound on the wrong side of zero passes the value through.
inline float LimitProject(float value, float lo, float hi)
{
    if (value < 0.0f)
        return lo < 0.0f ? value / -lo : (lo > 0.0f ? value : 0.0f);
    return hi > 0.0f ? value / hi : (hi < 0.0f ? value : 0.0f);
}
// Inverse of LimitProject for bounds that straddle zero: with lo = -0.5, -0.5 turns back into
// -0.25. A side whose bound is zero cannot be recovered and stays 0.
inline float LimitUnproject(float value, float lo, float hi)
{
    if (value < 0.0f)
        return lo < 0.0f ? value * -lo : (lo > 0.0f ? value : 0.0f);
    return hi > 0.0f ? value * hi : (hi < 0.0f ? value : 0.0f);
}
inline float3 LimitProject(const math::Limit& limit, const float3& v)
{
    return float3(LimitProject(v.x(), limit.m_Min.x(), limit.m_Max.x()), LimitProject(v.y(), limit.m_Min.y(), limit.m_Max.y()),
                  LimitProject(v.z(), limit.m_Min.z(), limit.m_Max.z()));
}
inline float3 LimitUnproject(const math::Limit& limit, const float3& v)
{
    return float3(LimitUnproject(v.x(), limit.m_Min.x(), limit.m_Max.x()),
                  LimitUnproject(v.y(), limit.m_Min.y(), limit.m_Max.y()),
                  LimitUnproject(v.z(), limit.m_Min.z(), limit.m_Max.z()));
}

// Angle in radians; an axis other than 0 or 1 is taken as z.
inline float4 AxisAngle(int axis, float angle)
{
    const float s = std::sin(0.5f * angle), c = std::cos(0.5f * angle);
    return axis == 0 ? float4(s, 0, 0, c) : (axis == 1 ? float4(0, s, 0, c) : float4(0, 0, s, c));
}

// Keeps the argument of asin in its domain when rounding carries a sine slightly past 1.
inline float Clamp1(float value) { return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value); }

// Splits a unit quaternion into angles about x, y and z for the product Z * Y * X, the order in
// which AxesFromDoF multiplies its Euler turns.
float3 EulerFromQuat(const float4& q)
{
    const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
    const float k = 2.0f * (x * z - w * y);
    const float ey = std::asin(Clamp1(-k));
    // k is minus the sine of the y angle. Within about 0.115 degrees of a quarter turn, both
    // arguments of each atan2 shrink towards zero and x and z can no longer be told apart. The
    // fallback then returns their combination: x = 30, y = 90, z = 10 degrees comes back as 20,
    // 90, 0.
    if (k * k < 0.99999594688f)
    {
        const float ex = std::atan2(2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y));
        const float ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (y * y + z * z));
        return float3(ex, ey, ez);
    }
    // Gimbal lock: the turn about the coinciding axes goes to x.
    return float3(2.0f * std::atan2(x, w), ey, 0.0f);
}
} // namespace

// Returns null only when the record itself cannot be allocated. If an array fails, the caller gets
// a skeleton with zero counts, so success has to be judged by the counts as well as the pointer.
// Negative counts are treated as zero.
Skeleton* CreateSkeleton(int32_t nodeCount, int32_t axesCount, memory::Allocator& allocator)
{
    Skeleton* skeleton = memory::New<Skeleton>(allocator);
    if (skeleton == nullptr)
        return nullptr;
    const uint32_t nodes = nodeCount > 0 ? uint32_t(nodeCount) : 0;
    const uint32_t axes = axesCount > 0 ? uint32_t(axesCount) : 0;
    Node* nodeArray = memory::AllocateArray<Node>(allocator, nodes);
    uint32_t* ids = memory::AllocateArray<uint32_t>(allocator, nodes);
    math::Axes* axesArray = memory::AllocateArray<math::Axes>(allocator, axes, 16);
    // A null array counts as a failure only when its length is not zero, so a skeleton without
    // joint frames is valid.
    if ((nodes != 0 && (nodeArray == nullptr || ids == nullptr)) || (axes != 0 && axesArray == nullptr))
        return skeleton; // empty: the allocator failed and reported it
    // The counts are set only after every array is known to exist, so loops bounded by them never
    // reach a null array.
    skeleton->m_Count = nodes;
    skeleton->m_Node.Reset(nodeArray);
    skeleton->m_ID.Reset(ids);
    skeleton->m_AxesCount = axes;
    skeleton->m_AxesArray.Reset(axesArray);
    return skeleton;
}

// Takes null and skeletons whose arrays were never set. The allocator has to be the one given to
// CreateSkeleton, and the arrays go first because the record holds the only pointers to them.
void DestroySkeleton(Skeleton* skeleton, memory::Allocator& allocator)
{
    if (skeleton == nullptr)
        return;
    if (!skeleton->m_AxesArray.IsNull())
        allocator.Deallocate(skeleton->m_AxesArray.Get());
    if (!skeleton->m_ID.IsNull())
        allocator.Deallocate(skeleton->m_ID.Get());
    if (!skeleton->m_Node.IsNull())
        allocator.Deallocate(skeleton->m_Node.Get());
    memory::Delete(allocator, skeleton);
}

// Sizes the pose from the skeleton's node count but keeps no link to the skeleton, so the caller
// must pair the two correctly later. If the transform array fails, the pose is returned with
// m_Count still 0.
template <class Transform> SkeletonPoseT<Transform>* CreateSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator)
{
    SkeletonPoseT<Transform>* pose = memory::New<SkeletonPoseT<Transform>>(allocator);
    if (pose == nullptr)
        return nullptr;
    Transform* transforms = memory::AllocateArray<Transform>(allocator, skeleton->m_Count, 16);
    if (transforms != nullptr)
    {
        pose->m_Count = skeleton->m_Count;
        pose->m_X.Reset(transforms);
    }
    return pose;
}

template <class Transform> void DestroySkeletonPose(SkeletonPoseT<Transform>* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    memory::Delete(allocator, pose);
}

// The template bodies live in this source file, so other files can link only the transform types
// instantiated here; a new pose type needs its own pair of lines.
template SkeletonPose* CreateSkeletonPose<math::trsX>(const Skeleton*, memory::Allocator&);
template SkeletonPoseAffine* CreateSkeletonPose<math::affineX>(const Skeleton*, memory::Allocator&);
template void DestroySkeletonPose<math::trsX>(SkeletonPose*, memory::Allocator&);
template void DestroySkeletonPose<math::affineX>(SkeletonPoseAffine*, memory::Allocator&);

// Copies the elements, so the caller keeps its own array, which must hold at least count entries.
// When the copy cannot be allocated the mask is returned empty instead of null.
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator)
{
    SkeletonMask* mask = memory::New<SkeletonMask>(allocator);
    if (mask == nullptr)
        return nullptr;
    SkeletonMaskElement* data = memory::AllocateArray<SkeletonMaskElement>(allocator, count, 4);
    if (data != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            data[i] = elements[i];
        mask->m_Count = count;
        mask->m_Data.Reset(data);
    }
    return mask;
}

void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    if (!mask->m_Data.IsNull())
        allocator.Deallocate(mask->m_Data.Get());
    memory::Delete(allocator, mask);
}

// Nothing is reallocated: the destination's arrays are filled in place and its counts become the
// source's, even where the arrays have room for more.
void SkeletonCopy(const Skeleton* source, Skeleton* destination)
{
    destination->m_Count = source->m_Count;
    for (uint32_t i = 0; i < source->m_Count; ++i)
    {
        destination->m_Node[i] = source->m_Node[i];
        destination->m_ID[i] = source->m_ID[i];
    }
    destination->m_AxesCount = source->m_AxesCount;
    for (uint32_t i = 0; i < source->m_AxesCount; ++i)
        destination->m_AxesArray[i] = source->m_AxesArray[i];
}

// Leaves the destination's count alone; transforms past the shorter pose keep their earlier
// values.
void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination)
{
    const uint32_t count = source->m_Count < destination->m_Count ? source->m_Count : destination->m_Count;
    const trsX* from = source->m_X.Get();
    trsX* to = destination->m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
        to[i] = from[i];
}

void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPoseAffine* destination)
{
    const uint32_t count = source->m_Count < destination->m_Count ? source->m_Count : destination->m_Count;
    for (uint32_t i = 0; i < count; ++i)
        destination->m_X[i] = math::toAffine(source->m_X[i]);
}

// Takes the kind of map SkeletonBuildIndexArray produces. Only negative indices are tested, so
// count must not exceed the source pose and each other index must lie inside the destination. If
// two entries name the same target, the later one wins.
void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination, uint32_t count, const int32_t* indices)
{
    for (uint32_t i = 0; i < count; ++i)
        if (indices[i] >= 0)
            destination->m_X[indices[i]] = source->m_X[i];
}

namespace
{
#if MARIONET_SSE2
// The whole-pose walk is bound by latency: each node waits for its parent's
// rotation, and a parent reloaded from memory adds a store-to-load round trip.
// So the previous node stays in registers (most nodes follow their parent),
// shuffles keep their source, the translation's second cross product is
// formed from the first one's rotated lanes without turning them back, and
// the product's signs sit on the child's side, off the parent's path. The
// same composition as math::mul, rounded in another order.
struct LanesX
{
    math::lanes t, q, s;
};

#define MARIONET_PERMUTE(v, imm) _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), imm))

// Rotates with v + 2w(u × v) + 2u × (u × v), where u and w are the parent's quaternion parts and v
// is the local translation scaled by the parent. The parent's translation is added on top, the
// rotations multiply parent first, and the scales multiply lane by lane.
inline LanesX ComposeLanes(const LanesX& parent, const trsX& local)
{
    const math::lanes q = parent.q, lq = local.q.v;
    const math::lanes v = _mm_mul_ps(parent.s, local.t.v);
    // Doubling v once here puts the factor 2 into both cross products, because the second is built
    // from the first.
    const math::lanes twiceV = _mm_add_ps(v, v);
    const math::lanes qyzx = MARIONET_PERMUTE(q, _MM_SHUFFLE(3, 0, 2, 1));
    const math::lanes qzxy = MARIONET_PERMUTE(q, _MM_SHUFFLE(3, 1, 0, 2));
    const math::lanes w = MARIONET_PERMUTE(q, _MM_SHUFFLE(3, 3, 3, 3));
    // c = 2 (u × v) held with its lanes rotated to z, x, y; every fourth lane is 0.
    const math::lanes c =
        _mm_sub_ps(_mm_mul_ps(q, MARIONET_PERMUTE(twiceV, _MM_SHUFFLE(3, 0, 2, 1))), _mm_mul_ps(qyzx, twiceV));
    // Turns c back to x, y, z order for the w term only; the second cross product reads c directly
    // and does not wait for this shuffle.
    const math::lanes cross = MARIONET_PERMUTE(c, _MM_SHUFFLE(3, 0, 2, 1));
    const math::lanes crossAgain =
        _mm_sub_ps(_mm_mul_ps(qyzx, c), _mm_mul_ps(qzxy, MARIONET_PERMUTE(c, _MM_SHUFFLE(3, 1, 0, 2))));
    LanesX r;
    r.t = _mm_add_ps(_mm_add_ps(_mm_add_ps(parent.t, v), _mm_mul_ps(w, cross)), crossAgain);
    // In a quaternion product the w lane is w*lw - x*lx - y*ly - z*lz. Flipping the sign bit of
    // that lane in terms 2 and 3, and subtracting term 4 whole, gives those three minus signs
    // while x, y and z keep theirs, as in x = w*lx + x*lw + y*lz - z*ly.
    const math::lanes negateW = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, int(0x80000000u)));
    const math::lanes term1 = _mm_mul_ps(w, lq);
    const math::lanes term2 = _mm_mul_ps(MARIONET_PERMUTE(q, _MM_SHUFFLE(0, 2, 1, 0)),
                                         _mm_xor_ps(MARIONET_PERMUTE(lq, _MM_SHUFFLE(0, 3, 3, 3)), negateW));
    const math::lanes term3 = _mm_mul_ps(MARIONET_PERMUTE(q, _MM_SHUFFLE(1, 0, 2, 1)),
                                         _mm_xor_ps(MARIONET_PERMUTE(lq, _MM_SHUFFLE(1, 1, 0, 2)), negateW));
    const math::lanes term4 =
        _mm_mul_ps(MARIONET_PERMUTE(q, _MM_SHUFFLE(2, 1, 0, 2)), MARIONET_PERMUTE(lq, _MM_SHUFFLE(2, 0, 2, 1)));
    r.q = _mm_add_ps(_mm_add_ps(term1, term2), _mm_sub_ps(term3, term4));
    r.s = _mm_mul_ps(parent.s, local.s.v);
    return r;
}
#undef MARIONET_PERMUTE
#endif
} // namespace

// Node 0 is taken as the root and its parent is never read. Each later node needs a valid parent
// with a smaller index, because that parent's global transform is read from the output; a second
// root with parent -1 would index before the array.
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global)
{
    const Node* nodes = skeleton->m_Node.Get();
    const trsX* in = local->m_X.Get();
    trsX* out = global->m_X.Get();
    if (skeleton->m_Count == 0)
        return;
    out[0] = in[0];
#if MARIONET_SSE2
    LanesX previous{in[0].t.v, in[0].q.v, in[0].s.v};
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
    {
        const int32_t parentIndex = nodes[i].m_ParentId;
        LanesX parent = previous;
        // Reloads only when the parent is not the node just computed: node 5 with parent 4 uses
        // the registers, with parent 2 it reads out[2]. Both give the same values, since previous
        // was stored in full.
        if (uint32_t(parentIndex) != i - 1)
            parent = LanesX{out[parentIndex].t.v, out[parentIndex].q.v, out[parentIndex].s.v};
        previous = ComposeLanes(parent, in[i]);
        out[i].t.v = previous.t;
        out[i].q.v = previous.q;
        out[i].s.v = previous.s;
    }
#else
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
        out[i] = LocalToGlobal(out[nodes[i].m_ParentId], in[i]);
#endif
}

// Same ordering rule as the trsX version, but it needs at least one node: the root is copied
// before the count is looked at.
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPoseAffine* local, SkeletonPoseAffine* global)
{
    const Node* nodes = skeleton->m_Node.Get();
    const math::affineX* in = local->m_X.Get();
    math::affineX* out = global->m_X.Get();
    out[0] = in[0];
    for (uint32_t i = 1; i < skeleton->m_Count; ++i)
        out[i] = math::mul(out[nodes[i].m_ParentId], in[i]);
}

namespace
{
// Visits the chain from the stop node (or the root above node) down to node,
// parents first: convert(index, parent) with parent -1 at a root.
template <class Convert> void WalkChainDown(const Skeleton* skeleton, int32_t node, int32_t stopNode, Convert convert)
{
    // The parent links run upwards while the conversion has to run downwards, so the path is
    // recorded first. The fixed array costs 4 KB of stack.
    int32_t chain[kMaxChainDepth];
    int32_t depth = 0;
    int32_t current = node;
    while (depth < kMaxChainDepth)
    {
        chain[depth++] = current;
        const int32_t parent = skeleton->m_Node[current].m_ParentId;
        // Tested after the node is stored, so the stop node is converted too. If stopNode is not
        // an ancestor of node, the walk carries on to the root.
        if (parent < 0 || current == stopNode)
            break;
        current = parent;
    }
    // Highest node first, because each conversion reads the global transform its parent has just
    // received.
    for (int32_t k = depth - 1; k >= 0; --k)
        convert(chain[k], skeleton->m_Node[chain[k]].m_ParentId);
}

// Visits node, then its parents up to and including the stop node, or up to a root.
template <class Convert> void WalkChainUp(const Skeleton* skeleton, int32_t node, int32_t stopNode, Convert convert)
{
    // No recorded path or depth limit is needed here, since each local transform depends only on
    // globals that the walk does not write. Going child first also keeps a parent's global intact
    // until its child has used it when both poses are the same object.
    for (int32_t current = node;;)
    {
        const int32_t parent = skeleton->m_Node[current].m_ParentId;
        convert(current, parent);
        if (parent < 0 || current == stopNode)
            return;
        current = parent;
    }
}
} // namespace

// Writes only the nodes on the chain; side branches and nodes below node keep their old globals.
// Passing the same index for node and stopNode converts that one node.
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                               int32_t stopNode)
{
    WalkChainDown(skeleton, node, stopNode,
                  [&](int32_t index, int32_t parent)
                  {
                      global->m_X[index] =
                          parent < 0 ? local->m_X[index] : LocalToGlobal(global->m_X[parent], local->m_X[index]);
                  });
}

// Needs valid globals for the chain and for the stop node's parent. Locals off the chain are
// untouched, so nodes hanging below keep their offset and follow once their globals are
// recomputed.
void SkeletonPoseComputeLocal(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                              int32_t stopNode)
{
    WalkChainUp(skeleton, node, stopNode,
                [&](int32_t index, int32_t parent)
                {
                    local->m_X[index] =
                        parent < 0 ? global->m_X[index] : GlobalToLocal(global->m_X[parent], global->m_X[index]);
                });
}

// Updates rotations alone, leaving global translations and scales as they were. Normalizing at
// each node stops rounding error from growing along a long chain.
void SkeletonPoseComputeGlobalQ(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                                int32_t stopNode)
{
    WalkChainDown(skeleton, node, stopNode,
                  [&](int32_t index, int32_t parent)
                  {
                      global->m_X[index].q =
                          parent < 0 ? local->m_X[index].q
                                     : math::normalizeQuat(math::quatMul(global->m_X[parent].q, local->m_X[index].q));
                  });
}

// Rotation-only counterpart of SkeletonPoseComputeLocal: the parent's conjugate removes its
// rotation, which assumes unit global rotations.
void SkeletonPoseComputeLocalQ(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                               int32_t stopNode)
{
    WalkChainUp(skeleton, node, stopNode,
                [&](int32_t index, int32_t parent)
                {
                    local->m_X[index].q =
                        parent < 0 ? global->m_X[index].q
                                   : math::normalizeQuat(
                                         math::quatMul(math::quatConj(global->m_X[parent].q), global->m_X[index].q));
                });
}

// Linear search; when an id occurs twice the lowest index is returned.
int32_t SkeletonFindNode(const Skeleton* skeleton, uint32_t id)
{
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
        if (skeleton->m_ID[i] == id)
            return int32_t(i);
    return -1;
}

// Fills one entry per source node, so indices needs room for the source's count. Each entry is a
// fresh search, making the cost the product of both node counts; keep the result instead of
// rebuilding it often.
void SkeletonBuildIndexArray(int32_t* indices, const Skeleton* source, const Skeleton* destination)
{
    for (uint32_t i = 0; i < source->m_Count; ++i)
        indices[i] = SkeletonFindNode(destination, source->m_ID[i]);
}

void SkeletonBuildReverseIndexArray(int32_t* reverse, const int32_t* indices, const Skeleton* source,
                                    const Skeleton* destination)
{
    // Cleared first because destination nodes that no source node maps to are not visited below.
    // For indices {1, -1, 0} and three destination nodes the result is {2, 0, -1}. With duplicate
    // targets the last source node stays.
    for (uint32_t i = 0; i < destination->m_Count; ++i)
        reverse[i] = -1;
    for (uint32_t i = 0; i < source->m_Count; ++i)
        if (indices[i] != -1)
            reverse[indices[i]] = int32_t(i);
}

// Works from local transforms alone, climbing to the root, so no global pose has to be current.
// The node's own scale plays no part, and the product is not normalized.
float4 SkeletonGetGlobalRotation(const Skeleton* skeleton, const SkeletonPose* local, int32_t node)
{
    float4 rotation = local->m_X[node].q;
    for (int32_t ancestor = skeleton->m_Node[node].m_ParentId; ancestor >= 0; ancestor = skeleton->m_Node[ancestor].m_ParentId)
    {
        const trsX& x = local->m_X[ancestor];
        const float sx = SignOf(x.s.x()), sy = SignOf(x.s.y()), sz = SignOf(x.s.z());
        // Moves an ancestor's mirroring past the rotation below it. Mirroring x alone (signs -1,
        // 1, 1) keeps the x part and negates y and z; mirroring two axes or one changes the signs,
        // while all three together change nothing.
        const float4 flipped(rotation.x() * sy * sz, rotation.y() * sx * sz, rotation.z() * sx * sy, rotation.w());
        rotation = math::quatMul(x.q, flipped);
    }
    return rotation;
}

float3 AxesToDoF(const math::Axes& axes, const float4& rotation)
{
    // Takes the rotation out of the node's space into the joint frame; AxesFromDoF puts it back
    // with m_PreQ in front and the conjugate of m_PostQ behind.
    const float4 q = math::quatMul(math::quatMul(math::quatConj(axes.m_PreQ), rotation), axes.m_PostQ);
    if (axes.m_Type == math::kEulerXYZ)
        return LimitProject(axes.m_Limit, EulerFromQuat(q));
    const float3 h = HalfTangents(q);
    const float a = h.x(), b = h.y(), c = h.z();
    float3 tangents = h;
    // Solves the mixing that AxesFromDoF applies for this type. Tangents (1, 0.5, 0.25) are mixed
    // there into (1, 0.75, -0.25); here (0.75 + 0.25) / 2 = 0.5 and (-0.25 + 0.75) / 2 = 0.25
    // return the original pair. The divisor is at least 1, so it cannot vanish.
    if (axes.m_Type == math::kZYRoll)
        tangents = float3(a, (b - a * c) / (1.0f + a * a), (c + a * b) / (1.0f + a * a));
    else if (axes.m_Type == math::kRollZY)
        tangents = float3(a, (b + a * c) / (1.0f + a * a), (c - a * b) / (1.0f + a * a));
    const float3 angles(2.0f * math::atan(tangents.x()), 2.0f * math::atan(tangents.y()), 2.0f * math::atan(tangents.z()));
    // The sign is applied before the limits, whereas AxesFromDoF removes the limits first and then
    // applies the sign; the two orders must stay mirrored.
    return LimitProject(axes.m_Limit, angles * axes.m_Sgn);
}

float4 AxesFromDoF(const math::Axes& axes, const float3& values)
{
    float4 q;
    if (axes.m_Type == math::kEulerXYZ)
        q = math::quatMul(math::quatMul(AxisAngle(2, values.z()), AxisAngle(1, values.y())), AxisAngle(0, values.x()));
    else
    {
        const float3 angles = LimitUnproject(axes.m_Limit, values) * axes.m_Sgn;
        const float3 h(std::tan(0.5f * angles.x()), std::tan(0.5f * angles.y()), std::tan(0.5f * angles.z()));
        // A quaternion divided by its w, which normalizing restores: 90 degrees about x gives (1,
        // 0, 0, 1) and then (0.707, 0, 0, 0.707).
        float4 tangents(h.x(), h.y(), h.z(), 1.0f);
        // These are the products of a y-z swing (0, y, z, 1) and a roll (x, 0, 0, 1), written out.
        // kZYRoll has the swing on the left and kRollZY the roll, which is why only the signs of
        // the cross terms differ.
        if (axes.m_Type == math::kZYRoll)
            tangents = float4(h.x(), h.y() + h.x() * h.z(), h.z() - h.x() * h.y(), 1.0f);
        else if (axes.m_Type == math::kRollZY)
            tangents = float4(h.x(), h.y() - h.x() * h.z(), h.z() + h.x() * h.y(), 1.0f);
        q = math::normalizeQuat(tangents);
    }
    return math::quatMul(math::quatMul(axes.m_PreQ, q), math::quatConj(axes.m_PostQ));
}

// A node without a joint frame returns raw half-angle tangents with no limits or signs, the form
// SkeletonSetDoF expects back for such a node. The fourth lane is always 0.
float4 SkeletonGetDoF(const Skeleton* skeleton, const SkeletonPose* local, int32_t node)
{
    const float4& q = local->m_X[node].q;
    const int32_t axesId = skeleton->m_Node[node].m_AxesId;
    const float3 values = axesId < 0 ? HalfTangents(q) : AxesToDoF(skeleton->m_AxesArray[axesId], q);
    return float4(values.x(), values.y(), values.z(), 0.0f);
}

// Replaces only the node's local rotation; globals of the node and everything below it are stale
// until recomputed.
void SkeletonSetDoF(const Skeleton* skeleton, SkeletonPose* local, const float3& values, int32_t node)
{
    const int32_t axesId = skeleton->m_Node[node].m_AxesId;
    local->m_X[node].q = axesId < 0 ? math::normalizeQuat(float4(values.x(), values.y(), values.z(), 1.0f))
                                    : AxesFromDoF(skeleton->m_AxesArray[axesId], values);
}

// Turns rotation by the shortest arc that brings its joint x axis onto that of reference. Only
// this direction is matched, not the roll about it, and a node without a joint frame is left
// unchanged.
void SkeletonAlign(const Skeleton* skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const int32_t axesId = skeleton->m_Node[node].m_AxesId;
    if (axesId < 0)
        return;
    const float4& post = skeleton->m_AxesArray[axesId].m_PostQ;
    const float3 axisX(1.0f, 0.0f, 0.0f);
    const float3 u = math::quatMulVec(math::normalizeQuat(math::quatMul(rotation, post)), axisX);
    const float3 v = math::quatMulVec(math::normalizeQuat(math::quatMul(reference, post)), axisX);
    const float3 axis = math::cross(u, v);
    // Adding the product of the lengths halves the angle without trigonometry. For u along x and v
    // along y, the result is (0, 0, 1, 1), which normalizes to a quarter turn about z.
    const float w = math::dot(u, v) + math::length(u) * math::length(v);
    float4 turn(axis.x(), axis.y(), axis.z(), w);
    if (!(math::dot(turn, turn) > 1e-12f))
    {
        // Opposite axes: a half turn about an axis perpendicular to both.
        float3 perpendicular = math::cross(u, float3(0.0f, 1.0f, 0.0f));
        // When u itself runs along y the first cross product nearly vanishes, so z serves as the
        // second direction.
        if (math::dot(perpendicular, perpendicular) < 1e-6f)
            perpendicular = math::cross(u, float3(0.0f, 0.0f, 1.0f));
        perpendicular = math::normalizeSafe(perpendicular, float3(0.0f, 0.0f, 1.0f));
        turn = float4(perpendicular.x(), perpendicular.y(), perpendicular.z(), 0.0f);
    }
    // The turn goes on the left because u and v were measured in the space that rotation maps
    // into.
    rotation = math::normalizeQuat(math::quatMul(math::normalizeQuat(turn), rotation));
}
} // namespace skeleton
} // namespace marionet
