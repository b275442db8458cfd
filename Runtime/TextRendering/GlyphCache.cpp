// The glyph cache of a dynamic font: glyph bitmaps packed into the font's
// single-channel texture, square by square, growing and rebuilding when a text
// does not fit. The texture keeps a CPU copy: glyphs are written into it and the
// image is uploaded once per caching call.
#include "Runtime/TextRendering/Font.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace TextRenderingPrivate
{
namespace glyph_cache_detail
{
// Upper limit for either side of the cache texture. ResetCachedTexture lowers it to the device's
// limit when that is smaller and positive.
constexpr int kMaxCacheSize = 4096;

// Returns 1 for zero or negative input and stops at 2^30, so the shift cannot overflow. For
// example, 104 gives 128.
int NextPowerOfTwoAtLeast(int value)
{
    int power = 1;
    while (power < value && power < (1 << 30))
        power <<= 1;
    return power;
}

// Null when the font has no texture or has one that is not a Texture2D, so callers must test the
// result.
Texture2D* CacheTexture(TextRendering::Font& font)
{
    Texture* texture = font.GetTexture();
    return texture && texture->Is<Texture2D>() ? static_cast<Texture2D*>(texture) : nullptr;
}

// Identifies one glyph to cache. The order matches CharacterInfoLess, and glyph uses the same
// numbering as CharacterInfo::index: the character less m_AsciiStartOffset.
struct GlyphKey
{
    int glyph;
    int size;
    unsigned style;
    float scale;
    bool operator<(const GlyphKey& other) const
    {
        if (glyph != other.glyph)
            return glyph < other.glyph;
        if (size != other.size)
            return size < other.size;
        if (style != other.style)
            return style > other.style;
        return scale < other.scale;
    }
};
} // namespace glyph_cache_detail

using namespace glyph_cache_detail;

// Starts an empty square whose only free corner is its origin. Clearing the set invalidates
// m_ScanPosition, so it must be set again here. The square's number, m_PackSquare, is left to the
// caller.
void FontImpl::ResetPackingData()
{
    m_FreePositions.clear();
    m_FreePositions.insert(PackPosition{0, 0});
    m_PackedRects.clear();
    m_ScanPosition = m_FreePositions.begin();
}

// Empties the cache at the size now in m_TexWidth and m_TexHeight. Every record is dropped, so a
// caller that still needs glyphs must add them again. A static font has nothing to reset and
// succeeds at once.
bool FontImpl::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    int maxSize = GetGraphicsCaps().m_MaxTextureSize;
    maxSize = maxSize > 0 ? std::min(maxSize, kMaxCacheSize) : kMaxCacheSize;
    // Reached when GrowTexture has gone past the limit. The sides are pulled back to it, and the
    // return comes before the existing records are cleared.
    if (m_TexWidth > maxSize || m_TexHeight > maxSize)
    {
        ErrorStringMsg("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a "
                       "single texture (max size %i). Try using less text or a smaller font size.",
                       m_Owner.GetName(), maxSize);
        m_TexWidth = maxSize;
        m_TexHeight = maxSize;
        return false;
    }
    m_CharacterRects.clear();
    m_Lookup.clear();
    Texture2D* texture = CacheTexture(m_Owner);
    if (texture == nullptr)
        return false;
    texture->SetIsReadable(true);
    // Storage is allocated anew only when the size, format or image data does not suit. Otherwise
    // the reset reuses it and just zeroes the pixels.
    if (texture->GetDataWidth() != m_TexWidth || texture->GetDataHeight() != m_TexHeight ||
        texture->GetDataFormat() != kTexFormatAlpha8 || texture->GetImageData() == nullptr)
    {
        if (!texture->InitTexture(m_TexWidth, m_TexHeight, kTexFormatAlpha8, 1))
            return false;
    }
    ImageReference image;
    if (texture->GetWriteImageReference(&image, 0, 0))
        for (int row = 0; row < image.GetHeight(); row++)
            std::memset(image.GetRowPtr(row), 0, size_t(image.GetWidth()));
    texture->UpdateImageData();
    ResetPackingData();
    m_PackSquare = 0;
    // A square is at least eight font sizes wide, rounded up to a power of two and capped by the
    // texture width. Font size 16 gives 128, so a 256 by 256 texture holds four squares. A side
    // that has already grown larger is kept.
    const int wanted = NextPowerOfTwoAtLeast(8 * std::max(m_Owner.GetFontSize(), 1));
    m_PackSide = std::min(m_TexWidth, std::max(m_PackSide, wanted));
    return true;
}

// Coordinates are relative to the current packing square. Rectangles that merely share an edge do
// not overlap. Refusing negative positions is also what ends the sliding loops in
// AddCharacterToTexture.
bool FontImpl::IsRectFree(int x, int y, int width, int height) const
{
    if (x < 0 || y < 0 || x + width > m_PackSide || y + height > m_PackSide)
        return false;
    for (const PackedRect& placed : m_PackedRects)
        if (x < placed.x + placed.width && placed.x < x + width && y < placed.y + placed.height &&
            placed.y < y + height)
            return false;
    return true;
}

// Records a glyph twice: m_CharacterRects keeps the order of adding, while m_Lookup stays sorted
// for binary search.
void FontImpl::AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, unsigned character,
                                     bool flipped, int size, unsigned style, float scale)
{
    CharacterInfo info;
    info.index = uint32_t(int(character) - m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.advance = advance;
    info.size = size == 0 ? m_Owner.GetFontSize() : size;
    info.style = style;
    info.scale = scale;
    info.lastUsedFrame = CurrentFrameCount();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    // An entry with an equal key is not inserted again, so m_Lookup holds no duplicates from here.
    CharacterInfo* at = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), info, CharacterInfoLess);
    if (at == m_Lookup.end() || CharacterInfoLess(info, *at))
        m_Lookup.insert(at, 1, info);
}

// Renders one glyph, finds room for it in the current or a later square, writes its pixels to the
// CPU copy and records it. False means the last square is full too, and the caller must enlarge or
// empty the cache. Uploading is left to CacheFontForText.
bool FontImpl::AddCharacterToTexture(unsigned character, int size, float scale, unsigned style)
{
    GlyphBitmap glyph;
    // The default style affects only the rendering. The record keeps the style that was asked for,
    // since lookups search by that.
    const bool rendered = GetCharacterBitmap(glyph, character, size, scale, style | m_DefaultStyle);
    if (!rendered || glyph.pixels == nullptr)
    {
        // Nothing to draw: an empty record, so the character is not looked up again.
        const float advance = rendered ? glyph.advance : 0.0f;
        glyph = GlyphBitmap();
        glyph.advance = advance;
    }

    // Wider than tall: stored rotated, so packing squares fill up evenly.
    int width = glyph.width, height = glyph.rows;
    bool flipped = false;
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    if (glyph.pixels && glyph.rows < glyph.width)
    {
        flipped = true;
        width = glyph.rows;
        height = glyph.width;
        stored.resize_initialized(size_t(width) * size_t(height));
        // Source rows become columns, with both directions reversed. For a bitmap 3 wide and 2
        // high, stored pixel (0, 0) comes from the last column of the last row, and stored pixel
        // (1, 2) from the first column of the first row.
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                stored[size_t(y) * width + x] =
                    glyph.pixels[size_t(glyph.rows - 1 - x) * size_t(glyph.pitch) + size_t(glyph.width - 1 - y)];
    }
    else if (glyph.pixels)
    {
        // Copied row by row because the source pitch can differ from the width, while stored is
        // tightly packed.
        stored.resize_initialized(size_t(width) * size_t(height));
        for (int y = 0; y < height; y++)
            std::memcpy(&stored[size_t(y) * width], glyph.pixels + size_t(y) * size_t(glyph.pitch), size_t(width));
    }

    const int padding = m_CharacterPadding;
    Rectf vert = glyph.vert;
    // Padding is in texture pixels but vert is in unscaled units, hence the division. The height
    // runs downwards as a negative number: with padding 1 and scale 2, y 10 and height -8 become
    // 10.5 and -9, half a unit more on each side.
    const float grow = float(padding) / scale;
    vert = Rectf(vert.x - grow, vert.y + grow, vert.width + 2.0f * grow, vert.height - 2.0f * grow);
    // Spacing is reserved in the packing only and stays outside the uv rectangle. An empty glyph
    // still takes a small place, 2 by 2 with padding 1 and no spacing.
    const int rectWidth = m_CharacterSpacing + width + 2 * padding;
    const int rectHeight = m_CharacterSpacing + height + 2 * padding;

    // Tells whether the coming pass covers every free corner. If it does and fails, a second pass
    // over the same square would be pointless.
    bool scanFromStart = m_ScanPosition == m_FreePositions.begin();
    for (;;)
    {
        for (auto corner = m_ScanPosition; corner != m_FreePositions.end(); ++corner)
        {
            int x = corner->x, y = corner->y;
            if (!IsRectFree(x, y, rectWidth, rectHeight))
                continue;
            // Slides the rectangle towards the origin, first in x and then in y, to close gaps
            // that the corner positions leave.
            while (IsRectFree(x - 1, y, rectWidth, rectHeight))
                x--;
            while (IsRectFree(x, y - 1, rectWidth, rectHeight))
                y--;
            m_PackedRects.push_back(PackedRect{x, y, rectWidth, rectHeight});
            // The successor is taken before the erase, which invalidates only the erased iterator.
            // The next glyph resumes there instead of retrying the corners just rejected.
            auto next = std::next(corner);
            m_FreePositions.erase(corner);
            m_ScanPosition = next;
            // The new corners beside and beyond the rectangle use its final, slid position. One on
            // the square's edge is left out because nothing could fit there.
            if (x + rectWidth < m_PackSide)
                m_FreePositions.insert(PackPosition{x + rectWidth, y});
            if (y + rectHeight < m_PackSide)
                m_FreePositions.insert(PackPosition{x, y + rectHeight});
            // Insertions may land before the scan position: the set stays valid, the scan
            // simply does not revisit them until it restarts.
            const int squareOrigin = m_PackSquare * m_PackSide;
            // Turns square coordinates into texture coordinates, with squares numbered row by row.
            // With side 128 and texture width 256, square 3 has origin 384, which adds 128 to x
            // and 128 to y.
            x += squareOrigin % m_TexWidth;
            y += m_PackSide * (squareOrigin / m_TexWidth);

            if (!stored.empty())
                if (Texture2D* texture = CacheTexture(m_Owner))
                {
                    ImageReference image;
                    if (texture->GetWriteImageReference(&image, 0, 0))
                        for (int row = 0; row < height; row++)
                        {
                            // The glyph's top row goes lowest: the uv rectangle's y is its bottom
                            // edge, and the layout gives a quad's top corners y + height.
                            const int target = y + padding + row;
                            // Checked against the real image rather than m_TexWidth and
                            // m_TexHeight, so a row that falls outside it is skipped instead of
                            // written out of bounds.
                            if (target < 0 || target >= image.GetHeight() || x + padding + width > image.GetWidth())
                                continue;
                            std::memcpy(image.GetRowPtr(target) + x + padding, &stored[size_t(row) * width],
                                        size_t(width));
                        }
                }
            // The rectangle starts at the far edge in y and has a negative height. A 10 by 14
            // glyph at the origin with padding 1 in a 256 by 256 texture gets y 16/256, width
            // 12/256 and height -16/256.
            const Rectf uv(float(x) / float(m_TexWidth), float(y + height + 2 * padding) / float(m_TexHeight),
                           float(width + 2 * padding) / float(m_TexWidth),
                           -float(height + 2 * padding) / float(m_TexHeight));
            AddCharacterInfoEntry(uv, vert, glyph.advance, character, flipped, size, style, scale);
            return true;
        }
        if (!scanFromStart)
        {
            // Corners before the scan position have not been tried for this glyph, so the square
            // gets one full pass before it is given up.
            m_ScanPosition = m_FreePositions.begin();
            scanFromStart = true;
            continue;
        }
        // A 256 by 512 texture with side 128 has eight squares, so square 7 is the last. A glyph
        // too large for any square also ends here.
        if (m_PackSquare + 1 >= (m_TexHeight / m_PackSide) * (m_TexWidth / m_PackSide))
            return false;
        m_PackSquare++;
        ResetPackingData();
    }
}

// Doubles the shorter side, or the height when they are equal: 256 by 256, then 256 by 512, then
// 512 by 512. Only the numbers change, so ResetCachedTexture must follow before anything is
// packed.
void FontImpl::GrowTexture(int largestGlyphSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    m_PackSide = std::min(m_TexWidth, std::max(m_PackSide, NextPowerOfTwoAtLeast(4 * largestGlyphSize)));
}

// Gathers the distinct glyphs the text needs, then adds those not yet cached. When one does not
// fit, the cache is emptied, usually enlarged, and filled again from the first key. False means
// the glyphs could not be cached; a static font returns true at once.
bool FontImpl::CacheFontForText(const UTF16* characters, int count, int size, float scale, unsigned style,
                                const TextFormatChanges* changes)
{
    if (!IsDynamic())
        return true;
    Texture2D* texture = CacheTexture(m_Owner);
    if ((texture == nullptr || texture->GetImageData() == nullptr) && !ResetCachedTexture())
        return false;

    // Keys gathered in a flat array, then sorted and made unique: the same order a set
    // would walk, without a node allocation per key.
    dynamic_array<GlyphKey> needed(kMemTempAlloc);
    auto addKey = [&](const GlyphKey& key) { needed.push_back(key); };
    {
        // ASCII units already added at seenSize and seenStyle: a text repeats few
        // letters, and inserting one again would change nothing.
        uint64_t seen[2] = {0, 0};
        // One bit per ASCII unit in two 64-bit words: 'A', 65, is bit 1 of the second word. Units
        // of 128 and above must not be passed in.
        auto firstAt = [&](unsigned unit)
        {
            const uint64_t bit = uint64_t(1) << (unit & 63);
            if (seen[unit >> 6] & bit)
                return false;
            seen[unit >> 6] |= bit;
            return true;
        };
        const int plainSize = std::min(size == 0 ? m_Owner.GetFontSize() : size, kMaxFontSize);
        if (changes == nullptr || changes->empty())
        {
            // One format throughout.
            for (int i = 0; i < count; i++)
            {
                const unsigned unit = characters[i];
                if (unit >= 128 || firstAt(unit))
                    addKey(GlyphKey{GetGlyphNo(unit), plainSize, style, scale});
            }
        }
        else
        {
            FormatStack stack(ColorRGBA32(255, 255, 255, 255), size, int(style));
            size_t next = 0;
            int seenSize = -1;
            unsigned seenStyle = 0;
            for (int i = 0; i < count; i++)
            {
                bool skipped = false;
                // Applies every change that starts at or before this unit. The changes must be
                // ordered by position, as next only moves forward.
                while (next < changes->size() && (*changes)[next].position <= i)
                {
                    const TextFormatChange& change = (*changes)[next++];
                    stack.PushFormat(change);
                    if (change.length > 0)
                    {
                        // Units covered by a change are not drawn. A change at position 3 with
                        // length 4 moves i to 6, and the loop's increment then continues at 7.
                        i = std::max(i, change.position + change.length - 1);
                        skipped = true;
                    }
                }
                if (skipped || i >= count)
                    continue;
                const TextFormat& format = stack.Top();
                int keySize = format.size == 0 ? m_Owner.GetFontSize() : format.size;
                keySize = std::min(keySize, kMaxFontSize);
                const unsigned unit = characters[i];
                if (unit < 128)
                {
                    // The same letter in another size or style is another glyph, so the bits start
                    // afresh.
                    if (keySize != seenSize || unsigned(format.style) != seenStyle)
                    {
                        seen[0] = seen[1] = 0;
                        seenSize = keySize;
                        seenStyle = unsigned(format.style);
                    }
                    if (!firstAt(unit))
                        continue;
                }
                addKey(GlyphKey{GetGlyphNo(unit), keySize, unsigned(format.style), scale});
            }
        }
    }
    int largest = 0;
    double squaredSum = 0.0;
    // Must run after keys are added: it restores the sorted, distinct list and recomputes the two
    // totals that the growth estimate uses.
    auto makeUnique = [&]()
    {
        std::sort(needed.begin(), needed.end());
        needed.resize_buffer(
            size_t(std::unique(needed.begin(), needed.end(),
                               [](const GlyphKey& a, const GlyphKey& b) { return !(a < b) && !(b < a); }) -
                   needed.begin()));
        largest = 0;
        squaredSum = 0.0; // exact: a sum of integer squares far below 2^53
        for (const GlyphKey& key : needed)
        {
            largest = std::max(largest, key.size);
            squaredSum += double(key.size) * double(key.size);
        }
    };
    makeUnique();

    bool rebuilt = false, added = false, failedBefore = false;
    for (size_t at = 0; at < needed.size();)
    {
        // Points into needed, so it must not be used after addKey, which may move the array.
        const GlyphKey* key = &needed[at];
        const unsigned character = unsigned(key->glyph + m_AsciiStartOffset) & 0xFFFF;
        if (character < 32 || HasCharacterInTexture(character, key->size, key->style, nullptr, key->scale))
        {
            ++at;
            continue;
        }
        if (AddCharacterToTexture(character, key->size, key->scale, key->style))
        {
            added = true;
            ++at;
            continue;
        }
        // The first failure estimates the final size in one go; later ones grow a single step.
        // Glyphs already used in this frame join the list, because the reset drops them while text
        // laid out earlier still needs them.
        if (!failedBefore)
        {
            failedBefore = true;
            const int frame = CurrentFrameCount();
            double cachedSquares = 0.0;
            for (const CharacterInfo& info : m_CharacterRects)
                cachedSquares += double(info.size) * double(info.size);
            // Lookups stamp the sorted copies, so only they know what this frame used.
            for (const CharacterInfo& info : m_Lookup)
                if (info.lastUsedFrame == frame)
                    addKey(GlyphKey{int(info.index), info.size, info.style, info.scale});
            makeUnique();
            // Squared glyph sizes held per texel, measured on the full texture. With 100 glyphs of
            // size 32 in 256 by 256 it is 102400 / 65536 = 1.5625. Needing 200 such glyphs then
            // gives 204800 / 1.5625 * 1.1, about 144179 texels, so the texture grows to 512 by
            // 512.
            const double density = cachedSquares == 0.0 ? 2.0 : cachedSquares / (double(m_TexWidth) * m_TexHeight);
            const int64_t area = int64_t(squaredSum / density * 1.1 + 0.5);
            while (int64_t(m_TexWidth) * m_TexHeight < area && m_TexWidth <= kMaxCacheSize &&
                   m_TexHeight <= kMaxCacheSize)
                GrowTexture(int(std::floor(float(largest) * scale + 0.5f)));
        }
        else
            GrowTexture(int(std::floor(float(largest) * scale + 0.5f)));
        if (!ResetCachedTexture())
            return false;
        rebuilt = true;
        // The reset removed every record, including glyphs added earlier in this loop, so all keys
        // are gone through again.
        at = 0;
    }
    if (added)
        if (Texture2D* cache = CacheTexture(m_Owner))
            cache->UpdateImageData();
    if (rebuilt)
    {
        // Cached uv rectangles are stale after a rebuild, so the meshes are applied again. If that
        // leads back here and rebuilds once more, the counter leaves the callback to the outermost
        // call.
        m_RebuildNesting++;
        ApplyToMeshes();
        m_RebuildNesting--;
        if (m_RebuildNesting == 0)
            InvokeFontTextureRebuiltCallback();
    }
    return true;
}

// Empties every dynamic font's cache; glyphs return when text is next cached. Results are ignored,
// so one font's failure does not stop the rest, and the meshes are applied once after all fonts
// are reset.
void FontImpl::LoadAllFonts()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<TextRendering::Font>(), fonts);
    for (Object* object : fonts)
        static_cast<TextRendering::Font*>(object)->GetImpl().ResetCachedTexture();
    ApplyToMeshes();
}
} // namespace TextRenderingPrivate
