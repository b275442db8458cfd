/*
 * Edits a mesh's vertex channels, indices, sub-meshes, skin and bounds, and keeps the caches
 * derived from them. The geometry sits in a reference-counted SharedMeshData that others can hold,
 * so writers call UnshareMeshData before they take references into it. Changes set dirty flags,
 * drop caches built from the old data and message the objects linked in m_ObjectUsers. Stored
 * index ranges may reach past their buffer, so readers clamp them through GetReadableIndexCount.
 * RefillAllChannels rebuilds a whole mesh in one pass, and returns false with nothing changed when
 * its conditions do not hold.
 */
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"

#include "Runtime/Graphics/Mesh/Asset/PackedVertex.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/GfxDevice/GPUSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/TriangleStrips.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/UniqueIDGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace mesh_detail
{
// Exists between the two callbacks below, so meshes test it for null before they take or return an
// ID.
UniqueIDGenerator* s_MeshIDGenerator = nullptr;

void InitializeMeshIDGenerator(void*)
{
    s_MeshIDGenerator = ORRERY_NEW(UniqueIDGenerator, kMemResource)(kMemResource);
}

void CleanupMeshIDGenerator(void*)
{
    ORRERY_DELETE(s_MeshIDGenerator, kMemResource);
}

// Constructing this static object hands both callbacks to the runtime, so no other code here has
// to call them.
RegisterRuntimeInitializeAndCleanup s_MeshIDGeneratorRegistration(InitializeMeshIDGenerator, CleanupMeshIDGenerator,
                                                                  kRuntimeInitializeOrderEarly);

// Indexed by ShaderChannel, so the order must follow the enum. The same numbers are the bits of a
// channel mask: positions 0, normals 1, colours 2, the uv sets 3 to 6 and tangents 7.
const char* const kChannelNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                        "uv2",      "uv3",     "uv4",    "tangents"};

void LogOutOfBounds(ShaderChannel channel)
{
    ErrorString(Format("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices "
                       "array.",
                       kChannelNames[channel])
                    .c_str());
}

// The channel must already be stored in the form of T and hold at least count vertices; neither is
// checked here. A missing channel or an empty vertex block gives a null iterator and nothing is
// written.
template <class T> void CopyIntoChannel(VertexData& data, ShaderChannel channel, const T* values, size_t count)
{
    StrideIterator<T> it = data.MakeStrideIterator<T>(channel, 0);
    if (it.GetPointer() == nullptr)
        return;
    // A channel alone in its stream is one block: scripts refill positions every frame.
    if (it.GetStride() == int(sizeof(T)))
    {
        std::memcpy(it.GetPointer(), values, count * sizeof(T));
        return;
    }
    for (size_t i = 0; i < count; ++i, ++it)
        *it = values[i];
}
} // namespace mesh_detail

using namespace mesh_detail;

UniqueIDGenerator* Mesh::GetMeshIDGenerator()
{
    return s_MeshIDGenerator;
}

// Starts with one default sub-mesh, so indices can be set for sub-mesh 0 without a call to
// SetSubMeshCount.
Mesh::Mesh(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_SharedMeshData = ORRERY_NEW(SharedMeshData, label)(label);
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
    m_RenderingData = ORRERY_NEW(SharedMeshRenderingData, label)(label);
}

// After MainThreadCleanup the pointers are null and the releases are skipped, so no reference is
// given back twice.
Mesh::~Mesh()
{
    m_CollisionMesh.Cleanup();
    DeleteGpuSkinSourceBuffers();
    // Objects destroyed without their main-thread clean-up still free their block.
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    if (m_SpareSharedMeshData != nullptr)
        m_SpareSharedMeshData->Release();
    if (m_RenderingData != nullptr)
        m_RenderingData->Release();
}

// Users are told first, while the mesh still has its data, and are unlinked afterwards. The
// pointers are set to null after their release because the destructor runs later and releases
// whatever it still finds.
void Mesh::MainThreadCleanup()
{
    NotifyObjectUsers(kDidDeleteMesh);
    while (!m_ObjectUsers.empty())
        m_ObjectUsers.begin()->RemoveFromList();
    m_CollisionMesh.Cleanup();
    UnloadFromGfxDevice();
    if (m_SharedMeshData != nullptr)
        m_SharedMeshData->Release();
    m_SharedMeshData = nullptr;
    if (m_SpareSharedMeshData != nullptr)
        m_SpareSharedMeshData->Release();
    m_SpareSharedMeshData = nullptr;
    if (m_RenderingData != nullptr)
        m_RenderingData->Release();
    m_RenderingData = nullptr;
    if (m_MeshID != 0 && s_MeshIDGenerator != nullptr)
        s_MeshIDGenerator->DestroyPureIndex(m_MeshID);
    m_MeshID = 0;
    NamedObject::MainThreadCleanup();
}

// An ID of 0 means none yet, so loading the same object again keeps the ID it has.
void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    UploadMeshData(!m_IsReadable);
    if (m_MeshID == 0 && s_MeshIDGenerator != nullptr)
        m_MeshID = s_MeshIDGenerator->CreatePureIndex();
}

// Cooks the collision meshes named by the usage flags during the load, so that the first request
// for one finds it ready.
void Mesh::AwakeFromLoadThreaded()
{
    NamedObject::AwakeFromLoadThreaded();
    m_CollisionMesh.AwakeFromLoadThreaded(*this);
}

// ---------------------------------------------------------------------------------------
// Shared collision meshes, cooked with the default options and no scale.

namespace mesh_detail
{
constexpr int kDefaultCookingOptions = 14;

// Returns null without a physics module. The getters below keep a null result as not cooked, so
// they try again at the next request.
void* CookShared(Mesh& owner, bool convex)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return nullptr;
    return physics->CreateNxMeshFromOrreryMesh(&owner, convex, kDefaultCookingOptions, Matrix4x4f::identity,
                                               kNoScaleTransform, 0.0f);
}
} // namespace mesh_detail

// Cooked at the first request and then handed out from the cache, so callers share one mesh that
// stays owned by this object and ends with Cleanup.
void* CollisionMeshData::GetSharedNxMesh(Mesh& owner)
{
    if (m_SharedTriangleMesh == nullptr)
        m_SharedTriangleMesh = mesh_detail::CookShared(owner, false);
    return m_SharedTriangleMesh;
}

void* CollisionMeshData::GetSharedNxConvexMesh(Mesh& owner)
{
    if (m_SharedConvexMesh == nullptr)
        m_SharedConvexMesh = mesh_detail::CookShared(owner, true);
    return m_SharedConvexMesh;
}

// Bit 4 of the usage flags asks for the triangle mesh and bit 2 for the convex one; a value of 6
// cooks both. A mesh already present, from SetBakedMeshes for instance, is kept.
void CollisionMeshData::AwakeFromLoadThreaded(Mesh& owner)
{
    const int32_t usage = owner.GetMeshUsageFlags();
    if ((usage & 4) != 0 && m_SharedTriangleMesh == nullptr)
        m_SharedTriangleMesh = mesh_detail::CookShared(owner, false);
    if ((usage & 2) != 0 && m_SharedConvexMesh == nullptr)
        m_SharedConvexMesh = mesh_detail::CookShared(owner, true);
}

// Both old meshes go even when just one stream is given. An empty stream leaves its pointer null,
// and the getter cooks that mesh on request.
void CollisionMeshData::SetBakedMeshes(const std::vector<uint8_t>& convex, const std::vector<uint8_t>& triangles)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    Cleanup();
    if (!convex.empty())
        m_SharedConvexMesh = physics->CreateNxMeshFromNxStream(true, convex.data(), convex.size());
    if (!triangles.empty())
        m_SharedTriangleMesh = physics->CreateNxMeshFromNxStream(false, triangles.data(), triangles.size());
}

// Ends with both pointers null, so it can be called repeatedly, as MainThreadCleanup and then the
// destructor do.
void CollisionMeshData::Cleanup()
{
    IPhysics* physics = GetIPhysics();
    if (physics != nullptr)
    {
        physics->ReleaseNxTriangleMesh(m_SharedTriangleMesh);
        physics->ReleaseNxConvexMesh(m_SharedConvexMesh);
    }
    m_SharedTriangleMesh = nullptr;
    m_SharedConvexMesh = nullptr;
}

// The pointer may change here, so a reference or pointer into the shared data must be taken after
// the call, not before it.
void Mesh::UnshareMeshData()
{
    m_SharedMeshData = m_SharedMeshData->Unshare();
}

// Takes over the caller's reference in each case: it is either kept as the spare for
// RefillAllChannels or released. The spare must come from the same memory label, since it may
// later become this mesh's own data.
void Mesh::KeepSpareSharedMeshData(SharedMeshData* data)
{
    if (data == nullptr)
        return;
    // A count of 1 is the caller's reference alone: no other holder can take one any more.
    if (data != m_SharedMeshData && m_SpareSharedMeshData == nullptr && data->GetRefCount() == 1 &&
        data->GetMemLabel() == m_SharedMeshData->GetMemLabel())
        m_SpareSharedMeshData = data;
    else
        data->Release();
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetData(static_cast<Object*>(this), TypeOf<Mesh>());
    for (auto it = m_ObjectUsers.begin(); it != m_ObjectUsers.end();)
    {
        // The next node is taken first: a receiver may unlink itself.
        Object* receiver = it->GetData();
        ++it;
        SendMessageDirect(receiver, message, data);
    }
}

// Collision meshes and bone boxes depend on positions and triangles, so a change to colours or uvs
// alone leaves them valid. Users are told in either case.
void Mesh::SetChannelsDirty(ShaderChannelMask channels, bool indicesDirty)
{
    if (channels != 0)
        m_StateFlags |= kVerticesDirty;
    if (indicesDirty)
        m_StateFlags |= kIndicesDirty;
    if (indicesDirty || (channels & (1u << kShaderChannelVertex)))
    {
        m_CollisionMesh.VertexDataHasChanged();
        m_CachedBonesBounds.clear();
    }
    NotifyObjectUsers(kDidModifyMesh);
}

// The first call marks the present channels and the indices as changed; later calls find the flag
// set and do nothing.
void Mesh::MarkDynamic()
{
    if (m_StateFlags & kDynamic)
        return;
    m_StateFlags |= kDynamic;
    SetChannelsDirty(GetAvailableChannels(), true);
}

// Skin

void Mesh::ClearSkinCache()
{
    // Four caches derive from the skin: the GPU source buffers, the bone boxes, the cache inside
    // the skinning data and the largest bone index. A new skin must reset them together, and -1
    // makes VerifyBoneIndices scan again.
    DeleteGpuSkinSourceBuffers();
    m_CachedBonesBounds.clear();
    m_SharedMeshData->m_SkinningData.ClearSkinCache();
    m_MaxBoneIndex = -1;
}

// The pointers are dropped even when there is no device left to delete the buffers.
void Mesh::DeleteGpuSkinSourceBuffers()
{
    for (GfxBuffer*& buffer : m_GpuSkinSourceBuffers)
    {
        if (buffer != nullptr && IsGfxDevice())
            GetGfxDevice().DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

// Slots 0, 1 and 2 serve 1, 2 and 4 bones per vertex; another number gives null. A buffer is
// immutable and reused until DeleteGpuSkinSourceBuffers, so a changed skin shows up only after
// ClearSkinCache.
GfxBuffer* Mesh::QueryGpuSkinSourceBuffer(int bonesPerVertex)
{
    const int slot = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
    if (slot < 0 || !IsGfxDevice())
        return nullptr;
    if (m_GpuSkinSourceBuffers[slot] != nullptr)
        return m_GpuSkinSourceBuffers[slot];
    const void* weights = GetBoneWeights(bonesPerVertex);
    // The upload reads one entry per vertex, so a skin of another length would be read past its
    // end.
    if (weights == nullptr || GetSkin().size() != GetVertexCount())
        return nullptr;
    // 1 bone: an index; 2 and 4: the weights, then the indices.
    const uint32_t stride = bonesPerVertex == 1 ? 4u : uint32_t(bonesPerVertex) * 8u;
    GfxBufferDesc desc;
    desc.size = uint64_t(stride) * GetVertexCount();
    desc.target = kGfxBufferTargetVertex;
    desc.mode = kGfxBufferModeImmutable;
    desc.stride = stride;
    // Compute skinning reads the buffer as raw bytes as well as using it as a vertex buffer, and
    // needs an ID from the real device for that.
    if (IsComputeSkinningPossible())
    {
        desc.target |= kGfxBufferTargetRaw;
        desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
    }
    m_GpuSkinSourceBuffers[slot] = GetGfxDevice().CreateBuffer(desc, weights, 0);
    return m_GpuSkinSourceBuffers[slot];
}

// Gives one box per bone, in the bone's own space, around the vertices it moves. The cache counts
// as valid when it has as many boxes as there are bind poses, so clearing it is enough to force a
// rebuild.
const std::vector<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const dynamic_array<Matrix4x4f>& bindposes = m_SharedMeshData->m_SkinningData.m_BindPose;
    const size_t boneCount = bindposes.size();
    if (m_CachedBonesBounds.size() == boneCount)
        return m_CachedBonesBounds;
    // The loops below use bone indices to address the bind poses and boxes without a check, so a
    // bad index has to be found here.
    if (!VerifyBoneIndices(unsigned(boneCount)))
    {
        ErrorStringObject("Bone index is not within the number of bones.", GetInstanceID());
        m_CachedBonesBounds.clear();
        return m_CachedBonesBounds;
    }
    m_CachedBonesBounds.resize(boneCount);
    const dynamic_array<BoneWeights4>& skin = m_SharedMeshData->m_SkinningData.m_Skin;
    // Skin and vertices may differ in length; the shorter one sets how far both are read.
    const uint32_t count = std::min<uint32_t>(GetVertexCount(), uint32_t(skin.size()));
    std::vector<Vector3f> lo(GetVertexCount()), hi;
    ExtractVertexArray(lo.data());
    hi = lo;
    // A vertex that blend shapes move counts with its two extreme corners.
    for (const BlendShapeVertex& v : m_Shapes.vertices)
        if (v.index < count)
        {
            const Vector3f moved = lo[v.index] + v.vertex;
            lo[v.index] = Min(lo[v.index], moved);
            hi[v.index] = Max(hi[v.index], moved);
        }
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k)
            if (skin[i].weight[k] > 0.0f)
            {
                // The bind pose takes the vertex from mesh space to bone space. A vertex with two
                // weighted bones enters both boxes, and a slot of weight 0 is skipped, so its
                // bone's box does not grow.
                const Matrix4x4f& bind = bindposes[size_t(skin[i].boneIndex[k])];
                MinMaxAABB& box = m_CachedBonesBounds[size_t(skin[i].boneIndex[k])];
                box.Encapsulate(bind.MultiplyPoint3(lo[i]));
                box.Encapsulate(bind.MultiplyPoint3(hi[i]));
            }
    return m_CachedBonesBounds;
}

// The skin has one entry per vertex or none, so another count is refused. By then the data is
// unshared and the skin caches are gone, but the old weights stay. A count of 0 removes the skin.
bool Mesh::SetBoneWeights(const BoneWeights4* weights, int count)
{
    UnshareMeshData();
    ClearSkinCache();
    dynamic_array<BoneWeights4>& skin = m_SharedMeshData->m_SkinningData.m_Skin;
    if (count == 0)
        skin.clear();
    else if (uint32_t(count) != GetVertexCount() || weights == nullptr)
    {
        ErrorStringObject("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                          "Mesh.vertices array.",
                          GetInstanceID());
        return false;
    }
    else
    {
        skin.resize_initialized(size_t(count));
        std::memcpy(skin.data(), weights, sizeof(BoneWeights4) * size_t(count));
        NotifyObjectUsers(kDidModifyMesh);
    }
    // Whether a mesh has a skin decides its stream layout, so the vertices are laid out again
    // after the skin has changed.
    UpdateVertexFormat();
    return true;
}

// A negative count is taken as 0. With a null array the poses are resized without being filled.
void Mesh::SetBindposes(const Matrix4x4f* poses, int count)
{
    UnshareMeshData();
    dynamic_array<Matrix4x4f>& bindPose = m_SharedMeshData->m_SkinningData.m_BindPose;
    bindPose.resize_initialized(size_t(std::max(count, 0)));
    if (count > 0 && poses != nullptr)
        std::memcpy(bindPose.data(), poses, sizeof(Matrix4x4f) * size_t(count));
}

// m_MaxBoneIndex caches the scan: -1 means not scanned, -2 that a negative index was found. The
// largest index is kept rather than the verdict, so another bone count can be judged without a new
// scan: a largest index of 7 passes for 8 bones and fails for 7.
bool Mesh::VerifyBoneIndices(unsigned boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex == -1)
    {
        // Written before the scan so that the early return on a negative index leaves the mark for
        // a bad skin behind.
        m_MaxBoneIndex = -2;
        int32_t largest = 0;
        for (const BoneWeights4& w : m_SharedMeshData->m_SkinningData.m_Skin)
            for (int32_t index : w.boneIndex)
            {
                if (index < 0)
                    return false;
                largest = std::max(largest, index);
            }
        m_MaxBoneIndex = largest;
    }
    return unsigned(m_MaxBoneIndex) < boneCount;
}

// Vertex channels

void Mesh::ResizeVertices(uint32_t count, ShaderChannelMask channels)
{
    // Forces nothing, so channels the mesh already has keep their formats; just the added ones
    // take the default form.
    ResizeVertices(count, channels, 0, VertexLayouts::kVertexChannelsDefault, CalculateStreamsLayout());
}

void Mesh::ResizeVertices(uint32_t count, ShaderChannelMask channels, ShaderChannelMask forced,
                          const VertexChannelsLayout& channelLayout, const VertexStreamsLayout& streamLayout)
{
    const ShaderChannelMask current = GetAvailableChannels();
    // Forced channels are added even when present, which lays them out in the format given. With
    // positions and normals present (0x3) and positions and uv wanted (0x9), add is 0x8 and remove
    // is 0x2.
    const ShaderChannelMask add = (channels & ~current) | forced;
    const ShaderChannelMask remove = current & ~channels;
    if (count == GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshData();
    m_SharedMeshData->m_VertexData.Resize(count, add, remove, streamLayout, channelLayout);
    dynamic_array<BoneWeights4>& skin = m_SharedMeshData->m_SkinningData.m_Skin;
    if (!skin.empty())
    {
        // Keeps the skin as long as the vertex array. New vertices start with zero weights, since
        // the grown part would otherwise hold whatever was in memory.
        const size_t old = skin.size();
        skin.resize_initialized(count);
        if (count > old)
            std::memset(skin.data() + old, 0, (count - old) * sizeof(BoneWeights4));
    }
    m_StateFlags |= kVerticesDirty;
}

// A mesh with a skin or blend shapes uses the split layout; another keeps the streams it has.
// Callers must therefore set or clear the skin before they ask for the layout.
VertexStreamsLayout Mesh::CalculateStreamsLayout() const
{
    if (!m_SharedMeshData->m_SkinningData.m_Skin.empty() || !m_Shapes.channels.empty())
        return VertexLayouts::kVertexStreamsSkinnedHotColdSplit;
    VertexStreamsLayout layout = GetVertexData().GetStreamsLayout();
    // Stream 0 takes each channel that streams 1 to 3 do not claim, so a channel about to be added
    // has a place. With 0x08 in stream 1 and the others empty, stream 0 gets 0xF7.
    layout.channelMasks[0] = 0xFF & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

void Mesh::CreateDefaultFormatChannel(ShaderChannel channel)
{
    UnshareMeshData();
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(),
                                          VertexLayouts::kVertexChannelsDefault);
}

void Mesh::CreateCustomFormatChannel(ShaderChannel channel, VertexFormat format, int dimension)
{
    // The layout is filled for this one channel, which is also the only one named in the mask
    // passed to Resize.
    UnshareMeshData();
    VertexChannelsLayout layout = {};
    layout.channels[channel] = {format, uint8_t(dimension)};
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(), layout);
}

void Mesh::RemoveChannel(ShaderChannel channel)
{
    UnshareMeshData();
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 0, 1u << channel, CalculateStreamsLayout(),
                                          VertexLayouts::kVertexChannelsDefault);
}

// Turns formats that the graphics device cannot read into floats, and brings float normals to
// three components. A channel of dimension 0 is absent and is passed over.
void Mesh::UpdateVertexFormat()
{
    VertexChannelsLayout layout = GetVertexData().GetChannelsLayout();
    const GraphicsCaps& caps = GetGraphicsCaps();
    ShaderChannelMask changed = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        VertexFormatAndDimension& f = layout.channels[c];
        if (f.dimension == 0 || f.format == kVertexFormatFloat || f.format >= kVertexFormatCount)
            continue;
        // The table holds one bit per dimension for each format: three components test bit 2, the
        // value 4.
        if (!(uint32_t(caps.m_VertexFormatDimensions[f.format]) & (1u << (f.dimension - 1))))
        {
            f.format = kVertexFormatFloat;
            changed |= 1u << c;
        }
    }
    VertexFormatAndDimension& normal = layout.channels[kShaderChannelNormal];
    if (normal.dimension != 0 && normal.format == kVertexFormatFloat && normal.dimension != 3)
    {
        normal.dimension = 3;
        changed |= 1u << kShaderChannelNormal;
    }
    UnshareMeshData();
    // Called even when no format changed, because the stream layout may differ once a skin has
    // been added or removed.
    m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), changed, 0, CalculateStreamsLayout(), layout);
}

// Sets the vertex count as well as the positions. Shrinking is refused while a triangle still
// names a vertex past the new end. With null positions the array is sized but not filled.
void Mesh::SetVertices(const Vector3f* positions, size_t count)
{
    const uint32_t oldCount = GetVertexCount();
    if (count < oldCount && !ValidateVertexCount(uint32_t(count)))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced "
                          "by the triangles array.",
                          GetInstanceID());
        return;
    }
    UnshareMeshData();
    if (count != oldCount)
    {
        // Taken before the resize adds positions. When 100 vertices grow to 150, the other
        // channels are cleared for vertices 100 to 149, as the caller supplies positions alone.
        const ShaderChannelMask others = GetAvailableChannels() & ~(1u << kShaderChannelVertex);
        ResizeVertices(uint32_t(count), GetAvailableChannels() | (1u << kShaderChannelVertex));
        if (count > oldCount && oldCount != 0 && others != 0)
            ClearVertexDataChannels(oldCount, uint32_t(count) - oldCount, others, m_SharedMeshData->m_VertexData);
    }
    const ChannelInfo& position = GetVertexData().GetChannel(kShaderChannelVertex);
    // CopyIntoChannel writes three floats per vertex, so a position channel in another form must
    // be laid out as that first.
    if (!position.IsValid() || position.format != kVertexFormatFloat || position.dimension != 3)
    {
        UnshareMeshData();
        VertexChannelsLayout layout = GetVertexData().GetChannelsLayout();
        layout.channels[kShaderChannelVertex] = {kVertexFormatFloat, 3};
        m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 1u << kShaderChannelVertex, 0, CalculateStreamsLayout(),
                                              layout);
    }
    const size_t copied = std::min(count, size_t(GetVertexCount()));
    if (positions != nullptr)
        CopyIntoChannel(m_SharedMeshData->m_VertexData, kShaderChannelVertex, positions, copied);
    m_StateFlags |= kVerticesDirty;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesBounds.clear();
    NotifyObjectUsers(kDidModifyMesh);
    // A refill with the same count leaves the bounds as they were, which spares a per-frame update
    // the scan; a caller whose shape has changed asks for RecalculateBounds.
    if (copied != oldCount)
        RecalculateBounds();
}

namespace mesh_detail
{
// Shared steps of the fixed-format channel setters.
template <class T>
bool SetChannel(Mesh& mesh, ShaderChannel channel, const T* values, size_t count, VertexFormat format, int dimension,
                bool custom)
{
    // No values mean that the channel is to go. This counts as success, so the setters go on to
    // mark the channel as changed.
    if (values == nullptr || count == 0)
    {
        mesh.RemoveChannel(channel);
        return true;
    }
    if (count != mesh.GetVertexCount())
    {
        LogOutOfBounds(channel);
        return false;
    }
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
    if (!info.IsValid() || info.format != format || info.dimension != dimension)
    {
        // The default form can serve just when its format is the one asked for. Float colours pass
        // custom, so they get a float channel whatever the default is.
        if (custom || VertexLayouts::kVertexChannelsDefault.channels[channel].format != format)
            mesh.CreateCustomFormatChannel(channel, format, dimension);
        else
        {
            mesh.RemoveChannel(channel);
            mesh.CreateDefaultFormatChannel(channel);
        }
    }
    else
        mesh.UnshareMeshData();
    // The vertex data is reached by a read-only accessor. Writing through the cast relies on the
    // data having been unshared on both paths above.
    CopyIntoChannel(const_cast<VertexData&>(mesh.GetVertexData()), channel, values, count);
    return true;
}
} // namespace mesh_detail

void Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    if (SetChannel(*this, kShaderChannelNormal, normals, count, kVertexFormatFloat, 3, false))
        SetChannelsDirty(1u << kShaderChannelNormal, false);
}

void Mesh::SetTangents(const Vector4f* tangents, size_t count)
{
    if (SetChannel(*this, kShaderChannelTangent, tangents, count, kVertexFormatFloat, 4, false))
        SetChannelsDirty(1u << kShaderChannelTangent, false);
}

void Mesh::SetColors(const ColorRGBA32* colors, size_t count)
{
    if (SetChannel(*this, kShaderChannelColor, colors, count, kVertexFormatColor, 4, false))
        SetChannelsDirty(1u << kShaderChannelColor, false);
}

void Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    if (SetChannel(*this, kShaderChannelColor, colors, count, kVertexFormatFloat, 4, true))
        SetChannelsDirty(1u << kShaderChannelColor, false);
}

// The values are packed tightly, dimension floats per vertex, and another count than the mesh's is
// logged and refused. Removal also reaches SetChannelsDirty at the end; the early returns do not.
void Mesh::SetUv(int uvIndex, const float* values, size_t dimension, size_t count)
{
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + uvIndex);
    if (values == nullptr || count == 0)
        RemoveChannel(channel);
    else if (count != GetVertexCount())
    {
        LogOutOfBounds(channel);
        return;
    }
    else
    {
        // A channel already of this form is written in place; only another form is laid out again.
        const ChannelInfo& info = GetVertexData().GetChannel(channel);
        UnshareMeshData();
        if (!info.IsValid() || info.format != kVertexFormatFloat || info.dimension != dimension)
        {
            m_SharedMeshData->m_VertexData.Resize(GetVertexCount(), 0, 1u << channel, CalculateStreamsLayout(),
                                                  VertexLayouts::kVertexChannelsDefault);
            CreateCustomFormatChannel(channel, kVertexFormatFloat, int(dimension));
        }
        StrideIterator<float> it = GetVertexData().MakeStrideIterator<float>(channel, 0);
        // A copy of known size per vertex: a call to memcpy for each would cost more than the copy.
        auto copy = [&](auto width)
        {
            constexpr size_t kWidth = decltype(width)::value;
            for (size_t i = 0; i < count; ++i, ++it)
                std::memcpy(&*it, values + i * kWidth, kWidth * sizeof(float));
        };
        switch (dimension)
        {
        case 1:
            copy(std::integral_constant<size_t, 1>());
            break;
        case 2:
            copy(std::integral_constant<size_t, 2>());
            break;
        case 3:
            copy(std::integral_constant<size_t, 3>());
            break;
        default:
            copy(std::integral_constant<size_t, 4>());
            break;
        }
    }
    SetChannelsDirty(1u << channel, false);
}

namespace mesh_detail
{
// A missing channel leaves out untouched, so callers must not read it without knowing that the
// channel is there. Otherwise out needs room for one element per vertex.
void ExtractChannel(const VertexData& data, ShaderChannel channel, void* out, VertexFormatAndDimension format)
{
    if (!data.HasChannel(channel))
        return;
    VertexDataInfo destination;
    destination.SetAsSingleChannel(out, data.GetVertexCount(), channel, format);
    CopyVertexDataChannels(data.GetVertexCount(), 1u << channel, data, destination);
}
} // namespace mesh_detail

void Mesh::ExtractVertexArray(Vector3f* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelVertex, out, {kVertexFormatFloat, 3});
}

void Mesh::ExtractColorArray(ColorRGBA32* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, out, {kVertexFormatColor, 4});
}

void Mesh::ExtractColorArray(ColorRGBAf* out) const
{
    const VertexData& data = GetVertexData();
    const ChannelInfo& info = data.GetChannel(kShaderChannelColor);
    // Byte colours are expanded here, so that 255 becomes 1 and 51 becomes 0.2; other stored forms
    // go through the general conversion.
    if (info.IsValid() && info.format == kVertexFormatColor && info.dimension == 4)
    {
        StrideIterator<ColorRGBA32> it = data.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor, 0);
        for (uint32_t i = 0; i < data.GetVertexCount(); ++i, ++it)
            out[i] = ColorRGBAf(it->r / 255.0f, it->g / 255.0f, it->b / 255.0f, it->a / 255.0f);
        return;
    }
    ExtractChannel(data, kShaderChannelColor, out, {kVertexFormatFloat, 4});
}

void Mesh::ExtractUvArray(int uvIndex, float* out, int dimension) const
{
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    ExtractChannel(GetVertexData(), ShaderChannel(kShaderChannelTexCoord0 + uvIndex), out,
                   {kVertexFormatFloat, uint8_t(dimension)});
}

// Bounds

void Mesh::SendBoundsChanged()
{
    NotifyObjectUsers(kDidModifyBounds);
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    SendBoundsChanged();
}

// The internal version sends no message, so recomputing the mesh and its sub-meshes tells the
// users once instead of once per box.
void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    SendBoundsChanged();
}

void Mesh::RecalculateSubmeshBounds(unsigned index)
{
    RecalculateSubmeshBoundsInternal(index);
    SendBoundsChanged();
}

namespace mesh_detail
{
// Positions read as float x 3 whatever their stored format.
struct PositionReader
{
    // Float positions are read in place, and a fourth component is stepped over by the stride.
    // Other formats are converted into a copy. The direct case points into the vertex block, so a
    // reader must not outlive a resize of it.
    explicit PositionReader(const VertexData& data) : count(data.GetVertexCount())
    {
        const ChannelInfo& info = data.GetChannel(kShaderChannelVertex);
        if (info.IsValid() && info.format == kVertexFormatFloat && info.dimension >= 3)
            direct = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, 0);
        else if (info.IsValid() && data.GetDataPtr() != nullptr)
        {
            converted.resize(count);
            VertexDataInfo destination;
            destination.SetAsSingleChannel(converted.data(), count, kShaderChannelVertex, {kVertexFormatFloat, 3});
            CopyVertexDataChannels(count, 1u << kShaderChannelVertex, data, destination);
        }
    }
    bool Valid() const { return direct.GetPointer() != nullptr || !converted.empty(); }
    Vector3f operator[](size_t i) const { return direct.GetPointer() != nullptr ? direct[i] : converted[i]; }

    uint32_t count;
    StrideIterator<Vector3f> direct;
    std::vector<Vector3f> converted;
};

// MinMaxAABB::Encapsulate for a box that starts empty. Its sides are never NaN,
// so a NaN coordinate loses every comparison and is ignored, as Encapsulate
// ignores it, and equal values keep the side, as there: the same box, from
// selects the compiler makes min and max instructions instead of branches that
// scattered positions mispredict.
struct EmptyStartBox
{
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    void Add(const Vector3f& p)
    {
        const float v[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            lo[axis] = v[axis] < lo[axis] ? v[axis] : lo[axis];
            hi[axis] = v[axis] > hi[axis] ? v[axis] : hi[axis];
        }
    }
    // With no point added the sides are still infinite and inverted, so callers make sure that a
    // point went in before they use the result.
    MinMaxAABB Box() const { return MinMaxAABB(Vector3f(lo[0], lo[1], lo[2]), Vector3f(hi[0], hi[1], hi[2])); }
};
} // namespace mesh_detail

void Mesh::RecalculateBoundsInternal()
{
    // The sub-mesh boxes written at the end live in the shared data, so this must come before the
    // reader takes its pointers.
    UnshareMeshData();
    const PositionReader positions(GetVertexData());
    if (positions.count > 0 && positions.Valid())
    {
        EmptyStartBox start;
        if (positions.direct.GetPointer() != nullptr)
            for (StrideIterator<Vector3f> it = positions.direct, end = it + positions.count; it != end; ++it)
                start.Add(*it);
        else
            for (const Vector3f& p : positions.converted)
                start.Add(p);
        MinMaxAABB box = start.Box();
        // A blend-shape vertex naming a vertex past the end is skipped.
        for (const BlendShapeVertex& v : m_Shapes.vertices)
            if (v.index < positions.count)
                box.Encapsulate(positions[v.index] + v.vertex);
        // An AABB holds a centre and half the size: sides at 1 and 5 give centre 3 and extent 2.
        m_LocalAABB = AABB(box.GetCenter(), (box.m_Max - box.m_Min) * 0.5f);
    }
    else
        m_LocalAABB = AABB::zero;
    for (unsigned i = 0; i < GetSubMeshCount(); ++i)
        RecalculateSubmeshBoundsInternal(i);
}

// Covers the vertices that the sub-mesh's indices name, not its whole vertex range. Blend shapes
// widen the mesh's box but are not counted here.
void Mesh::RecalculateSubmeshBoundsInternal(unsigned index)
{
    UnshareMeshData();
    if (index >= GetSubMeshCount())
        return;
    SubMesh& subMesh = m_SharedMeshData->m_SubMeshes[index];
    const uint32_t count = GetReadableIndexCount(subMesh);
    const PositionReader positions(GetVertexData());
    EmptyStartBox box;
    bool any = false;
    // One loop per index size and position source, so that neither is asked again per index.
    auto take = [&](const auto* indices, const auto& read)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // The stored index is relative to baseVertex: index 3 with a base of 100 reads vertex
            // 103.
            const uint32_t vertex = indices[i] + subMesh.baseVertex;
            // Indices of a stored asset that reach past the vertices are skipped.
            if (vertex >= positions.count)
                continue;
            box.Add(read(vertex));
            any = true;
        }
    };
    auto takeFrom = [&](const auto& read)
    {
        const uint8_t* bytes = m_SharedMeshData->m_IndexBuffer.data() + subMesh.firstByte;
        if (GetIndexFormat() == kMeshIndexFormat32)
            take(reinterpret_cast<const uint32_t*>(bytes), read);
        else
            take(reinterpret_cast<const uint16_t*>(bytes), read);
    };
    if (positions.direct.GetPointer() != nullptr)
        takeFrom([&](uint32_t vertex) { return positions.direct[vertex]; });
    else if (positions.Valid())
        takeFrom([&](uint32_t vertex) { return positions.converted[vertex]; });
    const MinMaxAABB bounds = box.Box();
    // The box is zero when no index led to a vertex; the infinite starting sides would otherwise
    // end up in the sub-mesh.
    subMesh.localAABB = any ? AABB(bounds.GetCenter(), (bounds.m_Max - bounds.m_Min) * 0.5f) : AABB::zero;
}

namespace mesh_detail
{
// The layout the one-pass refill writes: the eight channels in their default
// forms, packed in channel order in stream 0.
constexpr uint32_t kPackedDefaultStride = packed_vertex::kStride;
// The channels of that layout, worked out once: a refill asks for every rebuild.
struct PackedDefaultChannels
{
    ChannelInfo channels[kShaderChannelCount] = {};
    bool fits = false; // the default forms add up to the packed stride
    PackedDefaultChannels()
    {
        // Offsets are running sums of the sizes: 12 bytes of position, 12 of normal, 4 of colour,
        // four uv sets of 8 and 16 of tangent make 76. If the default forms come to another total,
        // fits stays false and the shortcut is off.
        uint32_t offset = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            const VertexFormatAndDimension& form = VertexLayouts::kVertexChannelsDefault.channels[c];
            channels[c] = ChannelInfo{0, uint8_t(offset), uint8_t(form.format), uint8_t(form.dimension)};
            offset += channels[c].GetDataSize();
        }
        fits = offset == kPackedDefaultStride;
    }
};
// Demands the eight channels, the exact stride and the exact offsets and formats, because the
// refill writes fixed positions within a vertex and reads no layout.
bool IsPackedDefaultLayout(const VertexData& data)
{
    static const PackedDefaultChannels s_Packed;
    if (!s_Packed.fits || data.GetChannelMask() != 0xFFu || data.GetStream(0).stride != kPackedDefaultStride)
        return false;
    static_assert(sizeof(ChannelInfo) == 4 && std::is_trivially_copyable_v<ChannelInfo>, "channels compare as bytes");
    // The channels lie side by side, so all eight compare in one go.
    return std::memcmp(&data.GetChannel(0), s_Packed.channels, sizeof(s_Packed.channels)) == 0;
}
} // namespace mesh_detail

// The attribute arrays must hold count elements each. It returns false before the first change
// when an array is missing or the layout does not match, and true in the end even if the indices
// are refused, in which case the new vertices stay and the triangle setter has logged why.
bool Mesh::RefillAllChannels(uint32_t count, const Vector3f* positions, const Vector3f* normals,
                             const ColorRGBA32* colors, const Vector2f* const uvs[4], const Vector4f* tangents,
                             const uint32_t* triangles, uint32_t indexCount)
{
    // A skinned mesh's clear lays its streams out anew, so it takes the long way.
    if (count == 0 || !positions || !normals || !colors || !uvs[0] || !uvs[1] || !uvs[2] || !uvs[3] || !tangents ||
        !m_SharedMeshData->m_SkinningData.m_Skin.empty() || !IsPackedDefaultLayout(GetVertexData()))
        return false;
    // The mesh changes from here on, so this is the last point at which false may be returned. The
    // mask is read now because the vertex block may be replaced below.
    const ShaderChannelMask channels = GetAvailableChannels();
    // Clear(true)'s steps, but for the vertex block: it is laid out for `count` vertices
    // without being zeroed or copied, since every vertex byte is written below.
    m_Shapes.Clear();
    if (m_SharedMeshData->GetRefCount() > 1)
    {
        // The holder keeps its block; ours is the spare handed back by a renderer, or a new one.
        SharedMeshData* old = m_SharedMeshData;
        SharedMeshData* fresh = m_SpareSharedMeshData != nullptr
                                    ? m_SpareSharedMeshData
                                    : ORRERY_NEW(SharedMeshData, old->GetMemLabel())(old->GetMemLabel());
        // The spare's reference moves into m_SharedMeshData, so the field is cleared without a
        // release.
        m_SpareSharedMeshData = nullptr;
        fresh->m_IndexFormat = old->m_IndexFormat;
        fresh->m_SkinningData.m_BindPose = old->m_SkinningData.m_BindPose;
        fresh->m_SkinningData.m_Skin.resize_buffer(0);
        old->Release();
        m_SharedMeshData = fresh;
    }
    m_SharedMeshData->m_SubMeshes.resize_initialized(0);
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
    m_SharedMeshData->m_IndexBuffer.resize_buffer(0);
    ClearSkinCache();
    VertexData& data = m_SharedMeshData->m_VertexData;
    // A block already laid out packed for this many vertices (the spare handed back, as a
    // rebuild each frame has it) would be laid out again just the same.
    if (data.GetDataPtr() == nullptr || data.GetVertexCount() != count || !mesh_detail::IsPackedDefaultLayout(data))
        data.ResizeDiscarding(count, channels, CalculateStreamsLayout(), VertexLayouts::kVertexChannelsDefault);
    // Stays zero if no vertex block could be had; the box gathered below replaces it otherwise.
    m_LocalAABB = AABB::zero;
    if (uint8_t* out = data.GetDataPtr())
    {
        EmptyStartBox box;
        // In locals: the stores below could alias the array of pointers, which would be
        // read again for every vertex.
        const Vector2f *uv0 = uvs[0], *uv1 = uvs[1], *uv2 = uvs[2], *uv3 = uvs[3];
#if defined(__SSE2__)
        // The box's three sides at once: minps and maxps keep their second operand on a NaN
        // and on equal values, the selects of EmptyStartBox::Add, so the box stays second
        // and the vertices are taken in order.
        __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
        uint32_t i = 0;
        // Two vertices at a time: each uv set and the colours of both come in one load. A
        // position or normal comes in as 16 bytes whose last 4 are the next element's first
        // field (the box leaves that lane out; the next store overwrites it), so the pairs
        // stop two short of the end, where a 16-byte read would pass the arrays.
        auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
        // With 5 vertices the pairs cover 0 to 3 and leave one for the loop below; with 4 they
        // cover 0 and 1 and leave two. A pair thus has an element after it that the 16-byte reads
        // may touch.
        for (; i + 2 < count; i += 2, out += 2 * kPackedDefaultStride)
        {
            const __m128i position0 = load(&positions[i]), position1 = load(&positions[i + 1]);
            const __m128i normal0 = load(&normals[i]), normal1 = load(&normals[i + 1]);
            const __m128i color01 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&colors[i]));
            const __m128i uv0s = load(&uv0[i]), uv1s = load(&uv1[i]), uv2s = load(&uv2[i]), uv3s = load(&uv3[i]);
            const __m128i tangent0 = load(&tangents[i]), tangent1 = load(&tangents[i + 1]);
            lo = _mm_min_ps(_mm_castsi128_ps(position1), _mm_min_ps(_mm_castsi128_ps(position0), lo));
            hi = _mm_max_ps(_mm_castsi128_ps(position1), _mm_max_ps(_mm_castsi128_ps(position0), hi));
            // The normal's z and the colour side by side, after the normal's x and y.
            const __m128i normalColor0 = _mm_unpacklo_epi64(
                normal0, _mm_unpacklo_epi32(_mm_shuffle_epi32(normal0, _MM_SHUFFLE(2, 2, 2, 2)), color01));
            // Shifting by 4 bytes brings the second colour into the low lane, where the first
            // one's was for vertex i.
            const __m128i normalColor1 =
                _mm_unpacklo_epi64(normal1, _mm_unpacklo_epi32(_mm_shuffle_epi32(normal1, _MM_SHUFFLE(2, 2, 2, 2)),
                                                               _mm_srli_si128(color01, 4)));
            // In rising order: each position's last lane is overwritten by its normal.
            auto store =
                [](uint8_t* at, __m128i position, __m128i normalColor, __m128i uv01, __m128i uv23, __m128i tangent)
            {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), position);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + packed_vertex::kNormalOffset), normalColor);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + packed_vertex::kUv0Offset), uv01);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + packed_vertex::kUv2Offset), uv23);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + packed_vertex::kTangentOffset), tangent);
            };
            // A uv load holds the coordinates of vertex i in its low half and those of i + 1 in
            // its high half. The low halves joined give the first vertex its uv pairs, the high
            // halves the second.
            store(out, position0, normalColor0, _mm_unpacklo_epi64(uv0s, uv1s), _mm_unpacklo_epi64(uv2s, uv3s),
                  tangent0);
            store(out + kPackedDefaultStride, position1, normalColor1, _mm_unpackhi_epi64(uv0s, uv1s),
                  _mm_unpackhi_epi64(uv2s, uv3s), tangent1);
        }
        for (; i < count; ++i, out += kPackedDefaultStride)
        {
            // Read before the stores, which could alias it, so the store's own read is the same.
            const __m128 position =
                _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&positions[i].x))),
                              _mm_load_ss(&positions[i].z));
            lo = _mm_min_ps(position, lo);
            hi = _mm_max_ps(position, hi);
            packed_vertex::Store(out, positions[i], normals[i], colors[i], uv0[i], uv1[i], uv2[i], uv3[i], tangents[i]);
        }
        // The fourth lane gathered the neighbouring fields that came in with the 16-byte loads, so
        // just three lanes are copied to the box.
        float lanes[4];
        _mm_storeu_ps(lanes, lo);
        std::copy(lanes, lanes + 3, box.lo);
        _mm_storeu_ps(lanes, hi);
        std::copy(lanes, lanes + 3, box.hi);
#else
        for (uint32_t i = 0; i < count; ++i, out += kPackedDefaultStride)
        {
            packed_vertex::Store(out, positions[i], normals[i], colors[i], uv0[i], uv1[i], uv2[i], uv3[i], tangents[i]);
            box.Add(positions[i]);
        }
#endif
        // A kept block's tail is zeroed as a new one's is.
        std::memset(out, 0, data.GetDataSize() - size_t(count) * kPackedDefaultStride + VertexData::kVertexDataPadding);
        const MinMaxAABB bounds = box.Box();
        m_LocalAABB = AABB(bounds.GetCenter(), (bounds.m_Max - bounds.m_Min) * 0.5f);
    }
    m_StateFlags |= kVerticesDirty;
    // The whole-mesh box is handed over only if the vertices were written, since it is zero
    // otherwise. On false SetIndices runs its full checks, which log the reason or accept an empty
    // list.
    if (!RefillTriangles(positions, triangles, indexCount, data.GetDataPtr() != nullptr ? &m_LocalAABB : nullptr))
        // The error is the triangle setter's.
        SetIndices(triangles, indexCount, 0, kPrimitiveTriangles);
    SetChannelsDirty(channels, true);
    SendBoundsChanged();
    return true;
}

// Sub-mesh 0 of a just cleared mesh: the indices, their vertex range and their
// box; false, nothing kept, when one is out of range or the count is not whole
// triangles. wholeBox, when given, is the box of all the mesh's vertices: indices
// that name every vertex once, in order (a split triangle stream's), take it
// instead of reading the positions again.
bool Mesh::RefillTriangles(const Vector3f* positions, const uint32_t* triangles, uint32_t indexCount,
                           const AABB* wholeBox)
{
    if (indexCount == 0 || triangles == nullptr || indexCount % 3 != 0)
        return false;
    const bool wide = GetIndexFormat() == kMeshIndexFormat32;
    // A 16-bit index reaches 65535 at most. With 70000 vertices the limit is 65536, so index 65536
    // is refused instead of being cut to 0 by the narrowing write.
    const uint32_t limit = wide ? GetVertexCount() : std::min<uint32_t>(GetVertexCount(), 0x10000);
    // Checked first, in passes that vectorise; the writes then need no guard. Indices in
    // order (a split stream's) span 0 to count - 1 without a search; any others are found
    // out within the first block.
    uint32_t unordered = 0;
    // An index XOR its own place is 0 only when the two are equal, so the ORed result stays 0 for
    // 0, 1, 2, 3 and so on. The test for an early stop comes once per 256 indices, which leaves
    // the inner loop free of branches.
    for (uint32_t start = 0; start < indexCount && unordered == 0; start += 256)
        for (uint32_t i = start, end = std::min(indexCount, start + 256); i < end; ++i)
            unordered |= triangles[i] ^ i;
    uint32_t smallest = 0, largest = indexCount - 1;
    if (unordered != 0)
    {
        smallest = ~0u;
        largest = 0;
        for (uint32_t i = 0; i < indexCount; ++i)
        {
            smallest = std::min(smallest, triangles[i]);
            largest = std::max(largest, triangles[i]);
        }
    }
    // The given box fits only when the indices name the whole vertex array. Six ordered indices
    // over 6 vertices qualify; over 8 they do not, and the box is gathered from the positions
    // during the write.
    const bool inOrder = wholeBox != nullptr && unordered == 0 && indexCount == GetVertexCount();
    dynamic_array<uint8_t>& buffer = m_SharedMeshData->m_IndexBuffer;
    const size_t bytes = size_t(indexCount) * (wide ? 4 : 2);
    if (largest >= limit)
        return false;
    buffer.resize_buffer(bytes);
    // A buffer that did not reach the size asked for must not be written, so the caller's slower
    // path takes over.
    if (buffer.size() != bytes)
        return false;
    EmptyStartBox box;
    auto write = [&](auto* out)
    {
        using Index = std::remove_pointer_t<decltype(out)>;
        if (inOrder)
            for (uint32_t i = 0; i < indexCount; ++i)
                out[i] = static_cast<Index>(triangles[i]);
        else
            for (uint32_t i = 0; i < indexCount; ++i)
            {
                out[i] = static_cast<Index>(triangles[i]);
                box.Add(positions[triangles[i]]);
            }
    };
    if (wide)
        write(reinterpret_cast<uint32_t*>(buffer.data()));
    else
        write(reinterpret_cast<uint16_t*>(buffer.data()));
    SubMesh& s = m_SharedMeshData->m_SubMeshes[0];
    s.firstByte = 0;
    s.indexCount = indexCount;
    s.topology = kPrimitiveTriangles;
    s.baseVertex = 0;
    s.firstVertex = smallest;
    // The range includes both ends: indices 4, 6 and 5 give firstVertex 4 and a count of 3.
    s.vertexCount = largest - smallest + 1;
    if (inOrder)
        s.localAABB = *wholeBox;
    else
    {
        const MinMaxAABB bounds = box.Box();
        s.localAABB = AABB(bounds.GetCenter(), (bounds.m_Max - bounds.m_Min) * 0.5f);
    }
    m_StateFlags |= kIndicesDirty;
    return true;
}

// Leaves one default sub-mesh and no vertices, indices, skin or blend shapes; bind poses and the
// index format survive. With keepChannels the formats stay laid out for zero vertices, so a refill
// finds the same channels.
void Mesh::Clear(bool keepChannels)
{
    const ShaderChannelMask channels = GetAvailableChannels();
    m_Shapes.Clear();
    if (m_SharedMeshData->GetRefCount() > 1)
    {
        // Shared (with a renderer, say): start from empty data of the same
        // layout rather than copying all that is about to be cleared.
        const SharedMeshData& old = *m_SharedMeshData;
        SharedMeshData* fresh = ORRERY_NEW(SharedMeshData, old.GetMemLabel())(old.GetMemLabel());
        fresh->m_IndexFormat = old.m_IndexFormat;
        fresh->m_SkinningData.m_BindPose = old.m_SkinningData.m_BindPose;
        VertexData empty(keepChannels ? old.m_VertexData.GetMemLabel() : GetMemoryLabel());
        fresh->m_VertexData.Swap(empty);
        // Asks for the stream layout while m_SharedMeshData is still the old data, because the
        // answer depends on its skin and streams. The pointer is switched only after that.
        if (keepChannels)
            fresh->m_VertexData.Resize(0, channels, 0, CalculateStreamsLayout(), old.m_VertexData.GetChannelsLayout());
        if (old.m_VertexData.GetVertexCount() > 0)
            m_StateFlags |= kVerticesDirty;
        old.Release();
        m_SharedMeshData = fresh;
    }
    m_SharedMeshData->m_SubMeshes.clear();
    m_SharedMeshData->m_SubMeshes.push_back(SubMesh());
    m_SharedMeshData->m_IndexBuffer.clear();
    // False after the branch above, whose fresh data has no vertices, so this part serves data
    // that was not shared.
    if (GetVertexCount() > 0)
    {
        if (keepChannels)
            ResizeVertices(0, channels);
        else
        {
            VertexData empty(GetMemoryLabel());
            m_SharedMeshData->m_VertexData.Swap(empty);
            m_StateFlags |= kVerticesDirty;
        }
    }
    m_SharedMeshData->m_SkinningData.m_Skin.clear();
    ClearSkinCache();
    SetChannelsDirty(channels, true);
}

// Replaces this mesh's geometry with the source's, moved by the matrix. The skin is copied, but
// the bind poses and blend shapes of this mesh stay its own. dst takes over the source's formats
// first, so both sides can be walked in step.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& m)
{
    UnshareMeshData();
    const VertexData& src = source.GetVertexData();
    VertexData& dst = m_SharedMeshData->m_VertexData;
    dst.Resize(src.GetVertexCount(), src.GetChannelMask(), ~src.GetChannelMask(), src.GetStreamsLayout(),
               src.GetChannelsLayout());
    const uint32_t n = src.GetVertexCount();
    if (dst.GetDataPtr() != nullptr && src.GetDataPtr() != nullptr)
    {
        // 0x7C is bits 2 to 6, the colours and the four uv sets, which a transform does not alter;
        // positions, normals and tangents are handled apart.
        CopyVertexDataChannels(n, src.GetChannelMask() & 0x7C, src, dst);
        StrideIterator<Vector3f> sp = source.GetChannelBegin<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3);
        StrideIterator<Vector3f> dp = GetChannelBegin<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3);
        if (sp.GetPointer() != nullptr && dp.GetPointer() != nullptr)
            TransformPoints3x4(m, &*sp, size_t(sp.GetStride()), &*dp, size_t(dp.GetStride()), n);
        Matrix3x3f linear(m);
        Matrix3x3f normalMatrix = linear;
        // Normals need the inverse transpose to stay at right angles to a surface under uneven
        // scale. Scaling x by 2 turns (1, 1, 0) into the direction (0.5, 1, 0), while a tangent
        // follows the plain matrix to (2, 1, 0).
        normalMatrix.InvertTranspose();
        auto normalized = [](Vector3f v)
        {
            const float length = Magnitude(v);
            // A vector squashed to almost nothing, by a scale of 0 for instance, becomes zero
            // instead of being divided by a tiny length.
            return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
        };
        StrideIterator<Vector3f> sn = source.GetChannelBegin<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3);
        StrideIterator<Vector3f> dn = GetChannelBegin<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3);
        for (uint32_t i = 0; sn.GetPointer() != nullptr && dn.GetPointer() != nullptr && i < n; ++i, ++sn, ++dn)
            *dn = normalized(normalMatrix.MultiplyVector3(*sn));
        StrideIterator<Vector4f> st = source.GetChannelBegin<Vector4f>(kShaderChannelTangent, kVertexFormatFloat, 4);
        StrideIterator<Vector4f> dt = GetChannelBegin<Vector4f>(kShaderChannelTangent, kVertexFormatFloat, 4);
        // w is carried over unscaled, as it is not part of the direction.
        for (uint32_t i = 0; st.GetPointer() != nullptr && dt.GetPointer() != nullptr && i < n; ++i, ++st, ++dt)
            *dt = Vector4f(normalized(linear.MultiplyVector3(Vector3f(st->x, st->y, st->z))), st->w);
    }
    m_SharedMeshData->m_IndexBuffer = source.m_SharedMeshData->m_IndexBuffer;
    m_SharedMeshData->m_SubMeshes = source.m_SharedMeshData->m_SubMeshes;
    m_SharedMeshData->m_IndexFormat = source.m_SharedMeshData->m_IndexFormat;
    m_SharedMeshData->m_SkinningData.m_Skin = source.m_SharedMeshData->m_SkinningData.m_Skin;
    m_LocalAABB = source.m_LocalAABB;
    m_CollisionMesh.VertexDataHasChanged();
    SetChannelsDirty(src.GetChannelMask(), true);
    ClearSkinCache();
}

// Indices

uint32_t Mesh::GetReadableIndexCount(const SubMesh& subMesh) const
{
    // Limits a stored count to the bytes present. With 10 bytes, a first byte of 4 and 16-bit
    // indices, 3 can be read even if the sub-mesh claims 6; a start at or past the end gives 0.
    const size_t bytes = m_SharedMeshData->m_IndexBuffer.size();
    if (subMesh.firstByte >= bytes)
        return 0;
    const size_t available = (bytes - subMesh.firstByte) / m_SharedMeshData->GetIndexSize();
    return uint32_t(std::min<size_t>(subMesh.indexCount, available));
}

// Null means no readable bytes at the sub-mesh's start. The sub-mesh number is not checked, and
// the pointer fits only a mesh with 16-bit indices.
const uint16_t* Mesh::GetSubMeshBuffer16(int subMesh) const
{
    const SharedMeshData& d = *m_SharedMeshData;
    if (d.m_IndexBuffer.empty() || d.m_SubMeshes[subMesh].firstByte >= d.m_IndexBuffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(d.m_IndexBuffer.data() + d.m_SubMeshes[subMesh].firstByte);
}

const uint32_t* Mesh::GetSubMeshBuffer32(int subMesh) const
{
    // The start is found in bytes, so the 16-bit getter's result serves both widths and needs only
    // the cast.
    return reinterpret_cast<const uint32_t*>(GetSubMeshBuffer16(subMesh));
}

bool Mesh::SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                      bool calculateBounds, uint32_t baseVertex)
{
    return SetIndicesComplex(indices, count, subMesh, topology,
                             kNotifyCollision | (calculateBounds ? 0 : kDontRecalculateBounds), baseVertex);
}

bool Mesh::SetIndices(const uint16_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                      bool calculateBounds, uint32_t baseVertex)
{
    return SetIndicesComplex(indices, count, subMesh, topology,
                             k16BitIndices | kNotifyCollision | (calculateBounds ? 0 : kDontRecalculateBounds),
                             baseVertex);
}

// Checks run before the old indices are touched, so a refused call leaves them in place. The flags
// state the width of the input, which may differ from the mesh's, and which checks or updates the
// caller does without.
bool Mesh::SetIndicesComplex(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology,
                             int flags, uint32_t baseVertex)
{
    UnshareMeshData();
    if (indices == nullptr && count != 0 && !(flags & kDontAssignIndices))
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                          GetInstanceID());
        return false;
    }
    const bool sixteen = (flags & k16BitIndices) != 0;
    const bool narrowFormat = GetIndexFormat() == kMeshIndexFormat16;
    // The loop is also needed with the vertex check turned off, when 32-bit input goes into a
    // 16-bit mesh, to find indices that do not fit.
    if (!(flags & (kDontAssignIndices | kDontCheckVertices)) || (narrowFormat && !sixteen && indices != nullptr))
    {
        const uint32_t vertexCount = GetVertexCount();
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t index =
                sixteen ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
            // The base counts towards the limit: with 120 vertices and a base of 100, index 19 is
            // the last one allowed.
            if (!(flags & (kDontAssignIndices | kDontCheckVertices)) && index + baseVertex >= vertexCount)
            {
                ErrorStringObject(Format("Failed setting triangles. Some indices are referencing out of bounds "
                                         "vertices. IndexCount: %d, VertexCount: %d",
                                         int(count), int(vertexCount))
                                      .c_str(),
                                  GetInstanceID());
                return false;
            }
            // A 16-bit mesh cannot hold a wider index: its low bits would draw another vertex.
            if (narrowFormat && !sixteen && index > 0xFFFF)
            {
                ErrorStringObject(Format("Failed setting triangles. Index %u does not fit the mesh's 16-bit index "
                                         "format.",
                                         index)
                                      .c_str(),
                                  GetInstanceID());
                return false;
            }
        }
    }
    SetIndexData(int(subMesh), count, indices, topology, flags);
    SubMesh& s = m_SharedMeshData->m_SubMeshes[subMesh];
    // Set after the data, and before the box is recalculated, because the box is read from the
    // vertices that the indices plus this base name.
    s.baseVertex = baseVertex;
    // The caller states that the indices span the mesh, so the scans for range and box are skipped
    // and the mesh's own are taken, which must be up to date by now.
    if (flags & kIndicesReachWholeMesh)
    {
        s.firstVertex = 0;
        s.vertexCount = GetVertexCount();
        s.localAABB = m_LocalAABB;
    }
    else
    {
        UpdateSubMeshVertexRange(int(subMesh));
        if (!(flags & kDontRecalculateBounds))
            RecalculateSubmeshBounds(subMesh);
    }
    m_StateFlags |= kIndicesDirty;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesBounds.clear();
    NotifyObjectUsers(kDidModifyMesh);
    return true;
}

// Resizes one sub-mesh's slice of the common index buffer and moves the later slices to match. It
// does no checking, so SetIndicesComplex must have passed the indices first. With
// kDontAssignIndices the slice gets its new size but not its contents.
void Mesh::SetIndexData(int subMesh, uint32_t count, const void* indices, GfxPrimitiveType topology, int flags)
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = m_SharedMeshData->m_IndexBuffer;
    dynamic_array<SubMesh>& subMeshes = m_SharedMeshData->m_SubMeshes;
    const uint32_t size = m_SharedMeshData->GetIndexSize();
    SubMesh& s = subMeshes[subMesh];
    // A stored range past the bytes is treated as ending at them.
    const size_t first = std::min<size_t>(s.firstByte, buffer.size());
    const size_t oldBytes = std::min<size_t>(size_t(size) * s.indexCount, buffer.size() - first);
    const size_t newBytes = size_t(size) * count;
    // The cut or the gap falls inside this sub-mesh's own slice, so the bytes of the others keep
    // their values. Going from 12 to 6 indices of 2 bytes removes 12 bytes; going back inserts 12
    // zero bytes.
    if (newBytes <= oldBytes)
        buffer.erase(buffer.begin() + first, buffer.begin() + first + (oldBytes - newBytes));
    else
        buffer.insert(buffer.begin() + first + oldBytes, newBytes - oldBytes, uint8_t(0));
    s.firstByte = uint32_t(first);
    s.indexCount = count;
    s.topology = topology;
    // Sub-meshes lie back to back in order, so each start follows from the one before. The loop
    // must run upwards, as it uses the start just corrected.
    for (size_t i = size_t(subMesh) + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + size * subMeshes[i - 1].indexCount;
    if ((flags & kDontAssignIndices) || indices == nullptr)
        return;
    // Taken after the erase or insert, which may move the buffer.
    uint8_t* out = buffer.data() + first;
    const bool sixteen = (flags & k16BitIndices) != 0;
    if (size == 2)
    {
        if (sixteen)
            std::memcpy(out, indices, newBytes);
        else
            for (uint32_t i = 0; i < count; ++i)
            {
                // The cast drops the high half. SetIndicesComplex has refused indices above 0xFFFF
                // for this case.
                const uint16_t v = uint16_t(static_cast<const uint32_t*>(indices)[i]);
                std::memcpy(out + 2 * i, &v, 2);
            }
    }
    else
    {
        if (!sixteen)
            std::memcpy(out, indices, newBytes);
        else
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint32_t v = static_cast<const uint16_t*>(indices)[i];
                std::memcpy(out + 4 * i, &v, 4);
            }
    }
}

// Narrows the limits passed in instead of setting them, so the caller supplies the start values,
// and they stay as they are when nothing is readable.
template <class Index> void Mesh::ScanIndices(const SubMesh& subMesh, Index& smallest, Index& largest) const
{
    const uint32_t count = GetReadableIndexCount(subMesh);
    const Index* p = reinterpret_cast<const Index*>(m_SharedMeshData->m_IndexBuffer.data() + subMesh.firstByte);
    for (uint32_t i = 0; i < count; ++i)
    {
        smallest = std::min(smallest, p[i]);
        largest = std::max(largest, p[i]);
    }
}

void Mesh::UpdateSubMeshVertexRange(int subMesh)
{
    UnshareMeshData();
    SubMesh& s = m_SharedMeshData->m_SubMeshes[subMesh];
    // Without readable indices the scan would leave the start values, a smallest above the
    // largest, and the subtraction below would wrap around.
    if (s.indexCount == 0 || GetReadableIndexCount(s) == 0)
    {
        s.baseVertex = s.firstVertex = s.vertexCount = 0;
        return;
    }
    uint32_t smallest, largest;
    if (GetIndexFormat() == kMeshIndexFormat32)
    {
        uint32_t lo = 0x7FFFFFFF, hi = 0;
        ScanIndices(s, lo, hi);
        smallest = lo;
        largest = hi;
    }
    else
    {
        uint16_t lo = 0xFFFF, hi = 0;
        ScanIndices(s, lo, hi);
        smallest = lo;
        largest = hi;
    }
    // The range is that of the raw indices; baseVertex is not added in.
    s.firstVertex = smallest;
    s.vertexCount = largest - smallest + 1;
}

// Tells whether the triangles would still fit if the mesh had vertexCount vertices, which
// SetVertices asks before it shrinks. A mesh without indices fits 0 vertices too.
bool Mesh::ValidateVertexCount(uint32_t vertexCount) const
{
    if (m_SharedMeshData->m_IndexBuffer.empty())
        return true;
    for (const SubMesh& s : m_SharedMeshData->m_SubMeshes)
    {
        const uint32_t count = GetReadableIndexCount(s);
        const uint8_t* base = m_SharedMeshData->m_IndexBuffer.data() + s.firstByte;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t index = GetIndexFormat() == kMeshIndexFormat32 ? reinterpret_cast<const uint32_t*>(base)[i]
                                                                          : reinterpret_cast<const uint16_t*>(base)[i];
            if (index + s.baseVertex >= vertexCount)
                return false;
        }
    }
    return true;
}

// Lowering the count drops sub-meshes from the end together with their indices, and 0 also gives
// the memory back. Raising it adds empty ones, and this is the one case in which recalculateBounds
// has an effect.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = m_SharedMeshData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedMeshData->m_IndexBuffer;
    const uint32_t current = uint32_t(subMeshes.size());
    if (count == current)
        return;
    if (count == 0)
    {
        buffer.clear();
        buffer.shrink_to_fit();
        subMeshes.clear();
        subMeshes.shrink_to_fit();
        return;
    }
    if (count < current)
    {
        // The slices lie in order, so cutting at the start of the first dropped sub-mesh removes
        // the indices of the dropped ones and leaves the rest. The start is limited to the
        // buffer's size, as resizing past it would grow the buffer.
        buffer.resize_initialized(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize_initialized(count);
        return;
    }
    for (uint32_t i = current; i < count; ++i)
    {
        SubMesh s;
        // An empty sub-mesh starts where the buffer ends, which keeps the back-to-back order that
        // SetIndexData builds on.
        s.firstByte = uint32_t(buffer.size());
        subMeshes.push_back(s);
    }
    if (recalculateBounds)
        RecalculateBounds();
}

uint32_t Mesh::GetPrimitiveCount() const
{
    uint32_t total = 0;
    for (const SubMesh& s : m_SharedMeshData->m_SubMeshes)
    {
        const uint32_t n = s.indexCount;
        switch (s.topology)
        {
        case kPrimitiveTriangles:
            total += n / 3;
            break;
        case kPrimitiveTriangleStrip:
            // Each index after the first two closes a triangle, so 5 indices make 3; fewer than 3
            // are kept from wrapping below 0.
            total += n >= 3 ? n - 2 : 0;
            break;
        case kPrimitiveQuads:
            // Counts triangles, two per quad, and drops an unfinished quad: 10 indices give 5,
            // rounded down to 4, for two whole quads.
            total += (n / 2) & ~1u;
            break;
        case kPrimitiveLines:
            total += n / 2;
            break;
        case kPrimitiveLineStrip:
            total += n >= 2 ? n - 1 : 0;
            break;
        case kPrimitivePoints:
            total += n;
            break;
        default:
            break;
        }
    }
    return total;
}

// Adds to out without clearing it, so GetTriangles can gather the sub-meshes in one list. Quads
// and strips come out as separate triangles. An empty sub-mesh is a success, while lines and
// points give an error code and leave out as it was.
int Mesh::AppendTriangles(std::vector<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return kAppendSubMeshOutOfRange;
    }
    const SubMesh& s = GetSubMesh(subMesh);
    if (s.topology == kPrimitiveLines || s.topology == kPrimitiveLineStrip || s.topology == kPrimitivePoints)
    {
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return kAppendTopologyNotTriangles;
    }
    const uint32_t count = GetReadableIndexCount(s);
    if (count == 0)
        return kAppendDone;
    std::vector<uint32_t> raw(count);
    const uint8_t* base = m_SharedMeshData->m_IndexBuffer.data() + s.firstByte;
    for (uint32_t i = 0; i < count; ++i)
        raw[i] = GetIndexFormat() == kMeshIndexFormat32 ? reinterpret_cast<const uint32_t*>(base)[i]
                                                        : reinterpret_cast<const uint16_t*>(base)[i];
    // Remembers where this sub-mesh's part begins, so that baseVertex is added to the new indices
    // and not to those of earlier sub-meshes.
    const size_t start = out.size();
    // A quad 0 1 2 3 becomes the triangles 0 1 2 and 0 2 3, which share the diagonal and keep the
    // winding. Leftover indices that do not fill a quad are dropped.
    if (s.topology == kPrimitiveTriangles)
        out.insert(out.end(), raw.begin(), raw.end());
    else if (s.topology == kPrimitiveQuads)
        for (uint32_t q = 0; q + 3 < count; q += 4)
            out.insert(out.end(), {raw[q], raw[q + 1], raw[q + 2], raw[q], raw[q + 2], raw[q + 3]});
    else if (s.topology == kPrimitiveTriangleStrip)
        Destripify(raw.data(), count, out);
    if (applyBaseVertex)
        for (size_t i = start; i < out.size(); ++i)
            out[i] += s.baseVertex;
    return kAppendDone;
}

// Base vertices are applied, so the combined list addresses the mesh's vertex array directly. A
// sub-mesh of lines or points logs its error and the others are still added.
void Mesh::GetTriangles(std::vector<uint32_t>& out) const
{
    out.clear();
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        AppendTriangles(out, i, true);
}

// Returns the indices as stored, for whatever topology, where AppendTriangles converts to
// triangles. out is emptied first, so an invalid sub-mesh number leaves it empty.
void Mesh::GetIndices(std::vector<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& s = GetSubMesh(subMesh);
    const uint32_t count = GetReadableIndexCount(s);
    out.resize(count);
    const uint8_t* base = m_SharedMeshData->m_IndexBuffer.data() + s.firstByte;
    const uint32_t add = applyBaseVertex ? s.baseVertex : 0;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = (GetIndexFormat() == kMeshIndexFormat32 ? reinterpret_cast<const uint32_t*>(base)[i]
                                                         : reinterpret_cast<const uint16_t*>(base)[i]) +
                 add;
}

// Reverses the bytes of each index in place: 0x1234 becomes 0x3412, and a second call restores it.
// The step is the index size, so the format must be right beforehand; a partial index at the end
// is left alone.
void Mesh::ByteSwapIndices()
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = m_SharedMeshData->m_IndexBuffer;
    const size_t size = m_SharedMeshData->GetIndexSize();
    for (size_t i = 0; i + size <= buffer.size(); i += size)
        std::reverse(buffer.data() + i, buffer.data() + i + size);
}

IMPLEMENT_REGISTER_CLASS(Mesh)
