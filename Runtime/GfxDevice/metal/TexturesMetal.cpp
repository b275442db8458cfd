// The texture registry and binder of the Metal back end.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Orders keys for the sampler map by their 12 bytes, taken as three words and compared from the
// last to the first. The order has no meaning of its own, but it must call two keys equivalent
// exactly when operator== does, or the cache would mix up samplers.
bool TexturesMetal::SamplerKey::operator<(const SamplerKey& o) const
{
    uint32_t a[3], b[3];
    std::memcpy(a, this, 12);
    std::memcpy(b, &o, 12);
    for (int i = 2; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

// Compares the same 12 bytes as the ordering. Both rely on that size: a field placed beyond it
// would be ignored and different samplers would count as equal.
bool TexturesMetal::SamplerKey::operator==(const SamplerKey& o) const
{
    return std::memcmp(this, &o, 12) == 0;
}

// TextureIdMap holds the addresses of the entries as plain integers. They are withdrawn here,
// before the members are destroyed and the entries freed.
TexturesMetal::~TexturesMetal()
{
    for (auto& entry : m_Entries)
        TextureIdMap::RemoveTexture(TextureID(entry.first));
}

// Returns a borrowed entry, or null for ID 0 and for unknown IDs. Entries sit behind unique_ptr,
// so the pointer survives growth of the map and ends with RemoveCreatedTexture.
TexturesMetal::Entry* TexturesMetal::Find(TextureID id) const
{
    if (id.m_ID == 0)
        return nullptr;
    auto it = m_Entries.find(id.m_ID);
    return it != m_Entries.end() ? it->second.get() : nullptr;
}

// Registers a texture or replaces the one under an ID. An existing entry is reused, so its address
// and sampling settings stay; the resolved texture belonged to the old one and is dropped.
void TexturesMetal::AddCreatedTexture(TextureID id, MTLTexture* texture)
{
    if (id.m_ID == 0)
        return;
    std::unique_ptr<Entry>& entry = m_Entries[id.m_ID];
    if (!entry)
        entry.reset(new Entry());
    entry->texture = texture;
    entry->resolved.reset();
    // The ID map is given the entry's address, not the Metal texture's, so code that reads it back
    // must treat it as an Entry.
    TextureIdMap::UpdateTexture(id, reinterpret_cast<intptr_t>(entry.get()));
}

// Has to follow AddCreatedTexture for the same ID: that call clears the resolved texture, and
// without an entry this one does nothing.
void TexturesMetal::AddCreatedTextureResolved(TextureID id, MTLTexture* texture)
{
    if (Entry* entry = Find(id))
        entry->resolved = texture;
}

// Takes the ID out of the shared map before the entry is freed, so that map never holds a dangling
// address. Unknown IDs are ignored.
void TexturesMetal::RemoveCreatedTexture(TextureID id)
{
    auto it = m_Entries.find(id.m_ID);
    if (it == m_Entries.end())
        return;
    TextureIdMap::RemoveTexture(id);
    m_Entries.erase(it);
}

// Settings are stored in the entry and reach an encoder at the next SetTexture, which compares
// keys. For an ID without an entry they are not remembered, so the texture must be registered
// first.
void TexturesMetal::SetSamplingParams(TextureID id, const GfxTextureSamplingParams& params)
{
    Entry* entry = Find(id);
    if (entry == nullptr)
        return;
    entry->sampler.filter = uint8_t(params.filterMode);
    entry->sampler.wrapU = uint8_t(params.wrapU);
    entry->sampler.wrapV = uint8_t(params.wrapV);
    entry->sampler.wrapW = uint8_t(params.wrapW);
    // Clamped before the cast so it fits a byte: 300 becomes 255, where a bare cast would give 44.
    entry->sampler.aniso = uint8_t(std::clamp(params.anisoLevel, 0, 255));
    entry->sampler.flags = params.hasMips ? 1 : 0;
}

// Finds the sampler for a key or creates and caches it. The pointer is borrowed from m_Samplers
// and ends with ClearTextureResources; it is null if no sampler could be made.
MTLSamplerState* TexturesMetal::GetSampler(const SamplerKey& key)
{
    auto it = m_Samplers.find(key);
    if (it != m_Samplers.end())
        return it->second.get();
    // Tables from the key's settings to Metal's enum values. Filter 0 is nearest, 1 and 2 are
    // linear, and just 2 also blends between mip levels. Wrap 0 repeats, 1 clamps to the edge, 2
    // and 3 both mirror.
    static const uint32_t kMinMag[3] = {0, 1, 1};
    static const uint32_t kMip[3] = {1, 1, 2};
    static const uint32_t kAddress[4] = {2, 0, 3, 3};
    MTLSamplerDescriptor desc;
    // Keeps the index inside the three-entry tables; the wrap modes are masked with 3 for the same
    // reason.
    const int filter = std::min<int>(key.filter, 2);
    desc.minFilter = desc.magFilter = kMinMag[filter];
    desc.mipFilter = kMip[filter];
    // 0 leaves the descriptor's default, since Metal expects at least 1. Larger values are capped
    // at 16, the most Metal takes.
    if (key.aniso != 0)
        desc.maxAnisotropy = std::min<uint32_t>(key.aniso, 16);
    desc.sAddressMode = kAddress[key.wrapU & 3];
    desc.tAddressMode = kAddress[key.wrapV & 3];
    desc.rAddressMode = kAddress[key.wrapW & 3];
    char label[64];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i%i%i", int(key.filter), int(key.wrapU), int(key.wrapV),
                  int(key.wrapW));
    desc.label = label;
    MTLRef<MTLSamplerState> state;
    if (MTLDevice* device = metal::Device())
        state = MTLRef<MTLSamplerState>::Adopt(device->newSamplerStateWithDescriptor(desc));
    if (state)
        state->setLabel(label);
    // The raw pointer has to be taken before the move, which leaves state empty.
    MTLSamplerState* result = state.get();
    m_Samplers.emplace(key, std::move(state));
    return result;
}

// Supplies the texture bound for an ID that has no entry: 4 x 4 pixels, all zero, clamped on each
// axis. It is made on first use and kept; if creation fails, the next call tries again.
TexturesMetal::Entry& TexturesMetal::DummyEntry()
{
    if (!m_Dummy.texture)
    {
        if (MTLDevice* device = metal::Device())
        {
            m_Dummy.texture = MTLRef<MTLTexture>::Adopt(device->newTextureWithDescriptor(
                MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormatRGBA8Unorm, 4, 4, false)));
            const uint8_t zeros[64] = {};
            if (m_Dummy.texture)
                m_Dummy.texture->replaceRegion(MTLRegionMake2D(0, 0, 4, 4), 0, zeros, 16);
        }
        m_Dummy.sampler = SamplerKey();
        m_Dummy.sampler.wrapU = m_Dummy.sampler.wrapV = m_Dummy.sampler.wrapW = 1;
    }
    return m_Dummy;
}

// Binds a texture and its sampler for one stage and skips what the render encoder already has.
// Returns false just for ID 0, where nothing is bound; true does not promise a binding, because a
// slot out of range or a null encoder also gives true.
bool TexturesMetal::SetTexture(ShaderType stage, int slot, int samplerSlot, TextureID id,
                               MTLRenderCommandEncoder* render, MTLComputeCommandEncoder* compute)
{
    Entry* entry = Find(id);
    if (entry == nullptr)
    {
        // ID 0 means that no texture was asked for and is left to the caller. Any other unknown ID
        // gets the dummy, so the shader still has something to sample.
        if (id.m_ID == 0)
            return false;
        entry = &DummyEntry();
    }
    if (slot < 0 || slot >= 64)
        return true;
    const bool hasSampler = samplerSlot >= 0 && samplerSlot < 16;
    if (stage == kShaderFragment || stage == kShaderVertex)
    {
        const bool fragment = stage == kShaderFragment;
        uint32_t* bound = fragment ? m_BoundFragment : m_BoundVertex;
        // The ID is recorded only when an encoder really received the texture. Recording it
        // without one would make the next call skip a binding that never happened.
        if (bound[slot] != id.m_ID && render != nullptr)
        {
            if (fragment)
                render->setFragmentTexture(entry->texture.get(), uint32_t(slot));
            else
                render->setVertexTexture(entry->texture.get(), uint32_t(slot));
            bound[slot] = id.m_ID;
        }
        if (!hasSampler)
            return true;
        SamplerKey* keys = fragment ? m_FragmentSamplerKeys : m_VertexSamplerKeys;
        bool* set = fragment ? m_FragmentSamplerSet : m_VertexSamplerSet;
        // The flag is needed beside the key: a slot never set may hold a key that happens to equal
        // the wanted one. Two textures with equal settings share the slot's sampler without
        // another call.
        if (set[samplerSlot] && keys[samplerSlot] == entry->sampler)
            return true;
        if (render != nullptr)
        {
            MTLSamplerState* sampler = GetSampler(entry->sampler);
            if (fragment)
                render->setFragmentSamplerState(sampler, uint32_t(samplerSlot));
            else
                render->setVertexSamplerState(sampler, uint32_t(samplerSlot));
            keys[samplerSlot] = entry->sampler;
            set[samplerSlot] = true;
        }
        return true;
    }
    // Compute bindings are not tracked, so each call sets them again.
    if (stage == kShaderCompute && compute != nullptr)
    {
        compute->setTexture(entry->texture.get(), uint32_t(slot));
        if (hasSampler)
            compute->setSamplerState(GetSampler(entry->sampler), uint32_t(samplerSlot));
    }
    return true;
}

// A new Metal encoder starts without bindings, while the tracking arrays still describe the
// previous one. This sends the tracked state again, so that the skips in SetTexture stay right for
// the new encoder.
void TexturesMetal::ReapplyTextures(MTLRenderCommandEncoder* encoder)
{
    if (encoder == nullptr)
        return;
    for (int slot = 0; slot < 64; ++slot)
    {
        for (bool fragment : {false, true})
        {
            // A reference, so clearing it below changes the tracking array itself.
            uint32_t& bound = fragment ? m_BoundFragment[slot] : m_BoundVertex[slot];
            if (bound == 0)
                continue;
            Entry* entry = Find(TextureID(bound));
            MTLTexture* texture = entry != nullptr ? entry->texture.get() : nullptr;
            // The texture was removed while bound. The encoder gets null, and the cleared slot
            // makes SetTexture bind again if the same ID returns.
            if (entry == nullptr)
                bound = 0;
            if (fragment)
                encoder->setFragmentTexture(texture, uint32_t(slot));
            else
                encoder->setVertexTexture(texture, uint32_t(slot));
        }
    }
    // Samplers are set in all 16 slots of both stages, used or not; a slot never set gets the
    // sampler of whatever key it holds.
    for (int slot = 0; slot < 16; ++slot)
    {
        encoder->setVertexSamplerState(GetSampler(m_VertexSamplerKeys[slot]), uint32_t(slot));
        encoder->setFragmentSamplerState(GetSampler(m_FragmentSamplerKeys[slot]), uint32_t(slot));
    }
}

// Releases the cached samplers; pointers from GetSampler must not be used afterwards. Keys and
// textures stay, so samplers are made again on demand.
void TexturesMetal::ClearTextureResources()
{
    m_Samplers.clear();
}

namespace textures_metal_detail
{
// Decides by format number which data comes in blocks. Upload uses it to choose the decoder
// instead of the pixel-by-pixel conversion.
bool IsBlockCompressed(int format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59) ||
           format == 64 || format == 65;
}
} // namespace textures_metal_detail

// Creates and registers the texture, then copies the data slice by slice, level by level and, for
// 3D, depth slice by depth slice, with source moving through the data. If the data runs out or
// cannot be decoded, copying stops with an error; the texture stays registered with the images
// copied so far.
void TexturesMetal::Upload(TextureID id, TextureDimension dim, TextureFormat format, const uint8_t* data,
                           size_t dataSize, int width, int height, int depth, int mipCount, bool sRGB,
                           size_t imageStride)
{
    MTLDevice* device = metal::Device();
    // Sizes are checked before anything is created, and a bad one leaves the existing entry alone.
    // A cube array may hold 341 cubes, as 341 * 6 = 2046 faces stay within the 2048 slices allowed
    // for arrays.
    if (device == nullptr || width <= 0 || height <= 0 || width > 16384 || height > 16384 || depth <= 0 ||
        depth > (dim == kTexDimCubeArray ? 341 : 2048))
        return;
    // Filled in by PixelFormat: the layout the bytes must have for the chosen Metal format. Where
    // it differs from the source format, each image is converted before it is copied.
    TextureFormat target;
    // A compressed format the device cannot sample is decoded to RGBA32 on the way.
    const bool decompress = NeedToDecompressTextureFormat(format);
    if (decompress)
        PrintWarningAboutDecompressingTexture(format);
    const MTLPixelFormat pixelFormat = metal::PixelFormat(decompress ? TextureFormat(4) : format, sRGB, &target);
    if (pixelFormat == 0)
    {
        ErrorStringMsg("Metal: texture format %d has no Metal pixel format", int(format));
        return;
    }
    // Just a 3D texture halves its depth per level, so array elements and cubes must not add
    // levels. The requested count is then held between 1 and the full chain, which is 3 for 4 x 4.
    const int fullCount = CalculateMipMapCount3D(width, height, dim == kTexDim3D ? depth : 1);
    const int levels = std::clamp(mipCount, 1, fullCount);
    MTLTextureDescriptor desc;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.pixelFormat = pixelFormat;
    desc.mipmapLevelCount = uint32_t(levels);
    desc.usage = 21;
    // depth has three meanings: slices of a volume, elements of a 2D array, or cubes of a cube
    // array. Metal takes the first as depth and the others as arrayLength.
    desc.depth = dim == kTexDim3D ? uint32_t(depth) : 1;
    desc.arrayLength = dim == kTexDim2DArray || dim == kTexDimCubeArray ? uint32_t(depth) : 1;
    desc.textureType = dim == kTexDim3D          ? MTLTextureType3D
                       : dim == kTexDimCUBE      ? MTLTextureTypeCube
                       : dim == kTexDim2DArray   ? MTLTextureType2DArray
                       : dim == kTexDimCubeArray ? MTLTextureTypeCubeArray
                                                 : MTLTextureType2D;
    MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::Adopt(device->newTextureWithDescriptor(desc));
    if (!texture)
    {
        // The ID must not go on showing its old texture after a failed replacement.
        RemoveCreatedTexture(id);
        return;
    }
    {
        // Registered before any data is read, so the ID is valid even for null or short data. A
        // reused entry keeps its address and its sampling settings.
        std::unique_ptr<Entry>& entry = m_Entries[id.m_ID];
        if (!entry)
            entry.reset(new Entry());
        entry->texture = texture;
        TextureIdMap::UpdateTexture(id, reinterpret_cast<intptr_t>(entry.get()));
    }
    if (data == nullptr)
        return;
    const int slices = dim == kTexDimCUBE ? 6 : dim == kTexDim2DArray ? depth : dim == kTexDimCubeArray ? 6 * depth : 1;
    const bool convert = target != format;
    const uint8_t* end = data + dataSize;
    const uint8_t* source = data;
    // Metal wants 0 for the row and image sizes of PVRTC data, so these formats are singled out
    // here.
    const bool pvrtc = int(target) >= 30 && int(target) <= 33;
    for (int slice = 0; slice < slices; ++slice)
    {
        // With a stride, each face or element starts at its own offset and padding is skipped.
        // With 0 the images follow each other directly and source simply runs on.
        if (imageStride != 0)
        {
            // Dividing avoids an overflow in slice * imageStride and keeps source at or before
            // end, which the unsigned size check below depends on. For 184 bytes and a stride of
            // 92, slice 2 passes but has no bytes left.
            if (size_t(slice) > dataSize / imageStride)
            {
                ErrorStringMsg("Metal: texture upload data of %zu bytes is too short for its size and format",
                               dataSize);
                return;
            }
            source = data + size_t(slice) * imageStride;
        }
        for (int level = 0; level < levels; ++level)
        {
            const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
            const int d = dim == kTexDim3D ? std::max(depth >> level, 1) : 1;
            for (int z = 0; z < d; ++z)
            {
                // Measured in the source format, because this is what the data holds; the row and
                // image sizes below use the target format, because this is what Metal is given.
                const uint64_t imageBytes = CalculateImageSize(w, h, format);
                // Every level read must lie inside the given data.
                if (uint64_t(end - source) < imageBytes)
                {
                    ErrorStringMsg("Metal: texture upload data of %zu bytes is too short for its size and format",
                                   dataSize);
                    return;
                }
                const uint32_t rowBytes = pvrtc ? 0 : uint32_t(CalculateImageSize(w, 1, target));
                const uint32_t targetImage = pvrtc ? 0 : uint32_t(CalculateImageSize(w, h, target));
                if (convert && textures_metal_detail::IsBlockCompressed(format))
                {
                    // The device cannot sample it: decoded into the target format first,
                    // never uploaded as it is (its rows are not the target's).
                    // The decoders read whole blocks, more than a level's given bytes at sizes that
                    // are not whole blocks: they read a zero-padded copy (24 is a multiple of every block edge).
                    const uint64_t blockBytes = std::max<uint64_t>(
                        imageBytes, CalculateImageSize((w + 23) / 24 * 24, (h + 23) / 24 * 24, format));
                    // Zeros fill the part that the data does not cover. Edges are rounded up to
                    // 24s: 6 and 17 become 24, 25 becomes 48.
                    std::vector<uint8_t> blocks(size_t(blockBytes), 0);
                    std::memcpy(blocks.data(), source, size_t(imageBytes));
                    std::vector<uint8_t> staging(size_t(CalculateImageSize(w, h, target)));
                    if (!DecompressNativeTextureFormat(format, target, w, h, blocks.data(), w, h, staging.data()))
                    {
                        ErrorStringMsg("Metal: texture format %d could not be decompressed; upload stopped",
                                       int(format));
                        return;
                    }
                    texture->replaceRegion(MTLRegion{{0, 0, uint32_t(z)}, {uint32_t(w), uint32_t(h), 1}},
                                           uint32_t(level), uint32_t(slice), staging.data(), rowBytes, targetImage);
                }
                else if (convert)
                {
                    // Both formats are uncompressed here, so the image is converted through a
                    // staging buffer of the target's size. The const_cast serves the image type;
                    // from is just the side that is copied from.
                    std::vector<uint8_t> staging(size_t(CalculateImageSize(w, h, target)));
                    ImageReference from(w, h, int(CalculateImageSize(w, 1, format)), format,
                                        const_cast<uint8_t*>(source));
                    ImageReference to(w, h, int(rowBytes), target, staging.data());
                    to.BlitImage(from, ImageReference::BLIT_COPY);
                    texture->replaceRegion(MTLRegion{{0, 0, uint32_t(z)}, {uint32_t(w), uint32_t(h), 1}},
                                           uint32_t(level), uint32_t(slice), staging.data(), rowBytes, targetImage);
                }
                else
                    texture->replaceRegion(MTLRegion{{0, 0, uint32_t(z)}, {uint32_t(w), uint32_t(h), 1}},
                                           uint32_t(level), uint32_t(slice), source, rowBytes, targetImage);
                // Advances by the source size even after a conversion, since the next image
                // follows in the source format.
                source += imageBytes;
            }
        }
    }
}

// Replaces a rectangle in one level of an existing texture. The data is passed on unconverted, so
// format must have the texture's own layout. An unknown ID, null data or an empty rectangle is
// ignored silently; bad bounds or short data are reported.
void TexturesMetal::UploadSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                    int width, int height, TextureFormat format)
{
    Entry* entry = Find(id);
    if (entry == nullptr || !entry->texture || data == nullptr || width <= 0 || height <= 0)
        return;
    MTLTexture* texture = entry->texture.get();
    // The level is checked first because the size lookups after it need a valid one. The sums are
    // made in 64 bits so a large x or y cannot wrap: in a 2 x 2 level, x = 1 and width 2 give 3
    // and are refused.
    if (mipLevel < 0 || uint32_t(mipLevel) >= texture->mipmapLevelCount() || x < 0 || y < 0 ||
        int64_t(x) + width > int64_t(texture->levelWidth(uint32_t(mipLevel))) ||
        int64_t(y) + height > int64_t(texture->levelHeight(uint32_t(mipLevel))))
    {
        ErrorString("Metal: texture sub-upload outside its mip level; ignored");
        return;
    }
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const uint32_t pixelBytes = MTLPixelFormatBytesPerPixel(texture->pixelFormat());
    // Two bounds: the rows must fit the given data, and each row must hold enough bytes for the
    // texture's own pixels. Two pixels of a 2-byte format give 4 bytes where a 4-byte texture
    // would read 8. A pixel size of 0 skips the second check.
    if (rowBytes <= 0 || uint64_t(rowBytes) * uint64_t(height) > dataSize ||
        (pixelBytes != 0 && uint64_t(rowBytes) < uint64_t(width) * pixelBytes))
    {
        ErrorString("Metal: texture sub-upload data is too short for its rectangle; ignored");
        return;
    }
    texture->replaceRegion(MTLRegionMake2D(uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)),
                           uint32_t(mipLevel), data, uint32_t(rowBytes));
}
