/*
 * Draws a material as the sky around a camera and builds the two meshes it is drawn on.
 * RenderSkybox sets a sky projection and a world matrix centred on the camera, writes the sun into
 * the built-in shader values, then draws either the cube face by face or the sphere once per
 * suitable pass. The vertex buffers are created on first use and kept in file-level pointers that
 * every camera shares, until ReleaseSkyboxVertexBuffers drops them. Drawing needs
 * Tintwork::g_SharedPassContext to be set.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/ForwardLights.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderTree.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

// A counter rather than a flag, so nested renders can each raise and lower it.
int32_t Skybox::m_DisableSun = 0;

namespace skybox_detail
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kSkyDepthEpsilon = 1e-6f;
// When SetPassFast returns this instead of a channel mask, the callers skip the draw.
constexpr uint32_t kNoPass = 0xFFFFFFFFu;

GfxBuffer* s_SixFaceVB = nullptr;
GfxBuffer* s_SphereVB = nullptr;
int s_SixFaceVertexCountPerFace = 0;
int s_SphereVertexCount = 0;
MeshVertexFormat* s_SphereFormat = nullptr;

const ShaderChannelMask kSkyChannels =
    ShaderChannelMask((1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0));
DefaultMeshVertexFormat g_SkyboxVertexFormat(kSkyChannels);

SkyboxGenerator::SixFaceVertex MakeFaceVertex(float x, float y, float z, float u, float v)
{
    return SkyboxGenerator::SixFaceVertex{Vector3f(x, y, z), kWhite, u, v};
}

// Six faces of the cube [-1, 1]^3, two triangles each.
const SkyboxGenerator::SixFaceVertex* BuildSixFaceVertices()
{
    // Filled on the first call and returned unchanged after that, so callers may keep the pointer.
    static SkyboxGenerator::SixFaceVertex s_Vertices[36];
    static bool s_Built = false;
    if (s_Built)
        return s_Vertices;
    // Each row lists its corners in the order of kUV: upper left, upper right, lower right, lower
    // left of the texture. The row order is the face numbering, which RenderSingleFace also uses
    // as the pass index.
    static const float kCorners[6][4][3] = {{{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},      // +z
                                            {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},  // -z
                                            {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},      // +x
                                            {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},  // -x
                                            {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},      // +y
                                            {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}}; // -y
    static const float kUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // Cuts the quad into triangles 0-1-2 and 0-2-3. Face f fills vertices 6f to 6f + 5, and
    // RenderSingleFace computes its first vertex from that.
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int face = 0; face < 6; face++)
        for (int k = 0; k < 6; k++)
        {
            const float* p = kCorners[face][kOrder[k]];
            const float* uv = kUV[kOrder[k]];
            s_Vertices[face * 6 + k] = MakeFaceVertex(p[0], p[1], p[2], uv[0], uv[1]);
        }
    s_Built = true;
    return s_Vertices;
}

// Needs a vector of nonzero length. The callers pass octahedron corners and midpoints of edges
// whose ends are never opposite each other, so the length stays above zero.
Vector3f Unit(const Vector3f& v)
{
    return v / Magnitude(v);
}

// Normalising puts the midpoint back on the unit sphere: (1, 0, 0) and (0, 1, 0) average to (0.5,
// 0.5, 0), which becomes about (0.707, 0.707, 0).
Vector3f Midpoint(const Vector3f& a, const Vector3f& b)
{
    return Unit(0.5f * a + 0.5f * b);
}

struct Triangle
{
    Vector3f p[3];
};

// The height of the corner farthest from the plane y = 0. Comparing it with the threshold selects
// only triangles that lie in the horizon band with all three corners.
float MaxAbsY(const Triangle& t)
{
    return std::max(std::fabs(t.p[0].y), std::max(std::fabs(t.p[1].y), std::fabs(t.p[2].y)));
}

// Splits the triangles near the horizon (largest |y| at most the threshold) along their flattest edge.
void RefineHorizon(std::vector<Triangle>& triangles, float threshold)
{
    std::vector<Triangle> out;
    out.reserve(triangles.size() * 2);
    for (const Triangle& t : triangles)
    {
        if (MaxAbsY(t) > threshold)
        {
            out.push_back(t);
            continue;
        }
        // Height differences, not lengths: the edge with the smallest one runs most nearly
        // parallel to the horizon.
        const float d01 = std::fabs(t.p[1].y - t.p[0].y);
        const float d12 = std::fabs(t.p[1].y - t.p[2].y);
        const float d20 = std::fabs(t.p[2].y - t.p[0].y);
        Vector3f apex, e1, e2;
        // The edge strictly flatter than both others becomes the base e1-e2, and the opposite
        // corner the apex. A tie for the smallest falls to the last branch, which takes p[2]-p[0].
        // Each branch is a rotation of p[0], p[1], p[2], so the winding is kept.
        if (d01 < d12 && d01 < d20)
            apex = t.p[2], e1 = t.p[0], e2 = t.p[1];
        else if (d12 < d01 && d12 < d20)
            apex = t.p[0], e1 = t.p[1], e2 = t.p[2];
        else
            apex = t.p[1], e1 = t.p[2], e2 = t.p[0];
        // Only the two edges that meet at the apex are halved. That leaves a small triangle at the
        // apex and a four-sided strip along the base, so one triangle becomes three.
        const Vector3f m1 = Midpoint(apex, e1);
        const Vector3f m2 = Midpoint(apex, e2);
        out.push_back(Triangle{{apex, m1, m2}});
        // The strip is cut along its shorter diagonal, which avoids thin triangles. Both branches
        // keep the winding of the source triangle.
        if (SqrMagnitude(m2 - e1) <= SqrMagnitude(m1 - e2))
        {
            out.push_back(Triangle{{m2, m1, e1}});
            out.push_back(Triangle{{m2, e1, e2}});
        }
        else
        {
            out.push_back(Triangle{{m1, e1, e2}});
            out.push_back(Triangle{{m2, m1, e2}});
        }
    }
    triangles.swap(out);
}

// Draws a range of one vertex buffer as a triangle list without indices. The channels argument is
// the mask SetPassFast returned for the pass now set, so the pass must be set first. A missing
// buffer or format draws nothing.
void Draw(GfxBuffer* buffer, uint32_t stride, MeshVertexFormat* format, uint32_t firstVertex, uint32_t vertexCount,
          uint32_t channels)
{
    if (buffer == nullptr || format == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    MeshBuffers buffers;
    buffers.vertexStreams[0].buffer = buffer;
    buffers.vertexStreams[0].stride = stride;
    buffers.vertexStreamCount = 1;
    const ShaderChannelMask wanted = ShaderChannelMask(channels);
    // Takes the end of the range rather than its length, because the draw starts at firstVertex:
    // cube face 5 passes 30 + 6 = 36.
    AddDefaultStreamsToMeshBuffers(device, buffers, firstVertex + vertexCount, wanted, format->GetAvailableChannels());
    VertexDeclaration* declaration = format->GetVertexDeclaration(wanted, nullptr, false);
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    device.DrawBuffers(nullptr, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1, declaration, wanted);
}

// The buffer is immutable, so the data has to be complete when it is created.
GfxBuffer* CreateVertexBuffer(const void* data, size_t size)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kGfxBufferTargetVertex;
    desc.mode = kGfxBufferModeImmutable;
    return GetGfxDevice().CreateBuffer(desc, data, 0);
}

// Writes the shader through the reference in every case, null for a null material. The result is
// null if either step yields nothing, and the callers then draw nothing.
Tintwork::IntShader* TintworkShaderOf(Material* material, Shader*& shader)
{
    shader = material != nullptr ? material->GetShader() : nullptr;
    return shader != nullptr ? shader->GetTintworkShader() : nullptr;
}
} // namespace skybox_detail

using namespace skybox_detail;

namespace skybox_hooks_detail
{
// An enabled Skybox component with a material on the camera's game object.
Material* CameraOwnSkybox(const Camera& camera)
{
    GameObject* go = camera.GetGameObjectPtr();
    Skybox* skybox = go != nullptr ? go->QueryComponent<Skybox>() : nullptr;
    return skybox != nullptr && skybox->GetEnabled() ? skybox->GetMaterial() : nullptr;
}

// InstallCameraHooks hands out the address of this table, so it has to have static lifetime.
const CameraSkyboxHooks s_Hooks = {nullptr, CameraOwnSkybox, Skybox::RenderSkybox};
} // namespace skybox_hooks_detail

void Skybox::InstallCameraHooks(bool install)
{
    SetCameraSkyboxHooks(install ? &skybox_hooks_detail::s_Hooks : nullptr);
}

// ---------------------------------------------------------------------------------------
// Sky meshes

const SkyboxGenerator::SixFaceVertex* SkyboxGenerator::GetSixFaceVertices()
{
    return BuildSixFaceVertices();
}

void SkyboxGenerator::GenerateCubemapSkyboxVertices(std::vector<CubemapSkyboxVertex>& out)
{
    // The eight faces of an octahedron, three corners a face: first the four around +y, then the
    // four around -y.
    static const float kOcta[24][3] = {{0, 1, 0},  {0, 0, -1}, {1, 0, 0},  {0, 1, 0},  {1, 0, 0},  {0, 0, 1},
                                       {0, 1, 0},  {0, 0, 1},  {-1, 0, 0}, {0, 1, 0},  {-1, 0, 0}, {0, 0, -1},
                                       {0, -1, 0}, {1, 0, 0},  {0, 0, -1}, {0, -1, 0}, {0, 0, 1},  {1, 0, 0},
                                       {0, -1, 0}, {-1, 0, 0}, {0, 0, 1},  {0, -1, 0}, {0, 0, -1}, {-1, 0, 0}};
    std::vector<Triangle> triangles;
    for (int t = 0; t < 8; t++)
    {
        Triangle tri;
        for (int k = 0; k < 3; k++)
            tri.p[k] = Unit(Vector3f(kOcta[t * 3 + k][0], kOcta[t * 3 + k][1], kOcta[t * 3 + k][2]));
        triangles.push_back(tri);
    }
    // Each level turns a triangle into four, so three levels take 8 triangles to 8 x 4 x 4 x 4 =
    // 512.
    for (int level = 0; level < 3; level++)
    {
        std::vector<Triangle> next;
        next.reserve(triangles.size() * 4);
        for (const Triangle& t : triangles)
        {
            const Vector3f ab = Midpoint(t.p[0], t.p[1]);
            const Vector3f bc = Midpoint(t.p[1], t.p[2]);
            const Vector3f ca = Midpoint(t.p[0], t.p[2]);
            // Three corner triangles and the middle one, all wound like their parent.
            next.push_back(Triangle{{t.p[0], ab, ca}});
            next.push_back(Triangle{{ab, t.p[1], bc}});
            next.push_back(Triangle{{bc, ca, ab}});
            next.push_back(Triangle{{t.p[2], ca, bc}});
        }
        triangles.swap(next);
    }
    // The second band lies inside the first, so triangles close to the horizon can be split twice.
    // The order matters, because the second pass works on the output of the first. Together they
    // raise 512 triangles to the 1680 that make up the 5040 vertices.
    RefineHorizon(triangles, 0.5f);
    RefineHorizon(triangles, 0.25f);
    out.clear();
    // Vertices are written out per triangle, without sharing. The position doubles as the texture
    // coordinate, so it gives the direction from the centre of the sky.
    out.reserve(triangles.size() * 3);
    for (const Triangle& t : triangles)
        for (const Vector3f& p : t.p)
            out.push_back(CubemapSkyboxVertex{p, kWhite, p});
}

GfxBuffer* SkyboxGenerator::GetSixFaceSkyboxVB()
{
    if (s_SixFaceVB == nullptr)
    {
        s_SixFaceVB = CreateVertexBuffer(GetSixFaceVertices(), 36 * sizeof(SixFaceVertex));
        s_SixFaceVertexCountPerFace = 6;
    }
    return s_SixFaceVB;
}

GfxBuffer* SkyboxGenerator::GetCubemapSkyboxVB()
{
    if (s_SphereVB == nullptr)
    {
        std::vector<CubemapSkyboxVertex> vertices;
        GenerateCubemapSkyboxVertices(vertices);
        // Set together with the buffer, so GetCubemapSkyboxVertexCount returns 0 until
        // GetCubemapSkyboxVB has run once.
        s_SphereVertexCount = int(vertices.size());
        s_SphereVB = CreateVertexBuffer(vertices.data(), vertices.size() * sizeof(CubemapSkyboxVertex));
    }
    return s_SphereVB;
}

int SkyboxGenerator::GetCubemapSkyboxVertexCount()
{
    return s_SphereVertexCount;
}

MeshVertexFormat* SkyboxGenerator::GetSixFaceSkyboxVertexFormat()
{
    return g_SkyboxVertexFormat.GetVertexFormat();
}

MeshVertexFormat* SkyboxGenerator::GetCubemapSkyboxVertexFormat()
{
    if (s_SphereFormat == nullptr)
    {
        // The default layout with texture coordinate 0 widened to three floats. This has to match
        // CubemapSkyboxVertex: 12 bytes of position, 4 of colour and 12 of uvw make its 28 bytes.
        VertexChannelsLayout layout = VertexLayouts::kVertexChannelsDefault;
        layout.channels[kShaderChannelTexCoord0] = VertexFormatAndDimension{kVertexFormatFloat, 3};
        VertexChannelsInfo info;
        BuildSingleStreamChannelInfo(kSkyChannels, layout, info.channels);
        s_SphereFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(info);
    }
    return s_SphereFormat;
}

void SkyboxGenerator::ReleaseSkyboxVertexBuffers()
{
    // The cached format is forgotten even when there is no device, and fetched from the format
    // manager again on next use.
    s_SphereFormat = nullptr;
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (s_SixFaceVB != nullptr)
        device.DeleteBuffer(s_SixFaceVB);
    if (s_SphereVB != nullptr)
        device.DeleteBuffer(s_SphereVB);
    // Null pointers make the next request build the buffers again, on the device that exists then.
    s_SixFaceVB = s_SphereVB = nullptr;
}

// ---------------------------------------------------------------------------------------
// Skybox

Skybox::Skybox(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Skybox::~Skybox() {}

template <class TransferFunction> void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox");
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = material;
}

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

// Replaces the depth terms so that no far plane cuts the sky. With a perspective matrix, a point
// at distance d gets depth 1 - eps - near * (2 - eps) / d: exactly -1 at the near plane, and
// approaching 1 - eps as d grows. The epsilon therefore keeps the sky just short of depth 1 at any
// distance.
void Skybox::PatchSkyboxProjection(Matrix4x4f& projection, float nearPlane)
{
    projection.Get(2, 2) = kSkyDepthEpsilon - 1.0f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = nearPlane * (kSkyDepthEpsilon - 2.0f);
}

Matrix4x4f Skybox::GetSkyboxWorldMatrix(const Camera& camera)
{
    // A far plane of 1000 gives a cube that reaches 10000 units from the camera. The matrix has no
    // rotation, so the sky keeps its world orientation while the camera turns, and its position
    // follows the camera so that the sky never comes closer.
    const float scale = 10.0f * camera.GetFar();
    const Vector3f position = camera.GetPosition();
    Matrix4x4f world = Matrix4x4f::identity;
    world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = scale;
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    return world;
}

void Skybox::SetupSun(const Camera&, GfxDevice& device)
{
    RenderSettings* settings = GetRenderSettingsPtr();
    Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    // Without a sun the shaders get black and the direction (0, 0, -1), so nothing is left over
    // from an earlier draw.
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    Vector3f direction(0.0f, 0.0f, -1.0f);
    if (sun != nullptr)
    {
        // The light's local -z axis in world space. It is sent even while m_DisableSun is set;
        // only the colour stays black then.
        if (Transform* transform = sun->GetGameObjectPtr() ? sun->GetGameObject().QueryTransform() : nullptr)
            direction = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
        if (m_DisableSun == 0)
            color = sun->GetLightData().m_VertexLight.color;
    }
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.SetVectorParam(BuiltinShaderVectorParam(builtin_light_params::kVecLightColor0),
                          Vector4f(color.r, color.g, color.b, color.a));
    // The zero in w marks a direction rather than a position.
    values.SetVectorParam(BuiltinShaderVectorParam(builtin_light_params::kVecWorldSpaceLightPos0),
                          Vector4f(direction.x, direction.y, direction.z, 0.0f));
    values.SetDirty(true);
    if (Tintwork::g_SharedPassContext != nullptr)
        SetupVertexLightShaderParams(0, nullptr, *Tintwork::g_SharedPassContext);
    // Sky shaders get no ambient light.
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    SetSHConstants(values, zero);
}

// The face number serves both as the pass index and as the position in the vertex buffer. An index
// out of range, or a pass that is not a normal one, draws nothing.
void Skybox::RenderSingleFace(Material* material, int face)
{
    Shader* shader = nullptr;
    Tintwork::IntShader* tree = TintworkShaderOf(material, shader);
    if (tree == nullptr || face < 0 || face > 5)
        return;
    GfxBuffer* buffer = SkyboxGenerator::GetSixFaceSkyboxVB();
    Tintwork::SubShader& subShader = tree->GetActiveSubShader();
    if (size_t(face) >= subShader.GetPassCount())
        return;
    Tintwork::Pass* pass = subShader.GetPass(size_t(face));
    if (pass->GetKind() != Tintwork::kPassKindNormal)
        return;
    const uint32_t channels = material->SetPassFast(pass, *Tintwork::g_SharedPassContext, shader, face);
    if (channels == kNoPass)
        return;
    // Face 3, for example, draws vertices 18 to 23.
    Draw(buffer, sizeof(SkyboxGenerator::SixFaceVertex), SkyboxGenerator::GetSixFaceSkyboxVertexFormat(),
         uint32_t(6 * face), 6, channels);
}

void Skybox::RenderAllFaces(Material* material)
{
    Shader* shader = nullptr;
    Tintwork::IntShader* tree = TintworkShaderOf(material, shader);
    if (tree == nullptr)
        return;
    // Has to come before the vertex count is read below, since creating the buffer is what sets
    // the count.
    GfxBuffer* buffer = SkyboxGenerator::GetCubemapSkyboxVB();
    Tintwork::SubShader& subShader = tree->GetActiveSubShader();
    for (size_t i = 0; i < subShader.GetPassCount(); i++)
    {
        Tintwork::Pass* pass = subShader.GetPass(i);
        const int32_t mode = pass->GetPassType();
        // Other pass types are skipped; each pass that qualifies draws the whole sphere once.
        if ((mode != kPassAlways && mode != kPassVertex && mode != kPassForwardBase) ||
            pass->GetKind() != Tintwork::kPassKindNormal)
            continue;
        const uint32_t channels = material->SetPassFast(pass, *Tintwork::g_SharedPassContext, shader, int(i));
        if (channels == kNoPass)
            continue;
        Draw(buffer, sizeof(SkyboxGenerator::CubemapSkyboxVertex), SkyboxGenerator::GetCubemapSkyboxVertexFormat(), 0,
             uint32_t(SkyboxGenerator::GetCubemapSkyboxVertexCount()), channels);
    }
}

void Skybox::RenderSkybox(Material* material, const Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Has to be created before the matrix changes below and stay in scope until the last draw.
    DeviceMVPMatricesState saved(device);
    const Matrix4x4f world = GetSkyboxWorldMatrix(camera);
    // A camera near plane of 0.3 gives 0.003 here, which makes the P[2][3] term about -0.006.
    const float nearPlane = 0.01f * camera.GetNear();
    // Single-pass stereo needs the camera's stereo sky projections, which cameras do not have yet.
    Matrix4x4f projection = Matrix4x4f::identity;
    // An orthographic camera starts from the identity. The patch then sets P[3][2] to -1, so its
    // sky is still drawn with perspective.
    if (!camera.GetOrthographic())
        camera.GetSkyboxProjectionMatrix(nearPlane, projection);
    PatchSkyboxProjection(projection, nearPlane);
    device.SetProjectionMatrix(projection);
    // The combined matrix has to follow the new projection before any pass is set.
    device.UpdateViewProjectionMatrix();
    device.SetWorldMatrix(world);
    SetupSun(camera, device);

    Shader* shader = nullptr;
    Tintwork::IntShader* tree = TintworkShaderOf(material, shader);
    if (tree == nullptr)
        return;
    // Six unlit passes mean one pass per cube face. A six-pass material with lit passes goes to
    // the sphere, like every other pass count.
    if (material->GetPassCount() == 6 && !tree->GetActiveSubShader().HasLitPasses())
        for (int face = 0; face < 6; face++)
            RenderSingleFace(material, face);
    else
        RenderAllFaces(material);
}

IMPLEMENT_REGISTER_CLASS(Skybox)
IMPLEMENT_OBJECT_SERIALIZE(Skybox)
