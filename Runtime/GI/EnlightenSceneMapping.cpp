/*
 * Keeps the realtime GI tables as flat arrays that refer to each other by index, and keeps those
 * indices right while scenes come and go. After a read, ValidateAfterRead checks the indices and
 * builds the instance ID lookup, and SetSceneHandle records the tables as one scene's range.
 * Append adds another scene's rows at the end and shifts their indices; Erase uses a recorded
 * range to cut a scene out and shift the rows behind it back. The lookups lead from a renderer,
 * terrain or hash to a system and its atlas, and some follow stored indices without a check of
 * their own.
 */
#include "Runtime/GI/EnlightenSceneMapping.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cstring>

// The hash is transferred as four separately named 32-bit fields in word order, not as one block
// of bytes.
template <class TransferFunction> void Hash128Words::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(words[0], "hash[0]");
    transfer.Transfer(words[1], "hash[1]");
    transfer.Transfer(words[2], "hash[2]");
    transfer.Transfer(words[3], "hash[3]");
}

Hash128 Hash128Words::ToHash() const
{
    Hash128 hash;
    // Raw bytes are copied, so the word values depend on the machine's byte order. FromHash copies
    // the same way, so a round trip gives back the same hash.
    std::memcpy(hash.GetBytes(), words, sizeof(words));
    return hash;
}

Hash128Words Hash128Words::FromHash(const Hash128& hash)
{
    Hash128Words result;
    std::memcpy(result.words, hash.GetBytes(), sizeof(result.words));
    return result;
}

namespace enlighten_scene_mapping_detail
{
// Transfers through a temporary made of words, since that is the stored form. The hash itself is
// assigned only when reading; a write leaves it untouched.
template <class TransferFunction> void TransferHash(TransferFunction& transfer, Hash128& hash, const char* name)
{
    Hash128Words words = Hash128Words::FromHash(hash);
    transfer.Transfer(words, name);
    if (transfer.IsReading())
        hash = words.ToHash();
}

// Erases the half-open range [first, last) after clamping it to the array. With 5 elements, a
// range of 3 to 9 erases elements 3 and 4, and a last below first erases nothing.
template <class T> void EraseRange(dynamic_array<T>& array, size_t first, size_t last)
{
    first = std::min(first, array.size());
    last = std::min(std::max(last, first), array.size());
    array.erase(array.begin() + first, array.begin() + last);
}
} // namespace enlighten_scene_mapping_detail

using namespace enlighten_scene_mapping_detail;

template <class TransferFunction> void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
    transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
    transfer.Transfer(systemId, "systemId");
    TransferHash(transfer, instanceHash, "instanceHash");
}

template <class TransferFunction> void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(rendererIndex, "rendererIndex");
    transfer.Transfer(rendererSize, "rendererSize");
    transfer.Transfer(atlasIndex, "atlasIndex");
    transfer.Transfer(atlasOffsetX, "atlasOffsetX");
    transfer.Transfer(atlasOffsetY, "atlasOffsetY");
    TransferHash(transfer, inputSystemHash, "inputSystemHash");
    TransferHash(transfer, radiositySystemHash, "radiositySystemHash");
}

template <class TransferFunction> void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(atlasSize, "atlasSize");
    TransferHash(transfer, atlasHash, "atlasHash");
    transfer.Transfer(firstSystemId, "firstSystemId");
}

template <class TransferFunction> void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSystemId, "firstSystemId");
    transfer.Transfer(numChunksInX, "numChunksInX");
    transfer.Transfer(numChunksInY, "numChunksInY");
}

// Neither the scene ranges nor the instance ID lookup is transferred. After a read the lookup must
// be rebuilt, which ValidateAfterRead does, and SetSceneHandle must record the range.
template <class TransferFunction> void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Align();
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Align();
    // Filled from m_Probesets in both directions because a write sends these words; after a read
    // they are converted back below.
    dynamic_array<Hash128Words> probesets(kMemTempAlloc);
    probesets.reserve(m_Probesets.size());
    for (const Hash128& hash : m_Probesets)
        probesets.push_back(Hash128Words::FromHash(hash));
    transfer.Transfer(probesets, "m_Probesets");
    transfer.Align();
    if (transfer.IsReading())
    {
        // Cleared first, or the hashes read would be added behind the old ones.
        m_Probesets.clear();
        for (const Hash128Words& words : probesets)
            m_Probesets.push_back(words.ToHash());
    }
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Align();
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    transfer.Align();
}

INSTANTIATE_TEMPLATE_TRANSFER(EnlightenSceneMapping)

int FindSceneIndex(const SceneRangeList& ranges, int sceneHandle)
{
    // The first range with the handle wins. The -1 for an unknown handle can go straight to Erase,
    // which then changes nothing.
    for (size_t i = 0; i < ranges.size(); i++)
        if (ranges[i].sceneHandle == sceneHandle)
            return int(i);
    return -1;
}

// Starts the list over with a single range that begins at 0 in both tables. With no entries to
// record it returns before the clear, so the list keeps what it had.
void InitializeMainSceneRange(int sceneHandle, int count, int probesetCount, SceneRangeList& ranges)
{
    if (count == 0 && probesetCount == 0)
        return;
    ranges.clear();
    ranges.push_back(SceneRange{sceneHandle, 0, count, 0, probesetCount});
}

// Both starts are the table sizes before the scene's rows are added. Unlike the main scene, a
// scene that contributes nothing still gets a range here.
void AppendSceneRange(int sceneHandle, int start, int count, int probesetStart, int probesetCount,
                      SceneRangeList& ranges)
{
    ranges.push_back(SceneRange{sceneHandle, start, count, probesetStart, probesetCount});
}

// Points at the first of GetRenderersSize consecutive entries; a system with no renderers still
// gives a pointer, so check the size before reading. The pointer goes stale once m_Renderers
// changes.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderersBegin(int systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return nullptr;
    return m_Renderers.data() + m_Systems[systemIndex].rendererIndex;
}

int EnlightenSceneMapping::GetRenderersSize(int systemIndex) const
{
    if (systemIndex < 0 || size_t(systemIndex) >= m_Systems.size())
        return 0;
    return int(m_Systems[systemIndex].rendererSize);
}

// Goes through the lookup made by BuildRemapTables, so after a direct change to m_Renderers it can
// miss an entry or return the wrong one until that is run again.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int instanceID) const
{
    auto it = m_RendererRemap.find(instanceID);
    return it != m_RendererRemap.end() ? &m_Renderers[it->second] : nullptr;
}

// An unknown instance ID gives a default hash. For a known one, systemId is used as an index
// without a check, which relies on the range CheckInvariants tests.
Hash128 EnlightenSceneMapping::GetInputSystemHash(int instanceID) const
{
    const EnlightenRendererInformation* info = GetRendererInformation(instanceID);
    if (info == nullptr)
        return Hash128();
    return m_Systems[info->systemId].inputSystemHash;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    // The output runs parallel to m_Systems: entry i is the hash of system i.
    out.resize_initialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); i++)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const
{
    out = m_Probesets;
}

// A terrain is recognised by the first renderer of its first system, so entries without such a
// renderer are skipped. On false the outputs are left as they were; the two chunk counts may be
// null.
bool EnlightenSceneMapping::GetTerrainMainChunkSystemId(int& systemId, int terrainInstanceID, int* numChunksInX,
                                                        int* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetRenderersBegin(terrain.firstSystemId);
        if (first == nullptr || GetRenderersSize(terrain.firstSystemId) == 0 ||
            first->renderer.GetInstanceID() != terrainInstanceID)
            continue;
        systemId = terrain.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = terrain.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

// Finds the terrain by its first renderer, then the chunk whose system has the given hash. A
// terrain's chunks are consecutive systems from firstSystemId, stored row by row along X.
bool EnlightenSceneMapping::GetTerrainChunkUVST(Vector4f& uvst, int terrainInstanceID,
                                                const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetRenderersBegin(terrain.firstSystemId);
        if (first == nullptr || GetRenderersSize(terrain.firstSystemId) == 0 ||
            first->renderer.GetInstanceID() != terrainInstanceID)
            continue;
        const int chunks = terrain.numChunksInX * terrain.numChunksInY;
        for (int j = 0; j < chunks; j++)
        {
            const size_t system = size_t(terrain.firstSystemId) + size_t(j);
            // The bounds test comes first because the chunk counts could lead past the end of
            // m_Systems.
            if (system >= m_Systems.size() || m_Systems[system].inputSystemHash != inputSystemHash)
                continue;
            const float x = 1.0f / float(terrain.numChunksInX);
            const float y = 1.0f / float(terrain.numChunksInY);
            // Scale in x and y, offset in z and w. With 4 by 2 chunks, chunk 5 lies in column 1 of
            // row 1, so the result is (0.25, 0.5, 0.25, 0.5).
            uvst = Vector4f(x, y, x * float(j % terrain.numChunksInX), y * float(j / terrain.numChunksInX));
            return true;
        }
    }
    return false;
}

// Compares the hash with each terrain's first system only, unlike GetTerrainChunkUVST, which tries
// all of its chunks. The outputs are written only when it returns true.
bool EnlightenSceneMapping::GetTerrainNumChunks(int& numChunksInX, int& numChunksInY,
                                                const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (terrain.firstSystemId < 0 || size_t(terrain.firstSystemId) >= m_Systems.size() ||
            m_Systems[terrain.firstSystemId].inputSystemHash != inputSystemHash)
            continue;
        numChunksInX = terrain.numChunksInX;
        numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

// Must run after every change to m_Renderers or its order, since the lookup stores positions in
// that array. Entries are pushed unsorted and sorted once at the end, before anything searches
// them.
void EnlightenSceneMapping::BuildRemapTables()
{
    m_RendererRemap.clear();
    for (size_t i = 0; i < m_Renderers.size(); i++)
        m_RendererRemap.push_unsorted(std::make_pair(int32_t(m_Renderers[i].renderer.GetInstanceID()), uint32_t(i)));
    // Stable, keeping the first of equal ids: an id listed twice maps to its lowest index.
    m_RendererRemap.sort_clear_duplicates();
}

// Linear scan; when several systems share a hash, the one with the lowest index is returned.
int EnlightenSceneMapping::GetSystemIdFromInputSystemHash(const Hash128& hash) const
{
    for (size_t i = 0; i < m_Systems.size(); i++)
        if (m_Systems[i].inputSystemHash == hash)
            return int(i);
    return -1;
}

// The pointer refers into m_Systems and goes stale when a scene is appended or erased.
const EnlightenSystemInformation* EnlightenSceneMapping::GetEnlightenSystemForInputSystemHash(const Hash128& hash) const
{
    const int index = GetSystemIdFromInputSystemHash(hash);
    return index >= 0 ? &m_Systems[index] : nullptr;
}

// Accepts null and returns null for it, which lets GetSystemAtlasForInputSystemHash pass on a
// failed search without a test.
const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[system->atlasIndex];
}

const EnlightenSystemAtlasInformation*
EnlightenSceneMapping::GetSystemAtlasForInputSystemHash(const Hash128& hash) const
{
    return GetSystemAtlas(GetEnlightenSystemForInputSystemHash(hash));
}

Vector4f EnlightenSceneMapping::GetDynamicLightmapSTInSystem(const Vector4f* staticBatchRealtimeST,
                                                             const EnlightenRendererInformation& info)
{
    const Vector4f& s = info.dynamicLightmapSTInSystem;
    if (staticBatchRealtimeST == nullptr)
        return s;
    const Vector4f& r = *staticBatchRealtimeST;
    // Undoes the batch's transform r before applying s, so that mesh coordinates already moved by
    // r end up where s would put the originals. In x, with s scale 0.5 offset 0.25 and r scale 0.5
    // offset 0.5, the result is scale 1 offset -0.25: u = 1 is stored as 1.0 and maps to 0.75, the
    // same as 0.5 * 1 + 0.25. Neither scale of r may be zero.
    return Vector4f(s.x / r.x, s.y / r.y, s.z - (r.z / r.x) * s.x, s.w - (r.w / r.y) * s.y);
}

// Assigns everything now in the tables to one scene, so it belongs before any Append; later it
// would merge the ranges of all scenes into one. Empty tables leave no range at all.
void EnlightenSceneMapping::SetSceneHandle(int sceneHandle)
{
    m_SceneRanges.clear();
    InitializeMainSceneRange(sceneHandle, int(m_Systems.size()), int(m_Probesets.size()), m_SceneRanges);
}

// Adds the other mapping's rows behind the existing ones and raises their indices by the old table
// sizes. With 3 systems present, the other's system 0 becomes system 3, and its renderers, atlases
// and terrains follow. Existing rows keep their positions.
void EnlightenSceneMapping::Append(int sceneHandle, const EnlightenSceneMapping& other)
{
    // The sizes must be taken before the inserts, since they are both the offsets to add and the
    // first rows to adjust.
    const uint32_t r0 = uint32_t(m_Renderers.size());
    const int32_t s0 = int32_t(m_Systems.size());
    const int32_t a0 = int32_t(m_SystemAtlases.size());
    const size_t t0 = m_TerrainChunks.size();
    const int32_t p0 = int32_t(m_Probesets.size());
    AppendSceneRange(sceneHandle, s0, int(other.m_Systems.size()), p0, int(other.m_Probesets.size()), m_SceneRanges);

    m_Renderers.insert(m_Renderers.end(), other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), other.m_Systems.begin(), other.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    m_Probesets.insert(m_Probesets.end(), other.m_Probesets.begin(), other.m_Probesets.end());

    // Starts at the first new row; going over the old rows would shift indices that are already
    // right.
    for (size_t i = r0; i < m_Renderers.size(); i++)
        m_Renderers[i].systemId += s0;
    for (size_t i = size_t(s0); i < m_Systems.size(); i++)
    {
        m_Systems[i].rendererIndex += r0;
        m_Systems[i].atlasIndex += a0;
    }
    for (size_t i = size_t(a0); i < m_SystemAtlases.size(); i++)
        m_SystemAtlases[i].firstSystemId += s0;
    for (size_t i = t0; i < m_TerrainChunks.size(); i++)
        m_TerrainChunks[i].firstSystemId += s0;
    BuildRemapTables();
}

// Cuts one scene's rows out of all tables and closes the gaps. The result tells how atlas indices
// moved: if scenes own atlases 0 to 1, 2, and 3 to 5, erasing the middle one gives (3, -1), so old
// atlas 3 is now 2. An index outside the list changes nothing and returns (-1, 0).
RemapLightmapIndex EnlightenSceneMapping::Erase(int sceneIndex)
{
    if (sceneIndex < 0 || size_t(sceneIndex) >= m_SceneRanges.size())
        return RemapLightmapIndex(-1, 0);
    // Copied, because the entry is removed from the list two lines below while its values are
    // needed to the end.
    const SceneRange range = m_SceneRanges[sceneIndex];
    const bool wasLast = size_t(sceneIndex) + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + sceneIndex);

    RemapLightmapIndex result(-1, 0);
    // A scene may have probe sets but no systems; then only the probe set and range steps below
    // have work to do.
    if (range.count > 0 && size_t(range.start) + size_t(range.count) <= m_Systems.size())
    {
        const EnlightenSystemInformation& firstSystem = m_Systems[range.start];
        const EnlightenSystemInformation& lastSystem = m_Systems[range.start + range.count - 1];
        const uint32_t rendererStart = firstSystem.rendererIndex;
        // Takes the scene's renderers as one block, from its first system's start to its last
        // system's end. This needs systems listed in the order of their renderers, which
        // CheckInvariants demands.
        const uint32_t rendererEnd = lastSystem.rendererIndex + lastSystem.rendererSize;
        const uint32_t rendererCount = rendererEnd - rendererStart;

        // Seeded so that the first system replaces both values; the loop then finds the lowest and
        // highest atlas the scene uses.
        int32_t firstAtlas = int32_t(m_SystemAtlases.size()), lastAtlas = 0;
        for (int32_t i = range.start; i < range.start + range.count; i++)
        {
            firstAtlas = std::min(firstAtlas, m_Systems[i].atlasIndex);
            lastAtlas = std::max(lastAtlas, m_Systems[i].atlasIndex);
        }
        const int32_t atlasCount = lastAtlas + 1 - firstAtlas;

        // All positions and counts were worked out above because firstSystem and lastSystem refer
        // into m_Systems, which is about to change.
        EraseRange(m_Renderers, rendererStart, rendererEnd);
        EraseRange(m_Systems, size_t(range.start), size_t(range.start + range.count));
        EraseRange(m_SystemAtlases, size_t(firstAtlas), size_t(lastAtlas + 1));

        // The rows now starting at rendererStart belong to later scenes, whose systems have moved
        // down by range.count.
        for (size_t i = rendererStart; i < m_Renderers.size(); i++)
            m_Renderers[i].systemId -= range.count;
        for (size_t i = size_t(range.start); i < m_Systems.size(); i++)
        {
            m_Systems[i].rendererIndex -= rendererCount;
            m_Systems[i].atlasIndex -= atlasCount;
        }
        for (size_t i = size_t(firstAtlas); i < m_SystemAtlases.size(); i++)
            m_SystemAtlases[i].firstSystemId -= range.count;

        // Terrains of earlier scenes are kept as they are, those of the erased scene are dropped,
        // and those of later scenes are kept with a lowered first system.
        dynamic_array<EnlightenTerrainChunksInformation> kept(m_TerrainChunks.get_memory_label());
        for (EnlightenTerrainChunksInformation terrain : m_TerrainChunks)
        {
            if (terrain.firstSystemId >= range.start + range.count)
                terrain.firstSystemId -= range.count;
            else if (terrain.firstSystemId >= range.start)
                continue;
            kept.push_back(terrain);
        }
        m_TerrainChunks = kept;
        // Behind the last scene there are no atlases to renumber, so the result stays (-1, 0).
        if (!wasLast)
            result = RemapLightmapIndex(lastAtlas + 1, -atlasCount);
    }
    if (range.probesetCount > 0)
        EraseRange(m_Probesets, size_t(range.probesetStart), size_t(range.probesetStart + range.probesetCount));
    // The erased entry is already gone, so sceneIndex is now the next scene. Ranges with a zero
    // count own no rows, and their start is left alone.
    for (size_t i = size_t(sceneIndex); i < m_SceneRanges.size(); i++)
    {
        if (m_SceneRanges[i].count >= 1)
            m_SceneRanges[i].start -= range.count;
        if (m_SceneRanges[i].probesetCount >= 1)
            m_SceneRanges[i].probesetStart -= range.probesetCount;
    }
    // Renderer positions have moved and some are gone, so the old lookup would return wrong
    // entries.
    BuildRemapTables();
    return result;
}

// Stops at the first index that does not fit and describes it. The scene ranges and the instance
// ID lookup are not examined.
core::string EnlightenSceneMapping::CheckInvariants() const
{
    const int64_t systems = int64_t(m_Systems.size());
    const int64_t renderers = int64_t(m_Renderers.size());
    const int64_t atlases = int64_t(m_SystemAtlases.size());
    for (size_t i = 0; i < m_Renderers.size(); i++)
        if (m_Renderers[i].systemId < 0 || m_Renderers[i].systemId >= systems)
            return Format("renderer %d names system %d of %d", int(i), m_Renderers[i].systemId, int(systems));
    // Each system's renderers must start at or after the end of the previous system's; gaps are
    // allowed, overlaps are not.
    int64_t previousEnd = 0;
    for (size_t i = 0; i < m_Systems.size(); i++)
    {
        const EnlightenSystemInformation& system = m_Systems[i];
        // Added in 64 bits, as a 32-bit sum of two large stored values could wrap round and pass
        // the test.
        const int64_t end = int64_t(system.rendererIndex) + int64_t(system.rendererSize);
        if (int64_t(system.rendererIndex) < previousEnd || end > renderers)
            return Format("system %d has renderers %u to %lld of %d", int(i), system.rendererIndex, (long long)end,
                          int(renderers));
        if (system.atlasIndex < 0 || system.atlasIndex >= atlases)
            return Format("system %d names atlas %d of %d", int(i), system.atlasIndex, int(atlases));
        previousEnd = end;
    }
    for (size_t i = 0; i < m_SystemAtlases.size(); i++)
        if (m_SystemAtlases[i].firstSystemId < 0 || m_SystemAtlases[i].firstSystemId >= systems)
            return Format("atlas %d starts at system %d of %d", int(i), m_SystemAtlases[i].firstSystemId, int(systems));
    for (size_t i = 0; i < m_TerrainChunks.size(); i++)
    {
        const EnlightenTerrainChunksInformation& terrain = m_TerrainChunks[i];
        // Also in 64 bits, so that large chunk counts cannot overflow the product. Every chunk
        // needs a system of its own, so the end may not exceed the table.
        const int64_t end =
            int64_t(terrain.firstSystemId) + int64_t(terrain.numChunksInX) * int64_t(terrain.numChunksInY);
        if (terrain.firstSystemId < 0 || terrain.firstSystemId >= systems || terrain.numChunksInX < 0 ||
            terrain.numChunksInY < 0 || end > systems)
            return Format("terrain %d has systems %d to %lld of %d", int(i), terrain.firstSystemId, (long long)end,
                          int(systems));
    }
    return core::string();
}

// Emptying the whole mapping keeps later calls from following a bad index. The lookup is rebuilt
// in either case, because it is not part of the stored data.
void EnlightenSceneMapping::ValidateAfterRead(const char* sceneName)
{
    const core::string fault = CheckInvariants();
    if (!fault.empty())
    {
        ErrorStringMsg("The realtime GI scene mapping of scene '%s' does not fit its own tables (%s); it was emptied.",
                       sceneName, fault.c_str());
        Clear();
    }
    BuildRemapTables();
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererRemap.clear();
}

// Copies and leaves the other mapping unchanged. The lookup comes along with the renderers it
// indexes, so no rebuild is needed.
void EnlightenSceneMapping::TakeTablesFrom(const EnlightenSceneMapping& other)
{
    m_Renderers = other.m_Renderers;
    m_Systems = other.m_Systems;
    m_Probesets = other.m_Probesets;
    m_SceneRanges = other.m_SceneRanges;
    m_SystemAtlases = other.m_SystemAtlases;
    m_TerrainChunks = other.m_TerrainChunks;
    m_RendererRemap = other.m_RendererRemap;
}
