#pragma once
// A 2D image asset: a rectangle of a texture with a pivot, a nine-slice border,
// a pixels-per-unit scale and its small mesh (SpriteRenderData), plus the tags
// of the atlases that may hold it. A sprite with tags binds late to a
// registered SpriteAtlas of one of them, which replaces the render data's
// texture and rectangle (never its mesh).
//
//   Sprite* s = Object::Produce<Sprite>();
//   s->SetRect(Rectf(0, 0, 200, 100));                 // pixels
//   AABB box = s->GetBounds(Vector2f(0, 0), false, false);   // centre (0,0,0), extent (1, 0.5, 0.1)
//   Vector4f uv = s->GetOuterUVs(kSpriteRenderDataDefault);
//   s->AwakeFromLoad(kDidLoadFromDisk);                // asks the atlas manager when tagged
//
// Main thread.
#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/OrreryGUID.h"

#include <cstdint>
#include <utility>
#include <vector>

class SpriteAtlas;
class UniqueIDGenerator;

// Callers pass 0 or 1; no operation tells them apart.
enum SpriteRenderDataMode : int32_t
{
    kSpriteRenderDataDefault = 0,
    kSpriteRenderDataAlternate = 1
};

// The key of a sprite's entry in an atlas: asset GUID and local identifier.
typedef std::pair<OrreryGUID, int64_t> SpriteRenderDataKey;

// An object told when a sprite it uses changes or goes away.
class SpriteUser
{
public:
    virtual void SpriteDestroyed() = 0;
    virtual void SpriteChanged() = 0;

protected:
    ~SpriteUser() = default;
};

class Sprite : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Sprite, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // Binds to the atlas when requested and found; copies the atlas's entry for this sprite.
    void LoadAtlasRenderData(bool request);
    void BindAtlas(SpriteAtlas* atlas);

    const SpriteRenderData& GetRenderData(SpriteRenderDataMode) const { return m_RD; }
    SpriteRenderData& GetWritableRenderData() { return m_RD; }
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    Vector4f GetPadding(SpriteRenderDataMode mode) const;
    Vector4f GetOuterUVs(SpriteRenderDataMode mode) const;
    Vector4f GetInnerUVs(SpriteRenderDataMode mode) const;
    AABB GetBounds(const Vector2f& offset, bool flipX, bool flipY) const;

    void Reload() { m_RD.SetChanged(); }
    static void ReloadAllSprites();

    // A user node is linked by its owner; the sprite unlinks every node at clean-up.
    typedef ListNode<SpriteUser> UserNode;
    void AddUser(UserNode& node) { m_UserList.push_back(node); }

    const Rectf& GetRect() const { return m_Rect; }
    void SetRect(const Rectf& rect) { m_Rect = rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset) { m_Offset = offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    void SetBorder(const Vector4f& border) { m_Border = border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetPivot(const Vector2f& pivot) { m_Pivot = pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    void SetPixelsToUnits(float pixelsToUnits) { m_PixelsToUnits = pixelsToUnits; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    void SetAtlasTags(const dynamic_array<core::string>& tags) { m_AtlasTags = tags; }
    PPtr<SpriteAtlas> GetSpriteAtlas() const { return m_SpriteAtlas; }
    uint32_t GetRuntimeIndex() const { return m_RuntimeIndex; }

    // The generator of runtime indices; null outside start-up and shut-down.
    static UniqueIDGenerator* GetSpriteIDGenerator();

private:
    bool GetTexelScale(float& sx, float& sy) const;

    Rectf m_Rect{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f m_Offset{0.0f, 0.0f};
    Vector4f m_Border{0.0f, 0.0f, 0.0f, 0.0f};
    Vector2f m_Pivot{0.0f, 0.0f};
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    List<UserNode> m_UserList;
    SpriteRenderDataKey m_RenderDataKey{OrreryGUID(), 0};
    dynamic_array<core::string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    std::vector<std::vector<Vector2f>> m_PhysicsShape;
    uint32_t m_RuntimeIndex = 0;
};
