/*
 * Implements the sprite asset: its life cycle, its link to a sprite atlas, and the geometry
 * computed from its rectangles. After loading, a sprite takes a runtime index from the shared
 * generator and, when an atlas has an entry for it, replaces its render data with that entry. The
 * UV and bounds functions compute from the current render data and rectangle on each call. Users
 * linked in m_UserList are told when an atlas is bound and when the sprite is destroyed.
 */
#include "Runtime/2D/Common/Sprite.h"

#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Graphics/Texture/SpriteReloadCallback.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/UniqueIDGenerator.h"

#include <algorithm>
#include <cmath>

namespace sprite_detail
{
UniqueIDGenerator* s_SpriteIDGenerator = nullptr;

void InitializeSpriteIDGenerator(void*)
{
    s_SpriteIDGenerator = ORRERY_NEW(UniqueIDGenerator, kMemResource)(kMemUtility);
    SetReloadSpritesCallback(&Sprite::ReloadAllSprites);
}

void CleanupSpriteIDGenerator(void*)
{
    // The callback is removed first, then the generator. The null pointer makes sprites that awake
    // or are cleaned up later skip their index handling.
    SetReloadSpritesCallback(nullptr);
    ORRERY_DELETE(s_SpriteIDGenerator, kMemResource);
    s_SpriteIDGenerator = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SpriteIDGeneratorRegistration(InitializeSpriteIDGenerator,
                                                                    CleanupSpriteIDGenerator);

// The transfer flags of a pass that reads a fresh copy for the sprite's users.
constexpr uint32_t kSetChangedReadFlags = 0x4000;
} // namespace sprite_detail

using namespace sprite_detail;

UniqueIDGenerator* Sprite::GetSpriteIDGenerator()
{
    return s_SpriteIDGenerator;
}

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_AtlasTags(label) {}

Sprite::~Sprite() = default;

void Sprite::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // Sprites instantiated or created from code do not ask the manager for an atlas; they use only
    // one that is already set.
    LoadAtlasRenderData((int(mode) & kInstantiateOrCreateFromCodeAwakeFromLoad) == 0);
    // 0 means no index yet, so waking a second time keeps the first index.
    if (m_RuntimeIndex == 0 && s_SpriteIDGenerator != nullptr)
        m_RuntimeIndex = s_SpriteIDGenerator->CreatePureIndex();
}

void Sprite::MainThreadCleanup()
{
    for (ListElement* e = m_UserList.begin().get_element(); e != m_UserList.end().get_element();)
    {
        // The next element is read before the call, because a user may unlink its node in
        // SpriteDestroyed.
        ListElement* next = e->GetNext();
        if (SpriteUser* user = static_cast<UserNode*>(e)->GetData())
            user->SpriteDestroyed();
        e = next;
    }
    m_UserList.clear();
    m_RD.MainThreadCleanup();
    if (m_RuntimeIndex != 0 && s_SpriteIDGenerator != nullptr)
        s_SpriteIDGenerator->DestroyPureIndex(m_RuntimeIndex);
    m_RuntimeIndex = 0;
    NamedObject::MainThreadCleanup();
}

// With request set, a sprite that has tags but no atlas first asks the manager for one. An atlas
// without an entry for this sprite leaves m_RD as it was.
void Sprite::LoadAtlasRenderData(bool request)
{
    if (request && static_cast<SpriteAtlas*>(m_SpriteAtlas) == nullptr && !m_AtlasTags.empty())
        if (SpriteAtlas* atlas = GetSpriteAtlasManager().GetAtlas(this))
            m_SpriteAtlas = atlas;
    SpriteAtlas* atlas = m_SpriteAtlas;
    if (atlas == nullptr)
        return;
    if (const SpriteAtlasData* entry = atlas->GetRuntimeRenderData(*this))
        m_RD.ApplyAtlasData(*entry);
}

void Sprite::BindAtlas(SpriteAtlas* atlas)
{
    m_SpriteAtlas = atlas;
    LoadAtlasRenderData(true);
    // Users are told only after the render data is updated. The next element is read after the
    // call, so a user must stay linked during SpriteChanged.
    for (ListElement* e = m_UserList.begin().get_element(); e != m_UserList.end().get_element(); e = e->GetNext())
        if (SpriteUser* user = static_cast<UserNode*>(e)->GetData())
            user->SpriteChanged();
}

// The trimmed margins in the order left, bottom, right, top. A 100 by 50 sprite with an 80 by 40
// texture rectangle at offset (5, 4) gives (5, 4, 15, 6).
Vector4f Sprite::GetPadding(SpriteRenderDataMode) const
{
    const Rectf& tr = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + tr.width), m_Rect.height - (o.y + tr.height));
}

// The size of one stored texel in texture coordinates; false without a texture.
bool Sprite::GetTexelScale(float& sx, float& sy) const
{
    Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return false;
    const Vector2f ts = texture->GetNpotTexelSize();
    // Rectangles are in pixels before downscaling. With a multiplier of 0.5 and a texel size of
    // 1/256, x = 128 maps to 0.25.
    sx = m_RD.downscaleMultiplier * ts.x;
    sy = m_RD.downscaleMultiplier * ts.y;
    return true;
}

Vector4f Sprite::GetOuterUVs(SpriteRenderDataMode) const
{
    float sx = 0.0f, sy = 0.0f;
    if (!GetTexelScale(sx, sy))
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Rectf& tr = m_RD.textureRect;
    return Vector4f(sx * tr.x, sy * tr.y, sx * (tr.x + tr.width), sy * (tr.y + tr.height));
}

// Borders are measured from the full sprite rectangle, but the texture rectangle has lost its
// padding, so the padding is taken off each border. With tr.x 64, a left border of 10 and a left
// padding of 4, the inner edge lies at pixel 70.
Vector4f Sprite::GetInnerUVs(SpriteRenderDataMode mode) const
{
    float sx = 0.0f, sy = 0.0f;
    if (!GetTexelScale(sx, sy))
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const Rectf& tr = m_RD.textureRect;
    const Vector4f padding = GetPadding(mode);
    const Vector4f& b = m_Border;
    return Vector4f(sx * (tr.x + b.x - padding.x), sy * (tr.y + b.y - padding.y),
                    sx * (tr.x + tr.width - (b.z - padding.z)), sy * (tr.y + tr.height - (b.w - padding.w)));
}

// A flip mirrors the box around zero, after the offset is applied. Width 200 at 100 pixels per
// unit with m_Offset.x 50 spans -1.5 to 0.5, and flipped -0.5 to 1.5. m_PixelsToUnits must not be
// 0.
AABB Sprite::GetBounds(const Vector2f& offset, bool flipX, bool flipY) const
{
    const float ppu = m_PixelsToUnits;
    const float w = m_Rect.width / ppu, h = m_Rect.height / ppu;
    const float ox = m_Offset.x / ppu, oy = m_Offset.y / ppu;
    float xMin = -w / 2 - ox + offset.x, xMax = w / 2 - ox + offset.x;
    float yMin = -h / 2 - oy + offset.y, yMax = h / 2 - oy + offset.y;
    if (flipX)
    {
        const float oldMin = xMin;
        xMin = -xMax;
        xMax = -oldMin;
    }
    if (flipY)
    {
        const float oldMin = yMin;
        yMin = -yMax;
        yMax = -oldMin;
    }
    // Center and half sizes; the depth is a fixed 0.1 so that the flat sprite still has a volume.
    return AABB(Vector3f((xMin + xMax) / 2, (yMin + yMax) / 2, 0.0f),
                Vector3f(std::fabs(xMax - xMin) / 2, std::fabs(yMax - yMin) / 2, 0.1f));
}

void Sprite::ReloadAllSprites()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Sprite>(), sprites, true);
    for (Object* sprite : sprites)
        static_cast<Sprite*>(sprite)->Reload();
}

// The order of the fields and the Align calls fix the serialized layout, so moving one changes how
// existing data is read.
template <class TransferFunction> void Sprite::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    transfer.Transfer(m_RenderDataKey, "m_RenderDataKey");
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Transfer(m_SpriteAtlas, "m_SpriteAtlas");
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    transfer.Transfer(m_PhysicsShape, "m_PhysicsShape");
    // The flags are compared as a whole, so a read that carries further flags does not mark the
    // render data as changed.
    if (transfer.IsReading() && transfer.GetFlags() == kSetChangedReadFlags)
        m_RD.SetChanged();
}

IMPLEMENT_REGISTER_CLASS(Sprite)
IMPLEMENT_OBJECT_SERIALIZE(Sprite)
