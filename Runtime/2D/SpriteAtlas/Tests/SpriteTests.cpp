// Sprite render data and its records, the sprite asset's geometry queries,
// and late binding to atlases through the atlas manager.
#include <gtest/gtest.h>

#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/2D/Common/SpriteRenderData.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sprite_tests
{
using transfer_test_support::GenerateTree;
using transfer_test_support::ReadValue;
using transfer_test_support::WriteValue;

// The first stored layout of the render data, as older files hold it.
struct OldSpriteVertex
{
    Vector3f pos{0.0f, 0.0f, 0.0f};
    Vector2f uv{0.0f, 0.0f};
    // The type string and the field names below go into the generated type tree, which is what the
    // reader matches against, so they must stay as the old files have them.
    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pos, "pos");
        transfer.Transfer(uv, "uv");
    }
};
struct OldSpriteRenderData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    std::vector<OldSpriteVertex> vertices;
    std::vector<uint16_t> indices;
    // Four different non-zero values, so a test can tell that the rectangle was read and that its
    // parts were not swapped.
    Rectf textureRect{3.0f, 4.0f, 5.0f, 6.0f};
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

// Writes the old struct and reads the bytes back as the current type. The type tree generated from
// the old struct tells the reader which layout the bytes have; without it they would be taken for
// the current one.
void ReadOld(OldSpriteRenderData& old, SpriteRenderData& into)
{
    TypeTree tree;
    GenerateTree(old, tree);
    ReadValue(WriteValue(old), into, 0, &tree);
}

TEST(SpriteRenderData, FreshDataHasItsDefaultsAndCleansUpTwice)
{
    SpriteRenderData rd;
    EXPECT_EQ(Vector2f(-1.0f, -1.0f), rd.atlasRectOffset);
    EXPECT_EQ(Vector4f(1.0f, 0.0f, 1.0f, 0.0f), rd.uvTransform);
    EXPECT_EQ(1.0f, rd.downscaleMultiplier);
    EXPECT_EQ(1, rd.changeFlags[0]);
    EXPECT_EQ(1, rd.changeFlags[1]);
    ASSERT_NE(nullptr, rd.meshData);
    ASSERT_NE(nullptr, rd.renderingData);
    rd.MainThreadCleanup();
    // The second call meets pointers that the first has already nulled, and must do nothing.
    rd.MainThreadCleanup();
    EXPECT_EQ(nullptr, rd.meshData);
    EXPECT_EQ(nullptr, rd.renderingData);
}

TEST(SpriteRenderData, MeshSizingKeepsPositionAndUVOnlyAndZeroesNewIndices)
{
    SpriteRenderData rd;
    SharedMeshData& mesh = *rd.meshData;
    // Normals and colours are added so that the resize below has channels to drop; the expected
    // mask holds positions and the first texture coordinates only.
    const ShaderChannelMask extra = (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);
    mesh.m_VertexData.Resize(3, extra | 1u, 0, VertexLayouts::kVertexStreamsDefault,
                             VertexLayouts::kVertexChannelsDefault);
    SetSpriteMeshVertexCount(mesh, 4);
    EXPECT_EQ(4u, mesh.m_VertexData.GetVertexCount());
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), mesh.m_VertexData.GetChannelMask());

    // Two bytes make one 16-bit index, so the count of 1 keeps both. Growing to 6 indices gives 12
    // bytes, of which bytes 2 to 11 are new and must be zero.
    mesh.m_IndexBuffer.push_back(0xAB);
    mesh.m_IndexBuffer.push_back(0xAB);
    SetSpriteMeshIndexCount(mesh, 1);
    SetSpriteMeshIndexCount(mesh, 6);
    ASSERT_EQ(12u, mesh.m_IndexBuffer.size());
    EXPECT_EQ(0xAB, mesh.m_IndexBuffer[0]) << "kept bytes stay";
    for (size_t i = 2; i < 12; ++i)
        EXPECT_EQ(0, mesh.m_IndexBuffer[i]) << "exposed byte " << i;
}

TEST(SpriteRenderData, Version1RecordBuildsOneSubMeshOverItsVertices)
{
    OldSpriteRenderData old;
    // Each vertex gets its own values, so vertex 3 is at (3, 1, 0) with uv (0.75, 0.5), which the
    // checks below look up through the channel iterators.
    for (int i = 0; i < 4; ++i)
        old.vertices.push_back({Vector3f(float(i), 1.0f, 0.0f), Vector2f(0.25f * float(i), 0.5f)});
    old.indices = {0, 1, 2, 2, 1, 3};
    SpriteRenderData rd;
    ReadOld(old, rd);
    const SharedMeshData& mesh = *rd.meshData;
    ASSERT_EQ(4u, mesh.m_VertexData.GetVertexCount());
    EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), mesh.m_VertexData.GetChannelMask());
    // Six indices of two bytes each. The last of them is 3, so element 5 shows that the list was
    // copied to its end.
    ASSERT_EQ(12u, mesh.m_IndexBuffer.size());
    EXPECT_EQ(3, reinterpret_cast<const uint16_t*>(mesh.m_IndexBuffer.data())[5]);
    EXPECT_EQ(Vector3f(3.0f, 1.0f, 0.0f), mesh.m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex)[3]);
    EXPECT_EQ(Vector2f(0.75f, 0.5f), mesh.m_VertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0)[3]);
    ASSERT_EQ(1u, mesh.m_SubMeshes.size());
    const SubMesh& sub = mesh.m_SubMeshes[0];
    EXPECT_EQ(0u, sub.firstByte);
    EXPECT_EQ(6u, sub.indexCount);
    EXPECT_EQ(kPrimitiveTriangles, sub.topology);
    EXPECT_EQ(4u, sub.vertexCount);
    EXPECT_EQ(Rectf(3.0f, 4.0f, 5.0f, 6.0f), rd.textureRect);

    // Vertices without indices leave the mesh as it was.
    OldSpriteRenderData noIndices;
    noIndices.vertices = old.vertices;
    // Reads into the render data that is already filled, so the 12 index bytes and the one submesh
    // can only come from the first read.
    ReadOld(noIndices, rd);
    EXPECT_EQ(12u, rd.meshData->m_IndexBuffer.size());
    EXPECT_EQ(1u, rd.meshData->m_SubMeshes.size());
}

// The mesh block is reference counted. A read into data whose block has a second holder must move
// to a new block, and must not change the one being held.
TEST(SpriteRenderData, ReadingIntoSharedMeshLeavesTheOtherHolderAlone)
{
    SpriteRenderData source;
    SetSpriteMeshVertexCount(*source.meshData, 4);
    SetSpriteMeshIndexCount(*source.meshData, 6);
    source.textureRect = Rectf(1.0f, 2.0f, 30.0f, 40.0f);
    source.settingsRaw = 3;

    SpriteRenderData target;
    // Taken before the read, because target.meshData points elsewhere afterwards. The added
    // reference keeps this block alive for the checks.
    SharedMeshData* held = target.meshData;
    held->AddRef(); // a render job still holds the block
    const std::vector<uint8_t> bytes = WriteValue(source);
    ReadValue(bytes, target);
    EXPECT_NE(held, target.meshData);
    // The held block still has no vertices, while the new one has the four that were read.
    EXPECT_EQ(0u, held->m_VertexData.GetVertexCount());
    EXPECT_EQ(4u, target.meshData->m_VertexData.GetVertexCount());
    EXPECT_EQ(12u, target.meshData->m_IndexBuffer.size());
    EXPECT_EQ(source.textureRect, target.textureRect);
    EXPECT_EQ(3u, target.settingsRaw);
    EXPECT_EQ(bytes, WriteValue(target)) << "the record writes back the same";
    // Gives back the reference added above.
    held->Release();
}

// Owns the objects a test makes: Make records each one and TearDown destroys them all. A test that
// destroys an object itself must first take it out of m_Made, or it would be destroyed twice.
class SpriteTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* o : m_Made)
            DestroySingleObject(o);
    }
    template <class T> T* Make()
    {
        T* object = Object::Produce<T>();
        m_Made.push_back(object);
        return object;
    }
    // Every sprite made here has the same GUID, so the id alone tells their render-data keys
    // apart. Two sprites with equal ids share one atlas entry. The sprite is not awakened, so a
    // test decides when it looks for its atlas.
    Sprite* MakeSprite(const char* name, std::vector<const char*> tags, int64_t id)
    {
        Sprite* sprite = Make<Sprite>();
        sprite->SetName(name);
        dynamic_array<core::string> list(kMemTempAlloc);
        for (const char* tag : tags)
            list.push_back(core::string(tag));
        sprite->SetAtlasTags(list);
        sprite->SetRenderDataKey(SpriteRenderDataKey(OrreryGUID(1, 2, 3, 4), id));
        return sprite;
    }
    SpriteAtlas* MakeAtlas(const char* tag)
    {
        SpriteAtlas* atlas = Make<SpriteAtlas>();
        atlas->SetTag(tag);
        return atlas;
    }
    std::vector<Object*> m_Made;
};

// A rectangle of 200 by 100 pixels gives a box of 2 by 1 units, hence the extents 1 and 0.5. An
// offset of 50 pixels moves the centre by -0.5.
TEST_F(SpriteTest, BoundsFollowSizeOffsetAndFlips)
{
    struct Case
    {
        Rectf rect;
        Vector2f offset;
        // Added to the centre before the flips. In the last case y is -0.25 from the offset, plus
        // 1 is 0.75, and the flip in Y makes it -0.75, while x stays 1.
        Vector2f argument;
        bool flipX, flipY;
        Vector3f centre, extent;
    } cases[] = {
        {Rectf(0, 0, 200, 100), Vector2f(0, 0), Vector2f(0, 0), false, false, Vector3f(0, 0, 0),
         Vector3f(1, 0.5f, 0.1f)},
        {Rectf(0, 0, 200, 100), Vector2f(50, 0), Vector2f(0, 0), false, false, Vector3f(-0.5f, 0, 0),
         Vector3f(1, 0.5f, 0.1f)},
        // xMin -1.5, xMax 0.5 flipped in X: -0.5 to 1.5.
        {Rectf(0, 0, 200, 100), Vector2f(50, 0), Vector2f(0, 0), true, false, Vector3f(0.5f, 0, 0),
         Vector3f(1, 0.5f, 0.1f)},
        {Rectf(0, 0, 200, 100), Vector2f(0, 25), Vector2f(1, 1), false, true, Vector3f(1, -0.75f, 0),
         Vector3f(1, 0.5f, 0.1f)},
    };
    for (const Case& c : cases)
    {
        // A new sprite for each case, so that no rectangle or offset carries over from the one
        // before.
        Sprite* sprite = Make<Sprite>();
        sprite->SetRect(c.rect);
        sprite->SetOffset(c.offset);
        const AABB box = sprite->GetBounds(c.argument, c.flipX, c.flipY);
        EXPECT_EQ(c.centre, box.GetCenter()) << c.offset.x << " " << c.flipX;
        EXPECT_EQ(c.extent, box.GetExtent()) << c.offset.x << " " << c.flipX;
    }
}

TEST_F(SpriteTest, PaddingAndTextureCoordinatesComeFromTheRenderData)
{
    Sprite* sprite = Make<Sprite>();
    sprite->SetRect(Rectf(0, 0, 40, 20));
    SpriteRenderData& rd = sprite->GetWritableRenderData();
    // The texture rectangle is as large as the sprite's, so nothing is left to pad. Without a
    // texture there is no size to divide by, and the full range 0 to 1 is expected.
    rd.textureRect = Rectf(8, 4, 40, 20);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), sprite->GetPadding(kSpriteRenderDataDefault)) << "a rectangle filled exactly";
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite->GetOuterUVs(kSpriteRenderDataDefault)) << "no texture";
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite->GetInnerUVs(kSpriteRenderDataDefault));

    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatRGBA32, 1));
    rd.texture = texture;
    rd.textureRect = Rectf(8, 4, 32, 16);
    rd.textureRectOffset = Vector2f(2, 1);
    sprite->SetBorder(Vector4f(4, 2, 6, 8));
    // Left and bottom are the offset (2, 1). Right is 40 - 32 - 2 = 6 and top is 20 - 16 - 1 = 3.
    EXPECT_EQ(Vector4f(2, 1, 6, 3), sprite->GetPadding(kSpriteRenderDataDefault));
    // The rectangle's edges over the texture size: x runs from 8 to 8 + 32 = 40 of 64, and y from
    // 4 to 4 + 16 = 20 of 32.
    EXPECT_EQ(Vector4f(8.0f / 64, 4.0f / 32, 40.0f / 64, 20.0f / 32), sprite->GetOuterUVs(kSpriteRenderDataDefault));
    // The border counts from the sprite's edge, so padding is taken off first. Left is 8 + (4 - 2)
    // = 10, bottom 4 + (2 - 1) = 5, right 40 - (6 - 6) = 40, and top 20 - (8 - 3) = 15.
    EXPECT_EQ(Vector4f(10.0f / 64, 5.0f / 32, 40.0f / 64, 15.0f / 32), sprite->GetInnerUVs(kSpriteRenderDataDefault));
    // The multiplier scales all four edges, so 8, 4, 40 and 20 become 16, 8, 80 and 40. The result
    // may pass 1, as 80 / 64 does here.
    rd.downscaleMultiplier = 2.0f;
    EXPECT_EQ(Vector4f(16.0f / 64, 8.0f / 32, 80.0f / 64, 40.0f / 32), sprite->GetOuterUVs(kSpriteRenderDataDefault));
}

TEST_F(SpriteTest, RecordRoundTripsAndTheReloadFlagsReadSetsChangeFlags)
{
    Sprite* source = MakeSprite("splash", {"ui", "menu"}, 77);
    source->SetRect(Rectf(1, 2, 30, 40));
    source->SetBorder(Vector4f(1, 2, 3, 4));
    source->SetPixelsToUnits(32.0f);
    SetSpriteMeshVertexCount(*source->GetWritableRenderData().meshData, 4);
    Sprite* copy = Make<Sprite>();
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*source);
    // Fresh render data starts with both flags at 1, so they are lowered first; otherwise the
    // checks could not tell whether a read had raised them.
    copy->GetWritableRenderData().changeFlags[0] = copy->GetWritableRenderData().changeFlags[1] = 0;
    transfer_test_support::ReadObject(*copy, bytes);
    EXPECT_EQ(0, copy->GetRenderData(kSpriteRenderDataDefault).changeFlags[0]) << "a plain read leaves them";
    EXPECT_STREQ("splash", copy->GetName());
    EXPECT_EQ(Rectf(1, 2, 30, 40), copy->GetRect());
    EXPECT_EQ(32.0f, copy->GetPixelsToUnits());
    ASSERT_EQ(2u, copy->GetAtlasTags().size());
    EXPECT_STREQ("menu", copy->GetAtlasTags()[1].c_str());
    EXPECT_EQ(77, copy->GetRenderDataKey().second);
    // The words of the GUID are 1, 2, 3 and 4, so word 2 holds 3.
    EXPECT_EQ(3u, copy->GetRenderDataKey().first.data[2]);
    EXPECT_EQ(4u, copy->GetRenderData(kSpriteRenderDataDefault).meshData->m_VertexData.GetVertexCount());
    // Writing the copy must give the same bytes, which also covers fields that have no check of
    // their own above.
    EXPECT_EQ(bytes, transfer_test_support::WriteObject(*copy));

    // The same bytes again, this time with a flag passed to the read; that flag alone accounts for
    // the raised change flags.
    transfer_test_support::ReadObject(*copy, bytes, 0x4000);
    EXPECT_EQ(1, copy->GetRenderData(kSpriteRenderDataDefault).changeFlags[0]);
    EXPECT_EQ(1, copy->GetRenderData(kSpriteRenderDataDefault).changeFlags[1]);
}

TEST_F(SpriteTest, ReloadingEveryTextureMarksEverySpriteChanged)
{
    Sprite* sprite = Make<Sprite>();
    // Lowered by hand, since a new sprite starts with both flags raised and the test would pass
    // without any reload.
    sprite->GetWritableRenderData().changeFlags[0] = sprite->GetWritableRenderData().changeFlags[1] = 0;
    Texture::ReloadAll(false, false, false);
    EXPECT_EQ(1, sprite->GetRenderData(kSpriteRenderDataDefault).changeFlags[0]);
    EXPECT_EQ(1, sprite->GetRenderData(kSpriteRenderDataDefault).changeFlags[1]);
}

// The first awake gives a non-zero runtime index, and a second awake must keep it. The sprite has
// no tags, so it leaves no request with the manager.
TEST_F(SpriteTest, AwakeTakesOneRuntimeIndexAndUntaggedSpritesNeverAsk)
{
    Sprite* sprite = MakeSprite("plain", {}, 1);
    sprite->AwakeFromLoad(kDidLoadFromDisk);
    const uint32_t index = sprite->GetRuntimeIndex();
    EXPECT_NE(0u, index);
    sprite->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(index, sprite->GetRuntimeIndex());
    EXPECT_FALSE(GetSpriteAtlasManager().IsRequestPending());
}

// A script side that records what the manager asks.
struct ScriptSide
{
    static std::vector<std::string>& Requests()
    {
        static std::vector<std::string> s_Requests;
        return s_Requests;
    }
    static std::vector<int>& Registered()
    {
        static std::vector<int> s_Registered;
        return s_Registered;
    }
    // Returned by reference so that a test can change the reply between two passes.
    static SpriteAtlasRequestResult& Answer()
    {
        static SpriteAtlasRequestResult s_Answer = kSpriteAtlasRequestListened;
        return s_Answer;
    }
    static SpriteAtlasRequestResult Request(const char* tag)
    {
        Requests().push_back(tag);
        return Answer();
    }
    static void Post(SpriteAtlas* atlas) { Registered().push_back(atlas->GetInstanceID()); }
};
const SpriteAtlasScriptHooks kRecordingHooks = {&ScriptSide::Request, &ScriptSide::Post};

// Puts the recording hooks in place for each test. The manager itself is shared by all tests, and
// CleanupInvalidAtlases drops only atlases, so waiting sprites and queued tags can outlast a test.
// Each test therefore uses tags of its own.
class SpriteAtlasManagerTest : public SpriteTest
{
protected:
    void SetUp() override
    {
        ScriptSide::Requests().clear();
        ScriptSide::Registered().clear();
        ScriptSide::Answer() = kSpriteAtlasRequestListened;
        SetSpriteAtlasScriptHooks(&kRecordingHooks);
    }
    void TearDown() override
    {
        SetSpriteAtlasScriptHooks(nullptr);
        // The objects go first: only then do the references to their atlases resolve to null,
        // which is what the clean-up after it looks for.
        SpriteTest::TearDown();
        GetSpriteAtlasManager().CleanupInvalidAtlases();
    }
};

TEST_F(SpriteAtlasManagerTest, WaitingSpritesBindWhenTheirAtlasRegisters)
{
    // Two sprites with one tag but different keys, of which the atlas below will hold only the
    // first.
    Sprite* first = MakeSprite("a", {"ui1"}, 10);
    Sprite* second = MakeSprite("b", {"ui1"}, 11);
    first->AwakeFromLoad(kDidLoadFromDisk);
    second->AwakeFromLoad(kDidLoadFromDisk);
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(std::vector<std::string>{"ui1"}, ScriptSide::Requests());
    // The request flag was lowered by the first pass, and no sprite has brought a new tag since.
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(1u, ScriptSide::Requests().size()) << "nothing new to ask";

    Texture2D* atlasTexture = Make<Texture2D>();
    SpriteAtlas* atlas = MakeAtlas("ui1");
    SpriteAtlasData entry;
    entry.texture = atlasTexture;
    entry.textureRect = Rectf(64, 0, 32, 32);
    entry.settingsRaw = kSpriteSettingsPacked | kSpriteSettingsRectanglePacking;
    atlas->AddRenderData(first->GetRenderDataKey(), entry);
    // Remembered to show that binding replaces the texture and rectangle but not the mesh. The
    // change flag is lowered next, so that a raised one must come from the bind.
    SharedMeshData* ownMesh = first->GetRenderData(kSpriteRenderDataDefault).meshData;
    first->GetWritableRenderData().changeFlags[0] = 0;
    EXPECT_TRUE(atlas->CanBindTo(first));
    EXPECT_FALSE(atlas->CanBindTo(second)) << "its key is absent";
    EXPECT_FALSE(atlas->CanBindTo(nullptr));

    // Both waiting sprites are bound by tag alone. The second gets the atlas too, although the
    // atlas has no entry for its key.
    GetSpriteAtlasManager().Register(PPtr<SpriteAtlas>(atlas));
    EXPECT_EQ(atlas, static_cast<SpriteAtlas*>(first->GetSpriteAtlas()));
    EXPECT_EQ(atlas, static_cast<SpriteAtlas*>(second->GetSpriteAtlas()));
    EXPECT_EQ(std::vector<int>{atlas->GetInstanceID()}, ScriptSide::Registered());
    const SpriteRenderData& bound = first->GetRenderData(kSpriteRenderDataDefault);
    EXPECT_EQ(atlasTexture, static_cast<Texture2D*>(bound.texture));
    EXPECT_EQ(Rectf(64, 0, 32, 32), bound.textureRect);
    EXPECT_EQ(ownMesh, bound.meshData) << "the mesh stays the sprite's own";
    EXPECT_EQ(1, bound.changeFlags[0]);

    // Registering again keeps one entry; a later sprite binds at load.
    GetSpriteAtlasManager().Register(PPtr<SpriteAtlas>(atlas));
    EXPECT_EQ(1u, GetSpriteAtlasManager().GetRegisteredCount("ui1"));
    // Has the first sprite's id and so its key. The atlas is already registered, so the lookup at
    // load succeeds and nothing is queued.
    Sprite* late = MakeSprite("c", {"ui1"}, 10);
    late->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(atlas, static_cast<SpriteAtlas*>(late->GetSpriteAtlas()));
    EXPECT_FALSE(GetSpriteAtlasManager().IsRequestPending());
}

// Tags are loaded out of order, and one of them twice. Sorting puts a2 first, so the refusal of a2
// ends the pass before b2 is asked, with one warning in total.
TEST_F(SpriteAtlasManagerTest, UnheardRequestsWarnOnceAndStayQueued)
{
    ScriptSide::Answer() = kSpriteAtlasRequestNotListened;
    MakeSprite("x", {"b2"}, 1)->AwakeFromLoad(kDidLoadFromDisk);
    MakeSprite("y", {"a2"}, 2)->AwakeFromLoad(kDidLoadFromDisk);
    MakeSprite("z", {"b2"}, 3)->AwakeFromLoad(kDidLoadFromDisk);
    {
        LogCapture log;
        GetSpriteAtlasManager().Update();
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains("SpriteAtlasManager.atlasRequested wasn't listened to while a2 requested."));
    }
    EXPECT_EQ(std::vector<std::string>{"a2"}, ScriptSide::Requests()) << "the pass stops at the first refusal";
    EXPECT_EQ((std::vector<std::string>{"a2", "b2"}), GetSpriteAtlasManager().GetRequestedTags());

    // A new tag starts the next pass, which asks every tag once, in order.
    ScriptSide::Answer() = kSpriteAtlasRequestListened;
    ScriptSide::Requests().clear();
    // The kept tags do not start a pass by themselves; it takes c2, a tag nobody waits under, to
    // raise the request flag again.
    MakeSprite("w", {"c2"}, 4)->AwakeFromLoad(kDidLoadFromDisk);
    GetSpriteAtlasManager().Update();
    EXPECT_EQ((std::vector<std::string>{"a2", "b2", "c2"}), ScriptSide::Requests());
    EXPECT_TRUE(GetSpriteAtlasManager().GetRequestedTags().empty());

    // A failing handler (logged by the hook) also ends the pass and keeps the tags.
    ScriptSide::Answer() = kSpriteAtlasRequestFailed;
    // Sorting puts d2 before e2, so only d2 is asked. Both stay queued, because a stopped pass
    // clears nothing.
    MakeSprite("v", {"e2", "d2"}, 5)->AwakeFromLoad(kDidLoadFromDisk);
    ScriptSide::Requests().clear();
    LogCapture quiet;
    GetSpriteAtlasManager().Update();
    EXPECT_EQ(std::vector<std::string>{"d2"}, ScriptSide::Requests());
    EXPECT_EQ(0u, quiet.Count());
    EXPECT_EQ(2u, GetSpriteAtlasManager().GetRequestedTags().size());
}

TEST_F(SpriteAtlasManagerTest, TwoMatchingAtlasesWarnAndTheLowerIdWins)
{
    SpriteAtlas* one = MakeAtlas("p3");
    SpriteAtlas* two = MakeAtlas("q3");
    // Registered in reverse order of creation, and the sprite names its tags in that order too, to
    // show that neither decides the winner.
    GetSpriteAtlasManager().Register(PPtr<SpriteAtlas>(two));
    GetSpriteAtlasManager().Register(PPtr<SpriteAtlas>(one));
    Sprite* sprite = MakeSprite("both", {"q3", "p3"}, 9);
    LogCapture log;
    sprite->AwakeFromLoad(kDidLoadFromDisk);
    // The test does not assume which atlas has the lower id. The warning lists tags in id order,
    // each followed by a comma, so the expected text depends on it as well.
    const bool oneFirst = one->GetInstanceID() < two->GetInstanceID();
    EXPECT_EQ(oneFirst ? one : two, static_cast<SpriteAtlas*>(sprite->GetSpriteAtlas()));
    EXPECT_TRUE(log.Contains(oneFirst ? "Sprite both matches more than one atlases (p3,q3,). Default to first atlas."
                                      : "Sprite both matches more than one atlases (q3,p3,). Default to first atlas."));

    // A destroyed atlas is dropped on the frame after a lookup met it.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), one));
    DestroySingleObject(one);
    // This lookup meets the dead reference under p3 and only marks it, so the entry is still there
    // until Update runs. The atlas under q3 is alive and keeps its entry.
    MakeSprite("again", {"p3"}, 10)->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_TRUE(GetSpriteAtlasManager().HasTagEntry("p3"));
    GetSpriteAtlasManager().Update();
    EXPECT_FALSE(GetSpriteAtlasManager().HasTagEntry("p3"));
    EXPECT_TRUE(GetSpriteAtlasManager().HasTagEntry("q3"));
}

TEST_F(SpriteTest, AtlasRecordRoundTripsWithItsFirstKeys)
{
    SpriteAtlas* atlas = MakeAtlas("icons");
    atlas->SetName("Icons");
    SpriteAtlasData entry;
    entry.textureRect = Rectf(1, 2, 3, 4);
    entry.settingsRaw = 5;
    atlas->AddRenderData(SpriteRenderDataKey(OrreryGUID(9, 9, 9, 9), 2), entry);
    // Added under the key that is already present, with 6 in place of 5, so this call must change
    // nothing.
    entry.settingsRaw = 6;
    atlas->AddRenderData(SpriteRenderDataKey(OrreryGUID(9, 9, 9, 9), 2), entry);
    // Serves only to carry the key for the lookup. The id passed here is replaced, together with
    // the GUID, by the next line.
    Sprite* sprite = MakeSprite("icon", {}, 2);
    sprite->SetRenderDataKey(SpriteRenderDataKey(OrreryGUID(9, 9, 9, 9), 2));
    SpriteAtlas* copy = Make<SpriteAtlas>();
    // Checks run on the copy, so the tag and the entry must have come through the stored record.
    transfer_test_support::ReadObject(*copy, transfer_test_support::WriteObject(*atlas));
    EXPECT_STREQ("icons", copy->GetTag().c_str());
    ASSERT_NE(nullptr, copy->GetRuntimeRenderData(*sprite));
    EXPECT_EQ(5u, copy->GetRuntimeRenderData(*sprite)->settingsRaw) << "the first value of a key stays";
    EXPECT_EQ(Rectf(1, 2, 3, 4), copy->GetRuntimeRenderData(*sprite)->textureRect);
}
} // namespace sprite_tests
