/*
 * Stores replacement render data in an ordered map and looks it up by a sprite's render-data key.
 * CanBindTo and GetRuntimeRenderData share that one lookup, and Transfer reads or writes the map
 * together with the packed sprites, their names and the tag.
 */
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"

#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/TransferKinds.h"

// The first differing GUID word decides, and the identifier only breaks ties: {1,2,3,4} with 10
// comes before {1,2,3,4} with 11.
bool SpriteAtlas::KeyLess::operator()(const SpriteRenderDataKey& a, const SpriteRenderDataKey& b) const
{
    for (int i = 0; i < 4; ++i)
        if (a.first.data[i] != b.first.data[i])
            return a.first.data[i] < b.first.data[i];
    return a.second < b.second;
}

SpriteAtlas::SpriteAtlas(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PackedSprites(kMemDynamicArray), m_PackedSpriteNamesToIndex(kMemDynamicArray)
{
}

SpriteAtlas::~SpriteAtlas() = default;

// The pointer leads into the map, so it is valid only while the atlas and that entry exist.
const SpriteAtlasData* SpriteAtlas::GetRuntimeRenderData(const Sprite& sprite) const
{
    RenderDataMap::const_iterator it = m_RenderDataMap.find(sprite.GetRenderDataKey());
    return it != m_RenderDataMap.end() ? &it->second : nullptr;
}

bool SpriteAtlas::CanBindTo(const Sprite* sprite) const
{
    // A missing sprite has no key to hold.
    return sprite != nullptr && GetRuntimeRenderData(*sprite) != nullptr;
}

// The order of the calls is the layout of the stored record; moving one changes how existing data
// is read.
template <class TransferFunction> void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackedSprites, "m_PackedSprites");
    transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex");
    transfer.Align();
    transfer.Transfer(m_RenderDataMap, "m_RenderDataMap");
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsVariant, "m_IsVariant");
    transfer.Align();
}

IMPLEMENT_REGISTER_CLASS(SpriteAtlas)
IMPLEMENT_OBJECT_SERIALIZE(SpriteAtlas)
