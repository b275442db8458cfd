// Bytes -> the physics kit's cooked collision streams and its cooking. The
// first byte picks the use: a triangle or convex stream read as it is, or
// vertex and index arrays cooked and the result read back. A stream the kit
// accepts must keep every index inside its vertices; cooking must never hand
// back a stream the reader refuses.
//
//   PhysicsCookingFuzzer -max_total_time=600 -rss_limit_mb=2048 corpus-cook
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace physics_cooking_fuzzer
{
class Allocator : public physkit::AllocatorCallback
{
public:
    void* Allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void Deallocate(void* block) override { std::free(block); }
};

class Errors : public physkit::ErrorCallback
{
public:
    void ReportError(uint32_t, const char*, const char*, int) override {}
};

struct Kit
{
    Allocator allocator;
    Errors errors;
    physkit::Foundation* foundation = physkit::CreateFoundation(allocator, errors);
    physkit::Physics* physics = physkit::CreatePhysics(*foundation, physkit::ToleranceScale());
    physkit::Cooking* cooking = physkit::CreateCooking(*foundation, physkit::CookingParams());
};

Kit& GetKit()
{
    static Kit* s_Kit = new Kit();
    return *s_Kit;
}

void CheckTriangles(physkit::TriangleMesh* mesh)
{
    if (mesh == nullptr)
        return;
    for (uint32_t index : mesh->GetIndices())
        if (index >= mesh->GetVertices().size())
            abort();
    mesh->Release();
}
} // namespace physics_cooking_fuzzer

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace physics_cooking_fuzzer;
    if (size == 0)
        return 0;
    Kit& kit = GetKit();
    const uint8_t mode = data[0] % 4;
    const uint8_t* rest = data + 1;
    const size_t length = size - 1;
    if (mode == 0)
        CheckTriangles(kit.physics->CreateTriangleMesh(rest, length));
    else if (mode == 1)
    {
        if (physkit::ConvexMesh* hull = kit.physics->CreateConvexMesh(rest, length))
        {
            if (hull->GetVertices().size() > physkit::kMaxHullVertices)
                abort();
            hull->Release();
        }
    }
    else
    {
        // A vertex count, then vertices, then indices.
        if (length < 2)
            return 0;
        uint32_t vertexCount = std::min<uint32_t>(rest[0] | (uint32_t(rest[1]) << 8), uint32_t((length - 2) / 12));
        std::vector<physkit::Vec3> vertices(vertexCount);
        if (vertexCount != 0)
            std::memcpy(vertices.data(), rest + 2, vertexCount * sizeof(physkit::Vec3));
        size_t used = 2 + size_t(vertexCount) * 12;
        std::vector<uint32_t> indices((length - used) / 4);
        if (!indices.empty())
            std::memcpy(indices.data(), rest + used, indices.size() * 4);
        std::vector<uint8_t> cooked;
        if (mode == 2)
        {
            if (kit.cooking->CookTriangleMesh(kit.cooking->GetParams(), vertices.data(), vertexCount, indices.data(),
                                              uint32_t(indices.size()), cooked))
            {
                physkit::TriangleMesh* mesh = kit.physics->CreateTriangleMesh(cooked.data(), cooked.size());
                if (mesh == nullptr)
                    abort();
                CheckTriangles(mesh);
            }
        }
        else if (kit.cooking->CookConvexMesh(kit.cooking->GetParams(), vertices.data(), vertexCount, cooked))
        {
            physkit::ConvexMesh* hull = kit.physics->CreateConvexMesh(cooked.data(), cooked.size());
            if (hull == nullptr)
                abort();
            hull->Release();
        }
    }
    return 0;
}
