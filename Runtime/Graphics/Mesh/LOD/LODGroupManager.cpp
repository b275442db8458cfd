/*
 * Picks, for each camera, which levels of each registered LOD group are drawn and how far a fade
 * between them has gone. AddLODGroup turns a group into a flat descriptor of switch distances and
 * fade data; CalculateLODDataArray then fills a per-camera mask and fade array with the same
 * indices. Those arrays also carry the state of animated fades from one call to the next, so they
 * must stay as long as the descriptor array, and slot 0 is reserved for "no group". Transform
 * changes reach the descriptors when UpdateLODGroupComponents runs, so it has to come before
 * selection for moved groups to count.
 */
#include "Runtime/Graphics/Mesh/LOD/LODGroupManager.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Mesh/LOD/LODGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/UniqueIDGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
UniqueIDGenerator* gLODGroupManagerIDPool = nullptr;
LODGroupManager* gLODGroupManager = nullptr;
// A handle of -1 means not registered; the users of these handles test for it before asking the
// dispatch for anything.
TransformChangeSystemHandle gPositionRotationSystem = TransformChangeSystemHandle(-1);
TransformChangeSystemHandle gScaleSystem = TransformChangeSystemHandle(-1);

UniqueIDGenerator& IDPool()
{
    // Managers made before start-up (tests) still get an index.
    if (gLODGroupManagerIDPool == nullptr)
        gLODGroupManagerIDPool = ORRERY_NEW(UniqueIDGenerator, kMemRenderer)(kMemRenderer);
    return *gLODGroupManagerIDPool;
}

bool IsAnimated(LODGroupManager::LODFadeData data)
{
    return data.bits == LODGroupManager::kLODFadeAnimated || data.bits == LODGroupManager::kLODFadeAnimatedFromFiner;
}

int BitCount(uint8_t v)
{
    return __builtin_popcount(v);
}

RegisterRuntimeInitializeAndCleanup s_LODGroupManagerRegistration(InitializeLODGroupManager, CleanupLODGroupManager);
} // namespace

// LODGroup

void LODGroup::GetLODGroupIndexAndMask(const BaseRenderer* renderer, uint32_t& outIndex, uint8_t& outMask) const
{
    // A renderer may be listed in several levels and then gets several bits: levels 0 and 1 give
    // binary 11. A mask of 0 means that it is in none.
    outMask = 0;
    for (size_t i = 0; i < levels.size() && i < size_t(LODGroupManager::kMaxLODLevels); ++i)
        if (std::find(levels[i].renderers.begin(), levels[i].renderers.end(), renderer) != levels[i].renderers.end())
            outMask |= uint8_t(1u << i);
    outIndex = index;
}

float LODGroup::GetWorldSpaceScale() const
{
    if (transform == nullptr)
        return 1.0f;
    const Vector3f s = transform->GetWorldScaleLossy();
    // Absolute values keep a mirrored object, with a negative scale, from getting a negative size.
    return std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    return transform != nullptr ? transform->TransformPoint(localReferencePoint) : localReferencePoint;
}

// CameraLODData

CameraLODData::CameraLODData(int cameraID, size_t count, uint8_t mask, float fade, MemLabelId label)
    : cameraInstanceID(cameraID), masks(label), fades(label)
{
    masks.resize_initialized(count);
    fades.resize_initialized(count);
    std::fill(masks.begin(), masks.end(), mask);
    std::fill(fades.begin(), fades.end(), fade);
}

// Hands out pointers into the arrays kept here, without a copy, and returns true when the caller
// must recompute their contents. The pointers are good until the arrays grow or this object is
// deleted.
bool CameraLODData::Extract(LODDataArray& out, double now)
{
    out.masks = masks.data();
    out.fades = fades.data();
    out.count = masks.size();
    // A repeated call within a millisecond reuses the last result, so it does not step an animated
    // fade a second time.
    if (now - lastComputation > 0.001)
    {
        lastComputation = now;
        return true;
    }
    return false;
}

void CameraLODData::Clear()
{
    // Slot 0 stays, to match the one descriptor that ClearInternalArrays keeps.
    masks.resize_initialized(1);
    fades.resize_initialized(1);
}

// LODGroupManager

LODGroupManager::LODGroupManager(MemLabelId label) : m_Descs(label), m_CameraData(label), m_Label(label)
{
    // The pool's indices are shifted down by one here and back up by one in the destructor.
    m_ManagerIndex = IDPool().CreatePureIndex() - 1;
    // The zeroed first descriptor takes index 0, which callers read as "not registered", so real
    // groups start at 1.
    LODGroupDesc zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof(zero));
    m_Descs.push_back(zero);
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODData* data : m_CameraData)
        ORRERY_DELETE(data, m_Label);
    // The pool may already be gone, since CleanupLODGroupManager deletes it while a separately
    // made manager can live on.
    if (gLODGroupManagerIDPool != nullptr)
        gLODGroupManagerIDPool->DestroyPureIndex(m_ManagerIndex + 1);
}

// Appends a descriptor for the group and returns its index, or 0 when the manager is full. The
// caller stores the index in the group; this method does not.
uint32_t LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSpaceSize,
                                      bool registerTransformInterest)
{
    if (m_Descs.size() >= kMaxLODGroups)
    {
        WarningStringObject("Reaching maximum allowed number of LODGroups. Skipping.", group.instanceID);
        return 0;
    }
    const uint32_t index = uint32_t(m_Descs.size());
    LODGroupDesc desc;
    std::memset(static_cast<void*>(&desc), 0, sizeof(desc));
    // The slot must exist before UpdateLODGroupParameters runs, as that method writes through the
    // index.
    m_Descs.push_back(desc);
    TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch;
    if (registerTransformInterest && group.transform != nullptr && dispatch != nullptr &&
        gPositionRotationSystem != TransformChangeSystemHandle(-1))
    {
        dispatch->SetSystemInterested(group.transform->GetTransformAccess(), gPositionRotationSystem, true);
        dispatch->SetSystemInterested(group.transform->GetTransformAccess(), gScaleSystem, true);
    }
    UpdateLODGroupParameters(index, group, worldReferencePoint, worldSpaceSize);
    // Existing cameras get an entry too, or CalculateLODMasks would write past the end of their
    // arrays for the new group.
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.push_back(0);
        data->fades.push_back(0.0f);
    }
    m_Descs[index].forceMask = 0;
    return index;
}

// Rebuilds a group's switch distances and fade data from its levels. Distances are scaled by world
// size, so this must run again when the size changes; a plain move needs just a new reference
// point. The force mask is left as it is.
void LODGroupManager::UpdateLODGroupParameters(unsigned index, LODGroup& group, const Vector3f& worldReferencePoint,
                                               float worldSpaceSize)
{
    LODGroupDesc& desc = m_Descs[index];
    const uint32_t n = uint32_t(std::min<size_t>(group.levels.size(), kMaxLODLevels));
    desc.worldReferencePoint = worldReferencePoint;
    desc.worldSpaceSize = worldSpaceSize;
    desc.lodGroup = &group;
    desc.lodCount = n;
    // Zero is stored first so that a group without levels is culled at any distance.
    desc.maxDistance = 0.0f;
    if (n == 0)
        return;
    const std::vector<BaseRenderer*>& last = group.levels[n - 1].renderers;
    const bool billboard = last.size() == 1 && last[0] != nullptr && last[0]->GetRendererType() == kRendererBillboard;
    // In SpeedTree mode the levels before this index report progress and the ones from it on
    // cross-fade. With four levels it is 3, or 2 when the last level is a single billboard, so
    // that the mesh level before the billboard fades into it. Other modes start at 0.
    const uint32_t firstFading =
        group.fadeMode == kLODFadeModeSpeedTree ? (billboard ? std::max(n, 2u) - 2 : n - 1) : 0;
    float maxDistance = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        const LOD& level = group.levels[i];
        // The distance at which the level's height on screen falls to its limit: size 1 and limit
        // 0.1 give 10. CalculateLODMasks scales camera distances to the same unit.
        desc.distances[i] = worldSpaceSize / level.screenRelativeHeight;
        maxDistance = std::max(maxDistance, desc.distances[i]);
        desc.fadeData[i].width = kLODFadeDisabled;
        // Without a size the distances are about zero, and there is no range to fade over.
        if (std::fabs(worldSpaceSize) <= 1e-6f)
            continue;
        if (i < firstFading && group.fadeMode == kLODFadeModeSpeedTree)
            desc.fadeData[i].bits = kLODFadeProgress;
        if (i >= firstFading && group.fadeMode != kLODFadeModeNone)
        {
            // Levels past the first fading one may also be entered from their finer neighbour,
            // which needs its own marker.
            if (group.animateCrossFading)
                desc.fadeData[i].bits = i > firstFading ? kLODFadeAnimatedFromFiner : kLODFadeAnimated;
            // Level 7 uses the top bit of the 8-bit mask, so no bit is left to stand for culled.
            // The distance is already recorded, so leaving the loop still gives a correct maximum.
            if (i == 7)
            {
                if (!level.renderers.empty())
                    WarningStringObject(Format("Cross-fading from LOD%d to Culled is disabled.", 7).c_str(),
                                        group.instanceID);
                break;
            }
            if (!group.animateCrossFading && level.fadeTransitionWidth > 1e-5f)
            {
                const float p = i == 0 ? 1.0f : group.levels[i - 1].screenRelativeHeight;
                const float h = level.screenRelativeHeight;
                // The fade starts partway up the band between this level's limit and the previous
                // one. With size 1, limits 0.5 and 0.1 and a width of 0.1, it starts at height
                // 0.14, distance 7.14, so the stored width is 10 - 7.14 = 2.86.
                const float start = h + level.fadeTransitionWidth * (p - h);
                desc.fadeData[i].width = std::max(0.0f, desc.distances[i] - worldSpaceSize / start);
            }
        }
    }
    desc.maxDistance = maxDistance;
}

// Moves an animated fade one step towards the level `bit`, reading the current state from the
// mask: one neighbour bit starts a fade, a pair of bits continues it. Returns false when the mask
// is neither, and the caller then snaps to the level. In a pair, the fade value is the share of
// the finer level, whichever way the fade runs.
bool LODGroupManager::CalculateAnimatedCrossFade(LODFadeData data, uint8_t bit, float fadeStep, uint8_t& mask,
                                                 float& fade)
{
    if (!(fadeStep > 0.0f))
        return false;
    if (data.bits & 2u)
    {
        // Arriving from the finer level, the share starts at 1 and falls. With a step of 0.25 the
        // call that starts the fade is followed by four more until the mask is the target alone.
        const uint8_t finer = uint8_t(bit >> 1);
        if (mask == finer)
        {
            mask = uint8_t(finer | bit);
            fade = 1.0f;
            return true;
        }
        if (mask == uint8_t(finer | bit))
        {
            fade -= fadeStep;
            if (fade <= 0.0f)
            {
                mask = bit;
                fade = 0.0f;
            }
            return true;
        }
    }
    // The last possible level has no coarser neighbour to come from.
    if (bit == 0x80)
        return false;
    // Arriving from the coarser level, the target is the finer of the pair, so its share rises
    // from 0 to 1.
    const uint8_t coarser = uint8_t(bit << 1);
    if (mask == coarser)
    {
        mask = uint8_t(bit | coarser);
        fade = 0.0f;
        return true;
    }
    if (mask == uint8_t(bit | coarser))
    {
        fade += fadeStep;
        if (fade >= 1.0f)
        {
            mask = bit;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

// Works out one group's mask and fade for a scaled distance. On entry `mask` and `fade` must hold
// the previous result for the same camera, because animated fades continue from it.
void LODGroupManager::CalculateLODMask(const LODGroupDesc& desc, float distance, unsigned startLevel, uint8_t startBit,
                                       float fadeStep, uint8_t& mask, float& fade, bool&)
{
    if (desc.forceMask != 0)
    {
        mask = desc.forceMask;
        fade = 0.0f;
        return;
    }
    const uint32_t n = desc.lodCount;
    // Too far away, or with no level left at or below the allowed detail, the group is culled. The
    // negated comparison also culls when the distance is not a number.
    if (n <= startLevel || !(desc.maxDistance > distance))
    {
        // An animated last level fades out towards a bit just past the real levels, which no
        // renderer carries. With two levels the mask goes from binary 010 to 110 and then 100.
        // Keeping 100 instead of 0 lets CalculateAnimatedCrossFade see a coarser neighbour when
        // the group returns and fade it in. Eight levels leave no room for that bit.
        if (n != 0 && n <= 7 && IsAnimated(desc.fadeData[n - 1]))
        {
            const uint8_t culled = uint8_t(1u << n), lastBit = uint8_t(culled >> 1);
            if (!(fadeStep > 0.0f))
            {
                mask = culled;
                fade = 0.0f;
            }
            else if (mask == lastBit)
            {
                mask = uint8_t(lastBit | culled);
                fade = 1.0f;
            }
            else if (mask == uint8_t(lastBit | culled))
            {
                fade -= fadeStep;
                if (fade <= 0.0f)
                {
                    mask = culled;
                    fade = 0.0f;
                }
            }
            else
            {
                // Coming from some other level there is no pair to fade, so the group is culled at
                // once.
                mask = culled;
                fade = 0.0f;
            }
        }
        else
        {
            mask = 0;
            fade = 0.0f;
        }
        return;
    }
    uint32_t i = startLevel;
    uint32_t bit = startBit;
    // Finds the first allowed level whose switch distance lies beyond the group; index and bit
    // advance together.
    while (i < n && !(desc.distances[i] > distance))
    {
        ++i;
        bit <<= 1;
    }
    // Reachable when the largest distance belongs to a level that is skipped by the start level.
    if (i >= n)
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    const uint8_t b = uint8_t(bit);
    const LODFadeData data = desc.fadeData[i];
    if (data.bits == kLODFadeProgress)
    {
        // Progress runs from 0 at the previous switch distance to 1 at this one: between 2 and 10,
        // a distance of 4 gives 0.25. Level 0 has no previous one and uses the world size, the
        // distance for full screen height.
        const float q = i == 0 ? desc.worldSpaceSize : desc.distances[i - 1];
        mask = b;
        fade = (distance - q) / (desc.distances[i] - q);
    }
    else if (IsAnimated(data))
    {
        if (!CalculateAnimatedCrossFade(data, b, fadeStep, mask, fade))
        {
            mask = b;
            fade = 0.0f;
        }
    }
    else if ((data.bits & 0x80000000u) == 0 && data.width > 0.0f)
    {
        // Within the last stretch before the switch both levels are drawn. With a switch at 10 and
        // a width of 2.5, a distance of 9 leaves 1, so the fade is 0.4 for the finer level.
        const float left = desc.distances[i] - distance;
        if (left < data.width)
        {
            mask = uint8_t(b | (b << 1));
            fade = left / data.width;
        }
        else
        {
            mask = b;
            fade = 0.0f;
        }
    }
    else
    {
        mask = b;
        fade = 0.0f;
    }
}

void LODGroupManager::CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks,
                                        float* fades) const
{
    // Brings the camera distance to the unit of the stored switch distances. A field of view in
    // degrees times pi / 360 is half the angle in radians; 60 degrees and a bias of 1 give a
    // factor of 1.155, so a switch distance of 2 is reached 1.73 units away. An orthographic view
    // has one value for all groups.
    const float k = parameters.isOrthographic
                        ? 2.0f * parameters.orthoSize / m_LODBias
                        : 2.0f * std::tan(parameters.fieldOfView * float(M_PI) / 360.0f) / m_LODBias;
    fades[0] = 0.0f;
    const unsigned start = m_MaximumLODLevel;
    // The shift is capped to stay within 8 bits; a larger start level culls the group before the
    // bit is used, as a group has at most eight levels.
    const uint8_t startBit = uint8_t(1u << std::min(start, 7u));
    // The share of a whole fade that this call covers: 0.125 s of a 0.5 s fade is 0.25.
    const float step = deltaTime / m_CrossFadeAnimationDuration;
    bool unused = false;
    for (size_t g = 1; g < m_Descs.size(); ++g)
    {
        const LODGroupDesc& desc = m_Descs[g];
        const float distance =
            parameters.isOrthographic ? k : k * Magnitude(desc.worldReferencePoint - parameters.cameraPosition);
        CalculateLODMask(desc, distance, start, startBit, step, masks[g], fades[g], unused);
    }
}

// Turns a group's result into the fade value of one renderer, given the levels it belongs to.
float LODGroupManager::CalculateLODFade(uint8_t rendererMask, uint8_t groupMask, float groupFade)
{
    // With a single level the fade is SpeedTree progress or 0; it is passed on negated, which
    // tells it apart from the positive cross-fade values.
    if (BitCount(groupMask) == 1)
        return std::min(-groupFade, 0.0f);
    // A renderer in both fading levels stays fully drawn, since fading it against itself would
    // show.
    if ((rendererMask & groupMask) == groupMask)
        return 0.0f;
    if (BitCount(groupMask) > 2)
        return 0.0f;
    // Keeps the value off 0, 0.5 and 1, so the two halves of the range stay distinct and a running
    // fade never reads as 0, the value for no fade.
    const float f = groupFade <= 0.5f ? std::clamp(groupFade, 0.001f, 0.499f) : std::clamp(groupFade, 0.501f, 0.999f);
    // The coarser level's renderer has a bit just above one of the group's.
    const bool coarser = (rendererMask & uint8_t(groupMask << 1)) != 0;
    return coarser ? 1.0f - f : f;
}

LODDataArray LODGroupManager::CalculateLODDataArray(int cameraID, const LODParameters& parameters, float deltaTime)
{
    return CalculateLODDataArray(cameraID, parameters, deltaTime, GetTimeSinceStartup());
}

// Returns the camera's arrays, creating them on first use and recomputing them if they are stale.
// The result points into the manager's own storage, so use it before adding groups or dropping the
// camera.
LODDataArray LODGroupManager::CalculateLODDataArray(int cameraID, const LODParameters& parameters, float deltaTime,
                                                    double now)
{
    CameraLODData* data = nullptr;
    for (CameraLODData* candidate : m_CameraData)
        if (candidate->cameraInstanceID == cameraID)
        {
            data = candidate;
            break;
        }
    if (data == nullptr)
    {
        // New arrays start with empty masks, so an animated group has no earlier level to fade
        // from and snaps to its first one.
        data = ORRERY_NEW(CameraLODData, m_Label)(cameraID, m_Descs.size(), 0, 0.0f, m_Label);
        m_CameraData.push_back(data);
    }
    LODDataArray out;
    if (data->Extract(out, now))
        CalculateLODMasks(parameters, deltaTime, data->masks.data(), data->fades.data());
    return out;
}

void LODGroupManager::DeleteCameraData(size_t i)
{
    ORRERY_DELETE(m_CameraData[i], m_Label);
    // The last entry fills the gap, so order is not kept and a loop that deletes must look at the
    // same index again.
    m_CameraData[i] = m_CameraData.back();
    m_CameraData.pop_back();
}

void LODGroupManager::DestroyCameraLODData(int cameraID)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
        if (m_CameraData[i]->cameraInstanceID == cameraID)
        {
            DeleteCameraData(i);
            return;
        }
}

void LODGroupManager::GarbageCollectCameraLODData()
{
    GarbageCollectCameraLODData(GetTimeSinceStartup());
}

void LODGroupManager::GarbageCollectCameraLODData(double now)
{
    for (size_t i = 0; i < m_CameraData.size();)
    {
        // Data unused for longer than a whole fade holds no fade worth continuing. The index stays
        // put after a delete because another entry has moved into it.
        if (now - m_CameraData[i]->lastComputation > m_CrossFadeAnimationDuration)
            DeleteCameraData(i);
        else
            ++i;
    }
}

void LODGroupManager::ReserveInternalArrays(size_t count)
{
    m_Descs.reserve(count);
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.reserve(count);
        data->fades.reserve(count);
    }
}

void LODGroupManager::ClearInternalArrays()
{
    // Descriptors and camera arrays shrink together to the reserved slot; group indices handed out
    // earlier no longer refer to anything.
    m_Descs.resize_initialized(1);
    for (CameraLODData* data : m_CameraData)
        data->Clear();
}

// Brings descriptors up to date with transforms that changed since the last call. It reads
// main-thread transform pointers, so it must run there.
void LODGroupManager::UpdateLODGroupComponents()
{
    LODGroupManager* manager = gLODGroupManager;
    TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch;
    if (manager == nullptr || dispatch == nullptr || gPositionRotationSystem == TransformChangeSystemHandle(-1))
        return;
    dynamic_array<TransformAccessReadOnly> moved(kMemTempAlloc), scaled(kMemTempAlloc);
    // Both lists are fetched before the early return, as fetching also clears them; a list left
    // behind would come back on the next call.
    dispatch->GetAndClearChangedTransforms(gPositionRotationSystem, moved);
    dispatch->GetAndClearChangedTransforms(gScaleSystem, scaled);
    if (moved.empty() && scaled.empty())
        return;
    std::unordered_map<const Transform*, uint32_t> groups;
    for (size_t g = 1; g < manager->m_Descs.size(); ++g)
        if (manager->m_Descs[g].lodGroup != nullptr && manager->m_Descs[g].lodGroup->transform != nullptr)
            groups[manager->m_Descs[g].lodGroup->transform] = uint32_t(g);
    // Maps a changed transform to its group's index; 0 serves as "not found" because slot 0 never
    // holds a group.
    auto find = [&](const TransformAccessReadOnly& access) -> uint32_t
    {
        const Transform* t = access.hierarchy->mainThreadOnlyTransformPointers[access.index];
        const auto it = groups.find(t);
        return it == groups.end() ? 0 : it->second;
    };
    // A move leaves the size alone, so the switch distances stay valid and one field is enough.
    for (const TransformAccessReadOnly& access : moved)
        if (const uint32_t g = find(access))
            manager->m_Descs[g].worldReferencePoint = manager->m_Descs[g].lodGroup->GetWorldReferencePoint();
    for (const TransformAccessReadOnly& access : scaled)
        if (const uint32_t g = find(access))
        {
            // A new scale changes the world size, so the distances and fade widths are built
            // again.
            LODGroup& group = *manager->m_Descs[g].lodGroup;
            manager->UpdateLODGroupParameters(g, group, group.GetWorldReferencePoint(),
                                              group.GetWorldSpaceScale() * group.size);
        }
}

LODGroupManager& GetLODGroupManager()
{
    // Valid between InitializeLODGroupManager and CleanupLODGroupManager; code that may run
    // outside that span should test GetLODGroupManagerPtr instead.
    return *gLODGroupManager;
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return gLODGroupManager;
}

void InitializeLODGroupManager(void*)
{
    gLODGroupManager = ORRERY_NEW(LODGroupManager, kMemRenderer)(kMemRenderer);
    // Set after the manager exists, since the query reads it without a null test.
    SetLODGroupEntryCountQuery([]() -> size_t { return gLODGroupManager->GetLODGroupCount(); });
    // Without a dispatch the handles stay at -1, and groups then follow no transform changes by
    // themselves.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch)
    {
        gPositionRotationSystem = dispatch->RegisterSystem("kSystemLODGroupPositionRotation", 3);
        gScaleSystem = dispatch->RegisterSystem("kSystemLODGroupScale", 4);
    }
}

void CleanupLODGroupManager(void*)
{
    // The query goes first, because it would otherwise read a deleted manager.
    SetLODGroupEntryCountQuery(nullptr);
    ORRERY_DELETE(gLODGroupManager, kMemRenderer);
    gLODGroupManager = nullptr;
    // The pool outlives the manager, whose destructor gives its index back to it.
    if (gLODGroupManagerIDPool != nullptr)
    {
        ORRERY_DELETE(gLODGroupManagerIDPool, kMemRenderer);
        gLODGroupManagerIDPool = nullptr;
    }
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch)
    {
        dispatch->UnregisterSystem(gScaleSystem);
        dispatch->UnregisterSystem(gPositionRotationSystem);
    }
    // Back to -1, so that later calls to AddLODGroup and UpdateLODGroupComponents leave the
    // dispatch alone.
    gScaleSystem = gPositionRotationSystem = TransformChangeSystemHandle(-1);
}

uint32_t GetLODGroupPositionRotationSystem()
{
    return gPositionRotationSystem;
}

uint32_t GetLODGroupScaleSystem()
{
    return gScaleSystem;
}
