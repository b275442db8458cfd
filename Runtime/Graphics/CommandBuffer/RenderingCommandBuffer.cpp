/*
 * Plays back recorded graphics commands: a byte stream of kinds and payloads, with side lists for
 * the materials, textures, property sheets and draws that payloads name by index.
 * ExecuteCommandBuffer saves device state, fills the resolved lists, has MakeRenderNodes prepare
 * the draws' nodes, lets RunCommands walk the stream, then puts the state back. Temporaries in the
 * buffer's own list stay there until a command releases them or CleanupCommandBuffer runs, so
 * clean-up has to follow execution. RenderEventsContext groups buffers by event, with a mask
 * beside each, and holds a reference on every buffer it lists.
 */
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Asset/MeshRenderingData.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/ImmediateDrawing/GPUFencePool.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Compute/ComputeShader.h"
#include "Runtime/GfxDevice/InstancingBatcher.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace command_buffer_detail
{
// Tested before the range checks, because as a plain number it would fail them and be reported as
// an index error.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
// SetPassFast's answer when a pass cannot be used; the draw loops then move on to the next pass.
constexpr uint32_t kNoPass = 0xFFFFFFFFu;

// Fixed payload bytes after the kind; -2 marks the array kinds (count first), -1 unknown.
constexpr int kPayloadSizes[kRenderCommandKindCount] = {12, 80,  88, 88, 16, 24, 12, 24, 16, 28, 24, 24, 124, 16, 16,
                                                        0,  16,  68, 48, 28, 60, 4,  8,  20, 68, 16, 8,  -2,  -2, -2,
                                                        8,  132, 8,  16, 16, 8,  8,  16, 16, 4,  24, 48, 16};

// The colour format of shadow maps, the only render textures whose sampling mode a command changes.
constexpr RenderTextureFormat kShadowMapColorFormat = RenderTextureFormat(3);

// True for kinds whose payload starts on an 8-byte boundary of the stream instead of directly
// after the kind word. The code that writes the stream has to pad the same way, or each field of
// such a command is read from the wrong place.
bool IsPointerAligned(uint32_t kind)
{
    switch (kind)
    {
    case kRenderCommandCopyCounterValue:
    case kRenderCommandSetRandomWriteTargetBuffer:
    case kRenderCommandIssuePluginEvent:
    case kRenderCommandNoEffect35:
    case kRenderCommandNoEffect36:
    case kRenderCommandCreateGPUFence:
    case kRenderCommandWaitOnGPUFence:
    case kRenderCommandIssuePluginEventAndData:
    case kRenderCommandIssuePluginCustomBlit:
    case kRenderCommandIssuePluginCustomTextureUpdate:
        return true;
    default:
        return false;
    }
}

// Kinds that raise no error on a queue other than the default one. The numbers are positions in
// the command enumeration, so renumbering the kinds means revisiting this list. RunCommands only
// logs a kind that is not listed here; it still executes it.
bool AllowedOnAsyncCompute(uint32_t kind)
{
    switch (kind)
    {
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 17:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
        return true;
    default:
        return false;
    }
}

// Rounds up to a multiple of alignment, which must be a power of two for the mask to work.
// Align(13, 8) is 20 with its low three bits cleared, so 16, and Align(16, 8) stays 16.
size_t Align(size_t offset, size_t alignment)
{
    return (offset + alignment - 1) & ~(alignment - 1);
}

// Reads a command's payload in order.
class PayloadReader
{
public:
    explicit PayloadReader(const uint8_t* data) : m_Data(data) {}
    template <class T> T Get()
    {
        // Copying the bytes out makes the read valid at any address. There is no bounds check
        // here: RunCommands has already checked that the whole payload lies inside the stream.
        T value;
        std::memcpy(&value, m_Data + m_Offset, sizeof(T));
        m_Offset += sizeof(T);
        return value;
    }
    // Points at the next unread byte inside the stream itself, for values of variable length. The
    // pointer holds only while the stream's storage is unchanged.
    const uint8_t* Here() const { return m_Data + m_Offset; }

private:
    const uint8_t* m_Data;
    size_t m_Offset = 0;
};

// A render-texture reference as the stream holds it.
struct RTReference
{
    // An entry in a side list, or kNoIndex. Which list depends on the command: targets index the
    // render textures, while copy sources, copy destinations and blit sources index the general
    // textures.
    uint32_t index;
    // Selects the active, camera or another built-in texture. A value that GetAndCheckRT does not
    // treat as built-in leaves the choice to name or to the list entry.
    uint32_t builtinType;
    // Property name id of a temporary made earlier by a command, or -1 for none.
    int32_t name;
};
// Reads 12 bytes in stream order. The multi-target command stores its colour references field by
// field instead, so it cannot use this for them.
RTReference ReadRTReference(PayloadReader& reader)
{
    RTReference r;
    r.index = reader.Get<uint32_t>();
    r.builtinType = reader.Get<uint32_t>();
    r.name = reader.Get<int32_t>();
    return r;
}
} // namespace command_buffer_detail

// Clamps a sub-mesh to the renderer's static-batch range and then shifts it to the batch's first
// one. With a count of 3 and a first sub-mesh of 4, sub-mesh 5 becomes 2 and the result is 6. A
// count of 0 means no clamping.
int CalculateDrawRendererSubMesh(int subMesh, int staticBatchSubMeshCount, int staticBatchFirstSubMesh)
{
    if (staticBatchSubMeshCount != 0 && subMesh >= staticBatchSubMeshCount)
        subMesh = staticBatchSubMeshCount - 1;
    return subMesh + staticBatchFirstSubMesh;
}

// Size in bytes of a command's payload, without the kind word or the padding before it. Returns -1
// for an unknown kind or for a negative count where the kind uses one; count is ignored for
// fixed-size kinds. pointerAligned may be null, and is set to false for an unknown kind.
int GetRenderCommandPayloadSize(uint32_t kind, int32_t count, bool* pointerAligned)
{
    using namespace command_buffer_detail;
    if (pointerAligned != nullptr)
        *pointerAligned = kind < kRenderCommandKindCount && IsPointerAligned(kind);
    if (kind >= kRenderCommandKindCount)
        return -1;
    const int fixed = kPayloadSizes[kind];
    // Here count is already a number of bytes, not of elements, so it is added to the fixed part
    // as it stands.
    if (kind == kRenderCommandSetComputeValueParam)
        return count < 0 ? -1 : fixed + count;
    if (fixed != -2)
        return fixed;
    if (count < 0)
        return -1;
    // Element sizes are 4 bytes for a float, 16 for a vector and 64 for a matrix. A vector array
    // of 3 therefore takes 8 + 16 * 3 = 56 bytes.
    const int element = kind == kRenderCommandSetGlobalFloatArray    ? 4
                        : kind == kRenderCommandSetGlobalVectorArray ? 16
                                                                     : 64;
    // Name and count, then the values; a count too large for the stream fails the caller's bound check.
    const int64_t size = 8 + int64_t(element) * int64_t(count);
    // The product is formed in 64 bits, so a huge count is capped here instead of wrapping round
    // to a small size that would pass the bound check.
    return size > 0x7FFFFFFF ? 0x7FFFFFFF : int(size);
}

struct RenderingCommandBuffer::Execution
{
    // State shared between ExecuteCommandBuffer and the commands of one run. The context and the
    // queue are borrowed from the caller.
    Tintwork::ShaderPassContext& context;
    // May be null; mesh and renderer draws are then skipped, while procedural draws still work.
    RenderNodeQueue* queue;
    int queueType;
    // Set by commands that switch render targets, so that the previous target is put back only
    // when needed.
    bool targetsChanged = false;
    // The last render texture a shadow-sampling command changed, and its filter mode before.
    RenderTexture* shadowSampled = nullptr;
    // Meaningful only while shadowSampled is not null.
    int shadowSampledFilter = 0;
};

RenderingCommandBuffer::RenderingCommandBuffer(const char* name) : m_Name(name) {}

// Copies the recorded commands and their lists. The sheet list holds counted pointers, so each
// copied entry needs its own AddRef, or ClearCommands on both buffers would release one reference
// twice. Fences go through AddFence for the same reason.
RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& source)
    : m_Stream(source.m_Stream), m_Materials(source.m_Materials), m_Textures(source.m_Textures),
      m_RenderTextures(source.m_RenderTextures), m_NodeResolveInfos(source.m_NodeResolveInfos),
      m_PropertySheets(source.m_PropertySheets), m_Name(source.m_Name)
{
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        if (sheet != nullptr)
            sheet->AddRef();
    for (GPUFenceInternals* fence : source.m_Fences)
        AddFence(fence);
    // The resolved lists and temporaries belong to the source's execution: a copy
    // that shared them would hand the same temporaries back to the pool twice.
}

// Clean-up comes first to hand temporaries back to the pool, which ClearCommands does not do.
// ClearCommands then drops the sheet references along with the stream.
RenderingCommandBuffer::~RenderingCommandBuffer()
{
    CleanupCommandBuffer();
    ClearCommands();
}

void RenderingCommandBuffer::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this call gave up the last
    // reference. The buffer must not be touched after that.
    if (m_RefCount.fetch_sub(1) == 1)
        delete this;
}

// Empties the stream together with every list its payloads index. They have to go together: a
// command left behind would point into an empty list, and an old entry would shift the indices of
// new commands. Temporaries are left for CleanupCommandBuffer.
void RenderingCommandBuffer::ClearCommands()
{
    m_Stream.clear();
    m_Materials.clear();
    m_Textures.clear();
    m_RenderTextures.clear();
    m_NodeResolveInfos.clear();
    for (ShaderPropertySheet* sheet : m_PropertySheets)
        if (sheet != nullptr)
            sheet->Release();
    m_PropertySheets.clear();
    // The resolved lists are copies from the last run, so they are dropped along with their
    // sources.
    m_ResolvedMaterials.clear();
    m_ResolvedTextures.clear();
    m_ResolvedRenderTextures.clear();
    ReleaseFences();
}

// Takes a reference that ReleaseFences gives back; a null fence is ignored. The same fence may be
// added twice, and then holds two references and two entries.
void RenderingCommandBuffer::AddFence(GPUFenceInternals* fence)
{
    if (fence == nullptr)
        return;
    fence->AddRef();
    m_Fences.push_back(fence);
}

void RenderingCommandBuffer::ReleaseFences()
{
    for (GPUFenceInternals* fence : m_Fences)
        fence->Release();
    m_Fences.clear();
}

// Returns the index that a draw command stores for the sheet. A null sheet still takes an entry,
// so an index is always returned, and a draw using it runs without a sheet. Equal sheets are not
// merged.
int RenderingCommandBuffer::AddPropertySheet(ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->AddRef();
    m_PropertySheets.push_back(sheet);
    return int(m_PropertySheets.size() - 1);
}

// Hands every texture still in the list back to the pool and empties the list, so a second call
// finds nothing to release.
void RenderingCommandBuffer::CleanupTemporaryRTArray(TempRTArray& array)
{
    for (auto& pair : array)
        if (pair.second != nullptr)
            GetRenderBufferManager().ReleaseTempBuffer(pair.second);
    array.clear();
}

// Ends the use of one or more executions: the buffer's own temporaries go back to the pool and the
// per-run lists are emptied, while the recorded commands stay for the next run. Only m_TempRTs is
// handed back. Temporaries made in a list that the caller passed to ExecuteCommandBuffer remain
// the caller's to return.
void RenderingCommandBuffer::CleanupCommandBuffer()
{
    CleanupTemporaryRTArray(m_TempRTs);
    // With no active list, a later name lookup logs an error and finds nothing until the next
    // execution sets the list again.
    m_ActiveTempRTs = nullptr;
    m_ResolvedMaterials.clear();
    m_ResolvedTextures.clear();
    m_ResolvedRenderTextures.clear();
    m_NodeIndices.clear();
    ReleaseFences();
    std::fill(m_BuiltinRTs, m_BuiltinRTs + kBuiltinRenderTextureCount, nullptr);
}

// Searches the active list in order and returns the first entry with this name, or null. The
// pointer leads into the vector, so it is good only until an entry is added or removed.
std::pair<Tintwork::FastPropertyName, RenderTexture*>*
RenderingCommandBuffer::FindTempRTPair(Tintwork::FastPropertyName name)
{
    if (m_ActiveTempRTs == nullptr)
    {
        ErrorString(Format("CommandBuffer %s FindTempRTPair %s called while command buffer is not setup for execution "
                           "(m_ActiveTempRTs is NULL)",
                           m_Name.c_str(), name.GetName())
                        .c_str());
        return nullptr;
    }
    for (auto& pair : *m_ActiveTempRTs)
        if (pair.first == name)
            return &pair;
    return nullptr;
}

// Settles the built-in or temporary part of a reference. The active texture wins, then a built-in
// type, then a name. With neither a built-in type nor a name, texture is left as the caller set
// it, which is how a side-list entry passes through. False means the texture was not found, a
// warning was logged and the command should be skipped.
bool RenderingCommandBuffer::GetAndCheckRT(uint32_t builtinType, int32_t name, const char* what,
                                           RenderTexture*& texture)
{
    if (builtinType == kBuiltinRenderTextureCurrentActive)
    {
        texture = RenderTexture::GetActive(0);
        return true;
    }
    if (builtinType > 1 && builtinType < kBuiltinRenderTextureCount)
    {
        texture = m_BuiltinRTs[builtinType];
        // A null camera target is a valid result, meaning the camera has no target texture; any
        // other built-in type must have one.
        if (builtinType == kBuiltinRenderTextureCameraTarget || texture != nullptr)
            return true;
        WarningString(Format("CommandBuffer: built-in render texture type %i not found while executing %s (%s)",
                             int(builtinType), m_Name.c_str(), what)
                          .c_str());
        return false;
    }
    if (name == -1)
        return true;
    // name is an actual id here, so the lookup either finds a temporary made by an earlier command
    // or falls through to the warning.
    auto* pair = FindTempRTPair(Tintwork::FastPropertyName(name));
    if (pair != nullptr && pair->second != nullptr)
    {
        texture = pair->second;
        return true;
    }
    // An unknown name clears the caller's texture; an entry that holds no texture leaves it alone.
    if (pair == nullptr)
        texture = nullptr;
    WarningString(Format("CommandBuffer: temporary render texture %s not found while executing %s (%s)",
                         Tintwork::FastPropertyName(name).GetName(), m_Name.c_str(), what)
                      .c_str());
    return false;
}

// Runs the recorded commands once. queue may be null, which skips mesh and renderer draws. A null
// tempRTs means the buffer's own list, and cameraTarget, when given, replaces the current camera's
// target. Bit 0 of flags leaves the device state as the commands left it. Keywords and global
// shader properties set by commands are not put back in either case.
void RenderingCommandBuffer::ExecuteCommandBuffer(Tintwork::ShaderPassContext& context, RenderNodeQueue* queue,
                                                  uint32_t flags, TempRTArray* tempRTs, int queueType,
                                                  RenderTexture* cameraTarget)
{
    // Returns before any state is read, so an empty buffer costs nothing and leaves the results of
    // an earlier run untouched.
    if (m_Stream.empty())
        return;
    // The pointer stays set after the run, until CleanupCommandBuffer. A list passed by the caller
    // lets several buffers see the same temporaries by name.
    m_ActiveTempRTs = tempRTs != nullptr ? tempRTs : &m_TempRTs;
    // Cleared on each run so that a target from another camera cannot carry over.
    std::fill(m_BuiltinRTs, m_BuiltinRTs + kBuiltinRenderTextureCount, nullptr);
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr)
        m_BuiltinRTs[kBuiltinRenderTextureCameraTarget] = camera->GetCurrentTargetTexture();
    if (cameraTarget != nullptr)
        m_BuiltinRTs[kBuiltinRenderTextureCameraTarget] = cameraTarget;
    // Commands index these per-run lists, which keep the order of the recorded ones so that the
    // stored indices still match. They must be filled before MakeRenderNodes, which looks up its
    // materials here.
    m_ResolvedMaterials.assign(m_Materials.begin(), m_Materials.end());
    m_ResolvedTextures.assign(m_Textures.begin(), m_Textures.end());
    m_ResolvedRenderTextures.assign(m_RenderTextures.begin(), m_RenderTextures.end());
    MakeRenderNodes(queue);

    GfxDevice& device = GetGfxDevice();
    float depthBias = 0.0f, slopeBias = 0.0f;
    // Everything saved from here on is read before the first command runs, so that the restore
    // below returns to the caller's state.
    device.GetGlobalDepthBias(depthBias, slopeBias);
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    RenderTexture* activeTarget = RenderTexture::GetActive(0);
    const bool stencil = context.stencilStateEnabled;
    // Stencil state is on for the whole run, whatever the caller had; the earlier value comes back
    // with the rest of the state.
    context.stencilStateEnabled = true;

    Execution execution{context, queue, queueType};
    // RunCommands may stop early on a damaged stream. It returns normally, so the restore below
    // still takes place.
    RunCommands(execution);

    if ((flags & 1) == 0)
    {
        // Returns the shadow map to depth comparison and gives it back the filter mode it had
        // before the command.
        if (execution.shadowSampled != nullptr)
        {
            execution.shadowSampled->SetShadowSamplingMode(kShadowSamplingCompareDepths);
            execution.shadowSampled->SetFilterMode(execution.shadowSampledFilter);
        }
        // Skipped when no command changed targets, which avoids setting a target that is already
        // active.
        if (execution.targetsChanged)
            RenderTexture::SetActive(activeTarget);
        context.stencilStateEnabled = stencil;
        device.SetGlobalDepthBias(depthBias, slopeBias);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
}

namespace command_buffer_detail
{
// Reads the flag from the shared data. The acquired data carries a reference, so it is released
// again before the answer is returned; a material without shared data counts as not enabled.
bool EnablesInstancing(Material& material)
{
    SharedMaterialData* data = material.AcquireSharedMaterialData();
    const bool enabled = data != nullptr && data->enableInstancingVariants;
    if (data != nullptr)
        data->Release();
    return enabled;
}
} // namespace command_buffer_detail

// Fills m_NodeIndices with one entry per recorded draw, giving its node in the queue or -1 when it
// cannot be drawn. All nodes are made before the first command runs, so draws that use the same
// slot share one node.
void RenderingCommandBuffer::MakeRenderNodes(RenderNodeQueue* queue)
{
    // Done before the early return: with a null queue the slots still pass the range check in
    // RunCommands, and their draws are skipped without an error.
    m_NodeIndices.assign(m_NodeResolveInfos.size(), uint32_t(-1));
    if (queue == nullptr || m_NodeResolveInfos.empty())
        return;
    using command_buffer_detail::EnablesInstancing;
    // Reserves a run of nodes, one per draw. With first at 10, the third draw (i = 2) uses slot
    // 12, whether or not the draws before it succeeded.
    const uint32_t first = queue->AddClearedNodes(uint32_t(m_NodeResolveInfos.size()));
    PerThreadPageAllocator allocator;
    // Node data is taken from the queue's own pages, so it must not be used once the queue has let
    // go of them.
    allocator.pages = &queue->GetPages();
    for (size_t i = 0; i < m_NodeResolveInfos.size(); i++)
    {
        const NodeResolveInfo& info = m_NodeResolveInfos[i];
        // An index outside the list gives a null material. The draw's node index then stays -1 and
        // RunCommands skips it.
        Material* material =
            info.materialIndex < m_ResolvedMaterials.size() ? m_ResolvedMaterials[info.materialIndex] : nullptr;
        const uint32_t slot = first + uint32_t(i);
        // A renderer takes precedence over a mesh; without a material the entry falls through to
        // the mesh path, which rejects it as well.
        if (Renderer* renderer = info.renderer; renderer != nullptr && material != nullptr)
        {
            // The transform is brought up to date and the renderer is told it will be drawn before
            // its node is built, since the node takes its matrix and data from that state.
            renderer->GetTransformInfoAndUpdateSlow();
            renderer->SendWillRenderObject();
            const DeprecatedSourceData source{renderer, 0.0f, slot, &allocator};
            const int index = renderer->AddAsRenderNode(*queue, source);
            // A renderer that declined may have left the slot half filled, so it is reset to an
            // empty node.
            if (index < 0)
                queue->GetNode(slot) = RenderNode();
            // The index that AddAsRenderNode returned is stored, not the requested slot, and is
            // what the draw later uses.
            m_NodeIndices[i] = index < 0 ? uint32_t(-1) : uint32_t(index);
            continue;
        }
        Mesh* mesh = info.mesh;
        if (mesh == nullptr || material == nullptr)
            continue;
        // Bit 0 of flags marks a draw that needs an instancing material. Checking here reports the
        // error once per recorded entry and leaves its index at -1.
        if ((info.flags & 1) != 0 && !EnablesInstancing(*material))
        {
            ErrorStringObject(Format("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it "
                                     "doesn't enable instancing.",
                                     material->GetName())
                                  .c_str(),
                              material->GetInstanceID());
            continue;
        }
        // Changed vertices or indices are built into the mesh first, because the rendering data is
        // initialised from the mesh just below.
        if (mesh->GetVerticesDirty() || mesh->GetIndicesDirty())
            mesh->CreateMesh();
        RenderNode& node = queue->GetNode(slot);
        // Placement new in page memory, so the object is never deleted. The cleanup function set
        // on the node is what takes care of it.
        MeshRenderingData* data = new (allocator.Allocate(sizeof(MeshRenderingData))) MeshRenderingData();
        data->Init(*mesh, nullptr, 0);
        node.rendererData = data;
        node.cleanupFunction = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
        // Written last, so a slot becomes drawable only once its node has data and a cleanup
        // function.
        m_NodeIndices[i] = slot;
    }
}

// Walks the stream from start to end. Each command is located, measured and checked as a whole
// before any of its payload is read. A command whose references are bad is skipped and the walk
// goes on; an unknown kind or a payload that overruns the stream ends it, because the start of the
// next command is then unknown.
void RenderingCommandBuffer::RunCommands(Execution& execution)
{
    using namespace command_buffer_detail;
    GfxDevice& device = GetGfxDevice();
    ShaderPropertySheet& globals = Tintwork::GetGlobalShaderProperties();
    const size_t length = m_Stream.size();
    const uint8_t* data = m_Stream.data();
    // Starts at a value no command has, so an error on the first command is recognisable in the
    // log.
    uint32_t previous = kRenderCommandKindCount;
    size_t offset = 0;
    auto indexError = [&](const char* list, uint32_t index) {
        ErrorString(
            Format("RenderingCommandBuffer: %s index %u out of range in %s", list, index, m_Name.c_str()).c_str());
    };
    auto material = [&](uint32_t index, Material*& out)
    {
        // False means a bad index, already logged. A null entry counts as found, so callers also
        // test the material itself and skip the draw quietly.
        if (index >= m_ResolvedMaterials.size())
        {
            indexError("material", index);
            return false;
        }
        out = m_ResolvedMaterials[index];
        return true;
    };
    // -1 names no sheet; another index outside the list skips its command.
    auto propertySheet = [&](int32_t index, const ShaderPropertySheet*& out)
    {
        out = nullptr;
        if (index == -1)
            return true;
        if (index < 0 || size_t(index) >= m_PropertySheets.size())
        {
            indexError("property sheet", uint32_t(index));
            return false;
        }
        // The entry itself may be null, since AddPropertySheet accepts null; the draw then goes
        // ahead without a sheet.
        out = m_PropertySheets[size_t(index)];
        return true;
    };
    auto renderTexture = [&](const RTReference& r, const char* what, RenderTexture*& out)
    {
        // Starts from null, then takes the list entry if there is one, and lets GetAndCheckRT
        // replace it when the reference also names a built-in or a temporary. True with a null
        // texture is possible and means the default target to most callers.
        out = nullptr;
        if (r.index != kNoIndex)
        {
            if (r.index >= m_ResolvedRenderTextures.size())
            {
                indexError("render texture", r.index);
                return false;
            }
            out = m_ResolvedRenderTextures[r.index];
        }
        return GetAndCheckRT(r.builtinType, r.name, what, out);
    };
    // A draw's node slot and pass index; false (with its error) skips the command.
    auto checkNodeAndPass = [&](uint32_t nodeSlot, int pass, const Material& drawMaterial, const char* what)
    {
        // This checks only the slot. Whether the slot has a node is decided afterwards by the
        // caller, from the value in m_NodeIndices.
        if (nodeSlot >= m_NodeIndices.size())
        {
            indexError("node", nodeSlot);
            return false;
        }
        // -1 asks for every pass; any other value has to be one of the material's passes.
        if (pass != -1 && (pass < 0 || pass >= drawMaterial.GetPassCount()))
        {
            ErrorString(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass, what).c_str());
            return false;
        }
        return true;
    };

    while (offset < length)
    {
        // Payloads of odd length leave the offset unaligned, and each kind word starts on a 4-byte
        // boundary. After a command that ends at 13, the next kind is read at 16.
        offset = Align(offset, 4);
        // Fewer than four bytes left cannot hold a kind, so the walk ends quietly.
        if (offset + 4 > length)
            break;
        uint32_t kind;
        std::memcpy(&kind, data + offset, 4);
        if (kind >= kRenderCommandKindCount)
        {
            ErrorString(Format("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", int(kind),
                               int(previous), m_Name.c_str())
                            .c_str());
            return;
        }
        // For a pointer kind at offset 8 the kind ends at 12 and the payload moves up to 16; at
        // offset 12 it ends at 16 and needs no padding. Alignment is counted from the start of the
        // stream, not from the memory address.
        size_t payload = offset + 4;
        if (IsPointerAligned(kind))
            payload = Align(payload, 8);
        // Array kinds carry their count after the name (the value kind after shader and name).
        int32_t count = 0;
        const size_t countOffset = payload + (kind == kRenderCommandSetComputeValueParam ? 8 : 4);
        const bool counted = kind == kRenderCommandSetComputeValueParam || kPayloadSizes[kind] == -2;
        // Read only if all four bytes of the count lie inside the stream; otherwise count stays 0
        // and the test below rejects the command.
        if (counted && countOffset + 4 <= length)
            std::memcpy(&count, data + countOffset, 4);
        const int size = GetRenderCommandPayloadSize(kind, count, nullptr);
        // This one test covers the whole payload, which is why the reads in the cases below need
        // no checks of their own. For a vector array of 2 at offset 0, the payload starts at 4,
        // size is 40 and the stream must be at least 44 bytes long.
        if (size < 0 || (counted && countOffset + 4 > length) || payload + size_t(size) > length)
        {
            ErrorString(Format("RenderingCommandBuffer command %d (previous command: %d) runs past the end of the "
                               "stream in %s",
                               int(kind), int(previous), m_Name.c_str())
                            .c_str());
            return;
        }
        // Only reports. The command is executed all the same.
        if (execution.queueType != kRenderCommandQueueDefault && !AllowedOnAsyncCompute(kind))
            ErrorString(Format("Command buffer %s contains at least one command (command type: %d) that is not "
                               "suitable to be executed in async compute: (previous command: %d)",
                               m_Name.c_str(), int(kind), int(previous))
                            .c_str());

        // A separate reader for each command: how far a case reads has no effect on where the next
        // command starts, so a case may stop at any field.
        PayloadReader in(data + payload);
        switch (kind)
        {
        case kRenderCommandDrawProcedural:
        case kRenderCommandDrawProceduralIndirect:
        {
            // Both kinds have the same layout and differ only in what the two last numbers before
            // the sheet mean.
            const bool indirect = kind == kRenderCommandDrawProceduralIndirect;
            const Matrix4x4f matrix = in.Get<Matrix4x4f>();
            const uint32_t materialIndex = in.Get<uint32_t>();
            const int32_t pass = in.Get<int32_t>();
            const GfxPrimitiveType topology = GfxPrimitiveType(in.Get<uint32_t>());
            // Vertex and instance counts, or the arguments buffer and its byte offset.
            const int32_t first = in.Get<int32_t>();
            const int32_t second = in.Get<int32_t>();
            const ShaderPropertySheet* sheet = nullptr;
            Material* drawMaterial = nullptr;
            // The sheet index is read only if the material is good. Leaving it unread is harmless,
            // as the walk moves on by the measured size.
            if (!material(materialIndex, drawMaterial) || drawMaterial == nullptr || !propertySheet(in.Get<int32_t>(), sheet))
                break;
            const int passCount = drawMaterial->GetPassCount();
            if (pass != -1 && (pass < 0 || pass >= passCount))
            {
                ErrorString(Format("RenderingCommandBuffer: invalid pass index %i in %s", pass,
                                   indirect ? "DrawProceduralIndirect" : "DrawProcedural")
                                .c_str());
                break;
            }
            device.SetWorldMatrix(matrix);
            for (int i = 0; i < passCount; i++)
            {
                // With pass at -1 all passes are drawn in order; otherwise only the chosen one
                // gets past this line.
                if (pass != -1 && pass != i)
                    continue;
                if (drawMaterial->SetPassFast(i, execution.context) == kNoPass)
                    continue;
                // The sheet is applied for every pass, after the pass itself has been set, so its
                // values come on top of the material's.
                if (sheet != nullptr)
                    device.SetShaderPropertiesShared(*sheet);
                if (indirect)
                    DrawUtil::DrawProceduralIndirect(topology, ComputeBufferID(uint32_t(first)), uint32_t(second));
                else
                    DrawUtil::DrawProcedural(topology, first, second);
            }
            break;
        }
        case kRenderCommandDrawRenderer:
        {
            const uint32_t materialIndex = in.Get<uint32_t>();
            // Sub-mesh and pass share one 4-byte word as signed 16-bit values, so a stored 0xFFFF
            // in the pass half reads as -1.
            const int16_t subMesh = in.Get<int16_t>();
            const int16_t pass = in.Get<int16_t>();
            const uint32_t nodeSlot = in.Get<uint32_t>();
            Material* drawMaterial = nullptr;
            if (!material(materialIndex, drawMaterial) || drawMaterial == nullptr ||
                !checkNodeAndPass(nodeSlot, pass, *drawMaterial, "DrawRenderer"))
                break;
            const int passCount = drawMaterial->GetPassCount();
            const uint32_t nodeIndex = m_NodeIndices[nodeSlot];
            // The slot was valid but nothing could be prepared for it, or there is no queue; in
            // either case the draw is dropped without a further message.
            if (nodeIndex == uint32_t(-1) || execution.queue == nullptr)
                break;
            const RenderNode& node = execution.queue->GetNode(nodeIndex);
            // A node that has no draw function has nothing to call.
            if (node.drawFunction == nullptr)
                break;
            // The matrix comes from the renderer's node, as this command stores none of its own.
            device.SetWorldMatrix(node.worldMatrix);
            // The sub-mesh is mapped into the static batch once, before the loop, as it is the
            // same for every pass.
            const int drawSubMesh =
                CalculateDrawRendererSubMesh(subMesh, node.staticBatchSubMeshCount, node.staticBatchFirstSubMesh);
            for (int i = 0; i < passCount; i++)
            {
                if (pass != -1 && pass != i)
                    continue;
                const uint32_t channels = drawMaterial->SetPassFast(i, execution.context);
                if (channels != kNoPass)
                    node.drawFunction(*execution.queue, nodeIndex, channels, drawSubMesh);
            }
            break;
        }
        case kRenderCommandDrawMesh:
        {
            const Matrix4x4f matrix = in.Get<Matrix4x4f>();
            const uint32_t materialIndex = in.Get<uint32_t>();
            const int16_t subMesh = in.Get<int16_t>();
            const int16_t pass = in.Get<int16_t>();
            const int32_t sheet = in.Get<int32_t>();
            const uint32_t nodeSlot = in.Get<uint32_t>();
            Material* drawMaterial = nullptr;
            const ShaderPropertySheet* properties = nullptr;
            // The conditions run from left to right, so the material is known to be non-null
            // before its pass count is used.
            if (!material(materialIndex, drawMaterial) || drawMaterial == nullptr ||
                !checkNodeAndPass(nodeSlot, pass, *drawMaterial, "DrawMesh") || !propertySheet(sheet, properties))
                break;
            const int passCount = drawMaterial->GetPassCount();
            const uint32_t nodeIndex = m_NodeIndices[nodeSlot];
            if (nodeIndex == uint32_t(-1) || execution.queue == nullptr)
                break;
            // Relies on the slot having been made from a mesh, since the cast does not check. A
            // renderer's slot would hold data of another type.
            MeshRenderingData* data = static_cast<MeshRenderingData*>(execution.queue->GetNode(nodeIndex).rendererData);
            device.SetWorldMatrix(matrix);
            for (int i = 0; i < passCount; i++)
            {
                if (pass != -1 && pass != i)
                    continue;
                // The channels returned by the pass decide which vertex streams are extracted, so
                // buffers and range have to be worked out again for every pass.
                const uint32_t channels = drawMaterial->SetPassFast(i, execution.context);
                MeshBuffers buffers;
                DrawBuffersRange range;
                if (channels == kNoPass || !data->ExtractMeshBuffersAndDrawRange(channels, subMesh, buffers, range))
                    continue;
                if (properties != nullptr)
                    device.SetShaderPropertiesShared(*properties);
                device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                                   buffers.vertexDecl, channels);
            }
            break;
        }
        case kRenderCommandDrawMeshInstanced:
        case kRenderCommandDrawMeshInstancedIndirect:
        {
            // The two kinds share the mesh and pass set-up. The indirect one takes its instance
            // count from an arguments buffer; the direct one has InstancingBatcher build the
            // instances from the property sheet.
            const bool indirect = kind == kRenderCommandDrawMeshInstancedIndirect;
            const uint32_t materialIndex = in.Get<uint32_t>();
            const int16_t subMesh = in.Get<int16_t>();
            const int16_t pass = in.Get<int16_t>();
            // These two fields exist only in the indirect layout. Reading them for a direct draw
            // would shift the sheet index and node slot that follow.
            const uint32_t argsBuffer = indirect ? in.Get<uint32_t>() : 0;
            const uint32_t argsOffset = indirect ? in.Get<uint32_t>() : 0;
            const int32_t sheetIndex = in.Get<int32_t>();
            const uint32_t nodeSlot = in.Get<uint32_t>();
            Material* drawMaterial = nullptr;
            const ShaderPropertySheet* sheet = nullptr;
            if (!material(materialIndex, drawMaterial) || drawMaterial == nullptr ||
                !checkNodeAndPass(nodeSlot, pass, *drawMaterial,
                                  indirect ? "DrawMeshInstancedIndirect" : "DrawMeshInstanced") ||
                !propertySheet(sheetIndex, sheet))
                break;
            const int passCount = drawMaterial->GetPassCount();
            const uint32_t nodeIndex = m_NodeIndices[nodeSlot];
            // The explicit instanced draw takes its instances from the sheet: without one nothing draws.
            if (nodeIndex == uint32_t(-1) || execution.queue == nullptr || (!indirect && sheet == nullptr))
                break;
            MeshRenderingData* meshData =
                static_cast<MeshRenderingData*>(execution.queue->GetNode(nodeIndex).rendererData);
            Shader* shader = drawMaterial->GetShader();
            Tintwork::IntShader* tree = shader != nullptr ? shader->GetTintworkShader() : nullptr;
            // Needed only by the direct draw. The reference is held across the whole pass loop
            // because the batcher keeps a pointer into the shared properties.
            SharedMaterialData* shared = indirect ? nullptr : drawMaterial->AcquireSharedMaterialData();
            if (tree == nullptr || tree->GetSubShaderCount() == 0 || (!indirect && shared == nullptr))
            {
                // The acquired data has to be released on this way out too.
                if (shared != nullptr)
                    shared->Release();
                break;
            }
            // Function-level statics, so each keyword is looked up once, on the first instanced
            // draw.
            static const int s_Instancing = keywords::Create("INSTANCING_ON");
            static const int s_Procedural = keywords::Create("PROCEDURAL_INSTANCING_ON");
            // The whole set is saved, so keywords that earlier commands switched on survive this
            // draw.
            const ShaderKeywordSet savedKeywords = execution.context.keywords;
            // Set before any pass is applied, since the pass chooses its shader variant by the
            // keywords in the context.
            execution.context.keywords.set(size_t(indirect ? s_Procedural : s_Instancing));
            for (int i = 0; i < passCount; i++)
            {
                if (pass != -1 && pass != i)
                    continue;
                MeshBuffers buffers;
                DrawBuffersRange range;
                if (indirect)
                {
                    const uint32_t channels = drawMaterial->SetPassFast(i, execution.context);
                    if (channels == kNoPass ||
                        !meshData->ExtractMeshBuffersAndDrawRange(channels, subMesh, buffers, range))
                        continue;
                    if (sheet != nullptr)
                        device.SetShaderPropertiesShared(*sheet);
                    // Only the sub-mesh's topology is used from the range; the counts come from
                    // the arguments buffer, starting argsOffset bytes in.
                    device.DrawBuffersIndirect(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount,
                                               buffers.vertexDecl, channels, range.topology,
                                               ComputeBufferID(argsBuffer), argsOffset);
                    continue;
                }
                Tintwork::SubPrograms programs;
                // Applies the pass like SetPassFast does for the other draws, but also hands back
                // the chosen programs, whose parameters the batcher needs.
                const uint32_t channels = Material::ApplyMaterialPassAndKeywordsWithCache(
                    *shared, execution.context, shader, tree->GetActiveSubShader().GetPass(size_t(i)), i, &programs);
                if (channels == kNoPass || !meshData->ExtractMeshBuffersAndDrawRange(channels, subMesh, buffers, range))
                    continue;
                // One entry per shader stage, null where the pass has no program for it.
                const GpuProgramParameters* stages[6] = {};
                for (int stage = 0; stage < 6; stage++)
                    stages[stage] =
                        programs.programs[stage] != nullptr ? programs.programs[stage]->m_Parameters : nullptr;
                // Built anew for each pass, because the passes may use programs with different
                // instancing buffers.
                InstancingBatcher batcher;
                batcher.BuildFrom(stages, 6);
                batcher.m_MaterialSheet = &shared->properties;
                // Programs without an instancing buffer cannot take the instances.
                if (batcher.GetMaxInstances() == InstancingBatcher::kNoLimit)
                    continue;
                // A mesh without an index buffer still needs a stride for the call, so 2 is
                // passed.
                const int indexStride = buffers.indexBuffer != nullptr ? int(buffers.indexBuffer->GetDesc().stride) : 2;
                batcher.RenderInstances(device, *sheet, buffers.indexBuffer, indexStride, buffers.vertexStreams,
                                        buffers.vertexStreamCount, buffers.vertexDecl, range, channels);
            }
            // Reached by all ways out of the loop, as passes are left with continue. Skipping it
            // would leave the instancing variants on for later commands.
            execution.context.keywords = savedKeywords;
            if (shared != nullptr)
                shared->Release();
            break;
        }
        case kRenderCommandSetComputeValueParam:
        case kRenderCommandSetComputeTextureParam:
        case kRenderCommandSetComputeBufferParam:
        case kRenderCommandDispatchCompute:
        {
            // All four compute kinds begin with the shader's instance id. A shader that no longer
            // exists skips the command without a message.
            ComputeShader* shader = ComputeShader::FindByInstanceID(in.Get<int32_t>());
            if (shader == nullptr)
                break;
            if (kind == kRenderCommandSetComputeValueParam)
            {
                const Tintwork::FastPropertyName name(in.Get<int32_t>());
                // A length in bytes; the values follow directly and are passed as a pointer into
                // the stream.
                const int32_t n = in.Get<int32_t>();
                shader->SetValueParam(name, n, in.Here());
                break;
            }
            const uint32_t kernel = in.Get<uint32_t>();
            if (kind == kRenderCommandDispatchCompute)
            {
                const int32_t x = in.Get<int32_t>();
                const int32_t y = in.Get<int32_t>();
                const int32_t z = in.Get<int32_t>();
                const uint32_t args = in.Get<uint32_t>();
                const uint32_t argsOffset = in.Get<uint32_t>();
                // A zero buffer id means the three group counts are used. With a buffer they are
                // ignored and the counts are taken from it at argsOffset. The fields are always
                // present, so the layout does not change.
                if (args == 0)
                    shader->DispatchComputeShader(kernel, uint32_t(x), uint32_t(y), uint32_t(z));
                else
                    shader->DispatchComputeShader(kernel, ComputeBufferID(args), argsOffset);
                break;
            }
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            if (kind == kRenderCommandSetComputeBufferParam)
            {
                shader->SetBufferParam(kernel, name, ComputeBufferID(in.Get<uint32_t>()));
                break;
            }
            // Looked up by instance id instead of through a side list. The built-in or temporary
            // reference is tried only if this finds nothing.
            Texture* texture = PPtr<Texture>(in.Get<int32_t>());
            const uint32_t builtinType = in.Get<uint32_t>();
            const int32_t tempName = in.Get<int32_t>();
            if (texture == nullptr)
            {
                RenderTexture* found = nullptr;
                if (GetAndCheckRT(builtinType, tempName, "SetComputeTextureParam", found))
                    texture = found;
            }
            // When neither reference gives a texture, the parameter is set to the black 2D
            // texture, so the kernel does not keep the one bound earlier.
            if (texture != nullptr)
                shader->SetTextureParam(kernel, name, texture->GetTextureID(), texture->GetDimension());
            else
                shader->SetTextureParam(kernel, name, builtintex::GetBlackTextureID(), kTexDim2D);
            break;
        }
        case kRenderCommandSetRenderTargetMulti:
        {
            const int32_t colorCount = in.Get<int32_t>();
            RTReference colors[8];
            // The stream holds eight indices, then eight types, then eight names, whatever
            // colorCount is. All 24 values must be read to reach the depth reference.
            for (RTReference& r : colors)
                r.index = in.Get<uint32_t>();
            for (RTReference& r : colors)
                r.builtinType = in.Get<uint32_t>();
            for (RTReference& r : colors)
                r.name = in.Get<int32_t>();
            const RTReference depth = ReadRTReference(in);
            const int32_t mip = in.Get<int32_t>();
            const int32_t face = in.Get<int32_t>();
            const int32_t slice = in.Get<int32_t>();
            // The arrays have eight entries, so a larger count would run past them. The fields
            // after it are already read, and the command is simply dropped.
            if (colorCount < 1 || colorCount > 8)
            {
                ErrorString(Format("RenderingCommandBuffer: colour target count %d out of range in %s", int(colorCount),
                                   m_Name.c_str())
                                .c_str());
                break;
            }
            RenderSurfaceHandle surfaces[8];
            RenderTexture* textures[8] = {};
            bool found = true;
            // The loop ends at the first reference that cannot be found, so one bad target gives
            // one message. No target has been changed by then.
            for (int i = 0; i < colorCount && found; i++)
            {
                found = renderTexture(colors[i], "SetRenderTarget color buffer", textures[i]);
                if (found && textures[i] != nullptr && EnsureRenderTextureIsCreated(textures[i]) != nullptr)
                    surfaces[i] = textures[i]->GetColorSurfaceHandle();
                else if (found)
                    surfaces[i] = RenderSurfaceHandle(device.GetBackBufferColorSurface());
            }
            RenderTexture* depthTexture = nullptr;
            RenderSurfaceHandle depthSurface;
            // The assignment inside the condition is intended: it records a missing depth texture
            // for the test below, and it is skipped if a colour target already failed.
            if (found && (found = renderTexture(depth, "SetRenderTarget depth buffer", depthTexture)))
                depthSurface = depthTexture != nullptr && EnsureRenderTextureIsCreated(depthTexture) != nullptr
                                   ? depthTexture->GetDepthSurfaceHandle()
                                   : RenderSurfaceHandle(device.GetBackBufferDepthSurface());
            if (!found)
                break;
            // Set in a single call after all references are resolved, so either the whole group of
            // targets changes or none of it does.
            RenderTexture::SetActive(colorCount, surfaces, depthSurface, textures, mip, face, slice);
            execution.targetsChanged = true;
            break;
        }
        case kRenderCommandSetGlobalBuffer:
        {
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            globals.SetComputeBuffer(name, ComputeBufferID(in.Get<uint32_t>()));
            break;
        }
        case kRenderCommandSetRenderTarget:
        {
            const RTReference r = ReadRTReference(in);
            const int32_t mip = in.Get<int32_t>();
            const int32_t face = in.Get<int32_t>();
            const int32_t slice = in.Get<int32_t>();
            RenderTexture* target = nullptr;
            // If the reference cannot be found the current target stays, and later draws go there.
            // A null target is passed on, which is how a camera without a target texture is
            // handled.
            if (renderTexture(r, "SetRenderTarget", target))
            {
                RenderTexture::SetActive(target, mip, face, slice);
                execution.targetsChanged = true;
            }
            break;
        }
        case kRenderCommandSetRandomWriteTargetTexture:
        {
            const int32_t slot = in.Get<int32_t>();
            const RTReference r = ReadRTReference(in);
            RenderTexture* texture = nullptr;
            if (!renderTexture(r, "SetRWTexture target", texture))
                break;
            // Stays at its default unless the texture allows random writes and exists. The slot is
            // written in each of these cases, so it does not keep an earlier texture after an
            // error.
            TextureID id;
            if (texture != nullptr && (texture->GetCreationFlags() & kRTFlagRandomWrite) == 0)
                ErrorString(Format("CommandBuffer: RenderTexture '%s' cannot be used with SetRandomWriteTarget because "
                                   "it does not have random write enabled",
                                   texture->GetName())
                                .c_str());
            else if (texture != nullptr && EnsureRenderTextureIsCreated(texture) != nullptr)
                id = texture->GetTextureID();
            device.SetRandomWriteTargetTexture(slot, id);
            break;
        }
        case kRenderCommandSetRandomWriteTargetBuffer:
        {
            const int32_t slot = in.Get<int32_t>();
            // Only the low byte of this word is the flag; 0x100, for instance, reads as false. The
            // word also keeps the pointer behind it on an 8-byte boundary.
            const bool keepCounter = in.Get<uint32_t>() & 0xFF;
            ComputeBuffer* buffer = in.Get<ComputeBuffer*>();
            // The counter is reset before the buffer is bound, unless the command asked to keep
            // it.
            if (buffer != nullptr && !keepCounter)
                buffer->SetCounterValue(0);
            device.SetRandomWriteTargetBuffer(slot, buffer != nullptr ? buffer->GetBufferHandle() : ComputeBufferID());
            break;
        }
        case kRenderCommandCopyCounterValue:
        {
            // The stream holds the raw pointers, so both buffer objects have to be alive when the
            // command runs.
            ComputeBuffer* source = in.Get<ComputeBuffer*>();
            ComputeBuffer* destination = in.Get<ComputeBuffer*>();
            ComputeBuffer::CopyCount(source, destination, in.Get<uint32_t>());
            break;
        }
        case kRenderCommandClearRandomWriteTargets:
            device.ClearRandomWriteTargets();
            break;
        case kRenderCommandSetViewport:
        {
            const RectT<int> rect = in.Get<RectT<int>>();
            device.SetViewport(rect);
            break;
        }
        case kRenderCommandClearRenderTarget:
        {
            const ColorRGBAf color = in.Get<ColorRGBAf>();
            const float depth = in.Get<float>();
            const uint32_t clearFlags = in.Get<uint32_t>();
            const uint32_t stencilValue = in.Get<uint32_t>();
            // Clears whatever target is active at this point, so the command depends on the target
            // commands before it.
            GraphicsHelper::Clear(GfxClearFlags(clearFlags), color, depth, stencilValue, execution.context);
            break;
        }
        case kRenderCommandGetTemporaryRT:
        {
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            RenderTextureDesc desc = in.Get<RenderTextureDesc>();
            const int32_t filterMode = in.Get<int32_t>();
            const bool stereo = in.Get<uint8_t>() != 0;
            // A stereo request overrides the recorded usage at run time, giving 2 if the device is
            // in single-pass stereo and 0 if it is not. Without the flag the recorded value is
            // used.
            if (stereo)
                desc.vrUsage = device.GetSinglePassStereo() != kSinglePassStereoNone ? 2 : 0;
            RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(desc);
            // If the pool returns none, nothing is listed under the name, and later commands that
            // use it warn and are skipped.
            if (texture != nullptr)
            {
                texture->SetFilterMode(filterMode);
                // Listing the texture makes it reachable by name for later commands and lets the
                // clean-up return it if no command does.
                m_ActiveTempRTs->push_back(std::make_pair(name, texture));
                FastTexturePropertyName names(name);
                const TextureRef ref = MakeTextureRef(texture);
                // The texture is also bound as a global under the same name, so shaders can sample
                // it without a separate command.
                globals.SetTextureFromTextureRef(names, &ref);
            }
            break;
        }
        case kRenderCommandReleaseTemporaryRT:
        {
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            auto* pair = FindTempRTPair(name);
            // A name that is not listed is ignored, so releasing a temporary twice does nothing
            // the second time.
            if (pair != nullptr)
            {
                if (pair->second != nullptr)
                    GetRenderBufferManager().ReleaseTempBuffer(pair->second);
                *pair = m_ActiveTempRTs->back();
                m_ActiveTempRTs->pop_back();
            }
            break;
        }
        case kRenderCommandSetGlobalFloat:
        {
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            globals.SetFloat(name, in.Get<float>());
            break;
        }
        case kRenderCommandSetGlobalVector:
        {
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            const Vector4f value = in.Get<Vector4f>();
            // Built-in vectors live in the device's own table, not in the global sheet. The index
            // is compared with the table's size first; a name beyond it is stored in the sheet.
            if (name.IsBuiltin() && name.BuiltinKind() == Tintwork::kBuiltinKindVector &&
                name.BuiltinIndex() < kShaderVecBuiltinCount)
            {
                device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(name.BuiltinIndex()), value);
                // Marks the table as changed, so that the new value is picked up by later draws.
                device.GetBuiltinParamValues().SetDirty(true);
            }
            else
                globals.SetVector(name, value);
            break;
        }
        case kRenderCommandSetGlobalMatrix:
        {
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            const Matrix4x4f value = in.Get<Matrix4x4f>();
            // Same split as for vectors: built-in matrices go to the device's table, all others to
            // the global sheet.
            if (name.IsBuiltin() && name.BuiltinKind() == Tintwork::kBuiltinKindMatrix &&
                name.BuiltinIndex() < kShaderMatBuiltinCount)
            {
                device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(name.BuiltinIndex()), value);
                device.GetBuiltinParamValues().SetDirty(true);
            }
            else
                globals.SetMatrix(name, value);
            break;
        }
        case kRenderCommandSetGlobalTexture:
        {
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            const uint32_t textureIndex = in.Get<uint32_t>();
            const int32_t builtinType = in.Get<int32_t>();
            const int32_t tempName = in.Get<int32_t>();
            Texture* texture = nullptr;
            // -1 means the texture comes from the side list; with any other value the list index
            // is ignored and the built-in type or temporary name decides.
            if (builtinType == -1)
            {
                if (textureIndex >= m_ResolvedTextures.size())
                {
                    indexError("texture", textureIndex);
                    break;
                }
                // A null entry is not an error: the reference made from it below is set as the
                // global, replacing the earlier texture.
                texture = m_ResolvedTextures[textureIndex];
            }
            else
            {
                RenderTexture* found = nullptr;
                // Leaves the global as it was when the texture cannot be found.
                if (!GetAndCheckRT(uint32_t(builtinType), tempName, "SetGlobalTexture", found))
                    break;
                texture = found;
            }
            FastTexturePropertyName names(name);
            const TextureRef ref = MakeTextureRef(texture);
            globals.SetTextureFromTextureRef(names, &ref);
            break;
        }
        case kRenderCommandSetGlobalFloatArray:
        case kRenderCommandSetGlobalVectorArray:
        case kRenderCommandSetGlobalMatrixArray:
        {
            const Tintwork::FastPropertyName name(in.Get<int32_t>());
            const int32_t n = in.Get<int32_t>();
            const ShaderPropertyType type = kind == kRenderCommandSetGlobalFloatArray    ? kShaderPropFloat
                                            : kind == kRenderCommandSetGlobalVectorArray ? kShaderPropVector
                                                                                         : kShaderPropMatrix;
            // The values are handed over directly from the stream, behind the 8 bytes of name and
            // count. n counts elements, and the type tells how large each one is.
            globals.SetArrayProperty(name, type, in.Here(), n);
            break;
        }
        case kRenderCommandSetViewProjectionMatrices:
        {
            const Matrix4x4f projection = in.Get<Matrix4x4f>();
            const Matrix4x4f view = in.Get<Matrix4x4f>();
            const bool setProjection = in.Get<uint8_t>() != 0;
            const bool setView = in.Get<uint8_t>() != 0;
            // The flags choose which matrices apply; both are always stored. If both change, the
            // projection goes first and the view second. A projection on its own is followed by an
            // explicit update of the combined matrix. With neither flag set nothing happens.
            if (setProjection)
            {
                device.SetProjectionMatrix(projection);
                if (setView)
                    device.SetViewMatrix(view);
                else
                    device.UpdateViewProjectionMatrix();
            }
            else if (setView)
                device.SetViewMatrix(view);
            break;
        }
        case kRenderCommandCopyTexture:
        {
            // Each side: texture index, built-in type, temporary name, then its element, mip and position.
            Texture* sides[2] = {nullptr, nullptr};
            bool found = true;
            int32_t values[2][6] = {};
            for (int side = 0; side < 2; side++)
            {
                const RTReference r = ReadRTReference(in);
                // The source has six values, the last two being its size, and the destination has
                // four, as it takes the source's size. All are read before any check, so that the
                // second side starts at the right place.
                for (int v = 0; v < (side == 0 ? 6 : 4); v++)
                    values[side][v] = in.Get<int32_t>();
                if (r.index != kNoIndex)
                {
                    if (r.index >= m_ResolvedTextures.size())
                    {
                        indexError("texture", r.index);
                        found = false;
                        // Goes on to the other side, so that both bad references are reported in
                        // one run.
                        continue;
                    }
                    sides[side] = m_ResolvedTextures[r.index];
                }
                // Also reached when the list entry exists but is null; the built-in or temporary
                // reference is then tried.
                if (sides[side] == nullptr)
                {
                    RenderTexture* texture = nullptr;
                    // The lookup stands before && found, so it runs and reports even if the first
                    // side has failed, and a success here cannot hide that failure.
                    found =
                        GetAndCheckRT(r.builtinType, r.name, side == 0 ? "Copy source" : "Copy destination", texture) &&
                        found;
                    sides[side] = texture;
                }
            }
            const int32_t mode = in.Get<int32_t>();
            if (!found)
                break;
            const int32_t* src = values[0];
            const int32_t* dst = values[1];
            // The mode says how much of the recorded values applies: 1 copies whole textures, 2
            // one element, 3 one mip of an element, and 4 a region. The other values are stored
            // but unused, and an unknown mode copies nothing.
            if (mode == 1)
                CopyTexture(sides[0], sides[1]);
            else if (mode == 2)
                CopyTexture(sides[0], src[0], sides[1], dst[0]);
            else if (mode == 3)
                CopyTexture(sides[0], src[0], src[1], sides[1], dst[0], dst[1]);
            else if (mode == 4)
                CopyTexture(sides[0], src[0], src[1], src[2], src[3], src[4], src[5], sides[1], dst[0], dst[1], dst[2],
                            dst[3]);
            break;
        }
        case kRenderCommandSetShadowSamplingMode:
        {
            const RTReference r = ReadRTReference(in);
            const ShadowSamplingMode mode = ShadowSamplingMode(in.Get<int32_t>());
            RenderTexture* texture = nullptr;
            // A missing texture, or one that is not in the shadow-map format, is left untouched.
            if (!renderTexture(r, "Shadowmap", texture) || texture == nullptr ||
                texture->GetColorFormat() != kShadowMapColorFormat)
                break;
            texture->SetShadowSamplingMode(mode);
            execution.shadowSampled = texture;
            // Read before the line below may change it, since ExecuteCommandBuffer restores this
            // value at the end.
            execution.shadowSampledFilter = texture->GetFilterMode();
            // Raw depth values are read with filter mode 0.
            if (mode == kShadowSamplingRawDepth)
                texture->SetFilterMode(0);
            break;
        }
        case kRenderCommandBlit:
        {
            const RTReference from = ReadRTReference(in);
            const RTReference to = ReadRTReference(in);
            const uint32_t materialIndex = in.Get<uint32_t>();
            // Only the low 16 bits hold the pass, and the cast restores the sign: 0xFFFF becomes
            // -1, while 0x0002 stays 2.
            const int32_t pass = int16_t(in.Get<int32_t>() & 0xFFFF);
            const Vector2f scale = in.Get<Vector2f>();
            const Vector2f offset = in.Get<Vector2f>();
            Texture* source = nullptr;
            bool found = true;
            if (from.index != kNoIndex)
            {
                if (from.index >= m_ResolvedTextures.size())
                {
                    indexError("texture", from.index);
                    break;
                }
                source = m_ResolvedTextures[from.index];
            }
            // A missing source is looked up here, except for the active texture, which has to wait
            // until the flags are settled.
            if (source == nullptr && from.builtinType != kBuiltinRenderTextureCurrentActive)
            {
                RenderTexture* texture = nullptr;
                found = GetAndCheckRT(from.builtinType, from.name, "Blit source", texture);
                source = texture;
            }
            // An index outside the list is no error here: it means a blit without a material.
            Material* blitMaterial =
                materialIndex < m_ResolvedMaterials.size() ? m_ResolvedMaterials[materialIndex] : nullptr;
            Tintwork::FastPropertyName mainTex;
            mainTex.Init("_MainTex");
            // The source is offered as the main texture only if one was named and the material has
            // such a property.
            const uint32_t flags = source != nullptr && blitMaterial != nullptr && blitMaterial->HasProperty(mainTex)
                                       ? ImageFilters::kBlitSetRT | ImageFilters::kBlitSetMainTex
                                       : ImageFilters::kBlitSetRT;
            // The active texture is looked up only now, so it never counts as a source for the flags.
            if (source == nullptr && from.builtinType == kBuiltinRenderTextureCurrentActive)
                source = RenderTexture::GetActive(0);
            RenderTexture* destination = nullptr;
            // If the source was not found the destination is not looked up, so only one warning
            // appears.
            if (!found || !renderTexture(to, "Blit destination", destination))
                break;
            // The device keeps no current slice here: every destination takes slice 0.
            const int slice = 0;
            // With a material, the recorded scale and offset are not used; the neutral values 1
            // and 0 are passed. The plain blit applies the recorded ones.
            if (blitMaterial != nullptr)
                ImageFilters::Blit(execution.context, source, destination, slice, blitMaterial, pass, flags, -1,
                                   Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
            else
                ImageFilters::Blit(execution.context, source, destination, slice, scale, offset, false);
            // The blit leaves its destination as the target, so the caller's target has to be put
            // back after the run.
            execution.targetsChanged = true;
            break;
        }
        case kRenderCommandSetShaderKeyword:
        {
            const int32_t keyword = in.Get<int32_t>();
            const bool enable = in.Get<uint8_t>() != 0;
            // The set is a fixed-size bit set: an index past it names no keyword.
            if (keyword < 0 || size_t(keyword) >= execution.context.keywords.size())
                indexError("keyword", uint32_t(keyword));
            else
                execution.context.keywords.set(size_t(keyword), enable);
            break;
        }
        case kRenderCommandSetGlobalDepthBias:
        {
            // Read in a statement of its own: two reads as arguments of one call could happen in
            // either order and swap the values.
            const float bias = in.Get<float>();
            device.SetGlobalDepthBias(bias, in.Get<float>());
            break;
        }
        case kRenderCommandCreateGPUFence:
        case kRenderCommandWaitOnGPUFence:
        {
            // Both kinds hold the fence pointer followed by the stage, and differ only in whether
            // the fence is inserted or waited for.
            GPUFenceInternals* fence = in.Get<GPUFenceInternals*>();
            const SynchronisationStage stage = SynchronisationStage(in.Get<int32_t>());
            if (kind == kRenderCommandCreateGPUFence)
                device.CreateGPUFence(fence, stage);
            else
                device.WaitOnGPUFence(fence, stage);
            break;
        }
        case kRenderCommandIssuePluginEvent:
        {
            // The function pointer is read first, by itself, for the same reason of evaluation
            // order; the event id follows it.
            OrreryRenderingEvent callback = in.Get<OrreryRenderingEvent>();
            device.InsertCustomMarkerCallback(callback, in.Get<int32_t>());
            break;
        }
        case kRenderCommandIssuePluginEventAndData:
        {
            OrreryRenderingEventAndData callback = in.Get<OrreryRenderingEventAndData>();
            const int32_t eventId = in.Get<int32_t>();
            // The event id ends at byte 12, and the data pointer starts at 16 to stay on an 8-byte
            // boundary. Without this read the pointer would be taken four bytes too early.
            in.Get<int32_t>(); // padding
            device.InsertCustomMarkerCallbackAndData(callback, eventId, in.Get<void*>(), 0);
            break;
        }
        case kRenderCommandGenerateMips:
        {
            // Looked up by instance id when the command runs, so a texture destroyed since
            // recording is skipped.
            RenderTexture* texture = PPtr<RenderTexture>(in.Get<int32_t>());
            if (texture != nullptr)
                texture->GenerateMips();
            break;
        }
        case kRenderCommandIssuePluginCustomBlit:
        {
            OrreryRenderingEventAndData callback = in.Get<OrreryRenderingEventAndData>();
            const uint32_t command = in.Get<uint32_t>();
            const RTReference from = ReadRTReference(in);
            const RTReference to = ReadRTReference(in);
            const uint32_t commandParam = in.Get<uint32_t>();
            const uint32_t commandFlags = in.Get<uint32_t>();
            RenderTexture* source = nullptr;
            RenderTexture* destination = nullptr;
            if (!renderTexture(from, "Plugin Custom Blit Source", source) ||
                !renderTexture(to, "Plugin Custom Blit Destination", destination))
                break;
            // A null source is passed as texture id 0 and a null destination as a null surface, so
            // the callback has to expect both.
            GetGfxPluginCommandSteps().customBlit(
                device, callback, command, source != nullptr ? source->GetTextureID().m_ID : 0,
                destination != nullptr ? destination->GetColorSurfaceHandle().object : nullptr, commandParam,
                commandFlags);
            break;
        }
        case kRenderCommandIssuePluginCustomTextureUpdate:
        {
            OrreryRenderingEventAndData callback = in.Get<OrreryRenderingEventAndData>();
            // Kept in a variable so that it is read before the last field, which is read inside
            // the call.
            const uint32_t textureID = in.Get<uint32_t>();
            GetGfxPluginCommandSteps().textureUpdate(device, callback, textureID, in.Get<uint32_t>());
            break;
        }
        default:
            // Kinds that have no case, such as the two no-effect ones, do nothing but are still
            // measured, so the walk steps over them.
            break;
        }
        // Reached after a skipped command too, because break inside a case leaves only the switch.
        // The next offset comes from the measured size, not from how much the case has read.
        previous = kind;
        offset = payload + size_t(size);
    }
}

// One buffer list and one mask list per event. A negative count is treated as 0, and a context
// like that ignores every added buffer.
RenderEventsContext::RenderEventsContext(int eventCount)
    : m_Buffers(size_t(eventCount > 0 ? eventCount : 0)), m_Masks(size_t(eventCount > 0 ? eventCount : 0))
{
}

// Makes a copy of every buffer, so the two contexts share none and changes to one leave the other
// alone. A buffer listed twice becomes two separate copies. The new buffers are listed without
// AddRef, as the list takes over the reference they are created with.
RenderEventsContext::RenderEventsContext(const RenderEventsContext& source)
    : m_Buffers(source.m_Buffers.size()), m_Masks(source.m_Masks)
{
    for (size_t e = 0; e < source.m_Buffers.size(); e++)
        for (RenderingCommandBuffer* buffer : source.m_Buffers[e])
            m_Buffers[e].push_back(new RenderingCommandBuffer(*buffer));
}

RenderEventsContext::~RenderEventsContext()
{
    RemoveAllCommandBuffers();
}

// Appends a buffer to an event, so buffers run in the order they were added. An event out of range
// or a null buffer is ignored. The same buffer may be added more than once; each entry has its own
// mask and its own reference.
void RenderEventsContext::AddCommandBuffer(int event, RenderingCommandBuffer* buffer, uint32_t mask)
{
    if (event < 0 || size_t(event) >= m_Buffers.size() || buffer == nullptr)
        return;
    // Balanced by the Release in RemoveCommandBuffers, so the caller may drop its own reference
    // after adding the buffer.
    buffer->AddRef();
    m_Buffers[size_t(event)].push_back(buffer);
    m_Masks[size_t(event)].push_back(mask);
}

// The event has to be in range, as the index is used unchecked. Both lists are emptied together,
// because a buffer and its mask are matched by position.
void RenderEventsContext::RemoveCommandBuffers(int event)
{
    for (RenderingCommandBuffer* buffer : m_Buffers[size_t(event)])
        buffer->Release();
    m_Buffers[size_t(event)].clear();
    m_Masks[size_t(event)].clear();
}

void RenderEventsContext::RemoveAllCommandBuffers()
{
    for (size_t e = 0; e < m_Buffers.size(); e++)
        RemoveCommandBuffers(int(e));
}

// Counts entries over all events, so a buffer added to two events counts twice.
int RenderEventsContext::GetCommandBufferCount() const
{
    size_t count = 0;
    for (const auto& list : m_Buffers)
        count += list.size();
    return int(count);
}

// Runs an event's buffers in the order they were added, skipping those whose mask shares no bit
// with the one given. A buffer added with 1 << 2 runs for a mask of 4 but not for 1, and one added
// with a mask of 0 never runs.
void RenderEventsContext::ExecuteCommandBuffers(int event, uint32_t mask, Tintwork::ShaderPassContext& context,
                                                RenderNodeQueue* queue)
{
    if (event < 0 || size_t(event) >= m_Buffers.size())
        return;
    const std::vector<RenderingCommandBuffer*>& buffers = m_Buffers[size_t(event)];
    for (size_t i = 0; i < buffers.size(); i++)
        if ((m_Masks[size_t(event)][i] & mask) != 0)
            buffers[i]->ExecuteCommandBuffer(context, queue, 0, nullptr, kRenderCommandQueueDefault, nullptr);
}

// To be called once the rendering that used the buffers is done, since it returns their
// temporaries to the pool. A buffer listed under several events is cleaned up several times, but
// after the first time its lists are already empty.
void RenderEventsContext::CleanupCommandBuffers()
{
    for (const auto& list : m_Buffers)
        for (RenderingCommandBuffer* buffer : list)
            buffer->CleanupCommandBuffer();
}
