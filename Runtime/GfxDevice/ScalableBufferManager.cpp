/*
 * Keeps one scale pair, the surfaces that follow it and a ring of frame records for the device.
 * Registering a surface brings it to the current scale through the device. GetInstance creates the
 * manager on first use and hands the device its first record, so a device must be reachable by
 * then.
 */
#include "Runtime/GfxDevice/ScalableBufferManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace scalable_buffer_manager_detail
{
ScalableBufferManager* s_Instance = nullptr;
}

using scalable_buffer_manager_detail::s_Instance;

ScalableBufferManager::ScalableBufferManager() = default;

ScalableBufferManager* ScalableBufferManager::GetInstance()
{
    if (s_Instance == nullptr)
    {
        s_Instance = new ScalableBufferManager();
        GetGfxDevice().SetScalableBufferFrameData(s_Instance->GetCurrentFrameData());
    }
    return s_Instance;
}

void ScalableBufferManager::DestroyInstance()
{
    delete s_Instance;
    s_Instance = nullptr;
}

ScalableBufferManager::FrameData* ScalableBufferManager::GetCurrentFrameData()
{
    // A record is overwritten five calls after it was handed out: the index runs 0 to 4 and wraps.
    FrameData& data = m_FrameData[m_FrameDataIndex];
    data.widthScale = m_WidthScale;
    data.heightScale = m_HeightScale;
    // The quality settings' "vSyncCount"; the quality manager is not part of the program yet.
    data.vSyncCount = 0;
    m_FrameDataIndex = (m_FrameDataIndex + 1) % kFrameDataCount;
    return &data;
}

void ScalableBufferManager::RegisterRenderSurface(RenderSurfaceBase* surface)
{
    // A repeated registration stops here, so the surface is not resized again.
    if (!m_Surfaces.insert(surface).second)
        return;
    if (m_WidthScale != 1.0f || m_HeightScale != 1.0f)
        GetGfxDevice().ResizeRenderSurface(surface, m_WidthScale, m_HeightScale);
}

void ScalableBufferManager::UnregisterRenderSurface(RenderSurfaceBase* surface, bool restoreSize)
{
    // At scale 1 the surface already has its full size.
    if (restoreSize && (m_WidthScale != 1.0f || m_HeightScale != 1.0f))
        GetGfxDevice().ResizeRenderSurface(surface, 1.0f, 1.0f);
    m_Surfaces.erase(surface);
}

void ScalableBufferManager::SetScaleFactors(float widthScale, float heightScale)
{
    // Only stores the values: they show in the next GetCurrentFrameData and in later
    // registrations, and no surface is resized here.
    m_WidthScale = widthScale;
    m_HeightScale = heightScale;
}

void InitScalableBufferManager()
{
    ScalableBufferManager::GetInstance();
}

bool IsScalableRenderSurface(const RenderSurfaceBase* surface)
{
    if (surface == nullptr || !(surface->flags & kSurfaceCreateDynamicScale) ||
        (surface->flags & kSurfaceCreateNotCreated))
        return false;
    return surface->colorSurface || !(surface->flags & kSurfaceCreateNoDepthScale);
}
