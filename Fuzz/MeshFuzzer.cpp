// Bytes -> a Mesh record read as the loader reads it -> uploaded (null device),
// bounds recomputed, its triangles gathered and its stream 0 deformed on the CPU
// (every blend shape at full weight, bones at identity poses).
// Input: byte 0 selects the reading: bit 0 the other byte order, bit 1 the
// tolerant reader over the tree of a compressed record (else of a plain one),
// bit 2 the tolerant reader at all (else the exact reader); the rest is the record.
//
//   MeshFuzzer -write_mesh_seeds=/tmp/mesh-seeds   // the built-in meshes in every form, then exits
//   MeshFuzzer -max_total_time=600 /tmp/mesh-corpus /tmp/mesh-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Skinning/MeshSkinning.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace mesh_fuzzer_detail
{
const char* const kSeedFlag = "-write_mesh_seeds=";
const char* const kMeshes[] = {"Cube.fbx", "New-Plane.fbx", "New-Sphere.fbx", "Quad.fbx"};

std::vector<uint8_t> Write(Mesh& mesh, uint32_t flags)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
    mesh.VirtualRedirectTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

bool WriteSeeds(const std::string& folder)
{
    for (const char* name : kMeshes)
        for (uint8_t mode = 0; mode < 8; ++mode)
        {
            Mesh* mesh = BuildProceduralMesh(name);
            mesh->SetMeshCompression((mode & 2) ? 2 : 0);
            std::vector<uint8_t> record = Write(*mesh, (mode & 1) ? uint32_t(kSwapEndianess) : 0u);
            DestroySingleObject(mesh);
            record.insert(record.begin(), mode);
            const std::string file = std::string(name) + "-" + std::to_string(mode);
            if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
                return false;
        }
    return true;
}

// The stored tree of a plain or compressed record, made once.
const TypeTree& Tree(bool compressed)
{
    static TypeTree* s_Trees[2] = {nullptr, nullptr};
    TypeTree*& tree = s_Trees[compressed ? 1 : 0];
    if (tree == nullptr)
    {
        tree = new TypeTree();
        Mesh* mesh = Object::Produce<Mesh>();
        mesh->SetMeshCompression(compressed ? 2 : 0);
        GenerateTypeTreeTransfer generate(*tree, 0, mesh, sizeof(Mesh));
        mesh->VirtualRedirectTransfer(generate);
        DestroySingleObject(mesh);
    }
    return *tree;
}
} // namespace mesh_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngineWithSeeds(*argc, *argv, mesh_fuzzer_detail::kSeedFlag, &mesh_fuzzer_detail::WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mesh_fuzzer_detail;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    uint8_t empty = 0;
    uint8_t* block = bytes.empty() ? &empty : bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    const uint32_t flags = (mode & 1) ? uint32_t(kSwapEndianess) : 0u;
    Mesh* mesh = Object::Produce<Mesh>();
    if (mode & 4)
    {
        SafeBinaryRead read;
        CachedReader& reader = read.Init(Tree((mode & 2) != 0).Root(), 0, int64_t(bytes.size()), flags);
        reader.InitRead(cacher, 0, bytes.size());
        mesh->VirtualRedirectTransfer(read);
    }
    else
    {
        StreamedBinaryRead read(flags);
        read.GetCachedReader().InitRead(cacher, 0, bytes.size());
        mesh->VirtualRedirectTransfer(read);
    }
    mesh->UploadMeshData(false);
    mesh->RecalculateBounds();
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    MeshBuffers buffers;
    mesh->GetMeshBuffers(buffers, 0xFF);
    for (uint32_t i = 0; i < mesh->GetSubMeshCount(); ++i)
        (void)mesh->GetSubMeshDrawBuffersRange(int(i), false);
    // Stored blend shapes and bone indices are not trusted by the deformation.
    const size_t channels = std::min<size_t>(mesh->GetBlendShapeData().channels.size(), 256);
    std::vector<float> weights(channels, 100.0f);
    std::vector<Matrix4x4f> poses(std::max<size_t>(mesh->GetBindposes().size(), 1));
    for (Matrix4x4f& pose : poses)
        pose.SetIdentity();
    dynamic_array<uint8_t> deformed(kMemTempAlloc);
    for (int bones : {1, 2, 4})
        DeformMeshOnCPU(*mesh, bones, poses.data(), int(poses.size()), weights.data(), int(weights.size()), deformed);
    DestroySingleObject(mesh);
    return 0;
}
