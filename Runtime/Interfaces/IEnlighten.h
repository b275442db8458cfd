#pragma once
// What scene loading, lightmap settings and renderer animation need of the
// realtime-GI runtime. The runtime manager publishes it through SetIEnlighten
// while it exists; callers check GetIEnlighten() for null.
//
//   if (IEnlighten* gi = GetIEnlighten())
//       gi->BeginLoading();
//
// Main thread, except BeginLoading (the loading thread). IEnlighten declares no
// destructor: the manager owns itself.
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Math/Color.h"

#include <string>

class Object;
struct GlobalIlluminationStats;

class IEnlighten
{
public:
    // renderer: the animated renderer whose emission colour changed.
    virtual bool FastUpdateEmissive(Object* renderer, const ColorRGBAf& color) = 0;
    virtual bool ScheduleMaterialUpdate(int systemIndex) = 0;
    virtual void SyncRuntimeData(int sceneHandle, int loadingMode) = 0;
    virtual void SyncRuntimeData(int sceneHandle, bool additive, const std::string& dataPath) = 0;
    // True once the scene's data is loaded; called again in later frames until then.
    virtual bool LoadDataTimeSliced(int budgetMs, int sceneHandle, Object* lightmapSettings, int loadingMode) = 0;
    virtual void UpdateAllMaterials() = 0;
    virtual void ScheduleEnvironmentUpdate() = 0;
    virtual void BeginLoading() = 0;
    virtual void GetProfilerStats(GlobalIlluminationStats& stats) = 0;
};
