/*
 * Keeps the world matrix, bounds and motion data of the skinned renderers up to date, and lists
 * the renderers to deform. Each registered renderer holds a handle that indexes parallel arrays
 * and bit sets. Preparation flattens its bones, or its animator's request, into one memory block
 * that jobs evaluate without reading Transform components, and hierarchy notifications throw that
 * block away. In an update, the prepare callbacks build the blocks and the job record,
 * DispatchUpdate evaluates renderers whose transforms changed, and FinalizeUpdate then handles
 * unprepared renderers and those still marked for this frame. A renderer's needs-preparation bit
 * has to agree with its block, since the job path reads the block without testing it.
 */
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRendererManager.h"

#include "Runtime/Allocator/BatchAllocator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Skinning/AnimatorSkinMatrices.h"
#include "Runtime/Jobs/BlockRangeJob.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <limits>
#include <new>

SkinnedMeshRendererManager* SkinnedMeshRendererManager::s_Instance = nullptr;
// Both system handles hold -1 before Initialize and after Cleanup, and stay -1 if there is no
// change dispatch to register with.
TransformHierarchyChangeSystemHandle SkinnedMeshRendererManager::kHierarchySystemInvalidationRenderer = -1;
TransformHierarchyChangeSystemHandle SkinnedMeshRendererManager::kHierarchySystemInvalidationRoot = -1;

namespace skinned_manager_detail
{
// The rotation of a unit quaternion, r[row][column], by the products QuaternionToMatrix uses.
inline void RotationOf(const Quaternionf& q, float r[3][3])
{
    // The quaternion is not normalised here, so q has to be of unit length. A quarter turn about
    // z, q = (0, 0, 0.7071, 0.7071), gives zz = 1 and wz = 1, so r[0][0] = 0, r[1][0] = 1 and
    // r[0][1] = -1: the x axis goes to y.
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    r[0][0] = 1.0f - (yy + zz);
    r[1][0] = xy + wz;
    r[2][0] = xz - wy;
    r[0][1] = xy - wz;
    r[1][1] = 1.0f - (xx + zz);
    r[2][1] = yz + wx;
    r[0][2] = xz + wy;
    r[1][2] = yz - wx;
    r[2][2] = 1.0f - (xx + yy);
}

#if defined(__SSE2__)
// v0 w.x + v1 w.y + v2 w.z, added in that order (lane by lane as the scalar sums).
inline __m128 Combine(__m128 v0, __m128 v1, __m128 v2, const Vector3f& w)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(v0, _mm_set1_ps(w.x)), _mm_mul_ps(v1, _mm_set1_ps(w.y))),
                      _mm_mul_ps(v2, _mm_set1_ps(w.z)));
}

// The same with the magnitudes of v0, v1 and v2: a box's extent seen through them.
inline __m128 CombineMagnitudes(__m128 v0, __m128 v1, __m128 v2, const Vector3f& w)
{
    // The mask clears the sign bit of each lane, which is the absolute value. Without it, terms of
    // opposite sign would cancel and the resulting extent would be too small to hold the box.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    return Combine(_mm_and_ps(v0, magnitude), _mm_and_ps(v1, magnitude), _mm_and_ps(v2, magnitude), w);
}

inline Vector3f ToVector3(__m128 v)
{
    // _mm_store_ps needs a 16-byte aligned address, hence the alignas. The fourth lane is dropped.
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return Vector3f(f[0], f[1], f[2]);
}

// The columns of TRS(local), bottom row 0 0 0 1: the rotation's columns times the scale,
// then the translation. Built in registers: the matrices here are stored a column per store
// only, since a narrower store into a column stalls its next load as a whole.
inline void TRSColumns(const TransformTRS& local, __m128 b[4])
{
    float r[3][3];
    RotationOf(local.q, r);
    const float sx = local.s.x, sy = local.s.y, sz = local.s.z;
    // _mm_set_ps takes its lanes from the highest down, so row 0 is the last argument and the
    // bottom row the first.
    b[0] = _mm_set_ps(0.0f, r[2][0] * sx, r[1][0] * sx, r[0][0] * sx);
    b[1] = _mm_set_ps(0.0f, r[2][1] * sy, r[1][1] * sy, r[0][1] * sy);
    b[2] = _mm_set_ps(0.0f, r[2][2] * sz, r[1][2] * sz, r[0][2] * sz);
    b[3] = _mm_set_ps(1.0f, local.t.z, local.t.y, local.t.x);
}

// out = TRS(local), for an entry whose parent is the identity.
inline void StoreTRS(const TransformTRS& local, Matrix4x4f& out)
{
    __m128 b[4];
    TRSColumns(local, b);
    for (int column = 0; column < 4; column++)
        _mm_storeu_ps(out.m_Data + 4 * column, b[column]);
}

// out = parent x TRS(local) for affine matrices: the sums of SetTRS then MultiplyMatrices3x4,
// in their order, without their zeroed temporaries (this runs for every bone of every
// renderer in the bounds jobs). A column at a time, the rows in the lanes. The bottom row
// is set in the register (the products could give -0). out must not be parent.
inline void ComposeAffineTRS(const Matrix4x4f& parent, const TransformTRS& local, Matrix4x4f& out)
{
    __m128 b[4];
    TRSColumns(local, b);
    const __m128 p0 = _mm_loadu_ps(parent.m_Data), p1 = _mm_loadu_ps(parent.m_Data + 4);
    const __m128 p2 = _mm_loadu_ps(parent.m_Data + 8), p3 = _mm_loadu_ps(parent.m_Data + 12);
    // All ones in the three upper rows and zero in the bottom one: it cuts whatever the products
    // left in lane 3, so the constant bottom row can be put there.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (int column = 0; column < 4; column++)
    {
        // The shuffles 0x00, 0x55 and 0xAA spread the column's x, y and z over all lanes, so each
        // parent column is scaled by one component.
        const __m128 c = b[column];
        __m128 sum = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(p0, _mm_shuffle_ps(c, c, 0x00)), _mm_mul_ps(p1, _mm_shuffle_ps(c, c, 0x55))),
            _mm_mul_ps(p2, _mm_shuffle_ps(c, c, 0xAA)));
        // Only the last column has a 1 in its bottom row, so only there is the parent's
        // translation added. Adding it to the others would shift the axes.
        if (column == 3)
            sum = _mm_or_ps(_mm_and_ps(_mm_add_ps(sum, p3), xyz), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
        else
            sum = _mm_and_ps(sum, xyz);
        _mm_storeu_ps(out.m_Data + 4 * column, sum);
    }
}

// The box seen from a frame at t with rotation q: InverseTransformAABB's sums, with the
// transposed rotation read in place (its rows in the lanes).
inline void InverseRotateBox(const AABB& box, const Vector3f& t, const Quaternionf& q, AABB& out)
{
    float r[3][3];
    RotationOf(q, r);
    // The translation is taken off before rotating back, which undoes rotate-then-translate in
    // reverse order.
    const Vector3f d = box.m_Center - t;
    const Vector3f& e = box.m_Extent;
    // Lane i of the three registers holds r[0][i], r[1][i] and r[2][i], so combining them with d
    // gives the transposed rotation times d, which is the inverse for a unit quaternion.
    const __m128 row0 = _mm_set_ps(0.0f, r[0][2], r[0][1], r[0][0]);
    const __m128 row1 = _mm_set_ps(0.0f, r[1][2], r[1][1], r[1][0]);
    const __m128 row2 = _mm_set_ps(0.0f, r[2][2], r[2][1], r[2][0]);
    out.m_Center = ToVector3(Combine(row0, row1, row2, d));
    out.m_Extent = ToVector3(CombineMagnitudes(row0, row1, row2, e));
}
#else
// The scalar counterpart used without SSE2: b is indexed by column and then row, and the bottom
// row is left out, so the callers below write it as constants.
inline void TRSColumns(const TransformTRS& local, float b[4][3])
{
    float r[3][3];
    RotationOf(local.q, r);
    const float scale[3] = {local.s.x, local.s.y, local.s.z};
    for (int column = 0; column < 3; column++)
        for (int k = 0; k < 3; k++)
            b[column][k] = r[k][column] * scale[column];
    b[3][0] = local.t.x;
    b[3][1] = local.t.y;
    b[3][2] = local.t.z;
}

inline void StoreTRS(const TransformTRS& local, Matrix4x4f& out)
{
    float b[4][3];
    TRSColumns(local, b);
    for (int column = 0; column < 4; column++)
    {
        for (int k = 0; k < 3; k++)
            out.Get(k, column) = b[column][k];
        out.Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
}

// Computes the same affine product one element at a time. As elements of out are written while
// parent is still being read, the two must be different matrices here too.
inline void ComposeAffineTRS(const Matrix4x4f& parent, const TransformTRS& local, Matrix4x4f& out)
{
    float b[4][3];
    TRSColumns(local, b);
    for (int column = 0; column < 4; column++)
    {
        for (int row = 0; row < 3; row++)
        {
            float sum = parent.Get(row, 0) * b[column][0] + parent.Get(row, 1) * b[column][1] +
                        parent.Get(row, 2) * b[column][2];
            if (column == 3)
                sum += parent.Get(row, 3);
            out.Get(row, column) = sum;
        }
        out.Get(3, column) = column == 3 ? 1.0f : 0.0f;
    }
}

// The index order r[row][i] reads the rotation transposed. out must not be the same object as box,
// because e refers to the box's extent while out's extent is being written.
inline void InverseRotateBox(const AABB& box, const Vector3f& t, const Quaternionf& q, AABB& out)
{
    float r[3][3];
    RotationOf(q, r);
    const Vector3f d = box.m_Center - t;
    const Vector3f& e = box.m_Extent;
    for (int i = 0; i < 3; i++)
    {
        out.m_Center[i] = r[0][i] * d.x + r[1][i] * d.y + r[2][i] * d.z;
        out.m_Extent[i] = std::fabs(r[0][i]) * e.x + std::fabs(r[1][i]) * e.y + std::fabs(r[2][i]) * e.z;
    }
}
#endif

// Centre by the full matrix, extent by its absolute 3x3.
void TransformBox(const AABB& box, const Matrix4x4f& m, Vector3f& centre, Vector3f& extent)
{
    // The extent ignores translation and uses absolute values, so the result encloses the turned
    // box. A quarter turn about z takes extent (1, 2, 3) to (2, 1, 3). The centre is a point and
    // gets the full matrix.
    centre = m.MultiplyPoint3(box.m_Center);
    for (int row = 0; row < 3; row++)
        extent[row] = std::fabs(m.Get(row, 0)) * box.m_Extent.x + std::fabs(m.Get(row, 1)) * box.m_Extent.y +
                      std::fabs(m.Get(row, 2)) * box.m_Extent.z;
}

// Each bone box seen through its matrix, into bones: TransformBox's sums and Encapsulate's
// choices, the three rows at once where SSE2 is there.
void EncapsulateBoneBoxes(const AABB* boxes, const int32_t* matrixIndices, uint32_t count, const Matrix4x4f* matrices,
                          MinMaxAABB& bones)
{
#if defined(__SSE2__)
    // Lane 3 is ignored. The minimum never holds a NaN (Encapsulate keeps the old value
    // against one), so min(p, lowest) chooses as Encapsulate does, and max likewise.
    __m128 lowest = _mm_set_ps(0.0f, bones.m_Min.z, bones.m_Min.y, bones.m_Min.x);
    __m128 highest = _mm_set_ps(0.0f, bones.m_Max.z, bones.m_Max.y, bones.m_Max.x);
    for (uint32_t b = 0; b < count; b++)
    {
        // Several boxes may name the same matrix, and index 0 is the identity slot of the compact
        // list.
        const AABB& box = boxes[b];
        const float* m = matrices[size_t(matrixIndices[b])].m_Data;
        const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8);
        const __m128 centre = _mm_add_ps(Combine(c0, c1, c2, box.m_Center), _mm_loadu_ps(m + 12));
        const __m128 extent = CombineMagnitudes(c0, c1, c2, box.m_Extent);
        // With a NaN in either operand, _mm_min_ps and _mm_max_ps return the second one. The
        // running limit therefore has to stay second, or one bad bone would spoil the whole box.
        lowest = _mm_min_ps(_mm_sub_ps(centre, extent), lowest);
        highest = _mm_max_ps(_mm_add_ps(centre, extent), highest);
        // Both corners go into both limits, as the two Encapsulate calls of the scalar branch do.
        // It matters for a negative extent: with centre 0 and extent -1, centre + extent is the
        // lower corner.
        lowest = _mm_min_ps(_mm_add_ps(centre, extent), lowest);
        highest = _mm_max_ps(_mm_sub_ps(centre, extent), highest);
    }
    bones.m_Min = ToVector3(lowest);
    bones.m_Max = ToVector3(highest);
#else
    for (uint32_t b = 0; b < count; b++)
    {
        Vector3f c, e;
        TransformBox(boxes[b], matrices[size_t(matrixIndices[b])], c, e);
        bones.Encapsulate(c - e);
        bones.Encapsulate(c + e);
    }
#endif
}

// Goes from a hierarchy slot back to its renderer. The result is null when the slot has no
// Transform, no game object or no skinned renderer on that object, and both callers skip such
// slots.
SkinnedMeshRenderer* RendererOf(const TransformHierarchy* hierarchy, uint32_t index)
{
    Transform* transform = hierarchy->mainThreadOnlyTransformPointers[index];
    if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
        return nullptr;
    return transform->GetGameObject().QueryComponent<SkinnedMeshRenderer>();
}

// The id is that of a game object. Going through the id map means a root destroyed in the meantime
// gives null here and not a dangling pointer.
Transform* TransformOfInstance(int32_t instanceID)
{
    GameObject* go = dynamic_cast<GameObject*>(Object::IDToPointer(instanceID));
    return go != nullptr ? go->QueryTransform() : nullptr;
}

// Recognises limits still at +infinity below or -infinity above, as they stand before anything is
// added. Turned into a centre and extent, such a box would give non-finite numbers, so preparation
// leaves those bones out.
bool IsEmptyBoneBox(const MinMaxAABB& box)
{
    const float inf = std::numeric_limits<float>::infinity();
    return (box.m_Min.x == inf && box.m_Min.y == inf && box.m_Min.z == inf) ||
           (box.m_Max.x == -inf && box.m_Max.y == -inf && box.m_Max.z == -inf);
}
} // namespace skinned_manager_detail

using namespace skinned_manager_detail;

// The word is handle / 32 and the bit the remainder: handle 37 is bit 5 of word 1. The early
// return keeps m_Count exact, and the flip below is right only because the bit is known to differ.
void HandleIndexedCountedBitSet::Set(int handle, bool value)
{
    uint32_t& word = m_Words[size_t(handle) >> 5];
    const uint32_t bit = 1u << (handle & 31);
    if (((word & bit) != 0) == value)
        return;
    word ^= bit;
    m_Count += value ? 1 : -1;
}

void HandleIndexedCountedBitSet::ClearAll()
{
    std::fill(m_Words.begin(), m_Words.end(), 0u);
    m_Count = 0;
}

// Takes in the other set's bits and counts just the ones that are new: 0011 with 0110 added gains
// 0100, so the count rises by one. Words beyond the shorter set are left alone.
void HandleIndexedCountedBitSet::SetAllOf(const HandleIndexedCountedBitSet& other)
{
    const size_t words = std::min(m_Words.size(), other.m_Words.size());
    for (size_t w = 0; w < words; w++)
    {
        const uint32_t added = other.m_Words[w] & ~m_Words[w];
        m_Words[w] |= added;
        m_Count += std::popcount(added);
    }
}

SkinnedMeshRendererManager::SkinnedMeshRendererManager()
{
    // -1 ends a chain, since 0 is a valid handle.
    for (int& bucket : m_RootHashBuckets)
        bucket = -1;
}

// Frees the blocks directly, without unlinking them or withdrawing interest. Cleanup has
// unregistered both systems by the time it deletes the instance.
SkinnedMeshRendererManager::~SkinnedMeshRendererManager()
{
    for (PreparedRendererInfo* info : m_PreparedInfos)
        FreePreparedInfo(info);
}

// A second call returns at once, so nothing is registered twice. Hierarchy notifications are set
// up only if the change dispatch already exists, and the interest functions test for it as well.
void SkinnedMeshRendererManager::Initialize()
{
    if (s_Instance != nullptr)
        return;
    s_Instance = new SkinnedMeshRendererManager();
    RendererUpdateManager& updates = GetRendererUpdateManager();
    updates.RegisterOncePerFrameUpdate(kRendererSkinnedMesh, OncePerFrameUpdate);
    updates.RegisterDispatchUpdate_Internal(kRendererSkinnedMesh, DispatchUpdate, PrepareDispatchUpdate,
                                            PrepareSingleRendererUpdate, FinalizeUpdate);
    if (TransformHierarchyChangeDispatch* hierarchy = gTransformHierarchyChangeDispatch)
    {
        kHierarchySystemInvalidationRenderer = hierarchy->RegisterSystem(
            "SkinnedMeshRendererManager::kHierarchySystemInvalidationRenderer", 1, HandleInvalidationRendererChanges);
        kHierarchySystemInvalidationRoot = hierarchy->RegisterSystem(
            "SkinnedMeshRendererManager::kHierarchySystemInvalidationRoot", 15, HandleInvalidationRootHierarchyChanges);
    }
}

void SkinnedMeshRendererManager::Cleanup()
{
    // The systems go before the instance, so no notification has to find its way to a deleted
    // manager; the handlers also return when s_Instance is null.
    if (TransformHierarchyChangeDispatch* hierarchy = gTransformHierarchyChangeDispatch)
    {
        hierarchy->UnregisterSystem(kHierarchySystemInvalidationRenderer);
        hierarchy->UnregisterSystem(kHierarchySystemInvalidationRoot);
    }
    kHierarchySystemInvalidationRenderer = -1;
    kHierarchySystemInvalidationRoot = -1;
    delete s_Instance;
    s_Instance = nullptr;
}

// Gives out the most recently freed handle, or else the next new one. Handles stay small and dense
// this way, which suits the bit sets and the loops up to m_HandleCount.
int SkinnedMeshRendererManager::AllocateHandle()
{
    int handle;
    if (!m_FreeHandles.empty())
    {
        handle = m_FreeHandles.back();
        m_FreeHandles.pop_back();
    }
    else
    {
        handle = m_HandleCount++;
        if (handle >= m_Capacity)
        {
            // Doubling once is enough because new handles rise by one: handle 4 with capacity 4
            // makes it 8. All sets and arrays indexed by handle grow together, so one bounds check
            // covers them all.
            m_Capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
            for (HandleIndexedCountedBitSet* set :
                 {&m_NeedsPreparation, &m_VisibleRenderers, &m_OffscreenUpdateRenderers, &m_UpdateEveryFrame,
                  &m_DirtyThisFrame})
                set->Resize(m_Capacity);
            m_Renderers.resize(size_t(m_Capacity), nullptr);
            m_PreparedInfos.resize(size_t(m_Capacity), nullptr);
            m_RootHashNext.resize(size_t(m_Capacity), -1);
        }
    }
    // A recycled handle starts from the same state as a new one: each set's own default value and
    // empty array entries.
    for (HandleIndexedCountedBitSet* set : {&m_NeedsPreparation, &m_VisibleRenderers, &m_OffscreenUpdateRenderers,
                                            &m_UpdateEveryFrame, &m_DirtyThisFrame})
        set->Set(handle, set->DefaultValue());
    m_Renderers[size_t(handle)] = nullptr;
    m_PreparedInfos[size_t(handle)] = nullptr;
    m_RootHashNext[size_t(handle)] = -1;
    return handle;
}

// m_HandleCount does not shrink, so loops over the handles have to skip null renderers. The
// prepared block is not freed here; RemoveRenderer does that first.
void SkinnedMeshRendererManager::FreeHandle(int handle)
{
    for (HandleIndexedCountedBitSet* set : {&m_NeedsPreparation, &m_VisibleRenderers, &m_OffscreenUpdateRenderers,
                                            &m_UpdateEveryFrame, &m_DirtyThisFrame})
        set->Set(handle, false);
    m_Renderers[size_t(handle)] = nullptr;
    m_RootHashNext[size_t(handle)] = -1;
    m_FreeHandles.push_back(handle);
}

void SkinnedMeshRendererManager::AddRenderer(SkinnedMeshRenderer& renderer)
{
    const int handle = AllocateHandle();
    // Stored before the recalculation at the end, which finds the renderer's bits through this
    // field.
    renderer.m_ManagerHandle = handle;
    m_Renderers[size_t(handle)] = &renderer;
    m_OffscreenUpdateRenderers.Set(handle, renderer.GetUpdateWhenOffscreen());
    RecalcUpdateOncePerFrame(renderer);
}

// The block is removed while m_Renderers still points at the renderer, because withdrawing its
// interest goes through that entry. The handle is set to -1 last, which makes a repeated call do
// nothing.
void SkinnedMeshRendererManager::RemoveRenderer(SkinnedMeshRenderer& renderer)
{
    const int handle = renderer.m_ManagerHandle;
    if (handle < 0)
        return;
    RemovePreparedInfo(handle);
    FreeHandle(handle);
    renderer.m_ManagerHandle = -1;
}

void SkinnedMeshRendererManager::HandleRendererVisibilityChange(SkinnedMeshRenderer& renderer, bool visible)
{
    if (renderer.m_ManagerHandle < 0)
        return;
    m_VisibleRenderers.Set(renderer.m_ManagerHandle, visible);
    RecalcUpdateOncePerFrame(renderer);
}

// The box is a plain copy inside the block, so it can be replaced without preparing again. An
// unprepared renderer needs nothing, as preparation reads the field itself.
void SkinnedMeshRendererManager::HandleLocalAABBChange(SkinnedMeshRenderer& renderer, const AABB& box)
{
    if (renderer.m_ManagerHandle < 0)
        return;
    if (PreparedRendererInfo* info = m_PreparedInfos[size_t(renderer.m_ManagerHandle)])
        info->localAABB = box;
}

// Loaded data may have replaced the bones, the mesh or the flags, so the block goes and both sets
// are worked out again from the renderer's current state.
void SkinnedMeshRendererManager::HandleAwakeFromLoad(SkinnedMeshRenderer& renderer)
{
    if (renderer.m_ManagerHandle < 0)
        return;
    HandlePreparationBreakingChange(renderer);
    m_OffscreenUpdateRenderers.Set(renderer.m_ManagerHandle, renderer.GetUpdateWhenOffscreen());
    RecalcUpdateOncePerFrame(renderer);
}

// The bit and the removal belong together: CalculateTransformInfo_Prepared dereferences the block
// without a null test and relies on this bit to keep unprepared renderers away. Until the next
// successful preparation the renderer takes the slow path through UpdateTransformInfo.
void SkinnedMeshRendererManager::HandlePreparationBreakingChange(SkinnedMeshRenderer& renderer)
{
    if (renderer.m_ManagerHandle < 0)
        return;
    m_NeedsPreparation.Set(renderer.m_ManagerHandle, true);
    RemovePreparedInfo(renderer.m_ManagerHandle);
}

// The dispatch jobs find a renderer by its own transform. One with a root bone is placed by
// another transform, so it is evaluated every frame, as are visible renderers and those updated
// offscreen. This has to run again whenever one of the three conditions changes.
void SkinnedMeshRendererManager::RecalcUpdateOncePerFrame(SkinnedMeshRenderer& renderer)
{
    const int handle = renderer.m_ManagerHandle;
    if (handle < 0)
        return;
    m_UpdateEveryFrame.Set(handle, !renderer.GetRootBone().IsNull() || m_VisibleRenderers.Get(handle) ||
                                       m_OffscreenUpdateRenderers.Get(handle));
}

// Mixes the id's bits with wrapping unsigned arithmetic and keeps the low ten, a bucket from 0 to
// 1023. Different ids can share a bucket, so whoever walks a chain also compares the ids.
uint32_t SkinnedMeshRendererManager::RootBucket(int32_t instanceID)
{
    uint32_t a = uint32_t(instanceID);
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a & 1023u;
}

// A renderer whose preparation fails keeps its bit and is tried again at the next update, using
// the slow path meanwhile.
void SkinnedMeshRendererManager::TryPrepareRenderers()
{
    if (m_NeedsPreparation.Count() == 0)
        return;
    for (int handle = 0; handle < m_HandleCount; handle++)
        if (m_NeedsPreparation.Get(handle) && m_Renderers[size_t(handle)] != nullptr)
            TryPrepareSingleRenderer(handle);
}

bool SkinnedMeshRendererManager::TryPrepareSingleRenderer(int handle)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[size_t(handle)];
    // The block would copy the local box, so nothing is prepared while that box is marked dirty.
    if (renderer.GetDirtyAABB())
        return false;
    // No bone transforms but at least one bind pose means that the poses come from an animator.
    if (renderer.GetBones().empty() && renderer.GetBindposeCount() >= 1)
        return TryPrepareOptimizedRenderer(handle);
    return TryPrepareStandardRenderer(handle);
}

// The arrays lie in the same block as the record and need no release of their own. The block came
// from operator new with 16-byte alignment, so it has to go back through the matching aligned
// delete.
void SkinnedMeshRendererManager::FreePreparedInfo(PreparedRendererInfo* info)
{
    if (info == nullptr)
        return;
    info->~PreparedRendererInfo();
    ::operator delete(static_cast<void*>(info), std::align_val_t(16));
}

// Builds the block for a renderer with bone transforms, or with no bones at all. Every check that
// can fail comes before the allocation, so a false return leaves nothing to free and the
// needs-preparation bit still set.
bool SkinnedMeshRendererManager::TryPrepareStandardRenderer(int handle)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[size_t(handle)];
    TransformHierarchy* hierarchy = renderer.GetTransform().GetTransformAccess().hierarchy;
    Transform* root = &renderer.GetActualRootBone();
    // The block stores slot numbers of a single hierarchy, so the root bone and all bones must
    // live in the renderer's own. Otherwise the renderer stays on the slow path.
    if (root->GetTransformAccess().hierarchy != hierarchy)
        return false;
    const int boneCount = int(renderer.GetBones().size());
    std::vector<int> boneIndex(size_t(boneCount), -1);
    for (int j = 0; j < boneCount; j++)
    {
        Transform* bone = renderer.GetBones()[size_t(j)];
        if (bone == nullptr)
            continue;
        if (bone->GetTransformAccess().hierarchy != hierarchy)
            return false;
        boneIndex[size_t(j)] = int(bone->GetTransformAccess().index);
        // root climbs until it is an ancestor of this bone too, and ends as the common ancestor of
        // the root bone and all bones. If the root bone is Hips and one bone hangs beside it under
        // Armature, root moves up to Armature.
        while (root != nullptr && !IsChildOrSameTransform(*bone, *root))
            root = root->GetParent();
        if (root == nullptr)
            return false;
    }
    // Compact list: every bone and its ancestors to the top, parents first.
    std::vector<int> entryOf(hierarchy->capacity, 0);
    std::vector<uint8_t> marked(hierarchy->capacity, 0);
    // Entry 0 is a placeholder for the identity matrix. Real entries start at 1, so index 0 can
    // stand for "no parent" and "no bone".
    std::vector<int> entries(1, 0);
    std::vector<int> walk;
    for (int j = 0; j < boneCount; j++)
    {
        int index = boneIndex[size_t(j)];
        walk.clear();
        // Climbs until the top or an ancestor already listed, then appends the path in reverse, so
        // a parent comes before its children. With a chain 0-1-2 and slot 3 under slot 1, bone 2
        // adds 0, 1, 2 as entries 1 to 3; bone 3 then adds only itself as entry 4, whose parent is
        // entry 2.
        while (index != -1 && !marked[size_t(index)])
        {
            marked[size_t(index)] = 1;
            walk.push_back(index);
            index = hierarchy->parentIndices[index];
        }
        for (auto it = walk.rbegin(); it != walk.rend(); ++it)
        {
            entryOf[size_t(*it)] = int(entries.size());
            entries.push_back(*it);
        }
    }
    Mesh* mesh = renderer.GetCachedMesh();
    // A mesh without skin weights is not moved by bones. Without a mesh, bone skinning is assumed.
    const bool bonesSkinned = mesh == nullptr || mesh->GetSharedMeshData().m_SkinningData.m_Skin.size() != 0;
    int boxCapacity = 0;
    if (renderer.GetUpdateWhenOffscreen() && bonesSkinned)
    {
        // Bounds from bones need one box per bone and bone indices within the bone list. If they
        // do not match, preparation fails rather than indexing past the arrays.
        if (mesh == nullptr || !mesh->VerifyBoneIndices(unsigned(boneCount)) ||
            int(mesh->GetCachedBonesBounds().size()) != boneCount)
            return false;
        boxCapacity = boneCount;
    }
    const size_t matrixCount = entries.size();
    // Two integers per entry, then one per bone and one per box. With 5 entries, 3 bones and 3
    // boxes that is 16: the parents start at 0, the hierarchy slots at 5, the bone entries at 10
    // and the box entries at 13.
    const size_t intCount = matrixCount * 2 + size_t(boneCount) + size_t(boxCapacity);
    const size_t size = sizeof(PreparedRendererInfo) + sizeof(AABB) * size_t(boxCapacity) + sizeof(int32_t) * intCount;
    void* block = ::operator new(size, std::align_val_t(16));
    PreparedRendererInfo* info = new (block) PreparedRendererInfo();
    AABB* boxes = reinterpret_cast<AABB*>(info + 1);
    int32_t* ints = reinterpret_cast<int32_t*>(boxes + boxCapacity);
    info->boneBounds = boxes;
    info->parentIndices = ints;
    info->hierarchyIndices = ints + matrixCount;
    info->boneMatrixIndices = ints + matrixCount * 2;
    info->boneBoundsMatrixIndices = info->boneMatrixIndices + boneCount;

    info->worldMatrixWithoutScale = bonesSkinned ? 1 : 0;
    info->multipleBonesPerVertex = renderer.GetBonesPerVertexCount() != 1 ? 1 : 0;
    info->boundsFromBones = renderer.GetUpdateWhenOffscreen() && bonesSkinned ? 1 : 0;
    info->hierarchy = hierarchy;
    info->rendererTransformIndex = renderer.GetTransform().GetTransformAccess().index;
    // The root bone itself, not the climbed root: matrix and bounds are relative to this one,
    // while the climbed root only decides which hierarchy changes invalidate the block.
    info->rootBoneIndex = renderer.GetActualRootBone().GetTransformAccess().index;
    info->localAABB = renderer.GetLocalAABBField();
    info->rootInstanceID = root->GetGameObjectPtr() != nullptr ? root->GetGameObject().GetInstanceID() : 0;
    info->matrixCount = uint32_t(matrixCount);
    info->boneCount = uint32_t(boneCount);
    info->parentIndices[0] = info->hierarchyIndices[0] = 0;
    for (size_t k = 1; k < matrixCount; k++)
    {
        info->hierarchyIndices[k] = entries[k];
        // The walks went up to the top, so a parent other than -1 has an entry of its own. Top
        // transforms get parent 0, the identity.
        const int parent = hierarchy->parentIndices[entries[k]];
        info->parentIndices[k] = parent == -1 ? 0 : entryOf[size_t(parent)];
    }
    for (int j = 0; j < boneCount; j++)
    {
        // An empty bone slot points at the identity entry. hasAnyBone records whether at least one
        // bone exists, which CalculateAnimatedPoses returns as its result.
        info->boneMatrixIndices[j] = boneIndex[size_t(j)] == -1 ? 0 : entryOf[size_t(boneIndex[size_t(j)])];
        if (boneIndex[size_t(j)] != -1)
            info->hasAnyBone = 1;
    }
    // Boxes are packed without the empty ones, each with the matrix entry it belongs to. With four
    // bones of which the third has no box, the count is 3 and the entries are those of bones 0, 1
    // and 3.
    if (info->boundsFromBones)
    {
        const std::vector<MinMaxAABB>& bounds = mesh->GetCachedBonesBounds();
        for (int k = 0; k < boneCount; k++)
        {
            if (IsEmptyBoneBox(bounds[size_t(k)]))
                continue;
            info->boneBoundsMatrixIndices[info->boneBoundsCount] = info->boneMatrixIndices[k];
            info->boneBounds[info->boneBoundsCount] = AABB(bounds[size_t(k)]);
            info->boneBoundsCount++;
        }
    }
    AddPreparedInfo(handle, info);
    m_NeedsPreparation.Set(handle, false);
    return true;
}

// Builds the block for a renderer posed by an animator. It keeps no bone entries, only a request
// for the skeleton's matrices and, if the bounds come from bones, the boxes. As in the standard
// case, all failures come before the allocation.
bool SkinnedMeshRendererManager::TryPrepareOptimizedRenderer(int handle)
{
    SkinnedMeshRenderer& renderer = *m_Renderers[size_t(handle)];
    const int poseCount = renderer.GetBindposeCount();
    CalculateSkinMatricesTask task;
    // Asks for raw poses without shared mesh data, and for a request that does not free itself:
    // the copy placed in the block is run again at each evaluation.
    if (!renderer.PrepareSkinMatricesTask(task, poseCount, false, true, false))
        return false;
    TransformHierarchy* hierarchy = renderer.GetTransform().GetTransformAccess().hierarchy;
    // The animator's transform is the root whose changes invalidate this block, and it too must
    // share the renderer's hierarchy.
    Transform* root = task.animator->QueryComponent<Transform>();
    if (root == nullptr || root->GetTransformAccess().hierarchy != hierarchy)
        return false;
    Mesh* mesh = renderer.GetCachedMesh();
    const bool bonesSkinned = mesh == nullptr || mesh->GetSharedMeshData().m_SkinningData.m_Skin.size() != 0;
    int boxCapacity = 0;
    if (renderer.GetUpdateWhenOffscreen() && bonesSkinned)
    {
        if (mesh == nullptr || !mesh->VerifyBoneIndices(unsigned(poseCount)) ||
            int(mesh->GetCachedBonesBounds().size()) != poseCount)
            return false;
        boxCapacity = poseCount;
    }
    // The extra alignof bytes leave room to round the request's address up, wherever the index
    // array ends.
    const size_t size = sizeof(PreparedRendererInfo) + sizeof(AABB) * size_t(boxCapacity) +
                        sizeof(int32_t) * size_t(boxCapacity) + alignof(CalculateSkinMatricesTask) +
                        sizeof(CalculateSkinMatricesTask);
    void* block = ::operator new(size, std::align_val_t(16));
    PreparedRendererInfo* info = new (block) PreparedRendererInfo();
    info->boneBounds = reinterpret_cast<AABB*>(info + 1);
    info->boneBoundsMatrixIndices = reinterpret_cast<int32_t*>(info->boneBounds + boxCapacity);
    void* taskMemory = info->boneBoundsMatrixIndices + boxCapacity;
    // Rounds up to the next multiple of the alignment, a power of two. With alignment 8, address
    // 0x1004 becomes 0x100B and, with its low bits cleared, 0x1008.
    taskMemory =
        reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(taskMemory) + alignof(CalculateSkinMatricesTask) - 1) &
                                ~uintptr_t(alignof(CalculateSkinMatricesTask) - 1));
    info->skinMatricesTask = new (taskMemory) CalculateSkinMatricesTask(task);
    // Kept beside the request so that a destroyed animator can be noticed without touching its
    // pointer.
    info->animatorInstanceID = task.animator->GetInstanceID();
    info->optimized = 1;
    info->worldMatrixWithoutScale = bonesSkinned ? 1 : 0;
    info->multipleBonesPerVertex = renderer.GetBonesPerVertexCount() != 1 ? 1 : 0;
    info->boundsFromBones = boxCapacity != 0 ? 1 : 0;
    info->hierarchy = hierarchy;
    info->rendererTransformIndex = renderer.GetTransform().GetTransformAccess().index;
    info->rootBoneIndex = renderer.GetActualRootBone().GetTransformAccess().index;
    info->localAABB = renderer.GetLocalAABBField();
    info->rootInstanceID = root->GetGameObjectPtr() != nullptr ? root->GetGameObject().GetInstanceID() : 0;
    // One slot more than there are poses, because slot 0 holds the identity. Without bone bounds
    // no matrices are evaluated, so none are counted.
    info->matrixCount = info->boundsFromBones ? uint32_t(poseCount + 1) : 0u;
    if (info->boundsFromBones)
    {
        const std::vector<MinMaxAABB>& bounds = mesh->GetCachedBonesBounds();
        for (int k = 0; k < poseCount; k++)
        {
            if (IsEmptyBoneBox(bounds[size_t(k)]))
                continue;
            // The animator writes pose k into slot k + 1.
            info->boneBoundsMatrixIndices[info->boneBoundsCount] = k + 1;
            info->boneBounds[info->boneBoundsCount] = AABB(bounds[size_t(k)]);
            info->boneBoundsCount++;
        }
    }
    AddPreparedInfo(handle, info);
    m_NeedsPreparation.Set(handle, false);
    return true;
}

// A request holds a pointer to its animator, so it must not run once that animator is gone. Both
// prepare callbacks call this before the block can be evaluated, and the count skips the scan when
// no animator-driven block exists.
void SkinnedMeshRendererManager::DropPreparationsOfDestroyedAnimators()
{
    if (m_OptimizedCount == 0)
        return;
    for (int handle = 0; handle < m_HandleCount; handle++)
    {
        const PreparedRendererInfo* info = m_PreparedInfos[size_t(handle)];
        if (info != nullptr && info->optimized && Object::IDToPointer(info->animatorInstanceID) == nullptr &&
            m_Renderers[size_t(handle)] != nullptr)
            HandlePreparationBreakingChange(*m_Renderers[size_t(handle)]);
    }
}

// Called before a handle is linked and after one is unlinked, so the handle in question is not
// counted and the answer concerns the other renderers alone.
bool SkinnedMeshRendererManager::RootSharedInChain(uint32_t bucket, int32_t rootID) const
{
    for (int h = m_RootHashBuckets[bucket]; h != -1; h = m_RootHashNext[size_t(h)])
        if (m_PreparedInfos[size_t(h)] != nullptr && m_PreparedInfos[size_t(h)]->rootInstanceID == rootID)
            return true;
    return false;
}

// Does nothing when the root no longer resolves, which also covers id 0 for a root without a game
// object.
void SkinnedMeshRendererManager::SetRootInterest(int32_t rootID, bool interested)
{
    Transform* root = TransformOfInstance(rootID);
    if (root != nullptr && gTransformHierarchyChangeDispatch != nullptr)
        gTransformHierarchyChangeDispatch->SetSystemInterested(root->GetTransformAccess(),
                                                               kHierarchySystemInvalidationRoot, interested);
}

void SkinnedMeshRendererManager::SetRendererInterest(int handle, bool interested) const
{
    // The renderer's transform where it is now: a re-parenting notification comes after its
    // data moved, so the prepared slot may be stale.
    SkinnedMeshRenderer* renderer = m_Renderers[size_t(handle)];
    if (renderer == nullptr || gTransformHierarchyChangeDispatch == nullptr)
        return;
    const TransformAccess access = renderer->GetTransform().GetTransformAccess();
    if (!access.IsNull())
        gTransformHierarchyChangeDispatch->SetSystemInterested(access, kHierarchySystemInvalidationRenderer,
                                                               interested);
}

// Interest in a root is a single flag shared by all renderers beneath it, so only the first one
// sets it. With two renderers under one root, removing the first leaves the flag alone and
// removing the second clears it.
void SkinnedMeshRendererManager::AddPreparedInfo(int handle, PreparedRendererInfo* info)
{
    m_PreparedInfos[size_t(handle)] = info;
    m_OptimizedCount += info->optimized;
    const uint32_t bucket = RootBucket(info->rootInstanceID);
    if (!RootSharedInChain(bucket, info->rootInstanceID))
        SetRootInterest(info->rootInstanceID, true);
    SetRendererInterest(handle, true);
    // Links the handle in at the head of its bucket's chain. This comes after the sharing test
    // above, which would otherwise find the handle itself.
    m_RootHashNext[size_t(handle)] = m_RootHashBuckets[bucket];
    m_RootHashBuckets[bucket] = handle;
}

// Undoes AddPreparedInfo and does nothing for a renderer without a block. It does not set the
// needs-preparation bit; a caller that keeps the renderer has to do so.
void SkinnedMeshRendererManager::RemovePreparedInfo(int handle)
{
    PreparedRendererInfo* info = m_PreparedInfos[size_t(handle)];
    if (info == nullptr)
        return;
    const uint32_t bucket = RootBucket(info->rootInstanceID);
    // link points at the bucket's head or at the previous handle's next field, so the first
    // element and a later one are unlinked by the same assignment.
    for (int* link = &m_RootHashBuckets[bucket]; *link != -1; link = &m_RootHashNext[size_t(*link)])
        if (*link == handle)
        {
            *link = m_RootHashNext[size_t(handle)];
            break;
        }
    m_RootHashNext[size_t(handle)] = -1;
    m_PreparedInfos[size_t(handle)] = nullptr;
    m_OptimizedCount -= info->optimized;
    // The handle is already out of the chain, so this looks for other users of the root. info is
    // still needed for its id and is freed last.
    if (!RootSharedInChain(bucket, info->rootInstanceID))
        SetRootInterest(info->rootInstanceID, false);
    SetRendererInterest(handle, false);
    FreePreparedInfo(info);
}

// Drops all blocks under one root in a single walk of its chain, leaving the renderers marked for
// a new preparation. Renderers with other roots in the same bucket are stepped over.
void SkinnedMeshRendererManager::InvalidatePreparations(GameObject& root)
{
    const int32_t id = root.GetInstanceID();
    int* link = &m_RootHashBuckets[RootBucket(id)];
    while (*link != -1)
    {
        // After a removal link stays put, because the field it points at already names the next
        // handle. It moves on only past a handle that is kept.
        const int handle = *link;
        PreparedRendererInfo* info = m_PreparedInfos[size_t(handle)];
        if (info == nullptr || info->rootInstanceID != id)
        {
            link = &m_RootHashNext[size_t(handle)];
            continue;
        }
        *link = m_RootHashNext[size_t(handle)];
        m_RootHashNext[size_t(handle)] = -1;
        m_NeedsPreparation.Set(handle, true);
        SetRendererInterest(handle, false);
        m_PreparedInfos[size_t(handle)] = nullptr;
        m_OptimizedCount -= info->optimized;
        FreePreparedInfo(info);
    }
    // No block uses this root any more, so its interest is withdrawn once here rather than for
    // each renderer. The next AddPreparedInfo under it sets the flag again.
    if (Transform* transform = root.QueryTransform(); transform != nullptr && gTransformHierarchyChangeDispatch)
        gTransformHierarchyChangeDispatch->SetSystemInterested(transform->GetTransformAccess(),
                                                               kHierarchySystemInvalidationRoot, false);
}

void SkinnedMeshRendererManager::HandleInvalidationRendererChanges(const TransformAccess* accesses, uint32_t count)
{
    if (s_Instance == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++)
        if (SkinnedMeshRenderer* renderer = RendererOf(accesses[i].hierarchy, accesses[i].index))
            s_Instance->HandlePreparationBreakingChange(*renderer);
}

// The slots reported here are roots, so one entry can invalidate many renderers, unlike the
// renderer callback above, where each entry concerns one.
void SkinnedMeshRendererManager::HandleInvalidationRootHierarchyChanges(const TransformAccess* accesses, uint32_t count)
{
    if (s_Instance == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++)
    {
        Transform* transform = accesses[i].hierarchy->mainThreadOnlyTransformPointers[accesses[i].index];
        if (transform != nullptr && transform->GetGameObjectPtr() != nullptr)
            s_Instance->InvalidatePreparations(transform->GetGameObject());
    }
}

// Marks the renderers to be evaluated this frame even if their own transforms did not move. The
// marks add to those already waiting and stay until FinalizeUpdate consumes them.
void SkinnedMeshRendererManager::OncePerFrameUpdate(RendererScene&, int)
{
    SkinnedMeshRendererManager* self = s_Instance;
    if (self == nullptr || self->m_UpdateEveryFrame.Count() == 0)
        return;
    // A word at a time: both sets hold no bits past the handle count.
    self->m_DirtyThisFrame.SetAllOf(self->m_UpdateEveryFrame);
}

namespace skinned_manager_detail
{
// One block: the record, then (when tracking) the 16 bit sets, each on its own cache lines,
// then the unprepared list on a line of its own.
SkinBoundsJobData* MakeJobData(RendererScene& scene, uint32_t capacity, bool track, uint32_t rendererCount,
                               MemLabelId label)
{
    // Each job's set is one flag word plus a bit per renderer, rounded up to whole cache lines so
    // that jobs do not write to each other's lines. With 100 renderers it needs 4 + 1 words, and
    // 64-byte lines make the stride 16; with 600 it needs 19 + 1, and the stride is 32.
    const size_t words = rendererCount / 32 + 1;
    const size_t lineWords = BatchAllocator::kCacheLineSize / sizeof(uint32_t);
    const size_t stride = (words + 1 + lineWords - 1) / lineWords * lineWords;
    const uint32_t unpreparedCapacity = capacity == 0 ? 1 : capacity;
    SkinBoundsJobData* data = nullptr;
    uint32_t* sets = nullptr;
    SkinnedMeshRenderer** unprepared = nullptr;
    BatchAllocator batch;
    batch.Allocate(data);
    if (track)
    {
        batch.PadToCacheLine();
        batch.Allocate(sets, stride * SkinBoundsJobData::kMaxJobs, BatchAllocator::kCacheLineSize);
    }
    batch.PadToCacheLine();
    batch.Allocate(unprepared, unpreparedCapacity, BatchAllocator::kCacheLineSize);
    // The calls above only lay out the block. The three pointers can be used from here on, and the
    // one allocation is released as a whole in FinalizeUpdate.
    batch.Commit(label);
    new (data) SkinBoundsJobData();
    data->Initialize(scene);
    data->trackUpdates = track ? 1 : 0;
    data->rendererCount = rendererCount;
    data->unpreparedCount.store(0, std::memory_order_relaxed); // relaxed: the jobs start after the kick
    data->unpreparedCapacity = unpreparedCapacity;
    data->unpreparedRenderers = unprepared;
    // Only the flag word is cleared here. A job clears the rest of its set when it first runs, so
    // unused sets cost nothing and are recognised by their zero flag.
    for (int j = 0; j < SkinBoundsJobData::kMaxJobs; j++)
    {
        data->updatedByJob[j] = track ? sets + stride * size_t(j) : nullptr;
        if (track)
            data->updatedByJob[j][0] = 0;
    }
    return data;
}
} // namespace skinned_manager_detail

BoundsJobData* SkinnedMeshRendererManager::PrepareDispatchUpdate(RendererScene& scene, MemLabelId label)
{
    SkinnedMeshRendererManager& self = *s_Instance;
    // Broken blocks go first, so that their renderers can be prepared anew by the very next call.
    self.DropPreparationsOfDestroyedAnimators();
    self.TryPrepareRenderers();
    // Renderers that stay unprepared plus the ones a preparation breaks in between.
    return MakeJobData(scene, uint32_t(self.m_NeedsPreparation.Count()), self.m_DirtyThisFrame.Count() != 0,
                       uint32_t(self.m_HandleCount), label);
}

// Serves one renderer: room for a single unprepared entry and no tracking, so the marks for this
// frame remain for the next full update.
BoundsJobData* SkinnedMeshRendererManager::PrepareSingleRendererUpdate(RendererScene& scene, BaseRenderer& base,
                                                                       MemLabelId label)
{
    SkinnedMeshRendererManager& self = *s_Instance;
    SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(base);
    self.DropPreparationsOfDestroyedAnimators();
    if (renderer.m_ManagerHandle >= 0 && self.m_NeedsPreparation.Get(renderer.m_ManagerHandle))
        self.TryPrepareSingleRenderer(renderer.m_ManagerHandle);
    return MakeJobData(scene, 1, false, uint32_t(self.m_HandleCount), label);
}

// Job body for a batch of changed transforms. It evaluates prepared renderers on the spot and
// passes the others on to FinalizeUpdate, since their slow path reads Transform components.
void SkinnedMeshRendererManager::DispatchUpdate(void* userData, unsigned jobIndex,
                                                const TransformAccessReadOnly* transforms, const uint64_t*,
                                                unsigned count)
{
    SkinBoundsJobData& data = *static_cast<SkinBoundsJobData*>(userData);
    const SkinnedMeshRendererManager& self = *s_Instance;
    uint32_t* bits = data.trackUpdates ? data.updatedByJob[jobIndex % SkinBoundsJobData::kMaxJobs] : nullptr;
    // The first batch under this index zeroes the set and raises the flag; later batches add to
    // it.
    if (bits != nullptr && bits[0] == 0)
    {
        bits[0] = 1;
        std::memset(bits + 1, 0, sizeof(uint32_t) * (data.rendererCount / 32 + 1));
    }
    for (unsigned i = 0; i < count; i++)
    {
        SkinnedMeshRenderer* renderer = RendererOf(transforms[i].hierarchy, transforms[i].index);
        if (renderer == nullptr)
            continue;
        const int handle = renderer->m_ManagerHandle;
        if (handle < 0 || self.m_NeedsPreparation.Get(handle))
        {
            // Each job claims its own slot with the atomic add. The counter can run past the
            // capacity, which is why the slot is tested here and FinalizeUpdate takes the smaller
            // of the two.
            const uint32_t slot = data.unpreparedCount.fetch_add(1, std::memory_order_acq_rel);
            if (slot < data.unpreparedCapacity)
                data.unpreparedRenderers[slot] = renderer;
        }
        else
        {
            TransformInfo& info = renderer->GetTransformInfo();
            // Copied first, because the evaluation overwrites the matrix that the motion vectors
            // need.
            const Matrix4x4f previous = info.worldMatrix;
            AABB scratch;
            // A renderer outside the scene has no entry in the box array, so its box goes to a
            // local that is thrown away.
            const int sceneHandle = renderer->GetSceneHandle();
            self.CalculateTransformInfo_Prepared(*renderer, info,
                                                 sceneHandle >= 0 ? data.boundingBoxes[sceneHandle] : scratch);
            UpdateMotionVectors(*renderer, info, data.frame, previous);
        }
        // Unprepared renderers are marked too, as FinalizeUpdate serves them from the list and
        // need not find them a second time. The set was sized for rendererCount handles, hence the
        // range test.
        if (bits != nullptr && handle >= 0 && uint32_t(handle) < data.rendererCount)
            bits[1 + (uint32_t(handle) >> 5)] |= 1u << (handle & 31);
    }
}

// Runs after the jobs: first the renderers they passed on, then those marked for this frame that
// no job reached. The record is destroyed and freed here, so the caller must not use it
// afterwards.
void SkinnedMeshRendererManager::FinalizeUpdate(BoundsJobData* base, MemLabelId label)
{
    SkinBoundsJobData* data = static_cast<SkinBoundsJobData*>(base);
    SkinnedMeshRendererManager& self = *s_Instance;
    // Acquire: pairs with the jobs' adds (their fences ordered the slots already).
    const uint32_t claimed = data->unpreparedCount.load(std::memory_order_acquire);
    self.UpdateUnpreparedRenderers(data->unpreparedRenderers, int(std::min(claimed, data->unpreparedCapacity)),
                                   data->boundingBoxes, data->frame);
    if (data->trackUpdates)
    {
        const size_t words = data->rendererCount / 32 + 1;
        std::vector<uint32_t>& pending = self.m_PendingWords;
        pending.assign(words, 0u);
        const uint32_t* dirty = self.m_DirtyThisFrame.Words();
        std::copy(dirty, dirty + std::min(words, self.m_DirtyThisFrame.WordCount()), pending.begin());
        self.m_DirtyThisFrame.ClearAll();
        // Takes away what the jobs have handled: with 1110 marked and 0110 done, 1000 is left.
        // Sets with a zero flag were never cleared and must not be read.
        for (const uint32_t* bits : data->updatedByJob)
            if (bits != nullptr && bits[0] != 0)
                for (size_t w = 0; w < words; w++)
                    pending[w] &= ~bits[1 + w];
        self.UpdateMatchingRenderers(pending.data(), data->boundingBoxes, data->frame);
    }
    data->~SkinBoundsJobData();
    free_alloc_internal(data, label);
}

// The slow path, one renderer after another. It keeps the old matrix for the motion vectors and
// copies the box into the scene, as the prepared path does in its jobs.
void SkinnedMeshRendererManager::UpdateUnpreparedRenderers(SkinnedMeshRenderer* const* renderers, int count,
                                                           AABB* boxes, int frame)
{
    for (int i = 0; i < count; i++)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        TransformInfo& info = renderer.GetTransformInfo();
        const Matrix4x4f previous = info.worldMatrix;
        renderer.UpdateTransformInfo();
        UpdateMotionVectors(renderer, info, frame, previous);
        if (renderer.GetSceneHandle() >= 0)
            boxes[renderer.GetSceneHandle()] = info.worldAABB;
    }
}

namespace skinned_manager_detail
{
// Renderers a job claims at once: a few microseconds of work, so that a job whose thread is
// held up (preempted, or woken late) holds back one run at most.
constexpr uint32_t kMatchingClaim = 16;

// The list is cut into one range a job. A job first works through the range its thread had
// the update before from the front (that thread's cache still holds those renderers' boxes
// and matrices), then takes runs from the back of the other ranges until all are used up.
struct alignas(BatchAllocator::kCacheLineSize) MatchingRange
{
    // The next unclaimed renderer (low half) and the end of the unclaimed ones (high half).
    std::atomic<uint64_t> unclaimed{0};
    std::atomic<bool> taken{false}; // by the job that works it from the front
};

// Shared by all jobs of one update. It lies on the stack of UpdateMatchingRenderers, which waits
// for the fences before returning.
struct MatchingJobData
{
    const SkinnedMeshRendererManager* manager;
    AABB* boxes;
    int frame;
    SkinnedMeshRenderer* const* renderers;
    MatchingRange* ranges;
    std::atomic<uintptr_t>* rangeThreads; // the thread that took each range, kept between updates
    int rangeCount;
};

// Its value is not used. Its address differs between running threads and is not null, so it
// identifies the thread, and 0 can mean a range that nobody has taken yet.
thread_local char t_MatchingThreadToken;

// Claims up to kMatchingClaim renderers of range from its front or its back: false once
// none is left. Relaxed: the claims only split the list; the job fences order the results.
bool ClaimRun(MatchingRange& range, bool fromFront, uint32_t& first, uint32_t& end)
{
    uint64_t packed = range.unclaimed.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint32_t low = uint32_t(packed), high = uint32_t(packed >> 32);
        if (low >= high)
            return false;
        // With 0 to 40 unclaimed, a claim from the front takes 0 to 16, one from the back then
        // takes 24 to 40, and the next gets the remaining 8, 16 to 24.
        const uint32_t count = std::min(kMatchingClaim, high - low);
        first = fromFront ? low : high - count;
        end = first + count;
        // Both ends sit in one 64-bit value, so a claim at the front and one at the back cannot
        // overlap. A failed exchange reloads packed and the loop starts over with the new ends.
        const uint64_t next = fromFront ? (uint64_t(high) << 32) | end : (uint64_t(first) << 32) | low;
        if (range.unclaimed.compare_exchange_weak(packed, next, std::memory_order_relaxed))
            return true;
    }
}

// Takes each renderer through the same steps as the prepared branch of DispatchUpdate. An index
// belongs to one claim only, so no two jobs write the same transform info or scene box.
void EvaluateRun(const MatchingJobData& job, uint32_t first, uint32_t end)
{
    for (uint32_t i = first; i < end; i++)
    {
        // The renderers, their preparations and hierarchies may have been last touched on
        // other threads: their loads are started a few renderers ahead, each stage reading
        // what the one before fetched.
        if (i + 3 < end)
            job.manager->PrefetchForEvaluation(*job.renderers[i + 3], 0);
        if (i + 2 < end)
            job.manager->PrefetchForEvaluation(*job.renderers[i + 2], 1);
        if (i + 1 < end)
            job.manager->PrefetchForEvaluation(*job.renderers[i + 1], 2);
        SkinnedMeshRenderer& renderer = *job.renderers[i];
        TransformInfo& info = renderer.GetTransformInfo();
        const Matrix4x4f previous = info.worldMatrix;
        AABB scratch;
        const int sceneHandle = renderer.GetSceneHandle();
        job.manager->CalculateTransformInfo_Prepared(renderer, info,
                                                     sceneHandle >= 0 ? job.boxes[sceneHandle] : scratch);
        SkinnedMeshRendererManager::UpdateMotionVectors(renderer, info, job.frame, previous);
    }
}

void UpdateMatchingRenderersJob(void* userData)
{
    const MatchingJobData& job = *static_cast<const MatchingJobData*>(userData);
    const uintptr_t self = reinterpret_cast<uintptr_t>(&t_MatchingThreadToken);
    // Relaxed: each range's thread is written by the one job that takes the range and read
    // by the next update's jobs, after the fences in between.
    int own = -1;
    // exchange returns the old flag, so of several jobs reaching for the same range exactly one
    // wins it.
    for (int r = 0; r < job.rangeCount && own < 0; r++)
        if (job.rangeThreads[r].load(std::memory_order_relaxed) == self &&
            !job.ranges[r].taken.exchange(true, std::memory_order_relaxed))
            own = r;
    // A thread new to the update takes a range nobody took before, else any left.
    for (int pass = 0; pass < 2 && own < 0; pass++)
        for (int r = 0; r < job.rangeCount && own < 0; r++)
            if ((pass == 1 || job.rangeThreads[r].load(std::memory_order_relaxed) == 0) &&
                !job.ranges[r].taken.exchange(true, std::memory_order_relaxed))
                own = r;
    uint32_t first, end;
    if (own >= 0)
    {
        job.rangeThreads[own].store(self, std::memory_order_relaxed);
        while (ClaimRun(job.ranges[own], true, first, end))
            EvaluateRun(job, first, end);
    }
    for (int k = 1; k <= job.rangeCount; k++)
    {
        // Starts with the range after its own and goes round once: with own = 1 and four ranges it
        // visits 2, 3, 0 and 1. Adding rangeCount keeps the sum from going negative when own is
        // -1.
        const int r = (own + k + job.rangeCount) % job.rangeCount;
        while (ClaimRun(job.ranges[r], false, first, end))
            EvaluateRun(job, first, end);
    }
}
} // namespace skinned_manager_detail

// Evaluates the renderers whose bits are set and returns when all are done. Prepared ones are
// spread over the workers and this thread, while unprepared ones stay on this thread because they
// read Transform components.
void SkinnedMeshRendererManager::UpdateMatchingRenderers(const uint32_t* bits, AABB* boxes, int frame)
{
    std::vector<SkinnedMeshRenderer*>& prepared = m_MatchingPrepared;
    std::vector<SkinnedMeshRenderer*>& unprepared = m_MatchingUnprepared;
    prepared.clear();
    unprepared.clear();
    // The set bits a word at a time, in handle order.
    const uint32_t* needsPreparation = m_NeedsPreparation.Words();
    for (int first = 0; first < m_HandleCount; first += 32)
    {
        uint32_t word = bits[first >> 5];
        // Cuts bits past the last handle: with 40 handles the second word keeps its low 8 bits. A
        // full word skips this, because shifting by 32 is undefined.
        if (m_HandleCount - first < 32)
            word &= (1u << (m_HandleCount - first)) - 1u;
        while (word != 0)
        {
            // Picks the lowest set bit, then clears it: 0110 gives bit 1 and leaves 0100.
            const int bit = std::countr_zero(word);
            word &= word - 1u;
            SkinnedMeshRenderer* renderer = m_Renderers[size_t(first + bit)];
            // A handle that has been freed has no renderer.
            if (renderer == nullptr)
                continue;
            ((needsPreparation[first >> 5] >> bit) & 1u ? unprepared : prepared).push_back(renderer);
        }
    }
    if (prepared.empty())
    {
        UpdateUnpreparedRenderers(unprepared.data(), int(unprepared.size()), boxes, frame);
        return;
    }
    // One range per thread that can take runs, the workers and this one (at most 16, and no
    // more than there are runs): a job beyond that would only find the list used up, yet
    // count as waiting work that wakes workers.
    const JobQueue* queue = GetJobQueue();
    const int threads = queue != nullptr ? queue->GetWorkerCount() + 1 : 1;
    const uint32_t count = uint32_t(prepared.size());
    // Rounded up, so 100 renderers make 7 runs of at most 16. With eight threads that still gives
    // only 7 ranges.
    const int runs = int((count + kMatchingClaim - 1) / kMatchingClaim);
    const int rangeCount = std::min({threads, runs, int(kMaxMatchingRanges)});
    MatchingRange ranges[kMaxMatchingRanges];
    for (int r = 0; r < rangeCount; r++)
    {
        // Each range ends where the next begins, so none is skipped or doubled: 100 renderers in 7
        // ranges give 0 to 14, 14 to 28, and finally 85 to 100. The products are formed in 64 bits
        // so they do not overflow.
        const uint64_t first = uint64_t(count) * uint64_t(r) / uint64_t(rangeCount);
        const uint64_t end = uint64_t(count) * uint64_t(r + 1) / uint64_t(rangeCount);
        ranges[r].unclaimed.store((end << 32) | first, std::memory_order_relaxed); // relaxed: before the kick
    }
    MatchingJobData job = {this, boxes, frame, prepared.data(), ranges, m_MatchingRangeThreads, rangeCount};
    // This thread runs one of the jobs itself, at once: the workers get the others.
    JobFence fences[kMaxMatchingRanges];
    if (rangeCount > 1)
    {
        // One enqueue and one wake-up for all of them.
        JobBatchDispatcher dispatcher(kNormalJobPriority, JobBatchDispatcher::kKickNever);
        // Starts at 1, because the calling thread does the work of job 0 below; fences[0] is not
        // used.
        for (int j = 1; j < rangeCount; j++)
            dispatcher.ScheduleJobDependsInternal(fences[j], UpdateMatchingRenderersJob, &job, JobFence());
        dispatcher.KickJobs();
    }
    UpdateMatchingRenderersJob(&job);
    // Done while the workers may still be busy; the two lists share no renderer, so each side
    // writes to different renderers.
    UpdateUnpreparedRenderers(unprepared.data(), int(unprepared.size()), boxes, frame);
    // The job record, ranges and fences are locals here, so every scheduled job has to finish
    // before the function returns.
    for (int j = rangeCount; j-- > 1;)
        CompleteFenceInternal(fences[j]);
}

// Stages have to be issued in order a few renderers apart: stage 1 needs the handle that stage 0
// fetched, and stage 2 reads the block that stage 1 fetched. It is meant for prepared renderers
// only, since stage 2 dereferences the block.
void SkinnedMeshRendererManager::PrefetchForEvaluation(SkinnedMeshRenderer& renderer, int stage) const
{
    if (stage == 0)
    {
        TransformInfo& info = renderer.GetTransformInfo();
        __builtin_prefetch(&renderer.m_ManagerHandle);
        __builtin_prefetch(&info, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&info) + 64, 1);
        __builtin_prefetch(reinterpret_cast<const char*>(&info) + 128, 1);
        return;
    }
    const PreparedRendererInfo* prepared = m_PreparedInfos[size_t(renderer.m_ManagerHandle)];
    if (stage == 1)
    {
        __builtin_prefetch(prepared);
        __builtin_prefetch(reinterpret_cast<const char*>(prepared) + 64);
        __builtin_prefetch(reinterpret_cast<const char*>(prepared) + 128);
        return;
    }
    const TransformHierarchy& hierarchy = *prepared->hierarchy;
    __builtin_prefetch(&hierarchy.localTransforms[prepared->rootBoneIndex]);
    __builtin_prefetch(&hierarchy.parentIndices[prepared->rootBoneIndex]);
    __builtin_prefetch(&hierarchy.transformType[prepared->rootBoneIndex]);
    // Starts the loads of the first three real entries at most; slot 0 is the identity and has no
    // transform to fetch.
    for (uint32_t k = 1; k < prepared->matrixCount && k < 4; k++)
        __builtin_prefetch(&hierarchy.localTransforms[prepared->hierarchyIndices[k]]);
}

// Records the previous matrix once per frame. If a renderer is evaluated twice in frame 10, the
// second call returns early and the matrix from before the frame stays. Otherwise the motion would
// be measured from the middle of the frame.
void SkinnedMeshRendererManager::UpdateMotionVectors(SkinnedMeshRenderer& renderer, TransformInfo& info, int frame,
                                                     const Matrix4x4f& previous)
{
    if (renderer.m_TransformUpdateFrame == frame)
        return;
    // At the first update there is no earlier matrix, so the current one is used and the renderer
    // shows no motion.
    info.prevWorldMatrix = renderer.m_TransformUpdateFrame == -1 ? info.worldMatrix : previous;
    if (renderer.GetSkinnedMotionVectors())
        renderer.SwapSkinnedBuffers();
    renderer.m_TransformUpdateFrame = frame;
}

// One forward pass is enough because parents come before their children, so out[parent] is
// finished when it is read. out needs room for matrixCount entries and at least the identity slot.
void SkinnedMeshRendererManager::ComputeCompactMatrices(const PreparedRendererInfo& info, Matrix4x4f* out) const
{
    out[0] = Matrix4x4f::identity;
    // Every entry is affine (the local position-rotation-scale matrices): the affine product
    // suffices and leaves out the bottom rows' work. The top entries' parent is the identity
    // slot: their matrix is their own.
    for (uint32_t k = 1; k < info.matrixCount; k++)
    {
        const TransformTRS& local = info.hierarchy->localTransforms[info.hierarchyIndices[k]];
        if (info.parentIndices[k] == 0)
            StoreTRS(local, out[k]);
        else
            ComposeAffineTRS(out[info.parentIndices[k]], local, out[k]);
    }
}

// Fills one renderer's matrix, flags and boxes from its block, using hierarchy data alone. It
// requires a block and writes only to the given info and box, which lets jobs run it for different
// renderers side by side.
void SkinnedMeshRendererManager::CalculateTransformInfo_Prepared(SkinnedMeshRenderer& renderer, TransformInfo& info,
                                                                 AABB& sceneBox) const
{
    const PreparedRendererInfo& prepared = *m_PreparedInfos[size_t(renderer.m_ManagerHandle)];
    const TransformAccessReadOnly root{prepared.hierarchy, prepared.rootBoneIndex};
    const uint32_t type = uint32_t(CalculateHierarchyTransformType(root));
    Vector3f t;
    Quaternionf q;
    CalculateGlobalPositionAndRotation(root, t, q);
    // The full matrix is used when the transform type is not 0 and the mesh is not skinned by
    // bones. In the other cases the world matrix holds just position and rotation, and only one
    // flag of the type is kept.
    const bool fullMatrix = type != 0 && !prepared.worldMatrixWithoutScale;
    if (fullMatrix)
    {
        info.worldMatrix = CalculateGlobalMatrix(root);
        info.transformType = type;
    }
    else
    {
        info.worldMatrix.SetTR(t, q);
        info.transformType = type & 4u;
    }
    if (prepared.multipleBonesPerVertex)
        info.transformType |= 2u;

    MinMaxAABB bones;
    // Box count 0 goes straight to the fallback, so no matrices are computed for nothing.
    if (prepared.boundsFromBones && prepared.boneBoundsCount != 0)
    {
        // Up to 31 matrices on the stack: the bounds jobs would otherwise meet in the allocator.
        // Raw storage: a matrix array would be zeroed whole for every renderer (2 KB); only
        // the slots in use are written.
        alignas(16) unsigned char stack[31 * sizeof(Matrix4x4f)];
        // Stays empty, and so allocates nothing, while the stack storage is large enough; 32
        // matrices or more go to the heap.
        std::vector<Matrix4x4f> heap(prepared.matrixCount > 31 ? prepared.matrixCount : 0);
        Matrix4x4f* matrices = prepared.matrixCount > 31 ? heap.data() : reinterpret_cast<Matrix4x4f*>(stack);
        if (prepared.optimized)
        {
            // The skeleton's world matrices from slot 1 on; slot 0 stays the identity. The
            // task is the block's own copy: only this renderer's job runs it.
            // Identities first, in case the skeleton fills fewer slots than asked.
            std::fill(matrices, matrices + prepared.matrixCount, Matrix4x4f::identity);
            SkinnedMeshRenderer::ReadySkinMatricesTask(*prepared.skinMatricesTask, matrices + 1);
            // The function exists whenever an animator-driven block does, because preparation
            // fails without it.
            gCalculateAnimatorSkinMatricesFunc(prepared.skinMatricesTask);
        }
        else
            ComputeCompactMatrices(prepared, matrices);
        EncapsulateBoneBoxes(prepared.boneBounds, prepared.boneBoundsMatrixIndices, prepared.boneBoundsCount, matrices,
                             bones);
    }
    if (bones.IsValid())
    {
        info.worldAABB = AABB(bones);
        // Bone bounds occur only where the world matrix leaves out scale, so the local box is
        // taken in the frame of t and q. It may be larger than needed: a world extent of (1, 1, 1)
        // seen from a frame turned 45 degrees about z becomes about (1.41, 1.41, 1).
        InverseRotateBox(info.worldAABB, t, q, info.localAABB);
    }
    else
    {
        // Also when every bone box was skipped: an empty box would reach culling as
        // non-finite bounds, so the local box stands in.
        const Matrix4x4f full = fullMatrix ? info.worldMatrix : CalculateGlobalMatrix(root);
        Vector3f c, e;
        TransformBox(prepared.localAABB, full, c, e);
        info.worldAABB = AABB(c, e);
        // Here the world matrix already carries everything between the local box and the world, so
        // the box is passed on as it is.
        if (fullMatrix || type == 0)
            info.localAABB = prepared.localAABB;
        else
        {
            // The world matrix lacks the scale, so it is moved into the local box:
            // inverse(position and rotation) times the full matrix. With a uniform scale of 2, a
            // local extent of 1 becomes 2, and the unscaled world matrix then leads to the right
            // world box.
            Matrix4x4f unscaled;
            unscaled.SetTR(t, q);
            Matrix4x4f inverse = unscaled;
            InvertMatrix4x4_Full(unscaled.GetPtr(), inverse.GetPtr());
            Matrix4x4f local;
            MultiplyMatrices4x4(inverse, full, local);
            TransformBox(prepared.localAABB, local, c, e);
            info.localAABB = AABB(c, e);
        }
    }
    sceneBox = info.worldAABB;
}

// Writes count world-space bone matrices from one of three sources: the animator, the Transform
// components, or the block. False means there are no usable poses, even though out may have been
// written to.
bool SkinnedMeshRendererManager::CalculateAnimatedPoses(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count) const
{
    if (renderer.GetBones().empty() && renderer.GetBindposeCount() >= 1)
    {
        // The skeleton's own pose matrices, at once; the request frees itself.
        CalculateSkinMatricesTask* task = renderer.CreateSkinMatricesTask(out, count, false, true);
        if (task == nullptr)
            return false;
        gCalculateAnimatorSkinMatricesFunc(task);
        return true;
    }
    const int handle = renderer.m_ManagerHandle;
    const PreparedRendererInfo* prepared = handle >= 0 ? m_PreparedInfos[size_t(handle)] : nullptr;
    if (prepared == nullptr)
    {
        // Too few bones for the poses asked for, or none asked for, is a failure. Null bones count
        // as identity, but at least one real bone is required.
        if (int(renderer.GetBones().size()) < count || count == 0)
            return false;
        bool any = false;
        for (int i = 0; i < count; i++)
        {
            Transform* bone = renderer.GetBones()[size_t(i)];
            out[i] = bone != nullptr ? bone->GetLocalToWorldMatrix() : Matrix4x4f::identity;
            any |= bone != nullptr;
        }
        return any;
    }
    if (int(prepared->boneCount) < count)
        return false;
    std::vector<Matrix4x4f> matrices(prepared->matrixCount);
    ComputeCompactMatrices(*prepared, matrices.data());
    // Null bones map to entry 0 and so come out as the identity, the same result as the branch
    // above gives.
    for (int i = 0; i < count; i++)
        out[i] = matrices[size_t(prepared->boneMatrixIndices[i])];
    return prepared->hasAnyBone != 0;
}

// Each result is base x pose x bind pose: a vertex goes from mesh space into the bone's space, out
// to the world, and then into the space of base. bindPoses and out both need count entries, and
// out must not be used when this returns false.
bool SkinnedMeshRendererManager::CalculateSkinningMatrices(SkinnedMeshRenderer& renderer, const Matrix4x4f& base,
                                                           const Matrix4x4f* bindPoses, Matrix4x4f* out,
                                                           int count) const
{
    if (!CalculateAnimatedPoses(renderer, out, count))
        return false;
    for (int i = 0; i < count; i++)
    {
        // out[i] is both the input and the destination, so the first product goes into a local and
        // the slot is overwritten only by the second.
        Matrix4x4f pose;
        MultiplyMatrices4x4(base, out[i], pose);
        MultiplyMatrices4x4(pose, bindPoses[i], out[i]);
    }
    return true;
}

// Gathers the renderers that are visible or updated offscreen, deforms them, and hands the list to
// the caller if out is given. The list is built in handle order.
void SkinnedMeshRendererManager::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::UpdateType type,
                                                        dynamic_array<SkinnedMeshRenderer*>* out)
{
    dynamic_array<SkinnedMeshRenderer*> list(kMemTempAlloc);
    // An upper bound: a renderer in both sets is counted twice here but listed once.
    list.reserve(size_t(m_VisibleRenderers.Count() + m_OffscreenUpdateRenderers.Count()));
    for (int handle = 0; handle < m_HandleCount; handle++)
    {
        SkinnedMeshRenderer* renderer = m_Renderers[size_t(handle)];
        if (renderer == nullptr || !(m_VisibleRenderers.Get(handle) || m_OffscreenUpdateRenderers.Get(handle)))
            continue;
        // Renderers without cloth belong to the rendering pass and those with cloth to the cloth
        // pass. As HasCloth returns false, kUpdateCloth yields an empty list.
        if (!renderer->HasCloth() == (type == SkinnedMeshRenderer::kUpdateRendering))
            list.push_back(renderer);
    }
    if (!list.empty())
        SkinnedMeshRenderer::UpdateSkinnedMeshes(type, list.data(), int(list.size()));
    if (out != nullptr)
    {
        // Replaces whatever out held, so it ends up empty when no renderer qualified.
        out->resize_buffer(list.size());
        std::copy(list.begin(), list.end(), out->begin());
    }
}
