/*
 * Wraps one process-wide GfxDoubleCache behind an atomic pointer. Each function loads that pointer
 * once and works on what it got, so before Initialize and after Cleanup updates and removals do
 * nothing and queries answer 0.
 */
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"

#include "Runtime/GfxDevice/utilities/GfxDoubleCache.h"
#include "Runtime/Logging/LogAssert.h"

#include <atomic>

namespace texture_id_map_detail
{
struct TextureIDHash
{
    size_t operator()(const TextureID& id) const
    {
        // Ids are sequential: spread them over the buckets.
        return static_cast<size_t>(id.m_ID * 2654435761u);
    }
};

typedef GfxDoubleCache<TextureID, intptr_t, TextureIDHash> TextureCache;

constexpr TextureID kEmptyKey(0xFEFEFEFEu);
constexpr TextureID kDeletedKey(0xFFFFFFFFu);

// Acquire/release: the map is made and dropped on the main thread while other
// threads may already look ids up.
std::atomic<TextureCache*> s_Textures{nullptr};
} // namespace texture_id_map_detail

using namespace texture_id_map_detail;

void TextureIdMap::Initialize()
{
    // A repeated call keeps the existing map and its entries.
    if (s_Textures.load(std::memory_order_acquire) != nullptr)
        return;
    s_Textures.store(new TextureCache(kEmptyKey, kDeletedKey), std::memory_order_release);
}

void TextureIdMap::Cleanup()
{
    // The exchange leaves null behind, so a second Cleanup deletes nothing. The map goes at once,
    // not at the end of the frame, so no other call may still be using it.
    delete s_Textures.exchange(nullptr, std::memory_order_acq_rel);
}

bool TextureIdMap::IsInitialized()
{
    return s_Textures.load(std::memory_order_acquire) != nullptr;
}

void TextureIdMap::UpdateTexture(TextureID texture, intptr_t nativeTexture)
{
    TextureCache* cache = s_Textures.load(std::memory_order_acquire);
    if (cache == nullptr)
        return;
    // Set refuses only the two marker keys; a known id simply has its handle replaced.
    if (!cache->Set(texture, nativeTexture))
        ErrorStringMsg("TextureIdMap: texture id 0x%X cannot be registered", texture.m_ID);
}

void TextureIdMap::RemoveTexture(TextureID texture)
{
    if (TextureCache* cache = s_Textures.load(std::memory_order_acquire))
        cache->Erase(texture);
}

intptr_t TextureIdMap::QueryNativeTexture(TextureID texture)
{
    const TextureCache* cache = s_Textures.load(std::memory_order_acquire);
    // A handle stored as 0 cannot be told from an unknown id.
    return cache != nullptr ? cache->Find(texture, 0) : 0;
}
