/*
 * Generates a tube mesh, then creates the transform chain and the renderer that deform it. The two
 * public functions share no state but have to agree: both raise boneCount to at least 2, put bone
 * b at height b and name it "Bone" plus its number. Build the mesh first and give both calls the
 * same boneCount, because the vertices' bone indices and the bind poses refer to positions in the
 * renderer's bone list. The created bones are reported through a vector supplied by the caller.
 */
#include "Tools/DataBuilder/SkinnedContent.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace skinned_content_detail
{
const int kSides = 8;
const int kRingsPerBone = 2;
const float kRadius = 0.25f;

// Bone name hashes: CRC-32 (reflected, zlib's polynomial) of the bone's name.
uint32_t NameHash(const core::string& name)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : name)
    {
        // The cast keeps a negative char from sign-extending into the upper 24 bits, which would
        // alter the hash of names with non-ASCII bytes.
        crc ^= uint8_t(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
} // namespace skinned_content_detail

using namespace skinned_content_detail;

Mesh* BuildSkinnedTubeMesh(int boneCount)
{
    boneCount = std::max(boneCount, 2);
    // Two rings per bone gap plus a closing one: 3 bones give 2 * 2 + 1 = 5 rings, at y = 0, 0.5,
    // 1, 1.5 and 2.
    const int rings = (boneCount - 1) * kRingsPerBone + 1;
    std::vector<Vector3f> positions, normals;
    std::vector<BoneWeights4> weights;
    for (int r = 0; r < rings; r++)
    {
        const float y = float(r) / float(kRingsPerBone);
        // The last ring lies exactly on the last bone, where int(y) alone would push lower + 1
        // past the chain. With 3 bones and y = 2 the limit gives lower = 1 and t = 1, so bone 2
        // takes the full weight.
        const int lower = std::min(int(y), boneCount - 2);
        const float t = y - float(lower);
        for (int s = 0; s < kSides; s++)
        {
            const float angle = 6.2831853f * float(s) / float(kSides);
            normals.push_back(Vector3f(std::cos(angle), 0.0f, std::sin(angle)));
            positions.push_back(Vector3f(kRadius * std::cos(angle), y, kRadius * std::sin(angle)));
            BoneWeights4 w = {};
            w.boneIndex[0] = lower;
            w.boneIndex[1] = lower + 1;
            w.weight[0] = 1.0f - t;
            w.weight[1] = t;
            // Heaviest first: one bone per vertex takes the first.
            if (t > 0.5f)
            {
                std::swap(w.boneIndex[0], w.boneIndex[1]);
                std::swap(w.weight[0], w.weight[1]);
            }
            weights.push_back(w);
        }
    }
    std::vector<uint32_t> indices;
    for (int r = 0; r + 1 < rings; r++)
        for (int s = 0; s < kSides; s++)
        {
            // The modulo joins the last side to the first, so no seam vertices are needed. Both
            // triangles are wound so that the cross product of their first two edges points
            // outwards, like the normals.
            const uint32_t a = uint32_t(r * kSides + s), b = uint32_t(r * kSides + (s + 1) % kSides);
            const uint32_t c = a + kSides, d = b + kSides;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->SetName("SkinnedTube");
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    mesh->SetBoneWeights(weights.data(), int(weights.size()));
    std::vector<Matrix4x4f> bind(static_cast<size_t>(boneCount), Matrix4x4f::identity);
    std::vector<uint32_t> hashes;
    for (int b = 0; b < boneCount; b++)
    {
        // A bind pose takes mesh space into the bone's space, the inverse of the bone's rest
        // placement: a vertex at y = 2 lands at 0 for bone 2.
        bind[size_t(b)].SetTranslate(Vector3f(0.0f, -float(b), 0.0f));
        hashes.push_back(NameHash(Format("Bone%d", b)));
    }
    mesh->SetBindposes(bind.data(), boneCount);
    mesh->SetBoneNameHashes(hashes, NameHash("Bone0"));
    // One channel, "Bulge", of two frames: the rings widen by half at 50 and double at 100.
    BlendShapeData& shapes = mesh->GetBlendShapeData();
    for (int frame = 0; frame < 2; frame++)
    {
        BlendShape shape;
        // Both frames share one vertex list, so the start is taken before appending. With 3 bones,
        // frame 0 starts at 0 and frame 1 at 40.
        shape.firstVertex = uint32_t(shapes.vertices.size());
        shape.vertexCount = uint32_t(positions.size());
        for (size_t v = 0; v < positions.size(); v++)
        {
            BlendShapeVertex delta;
            delta.index = uint32_t(v);
            // Deltas are offsets from the base mesh, not from the previous frame: 0.125 gives a
            // radius of 0.375, and 0.25 gives 0.5.
            delta.vertex = normals[v] * (kRadius * (frame == 0 ? 0.5f : 1.0f));
            shapes.vertices.push_back(delta);
        }
        shapes.shapes.push_back(shape);
        shapes.fullWeights.push_back(frame == 0 ? 50.0f : 100.0f);
    }
    BlendShapeChannel channel;
    channel.name = "Bulge";
    channel.nameHash = NameHash(channel.name);
    channel.frameIndex = 0;
    channel.frameCount = 2;
    shapes.channels.push_back(channel);
    mesh->RecalculateBounds();
    return mesh;
}

// Appends the new bones to `bones` without clearing it. A null return means an object or the
// renderer could not be created; bones made before that stay in `bones` and below go.
SkinnedMeshRenderer* AddSkinnedTube(GameObject& go, Mesh& tube, int boneCount, bool updateWhenOffscreen,
                                    std::vector<GameObject*>& bones)
{
    boneCount = std::max(boneCount, 2);
    dynamic_array<PPtr<Transform>> references(kMemTempAlloc);
    Transform* parent = go.QueryTransform();
    for (int b = 0; b < boneCount; b++)
    {
        GameObject* bone = CreateGameObject(Format("Bone%d", b).c_str(), "Transform", nullptr);
        if (bone == nullptr)
            return nullptr;
        bone->QueryTransform()->SetParent(parent, Transform::kKeepLocalPlacement);
        // Each position is relative to the previous bone, so steps of 1 add up to height b,
        // matching the bind poses.
        bone->QueryTransform()->SetLocalPosition(Vector3f(0.0f, b == 0 ? 0.0f : 1.0f, 0.0f));
        references.push_back(PPtr<Transform>(bone->QueryTransform()));
        bones.push_back(bone);
        parent = bone->QueryTransform();
    }
    SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(go, TypeOf<SkinnedMeshRenderer>()));
    if (renderer == nullptr)
        return nullptr;
    renderer->SetMesh(PPtr<Mesh>(&tube));
    renderer->SetBones(references);
    renderer->SetRootBone(references[0]);
    renderer->SetUpdateWhenOffscreen(updateWhenOffscreen);
    // Bind-pose bounds, padded for the bulge.
    AABB local = tube.GetBounds();
    // The extent is a half size: x and z grow by 0.5 on each side, while the full bulge moves the
    // surface by 0.25.
    local.m_Extent += Vector3f(2.0f * kRadius, 0.0f, 2.0f * kRadius);
    renderer->SetLocalAABB(local);
    return renderer;
}
