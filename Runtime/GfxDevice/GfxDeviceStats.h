#pragma once
// What a device counts while it draws and uploads, reset every frame, and the
// time between the frame-statistics brackets:
//
//   stats.ResetFrame();
//   stats.BeginFrameStats();
//   stats.AddBufferUpload(kGfxBufferTargetVertex, 4096);
//   stats.GetDraw().batches++;                // back ends, per DrawBuffers call
//   stats.EndClientFrameStats();              // client frame time += elapsed seconds
//
// Advanced only by the thread that uses the owning device.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceStats
{
public:
    struct UploadStats
    {
        uint64_t vertexUploadBytes;
        uint64_t indexUploadBytes;
        uint32_t vertexUploads;
        uint32_t indexUploads;
        uint32_t renderTargetChanges;
    };
    struct DrawStats
    {
        uint32_t batches;        // one per DrawBuffers call
        uint32_t calls;          // one per draw range executed
        uint64_t triangles;      // primitives times instances
        uint64_t trianglesTotal; // the same values, a second tally
        uint64_t vertices;       // vertices times instances
        uint32_t dynamicBatches;
        uint32_t dynamicBatchedCalls;
        uint64_t dynamicBatchedTriangles;
        uint64_t dynamicBatchedVertices;
        uint32_t staticBatches;
        uint32_t staticBatchedCalls;
        uint64_t staticBatchedTriangles;
        uint64_t staticBatchedVertices;
        uint32_t instancedBatches;
        uint32_t instancedBatchedCalls;
        uint64_t setPassCalls;
        uint64_t dynamicBatchingTime; // absolute-time ticks
        uint64_t shadowCasters;
    };
    struct ClientStats
    {
        uint32_t commandCount;
        uint64_t commandBytes;
        uint64_t waitTime;
    };
    struct FrameStats
    {
        uint64_t values[8];
    };

    GfxDeviceStats();

    // Zeroes the upload, draw, client and frame groups; times are kept.
    void ResetFrame();
    void ZeroAll();
    // Bit 0 counts a vertex upload, bit 1 an index upload; both bits count twice.
    void AddBufferUpload(GfxBufferTarget target, size_t bytes);
    void BeginFrameStats();
    void EndClientFrameStats();
    void EndRenderFrameStats();
    void ResetClientStats();
    void CopyClientStats(const GfxDeviceStats& other);
    void CopyAllDrawStats(const GfxDeviceStats& other);
    void AccumulateUsedTextureUsage() {}

    UploadStats& GetUpload() { return m_Counters.upload; }
    DrawStats& GetDraw() { return m_Counters.draw; }
    ClientStats& GetClient() { return m_Counters.client; }
    FrameStats& GetFrame() { return m_Counters.frame; }
    const UploadStats& GetUpload() const { return m_Counters.upload; }
    const DrawStats& GetDraw() const { return m_Counters.draw; }
    const ClientStats& GetClient() const { return m_Counters.client; }
    const FrameStats& GetFrame() const { return m_Counters.frame; }
    double GetFrameStartTime() const { return m_FrameStartTime; }
    float GetClientFrameTime() const { return m_ClientFrameTime; }
    float GetRenderFrameTime() const { return m_RenderFrameTime; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    void SetClientFrameTime(float seconds) { m_ClientFrameTime = seconds; }
    void SetRenderFrameTime(float seconds) { m_RenderFrameTime = seconds; }
    void SetInsideFrame(bool inside) { m_InsideFrame = inside; }

private:
    // The groups ResetFrame zeroes, side by side: every frame clears them in one pass.
    struct FrameCounters
    {
        UploadStats upload;
        DrawStats draw;
        ClientStats client;
        FrameStats frame;
    };
    FrameCounters m_Counters;
    double m_FrameStartTime;
    float m_ClientFrameTime;
    float m_RenderFrameTime;
    bool m_InsideFrame;
};

// GPU and CPU frame timings; nothing measures them here, so every answer is 0.
class FrameTimingManager
{
public:
    virtual ~FrameTimingManager() = default;
    virtual void CaptureFrameTimings() {}
    virtual void CaptureFrameTimings(unsigned int) {}
    virtual float GetVSyncsPerSecond() { return 0.0f; }
    virtual uint64_t GetGpuTimerFrequency() { return 0; }
    virtual uint64_t GetCpuTimerFrequency() { return 0; }

private:
    uint32_t m_Reserved = 0;
};

extern FrameTimingManager* gFrameTimingManager;
void InitFrameTimingManager();
void ReleaseFrameTimingManager();
