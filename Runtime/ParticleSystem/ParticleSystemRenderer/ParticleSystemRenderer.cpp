/*
 * Keeps a particle renderer's settings and the data derived from them: packed meshes, vertex
 * layout, shader properties and world bounds. Transfer reads the settings, and AwakeFromLoad then
 * caches the meshes and fills the property sheet. The vertex layout is built on demand: reading
 * settings or setting streams zeroes its hash, and UpdateVertexInputLayout works only while the
 * hash is zero. Each cached mesh is linked to the renderer, so that a message about its deletion
 * can clear the raw pointer. The bounds job writes boxes and matrices for the transforms it is
 * given.
 */
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/TriangleStrips.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRendererDraw.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace particle_renderer_detail
{
// Holds no end marker of its own; ResetData writes one behind the copied kinds.
const uint8_t kDefaultStreams[] = {kParticleVertexStreamPosition, kParticleVertexStreamNormal,
                                   kParticleVertexStreamColor, kParticleVertexStreamTexCoord0};

void OnDidDeleteMeshMessage(Object* receiver, int, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnDidDeleteMesh(static_cast<Mesh*>(data.GetData<Object*>()));
}

// The old stream mask's bits, lowest first, and the kinds each appends.
struct MaskStreams
{
    uint32_t bit;
    uint8_t kinds[3];
};
const MaskStreams kMaskStreams[] = {
    {0x1, {0, 45, 45}},    {0x2, {1, 45, 45}},    {0x4, {2, 45, 45}},     {0x8, {3, 45, 45}},    {0x10, {4, 5, 45}},
    {0x20, {5, 8, 9}},     {0x40, {10, 11, 45}},  {0x80, {14, 12, 45}},   {0x100, {16, 15, 45}}, {0x200, {19, 31, 45}},
    {0x400, {21, 22, 45}}, {0x800, {34, 45, 45}}, {0x1000, {38, 45, 45}}, {0x2000, {25, 27, 45}}};

// Expands an old mask into a stream list, appending kinds in table order. Mask 27 is 0x1 + 0x2 +
// 0x8 + 0x10 and gives the kinds 0, 1, 3, 4, 5. Kinds past kParticleMaxVertexStreams are dropped,
// and out must have room for kParticleVertexStreamBytes bytes.
void StreamsFromMask(uint32_t mask, uint8_t* out)
{
    int n = 0;
    for (const MaskStreams& entry : kMaskStreams)
    {
        if ((mask & entry.bit) == 0)
            continue;
        for (uint8_t kind : entry.kinds)
            if (kind != kParticleVertexStreamEnd && n < kParticleMaxVertexStreams)
                out[n++] = kind;
    }
    std::memset(out + n, 0, size_t(kParticleVertexStreamBytes - n));
    out[n] = kParticleVertexStreamEnd;
}

// Gives the half extents of the axis-aligned box around a rotated box. The absolute matrix entries
// add up the reach of each edge: (1, 2, 3) turned 90 degrees about z gives (2, 1, 3), and (1, 1,
// 1) turned 45 degrees gives about (1.41, 1.41, 1).
Vector3f AbsRotated(const Quaternionf& q, const Vector3f& e)
{
    Matrix3x3f m;
    QuaternionToMatrix(q, m);
    Vector3f out;
    for (int row = 0; row < 3; ++row)
        out[row] = std::fabs(m.Get(row, 0)) * e.x + std::fabs(m.Get(row, 1)) * e.y + std::fabs(m.Get(row, 2)) * e.z;
    return out;
}

// The rotation of a matrix that may carry scale and shear: its columns made orthonormal.
Quaternionf RotationOf(const Matrix4x4f& m)
{
    Vector3f x(m.Get(0, 0), m.Get(1, 0), m.Get(2, 0));
    Vector3f y(m.Get(0, 1), m.Get(1, 1), m.Get(2, 1));
    x = SqrMagnitude(x) > 1e-20f ? Normalize(x) : Vector3f(1.0f, 0.0f, 0.0f);
    y = y - x * Dot(x, y);
    y = SqrMagnitude(y) > 1e-20f ? Normalize(y) : Vector3f(0.0f, 1.0f, 0.0f);
    // z comes from the cross product and not from the third column, so the mirroring of a negative
    // scale does not reach the quaternion.
    const Vector3f z = Cross(x, y);
    Matrix3x3f r;
    for (int row = 0; row < 3; ++row)
    {
        r.Get(row, 0) = x[row];
        r.Get(row, 1) = y[row];
        r.Get(row, 2) = z[row];
    }
    Quaternionf q;
    MatrixToQuaternion(r, q);
    return q;
}
} // namespace particle_renderer_detail

using namespace particle_renderer_detail;

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode), m_ConvertedMeshIndices{dynamic_array<uint32_t>(kMemGeometry),
                                                                             dynamic_array<uint32_t>(kMemGeometry),
                                                                             dynamic_array<uint32_t>(kMemGeometry),
                                                                             dynamic_array<uint32_t>(kMemGeometry)},
      m_MaskInteraction(0)
{
    // Each node carries this renderer, which is how a mesh's user list leads back to it.
    for (ListNode<Object>& node : m_MeshUserNodes)
        node.SetData(this);
    SetFlagField(kShadowCastingShift, 3, 0);
    SetFlagBit(kReceiveShadowsBit, false);
    SetFlagField(kReflectionProbeUsageShift, 3, 0);
    SetFlagField(kLightProbeUsageShift, 3, 0);
    ResetData();
}

// Unlinks the nodes, which are members of this object; a mesh's user list would otherwise point
// into freed memory.
ParticleSystemRenderer::~ParticleSystemRenderer()
{
    for (ListNode<Object>& node : m_MeshUserNodes)
        node.RemoveFromList();
}

void ParticleSystemRenderer::InitializeClass()
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<ParticleSystemRenderer>(), kDidDeleteMesh,
                                                  &OnDidDeleteMeshMessage, nullptr);
    RegisterPrepareRenderNodesCallback(kRendererParticleSystem, PrepareParticleRenderNodes<false>,
                                       PrepareParticleRenderNodes<true>);
    GetRendererUpdateManager().RegisterDispatchUpdate_Internal(
        kRendererParticleSystem, &ParticleSystemRenderer::CalculateWorldMatrixAndBoundsJob,
        DefaultPrepareDispatchBoundsUpdate, DefaultPrepareSingleRendererBoundsUpdate, DefaultFinalizeBoundsUpdate);
    ParticleSystemRendererDraw::InitializeClass();
}

void ParticleSystemRenderer::CleanupClass()
{
    ParticleSystemRendererDraw::CleanupClass();
}

// Puts the settings back to their defaults but keeps the cached meshes and their extent, since the
// user nodes are still linked to those meshes. The next UpdateCachedMesh brings the cache in line
// with the cleared references.
void ParticleSystemRenderer::ResetData()
{
    ParticleSystemRendererData fresh;
    // The derived layout and cached meshes are rebuilt from the settings.
    std::memcpy(fresh.customVertexStreams, kDefaultStreams, sizeof(kDefaultStreams));
    fresh.customVertexStreams[sizeof(kDefaultStreams)] = kParticleVertexStreamEnd;
    std::memcpy(fresh.cachedMeshes, m_Data.cachedMeshes, sizeof(fresh.cachedMeshes));
    fresh.maxMeshExtent = m_Data.maxMeshExtent;
    m_Data = fresh;
    for (PPtr<Mesh>& mesh : m_Meshes)
        mesh = PPtr<Mesh>();
    m_MaskInteraction = 0;
}

void ParticleSystemRenderer::Reset()
{
    ResetData();
}

void ParticleSystemRenderer::SmartReset()
{
    Super::SmartReset();
    ResetData();
}

// The minimum is fixed first because the maximum is checked against it: 0.5 and 0.2 become 0.5 and
// 0.5. The comparisons are written so that a NaN minimum becomes 0 and a NaN maximum becomes the
// minimum. The normal direction is held to 0 to 1, as PrepareForRenderThreaded turns it into an
// angle of up to 90 degrees.
void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    m_Data.minParticleSize = m_Data.minParticleSize > 0.0f ? m_Data.minParticleSize : 0.0f;
    m_Data.maxParticleSize =
        m_Data.minParticleSize < m_Data.maxParticleSize ? m_Data.maxParticleSize : m_Data.minParticleSize;
    m_Data.normalDirection = m_Data.normalDirection < 0.0f ? 0.0f : std::min(m_Data.normalDirection, 1.0f);
}

// Reads and writes through the same code, so the names, their order and the version number form
// the stored format. A change of meaning needs a higher version and a conversion below.
template <class TransferFunction> void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    const uint16_t oldMode = m_Data.renderMode;
    transfer.Transfer(m_Data.renderMode, "m_RenderMode");
    transfer.Transfer(m_Data.sortMode, "m_SortMode");
    transfer.Transfer(m_Data.minParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_Data.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Data.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Data.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Data.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Data.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Data.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Data.renderAlignment, "m_RenderAlignment", 0x800000);
    transfer.Transfer(m_Data.pivot, "m_Pivot", 0x200000);
    transfer.Transfer(m_Data.useCustomVertexStreams, "m_UseCustomVertexStreams", 0x800000);
    transfer.Align();

    // Filled for reading too: a record without the list keeps the current one.
    dynamic_array<uint8_t> streams(kMemTempAlloc);
    for (int i = 0; i < kParticleMaxVertexStreams && m_Data.customVertexStreams[i] != kParticleVertexStreamEnd; ++i)
        streams.push_back(m_Data.customVertexStreams[i]);
    transfer.Transfer(streams, "m_VertexStreams");
    transfer.Align();
    if (transfer.IsReading())
    {
        if (streams.size() > size_t(kParticleMaxVertexStreams))
            ErrorStringObject(Format("Particle System vertex stream list of %zu entries: the first %d are read",
                                     streams.size(), int(kParticleMaxVertexStreams))
                                  .c_str(),
                              GetInstanceID());
        const size_t n = std::min(streams.size(), size_t(kParticleMaxVertexStreams));
        std::memset(m_Data.customVertexStreams, 0, sizeof(m_Data.customVertexStreams));
        if (n != 0)
            std::memcpy(m_Data.customVertexStreams, streams.data(), n);
        // An overlong list was cut to the maximum, so n is at most kParticleMaxVertexStreams and
        // the marker has its place behind the last kind.
        m_Data.customVertexStreams[n] = kParticleVertexStreamEnd;
        m_Data.vertexLayoutHash = 0;
    }

    transfer.Transfer(m_Meshes[0], "m_Mesh");
    transfer.Transfer(m_Meshes[1], "m_Mesh1");
    transfer.Transfer(m_Meshes[2], "m_Mesh2");
    transfer.Transfer(m_Meshes[3], "m_Mesh3");
    // Conversion of older versions is compiled for SafeBinaryRead alone. It comes after the fields
    // are read, because it overwrites some of them.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(3) && m_Data.renderMode == kParticleRenderModeMesh)
            m_Data.renderAlignment = kParticleRenderSpaceLocal;
        // A stretched pivot of version 3 or older counts at half its stored value: 1 becomes 0.5.
        if (transfer.IsVersionSmallerOrEqual(3) && m_Data.renderMode == kParticleRenderModeStretched)
            m_Data.pivot = m_Data.pivot * 0.5f;
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            // 27 stands if the record has no mask field. The list built from the mask replaces the
            // one read above, and in version 1 a mask other than 27 is what turns custom streams
            // on.
            int32_t mask = 27;
            transfer.Transfer(mask, "m_VertexStreamMask");
            StreamsFromMask(uint32_t(mask), m_Data.customVertexStreams);
            if (transfer.IsVersionSmallerOrEqual(1) && mask != 27)
                m_Data.useCustomVertexStreams = true;
        }
    }
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    // The layout depends on the render mode, because mesh mode also looks at the channels of the
    // mesh.
    if (oldMode != m_Data.renderMode)
        m_Data.vertexLayoutHash = 0;
}

// Copies kinds up to the count, the maximum or an end marker, whichever comes first, then zeroes
// the rest and sets the marker. The zeroed hash makes the next UpdateVertexInputLayout rebuild the
// layout. Whether the list is used still depends on useCustomVertexStreams.
void ParticleSystemRenderer::SetCustomVertexStreams(const uint8_t* kinds, int count)
{
    int n = 0;
    for (; n < count && n < kParticleMaxVertexStreams && kinds[n] != kParticleVertexStreamEnd; ++n)
        m_Data.customVertexStreams[n] = kinds[n];
    std::memset(m_Data.customVertexStreams + n, 0, size_t(kParticleVertexStreamBytes - n));
    m_Data.customVertexStreams[n] = kParticleVertexStreamEnd;
    m_Data.vertexLayoutHash = 0;
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Material 0 draws the particles, material 1 the trails.
    if (GetMaterialCount() <= 1)
        SetMaterialCount(2);
    // Turns the loaded mesh references into raw pointers, so it has to follow the reading of
    // m_Meshes.
    UpdateCachedMesh();
    SetupShaderPropertySheet();
}

void ParticleSystemRenderer::MainThreadCleanup()
{
    for (ListNode<Object>& node : m_MeshUserNodes)
        node.RemoveFromList();
    Super::MainThreadCleanup();
}

// Packs the usable meshes to the front, because PrepareForMeshRender stops at the first empty
// slot. With no mesh, A, a mesh of two submeshes and B in the four references, the cache holds A
// and B in slots 0 and 1. Nodes and converted indices follow the packed slot, not the reference's
// place.
void ParticleSystemRenderer::UpdateCachedMesh()
{
    // Every node is unlinked first and then linked per packed slot, so no node stays in
    // the list of a mesh that moved to another slot.
    for (ListNode<Object>& node : m_MeshUserNodes)
        node.RemoveFromList();
    int a = 0;
    m_Data.maxMeshExtent = 0.0f;
    for (int i = 0; i < kParticleMaxMeshes; ++i)
        m_Data.cachedMeshes[i] = nullptr;
    for (int i = 0; i < kParticleMaxMeshes; ++i)
    {
        Mesh* mesh = m_Meshes[i];
        // Slot i is at or past the packed slot a, so its list is free to empty.
        if (mesh == nullptr)
        {
            m_ConvertedMeshIndices[i].clear();
            continue;
        }
        if (!mesh->GetIsReadable() && !mesh->GetKeepVertices())
        {
            WarningStringObject(Format("No mesh data available for mesh %s on particle system %s. Make sure "
                                       "Read/Write Enabled is set in the importer to work on the particle system "
                                       "renderer",
                                       mesh->GetName(), GetName())
                                    .c_str(),
                                GetInstanceID());
            // Dropping the reference keeps the warning from coming again at each later call.
            m_Meshes[i] = PPtr<Mesh>();
            m_ConvertedMeshIndices[i].clear();
            continue;
        }
        // A mesh with more or fewer than one submesh is passed over without a warning, and its
        // reference stays set.
        if (mesh->GetSubMeshCount() != 1)
        {
            m_ConvertedMeshIndices[i].clear();
            continue;
        }
        m_Data.cachedMeshes[a] = mesh;
        dynamic_array<uint32_t>& converted = m_ConvertedMeshIndices[a];
        converted.clear();
        const SubMesh& sub = mesh->GetSubMesh(0);
        // A strip is unrolled into a triangle list, three indices per triangle: 5 strip indices
        // without degenerate triangles give 3 triangles and 9 indices. For other topologies the
        // array stays empty, which tells PrepareForMeshRender to use the mesh's own indices.
        if (sub.topology == kPrimitiveTriangleStrip)
        {
            const uint16_t* strip = mesh->GetSubMeshBuffer16(0);
            if (strip != nullptr)
            {
                const uint32_t n = 3 * CountTrianglesInStrip(strip, sub.indexCount);
                converted.resize_initialized(n);
                Destripify(strip, sub.indexCount, converted.data(), n);
            }
        }
        mesh->AddObjectUser(m_MeshUserNodes[a]);
        // The length of the half extents bounds the mesh under any rotation about its bounds'
        // centre: (3, 4, 0) gives 5. The largest of the cached meshes counts.
        m_Data.maxMeshExtent = std::max(m_Data.maxMeshExtent, Magnitude(mesh->GetBounds().m_Extent));
        ++a;
    }
    for (int i = a; i < kParticleMaxMeshes; ++i)
        m_ConvertedMeshIndices[i].clear();
}

// Clears each slot that holds the mesh, as one mesh may fill several. The slots are not packed
// again here, so meshes behind the gap are not picked until the next UpdateCachedMesh.
void ParticleSystemRenderer::OnDidDeleteMesh(Mesh* mesh)
{
    for (int i = 0; i < kParticleMaxMeshes; ++i)
    {
        if (m_Data.cachedMeshes[i] != mesh || mesh == nullptr)
            continue;
        m_Data.cachedMeshes[i] = nullptr;
        m_MeshUserNodes[i].RemoveFromList();
    }
}

void ParticleSystemRenderer::SetupShaderPropertySheet()
{
    static Tintwork::FastPropertyName s_MaskInteractionEnabled;
    if (!s_MaskInteractionEnabled.IsValid())
        s_MaskInteractionEnabled.Init("_MaskInteractionEnabled");
    ShaderPropertySheet*& sheet = m_RendererData.customProperties;
    if (sheet == nullptr)
        sheet = new ShaderPropertySheet();
    sheet->ReservePropertyCount(1);
    sheet->SetFloat(s_MaskInteractionEnabled, m_MaskInteraction != 0 ? 1.0f : 0.0f, 0);
    // The hash covers the sheet's contents, so it is computed after the value is set.
    sheet->ComputeHash();
}

// Rebuilds the vertex layout from the streams, the render mode and the first mesh. A hash other
// than zero means the layout is current, so whoever changes one of these inputs has to zero it.
void ParticleSystemRenderer::UpdateVertexInputLayout()
{
    if (m_Data.vertexLayoutHash != 0)
        return;
    ParticleVertexLayoutInput input;
    input.useCustomVertexStreams = m_Data.useCustomVertexStreams;
    std::memcpy(input.customVertexStreams, m_Data.customVertexStreams, sizeof(input.customVertexStreams));
    const Mesh* mesh = m_Data.cachedMeshes[0];
    if (m_Data.renderMode == kParticleRenderModeMesh && mesh != nullptr)
    {
        const ShaderChannelMask channels = mesh->GetAvailableChannels();
        input.meshMode = true;
        // Searches from the top, so a mesh with texture coordinates 0 and 2 reports 2.
        for (int k = 3; k >= 0; --k)
            if ((channels & (1u << (kShaderChannelTexCoord0 + k))) != 0)
            {
                input.meshLastTexCoord = k;
                break;
            }
        input.meshHasNormals = (channels & (1u << kShaderChannelNormal)) != 0;
        input.meshHasTangents = (channels & (1u << kShaderChannelTangent)) != 0;
    }
    ParticleVertexLayout layout;
    ComputeParticleVertexLayout(input, layout);
    std::memcpy(m_Data.activeVertexStreams, layout.activeVertexStreams, sizeof(m_Data.activeVertexStreams));
    m_Data.vertexStride = uint16_t(layout.vertexStride);
    m_Data.packedStreamBytes = uint16_t(layout.packedStreamBytes);
    m_Data.uvStreamCount = uint16_t(layout.uvStreamCount);
    m_Data.streamsUseNoiseSum = layout.streamsUseNoiseSum;
    m_Data.streamsUseNoiseImpulse = layout.streamsUseNoiseImpulse;

    VertexChannelsLayout formats = {};
    ShaderChannelMask mask = 0;
    for (int c = 0; c < kParticleVertexChannels; ++c)
    {
        // A dimension of zero marks an absent channel, which stays out of the mask.
        if (layout.channels[c].dimension == 0)
            continue;
        mask |= 1u << c;
        formats.channels[c].format = layout.channels[c].bytes ? kVertexFormatUNorm8 : kVertexFormatFloat;
        formats.channels[c].dimension = layout.channels[c].dimension;
    }
    ChannelInfo info[kShaderChannelCount];
    BuildSingleStreamChannelInfo(mask, formats, info);
    m_NodeData.vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(VertexChannelsInfo(info));
    // Stored last, once the streams, stride and vertex format are in place, as it marks them as
    // current.
    m_Data.vertexLayoutHash = layout.vertexLayoutHash;
}

// Returns null without a game object or a particle system on it, so callers have to check.
ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    return GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<ParticleSystem>() : nullptr;
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->RendererBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->RendererBecameInvisible();
}

// Recomputes the bounds and matrices of the given transforms. Each entry leads through its
// transform and game object to the renderer, and entries without one are skipped. A renderer
// without a particle system gets a box of zero size at its position.
void ParticleSystemRenderer::CalculateWorldMatrixAndBoundsJob(void* userData, unsigned,
                                                              const TransformAccessReadOnly* transforms,
                                                              const uint64_t*, unsigned count)
{
    BoundsJobData& data = *static_cast<BoundsJobData*>(userData);
    for (unsigned i = 0; i < count; ++i)
    {
        // The main thread waits for this job, so the owner pointers hold still.
        Transform* transform = transforms[i].hierarchy->mainThreadOnlyTransformPointers[transforms[i].index];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        ParticleSystemRenderer* renderer = transform->GetGameObject().QueryComponent<ParticleSystemRenderer>();
        if (renderer == nullptr)
            continue;
        const Matrix4x4f world = CalculateGlobalMatrix(transforms[i]);
        const ParticleSystem* system = renderer->GetParticleSystem();
        AABB worldBox(world.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
        AABB localBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        if (system != nullptr)
        {
            worldBox = system->CalculateWorldBounds();
            // Scaling mode 0 takes the rotation from the full world matrix with scale and shear
            // removed; the other modes take the hierarchy's rotation directly.
            const Quaternionf rotation =
                system->GetScalingMode() == 0 ? RotationOf(world) : CalculateGlobalRotation(transforms[i]);
            const Quaternionf inverse = Inverse(rotation);
            // Only position and rotation are undone, so the local box keeps world scale. It
            // encloses the turned world box and can be larger than the particles need.
            localBox = AABB(RotateVectorByQuat(inverse, worldBox.m_Center - world.GetPosition()),
                            AbsRotated(inverse, worldBox.m_Extent));
        }
        TransformInfo& info = renderer->GetTransformInfo();
        const int handle = renderer->GetSceneHandle();
        if (handle >= 0)
            data.boundingBoxes[handle] = worldBox;
        info.worldAABB = worldBox;
        info.localAABB = localBox;
        info.transformType = uint32_t(CalculateHierarchyTransformType(transforms[i]));
        // The previous matrix moves on once per frame. A second update in the same frame leaves it
        // alone, so it still holds the last frame's matrix and not one from earlier in this frame.
        // On the first update, marked by -1, it equals the current matrix and shows no motion. The
        // new world matrix is stored after this, since the old one is read here.
        if (data.frame != renderer->m_TransformUpdateFrame)
        {
            info.prevWorldMatrix = renderer->m_TransformUpdateFrame == -1 ? world : info.worldMatrix;
            renderer->m_TransformUpdateFrame = data.frame;
        }
        info.worldMatrix = world;
    }
}

IMPLEMENT_REGISTER_CLASS(ParticleSystemRenderer)
ShaderPropertySheet& ParticleSystemRenderer::GetOwnPropertiesForWriting()
{
    // Creates the sheet on first use, as SetupShaderPropertySheet does, so the returned reference
    // has a sheet behind it.
    if (m_RendererData.customProperties == nullptr)
        m_RendererData.customProperties = new ShaderPropertySheet();
    return *m_RendererData.customProperties;
}

// Transfer is a template defined in this file, so its versions for the serializers have to be
// instantiated here.
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)
INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemRenderer)
