/*
 * Keeps a device's upload, draw, client and frame counters with its frame times, and manages the
 * global frame timing object. BeginFrameStats stamps a start time, and either End method adds the
 * seconds since that stamp to its own total, so Begin must come first. ResetFrame clears only
 * counters; the time totals carry on across frames until something else resets or overwrites them.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"

#include <cstring>

FrameTimingManager* gFrameTimingManager = nullptr;

namespace gfx_device_stats_detail
{
// Zeroes a plain block in pieces of at most 64 bytes. Compilers clear each piece
// with a few plain stores; one memset of the whole block becomes a string
// instruction whose start-up alone costs more than those stores.
template <size_t Size> void ZeroInPieces(void* block)
{
    constexpr size_t kPiece = 64;
    unsigned char* bytes = static_cast<unsigned char*>(block);
    for (size_t offset = 0; offset + kPiece <= Size; offset += kPiece)
        std::memset(bytes + offset, 0, kPiece);
    // With Size 200 the loop clears offsets 0, 64 and 128, and this clears the last 8 bytes from
    // 192.
    if constexpr (Size % kPiece != 0)
        std::memset(bytes + Size - Size % kPiece, 0, Size % kPiece);
}
} // namespace gfx_device_stats_detail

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
    gfx_device_stats_detail::ZeroInPieces<sizeof(m_Counters)>(&m_Counters);
}

void GfxDeviceStats::AddBufferUpload(GfxBufferTarget target, size_t bytes)
{
    // A target with neither bit, such as kGfxBufferTargetRaw, changes no counter.
    if (target & kGfxBufferTargetVertex)
    {
        m_Counters.upload.vertexUploads++;
        m_Counters.upload.vertexUploadBytes += bytes;
    }
    if (target & kGfxBufferTargetIndex)
    {
        m_Counters.upload.indexUploads++;
        m_Counters.upload.indexUploadBytes += bytes;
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
    // The sum is made in double and then narrowed: 0.004 stored plus 10.016 - 10.000 gives 0.020.
    m_ClientFrameTime = static_cast<float>(m_ClientFrameTime + (GetTimeSinceStartup() - m_FrameStartTime));
}

void GfxDeviceStats::EndRenderFrameStats()
{
    m_InsideFrame = false;
    m_RenderFrameTime = static_cast<float>(m_RenderFrameTime + (GetTimeSinceStartup() - m_FrameStartTime));
}

void GfxDeviceStats::ResetClientStats()
{
    std::memset(&m_Counters.client, 0, sizeof(m_Counters.client));
    m_ClientFrameTime = 0.0f;
}

void GfxDeviceStats::CopyClientStats(const GfxDeviceStats& other)
{
    m_Counters.client = other.m_Counters.client;
    m_ClientFrameTime = other.m_ClientFrameTime;
}

// Leaves the client group and client time alone; CopyClientStats carries those.
void GfxDeviceStats::CopyAllDrawStats(const GfxDeviceStats& other)
{
    m_Counters.upload = other.m_Counters.upload;
    m_Counters.draw = other.m_Counters.draw;
    m_Counters.frame = other.m_Counters.frame;
    m_RenderFrameTime = other.m_RenderFrameTime;
}

void InitFrameTimingManager()
{
    // A repeated call keeps the existing object.
    if (gFrameTimingManager == nullptr)
        gFrameTimingManager = new FrameTimingManager();
}

void ReleaseFrameTimingManager()
{
    delete gFrameTimingManager;
    // Null lets a later InitFrameTimingManager create a new object, and makes a second release
    // delete null, which does nothing.
    gFrameTimingManager = nullptr;
}
