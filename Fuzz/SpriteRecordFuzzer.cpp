// Bytes -> a Sprite, SpriteAtlas or SpriteRenderData record (the first stored
// layout of the render data included) read as the loader reads it -> the
// sprite awoken and queried, its mesh walked vertex by vertex and index by index.
// Input: byte 0 selects the reading: bit 0 the other byte order, bit 1 the
// tolerant reader over the record's tree (else the exact reader), bits 2-3 the
// kind (sprite, atlas, render data, first-layout render data, always tolerant);
// the rest is the record.
//
//   SpriteRecordFuzzer -write_sprite_seeds=/tmp/sprite-seeds   // a few records of each kind, then exits
//   SpriteRecordFuzzer -max_total_time=600 /tmp/sprite-corpus /tmp/sprite-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace sprite_record_fuzzer_detail
{
// Loads sprites, atlases and render data from arbitrary bytes, then queries what was loaded. The
// entry point picks the kind from the mode byte and passes Read a generic lambda that works with
// either reader; a non-null type tree makes Read take the tolerant one. ObjectTree and ValueTree
// build those trees on first use from the same Transfer functions that read the records.
// WriteSeeds runs these functions through a writer and prefixes the mode byte under which the
// bytes can be read back.
const char* const kSeedFlag = "-write_sprite_seeds=";

// The first stored layout of the render data, for its tree and its seeds.
struct OldSpriteVertex
{
    Vector3f pos{0.0f, 0.0f, 0.0f};
    Vector2f uv{0.0f, 0.0f};
    // Reports the stored type's name and not this struct's own, so the generated tree describes a
    // SpriteVertex.
    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pos, "pos");
        transfer.Transfer(uv, "uv");
    }
};
// The order of the Transfer calls is the record layout. The tree and the seeds both come from it,
// so moving a call changes both together. Unlike the current render data, vertices and indices are
// plain arrays here and not part of a mesh object.
struct OldSpriteRenderData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    std::vector<OldSpriteVertex> vertices;
    std::vector<uint16_t> indices;
    // WriteSeeds leaves this default alone, so its old-layout seeds carry an 8 by 8 rectangle.
    Rectf textureRect{0.0f, 0.0f, 8.0f, 8.0f};
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(alphaTexture, "alphaTexture");
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        transfer.Transfer(textureRect, "textureRect");
    }
};

// Gives `body` a binary writer and returns what it wrote as one flat vector. The flags decide the
// byte order, so one body serves both orders.
template <class Body> std::vector<uint8_t> WriteWith(uint32_t flags, Body body)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
    body(transfer);
    // Writing has to be completed before the length and the blocks are taken from the sink.
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    // The sink stores the bytes in equal blocks. If the block size were 256, byte 300 would be
    // block 1, offset 44.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

// Trees of each kind, made once.
template <class T> const TypeTree& ObjectTree()
{
    // One static per T, so Sprite and SpriteAtlas have separate trees. The tree stays allocated
    // for the life of the process, because later runs keep reading against it.
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        s_Tree = new TypeTree();
        // Building the tree needs a live object to run the transfer on, but the finished tree is
        // used after that object is gone.
        T* object = Object::Produce<T>();
        GenerateTypeTreeTransfer generate(*s_Tree, 0, object, sizeof(T));
        object->VirtualRedirectTransfer(generate);
        DestroySingleObject(object);
    }
    return *s_Tree;
}
// The counterpart of ObjectTree for plain structs, which are not produced as objects and have no
// VirtualRedirectTransfer. The root is named "Base", the same name the readings and the seeds
// pass.
template <class T> const TypeTree& ValueTree()
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        s_Tree = new TypeTree();
        T value;
        GenerateTypeTreeTransfer generate(*s_Tree, 0, &value, sizeof(T));
        generate.Transfer(value, "Base");
    }
    return *s_Tree;
}

// Reads `bytes` into the target through `transferInto(read)`, exactly or against the tree.
template <class Into> void Read(std::vector<uint8_t>& bytes, uint8_t mode, const TypeTree* tree, Into&& transferInto)
{
    uint8_t empty = 0;
    // With an empty record the cacher still gets a valid pointer and a block size of 1, while the
    // length of 0 says there is nothing to read. Otherwise the whole record is a single block.
    uint8_t* block = bytes.empty() ? &empty : bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    // Only the byte order is taken from the mode here. The tolerant bit has already been settled
    // by the caller through `tree`, since one kind needs a tree whatever that bit says.
    const uint32_t flags = (mode & 1) ? uint32_t(kSwapEndianess) : 0u;
    if (tree != nullptr)
    {
        SafeBinaryRead read;
        // Init comes first because it returns the cached reader that InitRead then attaches to the
        // bytes.
        CachedReader& reader = read.Init(tree->Root(), 0, int64_t(bytes.size()), flags);
        reader.InitRead(cacher, 0, bytes.size());
        transferInto(read);
    }
    else
    {
        // The exact reader gets no tree, so it takes the bytes to be in the layout the target
        // transfers today.
        StreamedBinaryRead read(flags);
        read.GetCachedReader().InitRead(cacher, 0, bytes.size());
        transferInto(read);
    }
}

// Every vertex and index of the mesh, as a drawing would read them.
float WalkMesh(const SpriteRenderData& rd)
{
    // The sum has no meaning of its own; it makes the result depend on the values read.
    float sum = 0.0f;
    if (rd.meshData == nullptr)
        return sum;
    const VertexData& vertices = rd.meshData->m_VertexData;
    StrideIterator<Vector3f> position = vertices.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    StrideIterator<Vector2f> uv = vertices.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    // A null pointer means the mesh has no such channel, and the loop then does not run. Indexing
    // does not advance the iterator, so the test gives the same answer on each pass.
    for (uint32_t i = 0; position.GetPointer() != nullptr && i < vertices.GetVertexCount(); ++i)
        sum += position[i].x;
    for (uint32_t i = 0; uv.GetPointer() != nullptr && i < vertices.GetVertexCount(); ++i)
        sum += uv[i].y;
    const dynamic_array<uint8_t>& indices = rd.meshData->m_IndexBuffer;
    // Joins two bytes into a 16-bit index, low byte first: 0x02, 0x01 gives 258. The i + 1 bound
    // leaves an odd last byte unread.
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
        sum += float(indices[i] | (indices[i + 1] << 8));
    return sum;
}

// Writes eight files, four kinds in two byte orders, and gives up at the first one that fails.
bool WriteSeeds(const std::string& folder)
{
    for (uint8_t order = 0; order < 2; ++order)
    {
        // `order` serves twice: it selects the swap flag here and becomes bit 0 of the mode byte
        // below, which keeps the two in agreement.
        const uint32_t flags = order ? uint32_t(kSwapEndianess) : 0u;
        Sprite* sprite = Object::Produce<Sprite>();
        sprite->SetName("seed");
        sprite->SetRect(Rectf(0, 0, 16, 8));
        dynamic_array<core::string> tags(kMemTempAlloc);
        tags.push_back(core::string("seed-tag"));
        sprite->SetAtlasTags(tags);
        // Gives the seed a small mesh of four vertices and six indices, so the record holds vertex
        // and index data to mutate.
        SetSpriteMeshVertexCount(*sprite->GetWritableRenderData().meshData, 4);
        SetSpriteMeshIndexCount(*sprite->GetWritableRenderData().meshData, 6);
        SpriteAtlas* atlas = Object::Produce<SpriteAtlas>();
        atlas->SetTag("seed-tag");
        // Using the sprite's own key gives the atlas seed one render data entry, not an empty map.
        atlas->AddRenderData(sprite->GetRenderDataKey(), SpriteAtlasData());
        OldSpriteRenderData old;
        for (int i = 0; i < 4; ++i)
            old.vertices.push_back({Vector3f(float(i), 0.0f, 0.0f), Vector2f(0.25f * float(i), 1.0f)});
        // Two triangles that share the edge 1-2; the indices stay below the vertex count of 4.
        old.indices = {0, 1, 2, 2, 1, 3};
        const std::vector<uint8_t> records[4] = {
            WriteWith(flags, [&](StreamedBinaryWrite& w) { sprite->VirtualRedirectTransfer(w); }),
            WriteWith(flags, [&](StreamedBinaryWrite& w) { atlas->VirtualRedirectTransfer(w); }),
            WriteWith(flags, [&](StreamedBinaryWrite& w) { w.Transfer(sprite->GetWritableRenderData(), "Base"); }),
            WriteWith(flags, [&](StreamedBinaryWrite& w) { w.Transfer(old, "Base"); })};
        // The records hold their own copies of the bytes, so the objects can go before the files
        // are written.
        DestroySingleObject(sprite);
        DestroySingleObject(atlas);
        for (uint8_t kind = 0; kind < 4; ++kind)
        {
            std::vector<uint8_t> record = records[kind];
            // Builds the mode byte that the entry point takes apart. Kind 3 in swapped order gives
            // 1 | 2 | 12 = 15, and kind 1 in native order gives 4. Only kind 3 sets the tolerant
            // bit; the other seeds go to the exact reader.
            record.insert(record.begin(), uint8_t(order | (kind == 3 ? 2 : 0) | (kind << 2)));
            const std::string file = "sprite-" + std::to_string(kind) + "-" + std::to_string(order);
            if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
                return false;
        }
    }
    return true;
}
} // namespace sprite_record_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngineWithSeeds(*argc, *argv, sprite_record_fuzzer_detail::kSeedFlag,
                             &sprite_record_fuzzer_detail::WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sprite_record_fuzzer_detail;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const bool tolerant = (mode & 2) != 0;
    std::vector<uint8_t> bytes(data + 1, data + size);
    // Volatile, so the compiler has to keep the stores and the computations that feed them.
    volatile float sink = 0.0f;
    // Bits 4 to 7 are ignored: mode 0xF4 selects kind 1, just as 0x04 does.
    switch ((mode >> 2) & 3)
    {
    case 0:
    {
        Sprite* sprite = Object::Produce<Sprite>();
        // The tree is asked for only when the tolerant bit is set; a null tree selects the exact
        // reader.
        Read(bytes, mode, tolerant ? &ObjectTree<Sprite>() : nullptr,
             [&](auto& read) { sprite->VirtualRedirectTransfer(read); });
        // The load hook runs after the transfer and before the queries, so these see the sprite as
        // it is after loading.
        sprite->AwakeFromLoad(kDidLoadFromDisk);
        const AABB box = sprite->GetBounds(Vector2f(0.5f, 0.5f), true, false);
        sink = box.GetExtent().x + sprite->GetOuterUVs(kSpriteRenderDataDefault).z +
               sprite->GetInnerUVs(kSpriteRenderDataDefault).w + sprite->GetPadding(kSpriteRenderDataDefault).y +
               WalkMesh(sprite->GetRenderData(kSpriteRenderDataDefault));
        DestroySingleObject(sprite);
        break;
    }
    case 1:
    {
        SpriteAtlas* atlas = Object::Produce<SpriteAtlas>();
        Read(bytes, mode, tolerant ? &ObjectTree<SpriteAtlas>() : nullptr,
             [&](auto& read) { atlas->VirtualRedirectTransfer(read); });
        // A newly produced sprite is enough to make the atlas answer a binding question from its
        // loaded state. Both objects are destroyed in this run, so nothing builds up between
        // inputs.
        Sprite* sprite = Object::Produce<Sprite>();
        sink = atlas->CanBindTo(sprite) ? 1.0f : 0.0f;
        DestroySingleObject(sprite);
        DestroySingleObject(atlas);
        break;
    }
    case 2:
    {
        // The render data is a plain value: it has no load hook to run and is released at the end
        // of the scope.
        SpriteRenderData rd;
        Read(bytes, mode, tolerant ? &ValueTree<SpriteRenderData>() : nullptr,
             [&](auto& read) { read.Transfer(rd, "Base"); });
        sink = WalkMesh(rd);
        break;
    }
    default:
    {
        SpriteRenderData rd;
        // The tree describes the old layout while the target is the current type, so the tolerant
        // reader has to reconcile the two. The exact reader has no tree to tell it the layout is
        // different, which is why the tolerant bit is not consulted.
        Read(bytes, mode, &ValueTree<OldSpriteRenderData>(), [&](auto& read) { read.Transfer(rd, "Base"); });
        sink = WalkMesh(rd);
        break;
    }
    }
    (void)sink;
    return 0;
}
