/*
 * Draws a picture of each mesh tree prototype into one shared atlas, so that distant trees can be
 * shown as billboards. The constructor divides the atlas among the prototypes and makes a plain
 * and a mipmapped texture plus a disabled camera that both share. UpdateImposters redraws the
 * atlas when the view has turned far enough, and moves to the mipmapped texture once the view has
 * been steady for a while. Render clears the atlas and has UpdateImposter aim the camera at one
 * tree after another. Slots and prototypes are matched by index.
 */
#include "Modules/Terrain/Public/TreeImposters.h"

#include "Modules/Terrain/Public/TreeDatabase.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
ImposterRenderTexture::DrawHook s_DrawHook = nullptr;

constexpr float kPi = 3.14159265358979f;

// The angle brought into (-pi, pi].
float Wrapped(float d)
{
    // For example 6.2 becomes about -0.083, so angles on either side of a full turn compare as
    // close.
    const float twoPi = 2.0f * kPi;
    d -= std::floor(d / twoPi) * twoPi;
    return d > kPi ? d - twoPi : d;
}

Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// Every pass of each imposter material over its submesh, at the origin, unscaled, untinted
// and unsquashed (the values the tree pass gives each instance's sheet).
void DrawPrototype(const TreeDatabase::Prototype& p)
{
    static const Tintwork::FastPropertyName scale = Name("_TreeInstanceScale"), tint = Name("_TreeInstanceColor"),
                                            squash = Name("_SquashAmount"), plane = Name("_SquashPlaneNormal");
    ShaderPropertySheet sheet;
    sheet.SetVector(scale, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    sheet.SetVector(tint, Vector4f(1.0f, 1.0f, 1.0f, 1.0f), ShaderPropertySheet::kSetColor);
    sheet.SetFloat(squash, 1.0f);
    sheet.SetVector(plane, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    Mesh* mesh = p.mesh;
    // The material's index doubles as the submesh index.
    for (size_t i = 0; i < p.imposterMaterials.size(); i++)
    {
        Material* material = p.imposterMaterials[i];
        if (material == nullptr || mesh == nullptr)
            continue;
        for (int j = 0; j < material->GetPassCount(); j++)
        {
            const uint32_t channels = material->SetPassFast(j, *Tintwork::g_SharedPassContext);
            if (channels == 0xFFFFFFFFu)
                continue;
            GetGfxDevice().SetShaderPropertiesCopied(sheet);
            DrawUtil::DrawMesh(ShaderChannelMask(channels), *mesh, int(i), Matrix4x4f::identity, kNoScaleTransform);
        }
    }
}
} // namespace

void ImposterRenderTexture::SetDrawHook(DrawHook hook)
{
    s_DrawHook = hook;
}

// Gives each prototype a slot as wide as its aspect ratio asks for. The database is kept by
// pointer and read again on each drawing, so it must outlive this object and hold at least as many
// prototypes as now.
ImposterRenderTexture::ImposterRenderTexture(const TreeDatabase& database)
    : m_Database(&database), m_LastAngleX(std::numeric_limits<float>::infinity()),
      m_LastAngleY(std::numeric_limits<float>::infinity())
{
    const std::vector<TreeDatabase::Prototype>& prototypes = database.GetPrototypes();
    auto share = [this](const TreeDatabase::Prototype& p)
    {
        // A NaN would spread through the sum to every slot, so it counts as a square tree. The cap
        // at 1 also takes care of an infinite ratio.
        const float aspect = std::isnan(p.treeAspectRatio) ? 1.0f : std::min(p.treeAspectRatio, 1.0f);
        return float(m_AtlasHeight) * aspect;
    };
    float sum = 0.0f;
    for (const TreeDatabase::Prototype& p : prototypes)
        sum += share(p) + 1.0f;
    // Picks the power of two nearest to the sum, the larger on a tie. Shares of 100 and 200 sum to
    // 302 with the extra units; 256 is 46 away and 512 is 210 away, so 256 wins. Without
    // prototypes the width is 1.
    const uint32_t g = uint32_t(sum + 0.5f);
    uint32_t upper = 1;
    while (upper < g)
        upper <<= 1;
    const uint32_t lower = upper >> 1;
    uint32_t width = lower != 0 && g - lower < upper - g ? lower : upper;
    m_AtlasWidth = int(std::min<uint32_t>(width, uint32_t(m_MaxAtlasWidth)));
    const float texel = 1.0f / float(m_AtlasWidth);
    float t = 0.0f;
    m_ImposterRects.reserve(prototypes.size());
    for (const TreeDatabase::Prototype& p : prototypes)
    {
        const float part = share(p) / sum;
        // One texel is left free on both sides of a slot so that filtering does not pick up the
        // neighbouring tree. In a 256 wide atlas, a share of 100 out of 302 starts at 0.0039 and
        // is about 0.323 wide.
        m_ImposterRects.push_back(Rectf(t + texel, 0.0f, part - 2.0f * texel, 1.0f));
        t += part;
    }
    m_PlainTexture = CreateImposterRT(m_AtlasWidth, m_AtlasHeight, false);
    m_MipmappedTexture = CreateImposterRT(m_AtlasWidth, m_AtlasHeight, true);
    m_ImposterCameraObject = CreateGameObject("Imposter Camera", "Transform", "Camera", nullptr);
    m_ImposterCameraObject->SetHideFlags(Object::kHideAndDontSave);
    m_ImposterCamera = m_ImposterCameraObject->QueryComponent<Camera>();
    m_ImposterCamera->SetTargetTexture(GetCurrentTexture());
    m_ImposterCamera->SetClearFlags(2);
    m_ImposterCamera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    m_ImposterCamera->SetOrthographic(true);
    // An empty mask and the disabled state keep the camera from drawing scene objects or rendering
    // by itself; the trees are drawn explicitly from Render.
    m_ImposterCamera->SetCullingMask(0);
    m_ImposterCamera->SetHDR(false);
    m_ImposterCamera->SetEnabled(false);
}

ImposterRenderTexture::~ImposterRenderTexture()
{
    // The camera targets one of the textures, so it goes first.
    if (m_ImposterCameraObject != nullptr)
        DestroyObjectHighLevel(m_ImposterCameraObject);
    DestroySingleObject(m_PlainTexture);
    DestroySingleObject(m_MipmappedTexture);
}

// Size, formats and mipmaps are set before Create, which makes the surfaces from them.
RenderTexture* ImposterRenderTexture::CreateImposterRT(int width, int height, bool mipmaps)
{
    RenderTexture* texture = Object::Produce<RenderTexture>();
    texture->Reset();
    texture->SetHideFlags(Object::kHideAndDontSave);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(RenderTextureFormat(0));
    texture->SetDepthFormat(DepthBufferFormat(1));
    texture->SetMipMap(mipmaps);
    texture->SetSRGBReadWrite(false);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->Create();
    texture->SetMipMapBias(-1.0f);
    return texture;
}

// Returns true when the atlas texture in use has been swapped, not when it was merely redrawn, so
// a caller holding the texture knows to fetch it again.
bool ImposterRenderTexture::UpdateImposters(float angleX, float angleY)
{
    // Sixteen steady updates bring the count here, and the next call swaps, drawing with its own
    // angles even if the view has just moved.
    if (m_SteadyFrames >= 16 && !m_UseMipmappedTexture)
    {
        m_UseMipmappedTexture = true;
        m_ImposterCamera->SetTargetTexture(m_MipmappedTexture);
        Render(angleX, angleY);
        return true;
    }
    bool changed = false;
    // A texture without surfaces (lost, or never made) is drawn again whatever the rotation.
    if (GetCurrentTexture()->IsCreated())
    {
        // The rotation of the last drawing, not of the last update, is the reference.
        const bool finite = std::isfinite(m_LastAngleX) && std::isfinite(m_LastAngleY);
        // This is 0.1 degree in radians. A slow turn of 0.03 degrees per update still triggers a
        // drawing on the fourth update, at 0.12. The infinite starting angles fail the finite
        // test, which forces the first drawing.
        const float limit = 0.0017453292f;
        if (finite && std::fabs(Wrapped(angleX - m_LastAngleX)) < limit &&
            std::fabs(Wrapped(angleY - m_LastAngleY)) < limit)
        {
            m_SteadyFrames++;
            return false;
        }
        m_SteadyFrames = 0;
        if (m_UseMipmappedTexture)
        {
            // The flag and the camera's target must change together, because GetCurrentTexture is
            // used for later drawing as well.
            m_UseMipmappedTexture = false;
            m_ImposterCamera->SetTargetTexture(m_PlainTexture);
            changed = true;
        }
    }
    Render(angleX, angleY);
    return changed;
}

void ImposterRenderTexture::Render(float angleX, float angleY)
{
    // The first camera's culling may come before anything began the frame.
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_LastAngleX = angleX;
    m_LastAngleY = angleY;
    Transform* transform = m_ImposterCameraObject->QueryComponent<Transform>();
    // Converts radians to degrees.
    transform->SetLocalEulerAngles(Vector3f(angleX * 57.295776f, angleY * 57.295776f, 0.0f), math::kOrderZXY);
    m_ImposterCameraToWorld = m_ImposterCamera->GetCameraToWorldMatrix();
    m_ImposterCamera->SetClearFlags(2);
    // The full rectangle makes the clear below cover the whole atlas; UpdateImposter then narrows
    // it to one slot.
    m_ImposterCamera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // With a draw hook installed the manager stays null, which skips both the camera switch here
    // and its restoration at the end.
    RenderManager* manager = s_DrawHook == nullptr ? GetRenderManagerPtr() : nullptr;
    Camera* previous = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    CameraStackRenderingState* previousState = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    if (manager != nullptr)
    {
        manager->SetCurrentCameraAndStackState(m_ImposterCamera, nullptr);
        m_ImposterCamera->SetCurrentTargetTexture(GetCurrentTexture());
        m_ImposterCamera->SetupRender(Camera::kRenderFlagSetRenderTarget);
        m_ImposterCamera->ClearNoSkybox(false);
    }
    // The pictures are lit by the scene's ambient, whichever camera set it up last.
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
    for (size_t i = 0; i < m_ImposterRects.size(); i++)
        UpdateImposter(m_ImposterRects[i], int(i));
    if (manager != nullptr)
    {
        // Drawing changed the render target and camera state, so the interrupted camera is made
        // current again and sets itself up anew.
        manager->SetCurrentCameraAndStackState(previous, previousState);
        if (previous != nullptr)
            previous->SetupRender(Camera::kRenderFlagSetRenderTarget);
    }
}

void ImposterRenderTexture::UpdateImposter(const Rectf& rect, int index)
{
    const TreeDatabase::Prototype& p = m_Database->GetPrototypes()[size_t(index)];
    // LOD-group and undrawable prototypes have no imposter materials; their slots keep the cleared
    // background.
    if (p.imposterMaterials.empty() || static_cast<Mesh*>(p.mesh) == nullptr)
        return;
    // Centred on the tree's bounds and backed off along the view far enough for any turn.
    Transform* transform = m_ImposterCameraObject->QueryComponent<Transform>();
    // This is the middle of the bounds: visible height 9 and height 10 give 4.
    const Vector3f centre(0.0f, p.treeVisibleHeight - p.treeHeight / 2.0f, 0.0f);
    // With height 10 and width 4.75 the camera stands 29.5 units back. The view is orthographic,
    // so the distance does not change the picture's size.
    const Vector3f back =
        RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 0.0f, -2.0f * (p.treeHeight + p.treeWidth)));
    transform->SetPosition(centre + back);
    m_ImposterCamera->SetClearFlags(4);
    m_ImposterCamera->SetNormalizedViewportRect(rect);
    // The view spans the larger dimension. Height 10 and width 4.75 give half-height 5 and
    // half-width 2.375; a tree 12 wide and 10 high gets a square view 12 across.
    m_ImposterCamera->SetAspect(std::min(p.treeAspectRatio, 1.0f));
    m_ImposterCamera->SetOrthographicSize(std::max(p.treeHeight, p.treeWidth) / 2.0f);
    if (s_DrawHook != nullptr)
    {
        s_DrawHook(*this, index);
        return;
    }
    m_ImposterCamera->SetCurrentTargetTexture(GetCurrentTexture());
    m_ImposterCamera->SetupRender(Camera::kRenderFlagSetRenderTarget);
    DrawPrototype(p);
}

void ImposterRenderTexture::GetBillboardParams(float& a, float& b) const
{
    float deg = m_LastAngleX * 0.5f / kPi * 360.0f;
    // Brings downward-wrapped angles to negative ones, such as 350 degrees to -10.
    if (deg > 90.0f)
        deg -= 360.0f;
    // Grows from 0 for a level view to 1 at 90 degrees.
    a = 1.0f - std::cos(deg / 360.0f * 2.0f * kPi);
    float t = 0.0f;
    if (std::fabs(deg) >= 40.0f)
    {
        // A smooth step from 40 to 90 degrees of pitch either way: 65 degrees gives 0.5. The
        // result is held at 0.1 or more, so 45 degrees, which gives 0.028, still yields 0.1.
        const float u = std::clamp((std::fabs(deg) - 40.0f) / 50.0f, 0.0f, 1.0f);
        t = 3.0f * u * u - 2.0f * u * u * u;
    }
    b = t > 0.1f ? t : 0.1f;
}
