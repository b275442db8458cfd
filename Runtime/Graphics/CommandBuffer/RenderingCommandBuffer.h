#pragma once
// Recorded rendering commands in one packed byte stream, run at fixed points of
// a camera's or light's rendering. Each command starts at a 4-byte boundary
// with its kind (u32); a payload holding a pointer starts at the next 8-byte
// boundary. Indices in payloads refer to the buffer's material, texture and
// render-texture lists; render textures may also be named as a built-in type
// or a temporary texture taken by an earlier command.
//
//   RenderEventsContext events(25);
//   events.AddCommandBuffer(3, buffer, ~0u);             // the context takes a reference
//   events.ExecuteCommandBuffers(3, ~0u, context, queue);
//   events.CleanupCommandBuffers();                      // temporaries back to the pool
//
// Execution runs on the thread that renders (the main thread).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class Material;
class Mesh;
class RenderNodeQueue;
class RenderTexture;
class Renderer;
class ShaderPropertySheet;
struct GPUFenceInternals;
class Texture;
namespace Tintwork
{
struct ShaderPassContext;
}

enum RenderCommandKind : uint32_t
{
    kRenderCommandDrawRenderer = 0,
    kRenderCommandDrawMesh = 1,
    kRenderCommandDrawProcedural = 2,
    kRenderCommandDrawProceduralIndirect = 3,
    kRenderCommandDrawMeshInstanced = 4,
    kRenderCommandDrawMeshInstancedIndirect = 5,
    kRenderCommandSetComputeValueParam = 6,
    kRenderCommandSetComputeTextureParam = 7,
    kRenderCommandSetComputeBufferParam = 8,
    kRenderCommandDispatchCompute = 9,
    kRenderCommandCopyCounterValue = 10,
    kRenderCommandSetRenderTarget = 11,
    kRenderCommandSetRenderTargetMulti = 12,
    kRenderCommandSetRandomWriteTargetTexture = 13,
    kRenderCommandSetRandomWriteTargetBuffer = 14,
    kRenderCommandClearRandomWriteTargets = 15,
    kRenderCommandSetViewport = 16,
    kRenderCommandCopyTexture = 17,
    kRenderCommandBlit = 18,
    kRenderCommandClearRenderTarget = 19,
    kRenderCommandGetTemporaryRT = 20,
    kRenderCommandReleaseTemporaryRT = 21,
    kRenderCommandSetGlobalFloat = 22,
    kRenderCommandSetGlobalVector = 23,
    kRenderCommandSetGlobalMatrix = 24,
    kRenderCommandSetGlobalTexture = 25,
    kRenderCommandSetGlobalBuffer = 26,
    kRenderCommandSetGlobalFloatArray = 27,
    kRenderCommandSetGlobalVectorArray = 28,
    kRenderCommandSetGlobalMatrixArray = 29,
    kRenderCommandSetShaderKeyword = 30,
    kRenderCommandSetViewProjectionMatrices = 31,
    kRenderCommandSetGlobalDepthBias = 32,
    kRenderCommandSetShadowSamplingMode = 33,
    kRenderCommandIssuePluginEvent = 34,
    kRenderCommandNoEffect35 = 35,
    kRenderCommandNoEffect36 = 36,
    kRenderCommandCreateGPUFence = 37,
    kRenderCommandWaitOnGPUFence = 38,
    kRenderCommandGenerateMips = 39,
    kRenderCommandIssuePluginEventAndData = 40,
    kRenderCommandIssuePluginCustomBlit = 41,
    kRenderCommandIssuePluginCustomTextureUpdate = 42,
    kRenderCommandKindCount = 43
};

enum
{
    kBuiltinRenderTextureCount = 20,
    kBuiltinRenderTextureCurrentActive = 1,
    kBuiltinRenderTextureCameraTarget = 2,
    kRenderCommandQueueDefault = 3
};

// The sub-mesh a renderer draw reaches: clamped into a static batch, then offset by its first sub-mesh.
int CalculateDrawRendererSubMesh(int subMesh, int staticBatchSubMeshCount, int staticBatchFirstSubMesh);
// Bytes of the command's payload after its kind, from the fixed-size part of
// the payload (for the array kinds: the count); -1 for an unknown kind or a
// negative count. pointerAligned tells whether the payload starts at an 8-byte boundary.
int GetRenderCommandPayloadSize(uint32_t kind, int32_t count, bool* pointerAligned);

class RenderingCommandBuffer
{
public:
    typedef std::vector<std::pair<Tintwork::FastPropertyName, RenderTexture*>> TempRTArray;

    explicit RenderingCommandBuffer(const char* name = "");
    // Copies the recorded state; the per-execution state stays empty in the copy.
    RenderingCommandBuffer(const RenderingCommandBuffer& source);
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;
    ~RenderingCommandBuffer();

    void AddRef() { m_RefCount.fetch_add(1); }
    // Destroys the buffer on the last reference.
    void Release();
    int GetRefCount() const { return m_RefCount.load(); }

    const core::string& GetName() const { return m_Name; }
    // The recorded form: the stream and the lists its indices refer to.
    std::vector<uint8_t>& GetStream() { return m_Stream; }
    std::vector<PPtr<Material>>& GetMaterials() { return m_Materials; }
    std::vector<PPtr<Texture>>& GetTextures() { return m_Textures; }
    std::vector<PPtr<RenderTexture>>& GetRenderTextures() { return m_RenderTextures; }
    // Draws name a sheet by its index here; the buffer holds one reference on each non-null sheet.
    int AddPropertySheet(ShaderPropertySheet* sheet);
    const std::vector<ShaderPropertySheet*>& GetPropertySheets() const { return m_PropertySheets; }
    // Fence commands name a pooled fence record; the buffer holds one reference on each
    // until it is cleared or has run.
    void AddFence(GPUFenceInternals* fence);
    const std::vector<GPUFenceInternals*>& GetFences() const { return m_Fences; }
    void ReleaseFences();
    // A draw's node, made in the queue at each execution: the renderer's own node when
    // the renderer resolves, else a bare mesh node (flags bit 0: an instanced draw).
    struct NodeResolveInfo
    {
        PPtr<Mesh> mesh;
        uint32_t materialIndex;
        uint8_t flags;
        PPtr<Renderer> renderer = PPtr<Renderer>();
    };
    std::vector<NodeResolveInfo>& GetNodeResolveInfos() { return m_NodeResolveInfos; }
    // During an execution: the queue index of each info's node, -1 where none was made.
    const std::vector<uint32_t>& GetNodeIndices() const { return m_NodeIndices; }
    void ClearCommands();

    // flags bit 0: leave the device state as the commands left it. A null
    // array uses the buffer's own temporaries; a camera target replaces built-in entry 2.
    void ExecuteCommandBuffer(Tintwork::ShaderPassContext& context, RenderNodeQueue* queue, uint32_t flags,
                              TempRTArray* tempRTs, int queueType, RenderTexture* cameraTarget);
    // After an execution: temporaries back to the pool, resolved lists emptied.
    void CleanupCommandBuffer();
    static void CleanupTemporaryRTArray(TempRTArray& array);

    // During an execution: the temporary of that name, or null.
    std::pair<Tintwork::FastPropertyName, RenderTexture*>* FindTempRTPair(Tintwork::FastPropertyName name);
    const TempRTArray& GetOwnTemporaries() const { return m_TempRTs; }
    // Built-in type 1 is the active texture, 2..19 the built-in table (2 may be null:
    // the back buffer), other types the temporary named; a type that names neither
    // and a name of -1 leaves texture unchanged.
    bool GetAndCheckRT(uint32_t builtinType, int32_t name, const char* what, RenderTexture*& texture);

private:
    struct Execution;
    void RunCommands(Execution& execution);
    void MakeRenderNodes(RenderNodeQueue* queue);

    std::atomic<int> m_RefCount{1};
    std::vector<uint8_t> m_Stream;
    std::vector<PPtr<Material>> m_Materials;
    std::vector<PPtr<Texture>> m_Textures;
    std::vector<PPtr<RenderTexture>> m_RenderTextures;
    std::vector<NodeResolveInfo> m_NodeResolveInfos;
    std::vector<ShaderPropertySheet*> m_PropertySheets;
    std::vector<GPUFenceInternals*> m_Fences;
    core::string m_Name;

    // Per execution.
    std::vector<Material*> m_ResolvedMaterials;
    std::vector<Texture*> m_ResolvedTextures;
    std::vector<RenderTexture*> m_ResolvedRenderTextures;
    std::vector<uint32_t> m_NodeIndices;
    RenderTexture* m_BuiltinRTs[kBuiltinRenderTextureCount] = {};
    TempRTArray m_TempRTs;
    TempRTArray* m_ActiveTempRTs = nullptr;
};

// Per event, the attached buffers (one reference each) and their masks.
class RenderEventsContext
{
public:
    explicit RenderEventsContext(int eventCount);
    // Each event receives copies of the source's buffers.
    RenderEventsContext(const RenderEventsContext& source);
    RenderEventsContext& operator=(const RenderEventsContext&) = delete;
    ~RenderEventsContext();

    int GetEventCount() const { return int(m_Buffers.size()); }
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t mask);
    void RemoveCommandBuffers(int event);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount() const;
    const std::vector<RenderingCommandBuffer*>& GetCommandBuffers(int event) const { return m_Buffers[size_t(event)]; }
    // Every buffer of the event whose mask shares a bit with mask, in order.
    void ExecuteCommandBuffers(int event, uint32_t mask, Tintwork::ShaderPassContext& context, RenderNodeQueue* queue);
    void CleanupCommandBuffers();

private:
    std::vector<std::vector<RenderingCommandBuffer*>> m_Buffers;
    std::vector<std::vector<uint32_t>> m_Masks;
};
