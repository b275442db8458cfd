#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"

#include <cstring>

FrameTimingManager* gFrameTimingManager = nullptr;

GfxDeviceStats::GfxDeviceStats()
{
    ZeroAll();
}

void GfxDeviceStats::ZeroAll()
{
    ResetFrame();
    m_FrameStartTime = 0.0;
    m_ClientFrameTime = 0.0f;
    m_RenderFrameTime = 0.0f;
    m_InsideFrame = false;
}

void GfxDeviceStats::ResetFrame()
{
    std::memset(&m_Upload, 0, sizeof(m_Upload));
    std::memset(&m_Draw, 0, sizeof(m_Draw));
    std::memset(&m_Client, 0, sizeof(m_Client));
    std::memset(&m_Frame, 0, sizeof(m_Frame));
}

void GfxDeviceStats::AddBufferUpload(GfxBufferTarget target, size_t bytes)
{
    if (target & kGfxBufferTargetVertex)
    {
        m_Upload.vertexUploads++;
        m_Upload.vertexUploadBytes += bytes;
    }
    if (target & kGfxBufferTargetIndex)
    {
        m_Upload.indexUploads++;
        m_Upload.indexUploadBytes += bytes;
    }
}

void GfxDeviceStats::BeginFrameStats()
{
    m_InsideFrame = true;
    m_FrameStartTime = GetTimeSinceStartup();
}

void GfxDeviceStats::EndClientFrameStats()
{
    m_InsideFrame = false;
    m_ClientFrameTime = static_cast<float>(m_ClientFrameTime + (GetTimeSinceStartup() - m_FrameStartTime));
}

void GfxDeviceStats::EndRenderFrameStats()
{
    m_InsideFrame = false;
    m_RenderFrameTime = static_cast<float>(m_RenderFrameTime + (GetTimeSinceStartup() - m_FrameStartTime));
}

void GfxDeviceStats::ResetClientStats()
{
    std::memset(&m_Client, 0, sizeof(m_Client));
    m_ClientFrameTime = 0.0f;
}

void GfxDeviceStats::CopyClientStats(const GfxDeviceStats& other)
{
    m_Client = other.m_Client;
    m_ClientFrameTime = other.m_ClientFrameTime;
}

void GfxDeviceStats::CopyAllDrawStats(const GfxDeviceStats& other)
{
    m_Upload = other.m_Upload;
    m_Draw = other.m_Draw;
    m_Frame = other.m_Frame;
    m_RenderFrameTime = other.m_RenderFrameTime;
}

void InitFrameTimingManager()
{
    if (gFrameTimingManager == nullptr)
        gFrameTimingManager = new FrameTimingManager();
}

void ReleaseFrameTimingManager()
{
    delete gFrameTimingManager;
    gFrameTimingManager = nullptr;
}
