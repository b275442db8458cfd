// Bytes -> a TerrainData record read as the loader reads it -> its consistency
// check, its load hooks, the patch vertices of a few patches, one
// level-of-detail pass, the physics description of its height map and one tree pass.
// Input: byte 0 selects the reading: bit 0 the other byte order, bit 1 the
// tolerant reader over the record's tree (else the exact reader); the rest is
// the record.
//
//   TerrainDataFuzzer -write_terrain_seeds=/tmp/terrain-seeds   // a few height maps, then exits
//   TerrainDataFuzzer -max_total_time=600 /tmp/terrain-corpus /tmp/terrain-seeds
#include "Fuzz/FuzzEngine.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/TerrainRenderer.h"
#include "Modules/Terrain/Public/TreeRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace terrain_data_fuzzer_detail
{
const char* const kSeedFlag = "-write_terrain_seeds=";

std::vector<uint8_t> Write(TerrainData& data, uint32_t flags)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
    data.VirtualRedirectTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

bool WriteSeeds(const std::string& folder)
{
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        TerrainData* data = Object::Produce<TerrainData>();
        Heightmap& map = data->GetHeightmap();
        map.SetLevels(mode % 3);
        map.SetScale(Vector3f(2.0f, 50.0f + mode, 2.0f));
        map.CheckConsistency();
        for (size_t i = 0; i < map.GetHeightsForEditing().size(); i++)
            map.GetHeightsForEditing()[i] = int16_t((i * 37) % 30000);
        // Trees: a prototype without prefab, and instances out of range in position and prototype.
        TreeDatabase& trees = data->GetTreeDatabase();
        trees.GetTreePrototypes().push_back(TreePrototype{PPtr<GameObject>(), 0.5f});
        for (int t = 0; t < int(mode) + 1; t++)
        {
            TreeInstance instance;
            instance.position = Vector3f(0.3f * float(t), 1.5f, -0.25f);
            instance.index = t % 2;
            trees.GetInstances().push_back(instance);
        }
        std::vector<uint8_t> record = Write(*data, (mode & 1) ? uint32_t(kSwapEndianess) : 0u);
        DestroySingleObject(data);
        record.insert(record.begin(), mode);
        const std::string file = "terrain-" + std::to_string(mode);
        if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
            return false;
    }
    return true;
}

const TypeTree& Tree(TerrainData& data)
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        s_Tree = new TypeTree();
        GenerateTypeTreeTransfer generate(*s_Tree, 0, &data, sizeof(TerrainData));
        data.VirtualRedirectTransfer(generate);
    }
    return *s_Tree;
}
} // namespace terrain_data_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngineWithSeeds(*argc, *argv, terrain_data_fuzzer_detail::kSeedFlag,
                             &terrain_data_fuzzer_detail::WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytesIn, size_t size)
{
    using namespace terrain_data_fuzzer_detail;
    if (size < 1)
        return 0;
    const uint8_t mode = bytesIn[0];
    std::vector<uint8_t> bytes(bytesIn + 1, bytesIn + size);
    uint8_t empty = 0;
    uint8_t* block = bytes.empty() ? &empty : bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    const uint32_t flags = (mode & 1) ? uint32_t(kSwapEndianess) : 0u;
    TerrainData* data = Object::Produce<TerrainData>();
    if (mode & 2)
    {
        SafeBinaryRead read;
        CachedReader& reader = read.Init(Tree(*data).Root(), 0, int64_t(bytes.size()), flags);
        reader.InitRead(cacher, 0, bytes.size());
        data->VirtualRedirectTransfer(read);
    }
    else
    {
        StreamedBinaryRead read(flags);
        read.GetCachedReader().InitRead(cacher, 0, bytes.size());
        data->VirtualRedirectTransfer(read);
    }
    // Alpha maps the record names that exist before the check (none of them is destroyed).
    std::vector<Texture2D*> named;
    for (const PPtr<Texture2D>& map : data->GetSplatDatabase().GetAlphaTextures())
        named.push_back(map);
    data->CheckConsistency();
    data->AwakeFromLoad(kDidLoadFromDisk);

    Heightmap& map = data->GetHeightmap();
    TerrainRenderer renderer(data, Vector3f());
    struct Vertex
    {
        Vector3f position, normal;
        float uv[2];
    };
    std::vector<Vertex> vertices(289);
    const int side = 1 << map.GetLevels();
    for (int level = 0; level <= map.GetLevels(); level += 2)
        map.FillPatchVertices(&vertices[0].position, sizeof(Vertex), &vertices[0].normal, sizeof(Vertex),
                              vertices[0].uv, sizeof(Vertex), (side >> level) - 1, 0, level, &renderer);
    TerrainCameraView view;
    view.position = Vector3f(-10.0f, 20.0f, -10.0f);
    view.pixelHeight = 600.0f;
    renderer.RenderStep1(view, 0, 5.0f, 100.0f);
    if (!renderer.GetNodes().empty())
        renderer.EnforceLodTransitions(renderer.GetRootNode());
    TerrainHeightFieldDesc desc;
    if (map.BuildDesc(desc))
        Heightmap::FreeDescSamples(desc);
    // The maps the check made are assets of their own: gone with the data, else every run keeps them.
    std::vector<Texture2D*> made;
    for (const PPtr<Texture2D>& map : data->GetSplatDatabase().GetAlphaTextures())
        if (Texture2D* texture = map;
            texture != nullptr && std::find(named.begin(), named.end(), texture) == named.end())
            made.push_back(texture);
    {
        TreeRenderer trees(data->GetTreeDatabase(), Vector3f(), false);
        trees.SetDrawMeshes(false);
        TreeCameraPass pass;
        trees.Render(pass, 100.0f, 50.0f, 10.0f, 0);
    }
    DestroySingleObject(data);
    for (Texture2D* texture : made)
        DestroySingleObject(texture);
    return 0;
}
