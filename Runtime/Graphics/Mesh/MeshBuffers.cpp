#include "Runtime/Graphics/Mesh/MeshBuffers.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <map>

SharedMeshRenderingData::SharedMeshRenderingData(const SharedMeshRenderingData& other)
    : m_IndexBuffer(other.m_IndexBuffer), m_VertexFormat(other.m_VertexFormat), m_Label(other.m_Label)
{
    for (int i = 0; i < 4; ++i)
        m_VertexStreams[i] = other.m_VertexStreams[i];
}

void SharedMeshRenderingData::Release() const
{
    // acq_rel: the last holder's destruction happens after every other holder's reads.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedMeshRenderingData* self = const_cast<SharedMeshRenderingData*>(this);
        const MemLabelId label = m_Label;
        self->~SharedMeshRenderingData();
        ORRERY_FREE(label, self);
    }
}

SharedMeshRenderingData* SharedMeshRenderingData::Unshare()
{
    if (GetRefCount() == 1)
        return this;
    SharedMeshRenderingData* copy = ORRERY_NEW(SharedMeshRenderingData, m_Label)(*this);
    Release();
    return copy;
}

void SharedMeshRenderingData::Unload()
{
    UnloadIndexBuffer();
    for (int i = 0; i < 4; ++i)
        UnloadVertexStream(i);
    m_VertexFormat = nullptr;
}

void SharedMeshRenderingData::UnloadIndexBuffer()
{
    if (m_IndexBuffer != nullptr)
        GetGfxDevice().DeleteBuffer(m_IndexBuffer);
    m_IndexBuffer = nullptr;
}

void SharedMeshRenderingData::UnloadVertexStream(int stream)
{
    if (m_VertexStreams[stream].buffer != nullptr)
        GetGfxDevice().DeleteBuffer(m_VertexStreams[stream].buffer);
    m_VertexStreams[stream] = VertexStreamSource();
}

void SharedMeshRenderingData::CreateOrUpdateIndexBuffer(const GfxBufferDesc& desc, const void* data,
                                                        GfxUpdateBufferFlags flags)
{
    GfxDevice& device = GetGfxDevice();
    if (m_IndexBuffer != nullptr && m_IndexBuffer->GetDesc() == desc &&
        (desc.mode == kGfxBufferModeDynamic || desc.mode == kGfxBufferModeStreamOut))
    {
        device.UpdateBuffer(m_IndexBuffer, data, flags);
        return;
    }
    UnloadIndexBuffer();
    m_IndexBuffer = device.CreateBuffer(desc, data, flags);
}

ShaderChannelMask CalculateDefaultChannelsToAdd(ShaderChannelMask wanted, ShaderChannelMask available)
{
    const ShaderChannelMask missing = wanted & ~available;
    ShaderChannelMask add = missing & 0x86;
    if ((missing & 0x78) != 0 && (available & (1u << kShaderChannelTexCoord0)) == 0)
        add |= 1u << kShaderChannelTexCoord0;
    return add;
}

void AddDefaultStreamsToMeshBuffers(GfxDevice& device, MeshBuffers& buffers, uint32_t vertexCount,
                                    ShaderChannelMask wanted, ShaderChannelMask available)
{
    const ShaderChannelMask missing = wanted & ~available & GetGraphicsCaps().m_DefaultVertexChannels;
    if (missing == 0 || buffers.vertexStreamCount >= MeshBuffers::kMaxStreams)
        return;
    buffers.vertexStreams[buffers.vertexStreamCount++] =
        device.GetDefaultVertexBuffer(kGfxDefaultVertexBufferBlackWhite, vertexCount);
}

// Formats

struct MeshVertexFormatCache
{
    struct Hash
    {
        size_t operator()(uint64_t key) const { return size_t(key ^ (key >> 29) ^ (key >> 47)); }
    };
    MeshVertexFormatCache() : declarations(~uint64_t(0), ~uint64_t(0) - 1) {}
    GfxDoubleCache<uint64_t, VertexDeclaration*, Hash> declarations;
    Mutex creation;
};

MeshVertexFormat::MeshVertexFormat(const VertexChannelsInfo& info, uint32_t id, bool realDevice)
    : m_Info(info), m_Available(info.GetChannelMask()), m_ID(id), m_RealDevice(realDevice),
      m_Cache(new MeshVertexFormatCache())
{
}

MeshVertexFormat::~MeshVertexFormat()
{
    delete m_Cache;
}

int MeshVertexFormat::GetUsedStreamCount() const
{
    int streams = 1;
    for (const ChannelInfo& c : m_Info.channels)
        if (c.IsValid())
            streams = std::max(streams, c.stream + 1);
    return streams;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, ShaderChannelMask channels) const
{
    VertexChannelsInfo info = m_Info;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (!(channels & (1u << i)))
            info.channels[i] = ChannelInfo();
    return device.GetVertexDeclaration(info);
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(ShaderChannelMask wanted, const MeshVertexFormat* second,
                                                          bool floatDefaults) const
{
    const ShaderChannelMask available =
        m_Available | (second != nullptr ? second->m_Available : 0) | GetGraphicsCaps().m_DefaultVertexChannels | 0x78;
    const ShaderChannelMask mask = wanted & available;
    const uint64_t key =
        uint64_t(mask) | (floatDefaults ? 1ull << 24 : 0) | (second != nullptr ? uint64_t(second->m_ID) << 32 : 0);
    if (VertexDeclaration* found = m_Cache->declarations.Find(key, nullptr))
        return found;
    Mutex::AutoLock lock(m_Cache->creation);
    if (VertexDeclaration* found = m_Cache->declarations.Find(key, nullptr))
        return found;
    VertexDeclaration* created = CreateVertexDeclaration(mask, second, floatDefaults);
    m_Cache->declarations.Set(key, created);
    return created;
}

VertexDeclaration* MeshVertexFormat::CreateVertexDeclaration(ShaderChannelMask mask, const MeshVertexFormat* second,
                                                             bool floatDefaults) const
{
    int streamCount = GetUsedStreamCount();
    ChannelInfo secondChannels[kShaderChannelCount] = {};
    if (second != nullptr)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            secondChannels[c] = second->m_Info.channels[c];
            if (secondChannels[c].IsValid())
                secondChannels[c].stream = uint8_t(secondChannels[c].stream + streamCount);
        }
        streamCount += second->GetUsedStreamCount();
    }
    const ShaderChannelMask alwaysFed = GetGraphicsCaps().m_DefaultVertexChannels;
    int defaultStream = -1, floatStream = -1;
    VertexChannelsInfo result;
    ChannelInfo lastUv = {};
    for (int c = 0; c < kShaderChannelCount && (1u << c) <= mask; ++c)
    {
        ChannelInfo candidate = m_Info.channels[c];
        if (secondChannels[c].IsValid())
            candidate = secondChannels[c];
        const bool uv = c >= kShaderChannelTexCoord0 && c <= kShaderChannelTexCoord3;
        if (uv && candidate.IsValid())
            lastUv = candidate;
        if (!(mask & (1u << c)))
            continue;
        if (candidate.IsValid())
            result.channels[c] = candidate;
        else if (uv && lastUv.IsValid())
            result.channels[c] = lastUv;
        else if (alwaysFed & (1u << c))
        {
            const bool useFloat = floatDefaults && (c == kShaderChannelNormal || c == kShaderChannelTangent);
            int& slot = useFloat ? floatStream : defaultStream;
            if (slot < 0)
                slot = streamCount++;
            ChannelInfo& out = result.channels[c];
            out.stream = uint8_t(slot);
            out.offset = c == kShaderChannelNormal    ? 0
                         : c == kShaderChannelTangent ? (floatDefaults ? 12 : 4)
                         : c == kShaderChannelColor   ? 8
                                                      : 12;
            out.format = useFloat ? kVertexFormatFloat : kVertexFormatColor;
            out.dimension = (floatDefaults && c == kShaderChannelNormal) ? 3 : 4;
        }
    }
    GfxDevice& device = m_RealDevice ? GetRealGfxDevice() : GetGfxDevice();
    return device.GetVertexDeclaration(result);
}

struct MeshVertexFormatManager::Impl
{
    Mutex lock;
    std::map<VertexChannelsInfo, MeshVertexFormat*> formats;
    uint32_t lastID = 0;
};

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    if (m_Impl == nullptr)
        return;
    for (auto& entry : m_Impl->formats)
        delete entry.second;
    delete m_Impl;
}

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsInfo& info)
{
    if (m_Impl == nullptr)
        m_Impl = new Impl();
    Mutex::AutoLock lock(m_Impl->lock);
    auto it = m_Impl->formats.find(info);
    if (it != m_Impl->formats.end())
        return it->second;
    MeshVertexFormat* format = new MeshVertexFormat(info, ++m_Impl->lastID);
    m_Impl->formats.emplace(info, format);
    return format;
}

namespace mesh_buffers_detail
{
MeshVertexFormatManager* s_Manager = nullptr;
DefaultMeshVertexFormat* s_DefaultFormats = nullptr;

void CreateManager(void*)
{
    s_Manager = new MeshVertexFormatManager();
}

void DestroyManager(void*)
{
    delete s_Manager;
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ManagerRegistration(CreateManager, DestroyManager, kRuntimeInitializeOrderEarly);
} // namespace mesh_buffers_detail

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    return *mesh_buffers_detail::s_Manager;
}

DefaultMeshVertexFormat gMotionVectorRenderFormat(1u << kShaderChannelNormal);

DefaultMeshVertexFormat::DefaultMeshVertexFormat(ShaderChannelMask channels)
    : m_Channels(channels), m_Next(mesh_buffers_detail::s_DefaultFormats)
{
    mesh_buffers_detail::s_DefaultFormats = this;
}

void InitializeMeshVertexFormatManager()
{
    for (DefaultMeshVertexFormat* f = mesh_buffers_detail::s_DefaultFormats; f != nullptr; f = f->m_Next)
    {
        VertexChannelsInfo info;
        BuildSingleStreamChannelInfo(f->m_Channels, VertexLayouts::kVertexChannelsDefault, info.channels);
        f->m_Format = GetMeshVertexFormatManager().GetMeshVertexFormat(info);
    }
}

void CleanupMeshVertexFormatManager()
{
    for (DefaultMeshVertexFormat* f = mesh_buffers_detail::s_DefaultFormats; f != nullptr; f = f->m_Next)
        f->m_Format = nullptr;
}
