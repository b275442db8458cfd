/*
 * Turns one system's GI data into a new texture for the debug views, and answers the size and
 * texel queries behind it. A job first prepares, which picks the source atlas texture and builds a
 * destination of the final size, and then fills that destination through either an 8-bit or a
 * float route. Irradiance and directionality are cut out of the shared output atlas, while the
 * other types are read from the system's own buffers through the manager. A chunked terrain is
 * shown whole, so both steps work out its combined size and have to agree on it. The manager's
 * methods find a system by using its input hash as the kit GUID.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeTextures.h"

#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace enlighten_runtime_textures_detail
{
// Reads four consecutive halves, so the pointer must sit on a texel boundary; callers pass the
// buffer start plus i * 4.
ColorRGBAf HalfTexel(const uint16_t* halves)
{
    return ColorRGBAf(Geo::ConvertHalfToFloat(halves[0]), Geo::ConvertHalfToFloat(halves[1]),
                      Geo::ConvertHalfToFloat(halves[2]), Geo::ConvertHalfToFloat(halves[3]));
}

ColorRGBA32 ToRGBA32(const ColorRGBAf& colour)
{
    ColorRGBA32 texel;
    texel.Set(colour);
    return texel;
}
} // namespace enlighten_runtime_textures_detail

using namespace enlighten_runtime_textures_detail;

CreateEnlightenRuntimeTextureJob::CreateEnlightenRuntimeTextureJob(EnlightenRuntimeManager& manager,
                                                                   const EnlightenSceneMapping& mapping,
                                                                   GITextureType type, const Hash128& textureHash,
                                                                   const Hash128& inputSystemHash)
    : m_Manager(manager), m_Mapping(mapping), m_Type(type), m_TextureHash(textureHash),
      m_InputSystemHash(inputSystemHash)
{
}

int CreateEnlightenRuntimeTextureJob::Create()
{
    // The result can be ignored because the fill routines repeat the size and mapping lookups and
    // fail by themselves, and they test the source and destination that Prepare sets.
    Prepare();
    if (CreateRuntimeTexture() != kSuccess || !m_Destination)
        return 0;
    m_Destination->UpdateImageDataDontTouchMipmap();
    return m_Destination->GetInstanceID();
}

bool CreateEnlightenRuntimeTextureJob::Prepare()
{
    const EnlightenSystemInformation* system = m_Mapping.GetEnlightenSystemForInputSystemHash(m_InputSystemHash);
    int width, height;
    if (!system || !m_Manager.GetRuntimeTextureSize(m_InputSystemHash, m_Type, width, height))
        return false;
    // A chunked terrain's view shows every chunk: the atlas region they share, or the chunks side by side.
    int chunksX = 0, chunksY = 0;
    // These two types live in the atlas, where a terrain's chunks overlap by one texel; the other
    // types have a separate buffer per chunk and are laid out without overlap.
    if (m_Type == kGITextureTypeIrradiance || m_Type == kGITextureTypeDirectionality)
    {
        m_Source = m_Manager.GetSystemTexture(system->radiositySystemHash, m_Type == kGITextureTypeIrradiance ? 0 : 1);
        // The same variables serve as input and output, which works because SourceRegion takes the
        // chunk size by value.
        SourceRegion(width, height, width, height);
    }
    else if (m_Mapping.GetTerrainNumChunks(chunksX, chunksY, m_InputSystemHash) && chunksX > 0 && chunksY > 0)
    {
        // Whole chunks side by side: 4 chunks of 33 texels give 132, where the atlas region for
        // the same chunks is 129 wide.
        width *= chunksX;
        height *= chunksY;
    }
    // This size must equal the total the fill routine computes later, since SetPixels32 is given
    // only a texel count and no width or height.
    m_Destination = BuildSystemTexture(width, height, m_Type);
    return m_Destination != nullptr;
}

CreateEnlightenRuntimeTextureJob::Result CreateEnlightenRuntimeTextureJob::CreateRuntimeTexture()
{
    // Only emission and irradiance gain from floats, and only when the irradiance format is
    // RGB9e5; in RGBA32 mode the stored bytes are copied as they are, and directionality takes the
    // 8-bit route in either mode.
    const bool floats = m_Type == kGITextureTypeEmissive || m_Type == kGITextureTypeIrradiance;
    return floats && EnlightenRuntimeManager::IsUsingRGB9e5Irradiance() ? CreateRuntimeTextureInternalColorRGBAf()
                                                                        : CreateRuntimeTextureInternalColorRGBA32();
}

bool CreateEnlightenRuntimeTextureJob::SourceRegion(int width, int height, int& regionWidth, int& regionHeight) const
{
    int chunksX = 0, chunksY = 0;
    if (m_Mapping.GetTerrainNumChunks(chunksX, chunksY, m_InputSystemHash) && chunksX > 0 && chunksY > 0)
    {
        // Neighbouring chunks share their border texels, so each chunk adds width - 1 and one last
        // column closes the region: 4 chunks of 33 texels cover 4 * 32 + 1 = 129.
        regionWidth = chunksX * (width - 1) + 1;
        regionHeight = chunksY * (height - 1) + 1;
        return true;
    }
    regionWidth = width;
    regionHeight = height;
    return false;
}

// Each chunk is a system of its own, placed by its offset in the terrain's UV space.
template <class Texel, class ReadChunk>
CreateEnlightenRuntimeTextureJob::Result
CreateEnlightenRuntimeTextureJob::PlaceChunks(int width, int height, int chunksX, int chunksY,
                                              std::vector<Texel>& texels, int& totalWidth, int& totalHeight,
                                              ReadChunk read) const
{
    // Every chunk keeps its full size here, so 2 x 3 chunks of 16 x 16 make 32 x 48 texels, the
    // same total that Prepare gives the destination.
    totalWidth = width * chunksX;
    totalHeight = height * chunksY;
    texels.assign(size_t(totalWidth) * size_t(totalHeight), Texel());
    // The loop takes chunksX * chunksY systems in a row from this id, so a terrain's chunks must
    // be adjacent in the mapping, starting with this system.
    const int first = m_Mapping.GetSystemIdFromInputSystemHash(m_InputSystemHash);
    const EnlightenRendererInformation* terrain = m_Mapping.GetRenderersBegin(first);
    std::vector<Texel> chunk(size_t(width) * height);
    for (int i = 0; i < chunksX * chunksY; ++i)
    {
        const int index = first + i;
        if (!terrain || index >= (int)m_Mapping.GetSystems().size())
            return kNoSystemData;
        const Hash128 chunkHash = m_Mapping.GetSystems()[index].inputSystemHash;
        Vector4f st;
        // One unreadable or unplaced chunk fails the whole picture; a reader that prefers a gap
        // has to return true itself.
        if (!read(chunkHash, chunk.data(), (int)chunk.size()) ||
            !m_Mapping.GetTerrainChunkUVST(st, terrain->renderer.GetInstanceID(), chunkHash))
            return kNoSystemData;
        // Offset divided by scale is the chunk's place in the grid. With a scale of 0.25 and an
        // offset of 0.5 the column is 2; adding 0.5 before the floor rounds to nearest, so 1.9996
        // from float error still gives 2.
        const int column = (int)std::floor(st.z / st.x + 0.5f), row = (int)std::floor(st.w / st.y + 0.5f);
        // A place outside the grid would make the copy below write outside the texel array.
        if (column < 0 || row < 0 || column >= chunksX || row >= chunksY)
            return kNoSystemData;
        // Rows are copied one at a time because the target is wider than a chunk. For 16 x 16
        // chunks in a 32-wide target, the chunk at column 1, row 1 starts at texel 16 * 32 + 16 =
        // 528.
        for (int y = 0; y < height; ++y)
            std::copy(chunk.begin() + ptrdiff_t(y) * width, chunk.begin() + ptrdiff_t(y + 1) * width,
                      texels.begin() + ptrdiff_t(row * height + y) * totalWidth + ptrdiff_t(column) * width);
    }
    return kSuccess;
}

CreateEnlightenRuntimeTextureJob::Result CreateEnlightenRuntimeTextureJob::CreateRuntimeTextureInternalColorRGBA32()
{
    int width, height;
    if (!m_Manager.GetRuntimeTextureSize(m_InputSystemHash, m_Type, width, height))
        return kSizeUnknown;
    const EnlightenSystemInformation* system = m_Mapping.GetEnlightenSystemForInputSystemHash(m_InputSystemHash);
    if (!system)
        return kNotInSceneMapping;
    std::vector<ColorRGBA32> texels;
    int totalWidth = width, totalHeight = height;
    int chunksX = 0, chunksY = 0;
    const bool chunked =
        m_Mapping.GetTerrainNumChunks(chunksX, chunksY, m_InputSystemHash) && chunksX > 0 && chunksY > 0;
    if (m_Type == kGITextureTypeIrradiance || m_Type == kGITextureTypeDirectionality)
    {
        if (!m_Source)
            return kNoSourceTexture;
        SourceRegion(width, height, totalWidth, totalHeight);
        texels.resize(size_t(totalWidth) * totalHeight);
        // The atlas is shared between systems, so the read starts at this system's offset; for a
        // terrain, one read from there covers the region of all its chunks.
        if (!m_Source->GetPixels(system->atlasOffsetX, system->atlasOffsetY, totalWidth, totalHeight, 0, texels.data(),
                                 0))
            return kNoSourceTexture;
    }
    else if (chunked)
    {
        const Result placed = PlaceChunks(width, height, chunksX, chunksY, texels, totalWidth, totalHeight,
                                          [this](const Hash128& chunk, ColorRGBA32* out, int count)
                                          { return m_Manager.GetRuntimeTextureDataRGBA32(chunk, m_Type, out, count); });
        if (placed != kSuccess)
            return placed;
    }
    else
    {
        texels.resize(size_t(width) * height);
        if (!m_Manager.GetRuntimeTextureDataRGBA32(m_InputSystemHash, m_Type, texels.data(), (int)texels.size()))
            return kNoSystemData;
    }
    if (!m_Destination)
        return kNoDestinationTexture;
    m_Destination->SetPixels32(0, texels.data(), (int)texels.size());
    return kSuccess;
}

// Reached only for emission and irradiance, so the branch that is not irradiance can assume
// emission.
CreateEnlightenRuntimeTextureJob::Result CreateEnlightenRuntimeTextureJob::CreateRuntimeTextureInternalColorRGBAf()
{
    int width, height;
    if (!m_Manager.GetRuntimeTextureSize(m_InputSystemHash, m_Type, width, height))
        return kSizeUnknown;
    const EnlightenSystemInformation* system = m_Mapping.GetEnlightenSystemForInputSystemHash(m_InputSystemHash);
    if (!system)
        return kNotInSceneMapping;
    int totalWidth = width, totalHeight = height;
    std::vector<ColorRGBAf> texels;
    if (m_Type == kGITextureTypeIrradiance)
    {
        if (!m_Source)
            return kNoSourceTexture;
        SourceRegion(width, height, totalWidth, totalHeight);
        texels.resize(size_t(totalWidth) * totalHeight);
        if (!m_Source->GetPixels(system->atlasOffsetX, system->atlasOffsetY, totalWidth, totalHeight, 0, texels.data(),
                                 0))
            return kNoSourceTexture;
    }
    else
    {
        // Unclamped emission; texels stay zero without data.
        const auto read = [this](const Hash128& system, ColorRGBAf* out, int count)
        {
            // Clearing first and returning true even without data lets a terrain chunk that has no
            // emission show as black instead of failing the whole view. The parameter hides the
            // outer variable of the same name and is the hash of the chunk being read.
            std::fill(out, out + count, ColorRGBAf(0, 0, 0, 0));
            const SystemCoreData* data = m_Manager.GetSystemDataForInputSystem(system);
            int coreWidth, coreHeight;
            // The loop stops at the smaller of the output and this system's own size, because the
            // count comes from the first chunk and another chunk's buffer may be shorter.
            if (data && data->GetEmissiveTextureData() && data->GetAlbedoSize(coreWidth, coreHeight))
                for (int i = 0; i < count && i < coreWidth * coreHeight; ++i)
                    out[i] = HalfTexel(data->GetEmissiveTextureData() + size_t(i) * 4);
            return true;
        };
        int chunksX = 0, chunksY = 0;
        if (m_Mapping.GetTerrainNumChunks(chunksX, chunksY, m_InputSystemHash) && chunksX > 0 && chunksY > 0)
        {
            const Result placed = PlaceChunks(width, height, chunksX, chunksY, texels, totalWidth, totalHeight, read);
            if (placed != kSuccess)
                return placed;
        }
        else
        {
            texels.resize(size_t(width) * height);
            read(m_InputSystemHash, texels.data(), (int)texels.size());
        }
    }
    if (!m_Destination)
        return kNoDestinationTexture;
    m_Destination->SetPixels(0, 0, totalWidth, totalHeight, (int)texels.size(), texels.data(), 0, 0);
    return kSuccess;
}

int EnlightenRuntimeManager::CreateRuntimeTexture(const Hash128& inputSystemHash, int textureType,
                                                  const EnlightenSceneMapping& mapping)
{
    // The type is cast without a check; a value the size query doesn't know fails there, and the
    // caller gets instance id 0.
    CreateEnlightenRuntimeTextureJob job(*this, mapping, GITextureType(textureType),
                                         GetRuntimeTextureHash(inputSystemHash, textureType), inputSystemHash);
    return job.Create();
}

const SystemCoreData* EnlightenRuntimeManager::GetSystemDataForInputSystem(const Hash128& inputSystemHash) const
{
    // Two steps are needed because the radiosity data is keyed by data hash, not input hash: the
    // input hash's two 64-bit halves form the GUID, and the map gives the data hash. An unknown
    // system yields null, which callers must test.
    const auto known = m_DataHashByGuid.find(Geo::GeoGuid{inputSystemHash.u64[0], inputSystemHash.u64[1]});
    return known != m_DataHashByGuid.end() ? m_RadiosityData.GetSystemData(known->second) : nullptr;
}

bool EnlightenRuntimeManager::GetRuntimeTextureSize(const Hash128& inputSystemHash, int textureType, int& width,
                                                    int& height) const
{
    const SystemCoreData* data = GetSystemDataForInputSystem(inputSystemHash);
    switch (textureType)
    {
    case kGITextureTypeAlbedo:
    case kGITextureTypeEmissive:
    {
        // A size is reported only when the buffer for that type exists, so a system without
        // emission fails here before a texture is built for it.
        const bool texels = textureType == kGITextureTypeAlbedo ? data && data->GetAlbedoTextureData()
                                                                : data && data->GetEmissiveTextureData();
        return texels && data->GetAlbedoSize(width, height);
    }
    case kGITextureTypeCharting:
        return GetRuntimeTextureSize(inputSystemHash, kGITextureTypeIrradiance, width, height);
    case kGITextureTypeIrradiance:
    case kGITextureTypeDirectionality:
        if (!data || !data->radiosityCore)
            return false;
        width = data->radiosityCore->width;
        height = data->radiosityCore->height;
        return true;
    case kGITextureTypeInputWorkspace:
    {
        const uint32_t points = data ? Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace) : 0;
        if (points == 0)
            return false;
        // Packs the points into a nearly square grid with room for all of them: 10 points give
        // width 3 and height 4, which is 12 texels. An exact square gets a spare row, so 9 points
        // also give 3 x 4.
        width = std::max(1, (int)std::sqrt((double)points));
        height = (int)((float)points / (float)width + 1.0f);
        return true;
    }
    default:
        return false;
    }
}

bool EnlightenRuntimeManager::GetRuntimeTextureDataRGBA32(const Hash128& inputSystemHash, int textureType,
                                                          ColorRGBA32* texels, int count)
{
    // The count is the capacity of the caller's array in texels, and no branch writes beyond it.
    if (!texels || count < 0)
        return false;
    const SystemCoreData* data = GetSystemDataForInputSystem(inputSystemHash);
    if (textureType == kGITextureTypeAlbedo || textureType == kGITextureTypeEmissive)
    {
        int width, height;
        if (!data || !data->radiosityCore || !Enlighten::GetTextureSize(data->radiosityCore, 1.0f, width, height))
            return false;
        // Bounded by both the system's size and the caller's array; texels past this number are
        // left untouched, unlike in the lit point view, which clears the array first.
        const size_t n = std::min(size_t(width) * height, size_t(count));
        if (textureType == kGITextureTypeAlbedo)
        {
            if (!data->GetAlbedoTextureData())
                return false;
            memcpy(texels, data->GetAlbedoTextureData(), n * 4);
            return true;
        }
        if (!data->GetEmissiveTextureData())
            return false;
        for (size_t i = 0; i < n; ++i)
            texels[i] = ToRGBA32(HalfTexel(data->GetEmissiveTextureData() + i * 4));
        return true;
    }
    if (textureType != kGITextureTypeInputWorkspace)
        return false;
    // The lit points need the kit's update manager, which may not exist yet; the test that follows
    // covers the case where it still doesn't after Prepare.
    if (!m_UpdateManager)
        Prepare();
    if (!m_UpdateManager || !data || !data->inputWorkspace)
        return false;
    // The kit hands over a copy of what lights the system, made between its updates.
    Enlighten::InputLightingBuffer* lighting =
        new (Geo::AlignedMalloc(sizeof(Enlighten::InputLightingBuffer), 16, "inputBuffer"))
            Enlighten::InputLightingBuffer();
    // The command carries the raw pointer and is only queued here, so the buffer must stay alive
    // until the flush, and its contents may be read only after it.
    m_UpdateManager->EnqueueCopyInputLightingBuffer(
        Enlighten::CopyInputLightingBufferInfo{Geo::GeoGuid{inputSystemHash.u64[0], inputSystemHash.u64[1]}, lighting});
    m_UpdateManager->FlushCommands();
    std::vector<Enlighten::InputWorkspaceDebugPoint> points;
    const uint32_t pointCount = Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
    for (uint32_t i = 0; i < pointCount; ++i)
    {
        Enlighten::InputWorkspaceDebugPoint point;
        Enlighten::GetInputWorkspaceDebugPoint(data->inputWorkspace, &point, (int)i);
        // Must come after the plain debug point call, since both write the same point and the lit
        // colour is what gets shown.
        Enlighten::GetInputWorkspaceLitDebugPoint(data->inputWorkspace, &point, (int)i, lighting);
        points.push_back(point);
    }
    // The buffer was built by placement new in aligned memory, so it needs an explicit destructor
    // call and then the matching aligned free; a plain delete would be wrong.
    lighting->~InputLightingBuffer();
    Geo::AlignedFree(lighting, "inputBuffer");
    // The grid usually has more texels than points, so the rest must be cleared: 10 points in a 3
    // x 4 grid leave 2 texels at zero alpha, while real points get alpha 1.
    std::fill(texels, texels + count, ColorRGBA32(0, 0, 0, 0));
    for (size_t i = 0; i < points.size() && i < size_t(count); ++i)
        texels[i] = ToRGBA32(ColorRGBAf(points[i].m_Colour[0], points[i].m_Colour[1], points[i].m_Colour[2], 1.0f));
    return true;
}
