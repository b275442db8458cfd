#pragma once
// Tracks the render surfaces that follow the dynamic-resolution scale:
//
//   ScalableBufferManager::GetInstance()->RegisterRenderSurface(surface);   // creation, aliasing
//   ScalableBufferManager::GetInstance()->UnregisterRenderSurface(surface, false);
//   ScalableBufferFrameData* frame = manager->GetCurrentFrameData();        // a ring of 5
//
// Main thread only.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <set>

struct ScalableBufferFrameData
{
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    int32_t vSyncCount = 0;
};

class ScalableBufferManager
{
public:
    typedef ScalableBufferFrameData FrameData;
    static constexpr int kFrameDataCount = 5;

    static ScalableBufferManager* GetInstance();
    // Frees the single manager (shut-down and tests).
    static void DestroyInstance();

    FrameData* GetCurrentFrameData();
    void RegisterRenderSurface(RenderSurfaceBase* surface);
    void UnregisterRenderSurface(RenderSurfaceBase* surface, bool restoreSize);
    bool IsRegistered(RenderSurfaceBase* surface) const { return m_Surfaces.count(surface) != 0; }
    size_t GetRegisteredCount() const { return m_Surfaces.size(); }
    float GetWidthScaleFactor() const { return m_WidthScale; }
    float GetHeightScaleFactor() const { return m_HeightScale; }
    void SetScaleFactors(float widthScale, float heightScale);

private:
    ScalableBufferManager();

    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    std::set<RenderSurfaceBase*> m_Surfaces;
    FrameData m_FrameData[kFrameDataCount];
    int m_FrameDataIndex = 0;
};

void InitScalableBufferManager();
// A surface is registered when it scales (0x100), was created (no 0x40) and, for
// depth surfaces, is not kept out of scaling (0x1000).
bool IsScalableRenderSurface(const RenderSurfaceBase* surface);
