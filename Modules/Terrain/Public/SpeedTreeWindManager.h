#pragma once
// Tree wind: one wind model per wind asset (global wind) and one more per tree
// standing in a spherical wind zone (local wind), aimed from the wind zones and
// advanced once a frame in the pre-update phase; and the shader properties
// trees and their billboards draw with.
//
//   SpeedTreeWindManager& winds = SpeedTreeWindManager::GetInstance();
//   SpeedTreeWindTimes times;                 // one per tree
//   SpeedTreeLocalWind* local = nullptr;      // one per tree
//   const SpeedTreeWind* model = winds.TickWind(times, local, treeBounds, asset);
//   winds.PrepareWindProperties(sheet, false);
//   winds.FillWindProperties(sheet, false, model, times);
//   ...
//   winds.DeleteLocalWind(local);             // when the tree goes
//
// No wind asset class is registered, so only code that adds global entries
// itself (tests) has global winds. Main thread only.
#include "Platform/SpeedTreeWind/SpeedTreeWind.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class MemoryPool;
class ShaderPropertySheet;

// What the manager needs of a wind asset: its model.
struct SpeedTreeWindAsset
{
    SpeedTreeWind* wind = nullptr;
};

struct SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool needsUpdate = false;
};

class SpeedTreeWindManager
{
public:
    struct SpeedTreeGlobalWind
    {
        SpeedTreeWind* wind;
        bool needsUpdate;
    };

    // Made and destroyed only by the start-up entry below.
    SpeedTreeWindManager();
    ~SpeedTreeWindManager();

    // The manager made at start-up; null before and after.
    static SpeedTreeWindManager& GetInstance();
    static SpeedTreeWindManager* GetInstancePtr();

    void Update(float time);
    Vector3f GetCachedGlobalWindVector();
    const SpeedTreeWind* GetWind(const AABB& bounds, SpeedTreeLocalWind*& slot, const SpeedTreeWindAsset& asset);
    const SpeedTreeWind* TickWind(SpeedTreeWindTimes& times, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                  const SpeedTreeWindAsset& asset);
    void DeleteLocalWind(SpeedTreeLocalWind* wind);
    void PrepareWindProperties(ShaderPropertySheet& sheet, bool globalOnly);
    void FillWindProperties(ShaderPropertySheet& sheet, bool globalOnly, const SpeedTreeWind* model,
                            const SpeedTreeWindTimes& times);
    void FillGlobalWindOnlyPropertiesFrom(ShaderPropertySheet& destination, const ShaderPropertySheet& source);

    // Animates the asset's model from now on; the wind asset's own loading would call it.
    void AddGlobalWind(SpeedTreeWind& wind);
    void RemoveGlobalWind(SpeedTreeWind& wind);
    const dynamic_array<SpeedTreeGlobalWind>& GetGlobalWinds() const { return m_GlobalWinds; }
    const std::vector<SpeedTreeLocalWind*>& GetLocalWinds() const { return m_LocalWinds; }
    float GetTime() const { return m_Time; }

private:
    friend void InitializeSpeedTreeWindManager(void*);
    friend void DestroySpeedTreeWindManager(void*);

    dynamic_array<SpeedTreeGlobalWind> m_GlobalWinds;
    std::vector<SpeedTreeLocalWind*> m_LocalWinds; // ascending by address
    Vector3f m_CachedGlobalWind = Vector3f(0.0f, 0.0f, 0.0f);
    float m_CachedGlobalWindTime = -1.0f;
    float m_Time = 0.0f;
    MemoryPool* m_Pool = nullptr;
    uint32_t m_EmptyHashes[2] = {0, 0};
};

// Start-up order 1 and shutdown; the pre-update wind step calls Update with the frame time.
void InitializeSpeedTreeWindManager(void*);
void DestroySpeedTreeWindManager(void*);
