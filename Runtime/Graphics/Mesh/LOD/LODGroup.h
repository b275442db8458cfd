#pragma once
// What level-of-detail selection needs of a LOD group: its transform, reference
// point and size, fade mode and up to eight levels of renderers, finest first.
//
//   LODGroup group;
//   group.levels = {{0.5f, 0.1f, {near}}, {0.1f, 0.1f, {far}}};
//   group.index = GetLODGroupManager().AddLODGroup(group, point, size, true);
//
// Main thread only.
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class BaseRenderer;
class Transform;

enum LODFadeMode : int32_t
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModeSpeedTree = 2
};

struct LOD
{
    // Fraction of the screen height below which the level is left.
    float screenRelativeHeight = 0.0f;
    // Fraction of the level's height band used for a cross-fade.
    float fadeTransitionWidth = 0.0f;
    std::vector<BaseRenderer*> renderers;
};

class LODGroup
{
public:
    int32_t instanceID = 0;
    Transform* transform = nullptr;
    Vector3f localReferencePoint = Vector3f(0, 0, 0);
    float size = 1.0f;
    int32_t fadeMode = kLODFadeModeNone;
    bool animateCrossFading = false;
    std::vector<LOD> levels;
    // Index in its manager; 0 = not registered.
    uint32_t index = 0;

    const LOD& GetLOD(size_t i) const { return levels[i]; }
    // Bit i for every level listing the renderer; index = the group's manager index.
    void GetLODGroupIndexAndMask(const BaseRenderer* renderer, uint32_t& outIndex, uint8_t& outMask) const;
    // The largest absolute component of the transform's lossy world scale (1 without one).
    float GetWorldSpaceScale() const;
    Vector3f GetWorldReferencePoint() const;
};
