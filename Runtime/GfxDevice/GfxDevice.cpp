/*
 * Implements the device base class: the bookkeeping that concrete devices share, with do-nothing
 * or fixed answers for many optional features. Transforms are kept as built-in shader parameters
 * with dirty flags and a world-view matrix computed on demand. Render passes are checked, turned
 * into load and store actions for each sub-pass, and played through SetRenderTargets and Clear.
 * Buffers, surfaces, geometry jobs and the dynamic VBO are created or tracked here, and tear-down
 * finishes the geometry jobs before freeing the VBO they write to. The transform state can be
 * copied from one device to another.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/GfxDevice/DrawImmediate.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxRenderPass.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <climits>
#include <cstring>

// Holds the last id handed out. CreateTextureID adds one and returns the new value, so the first
// texture id is 11, while compute buffer ids, counted the same way from 0, start at 1.
std::atomic<uint32_t> GfxDevice::ms_TextureIDGenerator{10};
std::atomic<uint32_t> GfxDevice::ms_ComputeBufferIDGenerator{0};

// The transform part of a device, moved between devices by CopyContextDataFrom.
struct GfxContextData
{
    // StoreContextData and ApplyContextData list these fields one by one, so a new field has to be
    // added here and to both of them, or it will not travel to the other device.
    BuiltinShaderParamValues builtins;
    Matrix4x4f world;
    Matrix4x4f projection;
    Matrix4x4f worldView;
    bool worldViewDirty = true;
    bool insideFrame = false;
    int activeCubeFace = -1;
    int activeMipLevel = 0;
    int activeDepthSlice = 0;
    SinglePassStereo singlePassStereo = kSinglePassStereoNone;
    TargetEyeMask eyeMask = kTargetEyeMaskBoth;
    bool invertProjection = false;
    bool userBackface = false;
    CullMode forcedCull = kCullUnknown;
    float depthBias = 0;
    float slopeDepthBias = 0;
    bool stateChanged = false;
};

namespace gfx_device_detail
{
// One mutex serves all devices. It is taken only while a device's VBO pointer still reads null, so
// the usual path through GetDynamicVBO takes no lock.
Mutex s_DynamicVBOCreationMutex;

const uint8_t kDefaultBlackWhiteVertex[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
const float kDefaultNormalTangentVertex[7] = {0, 0, -1, 1, 0, 0, -1};

// Must match the tables above, because CreateDefaultVertexBuffer copies this many bytes out of
// them: seven floats make 28 bytes, and the byte table has 16.
uint32_t DefaultVertexStride(GfxDefaultVertexBufferType type)
{
    return type == kGfxDefaultVertexBufferNormalTangent ? 28 : 16;
}

// Gives the smallest power of two that is not below n: 0 and 1 give 1, 5 gives 8, and 8 stays 8.
size_t NextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace gfx_device_detail

using namespace gfx_device_detail;

GfxDevice::GfxDevice(MemLabelId label)
    : m_MemLabel(label), m_GeometryJobIDs(label), m_AsyncJobFences(label), m_ParamScratch(label)
{
    static const char* const kFBInputNames[8] = {"_OrreryFBInput0", "_OrreryFBInput1", "_OrreryFBInput2",
                                                 "_OrreryFBInput3", "_OrreryFBInput4", "_OrreryFBInput5",
                                                 "_OrreryFBInput6", "_OrreryFBInput7"};
    // Resolved once here, so that NextSubPassImpl can bind input attachments by ready ids instead
    // of looking the texts up for each sub-pass.
    for (int i = 0; i < 8; ++i)
        m_FBInputNames[i].Init(kFBInputNames[i]);
    m_GeometryJobs = new GeometryJobTasks();
    m_CurrentRenderPass = new RenderPassSetup();
    m_SubPassActions = new SubPassActionsList();
    m_PassContextProperties = new ShaderPropertySheet();
    OnCreate();
}

GfxDevice::~GfxDevice()
{
    // Comes first because it still uses the geometry job tasks, which are freed below.
    // m_DrawImmediate may already be null at this point, when CleanupSharedBuffers has deleted it.
    OnDelete();
    delete m_PassContextProperties;
    delete m_SubPassActions;
    delete m_CurrentRenderPass;
    delete m_GeometryJobs;
    delete m_DrawImmediate;
}

void GfxDevice::OnCreate()
{
    m_Stats.ZeroAll();
    m_SavedStats.ZeroAll();
    m_InsideFrame = false;
    m_ActiveCubeFace = -1;
    m_ActiveMipLevel = 0;
    m_ActiveDepthSlice = 0;
    m_SinglePassStereo = kSinglePassStereoNone;
    m_SinglePassStereoEyeMask = kTargetEyeMaskBoth;
    m_InvertProjectionMatrix = false;
    m_UserBackfaceMode = false;
    m_ForcedCullMode = kCullUnknown;
    m_GlobalDepthBias = 0;
    m_GlobalSlopeDepthBias = 0;
    m_StateChanged = true;
    m_CurrentSubPass = -1;
    m_DrawImmediate = new DrawImmediate(*this);
    m_LiveBuffers = new GfxBufferListNode();
    // The list is a ring around this head node. An empty ring points to itself, so linking and
    // unlinking a buffer need no test for either end.
    m_LiveBuffers->next = m_LiveBuffers->prev = m_LiveBuffers;
    m_StereoSupport.InitSinglePassStereoSupport(nullptr, this);
    m_StereoSupport.SetCopyMonoTransformsToStereo(false);
}

void GfxDevice::OnDelete()
{
    // Jobs end before the dynamic VBO goes, because putting the pending chunk releases it into
    // that VBO. The qualified name calls this class's version, whatever a derived device defines.
    GfxDevice::EndGeometryJobFrame();
    DeleteDynamicVBO();
    if (m_LiveBuffers != nullptr)
    {
        // Buffers still linked belong to their owners; only the list goes.
        m_LiveBuffers->next = m_LiveBuffers->prev = nullptr;
        delete m_LiveBuffers;
        m_LiveBuffers = nullptr;
    }
}

// Lifecycle and general state.

void GfxDevice::InvalidateState()
{
    // Outside code may have changed the device behind these cached modes, so they drop back to
    // their defaults and the change flag is raised. The immediate-mode helper is told as well,
    // unless CleanupSharedBuffers has already removed it.
    m_UserBackfaceMode = false;
    m_ForcedCullMode = kCullUnknown;
    m_StateChanged = true;
    if (m_DrawImmediate != nullptr)
        m_DrawImmediate->Invalidate();
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

int GfxDevice::GetDeviceLevel() const
{
    return 0;
}

void GfxDevice::SetActiveTier(GraphicsTier tier)
{
    // The tier is kept in the graphics capabilities and not in this object, so the change reaches
    // whatever else reads those capabilities.
    GetGraphicsCaps().m_ActiveTier = tier;
}

void GfxDevice::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    // The code below negates the values currently stored, so running it again for an unchanged
    // setting would undo the flip. The early return is therefore needed for correct results and
    // not only for speed.
    if (invert == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = invert;
    m_StateChanged = true;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = invert ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    projection.GetPtr()[5] = -projection.GetPtr()[5];
    projection.GetPtr()[13] = -projection.GetPtr()[13];
    m_BuiltinMatrixDirty |= kBuiltinMatrixProjectionDirty;
    m_BuiltinParamValues.SetDirty(true);
    MultiplyMatrices4x4(projection, m_BuiltinParamValues.GetMatrixParam(kShaderMatView),
                        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
}

void GfxDevice::RenderTargetBarrier() {}

int GfxDevice::GetNumGraphicsJobs(size_t)
{
    return 1;
}

int GfxDevice::GetMinimumNodesPerGraphicsJob()
{
    return 128;
}

void GfxDevice::SetStencilRefWhenStencilWasSkipped(int stencilRef)
{
    m_StencilRefWhenStencilWasSkipped = stencilRef;
}

// Transforms and stereo.

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type)
{
    // An odd negative scale mirrors the object and so reverses the winding of its triangles;
    // switching the backface mode makes up for that. SetWorldMatrix alone leaves the mode of the
    // previous object in place.
    SetWorldMatrix(matrix);
    SetBackfaceMode((type & kOddNegativeScaleTransform) != 0);
}

void GfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    // Only marks the world-view product as stale. GetWorldViewMatrix computes it when asked, so
    // several world changes between two reads cost a single multiplication.
    m_WorldMatrix = matrix;
    m_WorldViewDirty = true;
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_WorldViewDirty = true;
    m_BuiltinParamValues.SetDirty(true);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    InvertMatrix4x4_General3D(matrix.GetPtr(), m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatInvView).GetPtr());
    // Setting the view also resets the world matrix to identity, so a caller has to set the view
    // first and the world after it; in the other order the world transform is lost.
    m_WorldMatrix.SetIdentity();
    m_BuiltinParamValues.SetDirty(true);
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), matrix,
                        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
    m_BuiltinMatrixDirty |= kBuiltinMatrixViewDirty;
    if (m_StereoSupport.GetCopyMonoTransformsToStereo())
    {
        SetStereoMatrix(kMonoOrStereoscopicEyeLeft, kShaderMatView, matrix);
        SetStereoMatrix(kMonoOrStereoscopicEyeRight, kShaderMatView, matrix);
    }
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParamValues.SetDirty(true);
    Matrix4x4f& device = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    device = matrix;
    // Two projections are kept. The built-in parameter is converted in place to the clip space of
    // the real device, while m_ProjectionMatrix stays as the caller gave it.
    // GetDeviceProjectionMatrix returns the first and GetProjectionMatrix the second.
    GetRealGfxDevice().CalculateDeviceProjectionMatrix(device, GetGraphicsCaps().m_UsesOpenGLClipSpace,
                                                       m_InvertProjectionMatrix);
    m_ProjectionMatrix = matrix;
    // The view-projection product is not refreshed here. Call SetViewMatrix or
    // UpdateViewProjectionMatrix afterwards, or the parameter keeps a product made with the old
    // projection.
    m_BuiltinMatrixDirty |= kBuiltinMatrixProjectionDirty;
    // With copying switched on, both eyes get the matrix as the caller gave it, not the converted
    // one that was just stored in the built-in parameter.
    if (m_StereoSupport.GetCopyMonoTransformsToStereo())
    {
        SetStereoMatrix(kMonoOrStereoscopicEyeLeft, kShaderMatProj, matrix);
        SetStereoMatrix(kMonoOrStereoscopicEyeRight, kShaderMatProj, matrix);
    }
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    m_BuiltinParamValues.SetDirty(true);
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj),
                        m_BuiltinParamValues.GetMatrixParam(kShaderMatView),
                        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
}

void GfxDevice::UpdateStereoViewProjectionMatrix(MonoOrStereoscopicEye eye)
{
    m_StereoSupport.UpdateStereoViewProjectionMatrix(eye, false);
}

void GfxDevice::SetStereoMatrix(MonoOrStereoscopicEye eye, BuiltinShaderMatrixParam param, const Matrix4x4f& matrix)
{
    m_StereoSupport.SetupStereoMatrixParams(eye, param, matrix);
    m_StereoSupport.SetStereoMatrixCommon(eye, param, matrix);
}

void GfxDevice::GetStereoMatrix(MonoOrStereoscopicEye eye, BuiltinShaderMatrixParam param, Matrix4x4f& outMatrix)
{
    outMatrix = m_StereoSupport.GetStereoMatrix(eye, param);
}

void GfxDevice::SetStereoViewport(StereoscopicEye eye, const RectT<int>& rect)
{
    m_StereoSupport.SetStereoViewport(eye, rect, false);
}

void GfxDevice::SetStereoScissorRects(const RectT<int>* rects)
{
    m_StereoSupport.SetStereoScissorRects(rects);
}

void GfxDevice::SetStereoConstantBuffers(int, int, int, size_t) {}

void GfxDevice::SetSinglePassStereoEyeMask(TargetEyeMask mask)
{
    m_SinglePassStereoEyeMask = mask;
    m_StateChanged = true;
}

void GfxDevice::SaveStereoConstants()
{
    m_StereoSupport.SaveStereoConstants();
}

void GfxDevice::RestoreStereoConstants()
{
    m_StereoSupport.RestoreStereoConstants();
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    // The method is const but writes the cached matrix and its flag, so even a read can change the
    // device. The returned reference points at that cache, and its contents change with the next
    // recomputation.
    if (m_WorldViewDirty)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_WorldViewDirty = false;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix() const
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix() const
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesOpenGLClipSpace, bool invertY) const
{
    // Matrices are stored by columns, so over the four columns m[4 * c + 1] walks the row that
    // yields clip y, m[4 * c + 2] the row for z, and m[4 * c + 3] the row for w.
    float* m = matrix.GetPtr();
    const bool reversed = GetGraphicsCaps().m_UsesReversedZBuffer;
    if (usesOpenGLClipSpace)
    {
        // In OpenGL clip space z runs from -w to w, which is symmetric about zero, so a reversed
        // depth buffer needs only a change of sign and no shift.
        if (reversed)
            for (int c = 0; c < 4; ++c)
                m[4 * c + 2] = -m[4 * c + 2];
        return;
    }
    if (invertY)
        for (int c = 0; c < 4; ++c)
            m[4 * c + 1] = -m[4 * c + 1];
    // Maps z from the range -w to w onto 0 to w by z' = 0.5 z + 0.5 w: z = -w gives 0 and z = w
    // gives w. For a reversed buffer the first factor is negative, so z = -w gives w and z = w
    // gives 0.
    const float s = reversed ? -0.5f : 0.5f;
    for (int c = 0; c < 4; ++c)
        m[4 * c + 2] = s * m[4 * c + 2] + 0.5f * m[4 * c + 3];
}

RectT<int> GfxDevice::GetPlatformAdjustedViewport() const
{
    return GetViewport();
}

// Textures, shaders and constant buffers.

void GfxDevice::SetSamplers(ShaderType, int, const GfxSamplerParam*) {}

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                        CreateGpuProgramOutput& output)
{
    // The leading :: reaches the free function. Without it the name would find this method again,
    // and the call would recurse.
    return ::CreateGpuProgram(type, blob, output);
}

void GfxDevice::DestroyGpuProgram(const GpuProgram* program)
{
    delete program;
}

void GfxDevice::UpdateConstantBuffer(CbKey, const void*, size_t) {}

void GfxDevice::AdjustInstancingConstantBufferBindings(const CbKey*, const CbKey*, size_t, uint32_t) {}

// No device memory is mapped here: each buffer gets a temporary block aligned to 16 bytes, which
// UnmapConstantBuffers later uploads and frees. The two calls belong together, with the same sizes
// and count, or blocks are left unfreed.
void GfxDevice::MapConstantBuffers(void** outData, const CbKey*, const size_t* sizes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        outData[i] = ORRERY_MALLOC_ALIGNED(kMemTempAlloc, sizes[i], 16);
}

void GfxDevice::UnmapConstantBuffers(JobFence& fence, void** data, const CbKey* keys, const size_t* sizes, size_t count)
{
    // A job may still be filling the blocks, so it has to finish before they are uploaded and
    // freed below. The wait is skipped for a fence without a group.
    if (fence.group != nullptr)
        CompleteFenceInternal(fence);
    for (size_t i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(keys[i], data[i], sizes[i]);
        ORRERY_FREE(kMemTempAlloc, data[i]);
    }
}

void GfxThreadableDevice::SetShadersMainThread(const Tintwork::SubPrograms&, const ShaderPropertySheet*,
                                               const ShaderPropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::OnDeviceCreated(bool) {}

void GfxThreadableDevice::SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*,
                                               const uint8_t* const*)
{
}

// Buffers and draws.

void GfxDevice::OnCreateBuffer(GfxBuffer* buffer)
{
    // Unlinking first means that a buffer reported twice is moved to the front of the ring.
    // Linking it a second time while its neighbours still point to it would corrupt the ring.
    OnDeleteBuffer(buffer);
    buffer->next = m_LiveBuffers->next;
    buffer->prev = m_LiveBuffers;
    m_LiveBuffers->next->prev = buffer;
    m_LiveBuffers->next = buffer;
}

void GfxDevice::OnDeleteBuffer(GfxBuffer* buffer)
{
    // A null next marks a buffer that is not in the list, so a repeated delete does nothing.
    // Clearing both links below keeps that mark true for the next call.
    if (buffer->next != nullptr)
    {
        buffer->next->prev = buffer->prev;
        buffer->prev->next = buffer->next;
    }
    buffer->next = buffer->prev = nullptr;
}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const VertexChannelsInfo&)
{
    return nullptr;
}

namespace gfx_device_detail
{
GfxBuffer* CreateDefaultVertexBuffer(GfxDevice& device, GfxDefaultVertexBufferType type, size_t vertexCount)
{
    const uint32_t stride = DefaultVertexStride(type);
    const size_t bytes = vertexCount * stride;
    uint8_t stackBlock[1996] = {}; // zeroed: an empty buffer hands the device defined bytes
    // Small buffers are built on the stack and larger ones in temporary memory: 64 vertices of 28
    // bytes take 1792 bytes and fit, while 128 vertices of 16 bytes take 2048 and do not.
    uint8_t* block = bytes <= sizeof(stackBlock)
                         ? stackBlock
                         : static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(kMemTempAlloc, bytes, 4));
    const void* vertex = type == kGfxDefaultVertexBufferNormalTangent
                             ? static_cast<const void*>(kDefaultNormalTangentVertex)
                             : static_cast<const void*>(kDefaultBlackWhiteVertex);
    for (size_t i = 0; i < vertexCount; ++i)
        std::memcpy(block + i * stride, vertex, stride);
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.target = kGfxBufferTargetVertex;
    desc.mode = kGfxBufferModeImmutable;
    desc.label = 1;
    GfxBuffer* buffer = device.CreateBuffer(desc, block, 0);
    if (block != stackBlock)
        ORRERY_FREE(kMemTempAlloc, block);
    return buffer;
}
} // namespace gfx_device_detail

VertexStreamSource GfxDevice::GetDefaultVertexBuffer(GfxDefaultVertexBufferType type, size_t vertexCount)
{
    VertexStreamSource result;
    const int slot = type == kGfxDefaultVertexBufferNormalTangent ? 1 : 0;
    // With a stride of zero one stored vertex serves any number of vertices, so the count is
    // ignored. The buffer is the one made by CreateDefaultVertexBuffers, which has to have run
    // before, or the result holds a null buffer.
    if (GetGraphicsCaps().m_HasZeroStrideVertexStreams)
    {
        result.buffer = m_DefaultVertexBuffers[slot];
        result.stride = 0;
        return result;
    }
    const uint32_t stride = DefaultVertexStride(type);
    const size_t n = std::max<size_t>(vertexCount, 1);
    GfxBuffer*& buffer = m_DefaultVertexBuffers[slot];
    // Buffers only grow, and in powers of two: a request for 100 vertices makes a buffer for 128,
    // and a later one for 120 reuses it. Growing deletes the old buffer, so a stream source
    // returned by an earlier call must not be kept across this one.
    if (buffer == nullptr || buffer->GetDesc().size < n * stride)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = CreateDefaultVertexBuffer(*this, type, NextPowerOfTwo(n));
    }
    result.buffer = buffer;
    result.stride = stride;
    return result;
}

void GfxDevice::CreateDefaultVertexBuffers()
{
    // Fills only the empty slots, so it can be called again without losing a buffer. One vertex is
    // enough for zero-stride streams; otherwise GetDefaultVertexBuffer replaces the buffer by a
    // larger one when it is first too small.
    for (int slot = 0; slot < 2; ++slot)
        if (m_DefaultVertexBuffers[slot] == nullptr)
            m_DefaultVertexBuffers[slot] = CreateDefaultVertexBuffer(*this, GfxDefaultVertexBufferType(slot), 1);
}

void GfxDevice::CleanupSharedBuffers()
{
    // Each pointer is nulled as its object is freed. The destructor deletes m_DrawImmediate again
    // and the Immediate methods test it, so both rely on this.
    delete m_DrawImmediate;
    m_DrawImmediate = nullptr;
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    // Acquire pairs with the release below: a VBO seen here is fully built.
    DynamicVBO* vbo = m_DynamicVBO.load(std::memory_order_acquire);
    if (vbo == nullptr)
    {
        Mutex::AutoLock lock(s_DynamicVBOCreationMutex);
        // Checked again under the lock, as another thread may have built the VBO while this one
        // waited. A relaxed load is enough, since the mutex already orders the two threads.
        vbo = m_DynamicVBO.load(std::memory_order_relaxed);
        if (vbo == nullptr)
        {
            vbo = CreateDynamicVBO();
            m_DynamicVBO.store(vbo, std::memory_order_release);
        }
    }
    return *vbo;
}

void GfxDevice::DeleteDynamicVBO()
{
    // The exchange takes the pointer out in one step, so a second call deletes null and does
    // nothing. A later GetDynamicVBO would build a new VBO.
    delete m_DynamicVBO.exchange(nullptr, std::memory_order_acq_rel);
}

void GfxDevice::DrawBuffers(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange*, int,
                            VertexDeclaration*, ShaderChannelMask)
{
}

void GfxDevice::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* vertexDecl,
                            ShaderChannelMask channels)
{
    // A draw without an index buffer still has to pass some stride to the full overload, and gets
    // 2.
    const int stride = indexBuffer != nullptr ? int(indexBuffer->GetDesc().stride) : 2;
    DrawBuffers(indexBuffer, stride, streams, streamCount, ranges, rangeCount, vertexDecl, channels);
}

void GfxDevice::DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int, VertexDeclaration*, ShaderChannelMask,
                                    GfxPrimitiveType, ComputeBufferID, uint32_t)
{
}

// Geometry jobs and shared data.

void GfxDevice::ScheduleGeometryJobsInternal(GeometryJobFunc* jobFunc, const GeometryJobInstruction* instructions,
                                             uint32_t count)
{
    m_GeometryJobs->ScheduleGeometryJobs(*this, jobFunc, instructions, count, false);
}

void GfxDevice::ScheduleDynamicVBOGeometryJobsInternal(JobForEachFunc* renderJob, JobFunc* releaseJob,
                                                       DynamicVBOScheduledFunc* onScheduled,
                                                       DynamicVBOGeometryJobData* jobData, uint32_t count,
                                                       GfxPrimitiveType primitive, DynamicVBOChunkHandle* handle)
{
    m_GeometryJobs->ScheduleDynamicVBOGeometryJobs(*this, renderJob, releaseJob, onScheduled, jobData, count, primitive,
                                                   handle);
}

void GfxDevice::PutGeometryJobFence(UniqueSmallID id)
{
    // An id that no longer exists is ignored, so putting the same fence twice is harmless. The
    // id's index picks the task slot that scheduling filled for it.
    if (!m_GeometryJobIDs.Exists(id))
        return;
    m_GeometryJobIDs.DestroyID(id);
    m_GeometryJobs->PutGeometryJobFence(*this, id.GetIndex());
}

void GfxDevice::EndGeometryJobFrame()
{
    // Tasks are waited for before their indices are given back; otherwise a new job could receive
    // a slot whose old job is still running.
    m_GeometryJobs->EndGeometryJobFrame(*this);
    m_GeometryJobIDs.DestroyAllIndices();
}

void GfxDevice::EndAsyncJobFrame()
{
    // Counts down with an unsigned index. The test compares i before lowering it, so an empty list
    // runs no step, and the body sees size - 1 down to 0.
    for (size_t i = m_AsyncJobFences.size(); i-- > 0;)
        if (m_AsyncJobFences[i].group != nullptr)
            CompleteFenceInternal(m_AsyncJobFences[i]);
    m_AsyncJobFences.clear();
    // The GPU fence pool arrives with the cameras and render loops.
}

void GfxDevice::AddSetPassStat()
{
    m_Stats.GetDraw().setPassCalls++;
}

void GfxDevice::ReleaseSharedMeshData(SharedMeshData* data)
{
    // The reference a mesh upload lent the device; the device has read what it needed.
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseSharedTextureData(SharedTextureData* data)
{
    // The reference a texture upload lent the device; the device has read what it needed.
    if (data != nullptr)
        data->Release();
}

void GfxDevice::ReleaseAsyncCommandHeader(GfxDeviceAsyncCommand::Arg*) {}

// Skinning.

GPUSkinPoseBuffer* GfxDevice::CreateGPUSkinPoseBuffer()
{
    // Null says that this device keeps no pose for skinning. The delete and update defaults below
    // ignore their arguments, so passing the null on to them has no effect.
    return nullptr;
}

void GfxDevice::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}

void GfxDevice::UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, SkinMeshInfo*) {}

void GfxDevice::SkinOnGPU(const VertexStreamSource&, GfxBuffer*, GPUSkinPoseBuffer*, GfxBuffer*, int, int,
                          ShaderChannelMask, bool)
{
}

// Render targets and surfaces.

void GfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    // All checks are made before any state changes, so a refused setup leaves the recorded face,
    // level and slice as they were. Slots without a surface are accepted, for colour and for
    // depth.
    const int count = std::clamp(setup.colorCount, 0, 8);
    for (int i = 0; i < count; ++i)
    {
        if (setup.color[i].object != nullptr && !setup.color[i].object->colorSurface)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depth.object != nullptr && setup.depth.object->colorSurface)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    // Remembered for later questions about the target: IsViewportFullscreen scales the surface
    // size by this mip level. They are stored before the implementation call, which can therefore
    // already read them.
    m_ActiveCubeFace = setup.cubemapFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveDepthSlice = setup.depthSlice;
    m_StateChanged = true;
    SetRenderTargetsImpl(setup);
}

int GfxDevice::GetActiveRenderTargets(RenderSurfaceHandle* outColors, RenderSurfaceHandle& outDepth)
{
    // The caller's array needs room for up to eight handles. Only the first count entries are
    // written, and the rest keep their old contents.
    const int count = std::clamp(GetActiveRenderTargetCount(), 0, 8);
    for (int i = 0; i < count; ++i)
        outColors[i] = GetActiveRenderColorSurface(i);
    outDepth = GetActiveRenderDepthSurface();
    return count;
}

int GfxDevice::GetActiveRenderSurfaceWidth() const
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    // Without a surface in colour slot 0 the width is 0, and the height below likewise.
    // IsViewportFullscreen relies on its own null test to use the screen size in that case.
    return color.object != nullptr ? color.object->width : 0;
}

int GfxDevice::GetActiveRenderSurfaceHeight() const
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color.object != nullptr ? color.object->height : 0;
}

bool GfxDevice::IsRenderingToBackBuffer() const
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color.object != nullptr && color.object->backBuffer != 0;
}

RenderSurfaceBase* GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurfaceBase* GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (m_BackBufferColor != nullptr && color != nullptr)
    {
        // The description is copied into the existing back-buffer record, so pointers to that
        // record stay valid. The copy overwrites backBuffer as well, so it has to be set again;
        // DestroyRenderSurface depends on it to leave these surfaces alone.
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
        m_BackBufferColor->backBuffer = 1;
    }
    if (m_BackBufferDepth != nullptr && depth != nullptr)
    {
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = 1;
    }
}

void GfxDevice::SetScalableBufferFrameData(ScalableBufferFrameData*) {}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool color)
{
    // A device may use a larger surface struct than the base, so its own size is asked for, and
    // the base size is the least that is allocated.
    const size_t size = std::max(RenderSurfaceStructMemorySize(color), sizeof(RenderSurfaceBase));
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(ORRERY_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    // Zeroing covers the device's extra part too and leaves pointers such as resolveSurface null,
    // which EndRenderPassImpl tests. The sample count is then raised to 1, since 0 samples would
    // make no sense for a surface.
    std::memset(static_cast<void*>(surface), 0, size);
    surface->samples = 1;
    surface->colorSurface = color ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    ORRERY_FREE(kMemGfxDevice, surface);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* dst, const RenderSurfaceBase* src)
{
    // The size follows the kind of the source, so the destination must have been allocated for the
    // same kind; otherwise the copy could run past its end.
    std::memcpy(static_cast<void*>(dst), src,
                std::max(RenderSurfaceStructMemorySize(src->colorSurface != 0), sizeof(RenderSurfaceBase)));
}

namespace gfx_device_detail
{
RenderSurfaceBase* FillSurface(GfxDevice& device, RenderSurfaceBase* surface, TextureID textureID, int width,
                               int height, int samples, int depth, TextureDimension dim, SurfaceCreateFlags flags)
{
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->depth = depth;
    surface->samples = samples;
    surface->flags = flags;
    surface->dim = dim;
    surface->backBuffer = 0;
    (void)device;
    // A memoryless target keeps no contents outside the pass, so there is nothing to load or
    // store. Where the device lacks the capability the flag is ignored here and the actions stay
    // as they were allocated.
    if ((flags & kSurfaceCreateMemoryless) && GetGraphicsCaps().m_HasMemorylessRenderTextures)
    {
        surface->loadAction = kGfxRTLoadActionDontCare;
        surface->storeAction = kGfxRTStoreActionDontCare;
    }
    return surface;
}
} // namespace gfx_device_detail

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID textureID, int width, int height, int samples,
                                                        int depth, TextureDimension dim, RenderTextureFormat format,
                                                        SurfaceCreateFlags flags)
{
    RenderSurfaceBase* surface =
        FillSurface(*this, AllocRenderSurface(true), textureID, width, height, samples, depth, dim, flags);
    // A failed creation still returns a surface, marked by this flag, so a caller has to test the
    // flag and not the handle. The depth version below behaves the same way.
    if (!CreateColorRenderSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateNotCreated;
    if (IsScalableRenderSurface(surface))
        ScalableBufferManager::GetInstance()->RegisterRenderSurface(surface);
    return RenderSurfaceHandle(surface);
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID textureID, int width, int height, int samples,
                                                        int depth, TextureDimension dim, DepthBufferFormat format,
                                                        SurfaceCreateFlags flags)
{
    RenderSurfaceBase* surface =
        FillSurface(*this, AllocRenderSurface(false), textureID, width, height, samples, depth, dim, flags);
    if (!CreateDepthRenderSurfacePlatform(surface, format))
        surface->flags |= kSurfaceCreateNotCreated;
    if (IsScalableRenderSurface(surface))
        ScalableBufferManager::GetInstance()->RegisterRenderSurface(surface);
    return RenderSurfaceHandle(surface);
}

RenderSurfaceBase* GfxDevice::AliasRenderSurface(TextureID textureID, RenderSurfaceBase* source)
{
    RenderSurfaceBase* surface = AllocRenderSurface(source->colorSurface != 0);
    CopyRenderSurfaceDesc(surface, source);
    // The copy brought the source's texture id along. It is kept for the platform step, which is
    // told what is being aliased, before the new id replaces it.
    const TextureID original = surface->textureID;
    surface->textureID = textureID;
    AliasRenderSurfacePlatform(surface, original);
    if (IsScalableRenderSurface(surface))
        ScalableBufferManager::GetInstance()->RegisterRenderSurface(surface);
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceBase* surface = handle.object;
    // A null handle and a back buffer are both left alone, and in the back-buffer case the
    // caller's handle is not reset either.
    if (surface == nullptr || surface->backBuffer)
        return;
    // Async jobs may still refer to the surface, so they are finished before it is unregistered
    // and freed.
    GetGfxDevice().EndAsyncJobFrame();
    if (IsScalableRenderSurface(surface))
        ScalableBufferManager::GetInstance()->UnregisterRenderSurface(surface, false);
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    // Resetting the caller's handle makes a second destroy stop at the null test above. Other
    // copies of the handle are not touched and must not be used any more.
    handle.Reset();
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}

void GfxDevice::IgnoreNextUnresolveOnCurrentRenderTarget() {}

void GfxDevice::IgnoreNextUnresolveOnRS(RenderSurfaceHandle) {}

void GfxDevice::SwitchColorRenderSurfaceOutOfFastMemoryPlatform(RenderSurfaceBase*, bool) {}

void GfxDevice::SwitchDepthRenderSurfaceOutOfFastMemoryPlatform(RenderSurfaceBase*, bool) {}

void GfxDevice::SwitchColorRenderSurfaceIntoFastMemoryPlatform(RenderSurfaceBase*, uint32_t, uint32_t, bool, float) {}

void GfxDevice::SwitchDepthRenderSurfaceIntoFastMemoryPlatform(RenderSurfaceBase*, bool, uint32_t, uint32_t, bool,
                                                               float)
{
}

void GfxDevice::ResizeRenderSurface(RenderSurfaceBase*, float, float) {}

void GfxDevice::AliasRenderSurfacePlatform(RenderSurfaceBase*, TextureID) {}

bool GfxDevice::IsRenderTargetConfigValid(uint32_t width, uint32_t height, RenderTextureFormat, DepthBufferFormat)
{
    // A negative capability counts as 0. Converted straight to unsigned it would become a huge
    // limit and let every size through.
    const uint32_t maxSize = uint32_t(std::max(GetGraphicsCaps().m_MaxRenderTextureSize, 0));
    return width <= maxSize && height <= maxSize;
}

void GfxDevice::SetSurfaceFlags(RenderSurfaceHandle, uint32_t) {}

// Render passes.

uint32_t RenderPassSetup::Attachment::GetClearStencil() const
{
    uint32_t stencil;
    // The stencil value lies in the second float as raw bits and not as a number: stencil 1 is
    // stored as the pattern 0x00000001, not as 1.0. Copying bytes keeps all 32 bits, which a
    // conversion through float could not do.
    std::memcpy(&stencil, &clearColor[1], 4);
    return stencil;
}

void RenderPassSetup::Attachment::SetClearDepthStencil(float depth, uint32_t stencil)
{
    clearColor[0] = depth;
    std::memcpy(&clearColor[1], &stencil, 4);
}

int32_t RenderPassSetup::Attachment::PackTargetLevel(int cubeFace, int mipLevel, int depthSlice)
{
    // Four bits of cube face, eight of mip level and twenty of depth slice: face 2, level 3 and
    // slice 5 give 0x20300005. A face of -1 fills the top four bits with ones. Levels and slices
    // too large for their fields are cut to the low bits.
    return int32_t((uint32_t(cubeFace) << 28) | ((uint32_t(mipLevel) & 0xFF) << 20) | (uint32_t(depthSlice) & 0xFFFFF));
}

void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    // All checks come before the first change of state, so a refused pass neither replaces the
    // stored setup nor moves the sub-pass index. The index checks are essential:
    // BeginRenderPassImpl and NextSubPassImpl use these indices without testing them again.
    if (setup.attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return;
    }
    if (setup.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return;
    }
    const RenderSurfaceBase* reference = nullptr;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderSurfaceBase* surface = setup.attachments[i].surface.object;
        if (surface == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        // Surfaces with a zero side are left out of the size and sample comparison. The first one
        // with a real size becomes the reference that the later ones must equal.
        if (surface->width == 0 || surface->height == 0)
            continue;
        if (reference == nullptr)
        {
            reference = surface;
            continue;
        }
        if (surface->width != reference->width || surface->height != reference->height)
        {
            ErrorStringMsg("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d",
                           reference->width, reference->height, surface->width, surface->height, int(i));
            return;
        }
        if (surface->samples != reference->samples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return;
        }
    }
    const int attachmentCount = int(setup.attachments.size());
    // Indices come from the caller: ones outside the attachments are refused.
    if (setup.depthAttachmentIndex >= attachmentCount || setup.depthAttachmentIndex < -1)
    {
        ErrorString("BeginRenderPass: Attachment index out of range");
        return;
    }
    if (setup.depthAttachmentIndex != -1 && setup.attachments[setup.depthAttachmentIndex].surface.object->colorSurface)
    {
        ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (const RenderPassSetup::SubPass& sub : setup.subPasses)
    {
        for (int index : sub.colorAttachments)
        {
            if (index < 0 || index >= attachmentCount)
            {
                ErrorString("BeginRenderPass: Attachment index out of range");
                return;
            }
            if (!setup.attachments[index].surface.object->colorSurface)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }
        }
        for (int index : sub.inputAttachments)
        {
            if (index < 0 || index >= attachmentCount)
            {
                ErrorString("BeginRenderPass: Attachment index out of range");
                return;
            }
        }
    }
    *m_CurrentRenderPass = setup;
    // The stored setup and this index must be in place before the next call, because
    // BeginRenderPassImpl ends by entering the current sub-pass through NextSubPassImpl, which
    // reads both.
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(setup);
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    // The index moves even when there is no further sub-pass. It is then still different from -1,
    // so the pass counts as open and EndRenderPass can close it.
    ++m_CurrentSubPass;
    if (m_CurrentSubPass < int(m_CurrentRenderPass->subPasses.size()))
        NextSubPassImpl();
    else
        ErrorString("NextSubPass: Already at the last subpass");
}

void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass == -1)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    // Runs while the pass still counts as open; the index is reset only afterwards. The value -1
    // is the mark for being outside a pass, which NextSubPass and this method test.
    EndRenderPassImpl();
    m_CurrentSubPass = -1;
}

namespace gfx_device_detail
{
struct AttachmentUse
{
    // INT_MAX stands for an attachment that no sub-pass has been found to write as colour, so the
    // first std::min replaces it with a real index.
    int first = INT_MAX;
    int last = 0;
    bool readAsInput = false;
};

// A clear or discard may take effect only up to the first use of an attachment; later sub-passes
// have to load what was drawn before. An attachment to be cleared that is used in sub-passes 0 and
// 2 gets Clear in 0 and Load in 2.
GfxRTLoadAction DeriveLoad(GfxRTLoadAction requested, const AttachmentUse& use, int subPass)
{
    if (requested == kGfxRTLoadActionLoad)
        return kGfxRTLoadActionLoad;
    return use.first >= subPass ? requested : kGfxRTLoadActionLoad;
}

GfxRTStoreAction DeriveStore(GfxRTStoreAction requested, const AttachmentUse& use, int subPass)
{
    switch (requested)
    {
    case kGfxRTStoreActionResolve:
    case kGfxRTStoreActionStoreAndResolve:
        return kGfxRTStoreActionStore; // the resolve happens at the end of the pass
    case kGfxRTStoreActionDontCare:
        return (use.first < subPass || use.readAsInput) ? kGfxRTStoreActionStore : kGfxRTStoreActionDontCare;
    default:
        return kGfxRTStoreActionStore;
    }
}
} // namespace gfx_device_detail

void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    std::vector<AttachmentUse> uses(setup.attachments.size());
    const int subCount = int(setup.subPasses.size());
    // Depth belongs to the pass as a whole and not to single sub-passes, so it counts as used from
    // sub-pass 0 on. The load action that was asked for therefore applies in sub-pass 0, and the
    // later ones load.
    if (setup.depthAttachmentIndex != -1)
    {
        uses[setup.depthAttachmentIndex].first = 0;
        uses[setup.depthAttachmentIndex].last = subCount - 1;
    }
    for (int s = 0; s < subCount; ++s)
    {
        for (int index : setup.subPasses[s].inputAttachments)
            uses[index].readAsInput = true;
        for (int index : setup.subPasses[s].colorAttachments)
        {
            uses[index].first = std::min(uses[index].first, s);
            uses[index].last = std::max(uses[index].last, s);
        }
    }
    std::vector<SubPassActions>& actions = *m_SubPassActions;
    actions.assign(subCount, SubPassActions());
    for (int s = 0; s < subCount; ++s)
    {
        const RenderPassSetup::SubPass& sub = setup.subPasses[s];
        // The action arrays run parallel to the colour list of the sub-pass: slot j here belongs
        // to slot j there, and NextSubPassImpl reads them with the same index.
        actions[s].colorLoadActions.resize(sub.colorAttachments.size());
        actions[s].colorStoreActions.resize(sub.colorAttachments.size());
        for (size_t j = 0; j < sub.colorAttachments.size(); ++j)
        {
            const int a = sub.colorAttachments[j];
            actions[s].colorLoadActions[j] = DeriveLoad(setup.attachments[a].loadAction, uses[a], s);
            actions[s].colorStoreActions[j] = DeriveStore(setup.attachments[a].storeAction, uses[a], s);
        }
        if (setup.depthAttachmentIndex != -1)
        {
            const int a = setup.depthAttachmentIndex;
            actions[s].depthLoadAction = DeriveLoad(setup.attachments[a].loadAction, uses[a], s);
            actions[s].depthStoreAction = DeriveStore(setup.attachments[a].storeAction, uses[a], s);
        }
    }
    NextSubPassImpl();
}

void GfxDevice::NextSubPassImpl()
{
    const RenderPassSetup& pass = *m_CurrentRenderPass;
    const int s = m_CurrentSubPass;
    // Covers an index that has moved past the last sub-pass and an action list shorter than the
    // setup; both would lead to reads out of range below.
    if (s < 0 || s >= int(pass.subPasses.size()) || s >= int(m_SubPassActions->size()))
        return;
    const RenderPassSetup::SubPass& sub = pass.subPasses[s];
    const SubPassActions& actions = (*m_SubPassActions)[s];
    GfxRenderTargetSetup setup;
    setup.colorCount = int(std::min<size_t>(sub.colorAttachments.size(), 8));
    setup.flags = 0x20;
    setup.cubemapFace = -1;
    bool clearColor = false;
    ColorRGBAf color(0, 0, 0, 0);
    for (int j = 0; j < setup.colorCount; ++j)
    {
        const RenderPassSetup::Attachment& attachment = pass.attachments[sub.colorAttachments[j]];
        setup.color[j] = attachment.surface;
        setup.colorLoadAction[j] = uint8_t(actions.colorLoadActions[j]);
        setup.colorStoreAction[j] = uint8_t(actions.colorStoreActions[j]);
        if (actions.colorLoadActions[j] == kGfxRTLoadActionClear)
        {
            clearColor = true;
            color = ColorRGBAf(attachment.clearColor[0], attachment.clearColor[1], attachment.clearColor[2],
                               attachment.clearColor[3]);
        }
        // One face, level and slice serve the whole target setup, and the first colour attachment
        // supplies them. A sub-pass without colour attachments keeps face -1 and the setup's own
        // defaults for the other two.
        if (j == 0)
        {
            setup.cubemapFace = attachment.GetCubeFace();
            setup.mipLevel = attachment.GetMipLevel();
            setup.depthSlice = attachment.GetDepthSlice();
        }
    }
    bool clearDepth = false;
    float depth = 0;
    uint32_t stencil = 0;
    if (pass.depthAttachmentIndex != -1)
    {
        const RenderPassSetup::Attachment& attachment = pass.attachments[pass.depthAttachmentIndex];
        setup.depth = attachment.surface;
        setup.depthLoadAction = uint8_t(actions.depthLoadAction);
        setup.depthStoreAction = uint8_t(actions.depthStoreAction);
        if (actions.depthLoadAction == kGfxRTLoadActionClear)
        {
            clearDepth = true;
            depth = attachment.GetClearDepth();
            stencil = attachment.GetClearStencil();
        }
        if (sub.readOnlyDepth)
            setup.flags |= 0x40;
    }
    // The targets have to be bound first, since Clear acts on whatever is active. Colour and depth
    // are then cleared in one call, with flags only for the parts whose load action asks for it.
    SetRenderTargets(setup);
    if (clearColor || clearDepth)
        Clear(GfxClearFlags((clearColor ? uint32_t(kGfxClearColor) : 0u) |
                            (clearDepth ? uint32_t(kGfxClearDepthStencil) : 0u)),
              color, depth, stencil);
    // Input attachments are offered to shaders as textures under the names resolved in the
    // constructor. There are eight of those names, so any further inputs are not bound.
    for (size_t k = 0; k < sub.inputAttachments.size() && k < 8; ++k)
    {
        const RenderSurfaceBase* surface = pass.attachments[sub.inputAttachments[k]].surface.object;
        m_PassContextProperties->SetTextureWithNoAuxiliaryProperties(m_FBInputNames[k], surface->textureID, kTexDim2D);
    }
}

void GfxDevice::EndRenderPassImpl()
{
    for (const RenderPassSetup::Attachment& attachment : m_CurrentRenderPass->attachments)
    {
        // DeriveStore turned the resolving actions into plain stores for the sub-passes, so the
        // resolve itself is done here, once, after the last of them. An attachment that cannot be
        // resolved is reported, and the loop goes on with the others.
        if (attachment.storeAction != kGfxRTStoreActionResolve &&
            attachment.storeAction != kGfxRTStoreActionStoreAndResolve)
            continue;
        RenderSurfaceBase* surface = attachment.surface.object;
        if (surface == nullptr || surface->resolveSurface == nullptr)
            ErrorString("Error: Attempting to resolve render surface with no resolve target specified.");
        else if (surface->samples <= 1)
            ErrorString("Error: Attempting to resolve a render surface that isn't antialiased.");
        else if (surface->colorSurface)
            ResolveColorSurface(attachment.surface, RenderSurfaceHandle(surface->resolveSurface));
        else
            ResolveDepthIntoTexture(attachment.surface, RenderSurfaceHandle(surface->resolveSurface));
    }
}

// Textures.

TextureID GfxDevice::CreateTextureID()
{
    // Sequentially consistent: ids are handed out on several threads.
    return TextureID(ms_TextureIDGenerator.fetch_add(1) + 1);
}

void GfxDevice::FreeTextureID(TextureID)
{
    // Ids are never reused.
}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    TextureIdMap::UpdateTexture(texture, nativeTexture);
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    TextureIdMap::RemoveTexture(texture);
}

void GfxDevice::UploadTexture2DArray(TextureID, const uint8_t*, size_t, int, int, int, GraphicsFormat, int,
                                     TextureUploadFlags)
{
}

void GfxDevice::UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int, int, GraphicsFormat, int,
                                       TextureUploadFlags)
{
}

void GfxDevice::GenerateRenderSurfaceMips(RenderSurfaceBase*) {}

void GfxDevice::CopyTexture(TextureID, TextureID) {}

void GfxDevice::CopyTexture(TextureID, int, int, int, TextureID, int, int, int) {}

void GfxDevice::CopyTexture(TextureID, int, int, int, int, int, int, int, TextureID, int, int, int, int, int) {}

SparseTextureInfo GfxDevice::CreateSparseTexture(TextureID, int, int, GraphicsFormat, int)
{
    // An empty record is returned, as no sparse texture is made here, and the tile upload below
    // does nothing to match.
    return SparseTextureInfo();
}

void GfxDevice::UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) {}

// Frame.

void GfxDevice::CommitVertexDecls() {}

void GfxDevice::PresentFrame(ShaderChannelMask)
{
    PresentFrame();
}

void GfxDevice::SwapDynamicVBOBuffers(uint32_t frame)
{
    GetDynamicVBO().SwapBuffers(frame);
}

bool GfxDevice::IsValidState()
{
    return true;
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::Flush() {}

uint32_t GfxDevice::InsertCPUFence()
{
    return 0;
}

uint32_t GfxDevice::GetNextCPUFence()
{
    return 0;
}

void GfxDevice::WaitOnCPUFence(uint32_t) {}

void GfxDevice::AcquireThreadOwnership() {}

void GfxDevice::ReleaseThreadOwnership() {}

// Immediate mode.

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    // This and the other Immediate methods quietly do nothing once CleanupSharedBuffers has
    // deleted the helper.
    if (m_DrawImmediate != nullptr)
        m_DrawImmediate->Vertex(x, y, z);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_DrawImmediate != nullptr)
        m_DrawImmediate->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_DrawImmediate != nullptr)
        m_DrawImmediate->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_DrawImmediate != nullptr)
        m_DrawImmediate->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (m_DrawImmediate != nullptr)
        m_DrawImmediate->TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, ShaderChannelMask channels)
{
    if (m_DrawImmediate != nullptr)
        m_DrawImmediate->Begin(type, channels, DrawImmediate::kDrawFlagsNone);
}

void GfxDevice::ImmediateEnd()
{
    if (m_DrawImmediate != nullptr)
        m_DrawImmediate->End();
}

// Readback and draw brackets.

void GfxDevice::AfterDrawCall() {}

void GfxDevice::SetActiveContext(void*) {}

// Statistics.

void GfxDevice::ResetFrameStats()
{
    m_Stats.ResetFrame();
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.BeginFrameStats();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.EndClientFrameStats();
}

void GfxDevice::SaveDrawStats()
{
    // There is one saved set, so a second save overwrites the first and save and restore pairs
    // cannot be nested. Draw and client statistics are copied by separate calls, and
    // RestoreDrawStats has to mirror both.
    m_SavedStats.CopyAllDrawStats(m_Stats);
    m_SavedStats.CopyClientStats(m_Stats);
}

void GfxDevice::RestoreDrawStats()
{
    m_Stats.CopyAllDrawStats(m_SavedStats);
    m_Stats.CopyClientStats(m_SavedStats);
}

void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_StateChanged = true;
}

void GfxDevice::GetGlobalDepthBias(float& bias, float& slopeBias) const
{
    bias = m_GlobalDepthBias;
    slopeBias = m_GlobalSlopeDepthBias;
}

// Profiling.

void GfxDevice::BeginProfileEvent(profiling::Marker*) {}

void GfxDevice::EndProfileEvent(profiling::Marker*) {}

void GfxDevice::ProfileControl(GfxProfileControl, uint32_t) {}

GfxTimerQuery* GfxDevice::CreateTimerQuery()
{
    // Null means that no timer is available, so a caller has to test the result before using it.
    return nullptr;
}

void GfxDevice::DeleteTimerQuery(GfxTimerQuery*) {}

void GfxDevice::BeginTimerQueries() {}

void GfxDevice::EndTimerQueries() {}

bool GfxDevice::TimerQueriesIsActive()
{
    return false;
}

// Names, native objects and plug-in events.

void GfxDevice::SetTextureName(TextureID, const char*) {}

void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase*, const char*) {}

void GfxDevice::SetBufferName(GfxBuffer*, const char*) {}

void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}

void GfxDevice::SetComputeProgramName(ComputeProgramHandle, const char*) {}

RenderTextureFormat GfxDevice::GetDefaultRTFormat() const
{
    return kRTFormatDefault;
}

RenderTextureFormat GfxDevice::GetDefaultHDRRTFormat() const
{
    return kRTFormatDefaultHDR;
}

void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}

void* GfxDevice::GetNativeTexturePointer(TextureID)
{
    return nullptr;
}

void* GfxDevice::GetNativeBufferPointer(GfxBuffer*)
{
    return nullptr;
}

void* GfxDevice::GetNativeRenderSurfacePointer(RenderSurfaceBase* surface)
{
    // The surface record itself serves as the native pointer, so the result lives only as long as
    // the surface does.
    return surface;
}

// Bracketed like every other plug-in call: the plug-in sees the device's
// pending state applied, and whatever it changes is forgotten afterwards.
void GfxDevice::InsertCustomMarkerCallbackAndData(OrreryRenderingEventAndData callback, int eventId, void* data, int)
{
    BeforePluginRender();
    if (callback != nullptr)
        callback(eventId, data);
    AfterPluginRender();
}

void GfxDevice::InsertCustomBlitCallbackAndData(OrreryRenderingEventAndData callback,
                                                OrreryRenderingExtCustomBlitParams& params)
{
    // The callback receives the address of the caller's own params, so whatever it writes there is
    // seen by the caller. This works because the callback runs before the method returns.
    InsertCustomMarkerCallbackAndData(callback, 6, &params, 0);
}

void GfxDevice::InsertPluginTextureUpdateCallback(OrreryRenderingEventAndData, OrreryRenderingExtTextureUpdateParams&)
{
}

void GfxDevice::InsertCustomMarker(int eventId)
{
    GfxPluginRenderMarker(eventId);
}

void GfxDevice::InsertCustomMarkerCallback(OrreryRenderingEvent callback, int eventId)
{
    BeforePluginRender();
    if (callback != nullptr)
        callback(eventId);
    AfterPluginRender();
}

// Compute.

ComputeBufferID GfxDevice::CreateComputeBufferID()
{
    // Sequentially consistent: ids are handed out on several threads.
    return ComputeBufferID(ms_ComputeBufferIDGenerator.fetch_add(1) + 1);
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID) {}

void GfxDevice::SetComputeBufferData(GfxBuffer*, const void*, size_t, size_t) {}

void GfxDevice::GetComputeBufferData(GfxBuffer*, void*, size_t, size_t) {}

void GfxDevice::SetComputeBufferCounterValue(GfxBuffer*, uint32_t) {}

void GfxDevice::CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t) {}

void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}

void GfxDevice::SetRandomWriteTargetBuffer(int, ComputeBufferID) {}

void GfxDevice::ClearRandomWriteTargets() {}

bool GfxDevice::HasActiveRandomWriteTarget() const
{
    return false;
}

ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    // Returns a default handle without reading the program bytes. The binding and dispatch methods
    // below do nothing, so a handle from here can be passed to them without effect.
    return ComputeProgramHandle();
}

void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&) {}

void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle, ComputeShaderKernel&, void*, void*, bool) {}

void GfxDevice::CreateComputeConstantBuffers(unsigned, const uint32_t*, ConstantBufferHandle*) {}

void GfxDevice::DestroyComputeConstantBuffers(unsigned, ConstantBufferHandle*) {}

void GfxDevice::SetComputeUniform(ComputeProgramHandle, const ComputeShaderParam&, size_t, const void*) {}

void GfxDevice::UpdateComputeConstantBuffers(unsigned, ConstantBufferHandle*, uint32_t, const uint8_t*, const uint32_t*,
                                             const uint32_t*, const int*)
{
}

void GfxDevice::UpdateComputeResources(const ComputeResourceBindings&) {}

void GfxDevice::SetComputeProgram(ComputeProgramHandle) {}

void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, uint32_t, uint32_t, uint32_t) {}

void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, ComputeBufferID, uint32_t) {}

void GfxDevice::SetTargetQueueType(ComputeQueueType) {}

void GfxDevice::DrawNullGeometry(GfxPrimitiveType, int, int) {}

void GfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) {}

void GfxDevice::DrawIndexedNullGeometry(GfxPrimitiveType, GfxBuffer*, int, int, int) {}

void GfxDevice::DrawIndexedNullGeometryIndirect(GfxPrimitiveType, GfxBuffer*, ComputeBufferID, uint32_t) {}

// Stereo, VR and displays.

void GfxDevice::SetStereoTarget(StereoscopicEye) {}

void GfxDevice::EndStereoEye(StereoscopicEye) {}

void GfxDevice::SetSinglePassStereo(SinglePassStereo mode)
{
    if (mode == m_SinglePassStereo)
        return;
    m_SinglePassStereo = mode;
    m_StereoSupport.SetSinglePassStereo(mode);
}

void GfxDevice::SendVRDeviceEvent(uint32_t, uint32_t)
{
    // No VR device module is part of the program.
}

int GfxDevice::GetMultiGPUCount()
{
    return 1;
}

int GfxDevice::GetCurrentGPU()
{
    return 0;
}

bool GfxDevice::ActivateDisplay(uint32_t)
{
    return false;
}

bool GfxDevice::SetDisplayTarget(uint32_t)
{
    return false;
}

// Async work, context data and fences.

namespace
{
// While these are null the upload calls do nothing. The pair is shared by all devices, and each
// callback is therefore told which device is asking.
GfxDevice::AsyncUploadStep gAsyncUploadStep = nullptr;
GfxDevice::AsyncUploadSync gAsyncUploadSync = nullptr;
} // namespace

void GfxDevice::SetAsyncUploadCallbacks(AsyncUploadStep step, AsyncUploadSync sync)
{
    gAsyncUploadStep = step;
    gAsyncUploadSync = sync;
}

void GfxDevice::AsyncResourceUpload(int timeSliceMs, int bufferSizeMB, TextureID texture)
{
    if (gAsyncUploadStep != nullptr)
        gAsyncUploadStep(*this, timeSliceMs, bufferSizeMB, texture);
}

void GfxDevice::SyncAsyncResourceUpload(TextureID texture, AsyncFence fence, int bufferSizeMB)
{
    if (gAsyncUploadSync != nullptr)
        gAsyncUploadSync(*this, texture, fence, bufferSizeMB);
}

void GfxDevice::StoreContextData(GfxContextData* data) const
{
    // The whole transform state is copied by value. The cached world-view matrix must travel
    // together with its dirty flag, as one without the other could make the receiving device use a
    // stale product.
    data->builtins = m_BuiltinParamValues;
    data->world = m_WorldMatrix;
    data->projection = m_ProjectionMatrix;
    data->worldView = m_WorldViewMatrix;
    data->worldViewDirty = m_WorldViewDirty;
    data->insideFrame = m_InsideFrame;
    data->activeCubeFace = m_ActiveCubeFace;
    data->activeMipLevel = m_ActiveMipLevel;
    data->activeDepthSlice = m_ActiveDepthSlice;
    data->singlePassStereo = m_SinglePassStereo;
    data->eyeMask = m_SinglePassStereoEyeMask;
    data->invertProjection = m_InvertProjectionMatrix;
    data->userBackface = m_UserBackfaceMode;
    data->forcedCull = m_ForcedCullMode;
    data->depthBias = m_GlobalDepthBias;
    data->slopeDepthBias = m_GlobalSlopeDepthBias;
    data->stateChanged = m_StateChanged;
}

void GfxDevice::ApplyContextData(GfxContextData* data)
{
    m_BuiltinParamValues = data->builtins;
    m_WorldMatrix = data->world;
    m_ProjectionMatrix = data->projection;
    m_WorldViewMatrix = data->worldView;
    m_WorldViewDirty = data->worldViewDirty;
    m_InsideFrame = data->insideFrame;
    m_ActiveCubeFace = data->activeCubeFace;
    m_ActiveMipLevel = data->activeMipLevel;
    m_ActiveDepthSlice = data->activeDepthSlice;
    m_SinglePassStereo = data->singlePassStereo;
    m_SinglePassStereoEyeMask = data->eyeMask;
    m_InvertProjectionMatrix = data->invertProjection;
    m_UserBackfaceMode = data->userBackface;
    m_ForcedCullMode = data->forcedCull;
    m_GlobalDepthBias = data->depthBias;
    m_GlobalSlopeDepthBias = data->slopeDepthBias;
    m_StateChanged = data->stateChanged;
}

void GfxDevice::CopyContextDataFrom(const GfxDevice* other)
{
    GfxContextData data;
    other->StoreContextData(&data);
    ApplyContextData(&data);
}

bool GfxDevice::ShouldJobsSyncAtEndOfFrame() const
{
    // With true, EndGraphicsJobsLate returns at once. A device that answers false has its async
    // jobs finished and its dynamic VBO swapped there instead.
    return true;
}

void GfxDevice::UpdateDeviceThreadID(GfxThreadID) {}

void GfxDevice::ExecuteAsync(int count, GfxDeviceAsyncCommand::Func* func,
                             GfxDeviceAsyncCommand::ArrayScratch** scratches, const GfxDeviceAsyncCommand::Arg* arg,
                             const JobFence& fence)
{
    // Waits on the calling thread and then runs the parts one after another in index order, so
    // nothing here runs in parallel. The fence is taken as const and is not cleared, which leaves
    // that to the caller.
    SyncFenceNoClear(fence);
    for (int i = 0; i < count; ++i)
        func(scratches[i], arg);
}

RenderSurfaceHandle GfxDevice::CreateRenderSurfaceWrapper()
{
    return RenderSurfaceHandle();
}

void GfxDevice::UpdateRenderSurfaceWrapper(RenderSurfaceHandle& handle, RenderSurfaceBase* surface, DepthBufferFormat)
{
    // The handle only borrows the surface: nothing is copied or allocated. The clean-up below
    // likewise resets the handle without destroying the surface, which stays with its owner.
    handle.object = surface;
}

void GfxDevice::CleanupRenderSurfaceWrapper(RenderSurfaceHandle& handle)
{
    handle.Reset();
}

void GfxDevice::CreateGPUFence(GPUFenceInternals*, SynchronisationStage) {}

void GfxDevice::WaitOnGPUFence(GPUFenceInternals*, SynchronisationStage) {}

// Back-end hooks.

bool GfxDevice::HasGPUFencePassedImpl(void*) const
{
    // Answering true lets code that polls a fence go on; with false it would wait for an event
    // that this default never reports.
    return true;
}

void GfxDevice::ReleaseGPUFenceImpl(void*) const {}

bool GfxDevice::HasGPUFencePassed(void* fence) const
{
    // The question is put to the real device, whichever device object the method is called on, and
    // the release below goes the same way.
    return GetRealGfxDevice().HasGPUFencePassedImpl(fence);
}

void GfxDevice::ReleaseGPUFence(void* fence) const
{
    GetRealGfxDevice().ReleaseGPUFenceImpl(fence);
}

// Helpers.

bool GfxDevice::ShouldIssueDrawCall(MonoOrStereoscopicEye eye, TargetEyeMask mask, int swapEyes) const
{
    // Outside side-by-side stereo each draw is issued. Otherwise the eye's bit is tested against
    // the mask, and swapped eyes trade bits: with a mask of only the left eye, a left-eye draw is
    // issued normally but not when swapEyes is set.
    if (m_SinglePassStereo != kSinglePassStereoSideBySide)
        return true;
    int bit = eye == kMonoOrStereoscopicEyeLeft ? kTargetEyeMaskLeft : kTargetEyeMaskRight;
    if (swapEyes != 0)
        bit = bit == kTargetEyeMaskLeft ? kTargetEyeMaskRight : kTargetEyeMaskLeft;
    return (mask & bit) != 0;
}

bool GfxDevice::IsViewportFullscreen() const
{
    const RectT<int> viewport = GetViewport();
    int surfaceWidth = GetActiveRenderSurfaceWidth();
    int surfaceHeight = GetActiveRenderSurfaceHeight();
    // Without a surface record (no shell: tests and batch runs) the target is the screen.
    const ScreenManager* screen = GetScreenManagerPtr();
    if (GetActiveRenderColorSurface(0).object == nullptr && screen != nullptr)
    {
        surfaceWidth = screen->GetWidth();
        surfaceHeight = screen->GetHeight();
    }
    // The viewport has to cover the active mip level and not the full surface: at level 3 a
    // surface of 1024 x 512 counts as 128 x 64. The lower limit of 1 covers levels where the shift
    // would give 0.
    const int width = std::max(surfaceWidth >> m_ActiveMipLevel, 1);
    const int height = std::max(surfaceHeight >> m_ActiveMipLevel, 1);
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

void GfxDevice::FlipRectForSurface(const RenderSurfaceBase* surface, RectT<int>& rect)
{
    if (surface == nullptr || (!surface->backBuffer && !(surface->flags & kSurfaceCreateFlipped)))
        return;
    // Measures the rectangle from the opposite edge: with a surface height of 100, y 10 and height
    // 30 give top 90 and bottom 60, so y becomes 60. Taking min and max also straightens a
    // negative height, and the part below 0 is cut off: y 90 with height 30 becomes y 0 with
    // height 10.
    const int top = surface->height - rect.y;
    const int bottom = top - rect.height;
    rect.y = std::max(std::min(top, bottom), 0);
    rect.height = std::max(std::max(top, bottom) - rect.y, 0);
}

RectT<int> GfxDevice::GetDrawRect(int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    int width;
    int height;
    // Finds the largest centred rectangle with the source's aspect ratio. 1920 x 1080 into 1000 x
    // 1000 takes the full width and a height of 562, placed at y 219. The ratios are compared by
    // cross-multiplying in 64 bits, which avoids dividing by zero and overflowing int; a zero
    // source side gives a zero size.
    if (int64_t(dstHeight) * srcWidth >= int64_t(dstWidth) * srcHeight)
    {
        width = dstWidth;
        height = srcWidth != 0 ? int(int64_t(dstWidth) * srcHeight / srcWidth) : 0;
    }
    else
    {
        width = srcHeight != 0 ? int(int64_t(dstHeight) * srcWidth / srcHeight) : 0;
        height = dstHeight;
    }
    return RectT<int>((dstWidth - width) / 2, (dstHeight - height) / 2, width, height);
}

namespace
{
void (*gReloadTexturesCallback)() = nullptr;
void (*gReleaseRenderTexturesCallback)() = nullptr;
} // namespace

void GfxDevice::SetReleaseRenderTexturesCallback(void (*callback)())
{
    gReleaseRenderTexturesCallback = callback;
}

void GfxDevice::SetReloadTexturesCallback(void (*callback)())
{
    gReloadTexturesCallback = callback;
}

void GfxDevice::CommonReloadResources(uint32_t flags)
{
    // When both bits are set, render textures are released before textures are reloaded. The bit
    // with value 2 only reports an error, and the remaining step still runs after it.
    if ((flags & 1) && gReleaseRenderTexturesCallback != nullptr)
        gReleaseRenderTexturesCallback();
    if (flags & 2)
        ErrorString("Cannot reload shaders on this platform");
    if ((flags & 4) && gReloadTexturesCallback != nullptr)
        gReloadTexturesCallback();
}

void GfxDevice::EndGraphicsJobsLate()
{
    GfxDevice& device = GetGfxDevice();
    if (device.ShouldJobsSyncAtEndOfFrame())
        return;
    // Jobs are finished before the dynamic VBO is swapped, as one still running could be using the
    // buffers that change places.
    device.EndAsyncJobFrame();
    device.SwapDynamicVBOBuffers(DynamicVBO::NextFrame());
    const GPUFencePoolSteps& fences = GetGPUFencePoolSteps();
    // The fence step is optional: an unset pointer, or a pool that does not exist, skips it. Both
    // pointers are tested before either is called.
    if (fences.clearCompletedFences != nullptr && fences.exists != nullptr && fences.exists())
        fences.clearCompletedFences();
}

GPUFencePoolSteps& GetGPUFencePoolSteps()
{
    // Built on the first call and returned by reference, so the owner of the fence pool can fill
    // the steps in and EndGraphicsJobsLate sees them.
    static GPUFencePoolSteps steps;
    return steps;
}

int GetApproximateShaderTargetLevelFromRequirementsMask(ShaderRequirements m)
{
    auto all = [m](uint32_t bits) { return (m & bits) == bits; };
    // From 0x1 up to 0x3DFF7 each mask contains the one before it, so the tests run upward and the
    // last one that holds decides the level. The value -1 marks requirements that lack even the
    // lowest bit.
    int level = -1;
    if (all(0x1))
        level = 0;
    if (all(0x21))
        level = 1;
    if (all(0xE3))
        level = 2;
    if (all(0xFF7))
        level = 3;
    if (all(0x1FF7))
        level = 4;
    if (all(0x3DFF7))
        level = 7;
    // This mask leaves out bit 0x1000 and so stands outside the chain above. The test on the level
    // keeps it from pulling a 7 back down to 5.
    if (level <= 3 && all(0xCFF7))
        level = 5;
    if (level != 7)
    {
        if (all(0x31FF7))
            level = 6;
        if (all(0x24000))
            level = 7;
        else
        {
            // A single demanding bit raises the level even when the full set for that level is not
            // there: 0x11 matches only the first mask and starts at 0, then bit 0x10 lifts it to
            // 2. The tests only ever raise, so the highest demand wins.
            if ((m & 0x10) && level < 2)
                level = 2;
            if ((m & 0xC00) && level < 3)
                level = 3;
            if ((m & 0x1000) && level < 4)
                level = 4;
            if ((m & 0x4000) && level < 5)
                level = 5;
            if ((m & 0x20000) && level < 6)
                level = 6;
            if ((m & 0x40000) && level < 7)
                level = 7;
        }
    }
    // Requirements that matched nothing, an empty mask included, are treated as level 2.
    return level == -1 ? 2 : level;
}

int GetShaderModelNumericValueFromRequirementsMask(ShaderRequirements requirements)
{
    // Indexed by the level, which lies between 0 and 7 on every path, so the table must keep eight
    // entries in level order. Mask 0x21 has level 1 and gives 25; mask 0x11 has level 2 and gives
    // 30.
    static const int kShaderTargetToShaderModelNumber[8] = {20, 25, 30, 35, 40, 45, 46, 50};
    return kShaderTargetToShaderModelNumber[GetApproximateShaderTargetLevelFromRequirementsMask(requirements)];
}
