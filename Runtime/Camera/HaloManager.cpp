/*
 * Turns the halo records into one vertex chunk per camera and draws it. RenderHalos leads:
 * BuildGeometryBlocks refreshes positions, drops unseen halos and copies the rest into blocks, the
 * block counts size the chunk, and each block gets its own range of it. Jobs then fill the ranges
 * through WriteBlockVertices and must all finish before the chunk is released and drawn. The
 * manager and the halo material are shared statics; the manager exists between
 * InitializeHaloManager and CleanupHaloManager, while the material is made at first use.
 */
#include "Runtime/Camera/HaloManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace halo_detail
{
HaloManager* s_Manager = nullptr;
// Held by id: the player's shut-down may destroy every object before the render manager cleans up.
PPtr<Material> s_HaloMaterial;

// Must match HaloVertex: position, colour and one texture coordinate pair, 12 + 4 + 8 = 24 bytes.
DefaultMeshVertexFormat gHaloVertexFormat(ShaderChannelMask((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) |
                                                            (1u << kShaderChannelTexCoord0)));

// Same order as the positions from WriteFan, the centre at (0.5, 0.5); the two must change
// together.
const float kTexCoords[HaloManager::kVerticesPerHalo][2] = {
    {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f},    {0.5f, 0.5f}, {0, 0},       {0.5f, 0.5f}, {0.5f, 0},
    {0.5f, 0.5f}, {1, 0},       {0.5f, 0.5f}, {1, 0.5f},    {0.5f, 0.5f}, {1, 1},       {0.5f, 0.5f},
    {0.5f, 1},    {0.5f, 0.5f}, {0, 1},       {0.5f, 0.5f}, {0, 0.5f},    {0.5f, 0.5f}, {0.5f, 0.5f}};

// C, C, L, C, LB, C, B, C, RB, C, R, C, RT, C, T, C, LT, C, L, C, C.
void WriteFan(Vector3f* out, const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& centre)
{
    const Vector3f rim[8] = {p - x, p - x - y, p - y, p + x - y, p + x, p + x + y, p + y, p - x + y};
    int n = 0;
    out[n++] = centre;
    // Nine steps over eight rim points: the last, 8 % 8 = 0, repeats the left point and closes the
    // ring.
    for (int i = 0; i < 9; i++)
    {
        out[n++] = centre;
        out[n++] = rim[i % 8];
    }
    // The repeated centres at both ends make only zero-area triangles between one halo and the
    // next, so all halos fit in one strip. The count is 1 + 18 + 2 = 21; as that is odd, winding
    // alternates between halos, and a pass culling one face would drop every other halo.
    out[n++] = centre;
    out[n++] = centre;
}

// Made on first use, and again if the held id no longer resolves. When neither lookup finds the
// shader the result is null, and the next call tries again.
Material* GetHaloMaterial()
{
    if (Material* material = s_HaloMaterial)
        return material;
    const char* name = "Hidden/Internal-Halo";
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapper())
        shader = mapper->FindShader(name);
    if (shader == nullptr)
        shader = FindShaderByName(name);
    if (shader != nullptr)
        s_HaloMaterial = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    return s_HaloMaterial;
}

void RenderBlockJob(void* userData, unsigned index)
{
    HaloManager::WriteBlockVertices(static_cast<const HaloManager::GeometryBlock*>(userData)[index]);
}
} // namespace halo_detail

void GetHaloVertexPositionsMono(Vector3f* out, const Vector3f& viewPosition, float size, float viewDepth)
{
    // View space looks down -z, so adding moves the centre nearer: size 3 at depth -10 puts it at
    // -9.001 while the rim stays at -10.
    const Vector3f centre(viewPosition.x, viewPosition.y, viewDepth + 0.333f * size);
    halo_detail::WriteFan(out, viewPosition, Vector3f(size, 0, 0), Vector3f(0, size, 0), centre);
}

void GetHaloVertexPositionsStereo(Vector3f* out, const Vector3f& worldPosition, const Vector3f& cameraPosition,
                                  float size)
{
    Matrix3x3f basis;
    const Vector3f forward = cameraPosition - worldPosition;
    // With the halo straight above or below the camera, forward is parallel to the y axis and
    // gives no basis, so x serves as the up vector instead.
    if (!LookRotationToMatrix(forward, Vector3f(0, 1, 0), basis))
        LookRotationToMatrix(forward, Vector3f(1, 0, 0), basis);
    const Vector3f centre = worldPosition - 0.333f * size * basis.GetColumn(2);
    halo_detail::WriteFan(out, worldPosition, size * basis.GetColumn(0), size * basis.GetColumn(1), centre);
}

int HaloManager::AddHalo(OwnerType owner)
{
    HaloData halo;
    // Records are appended and erased in order, so the last handle is the largest and the new one
    // is unique among live halos. A deleted last handle comes back: after 1, 2, 3, deleting 3
    // makes the next halo 3 again, so owners must forget handles they delete.
    halo.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    halo.owner = owner;
    m_Halos.push_back(halo);
    return halo.handle;
}

// An unknown handle does nothing. The erase keeps the list order, which AddHalo relies on.
void HaloManager::DeleteHalo(int handle, Object*)
{
    for (auto it = m_Halos.begin(); it != m_Halos.end(); ++it)
        if (it->handle == handle)
        {
            SetHaloTransform(*it, nullptr);
            m_Halos.erase(it);
            return;
        }
}

// The pointer goes into the vector, so use it before the next AddHalo or DeleteHalo.
HaloManager::HaloData* HaloManager::FindHalo(int handle)
{
    for (HaloData& halo : m_Halos)
        if (halo.handle == handle)
            return &halo;
    return nullptr;
}

bool HaloManager::HasAnyHalos(const CullResults* results) const
{
    (void)results; // culling marks no replacement shader of its own here
    return !m_Halos.empty();
}

ColorRGBA32 HaloManager::FadeHaloColor(const ColorRGBA32& color, float size, float viewDepth)
{
    if (viewDepth <= -2.0f * size)
        return color;
    // Scales by k / 256, with k running from 1 at one size to 256 at two sizes. At 1.5 sizes x is
    // 382.5 - 255 + 0.5 = 128, k is 129, and a red of 200 becomes 25800 >> 8 = 100. Nearer than
    // one size k would leave that range; BuildGeometryBlocks drops such halos first.
    const float x = viewDepth * -255.0f / size - 255.0f + 0.5f;
    const int k = int(std::floor(x)) + 1;
    return ColorRGBA32(uint8_t((color.r * k) >> 8), uint8_t((color.g * k) >> 8), uint8_t((color.b * k) >> 8),
                       uint8_t((color.a * k) >> 8));
}

// Touches only the block and its output range, which lets blocks run in parallel.
void HaloManager::WriteBlockVertices(const GeometryBlock& block)
{
    Vector3f positions[kVerticesPerHalo];
    for (int h = 0; h < block.count; h++)
    {
        const HaloData& halo = block.halos[h];
        ColorRGBAf faded(FadeHaloColor(halo.color, halo.size, halo.viewPosition.z));
        // Converted after the fade, and alpha is left as it is.
        if (block.linear)
        {
            faded.r = Tintwork::GammaToLinearSpace(faded.r);
            faded.g = Tintwork::GammaToLinearSpace(faded.g);
            faded.b = Tintwork::GammaToLinearSpace(faded.b);
        }
        const ColorRGBA32 color(faded);
        if (block.stereo)
            GetHaloVertexPositionsStereo(positions, halo.worldPosition, block.cameraPosition, halo.size);
        else
            GetHaloVertexPositionsMono(positions, halo.viewPosition, halo.size, halo.viewPosition.z);
        HaloVertex* out = block.output + h * kVerticesPerHalo;
        for (int i = 0; i < kVerticesPerHalo; i++)
            out[i] = HaloVertex{positions[i], color, halo_detail::kTexCoords[i][0], halo_detail::kTexCoords[i][1]};
    }
}

void HaloManager::BuildGeometryBlocks(const Matrix4x4f& worldToView, uint32_t cullingMask,
                                      const Vector3f& cameraPosition, bool stereo, std::vector<GeometryBlock>& blocks)
{
    blocks.clear();
    const bool linear = GetActiveColorSpace() == 1;
    for (HaloData& halo : m_Halos)
    {
        // A halo without a transform keeps its last world position.
        if (halo.transform != nullptr)
            halo.worldPosition = halo.transform->GetPosition();
        halo.viewPosition = worldToView.MultiplyPoint3(halo.worldPosition);
        // The light must be at least one size in front: with size 2, depth -1.5 is skipped and -2
        // is kept, there with a nearly black colour.
        if (halo.viewPosition.z > -halo.size || (halo.layerMask & cullingMask) == 0)
            continue;
        // A full block starts a new one: 130 halos give blocks of 64, 64 and 2.
        if (blocks.empty() || blocks.back().count == kHalosPerJob)
        {
            blocks.emplace_back();
            blocks.back().cameraPosition = cameraPosition;
            blocks.back().stereo = stereo;
            blocks.back().linear = linear;
        }
        // Taken after the possible emplace_back, which may move the blocks and would invalidate an
        // earlier reference.
        GeometryBlock& block = blocks.back();
        block.halos[block.count++] = halo;
    }
}

void HaloManager::RenderHalos(const CullResults* results, Tintwork::ShaderPassContext& context,
                              const Matrix4x4f& worldToView)
{
    if (!HasAnyHalos(results))
        return;
    Material* material = halo_detail::GetHaloMaterial();
    if (material == nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    // Without a current camera no layer is masked out and the origin stands in for the camera
    // position.
    const uint32_t mask = camera != nullptr ? camera->GetCullingMask() : 0xFFFFFFFFu;
    const Vector3f cameraPosition = camera != nullptr ? camera->GetPosition() : Vector3f(0, 0, 0);
    GfxDevice& device = GetGfxDevice();
    const bool stereo = device.GetSinglePassStereo() != kSinglePassStereoNone;
    std::vector<GeometryBlock> blocks;
    BuildGeometryBlocks(worldToView, mask, cameraPosition, stereo, blocks);
    if (blocks.empty())
        return;
    uint32_t vertexCount = 0;
    for (const GeometryBlock& block : blocks)
        vertexCount += uint32_t(block.count * kVerticesPerHalo);
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(HaloVertex), vertexCount, 0, 0, kPrimitiveTriangleStrip, &chunk) || chunk.vbPtr == nullptr)
        return;
    HaloVertex* out = static_cast<HaloVertex*>(chunk.vbPtr);
    for (GeometryBlock& block : blocks)
    {
        // Ranges follow each other without gaps: blocks of 64, 64 and 2 halos start at vertices 0,
        // 1344 and 2688 of 2730.
        block.output = out;
        out += block.count * kVerticesPerHalo;
    }
    // Each job writes its own block's range from its copies.
    JobFence fence;
    ScheduleJobForEachInternal(fence, halo_detail::RenderBlockJob, blocks.data(), int(blocks.size()), nullptr);
    // The jobs use the local blocks and the mapped chunk, so they must end before the release
    // below.
    CompleteFenceInternal(fence);
    vbo.ReleaseChunk(chunk, vertexCount, 0);

    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    // Mono vertices are already in view space, so the view matrix must not apply again; stereo
    // ones are in world space and still need it.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const uint32_t channels = material->SetPassFast(0, context);
    MeshVertexFormat* format = halo_detail::gHaloVertexFormat.GetVertexFormat();
    // A channel mask of 0xFFFFFFFF counts as no usable pass: the draw is skipped, but the matrices
    // are still restored.
    if (channels != 0xFFFFFFFFu && format != nullptr)
        vbo.DrawChunk(chunk, channels, format->GetAvailableChannels(), format->GetVertexDeclaration(device, channels),
                      nullptr, 0);
    if (!stereo)
        device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

void HaloManager::CleanupHaloMaterial()
{
    // The id gives null when the material was already destroyed, so it is not destroyed twice.
    if (Material* material = halo_detail::s_HaloMaterial)
        DestroySingleObject(material);
    halo_detail::s_HaloMaterial = PPtr<Material>();
}

// A second call keeps the existing manager and its halos.
void InitializeHaloManager()
{
    if (halo_detail::s_Manager == nullptr)
        halo_detail::s_Manager = new HaloManager();
}

void CleanupHaloManager()
{
    delete halo_detail::s_Manager;
    halo_detail::s_Manager = nullptr;
}

HaloManager* GetHaloManager()
{
    return halo_detail::s_Manager;
}
