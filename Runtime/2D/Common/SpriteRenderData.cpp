/*
 * Owns and serializes what a sprite draws with: an atlas-style head of texture fields and a
 * reference-counted mesh. Because mesh blocks can be shared, UnshareData swaps in a private copy
 * before a read or write pass touches one. Transfer handles the current layout and converts the
 * older one of plain vertex and index arrays through the two mesh-sizing helpers at the end.
 * Cleanup drops both blocks and leaves null pointers, a state which the other methods here accept.
 */
#include "Runtime/2D/Common/SpriteRenderData.h"

#include "Runtime/Graphics/Mesh/Asset/SubMeshTransfer.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <cstring>
#include <type_traits>
#include <vector>

// Carries the same eight fields as the head of SpriteRenderData, but in another order: there
// settingsRaw comes before uvTransform and the geometry sits in the middle. The two orders are
// separate stored layouts, so one cannot call the other.
template <class TransferFunction> void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(atlasRectOffset, "atlasRectOffset");
    transfer.Transfer(uvTransform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    transfer.Transfer(settingsRaw, "settingsRaw");
}
// The template body is visible only in this source file, so it has to be instantiated here for
// other files to link against it.
INSTANTIATE_TEMPLATE_TRANSFER(SpriteAtlasData)

template <class TransferFunction> void SpriteVertex::Transfer(TransferFunction& transfer)
{
    // Read as version 2: the uv exists only in version-1 vertex records.
    transfer.SetVersion(2);
    transfer.Transfer(pos, "pos");
    if (transfer.IsOldVersion(1))
        transfer.Transfer(uv, "uv");
}
INSTANTIATE_TEMPLATE_TRANSFER(SpriteVertex)

SpriteRenderData::SpriteRenderData()
    : meshData(ORRERY_NEW(SharedMeshData, kMemSprites)(kMemSprites)),
      renderingData(ORRERY_NEW(SharedMeshRenderingData, kMemSprites)(kMemSprites))
{
}

SpriteRenderData::~SpriteRenderData()
{
    // Also correct after an explicit clean-up, since the pointers are null by then.
    MainThreadCleanup();
}

void SpriteRenderData::MainThreadCleanup()
{
    // Unloading comes before the release, because dropping the last reference may destroy the
    // block.
    if (renderingData != nullptr)
        renderingData->Unload();
    if (meshData != nullptr)
        meshData->Release();
    meshData = nullptr;
    if (renderingData != nullptr)
        renderingData->Release();
    renderingData = nullptr;
}

void SpriteRenderData::UnshareData()
{
    // With a count of 1 this object is the only holder and may write in place.
    if (meshData == nullptr || meshData->GetRefCount() == 1)
        return;
    // The copy is taken while the old reference is still held; releasing first could free the
    // source in the middle of the copy.
    SharedMeshData* copy = ORRERY_NEW(SharedMeshData, kMemSprites)(*meshData);
    meshData->Release();
    meshData = copy;
}

void SpriteRenderData::ApplyAtlasData(const SpriteAtlasData& data)
{
    // Assigns only the base part, so the mesh pointers of the derived class stay. The change flags
    // must then be raised by hand.
    static_cast<SpriteAtlasData&>(*this) = data;
    SetChanged();
}

namespace sprite_render_data_detail
{
// The first stored layout: vertices and indices as plain arrays, one sub-mesh made here.
template <class TransferFunction> void ReadVersion1Geometry(SharedMeshData& mesh, TransferFunction& transfer)
{
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    // Both arrays are read before the emptiness test, so neither is skipped in the input. If
    // either is empty the mesh buffers are left as they were.
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    if (vertices.empty() || indices.empty())
        return;
    SetSpriteMeshIndexCount(mesh, uint32_t(indices.size()));
    SetSpriteMeshVertexCount(mesh, uint32_t(vertices.size()));
    std::memcpy(mesh.m_IndexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
    // Taken after the resize, so that the iterators point into the final vertex buffer.
    StrideIterator<Vector3f> position = mesh.m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    StrideIterator<Vector2f> uv = mesh.m_VertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        position[i] = vertices[i].pos;
        uv[i] = vertices[i].uv;
    }
    SubMesh subMesh;
    subMesh.firstByte = 0;
    subMesh.indexCount = uint32_t(indices.size());
    subMesh.topology = kPrimitiveTriangles;
    subMesh.baseVertex = 0;
    subMesh.firstVertex = 0;
    subMesh.vertexCount = uint32_t(vertices.size());
    subMesh.localAABB = AABB::zero;
    // Exactly one sub-mesh spanning everything: 4 vertices and 6 indices give firstByte 0,
    // vertexCount 4 and indexCount 6.
    mesh.m_SubMeshes.clear();
    mesh.m_SubMeshes.push_back(subMesh);
}
} // namespace sprite_render_data_detail

template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    const uint32_t kFieldFlags = kTransferReferenceOrStringArray;
    transfer.SetVersion(2);
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    // Reading fills the mesh arrays in place, which would alter the geometry of any other holder
    // of a shared block.
    if (transfer.IsReading() || transfer.IsWriting())
        UnshareData();
    // A cleaned-up sprite still answers every pass: its geometry is then an empty stand-in.
    SharedMeshData* stored = meshData;
    // This temporary block keeps the sequence of fields the same for a cleaned-up object; it is
    // released below and meshData stays null.
    if (stored == nullptr)
        stored = ORRERY_NEW(SharedMeshData, kMemSprites)(kMemSprites);
    SharedMeshData& mesh = *stored;

    transfer.Transfer(mesh.m_SubMeshes, "m_SubMeshes", kFieldFlags);
    bool currentLayout = true;
    // Only SafeBinaryRead can meet old data. The older layout is assumed when the version is 1 or
    // less and m_SubMeshes was not found, so this test must directly follow that transfer.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        currentLayout = !transfer.IsVersionSmallerOrEqual(1) || transfer.DidReadLastTransfer();
    if (currentLayout)
    {
        transfer.Transfer(mesh.m_IndexBuffer, "m_IndexBuffer", kFieldFlags);
        transfer.Transfer(mesh.m_VertexData, "m_VertexData", kFieldFlags);
        // The buffers before this are byte data of any length, so alignment is restored before the
        // next fields.
        transfer.Align();
    }
    else
        sprite_render_data_detail::ReadVersion1Geometry(mesh, transfer);
    // The index format is not among the transferred fields, so it is set after each pass to match
    // the 16-bit indices.
    mesh.m_IndexFormat = kMeshIndexFormat16;
    if (stored != meshData)
        stored->Release();

    transfer.Transfer(textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset");
    transfer.Transfer(atlasRectOffset, "atlasRectOffset");
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform");
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
}
INSTANTIATE_TEMPLATE_TRANSFER(SpriteRenderData)

void SetSpriteMeshVertexCount(SharedMeshData& mesh, uint32_t count)
{
    // Channels 0 and 3 make the mask 9. A mesh with mask 13 adds nothing and drops 13 & ~9 = 4,
    // its colour; a fresh mesh with no channels adds 9.
    const ShaderChannelMask wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
    const ShaderChannelMask present = mesh.m_VertexData.GetChannelMask();
    mesh.m_VertexData.Resize(count, wanted & ~present, present & ~wanted, VertexLayouts::kVertexStreamsDefault,
                             VertexLayouts::kVertexChannelsDefault);
}

void SetSpriteMeshIndexCount(SharedMeshData& mesh, uint32_t count)
{
    const size_t before = mesh.m_IndexBuffer.size();
    const size_t after = size_t(count) * sizeof(uint16_t);
    mesh.m_IndexBuffer.resize_buffer(after);
    // Growing from 6 to 9 indices clears bytes 12 to 17 and keeps the first 12. Shrinking clears
    // nothing, and the size check prevents writing past a buffer that did not reach the requested
    // size.
    if (after > before && mesh.m_IndexBuffer.size() == after)
        std::memset(mesh.m_IndexBuffer.data() + before, 0, after - before);
}
