#pragma once
// Debug textures of one realtime-GI system: its charting, albedo, emission,
// irradiance, directionality or lit input sample points as a new hidden
// Texture2D, built from the runtime's data or read back from the system's
// output atlas. The GI debug views cache them by the runtime texture hash.
//
//   int id = EnlightenRuntimeManager::Get()->CreateRuntimeTexture(inputSystemHash, kGITextureTypeAlbedo);
//
// Main thread only. Failures give instance id 0 and log nothing.
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Utilities/Hash128.h"

#include <vector>

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
struct EnlightenSystemInformation;

class CreateEnlightenRuntimeTextureJob
{
public:
    enum Result
    {
        kSuccess = 0,
        kSizeUnknown = 2,
        kNotInSceneMapping = 3,
        kNoSourceTexture = 4,
        kNoSystemData = 5,
        kNoDestinationTexture = 6
    };

    CreateEnlightenRuntimeTextureJob(EnlightenRuntimeManager& manager, const EnlightenSceneMapping& mapping,
                                     GITextureType type, const Hash128& textureHash, const Hash128& inputSystemHash);

    // Instance id of the built texture, 0 on failure.
    int Create();
    bool Prepare();
    Result CreateRuntimeTexture();
    Result CreateRuntimeTextureInternalColorRGBA32();
    Result CreateRuntimeTextureInternalColorRGBAf();
    Texture2D* GetDestination() const { return m_Destination; }

private:
    // Types 3 and 4 read from the atlas: a chunked terrain's chunks share their edge texels.
    bool SourceRegion(int width, int height, int& regionWidth, int& regionHeight) const;
    // A chunked terrain's chunks side by side, and their total size; read(chunk hash, texels, count)
    // gives each chunk's data.
    template <class Texel, class ReadChunk>
    Result PlaceChunks(int width, int height, int chunksX, int chunksY, std::vector<Texel>& texels, int& totalWidth,
                       int& totalHeight, ReadChunk read) const;

    EnlightenRuntimeManager& m_Manager;
    const EnlightenSceneMapping& m_Mapping;
    GITextureType m_Type;
    Hash128 m_TextureHash;
    Hash128 m_InputSystemHash;
    Texture2D* m_Source = nullptr;
    Texture2D* m_Destination = nullptr;
};
