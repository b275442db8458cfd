// The shared vertex formats the device's vertex vocabulary declares: one per
// distinct layout, each with its lock-free cache of device declarations.
#include "Runtime/GfxDevice/VertexData.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <map>

// One format's declarations by key. Finds run without a lock; the mutex only serialises the
// creation of missing entries.
struct MeshVertexFormatCache
{
    struct Hash
    {
        // Folds the second format's ID, which sits from bit 32 up, into the low bits: ID bit 0
        // also lands on bit 3.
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
    // The count is the highest stream index plus one, so gaps count: channels in streams 0 and 2
    // give 3. A format without valid channels still counts as one stream.
    int streams = 1;
    for (const ChannelInfo& c : m_Info.channels)
        if (c.IsValid())
            streams = std::max(streams, c.stream + 1);
    return streams;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, ShaderChannelMask channels) const
{
    // Works on a copy, since the format is shared, and asks the device each time; the cache serves
    // only the other overload.
    VertexChannelsInfo info = m_Info;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (!(channels & (1u << i)))
            info.channels[i] = ChannelInfo();
    return device.GetVertexDeclaration(info);
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(ShaderChannelMask wanted, const MeshVertexFormat* second,
                                                          bool floatDefaults) const
{
    // Channels that nothing can feed are dropped before the key is built, so requests that differ
    // only in those share one declaration. Bits 3 to 6 stay whatever the formats contain.
    const ShaderChannelMask available =
        m_Available | (second != nullptr ? second->m_Available : 0) | GetGraphicsCaps().m_DefaultVertexChannels | 0x78;
    const ShaderChannelMask mask = wanted & available;
    // Mask in the low bits, floatDefaults in bit 24, the second format's ID from bit 32: mask 0x9
    // with floatDefaults and second ID 2 gives 0x201000009. Masks must therefore stay below bit
    // 24. The manager's IDs start at 1, so no second format (0) cannot be confused with one of its
    // formats.
    const uint64_t key =
        uint64_t(mask) | (floatDefaults ? 1ull << 24 : 0) | (second != nullptr ? uint64_t(second->m_ID) << 32 : 0);
    if (VertexDeclaration* found = m_Cache->declarations.Find(key, nullptr))
        return found;
    Mutex::AutoLock lock(m_Cache->creation);
    // Another thread may have created the entry between the first lookup and taking the lock.
    if (VertexDeclaration* found = m_Cache->declarations.Find(key, nullptr))
        return found;
    VertexDeclaration* created = CreateVertexDeclaration(mask, second, floatDefaults);
    // A null declaration reads as a miss above, so a failed creation is tried again on the next
    // call.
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
            // The second format's streams follow the first's: with two streams in the first, the
            // second's stream 0 becomes 2. Vertex buffers have to be bound in that order.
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
        // Where both formats have a channel, the second one wins.
        if (secondChannels[c].IsValid())
            candidate = secondChannels[c];
        const bool uv = c >= kShaderChannelTexCoord0 && c <= kShaderChannelTexCoord3;
        // Remembered before the mask test, so that a texture coordinate the shader did not ask for
        // can still stand in for a later one.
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
            // Default streams are numbered on first use, after the streams of both formats. There
            // are at most two: one for float normals and tangents, one for the rest.
            if (slot < 0)
                slot = streamCount++;
            ChannelInfo& out = result.channels[c];
            out.stream = uint8_t(slot);
            // Byte offsets within the default stream. With floatDefaults the normal is three
            // floats, bytes 0 to 11, so the tangent starts at 12 instead of 4.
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

// Swaps the whole cache without taking its creation mutex, so no thread may be inside
// GetVertexDeclaration on this format meanwhile. The declarations themselves are not deleted here.
void MeshVertexFormat::ForgetDeclarations()
{
    delete m_Cache;
    m_Cache = new MeshVertexFormatCache();
}

void MeshVertexFormatManager::ForgetDeclarations()
{
    if (m_Impl == nullptr)
        return;
    Mutex::AutoLock lock(m_Impl->lock);
    for (auto& entry : m_Impl->formats)
        entry.second->ForgetDeclarations();
}

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsInfo& info)
{
    // The lock lives inside Impl, so the very first call must not overlap with another one.
    if (m_Impl == nullptr)
        m_Impl = new Impl();
    Mutex::AutoLock lock(m_Impl->lock);
    auto it = m_Impl->formats.find(info);
    if (it != m_Impl->formats.end())
        return it->second;
    MeshVertexFormat* format = new MeshVertexFormat(info, ++m_Impl->lastID);
    // The manager owns the format until its destructor; callers hold plain pointers, and equal
    // layouts get the same one.
    m_Impl->formats.emplace(info, format);
    return format;
}

namespace mesh_vertex_format_detail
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
} // namespace mesh_vertex_format_detail

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    // Valid only between CreateManager and DestroyManager; there is no null check.
    return *mesh_vertex_format_detail::s_Manager;
}

void ForgetMeshVertexDeclarations()
{
    if (mesh_vertex_format_detail::s_Manager != nullptr)
        mesh_vertex_format_detail::s_Manager->ForgetDeclarations();
}

DefaultMeshVertexFormat gMotionVectorRenderFormat(1u << kShaderChannelNormal);

DefaultMeshVertexFormat::DefaultMeshVertexFormat(ShaderChannelMask channels)
    : m_Channels(channels), m_Next(mesh_vertex_format_detail::s_DefaultFormats)
{
    // Pushes the object onto the front of a global list. The list head is initialised with a
    // constant, so it is ready before constructors of globals in other source files run. Nothing
    // unlinks an entry, so these objects need static lifetime.
    mesh_vertex_format_detail::s_DefaultFormats = this;
}

// Resolves the formats registered by global constructors; the manager must exist by now.
void InitializeMeshVertexFormatManager()
{
    for (DefaultMeshVertexFormat* f = mesh_vertex_format_detail::s_DefaultFormats; f != nullptr; f = f->m_Next)
    {
        VertexChannelsInfo info;
        BuildSingleStreamChannelInfo(f->m_Channels, VertexLayouts::kVertexChannelsDefault, info.channels);
        f->m_Format = GetMeshVertexFormatManager().GetMeshVertexFormat(info);
    }
}

void CleanupMeshVertexFormatManager()
{
    // Only the pointers are dropped, because the manager owns the formats.
    for (DefaultMeshVertexFormat* f = mesh_vertex_format_detail::s_DefaultFormats; f != nullptr; f = f->m_Next)
        f->m_Format = nullptr;
}
