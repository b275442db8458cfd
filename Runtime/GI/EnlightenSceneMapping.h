#pragma once
// The realtime-GI scene mapping: which renderers and terrains belong to which
// GI system, which atlas each system is packed into, and the scene's probe
// sets. The active lightmap settings hold the merged tables of every loaded
// scene; the scene ranges say what each scene contributed so that an unloaded
// scene's share can be erased and the rest renumbered.
//
//   EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
//   mapping.SetSceneHandle(mainScene);                  // the scene's own tables
//   mapping.Append(additiveScene, loadedMapping);       // an additive load
//   RemapLightmapIndex remap = mapping.Erase(mapping.FindSceneIndex(additiveScene));
//   const EnlightenRendererInformation* info = mapping.GetRendererInformation(instanceID);
//
// Main thread only: scene loading and unloading change it, readers must not overlap.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <utility>

// The mapping's hashes are stored as four 32-bit words.
struct Hash128Words
{
    static const char* GetTypeString() { return "Hash128"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    Hash128 ToHash() const;
    static Hash128Words FromHash(const Hash128& hash);
    uint32_t words[4] = {0, 0, 0, 0};
};

struct EnlightenRendererInformation
{
    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    int32_t systemId = 0;
    Hash128 instanceHash;
};

struct EnlightenSystemInformation
{
    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct EnlightenSystemAtlasInformation
{
    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;
};

struct EnlightenTerrainChunksInformation
{
    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
};

// What one loaded scene contributed (in the lightmap settings' list: its lightmaps).
struct SceneRange
{
    int32_t sceneHandle;
    int32_t start;
    int32_t count;
    int32_t probesetStart;
    int32_t probesetCount;
};
typedef dynamic_array<SceneRange> SceneRangeList;

// (first old index that moved, amount added to every index at or above it); (-1, 0) when nothing moved.
typedef std::pair<int32_t, int32_t> RemapLightmapIndex;

int FindSceneIndex(const SceneRangeList& ranges, int sceneHandle);
void InitializeMainSceneRange(int sceneHandle, int count, int probesetCount, SceneRangeList& ranges);
void AppendSceneRange(int sceneHandle, int start, int count, int probesetStart, int probesetCount,
                      SceneRangeList& ranges);

class EnlightenSceneMapping
{
public:
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    const EnlightenRendererInformation* GetRenderersBegin(int systemIndex) const;
    int GetRenderersSize(int systemIndex) const;
    const EnlightenRendererInformation* GetRendererInformation(int instanceID) const;
    Hash128 GetInputSystemHash(int instanceID) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;
    int FindSceneIndex(int sceneHandle) const { return ::FindSceneIndex(m_SceneRanges, sceneHandle); }

    bool GetTerrainMainChunkSystemId(int& systemId, int terrainInstanceID, int* numChunksInX, int* numChunksInY) const;
    bool GetTerrainChunkUVST(Vector4f& uvst, int terrainInstanceID, const Hash128& inputSystemHash) const;
    bool GetTerrainNumChunks(int& numChunksInX, int& numChunksInY, const Hash128& inputSystemHash) const;

    void BuildRemapTables();
    int GetSystemIdFromInputSystemHash(const Hash128& hash) const;
    const EnlightenSystemInformation* GetEnlightenSystemForInputSystemHash(const Hash128& hash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlasForInputSystemHash(const Hash128& hash) const;

    // The entry's scale-offset, corrected for a statically batched renderer whose
    // combined mesh already carries its own realtime scale-offset (null when not batched).
    static Vector4f GetDynamicLightmapSTInSystem(const Vector4f* staticBatchRealtimeST,
                                                 const EnlightenRendererInformation& info);

    void SetSceneHandle(int sceneHandle);
    void Append(int sceneHandle, const EnlightenSceneMapping& other);
    RemapLightmapIndex Erase(int sceneIndex);

    // The tables come from scene files: every index the operations follow must fit.
    // Returns an empty string when they do, else what does not fit.
    core::string CheckInvariants() const;
    // After a read: a mapping that breaks an invariant is emptied with an error naming the scene.
    void ValidateAfterRead(const char* sceneName);
    void Clear();
    // Takes over another mapping's tables (the active scene changes).
    void TakeTablesFrom(const EnlightenSceneMapping& other);

    bool HasSystemsOrProbesets() const { return !m_Systems.empty() || !m_Probesets.empty(); }
    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<Hash128>& GetProbesets() const { return m_Probesets; }
    const SceneRangeList& GetSceneRanges() const { return m_SceneRanges; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }

    // Filled by the data builder and tests; BuildRemapTables afterwards.
    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    SceneRangeList m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;

private:
    vector_map<int32_t, uint32_t> m_RendererRemap;
};
