#pragma once
// The part of a procedural material that travels between the main thread and
// the procedural-texture worker: a snapshot posted to the worker, linked and
// rendered with there, and copied back into the material. Also one generation
// pass (which inputs and outputs are pushed, when the kit starts) and the disk
// cache of generated outputs.
//
//   ProceduralMaterialData* copy = ...; copy->CopyFromMaterial(material);   // main thread
//   copy->ProcessTextures(results);                                           // worker
//   material.SetData(*copy);                                                  // main thread
//
// A snapshot is owned by one message or list at a time; its counted blocks
// (linked data, package data, raw textures, strings) are shared atomically.
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceData.h"
#include "Runtime/Graphics/Substance/SubstanceInput.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

class Image;
class ProceduralMaterial;

extern const uint32_t kSubstanceCachePreamble; // 0xF0000D01

struct TextureInput
{
    TextureInput() = default;
    TextureInput(const TextureInput& other) { *this = other; }
    // Frees this input's image and buffer, then copies the id and the record.
    TextureInput& operator=(const TextureInput& other);
    ~TextureInput() { Clean(); }
    void ClearImage();
    void Clean();

    int32_t textureInstanceID = 0;
    uint8_t kitRecord[32] = {};
    Image* image = nullptr;
    void* buffer = nullptr;
};

struct SubstanceRawTextureShared
{
    std::atomic<int32_t> referenceCount{1};
    void* buffer = nullptr;
    void Retain();
    void Release();
};

// Generated or cached textures by texture instance id.
typedef std::map<int32_t, SubstanceTexture_> SubstanceTextureMap;

class ProceduralMaterialData
{
public:
    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData&) = delete;
    ProceduralMaterialData& operator=(const ProceduralMaterialData&) = delete;
    ~ProceduralMaterialData();

    void CopyFromData(const ProceduralMaterialData& other);
    void CopyFromMaterial(ProceduralMaterial& material);
    void SetArchiveData(SubstanceArchiveData* archive);
    void SetSubstanceData(SubstanceData* data); // takes over the caller's reference
    void Clean();
    void SyncMaterial();

    // One pass on the worker; true when results are to be delivered.
    bool ProcessTextures(SubstanceTextureMap& results);
    void ApplyInputs(bool& changed, bool hintPass, std::set<uint32_t>& altered);
    void ApplyOutputs(bool& changed, bool hintPass, std::set<uint32_t>& altered, const std::set<uint32_t>& cached);

    // The disk cache (worker).
    core::string GetCacheFolder() const;
    bool ReadCachedTexture(core::string& path, SubstanceTextureMap& results, const core::string& folder,
                           const ProceduralTextureData& output, bool checkOnly) const;
    bool WriteCachedTexture(core::string& path, const core::string& folder, const ProceduralTextureData& output,
                            const SubstanceTexture_& texture) const;
    // Loads every cached output into `results` (replacing it); true when all were.
    bool PreProcess(std::set<uint32_t>& loaded, SubstanceTextureMap& results);
    void PostProcess(const SubstanceTextureMap& generated, const std::set<uint32_t>& loaded);

    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }

    int32_t m_MaterialInstanceID = 0;
    SubstanceData* m_SubstanceData = nullptr;
    SubstanceArchiveData* m_ArchiveData = nullptr;
    core::string m_PrototypeName;
    uint32_t m_Flags = 0;
    std::vector<SubstanceInput> m_Inputs;
    std::vector<TextureInput> m_TextureInputs;
    std::vector<ProceduralTextureData> m_Outputs;
    std::map<uint32_t, SubstanceRawTextureShared*> m_RawTextures;
    Hash128 m_Hash;
    int32_t m_LoadingBehavior = 1;
};

// The cache folder's name: each hash byte in decimal, byte 0 first.
core::string GetSubstanceCacheFolderName(const Hash128& hash);
// Bytes of the mip chain of a kit texture in its generation format (0 mips: a full chain).
uint64_t GetSubstanceTextureByteSize(const SubstanceTexture_& texture, TextureFormat format);
