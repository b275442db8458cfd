/*
 * Draws a debug view of realtime GI from a hook that runs after camera rendering. The hook calls
 * the single overlay manager, which may step the selection, refreshes its cached texture when the
 * runtime's hash changes, outlines the selected renderer's bounds, then draws the texture and UV
 * layout in a screen corner. The free functions set up a material pass and issue immediate or raw
 * mesh draws; a negative channel mask from a pass setup means nothing may be drawn with it. Device
 * state is shared with the camera, so what the drawing changes is put back afterwards. The manager
 * must exist before the hook is installed and outlive it.
 */
#include "Runtime/GI/Enlighten/GIDebugOverlay.h"

#include "PlatformDependent/iPhonePlayer/System/Time.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIInputRendering.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <cmath>
#include <map>
#include <string>

// Used for the UV wireframe and also for the bounds in the scene, so the two read as belonging
// together.
const ColorRGBAf kUVColor(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
const ColorRGBAf kBoxColor(1.0f, 1.0f, 1.0f, 1.0f);
// Frames the texture instead of kBoxColor when it is shown at its own pixel size.
const ColorRGBAf kPixelPerfectBoxColor(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f);

namespace gi_debug_overlay_detail
{
OverlayManager* g_OverlayManager = nullptr;

// Created once from the named shader, hidden and never saved; null when the shader is missing.
Material* GetMaterial(const char* shaderName)
{
    // Holds instance ids rather than pointers, so a material destroyed elsewhere is noticed by the
    // lookup and built again. A new entry starts at 0, and stays 0 while the shader is missing, so
    // each later call tries again.
    static std::map<std::string, int> s_Materials;
    int& id = s_Materials[shaderName];
    if (Object* existing = Object::IDToPointer(id))
        return static_cast<Material*>(existing);
    Shader* shader = FindShaderByName(shaderName);
    if (!shader)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, Object::kHideAndDontSave);
    id = material ? material->GetInstanceID() : 0;
    return material;
}

Tintwork::FastPropertyName Property(const char* name)
{
    Tintwork::FastPropertyName property;
    property.Init(name);
    return property;
}

// Turns the all-ones mask into -1, so that callers can test for failure with a plain sign check
// and otherwise pass the result on as vertex channels.
int SetPass(Material& material)
{
    const uint32_t channels = material.SetPassFast(0, *Tintwork::g_SharedPassContext);
    return channels == 0xFFFFFFFFu ? -1 : int(channels);
}

// The device's viewport and matrices, put back when it ends.
class RestoreViewportAndMatrices
{
public:
    RestoreViewportAndMatrices()
        : m_Device(GetGfxDevice()), m_Viewport(m_Device.GetViewport()), m_View(m_Device.GetViewMatrix()),
          m_World(m_Device.GetWorldMatrix()), m_Projection(m_Device.GetProjectionMatrix())
    {
    }
    ~RestoreViewportAndMatrices()
    {
        m_Device.SetViewport(m_Viewport);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
        m_Device.SetProjectionMatrix(m_Projection);
    }

private:
    GfxDevice& m_Device;
    RectT<int> m_Viewport;
    Matrix4x4f m_View, m_World, m_Projection;
};

// Covers the unit square, so the viewport and projection set by the caller decide where it lands.
// The extra mask bit is set exactly when texture coordinates are sent.
void DrawQuad(GfxDevice& device, bool textured)
{
    // Screen y grows downwards in the overlay's projection; texture v upwards.
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, ShaderChannelMask(textured ? 0x11 : 0x1));
    for (const auto& corner : corners)
    {
        // The coordinate has to precede its vertex, since the vertex call takes the current one.
        // Corner (0, 0) gets v = 1 and corner (1, 1) gets v = 0.
        if (textured)
            device.ImmediateTexCoordAll(corner[0], 1.0f - corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}
} // namespace gi_debug_overlay_detail

using namespace gi_debug_overlay_detail;

// Both built-in vectors receive the same value, so a shader sees the same transform whichever of
// the two it reads. The indices are looked up once, on the first call.
void SetStaticAndDynamicLightmapScaleAndOffset(const Vector4f& scaleOffset)
{
    static const int s_Static = BuiltinVectorIndex("orrery_LightmapST");
    static const int s_Dynamic = BuiltinVectorIndex("orrery_DynamicLightmapST");
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    SetBuiltinVector(values, s_Static, scaleOffset);
    SetBuiltinVector(values, s_Dynamic, scaleOffset);
}

int ApplyTextureUVShader(Texture* texture, GITextureType type, const Vector4f& scaleOffset, const Vector4f& decode)
{
    Material* material = GetMaterial("Hidden/GIDebug/TextureUV");
    if (!material)
        return -1;
    material->SetTexture(Property("_MainTex"), texture);
    // These types set the shader's static UV flag; the others, irradiance and albedo among them,
    // leave it at 0.
    const bool staticUVs = type == 5 || type == 6 || type == 8 || type == 9 || type == 10 || type == 11 || type == 12;
    material->SetVector(Property("_StaticUV1"), Vector4f(staticUVs ? 1.0f : 0.0f, 0, 0, 0));
    // The caller's decode values count for the baked type only. Irradiance changes x to 5 just on
    // devices without the RGB9e5 format, and every other case keeps -1.
    Vector4f hdr(-1.0f, 1.0f, 0.0f, 0.0f);
    if (type == kGITextureTypeBaked)
        hdr = decode;
    else if (type == kGITextureTypeIrradiance && !GetGraphicsCaps().m_SupportsTextureFormat[kTexFormatRGB9e5Float])
        hdr = Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    material->SetVector(Property("_Decode_HDR"), hdr);
    const bool convert =
        (type == kGITextureTypeEmissive || type == kGITextureTypeIrradiance) && GetActiveColorSpace() != 1;
    material->SetVector(Property("_ConvertToLinearSpace"), Vector4f(convert ? 1.0f : 0.0f, 0, 0, 0));
    SetStaticAndDynamicLightmapScaleAndOffset(scaleOffset);
    return SetPass(*material);
}

int ApplyColoredShader(const ColorRGBAf& colour)
{
    Material* material = GetMaterial("Unlit/Color");
    if (!material)
        return -1;
    material->SetColor(Property("_Color"), colour);
    return SetPass(*material);
}

int ApplyUVsAsPositionsShader(const ColorRGBAf& colour, const Vector4f& scaleOffset, int lightmapType)
{
    // A lightmap type of -1 gives the same result as a missing shader, so the caller skips the
    // draw without a separate check.
    if (lightmapType == -1)
        return -1;
    Material* material = GetMaterial("Hidden/GIDebug/UV1sAsPositions");
    if (!material)
        return -1;
    material->SetColor(Property("_Color"), colour);
    material->SetVector(Property("_StaticUV1"), Vector4f(lightmapType == kStaticLightmap ? 1.0f : 0.0f, 0, 0, 0));
    SetStaticAndDynamicLightmapScaleAndOffset(scaleOffset);
    return SetPass(*material);
}

void RenderBoundingBox(GfxDevice& device, const AABB& box)
{
    const Vector3f centre = box.GetCenter(), extent = box.GetExtent() * 1.01f;
    Vector3f corners[8];
    // Bit 0 of the index picks the x side, bit 1 the z side and bit 2 the y side: corner 5 is +x,
    // +y, -z. The edge table depends on this numbering, and the two ends of each edge differ in
    // exactly one bit. The extent is enlarged by 1% to keep the lines just outside the bounds.
    for (int i = 0; i < 8; ++i)
        corners[i] =
            centre + Vector3f(i & 1 ? extent.x : -extent.x, i & 4 ? extent.y : -extent.y, i & 2 ? extent.z : -extent.z);
    // Bottom face, top face, then the vertical edges.
    static const int s_Edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                       {7, 6}, {6, 4}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
    device.ImmediateBegin(kPrimitiveLines, ShaderChannelMask(0x1));
    for (const auto& edge : s_Edges)
        for (int end : edge)
            device.ImmediateVertex(corners[end].x, corners[end].y, corners[end].z);
    device.ImmediateEnd();
}

void DoRenderBoundingBox(const AABB& box)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    // The corners are already in world space, so a leftover object matrix would move the box. View
    // and projection stay as they are.
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (ApplyColoredShader(kUVColor) >= 0)
        RenderBoundingBox(device, box);
    device.SetWorldMatrix(world);
}

void CalculateOverlaySize(int width, int height, int screenWidth, int screenHeight, float size, int& outWidth,
                          int& outHeight)
{
    // The width test also protects the division by width below.
    if (size <= 0.0f || width <= 0)
    {
        outWidth = width;
        outHeight = height;
        return;
    }
    const int availableWidth = int((float(screenWidth) - 10.0f + 0.5f) * size);
    const int availableHeight = int((float(screenHeight) - 10.0f + 0.5f) * size);
    const float aspect = float(height) / float(width);
    // Fits the width first, then lets the height limit it, and derives the width again to keep the
    // aspect. On a 1920 × 1080 screen at size 1 the space is 1910 × 1070: a 256 × 128 texture
    // becomes 1910 × 955, and a square one is cut from 1910 to 1070 on both sides.
    outHeight = std::min(int(aspect * float(availableWidth)), availableHeight);
    outWidth = int(float(outHeight) / aspect);
}

// Falls back to the identity transform for a realtime renderer that the mapping doesn't list, and
// for a static layout whose renderer is in a static batch.
Vector4f GetUVOverlayScaleOffset(int lightmapType, const MeshRenderer& renderer, const EnlightenSceneMapping& mapping)
{
    if (lightmapType == kDynamicLightmap)
    {
        const EnlightenRendererInformation* entry = mapping.GetRendererInformation(renderer.GetInstanceID());
        return entry ? EnlightenSceneMapping::GetDynamicLightmapSTInSystem(nullptr, *entry)
                     : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    }
    return renderer.GetStaticBatchIndex() != 0 ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f)
                                               : renderer.GetRendererData().lightmapST;
}

// Draws into whatever viewport and projection are current. DoRenderUVOverlay calls it last, while
// the texture's rectangle is still set, which is what lines the layout up with the texels.
void DoRenderMeshRendererUVOverlay(int lightmapType, MeshRenderer* renderer)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (!renderer || !settings)
        return;
    // Must come before GetCachedMesh, which would otherwise hand back the mesh of an earlier
    // update.
    renderer->UpdateCachedMesh();
    Mesh* mesh = renderer->GetCachedMesh();
    const int channels = ApplyUVsAsPositionsShader(
        kUVColor, GetUVOverlayScaleOffset(lightmapType, *renderer, settings->GetEnlightenSceneMapping()), lightmapType);
    if (!mesh || channels < 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // The mesh is drawn directly: the layout shader reads its UVs only.
    device.SetWireframe(true);
    // The renderer translates each material slot into a mesh subset, so the slot number itself
    // must not be used as the subset.
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
        DrawUtil::DrawMeshRaw(ShaderChannelMask(channels), *mesh, renderer->GetSubsetIndex(i));
    device.SetWireframe(false);
}

void DoRenderUVOverlay(Texture2D* texture, int lightmapType, Object* object, GITextureType type, float size)
{
    if (!texture)
        return;
    RestoreViewportAndMatrices restore;
    GfxDevice& device = GetGfxDevice();
    const ScreenManager* screen = GetScreenManagerPtr();
    int width, height;
    CalculateOverlaySize(texture->GetDataWidth(), texture->GetDataHeight(), screen ? screen->GetWidth() : 0,
                         screen ? screen->GetHeight() : 0, size, width, height);
    Matrix4x4f projection;
    // Maps 0..1 across the viewport with y = 0 at the top, matching the unit square of DrawQuad.
    projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (ApplyColoredShader(size > 0.0f ? kBoxColor : kPixelPerfectBoxColor) >= 0)
    {
        // Starts one pixel earlier and is two pixels larger than the texture's viewport below,
        // leaving a one-pixel frame on each side once the texture covers the middle. It therefore
        // has to be drawn first.
        device.SetViewport(RectT<int>(4, 4, width + 2, height + 2));
        DrawQuad(device, false);
    }
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const Vector4f decode = settings ? settings->GetLightmapDecodeValues() : Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    if (ApplyTextureUVShader(texture, type, Vector4f(1.0f, 1.0f, 0.0f, 0.0f), decode) < 0)
        return;
    device.SetViewport(RectT<int>(5, 5, width, height));
    DrawQuad(device, true);
    // At its own pixel size the texture is shown without the wireframe, leaving its texels
    // uncovered.
    if (object && size > 0.0f)
        DoRenderMeshRendererUVOverlay(lightmapType, GetRendererFromInstanceId(object->GetInstanceID()));
}

void GetLightmapInstances(const EnlightenSceneMapping& mapping, LightmapInstances& out)
{
    out.clear();
    const dynamic_array<EnlightenRendererInformation>& renderers = mapping.GetRenderers();
    const dynamic_array<EnlightenSystemInformation>& systems = mapping.GetSystems();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const EnlightenRendererInformation& entry = renderers[i];
        int mainSystem = -1;
        // A terrain chunk is kept only if it is the renderer that its main chunk's system points
        // back to. A main system index out of range drops the entry.
        if (mapping.GetTerrainMainChunkSystemId(mainSystem, entry.renderer.GetInstanceID(), nullptr, nullptr) &&
            (mainSystem < 0 || mainSystem >= (int)systems.size() || systems[mainSystem].rendererIndex != i))
            continue; // another chunk of a listed terrain
        // A renderer without a valid system is still listed, with a default hash, so list
        // positions don't depend on system ids being valid.
        const Hash128 hash = entry.systemId >= 0 && entry.systemId < (int)systems.size()
                                 ? systems[entry.systemId].inputSystemHash
                                 : Hash128();
        out.push_back(std::make_pair(entry.renderer, hash));
    }
}

bool OverlayManager::IsAvailable()
{
    return g_OverlayManager != nullptr;
}

// Dereferences the pointer without a check; call it only while IsAvailable() is true.
OverlayManager& OverlayManager::Get()
{
    return *g_OverlayManager;
}

void OverlayManager::StaticInitialize(void*)
{
    g_OverlayManager = new OverlayManager();
}

void OverlayManager::StaticDestroy(void*)
{
    delete g_OverlayManager;
    g_OverlayManager = nullptr;
}

OverlayManager::~OverlayManager()
{
    if (Object::IDToPointer(m_CachedTexture ? m_CachedTexture->GetInstanceID() : 0))
        DestroySingleObject(m_CachedTexture);
}

// Leaves the cycling index alone, so cycling goes on from its previous position and not from this
// object. The texture follows at the next UpdateCachedTexture, through the changed hash.
void OverlayManager::Select(Object* object, const Hash128& inputSystemHash)
{
    m_SelectedObject = PPtr<Object>(object);
    m_SystemHash = inputSystemHash;
}

// Holding stops the timer check without turning cycling off. The next step time isn't moved, so if
// it has passed meanwhile, releasing the hold steps at the next render.
void OverlayManager::SetCycling(bool on, bool held)
{
    m_Cycling = on;
    m_CyclingHeld = held;
}

void OverlayManager::RenderOverlays()
{
    if (!IsWorldPlaying() || !EnlightenRuntimeManager::IsAvailable())
        return;
    // Runs before the selection is read, so a step shows in the same render and can also provide
    // the first selection. The next time is set from now, which keeps further cameras in the same
    // frame from stepping again.
    if (m_Cycling && !m_CyclingHeld && GetTimeSinceStartup() > m_NextCycleTime)
    {
        m_NextCycleTime = GetTimeSinceStartup() + m_CycleInterval;
        DoCycleSkipInstances(1);
    }
    Object* object = m_SelectedObject;
    if (!object)
        return;
    UpdateCachedTexture();
    const int filter = m_CachedTexture ? m_CachedTexture->GetFilterMode() : 0;
    // The overlay's filter mode is applied for the draw only, and the texture's own mode is put
    // back at the end.
    if (m_CachedTexture)
        m_CachedTexture->SetFilterMode(m_OverlayFilterMode);
    if (MeshRenderer* renderer = GetRendererFromInstanceId(object->GetInstanceID()))
    {
        AABB bounds;
        renderer->GetWorldAABB(bounds);
        DoRenderBoundingBox(bounds);
    }
    DoRenderUVOverlay(m_CachedTexture, kDynamicLightmap, object, m_TextureType, 1.0f);
    if (m_CachedTexture)
        m_CachedTexture->SetFilterMode(filter);
}

// Keeps at most one texture: the old one is destroyed before its replacement is built. Without a
// runtime manager or lightmap settings the current texture stays.
void OverlayManager::UpdateCachedTexture()
{
    EnlightenRuntimeManager* gi = EnlightenRuntimeManager::Get();
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (!gi || !settings)
        return;
    const Hash128 hash = gi->GetRuntimeTextureHash(m_SystemHash, m_TextureType);
    // The pointer is tested as well as the hash, so a build that failed is tried again on the next
    // call even though its hash was stored.
    if (hash == m_CachedTextureHash && m_CachedTexture)
        return;
    if (m_CachedTexture && Object::IDToPointer(m_CachedTexture->GetInstanceID()))
        DestroySingleObject(m_CachedTexture);
    const int id = gi->CreateRuntimeTexture(m_SystemHash, m_TextureType, settings->GetEnlightenSceneMapping());
    m_CachedTexture = static_cast<Texture2D*>(Object::IDToPointer(id));
    m_CachedTextureHash = hash;
}

void OverlayManager::DoCycleSkipInstances(int step)
{
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
        DoCycleSkipInstances(step, settings->GetEnlightenSceneMapping());
}

// Rebuilds the list on each step, so the index may come from a list of another length.
void OverlayManager::DoCycleSkipInstances(int step, const EnlightenSceneMapping& mapping)
{
    LightmapInstances instances(kMemTempAlloc);
    GetLightmapInstances(mapping, instances);
    const int count = (int)instances.size();
    if (count == 0)
        return;
    // The remainder keeps the sign of step, so one correction by count is enough for a valid
    // index. With 5 entries, step -7 from index 1 gives -2 + 1 = -1, which wraps to 4; step 7 from
    // index 4 gives 6, which wraps to 1.
    int index = step % count + m_CurrentInstanceIndex;
    if (index >= count)
        index -= count;
    else if (index < 0)
        index += count;
    // Matters when the list has shrunk: index 9 with 3 entries left and step 1 gives 10, then 7,
    // which is clamped to 2.
    index = std::max(0, std::min(index, count - 1));
    m_CurrentInstanceIndex = index;
    // If the object no longer exists the index has still advanced, so the old selection stays for
    // now and the next step moves past the gap.
    if (Object* object = instances[index].first)
        Select(object, instances[index].second);
}

namespace gi_debug_overlay_detail
{
// Every camera reaches the overlay after its post-render messages.
void RenderOverlaysAfterCamera()
{
    if (OverlayManager::IsAvailable())
        OverlayManager::Get().RenderOverlays();
}

// The manager is created before the hook is set, and cleanup goes in reverse, so the hook is never
// installed without a manager behind it.
void InitializeOverlay(void*)
{
    OverlayManager::StaticInitialize(nullptr);
    Camera::SetPostMultiCustomRenderHook(&RenderOverlaysAfterCamera);
}

void CleanupOverlay(void*)
{
    Camera::SetPostMultiCustomRenderHook(nullptr);
    OverlayManager::StaticDestroy(nullptr);
}

// Constructing this global registers the pair with the runtime's startup and shutdown; nothing
// else here calls them.
RegisterRuntimeInitializeAndCleanup g_InitGIDebugOverlay(InitializeOverlay, CleanupOverlay, 0);
} // namespace gi_debug_overlay_detail
