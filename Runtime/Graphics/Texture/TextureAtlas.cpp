/*
 * Packs many textures into one atlas and reports where each landed as fractions of the atlas size.
 * Rectangles are placed by a binary tree of nodes: Insert splits free space until a leaf fits the
 * image. PackTextureAtlas picks image sizes and a format, retries with other orders, larger
 * atlases and finally smaller images, then copies the pixels either as compressed blocks or
 * through image blits. PackTextureAtlasSimple removes nulls and duplicates before calling it, and
 * UploadTextureAtlas finishes the mips and sends the result to the device. The nodes found during
 * placement are read again while copying, so the tree has to live until then.
 */
#include "Runtime/Graphics/Texture/TextureAtlas.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace texture_atlas
{
// Returns the leaf that now holds the image, or null if it fits nowhere below this node. A split
// node only passes the request on, first child first, and a taken leaf refuses. With allowScale, w
// and h may come back smaller.
Node* Node::Insert(float& w, float& h, float padX, float padY, bool align4, bool allowScale)
{
    if (child[0] != nullptr)
    {
        if (Node* placed = child[0]->Insert(w, h, padX, padY, align4, allowScale))
            return placed;
        return child[1]->Insert(w, h, padX, padY, align4, allowScale);
    }
    if (taken)
        return nullptr;
    if (allowScale)
    {
        // Only a node that spans the atlas from edge to edge on an axis may shrink the image on
        // that axis, since no wider place exists. The smaller factor applies to both sides to keep
        // the proportions: a 200x80 image in a node 100 wide becomes 100x40.
        const float fx = (edges & (kLeft | kRight)) == (kLeft | kRight) && w > width ? width / w : 1.0f;
        const float fy = (edges & (kTop | kBottom)) == (kTop | kBottom) && h > height ? height / h : 1.0f;
        const float factor = std::min(fx, fy);
        w *= factor;
        h *= factor;
    }
    // Padding against the atlas's right or bottom edge is dropped when that makes it fit.
    if (!(w <= width - padX + 0.5f))
    {
        // In a node 64 wide on the right edge, an image of 62 with padding 4 misses the limit of
        // 60.5, but 62 fits in 64, so the padding becomes 2.
        if ((edges & kRight) != 0 && w <= width)
            padX = width - w;
        else
            return nullptr;
    }
    if (!(h <= height - padY + 0.5f))
    {
        if ((edges & kBottom) != 0 && h <= height)
            padY = height - h;
        else
            return nullptr;
    }
    const float rw = width - w;
    const float rh = height - h;
    // A remainder of at most twice the padding on both axes is not worth splitting, nor is one
    // under a 4-texel block when aligning. The leaf then takes the whole node, so it can be larger
    // than the image plus its padding.
    if ((rw <= std::max(2.0f * padX, 0.00001f) && rh <= std::max(2.0f * padY, 0.00001f)) ||
        (align4 && rw < 4.0f && rh < 4.0f))
    {
        taken = true;
        return this;
    }
    // Cuts are rounded up to a multiple of 4, for instance 66 to 68, so that nodes start on
    // compressed block boundaries.
    const auto aligned = [align4](float cut) { return align4 ? float((int(cut) + 3) / 4 * 4) : cut; };
    child[0].reset(new Node());
    child[1].reset(new Node());
    Node& first = *child[0];
    Node& second = *child[1];
    // The cut goes across the axis with more space left. A 100x50 image with padding 2 in a
    // 256x256 node leaves 156 and 206, so the first child is 256x52 and the second 256x204. The
    // recursion then cuts the first at x 102, and that leaf is taken.
    if (rw > rh)
    {
        const float c = aligned(padX + w);
        first.x = x, first.y = y, first.width = c, first.height = height;
        second.x = x + c, second.y = y, second.width = width - c, second.height = height;
        // A child keeps only the atlas edges it still touches, because the padding and scaling
        // rules above depend on them.
        first.edges = (edges & (kTop | kBottom)) | (edges & kLeft);
        second.edges = (edges & (kTop | kBottom)) | (edges & kRight);
    }
    else
    {
        const float c = aligned(padY + h);
        first.x = x, first.y = y, first.width = width, first.height = c;
        second.x = x, second.y = y + c, second.width = width, second.height = height - c;
        first.edges = (edges & (kLeft | kRight)) | (edges & kTop);
        second.edges = (edges & (kLeft | kRight)) | (edges & kBottom);
    }
    return first.Insert(w, h, padX, padY, align4, allowScale);
}

bool IndexSorter::operator()(int a, int b) const
{
    const std::pair<int, int>& sa = sizes[a];
    const std::pair<int, int>& sb = sizes[b];
    // Larger images sort first, by area, by width or by height, with the other side breaking ties
    // in the last two modes. Equal sizes compare false both ways, as std::sort requires.
    switch (mode)
    {
    case 0:
        return sa.first * sa.second > sb.first * sb.second;
    case 1:
        return sa.first != sb.first ? sa.first > sb.first : sa.second > sb.second;
    default:
        return sa.second != sb.second ? sa.second > sb.second : sa.first > sb.first;
    }
}
} // namespace texture_atlas

namespace
{
using texture_atlas::IndexSorter;
using texture_atlas::Node;

int AtlasPowerOfTwo(int value)
{
    // Rounds up: 100 gives 128, 128 stays, and values of 1 or less give 1. The cap at 2^30 keeps
    // the shift from overflowing.
    int p = 1;
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}

TextureFormat AtlasSourceFormat(const Texture2D& texture)
{
    // The format of the loaded pixels wins over the texture's own, as the copy works on those
    // pixels.
    const SharedTextureData* data = texture.GetTextureData();
    TextureFormat format = data != nullptr ? data->m_Format : texture.GetTextureFormat();
    return int(format) == -1 ? kTexFormatARGB32 : format;
}

bool AtlasFormatSupported(TextureFormat format)
{
    return GetGraphicsCaps().m_SupportsTextureFormat[format];
}

} // namespace

// Entries of textures must not be null. outRects is filled before the atlas is initialised, so it
// may hold values even when the result is false.
bool PackTextureAtlas(Texture2D* atlas, int maxAtlasSize, int textureCount, Texture2D* const* textures, Rectf* outRects,
                      int padding, Texture2D::EInitFlags flags)
{
    const int maxSize = AtlasPowerOfTwo(std::max(maxAtlasSize, 8));
    std::vector<std::pair<int, int>> sizes(static_cast<size_t>(textureCount));
    // 1 means that all sources are DXT1, 2 that DXT5 occurs among them, and 0 that the atlas is
    // uncompressed. Once 0, it stays 0.
    int compressedMode = 1;
    bool all4444 = true;
    bool anyMips = false;
    for (int i = 0; i < textureCount; ++i)
    {
        const Texture2D& texture = *textures[i];
        int w = texture.GetDataWidth(), h = texture.GetDataHeight();
        bool reduced = false;
        // Halves a side until it fits: 3000 with a limit of 1024 becomes 1500, then 750. The flag
        // rules out the compressed path, which copies blocks without scaling.
        const auto reduce = [maxSize, &reduced](int& value)
        {
            while (value > maxSize && value > 4)
            {
                const bool small = value <= 9;
                value /= 2;
                reduced = true;
                if (small || value <= maxSize)
                    break;
            }
        };
        reduce(w);
        reduce(h);
        sizes[size_t(i)] = {w, h};
        const TextureFormat format = AtlasSourceFormat(texture);
        const bool mips = texture.HasMipMap();
        if (format == kTexFormatDXT5 && compressedMode == 1)
            compressedMode = 2;
        if ((format != kTexFormatDXT1 && format != kTexFormatDXT5) || reduced ||
            (i > 0 && mips != textures[0]->HasMipMap()))
            compressedMode = 0;
        all4444 = all4444 && (format == TextureFormat(2) || format == TextureFormat(13));
        anyMips = anyMips || mips;
    }

    uint32_t area = 0;
    int maxW = 0, maxH = 0;
    for (const auto& size : sizes)
    {
        area += uint32_t(size.first) * uint32_t(size.second);
        maxW = std::max(maxW, size.first);
        maxH = std::max(maxH, size.second);
    }
    // The first guess is a near-square atlas that holds the area and the largest sides. Four
    // 100x100 images have an area of 40000 and a root of 200, so the width is 256; 40000 / 256 is
    // 156, so the height is 256 too. Both sides and maxSize are powers of two, so doubling below
    // lands exactly on maxSize.
    int atlasW = std::min(maxSize, AtlasPowerOfTwo(std::max(maxW, int(std::sqrt(double(area))))));
    int atlasH = std::min(maxSize, AtlasPowerOfTwo(std::max(maxH, int(area / uint32_t(atlasW)))));

    Node root;
    std::vector<int> order(static_cast<size_t>(textureCount));
    std::vector<Node*> placed(static_cast<size_t>(textureCount));
    int shrinkRounds = 0;
    for (;;)
    {
        bool packed = false;
        for (int mode = 0; mode < 3 && !packed; ++mode)
        {
            // Each attempt starts from an empty tree. The pointers in placed lead into it, and a
            // successful pass replaces every one of them.
            root.Reset();
            root.x = root.y = 0;
            root.width = float(atlasW);
            root.height = float(atlasH);
            root.edges = 15;
            for (int i = 0; i < textureCount; ++i)
                order[size_t(i)] = i;
            std::sort(order.begin(), order.end(), IndexSorter{sizes.data(), mode});
            packed = true;
            for (int index : order)
            {
                float w = float(sizes[size_t(index)].first), h = float(sizes[size_t(index)].second);
                // Scaling is off, so sizes still holds the true image size after placement.
                placed[size_t(index)] = root.Insert(w, h, float(padding), float(padding), compressedMode != 0, false);
                if (placed[size_t(index)] == nullptr)
                {
                    packed = false;
                    break;
                }
            }
        }
        if (packed)
            break;
        // Growth is exhausted, so the images shrink to three quarters instead, 100x60 to 75x45,
        // while those with a side under 5 stay as they are. The 100th failure at full size gives
        // up. Resized images cannot be copied as blocks, hence the switch to uncompressed.
        if (atlasW == maxSize && atlasH == maxSize)
        {
            if (++shrinkRounds >= 100)
                return false;
            for (auto& size : sizes)
                if (size.first >= 5 && size.second >= 5)
                    size = {size.first * 3 / 4, size.second * 3 / 4};
            compressedMode = 0;
        }
        else if (atlasW == maxSize)
            atlasH *= 2;
        else if (atlasH == maxSize)
            atlasW *= 2;
        else if (atlasW >= atlasH)
            atlasH *= 2;
        else
            atlasW *= 2;
    }

    for (int i = 0; i < textureCount; ++i)
    {
        const Node& n = *placed[size_t(i)];
        const float w = float(sizes[size_t(i)].first), h = float(sizes[size_t(i)].second);
        const float fw = float(atlasW), fh = float(atlasH);
        // The rectangle covers the image without its padding. An image 100 wide at x 128 in a 256
        // atlas gets x 0.5 and width 0.390625.
        outRects[i] = Rectf(n.x / fw, n.y / fh, (w + n.x) / fw - n.x / fw, (h + n.y) / fh - n.y / fh);
    }

    TextureFormat atlasFormat = kTexFormatARGB32;
    if (compressedMode == 1)
        atlasFormat = kTexFormatDXT1;
    else if (compressedMode == 2)
        atlasFormat = kTexFormatDXT5;
    else if (all4444 && textureCount > 0)
        atlasFormat = AtlasFormatSupported(TextureFormat(2))    ? TextureFormat(2)
                      : AtlasFormatSupported(TextureFormat(13)) ? TextureFormat(13)
                                                                : kTexFormatARGB32;
    // One source with mips is enough to request them for the atlas.
    const Texture2D::EInitFlags initFlags = Texture2D::EInitFlags((anyMips ? Texture2D::kMipmapMask : 0) | int(flags));
    if (!atlas->InitTexture(atlasW, atlasH, atlasFormat, initFlags, 1, -1, 0, kTexDim2D))
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    // Pixels are written in place below, so the data is unshared before its pointer is taken.
    atlas->UnshareTextureData();
    SharedTextureData* atlasData = atlas->GetTextureData();
    if (atlasData == nullptr)
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    // Padding and unused space are not written by the copies and stay zero.
    std::memset(atlasData->m_Data.data(), 0, atlasData->m_Data.size());

    if (compressedMode != 0)
    {
        const int blockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
        for (int index : order)
        {
            Texture2D& texture = *textures[index];
            const SharedTextureData* data = texture.GetTextureData();
            // A source without CPU pixels is logged and skipped. Its area stays zero, its
            // rectangle remains, and the call still succeeds.
            if (data == nullptr || data->m_Data.size() == 0)
            {
                ErrorString(Format("Could not read texture data for texture '%s'. Make sure that Read/Write access is "
                                   "enabled in the texture importer advanced settings\n",
                                   texture.GetName())
                                .c_str());
                continue;
            }
            const TextureFormat format = data->m_Format;
            const int levels = std::min(data->m_MipCount, atlasData->m_MipCount);
            const Node& n = *placed[size_t(index)];
            int x = int(n.x), y = int(n.y), nw = int(n.width), nh = int(n.height);
            int aw = atlasW, ah = atlasH, w = sizes[size_t(index)].first, h = sizes[size_t(index)].second;
            const uint8_t* source = data->GetImagePointer(0);
            uint8_t* base = atlasData->GetImagePointer(0);
            for (int level = 0; level < levels; ++level)
            {
                // The offset counts whole 4x4 blocks. At x 8, y 4 in an atlas 256 wide it is 64 +
                // 2 = 66 blocks, or 528 bytes for DXT1.
                uint8_t* destination = base + size_t((aw * (y / 4)) / 4 + x / 4) * size_t(blockBytes);
                if (format == atlasFormat)
                    BlitCopyCompressedImage(format, source, w, h, destination, aw, ah, false);
                else
                    BlitCopyCompressedDXT1ToDXT5(source, w, h, destination, aw, ah);
                // The next level is copied only if its position falls on a block boundary and its
                // node still spans a block. An image at x 8 can continue to x 4, but not on to x
                // 2.
                if (!((x / 2) % 4 == 0 && (y / 2) % 4 == 0 && nw >= 8 && nh >= 8 && level + 1 < levels))
                    break;
                source += CalculateImageSize(w, h, format);
                base += CalculateImageSize(aw, ah, atlasFormat);
                x /= 2, y /= 2, nw /= 2, nh /= 2;
                // Sides stop at 4 because a block is the smallest unit stored.
                w = std::max(4, w / 2), h = std::max(4, h / 2);
                aw = std::max(4, aw / 2), ah = std::max(4, ah / 2);
            }
        }
        return true;
    }

    Image temporary;
    for (int index : order)
    {
        Texture2D& texture = *textures[index];
        const SharedTextureData* data = texture.GetTextureData();
        const int textureLevels = data != nullptr ? data->m_MipCount : texture.GetMipmapCount();
        const int levels = std::min(atlasData->m_MipCount, textureLevels);
        const Node& n = *placed[size_t(index)];
        // s and t size the extracted image and stop at 1, whereas wl and hl below may shift down
        // to 0, which leaves nothing to blit. For a side of 5 at level 3, s is 1 and wl is 0.
        int s = sizes[size_t(index)].first, t = sizes[size_t(index)].second;
        for (int level = 0; level < levels; ++level)
        {
            const int xl = int(n.x) >> level, yl = int(n.y) >> level;
            const int wl = sizes[size_t(index)].first >> level, hl = sizes[size_t(index)].second >> level;
            ImageReference atlasLevel;
            if (!atlas->GetWriteImageReference(&atlasLevel, 0, level))
                break;
            ImageReference target = atlasLevel.ClipImage(xl, yl, wl, hl);
            ImageReference source;
            // Uncompressed CPU pixels are read in place. Other sources are extracted into an
            // RGBA32 image of the level's size.
            const bool hasPixels = data != nullptr && data->m_Data.size() != 0 &&
                                   !IsCompressedTextureFormat(data->m_Format) &&
                                   texture.GetWriteImageReference(&source, 0, level);
            if (!hasPixels)
            {
                temporary.SetImage(s, t, kTexFormatRGBA32, false);
                if (!texture.ExtractImageImpl(&temporary, 2, true, 0))
                    break;
                source = temporary;
            }
            if (!target.IsEmpty())
            {
                // Images reduced during packing differ from their source level here and are scaled
                // by the blit.
                const bool same = source.GetWidth() == wl && source.GetHeight() == hl;
                target.BlitImage(source, same ? ImageReference::BLIT_COPY : ImageReference::BLIT_BILINEAR_SCALE);
            }
            s = std::max(s / 2, 1);
            t = std::max(t / 2, 1);
        }
    }
    return true;
}

bool PackTextureAtlasSimple(Texture2D* atlas, int maxAtlasSize, int textureCount, Texture2D* const* textures,
                            Rectf* outRects, int padding, bool upload, bool markNoLongerReadable)
{
    maxAtlasSize = std::min(maxAtlasSize, GetGraphicsCaps().m_MaxTextureSize);
    std::vector<Texture2D*> distinct;
    // Maps each input to its slot in distinct, with -1 for null. Inputs A, null, A, B give
    // distinct A, B and entries 0, -1, 0, 1, so both uses of A share one rectangle.
    std::vector<int> entry(size_t(std::max(textureCount, 0)), -1);
    for (int i = 0; i < textureCount; ++i)
    {
        if (textures[i] == nullptr)
        {
            outRects[i] = Rectf(0, 0, 0, 0);
            continue;
        }
        auto found = std::find(distinct.begin(), distinct.end(), textures[i]);
        entry[size_t(i)] = int(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(textures[i]);
    }
    if (!distinct.empty())
    {
        std::vector<Rectf> rects(distinct.size());
        // On failure the rectangles of the textures that are not null are left unwritten.
        if (!PackTextureAtlas(atlas, maxAtlasSize, int(distinct.size()), distinct.data(), rects.data(), padding,
                              Texture2D::kNoMipmap))
            return false;
        for (int i = 0; i < textureCount; ++i)
            if (entry[size_t(i)] >= 0)
                outRects[i] = rects[size_t(entry[size_t(i)])];
    }
    if (upload)
        UploadTextureAtlas(atlas, markNoLongerReadable);
    return true;
}

void UploadTextureAtlas(Texture2D* atlas, bool markNoLongerReadable)
{
    const SharedTextureData* data = atlas->GetTextureData();
    const TextureFormat format = data != nullptr ? data->m_Format : atlas->GetTextureFormat();
    // Mips are rebuilt before readability is given up, and the flags are set before AwakeFromLoad
    // so that it runs with them. Compressed atlases keep the levels copied while packing.
    if (!IsCompressedTextureFormat(format))
        atlas->RebuildMipMap();
    if (markNoLongerReadable)
    {
        atlas->SetIsReadable(false);
        atlas->SetIsUnreloadable(true);
    }
    atlas->AwakeFromLoad(kDefaultAwakeFromLoad);
}
