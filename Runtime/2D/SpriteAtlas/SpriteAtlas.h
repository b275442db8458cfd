#pragma once
// A sprite atlas asset: for every packed sprite, the replacement render data
// (atlas texture, rectangle in it, offsets, settings), keyed by the sprite's
// render-data key, and one tag that sprites name in their atlas tags.
//
//   SpriteAtlas* atlas = ...;                        // loaded, or made by the data builder
//   atlas->AddRenderData(sprite->GetRenderDataKey(), entry);
//   if (atlas->CanBindTo(sprite)) sprite->BindAtlas(atlas);
//
// Main thread.
#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <map>

class SpriteAtlas : public NamedObject
{
    DECLARE_RUNTIME_CLASS(SpriteAtlas, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Ordered by GUID words, then identifier: the stored map keeps its order.
    struct KeyLess
    {
        bool operator()(const SpriteRenderDataKey& a, const SpriteRenderDataKey& b) const;
    };
    typedef std::map<SpriteRenderDataKey, SpriteAtlasData, KeyLess> RenderDataMap;

    SpriteAtlas(MemLabelId label, ObjectCreationMode mode);
    ~SpriteAtlas() override;
    void AwakeFromLoad(AwakeFromLoadMode) override {}
    void CheckConsistency() override {}
    void Reset() override {}

    // The sprite's entry, or null when the atlas does not hold its key.
    const SpriteAtlasData* GetRuntimeRenderData(const Sprite& sprite) const;
    bool CanBindTo(const Sprite* sprite) const;
    // The first entry of a key stays.
    void AddRenderData(const SpriteRenderDataKey& key, const SpriteAtlasData& data)
    {
        m_RenderDataMap.insert({key, data});
    }

    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const char* tag) { m_Tag = tag; }
    dynamic_array<PPtr<Sprite>>& GetPackedSprites() { return m_PackedSprites; }

private:
    RenderDataMap m_RenderDataMap;
    dynamic_array<PPtr<Sprite>> m_PackedSprites;
    dynamic_array<core::string> m_PackedSpriteNamesToIndex;
    core::string m_Tag;
    bool m_IsVariant = false;
};
