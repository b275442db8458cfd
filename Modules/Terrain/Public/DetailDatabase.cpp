/*
 * Keeps a terrain's detail layers: serialized patches of per-layer density bytes, and prototypes
 * whose geometry is rebuilt from prefabs or textures and drawn from one shared atlas. Loading can
 * take two stages. The threaded stage packs the preload texture list into an atlas with no
 * instance ID and keeps the rectangles; the later stage rebuilds each prototype's geometry, then
 * either adopts that atlas or packs a new one. In both cases the prototypes' 0..1 UVs are finally
 * moved into their atlas cells, so geometry has to be rebuilt before each relocation. Validation
 * is a separate pass that makes the patch arrays agree with the stored counts.
 */
#include "Modules/Terrain/Public/DetailDatabase.h"

#include "Modules/Terrain/Public/OwnedTexture.h"
#include "Modules/Terrain/Public/TerrainData.h"
#include "Modules/Terrain/Public/TreeDatabase.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureAtlas.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <type_traits>

namespace
{
constexpr int kDetailAtlasMaxSize = 2048;
constexpr int kDetailAtlasWrapClamp = 1;

// Fills `prototype` from its prefab; the reason for an unusable one, else empty.
std::string ReadPrefab(DetailPrototype& p, GameObject& go, Texture2D*& atlasEntry)
{
    // The arrays of p are filled as the checks go along, so a reason returned late, such as for
    // missing uvs, leaves p half filled. RefreshPrototypesStep1 answers any non-empty reason with
    // CleanupPrototype.
    const std::string name = go.GetName();
    Renderer* renderer = go.QueryComponent<Renderer>();
    if (renderer == nullptr)
        return "Missing renderer " + name;
    if (renderer->GetMaterialCount() != 1)
        return name + " must have exactly one material.";
    Material* material = renderer->GetMaterial(0);
    if (material == nullptr)
        return "Missing material " + name;
    MeshFilter* filter = go.QueryComponent<MeshFilter>();
    if (filter == nullptr)
        return "Missing mesh filter " + name;
    Mesh* mesh = filter->GetSharedMesh();
    if (mesh == nullptr)
        return "Missing mesh " + name;
    const size_t count = mesh->GetVertexCount();
    if (count == 0)
        return "No vertices available " + name;
    p.vertices.resize(count);
    mesh->ExtractVertexArray(p.vertices.data());
    const ShaderChannelMask channels = mesh->GetAvailableChannels();
    // Colours and normals are optional in the mesh. White and straight up are written first, so a
    // mesh without the channel still has one value per vertex.
    p.colors.assign(count, ColorRGBA32(255, 255, 255, 255));
    if (channels & (1u << kShaderChannelColor))
        mesh->ExtractColorArray(p.colors.data());
    p.normals.assign(count, Vector3f(0.0f, 1.0f, 0.0f));
    if (channels & (1u << kShaderChannelNormal))
    {
        auto normal = mesh->GetChannelBegin<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3);
        for (size_t v = 0; v < count; ++v, ++normal)
            p.normals[v] = *normal;
    }
    if (!(channels & (1u << kShaderChannelTexCoord0)))
        return "No uvs available " + name;
    p.uvs.resize(count);
    // The uvs are passed as a flat run of floats, two per vertex, so the array must be sized
    // first. The zero-vertex check above guarantees that element 0 exists.
    mesh->ExtractUvArray(0, &p.uvs[0].x, 2);
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    p.triangles.assign(triangles.begin(), triangles.end());
    if (p.triangles.empty())
        return "No triangles available " + name;
    static const Tintwork::FastPropertyName mainTex = []
    {
        Tintwork::FastPropertyName n;
        n.Init("_MainTex");
        return n;
    }();
    Texture* texture = material->GetTexture(mainTex);
    // A missing texture, or one that is not a Texture2D, is no failure: the prototype keeps its
    // geometry and has a null atlas entry.
    atlasEntry = texture != nullptr && texture->Is<Texture2D>() ? static_cast<Texture2D*>(texture) : nullptr;
    return std::string();
}
} // namespace

template <class TransferFunction> void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(prototype, "prototype");
    transfer.Transfer(prototypeTexture, "prototypeTexture");
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    // The upgrade is compiled only into the SafeBinaryRead instantiation. It runs after both
    // fields are read, because it overwrites usePrototypeMesh from the prefab reference. Only the
    // reference's ID is tested, so the prefab itself need not be resolved here.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 stored no meaningful flag: a set prefab means its mesh.
        if (transfer.IsVersionSmallerOrEqual(1))
            usePrototypeMesh = prototype.GetInstanceID() != 0 ? 1 : 0;
    }
}

template <class TransferFunction> void DetailPatch::Transfer(TransferFunction& transfer)
{
    // The order and names of these calls are the stored layout. The alignment after each array
    // keeps the next field on its boundary whatever the array's length.
    transfer.Transfer(bounds, "bounds");
    transfer.Transfer(layerIndices, "layerIndices");
    transfer.Align();
    transfer.Transfer(numberOfObjects, "numberOfObjects");
    transfer.Align();
}

DetailDatabase::DetailDatabase(TerrainData* owner, TreeDatabase* trees)
    : m_Owner(owner), m_TreeDatabase(trees), m_PreloadTextureAtlasData(kMemTerrain)
{
}

DetailDatabase::~DetailDatabase()
{
    DestroyOwnedTexture(m_AtlasTexture);
    delete m_PreloadAtlasRects;
}

// The tree arrays that share this record join it with the tree database.
template <class TransferFunction> void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Align();
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Align();
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Align();
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    // Without a tree database a temporary one still runs the same transfer, so the tree fields
    // keep their place in the record and the preload list after them is found where it is
    // expected.
    if (m_TreeDatabase != nullptr)
        m_TreeDatabase->Transfer(transfer);
    else
        TreeDatabase(nullptr).Transfer(transfer);
    transfer.Transfer(m_PreloadTextureAtlasData, "m_PreloadTextureAtlasData");
    transfer.Align();
}

int DetailDatabase::OwnerInstanceID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

void DetailDatabase::AwakeFromLoadThreaded()
{
    // Marks the prototypes dirty until RefreshPrototypes has rebuilt them; the threaded step
    // prepares only the atlas pixels and rectangles.
    m_IsPrototypesDirty = true;
    GenerateTextureAtlasThreaded();
}

void DetailDatabase::AwakeFromLoad()
{
    RefreshPrototypes();
}

void DetailDatabase::MainThreadCleanup()
{
    DestroyOwnedTexture(m_AtlasTexture);
}

void DetailDatabase::ValidateDetails()
{
    const size_t prototypes = m_DetailPrototypes.size();
    // A negative sample count is clamped to 0, which makes the removal below erase no density
    // bytes; the size check further down then empties such patches. With 16 samples each layer
    // owns 256 bytes.
    const size_t samples = size_t(std::max(m_PatchSamples, 0)) * size_t(std::max(m_PatchSamples, 0));
    std::set<int> invalid;
    for (DetailPatch& patch : m_Patches)
    {
        // The index advances only past a valid layer, since an erase moves the next layer into
        // slot j.
        for (size_t j = 0; j < patch.layerIndices.size();)
        {
            if (patch.layerIndices[j] < prototypes)
            {
                j++;
                continue;
            }
            invalid.insert(patch.layerIndices[j]);
            patch.layerIndices.erase(patch.layerIndices.begin() + j);
            // Density bytes lie layer after layer, so the block has to go with its index or later
            // layers would read the wrong one. With 16 samples and j = 1, bytes 256 to 511 are
            // erased. Both ends are clamped to the array, so a stored array of 300 bytes loses
            // only 256 to 299.
            const size_t from = std::min(j * samples, patch.numberOfObjects.size());
            const size_t to = std::min(from + samples, patch.numberOfObjects.size());
            patch.numberOfObjects.erase(patch.numberOfObjects.begin() + from, patch.numberOfObjects.begin() + to);
        }
    }
    char message[160];
    // The set gathers the bad indices over all patches, so each one is reported once however many
    // patches held it.
    for (int index : invalid)
    {
        std::snprintf(message, sizeof(message), "Detail removed: invalid detail layer %d", index);
        ErrorStringObject(message, OwnerInstanceID());
    }

    // The renderer and the mesh builder index these arrays by the counts, so
    // data that disagrees with them is dropped rather than read past its end.
    const int64_t patchCount = m_PatchCount;
    // The patches form a square grid: a count of 4 needs exactly 16. The product is taken in 64
    // bits so that a large stored count cannot overflow int and match by accident.
    if (patchCount < 0 || uint64_t(patchCount) * uint64_t(patchCount) != m_Patches.size())
    {
        std::snprintf(message, sizeof(message), "Details removed: %zu detail patches stored for a patch count of %d",
                      m_Patches.size(), m_PatchCount);
        ErrorStringObject(message, OwnerInstanceID());
        m_Patches.clear();
        m_PatchCount = 0;
        return;
    }
    for (size_t i = 0; i < m_Patches.size(); i++)
    {
        DetailPatch& patch = m_Patches[i];
        // Two layers of 16 samples need 512 bytes. This runs after the invalid layers are gone, as
        // their removal shrinks both arrays in step. A patch that disagrees is emptied but stays
        // in m_Patches, so the grid keeps its size and positions.
        if (m_PatchSamples >= 0 && patch.numberOfObjects.size() == patch.layerIndices.size() * samples)
            continue;
        std::snprintf(message, sizeof(message),
                      "Details removed: detail patch %zu holds %zu density bytes for %zu layers of %d samples", i,
                      patch.numberOfObjects.size(), patch.layerIndices.size(), m_PatchSamples);
        ErrorStringObject(message, OwnerInstanceID());
        patch.layerIndices.clear();
        patch.numberOfObjects.clear();
    }
}

void DetailDatabase::CleanupPrototype(DetailPrototype& prototype, const char*)
{
    // The geometry is emptied but the prototype stays in the list, because patches refer to
    // prototypes by index. With no uvs left, the relocation skips it too.
    prototype.vertices.clear();
    prototype.uvs.clear();
    prototype.colors.clear();
    prototype.triangles.clear();
}

void DetailDatabase::RefreshPrototypesStep1(Texture2D** textures)
{
    // Slot i of textures belongs to prototype i, and the atlas rectangles follow the same order,
    // so a prototype without a texture keeps a null slot instead of being left out.
    for (size_t i = 0; i < m_DetailPrototypes.size(); i++)
    {
        DetailPrototype& p = m_DetailPrototypes[i];
        textures[i] = nullptr;
        GameObject* go = p.prototype;
        if (go != nullptr && p.usePrototypeMesh != 0)
        {
            const std::string reason = ReadPrefab(p, *go, textures[i]);
            if (!reason.empty())
            {
                textures[i] = nullptr;
                CleanupPrototype(p, reason.c_str());
            }
            continue;
        }
        // A prototype set to use a mesh never falls back to its texture: when its prefab is
        // missing, this yields null and the prototype is emptied.
        Texture2D* texture = p.usePrototypeMesh == 0 ? (Texture2D*)p.prototypeTexture : nullptr;
        if (texture == nullptr)
        {
            const std::string reason =
                go != nullptr ? "Missing prototype " + std::string(go->GetName()) : "Missing prototype";
            CleanupPrototype(p, reason.c_str());
            continue;
        }
        // A unit quad standing on y = 0: dark and transparent at the foot, white at the top.
        p.vertices = {Vector3f(-0.5f, 0.0f, 0.0f), Vector3f(-0.5f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.0f),
                      Vector3f(0.5f, 0.0f, 0.0f)};
        const ColorRGBA32 foot(160, 160, 160, 0), top(255, 255, 255, 255);
        p.colors = {foot, top, top, foot};
        p.uvs = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f), Vector2f(1.0f, 0.0f)};
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        p.triangles = {0, 1, 2, 2, 3, 0};
        textures[i] = texture;
    }
}

void DetailDatabase::CreateTextureAtlas(Texture2D** textures, Rectf* rects, int count, bool upload)
{
    // One atlas has one colour space, so a single source that is not linear makes it sRGB. Null
    // entries don't count, and with no textures at all it is linear.
    bool srgb = false;
    for (int i = 0; i < count; i++)
        srgb = srgb || (textures[i] != nullptr && textures[i]->GetStoredColorSpace() != kTexColorSpaceLinear);
    m_AtlasTexture->SetStoredColorSpaceNoDirtyNoApply(srgb ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
    std::fill(rects, rects + count, Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    // A failed pack leaves every rectangle empty: the prototypes then sample the atlas corner.
    PackTextureAtlasSimple(m_AtlasTexture, kDetailAtlasMaxSize, count, textures, rects, 0, upload, false);
}

void DetailDatabase::RelocateProtoUVFromRects(const Rectf* rects)
{
    for (size_t i = 0; i < m_DetailPrototypes.size(); i++)
    {
        const Rectf& r = rects[i];
        // Maps 0..1 into the cell: with x = 0.5 and width = 0.25, u = 1 becomes 0.75. The result
        // overwrites the input, so a second pass over the same uvs would shrink them again.
        for (Vector2f& uv : m_DetailPrototypes[i].uvs)
            uv = Vector2f(r.x + r.width * uv.x, r.y + r.height * uv.y);
    }
}

void DetailDatabase::RefreshPrototypes()
{
    const size_t count = m_DetailPrototypes.size();
    std::vector<Texture2D*> textures(count, nullptr);
    // Runs even when a preloaded atlas will be used, because it also restores the geometry and the
    // unscaled uvs that the relocation starts from.
    RefreshPrototypesStep1(textures.data());

    if (m_AtlasTexture == nullptr)
    {
        m_AtlasTexture = Object::Produce<Texture2D>(0, kMemTerrain);
        m_AtlasTexture->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask, 1, -1, 0, kTexDim2D);
        m_AtlasTexture->SetHideFlags(Object::kHideAndDontSave);
        m_AtlasTexture->SetWrapMode(kDetailAtlasWrapClamp);
    }
    else if (m_AtlasTexture->GetInstanceID() == 0)
    {
        m_AtlasTexture->AllocateAndAssignInstanceID();
        m_AtlasTexture->SetWrapMode(kDetailAtlasWrapClamp);
        std::vector<Rectf>* preloaded = m_PreloadAtlasRects;
        // Ownership moves to the local pointer, so the rectangles serve one refresh at most and
        // are deleted on both paths.
        m_PreloadAtlasRects = nullptr;
        // Rectangles packed for a preload list that does not match the prototypes
        // one to one would place UVs in another texture's cell: pack again below.
        if (preloaded != nullptr && preloaded->size() == count)
        {
            RelocateProtoUVFromRects(preloaded->data());
            delete preloaded;
            // The threaded pack left out the upload, so it is done here.
            UploadTextureAtlas(m_AtlasTexture, false);
            m_IsPrototypesDirty = false;
            return;
        }
        delete preloaded;
    }

    std::vector<Rectf> rects(count);
    CreateTextureAtlas(textures.data(), rects.data(), int(count), true);
    RelocateProtoUVFromRects(rects.data());
    m_IsPrototypesDirty = false;
}

void DetailDatabase::GenerateTextureAtlasThreaded()
{
    if (m_PreloadTextureAtlasData.empty())
        return;
    std::vector<Texture2D*> textures;
    for (const PPtr<Texture2D>& entry : m_PreloadTextureAtlasData)
    {
        Object* object = InstanceIDToObjectPartiallyLoadedThreadSafe(entry.GetInstanceID(), true);
        // One entry that cannot be resolved abandons the whole preload before anything is
        // replaced; RefreshPrototypes then packs from the prototypes' own textures.
        if (object == nullptr || !object->Is<Texture2D>())
            return;
        textures.push_back(static_cast<Texture2D*>(object));
    }
    DestroyOwnedTexture(m_AtlasTexture);
    m_AtlasTexture = ProduceUnregisteredTexture();
    m_AtlasTexture->Reset();
    m_AtlasTexture->AwakeFromLoadThreaded();
    m_AtlasTexture->SetHideFlags(Object::kHideAndDontSave);
    // Frees rectangles left from an earlier load that no refresh consumed.
    delete m_PreloadAtlasRects;
    m_PreloadAtlasRects = new std::vector<Rectf>(textures.size());
    CreateTextureAtlas(textures.data(), m_PreloadAtlasRects->data(), int(textures.size()), false);
}

// The Transfer templates are defined in this source file, so each serialized type needs its
// instantiation here for other files to link against.
INSTANTIATE_TEMPLATE_TRANSFER(DetailPrototype)
INSTANTIATE_TEMPLATE_TRANSFER(DetailPatch)
INSTANTIATE_TEMPLATE_TRANSFER(DetailDatabase)
