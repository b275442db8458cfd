// The mesh of one detail patch for one render mode: counting, then deterministic
// placement on the height map.
#include "Modules/Terrain/Public/DetailDatabase.h"

#include "Modules/Terrain/Public/TerrainData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Vector4.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace detail_meshes_detail
{
// Mesh indices here are uint16_t, so no vertex number may pass 65535. Counting and placement both
// measure the remaining room against this limit, in whole instances.
const int kMaxVertices = 65000;

// The 8 x 8 ordered-dither matrix plus one, transposed: entry (c & 7) * 8 + (r & 7).
const float kDitherTable[64] = {1,  49, 13, 61, 4,  52, 16, 64, 33, 17, 45, 29, 36, 20, 48, 32, 9,  57, 5,  53, 12, 60,
                                8,  56, 41, 25, 37, 21, 44, 28, 40, 24, 3,  51, 15, 63, 2,  50, 14, 62, 35, 19, 47, 31,
                                34, 18, 46, 30, 11, 59, 7,  55, 10, 58, 6,  54, 43, 27, 39, 23, 42, 26, 38, 22};

const char* const kTooManyVertices =
    "The combined number of detail object vertices in one single patch is exceeding the limit (65k). Try "
    "decreasing detail density or detail resolution per patch.";

// Scales a density byte and truncates after adding the sample's dither offset, so a fractional
// result rounds up on some samples and down on others. Byte 3 at density 0.5 is 1.5: column 0, row
// 0 adds about 0.008 and gives 1, column 0, row 3 adds about 0.945 and gives 2. The offset stays
// below 1, so a whole product is unchanged. Counting and placement must both use this function, or
// the totals stop matching.
int InstanceCount(int byteValue, float density, int column, int row)
{
    return int(float(byteValue) * density + DetailDatabase::DitherOffset(column, row));
}

// Clamps first because a noise blend outside 0 to 1 can push a channel out of range, then rounds
// to nearest: 0.5 becomes 127.5 + 0.5, so 128, and 1.0 becomes 255.5, cut to 255.
uint8_t ToByte(float value)
{
    return uint8_t(std::min(std::max(value, 0.0f), 1.0f) * 255.0f + 0.5f);
}

// The vertex check also protects the callers, which divide the remaining vertex room by the
// prototype's vertex count.
bool Draws(const DetailPrototype& prototype, int mode)
{
    return prototype.renderMode == mode && !prototype.vertices.empty();
}
} // namespace detail_meshes_detail

using namespace detail_meshes_detail;

// Spreads one number over the four state words by a multiply-and-add chain. The added 1 matters:
// an all-zero state would make Next return zero forever, but seed 0 gives y = 1 and z =
// 1812433254.
void DetailPlacementRandom::Seed(uint32_t seed)
{
    x = seed;
    y = x * 1812433253u + 1u;
    z = y * 1812433253u + 1u;
    w = z * 1812433253u + 1u;
}

// Mixes the oldest word into the newest and moves the other words down one place, so the result
// depends on the number of calls since Seed.
uint32_t DetailPlacementRandom::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

float DetailDatabase::DitherOffset(int column, int row)
{
    // Table entries run from 1 to 64; subtracting a half and dividing by 64 gives 0.0078 to
    // 0.9922. The masks repeat the pattern after 8 samples in both directions.
    return (kDitherTable[(column & 7) * 8 + (row & 7)] - 0.5f) * 0.015625f;
}

// Adding 1 before the shift by 8 makes 255 an exact identity: 200 * 256 >> 8 is 200, while a
// factor of 127 gives 200 * 128 >> 8 = 100. Only the destination is offset by start; the source is
// read from its beginning.
void DetailDatabase::CopyColor(const ColorRGBA32* source, ColorRGBA32* destination, const ColorRGBA32& color, int start,
                               int count)
{
    for (int i = 0; i < count; i++)
    {
        const ColorRGBA32& s = source[i];
        destination[start + i] = ColorRGBA32(uint8_t((s.r * (color.r + 1)) >> 8), uint8_t((s.g * (color.g + 1)) >> 8),
                                             uint8_t((s.b * (color.b + 1)) >> 8), uint8_t((s.a * (color.a + 1)) >> 8));
    }
}

// Sums the dithered instance counts layer by layer, in the order GenerateMesh places them, and
// turns them into array sizes. The second total counts indices, three to a triangle, not
// triangles.
void DetailDatabase::ComputeVertexAndTriangleCount(const DetailPatch& patch, int mode, float density, int& vertexCount,
                                                   int& indexCount)
{
    vertexCount = 0;
    indexCount = 0;
    const int S = m_PatchSamples;
    if (S < 1)
        return;
    const size_t samples = size_t(S) * size_t(S);
    for (size_t l = 0; l < patch.layerIndices.size(); l++)
    {
        const size_t index = patch.layerIndices[l];
        // A layer is left out when it names no prototype or when its block of S * S bytes is not
        // wholly present. GenerateMesh applies the same test.
        if (index >= m_DetailPrototypes.size() || (l + 1) * samples > patch.numberOfObjects.size())
            continue;
        const DetailPrototype& prototype = m_DetailPrototypes[index];
        if (!Draws(prototype, mode))
            continue;
        const int n = int(prototype.vertices.size());
        int64_t sum = 0;
        for (int r = 0; r < S; r++)
            for (int c = 0; c < S; c++)
            {
                const int b = patch.numberOfObjects[l * samples + size_t(r) * S + c];
                if (b != 0)
                    sum += InstanceCount(b, density, c, r);
            }
        // Later layers get only the room that earlier ones left. With 64000 vertices already
        // counted and 4 per instance, 250 more instances fit; a larger sum is cut to that after
        // the warning.
        const int64_t cap = (kMaxVertices - vertexCount) / n;
        if (sum > cap)
            WarningStringObject(kTooManyVertices, OwnerInstanceID());
        const int64_t k = std::min(sum, cap);
        vertexCount += int(k) * n;
        indexCount += int(k) * int(prototype.triangles.size());
    }
}

Mesh* DetailDatabase::BuildMesh(int x, int y, const Vector3f& terrainSize, int mode, float density)
{
    // Patches are stored row by row, x running fastest; 64-bit arithmetic keeps the product from
    // overflowing before the range check.
    const int64_t index = int64_t(x) + int64_t(y) * m_PatchCount;
    if (x < 0 || y < 0 || index < 0 || size_t(index) >= m_Patches.size())
        return nullptr;
    int vertexCount = 0, indexCount = 0;
    ComputeVertexAndTriangleCount(m_Patches[size_t(index)], mode, density, vertexCount, indexCount);
    // No mesh object is created for an empty result, so a null return leaves the caller nothing to
    // destroy.
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(Object::kHideAndDontSave);
    GenerateMesh(*mesh, x, y, terrainSize, mode, density, vertexCount, indexCount);
    return mesh;
}

// Places the instances into parallel arrays sized from the two totals, then hands the arrays to
// the mesh in one go. The totals should come from ComputeVertexAndTriangleCount with the same
// patch, mode and density. An invalid patch position returns before the mesh is touched.
void DetailDatabase::GenerateMesh(Mesh& mesh, int px, int py, const Vector3f& terrainSize, int mode, float density,
                                  int vertexCount, int indexCount)
{
    const int P = m_PatchCount;
    const int S = m_PatchSamples;
    const int64_t patchIndex = int64_t(px) + int64_t(py) * P;
    if (P < 1 || S < 1 || px < 0 || py < 0 || patchIndex >= int64_t(m_Patches.size()))
        return;
    const DetailPatch& patch = m_Patches[size_t(patchIndex)];
    const Heightmap* heightmap = m_Owner != nullptr ? &m_Owner->GetHeightmap() : nullptr;
    const size_t vertexTotal = size_t(std::max(vertexCount, 0));
    const size_t indexTotal = size_t(std::max(indexCount, 0));
    std::vector<Vector3f> positions(vertexTotal);
    std::vector<Vector3f> normals(vertexTotal);
    std::vector<ColorRGBA32> colors(vertexTotal);
    std::vector<Vector2f> uvs(vertexTotal);
    std::vector<Vector2f> uvs2(vertexTotal);
    // Billboards use the tangent channel to carry each vertex's corner offset; the other modes
    // leave it out.
    std::vector<Vector4f> tangents(mode == kDetailModeBillboard ? vertexTotal : 0);
    std::vector<uint16_t> indices(indexTotal);
    size_t V = 0, I = 0;
    float largestHalfWidth = 0.0f, largestHeight = 0.0f;
    // Holds the number of samples along one terrain side, used as a divisor: 16 patches of 8
    // samples give 128, so one sample covers 1/128 of the side.
    const float cellSize = float(P) * float(S);
    const size_t samples = size_t(S) * size_t(S);
    bool full = false;

    for (size_t l = 0; l < patch.layerIndices.size() && !full; l++)
    {
        const size_t prototypeIndex = patch.layerIndices[l];
        if (prototypeIndex >= m_DetailPrototypes.size() || (l + 1) * samples > patch.numberOfObjects.size())
            continue;
        const DetailPrototype& p = m_DetailPrototypes[prototypeIndex];
        if (!Draws(p, mode))
            continue;
        const size_t n = p.vertices.size();
        const size_t t = p.triangles.size();
        // Texture quads carry no normals: their instances take the terrain's.
        const bool ownNormals = p.normals.size() >= n;
        const bool ownUVs = p.uvs.size() >= n;
        const bool ownColors = p.colors.size() >= n;
        for (int r = 0; r < S && !full; r++)
            for (int c = 0; c < S && !full; c++)
            {
                const size_t k = l * samples + size_t(r) * S + c;
                const int b = patch.numberOfObjects[k];
                if (b == 0)
                    continue;
                // The seed depends only on the patch position and the sample's index, not on what
                // was placed before. With P = 4, patch (1, 2) and k = 5 it is 6 * 1013 + 5 = 6083.
                // Changing the formula moves the existing grass.
                m_PlacementRandom.Seed(uint32_t((int64_t(P) * px + py) * 1013 + int64_t(k)));
                // Whole instances that still fit under the vertex limit. With no room the byte
                // becomes 0, the dither offset alone truncates to 0, and the sample is skipped.
                const int room = int((kMaxVertices - int64_t(V)) / int64_t(n));
                const int N = InstanceCount(std::min(b, std::max(room, 0)), density, c, r);
                if (N < 1)
                    continue;
                // Normalised terrain position of the sample's lower corner. For P = 16, S = 8,
                // patch 2 and column 4 it is 2/16 + 4/128 = 0.15625; the random part then adds at
                // most one sample width.
                const float uBase = float(px) / float(P) + float(c) / cellSize;
                const float vBase = float(py) / float(P) + float(r) / cellSize;
                for (int instance = 0; instance < N; instance++)
                {
                    // Near the cap the per-sample limit can pass what was counted: stop there.
                    if (V + n > vertexTotal || I + t > indexTotal)
                    {
                        full = true;
                        break;
                    }
                    // The order of random draws is part of the result: u, v, then the turn angle
                    // for non-billboards. An extra draw in between would shift the rest of the
                    // sample.
                    const float u = uBase + m_PlacementRandom.NextFloat() / cellSize;
                    const float v = vBase + m_PlacementRandom.NextFloat() / cellSize;
                    const float h = heightmap != nullptr ? heightmap->GetInterpolatedHeight(u, v) : 0.0f;
                    const Vector3f position(u * terrainSize.x, h, v * terrainSize.z);
                    const float q = PerlinNoise::Noise(p.noiseSpread * position.x, p.noiseSpread * position.z);
                    // Maps noise from -0.69 to 0.793 onto 0 to 1. This one factor drives both
                    // colour and size, so 1 means healthy and largest, 0 dry and smallest. It is
                    // not clamped; only the colour is, in ToByte.
                    const float f = (q + 0.69f) / 1.483f;
                    const ColorRGBAf mixed(p.healthyColor.r * f + p.dryColor.r * (1.0f - f),
                                           p.healthyColor.g * f + p.dryColor.g * (1.0f - f),
                                           p.healthyColor.b * f + p.dryColor.b * (1.0f - f),
                                           p.healthyColor.a * f + p.dryColor.a * (1.0f - f));
                    const ColorRGBA32 color(ToByte(mixed.r), ToByte(mixed.g), ToByte(mixed.b), ToByte(mixed.a));
                    const Vector3f terrainNormal =
                        heightmap != nullptr ? heightmap->GetInterpolatedNormal(u, v) : Vector3f(0.0f, 1.0f, 0.0f);
                    for (size_t i = 0; i < n; i++)
                        uvs2[V + i] = Vector2f(u, v);
                    for (size_t i = 0; i < n; i++)
                        uvs[V + i] = ownUVs ? p.uvs[i] : Vector2f(0.0f, 0.0f);
                    if (ownColors)
                        CopyColor(p.colors.data(), colors.data(), color, int(V), int(n));
                    else
                        for (size_t i = 0; i < n; i++)
                            colors[V + i] = color;
                    if (mode == kDetailModeBillboard)
                    {
                        // Half the interpolated width, since the corners lie on both sides of the
                        // root: widths 1 to 2 at f = 0.5 give 0.75.
                        const float hw = p.minWidth * 0.5f + (p.maxWidth - p.minWidth) * 0.5f * f;
                        const float H = p.minHeight + (p.maxHeight - p.minHeight) * f;
                        largestHalfWidth = std::max(largestHalfWidth, hw);
                        largestHeight = std::max(largestHeight, H);
                        const Vector2f corners[4] = {Vector2f(-hw, 0.0f), Vector2f(-hw, H), Vector2f(hw, H),
                                                     Vector2f(hw, 0.0f)};
                        for (size_t i = 0; i < n; i++)
                        {
                            // All vertices of a billboard share the root position; the quad's
                            // extent exists only in the tangents.
                            positions[V + i] = position;
                            normals[V + i] = terrainNormal;
                            // Vertices past the quad's four have no corner: they stay at the instance.
                            const Vector2f corner = i < 4 ? corners[i] : Vector2f(0.0f, 0.0f);
                            tangents[V + i] = Vector4f(corner.x, corner.y, 0.0f, 0.0f);
                        }
                    }
                    else
                    {
                        const float a = m_PlacementRandom.NextFloat() * 6.283185f;
                        const float cosA = std::cos(a), sinA = std::sin(a);
                        const float w = p.minWidth * (1.0f - f) + p.maxWidth * f;
                        const float H = p.minHeight * (1.0f - f) + p.maxHeight * f;
                        for (size_t i = 0; i < n; i++)
                        {
                            const Vector3f& s = p.vertices[i];
                            const Vector3f scaled(s.x * w, s.y * H, s.z * w);
                            // Turns the scaled vertex about the vertical axis and moves it to the
                            // instance. A quarter turn takes (1, 0, 0) to (0, 0, -1); the normals
                            // below use the same rotation.
                            positions[V + i] =
                                Vector3f(position.x + scaled.x * cosA + scaled.z * sinA, position.y + scaled.y,
                                         position.z - scaled.x * sinA + scaled.z * cosA);
                            if (mode == kDetailModeVertexLit && ownNormals)
                            {
                                const Vector3f& m = p.normals[i];
                                normals[V + i] = Vector3f(m.x * cosA + m.z * sinA, m.y, -m.x * sinA + m.z * cosA);
                            }
                            else
                                normals[V + i] = terrainNormal;
                        }
                    }
                    // Prototype indices start at 0, so they are shifted by the vertices already
                    // written: index 2 of the third quad becomes 8 + 2 = 10. This must happen
                    // before V advances.
                    for (size_t i = 0; i < t; i++)
                        indices[I + i] = uint16_t(p.triangles[i] + V);
                    I += t;
                    V += n;
                }
            }
    }

    mesh.Clear(true);
    ShaderChannelMask channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                 (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0) |
                                 (1u << kShaderChannelTexCoord1);
    if (mode == kDetailModeBillboard)
        channels |= 1u << kShaderChannelTangent;
    // Sizes use V and I, what was really written, because placement can end below the counted
    // totals.
    mesh.ResizeVertices(uint32_t(V), channels);
    mesh.SetVertices(positions.data(), V);
    mesh.SetNormals(normals.data(), V);
    mesh.SetColors(colors.data(), V);
    mesh.SetUv(0, reinterpret_cast<const float*>(uvs.data()), 2, V);
    mesh.SetUv(1, reinterpret_cast<const float*>(uvs2.data()), 2, V);
    if (mode == kDetailModeBillboard)
        mesh.SetTangents(tangents.data(), V);
    mesh.SetIndices(indices.data(), uint32_t(I), 0, kPrimitiveTriangles, false); // bounds once, below
    mesh.SetChannelsDirty(channels, true);
    mesh.RecalculateBounds();
    if (mode == kDetailModeBillboard)
    {
        // Quads turn to face the camera in the shader: cover every direction they can take.
        const float m = std::max(largestHalfWidth, largestHeight);
        AABB bounds = mesh.GetBounds();
        // The recalculated bounds enclose only the roots. Raising centre and extent by half the
        // height keeps the bottom and lifts the top: roots from 0 to 2 with height 1.5 end up as 0
        // to 3.5.
        bounds.m_Center.y += largestHeight * 0.5f;
        bounds.m_Extent.x += m;
        bounds.m_Extent.y += largestHeight * 0.5f;
        bounds.m_Extent.z += m;
        mesh.SetBounds(bounds);
    }
}
