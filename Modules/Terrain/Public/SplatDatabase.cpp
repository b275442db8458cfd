/*
 * Keeps a terrain's splat layers and their weight maps, and bakes them into a base colour texture
 * plus a smaller metallic or specular one. The bake picks a mip for each layer, walks it in fixed
 * point across the terrain and sums the layers by their alphamap bytes. It can run on the loading
 * thread, where the results stay unregistered; the main thread then registers and uploads them, or
 * bakes itself if the threaded pass produced nothing. Changing a material flag merely marks the
 * result dirty, so the rebuild has to be requested.
 */
#include "Modules/Terrain/Public/SplatDatabase.h"

#include "Modules/Terrain/Public/OwnedTexture.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int kTextureWrapClamp = 1;
constexpr int kFilterBilinear = 1;

// On the loading thread objects may still be reading their data: only the
// loader's thread-safe lookup may see them.
Texture2D* ResolveTexture(const PPtr<Texture2D>& ref, bool allowPartiallyLoaded)
{
    const int id = ref.GetInstanceID();
    if (id == 0)
        return nullptr;
    Object* object =
        allowPartiallyLoaded ? InstanceIDToObjectPartiallyLoadedThreadSafe(id, true) : ref.operator Texture2D*();
    // A reference may resolve to an object of another type; that counts as missing, so callers
    // need only a null test.
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}

template <class T> void Fill(dynamic_array<T>& array, size_t count, const T& value)
{
    array.resize_initialized(count);
    std::fill(array.begin(), array.end(), value);
}

// Channels are summed apart, so weights adding past 255 saturate in Saturated
// instead of carrying into the next channel.
inline void AddWeighted(uint32_t (&sum)[4], ColorRGBA32 texel, uint32_t weight)
{
    // Shifting by 8 divides by 256, not 255, so a full channel at full weight gives (255 * 255) >>
    // 8 = 254.
    sum[0] += (uint32_t(texel.r) * weight) >> 8;
    sum[1] += (uint32_t(texel.g) * weight) >> 8;
    sum[2] += (uint32_t(texel.b) * weight) >> 8;
    sum[3] += (uint32_t(texel.a) * weight) >> 8;
}

inline ColorRGBA32 Saturated(const uint32_t (&sum)[4])
{
    return ColorRGBA32(uint8_t(std::min<uint32_t>(sum[0], 255u)), uint8_t(std::min<uint32_t>(sum[1], 255u)),
                       uint8_t(std::min<uint32_t>(sum[2], 255u)), uint8_t(std::min<uint32_t>(sum[3], 255u)));
}

// One layer as the base-map loop reads it: a mip in 16.16 fixed point over
// power-of-two masks.
struct LayerSampler
{
    // The defaults describe a single texel with zero steps and masks, so a layer without a usable
    // texture reads texel 0 everywhere.
    dynamic_array<ColorRGBA32> texels{kMemTempAlloc};
    int width = 1, height = 1;
    uint32_t xStep = 0, zStep = 0, xOffset = 0, z = 0;
    // Width times 65536 minus 1. With width 4 the mask is 0x3FFFF, so position 4.25 (0x44000)
    // wraps to 0.25 (0x04000). This equals a modulo only when the side is a power of two.
    uint32_t xMask = 0, zMask = 0;
};
} // namespace

// The strings are the names the fields are stored under, so they have to survive a renaming of the
// members.
template <class TransferFunction> void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    transfer.Transfer(tileSize, "tileSize");
    transfer.Transfer(tileOffset, "tileOffset");
    transfer.Transfer(specularMetallic, "specularMetallic");
    transfer.Transfer(smoothness, "smoothness");
}

SplatDatabase::SplatDatabase(TerrainData* owner) : m_AlphaTextures(kMemTerrain), m_Owner(owner) {}

SplatDatabase::~SplatDatabase()
{
    DestroyOwnedTexture(m_BaseMap);
    DestroyOwnedTexture(m_MetallicMap);
}

// The base and metallic maps are not stored. They are derived from the fields here and are rebuilt
// after loading.
template <class TransferFunction> void SplatDatabase::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Align();
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Align();
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_MaterialRequiresMetallic, "m_MaterialRequiresMetallic");
    transfer.Transfer(m_MaterialRequiresSmoothness, "m_MaterialRequiresSmoothness");
    transfer.Align();
}

// Gives log messages the terrain asset to point at, or 0 when the database has no owner.
int SplatDatabase::OwnerInstanceID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// Does the costly bake on the loading thread. If a texture is not available there yet, the bake
// returns without creating a map, and AwakeFromLoad does the work later.
void SplatDatabase::AwakeFromLoadThreaded()
{
    RecalculateBasemap(true);
}

void SplatDatabase::AwakeFromLoad()
{
    // Comes first because the bake depends on a repaired resolution and on a weight map for each
    // group of layers.
    CheckConsistency();
    // An instance id of 0 marks a map fresh from the threaded pass, which needs only registering
    // and uploading. A missing map, or one registered by an earlier load, is baked here.
    if (m_BaseMap == nullptr || m_BaseMap->GetInstanceID() != 0)
        RecalculateBasemap(false);
    else
        UploadBasemap();
}

void SplatDatabase::CheckConsistency()
{
    // A stored side sizes R x R x layers buffers and textures: one past 4096 (64 MB a
    // map) or below 1 is repaired.
    const int largestSide = 4096;
    for (int* side : {&m_AlphamapResolution, &m_BaseMapResolution})
        if (*side < 1 || *side > largestSide)
        {
            char message[160];
            std::snprintf(message, sizeof(message), "Terrain texture resolution %d is out of range; using 512", *side);
            ErrorStringObject(message, OwnerInstanceID());
            *side = 512;
        }
    // Four layers share one RGBA map, rounded up: 5 layers need 2 maps.
    const size_t groups = (m_Splats.size() + 3) / 4;
    // A short list would leave the new maps without a slot: grow it first.
    if (m_AlphaTextures.size() < groups)
        m_AlphaTextures.resize_initialized(groups);
    for (size_t i = 0; i < groups; i++)
    {
        if (ResolveTexture(m_AlphaTextures[i], false) != nullptr)
            continue;
        // The first map starts with red at full, giving all weight to layer 0; later maps start at
        // zero. The weights of a new terrain thus add up to one layer rather than to none.
        const ColorRGBAf clear = i == 0 ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        Texture2D* map = AllocateAlphamap(clear);
        m_AlphaTextures[i] = PPtr<Texture2D>(map);
        m_BaseMapDirty = true;
    }
}

Texture2D* SplatDatabase::AllocateAlphamap(const ColorRGBAf& color)
{
    Texture2D* map = Object::Produce<Texture2D>();
    map->Reset();
    const int side = m_AlphamapResolution;
    map->ResizeWithFormat(side, side, kTexFormatARGB32, Texture2D::kMipmapMask);
    // A weight map spans the terrain once, so wrapping would blend one edge with the opposite one.
    map->SetWrapMode(kTextureWrapClamp);
    ImageReference image;
    // The reference itself is not used; getting it shows that the texture has writable pixel
    // memory before the fill.
    if (map->GetWriteImageReference(&image, 0, 0))
    {
        dynamic_array<ColorRGBA32> texels(kMemTempAlloc);
        Fill(texels, size_t(side) * side, ColorRGBA32(color));
        map->SetPixels32(0, texels.data(), int(texels.size()));
    }
    else
        ErrorStringObject("Unable to retrieve image reference", OwnerInstanceID());
    map->UpdateImageData();
    char name[64];
    std::snprintf(name, sizeof(name), "SplatAlpha %u", unsigned(m_AlphaTextures.size()));
    map->SetName(name);
    return map;
}

// Unpacks the weight maps into one byte per layer, with all layers of a texel side by side. May
// change m_AlphamapResolution, so callers must read the resolution after this call. A map that
// cannot be read leaves its layers at weight zero.
void SplatDatabase::GetAlphamaps(dynamic_array<uint8_t>& out, bool mainThread)
{
    char message[200];
    for (size_t i = 0; i < m_AlphaTextures.size(); i++)
    {
        Texture2D* map = ResolveTexture(m_AlphaTextures[i], !mainThread);
        if (map == nullptr)
        {
            std::snprintf(message, sizeof(message), "splatdatabase alphamap %d is null", int(i));
            ErrorStringObject(message, OwnerInstanceID());
            continue;
        }
        const int width = map->GetDataWidth();
        if (width >= 1 && width != m_AlphamapResolution)
        {
            // The first map decides: the stored resolution gives way to its width. Later maps that
            // differ are only reported, and the read below rejects them.
            if (i == 0)
            {
                std::snprintf(message, sizeof(message),
                              "splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: "
                              "please resave the terrain asset.",
                              int(i));
                WarningStringObject(message, OwnerInstanceID());
                m_AlphamapResolution = width;
            }
            else
            {
                std::snprintf(message, sizeof(message),
                              "splatdatabase alphamap %d texture size doesn't match to other alphamap textures.",
                              int(i));
                ErrorStringObject(message, OwnerInstanceID());
            }
        }
    }

    const size_t R = size_t(std::max(m_AlphamapResolution, 0));
    const size_t layers = m_Splats.size();
    out.clear();
    out.resize_initialized(R * R * layers);
    dynamic_array<ColorRGBA32> texels(kMemTempAlloc);
    // Maps beyond the last layer are ignored, and the last one used may be partly filled: with 6
    // layers, map 1 supplies two channels.
    for (size_t i = 0; i < m_AlphaTextures.size() && 4 * i < layers; i++)
    {
        const size_t channels = std::min<size_t>(4, layers - 4 * i);
        Texture2D* map = ResolveTexture(m_AlphaTextures[i], !mainThread);
        texels.resize_initialized(R * R);
        // The size tests come before GetPixels32 because the buffer holds exactly R * R texels.
        const bool read = map != nullptr && size_t(map->GetDataWidth()) == R && size_t(map->GetDataHeight()) == R &&
                          map->GetPixels32(0, texels.data(), int(R * R));
        if (!read)
        {
            std::snprintf(message, sizeof(message), "splatdatabase alphamap %d is invalid", int(i));
            ErrorStringObject(message, OwnerInstanceID());
            continue; // out is already zero
        }
        for (size_t t = 0; t < R * R; t++)
        {
            const uint8_t bytes[4] = {texels[t].r, texels[t].g, texels[t].b, texels[t].a};
            // With 6 layers, the green channel of map 1 at texel 10 goes to 10 * 6 + 4 + 1 = 65.
            for (size_t c = 0; c < channels; c++)
                out[t * layers + 4 * i + c] = bytes[c];
        }
    }
}

// Makes the texture, or brings an existing one to the wanted size and format. Returns false when
// that fails; a texture that was created here but could not be initialized is deleted and the
// pointer reset to null, so the next attempt starts afresh.
bool SplatDatabase::PrepareBaseTexture(Texture2D*& texture, int side, bool threaded)
{
    if (texture != nullptr)
    {
        // The mip test asks for more than one level, except for a 1 x 1 texture, which can have
        // just one.
        if (texture->GetDataWidth() == side && texture->GetDataHeight() == side &&
            texture->GetDataFormat() == kTexFormatRGBA32 && texture->GetMipmapCount() > 1 - (side == 1))
            return true;
        return texture->ResizeWithFormat(side, side, kTexFormatRGBA32, Texture2D::kMipmapMask);
    }
    // The loading thread makes it without an instance id; UploadBasemap registers it.
    if (threaded)
        texture = ProduceUnregisteredTexture();
    else
        texture = Object::Produce<Texture2D>(0, kMemTerrain);
    if (texture == nullptr)
        return false;
    texture->Reset();
    if (texture->InitTexture(side, side, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1, 0, kTexDim2D))
        return true;
    delete_object_internal(texture);
    texture = nullptr;
    return false;
}

// Bakes both maps from the layers. An early return leaves m_BaseMapDirty and m_ColorSpace as they
// were, so a pending rebuild stays pending.
void SplatDatabase::RecalculateBasemap(bool threaded)
{
    // Not an error on the loading thread: the textures may simply not be there yet, and the main
    // thread bakes later.
    if (threaded && !CheckResourcesAvailable())
        return;

    const int N = m_BaseMapResolution;
    // The metallic map has at most a quarter of the base map's side: a base of 1024 with alphamaps
    // of 512 gives 256. A base side below 4 gives 0 and is refused.
    const int M = std::min(m_AlphamapResolution, N / 4);
    if (N < 1 || M < 1 || !PrepareBaseTexture(m_BaseMap, N, threaded) ||
        !PrepareBaseTexture(m_MetallicMap, M, threaded))
    {
        ErrorStringObject("Unable to create base map", OwnerInstanceID());
        return;
    }

    char message[300];
    const size_t layerCount = m_Splats.size();
    std::vector<LayerSampler> samplers(layerCount);
    float sizeX = 1.0f, sizeZ = 1.0f;
    if (m_Owner != nullptr)
    {
        const Heightmap& heights = m_Owner->GetHeightmap();
        // A row of W height samples spans W - 1 cells, hence the subtraction. Without an owner the
        // terrain counts as 1 x 1.
        sizeX = heights.GetScale().x * float(heights.GetWidth() - 1);
        sizeZ = heights.GetScale().z * float(heights.GetHeight() - 1);
    }
    bool srgb = false;
    for (size_t L = 0; L < layerCount; L++)
    {
        const SplatPrototype& layer = m_Splats[L];
        LayerSampler& s = samplers[L];
        Texture2D* texture = ResolveTexture(layer.texture, threaded);
        if (texture != nullptr && texture->GetImageData() != nullptr)
        {
            const float tilesX = sizeX / layer.tileSize.x;
            const float tilesZ = sizeZ / layer.tileSize.y;
            // The number of base-map pixels that one tile of the layer covers. With a terrain of
            // 1000, a tile of 10 and N = 1024 there are 100 tiles, so a tile gets 10 x 10 = 100
            // pixels.
            const int wanted = std::max(1, int(float(N) / tilesX)) * std::max(1, int(float(N) / tilesZ));
            const int texW = texture->GetDataWidth(), texH = texture->GetDataHeight();
            const int ratio = std::max(1, (texW * texH) / wanted);
            const int mipCount = std::max(1, texture->GetMipmapCount());
            // The ratio compares areas and each mip quarters the area, hence half the log2. A 1024
            // x 1024 texture against 100 pixels gives a ratio of 10485, half the log2 is about
            // 6.7, and mip 6 (16 x 16) is taken. The clamp keeps to the mips that exist.
            const int mip = std::clamp(int(0.5 * std::log2(double(ratio))), 0, mipCount - 1);
            // Small mips of some formats have a minimum size, so the read is never narrower than
            // that.
            const int minimum = GetMinimumTextureMipSizeForFormat(texture->GetDataFormat());
            s.width = std::max(texW >> mip, minimum);
            s.height = std::max(texH >> mip, minimum);
            Fill(s.texels, size_t(s.width) * s.height, ColorRGBA32(0, 0, 0, 0));
            if (!texture->GetPixels(0, 0, s.width, s.height, mip, s.texels.data(), 0))
            {
                ErrorStringObject("Failed to get pixels of splat texture", OwnerInstanceID());
                // Cleared again because a failed read may have written part of the buffer.
                std::fill(s.texels.begin(), s.texels.end(), ColorRGBA32(0, 0, 0, 0));
            }
            // The base map's alpha carries smoothness. A format without alpha cannot supply it, so
            // the layer's own value is used: 0.5 becomes 127. Textures with alpha keep theirs.
            if (m_MaterialRequiresSmoothness && !HasAlphaTextureFormat(texture->GetDataFormat()))
                for (ColorRGBA32& c : s.texels)
                    c.a = uint8_t(int(layer.smoothness * 255.0f));
            // One sRGB layer is enough to make the whole base map sRGB.
            srgb = srgb || texture->GetStoredColorSpace() == kTexColorSpaceSRGB;
            s.xMask = uint32_t(s.width) * 65536u - 1u;
            s.zMask = uint32_t(s.height) * 65536u - 1u;
            // Texels to move per base-map pixel. In the example above, 100 tiles * 16 texels /
            // 1024 = 1.5625, stored as 102400.
            s.xStep = uint32_t(int(tilesX * float(s.width) / float(N) * 65536.0f));
            s.zStep = uint32_t(int(tilesZ * float(s.height) / float(N) * 65536.0f));
            // A negative offset works through unsigned wrap-around: -4 texels in a width of 16
            // becomes 12 once the mask is applied in the row loop.
            s.xOffset = uint32_t(int((layer.tileOffset.x / layer.tileSize.x) * float(s.width) * 65536.0f));
            // The half step samples at the centre of a pixel instead of its edge. It is added once
            // here because z runs on from row to row, while x restarts and gets its half step in
            // each row.
            s.z = (uint32_t(int((layer.tileOffset.y / layer.tileSize.y) * float(s.height) * 65536.0f)) + s.zStep / 2) &
                  s.zMask;
            continue;
        }
        // The message is as specific as possible: a texture whose pixels cannot be read, then a
        // missing one identified by its normal map, then the bare index.
        if (texture != nullptr)
            std::snprintf(message, sizeof(message),
                          "TerrainData is missing splat texture %d(%s), make sure it is marked for read/write in the "
                          "importer.",
                          int(L), texture->GetName());
        else if (Texture2D* normal = ResolveTexture(layer.normalMap, threaded))
            std::snprintf(message, sizeof(message), "TerrainData is missing splat texture %d(but has normal map %s)",
                          int(L), normal->GetName());
        else
            std::snprintf(message, sizeof(message), "TerrainData is missing splat texture %d.", int(L));
        ErrorStringObject(message, OwnerInstanceID());
        // The layer still takes part in the blend, as plain white, so its area stays visible.
        Fill(s.texels, 1, ColorRGBA32(255, 255, 255, 255));
    }

    const int active = GetActiveColorSpace();
    const TextureColorSpace stored = srgb ? kTexColorSpaceSRGB : kTexColorSpaceLinear;
    if (m_BaseMap->GetStoredColorSpace() != stored)
    {
        m_BaseMap->SetStoredColorSpaceNoDirtyNoApply(stored);
        // The device format follows the stored space in linear rendering.
        if (active == 1)
            m_BaseMap->InitTexture(N, N, kTexFormatRGBA32, Texture2D::kMipmapMask, 1, -1, 0, kTexDim2D);
    }
    // In linear rendering sRGB colours have to be blended in linear space, so texels are squared
    // as an approximate decode and the sum is square-rooted. White at weight 127 over black gives
    // 179 this way and 126 in the integer path.
    const bool floatPath = srgb && active == 1;

    dynamic_array<uint8_t> weights(kMemTempAlloc);
    GetAlphamaps(weights, false);
    // Read after GetAlphamaps, which may have replaced the resolution; the weights are laid out
    // for the new value.
    const uint32_t R = uint32_t(std::max(m_AlphamapResolution, 0));

    dynamic_array<ColorRGBA32> base(kMemTempAlloc);
    // White is what remains when there are no layers or no weights.
    Fill(base, size_t(N) * N, ColorRGBA32(255, 255, 255, 255));
    if (layerCount > 0 && R > 0)
    {
        std::vector<dynamic_array<float>> linear;
        if (floatPath)
            for (LayerSampler& s : samplers)
            {
                dynamic_array<float> values(kMemTempAlloc);
                values.resize_initialized(s.texels.size() * 4);
                for (size_t t = 0; t < s.texels.size(); t++)
                {
                    values[4 * t + 0] = s.texels[t].r / 255.0f;
                    values[4 * t + 1] = s.texels[t].g / 255.0f;
                    values[4 * t + 2] = s.texels[t].b / 255.0f;
                    values[4 * t + 3] = s.texels[t].a / 255.0f;
                }
                linear.push_back(std::move(values));
            }
        // Alphamap texels per base-map pixel in 16.16: R = 512 and N = 1024 give 32768, so two
        // neighbouring pixels share a weight. The division rounds down, so the last position stays
        // below R.
        const uint32_t alphaStep = (R * 65536u) / uint32_t(N);
        uint32_t alphaZ = 0;
        std::vector<uint32_t> rowBase(layerCount), x(layerCount);
        for (int r = 0; r < N; r++, alphaZ += alphaStep)
        {
            for (size_t L = 0; L < layerCount; L++)
            {
                LayerSampler& s = samplers[L];
                // Each row starts again at the layer's offset; only z is carried over to the next
                // row.
                x[L] = (s.xOffset + s.xStep / 2) & s.xMask;
                rowBase[L] = (s.z >> 16) * uint32_t(s.width);
            }
            const size_t alphaRow = size_t(alphaZ >> 16) * R;
            uint32_t alphaX = 0;
            for (int c = 0; c < N; c++, alphaX += alphaStep)
            {
                // Points at the weights of this texel, one byte per layer, in the order of
                // m_Splats.
                const uint8_t* w = &weights[(alphaRow + (alphaX >> 16)) * layerCount];
                uint32_t sum[4] = {0, 0, 0, 0};
                float fsum[4] = {0, 0, 0, 0};
                for (size_t L = 0; L < layerCount; L++)
                {
                    LayerSampler& s = samplers[L];
                    const size_t at = std::min<size_t>(rowBase[L] + (x[L] >> 16), s.texels.size() - 1);
                    x[L] = (x[L] + s.xStep) & s.xMask;
                    if (floatPath)
                    {
                        const float weight = w[L] / 255.0f;
                        for (int k = 0; k < 4; k++)
                        {
                            // Alpha is squared along with the colours, and the square root below
                            // is applied to it too.
                            const float v = linear[L][4 * at + k];
                            fsum[k] += weight * v * v;
                        }
                        continue;
                    }
                    const ColorRGBA32 t = s.texels[at];
                    AddWeighted(sum, t, w[L]);
                }
                ColorRGBA32& out = base[size_t(r) * N + c];
                if (!floatPath)
                {
                    out = Saturated(sum);
                    continue;
                }
                // Writes the four channels as consecutive bytes, which relies on r, g, b and a
                // lying next to each other in that order.
                uint8_t* bytes = &out.r;
                for (int k = 0; k < 4; k++)
                    bytes[k] = fsum[k] > 0.0f ? uint8_t(std::min(255, int(std::sqrt(fsum[k]) * 255.0f))) : uint8_t(0);
            }
            for (LayerSampler& s : samplers)
                s.z = (s.z + s.zStep) & s.zMask;
        }
    }
    m_BaseMap->SetPixels32(0, base.data(), int(base.size()));

    dynamic_array<ColorRGBA32> metallic(kMemTempAlloc);
    Fill(metallic, size_t(M) * M, ColorRGBA32(0, 0, 0, 0));
    if (layerCount > 0 && R > 0)
    {
        std::vector<ColorRGBA32> layerColours(layerCount);
        for (size_t L = 0; L < layerCount; L++)
        {
            const Vector4f& v = m_Splats[L].specularMetallic;
            // With the metallic workflow, w is spread over red, green and blue; otherwise x, y and
            // z are taken as a colour.
            const ColorRGBAf c =
                m_MaterialRequiresMetallic ? ColorRGBAf(v.w, v.w, v.w, 1.0f) : ColorRGBAf(v.x, v.y, v.z, 1.0f);
            layerColours[L] = ColorRGBA32(c);
            layerColours[L].a = 255;
        }
        const uint32_t alphaStep = (R * 65536u) / uint32_t(M);
        uint32_t alphaZ = 0;
        for (int r = 0; r < M; r++, alphaZ += alphaStep)
        {
            uint32_t alphaX = 0;
            for (int c = 0; c < M; c++, alphaX += alphaStep)
            {
                // Same lookup as for the base map but with the coarser step, so each output pixel
                // takes the weights of a single alphamap texel rather than an average.
                const uint8_t* w = &weights[(size_t(alphaZ >> 16) * R + (alphaX >> 16)) * layerCount];
                uint32_t sum[4] = {0, 0, 0, 0};
                for (size_t L = 0; L < layerCount; L++)
                {
                    const ColorRGBA32 t = layerColours[L];
                    AddWeighted(sum, t, w[L]);
                }
                metallic[size_t(r) * M + c] = Saturated(sum);
            }
        }
    }
    m_MetallicMap->SetPixels32(0, metallic.data(), int(metallic.size()));

    for (Texture2D* texture : {m_BaseMap, m_MetallicMap})
    {
        texture->SetFilterMode(kFilterBilinear);
        texture->SetAnisoLevel(1);
        texture->SetMipMapBias(0.0f);
        texture->SetWrapMode(kTextureWrapClamp);
        // SetPixels32 wrote level 0 only, so the smaller levels have to be rebuilt after it.
        texture->RebuildMipMap();
    }
    // The threaded pass stops here, leaving both textures without an instance id, which is how
    // AwakeFromLoad recognizes them.
    if (!threaded)
        UploadBasemap();
    m_ColorSpace = active;
    m_BaseMapDirty = false;
}

void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_BaseMapDirty)
        RecalculateBasemap(false);
}

// Rebuilds when the active colour space differs from the one of the last bake. It does not look at
// the dirty flag, so callers wanting pending changes call RecalculateBasemapIfDirty first. Returns
// null until the map has been registered.
Texture* SplatDatabase::GetBasemap()
{
    if (m_ColorSpace != GetActiveColorSpace())
        RecalculateBasemap(false);
    return m_BaseMap != nullptr && m_BaseMap->GetInstanceID() != 0 ? m_BaseMap : nullptr;
}

// Does nothing unless both maps exist. An id is assigned only once, so a rebuilt map keeps its
// identity; having one also switches DestroyOwnedTexture to the path for registered objects.
void SplatDatabase::UploadBasemap()
{
    if (m_BaseMap == nullptr || m_MetallicMap == nullptr)
        return;
    for (Texture2D* texture : {m_BaseMap, m_MetallicMap})
    {
        if (texture->GetInstanceID() == 0)
            texture->AllocateAndAssignInstanceID();
        // The maps can be rebuilt from the layers, so they are kept out of saved data and hidden
        // from the user.
        texture->SetHideFlags(Object::kHideAndDontSave);
    }
    m_BaseMap->AwakeFromLoad(kDefaultAwakeFromLoad);
    m_MetallicMap->AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Tells the loading thread whether the bake can start. Uses the thread-safe lookup for layers and
// weight maps alike; a database without either passes.
bool SplatDatabase::CheckResourcesAvailable() const
{
    for (const SplatPrototype& layer : m_Splats)
        if (ResolveTexture(layer.texture, true) == nullptr)
            return false;
    return CheckAlphamaps(false);
}

bool SplatDatabase::CheckAlphamaps(bool mainThread) const
{
    for (const PPtr<Texture2D>& map : m_AlphaTextures)
        if (ResolveTexture(map, !mainThread) == nullptr)
            return false;
    return true;
}

void SplatDatabase::SetMaterialRequiresMetallic(bool value)
{
    // Setting the same value again costs nothing. A real change marks the maps dirty, so several
    // changes can share one rebuild.
    if (value != m_MaterialRequiresMetallic)
        m_BaseMapDirty = true;
    m_MaterialRequiresMetallic = value;
}

void SplatDatabase::SetMaterialRequiresSmoothness(bool value)
{
    // Matters to the bake because this flag decides whether layer smoothness is written into the
    // base map's alpha.
    if (value != m_MaterialRequiresSmoothness)
        m_BaseMapDirty = true;
    m_MaterialRequiresSmoothness = value;
}

// Releases the baked maps ahead of the destructor. The pointers are null afterwards, so the
// destructor's own calls then do nothing.
void SplatDatabase::MainThreadCleanup()
{
    DestroyOwnedTexture(m_BaseMap);
    DestroyOwnedTexture(m_MetallicMap);
}

// The Transfer bodies are defined in this source file, so the versions that serializers link
// against have to be instantiated here.
INSTANTIATE_TEMPLATE_TRANSFER(SplatPrototype)
INSTANTIATE_TEMPLATE_TRANSFER(SplatDatabase)
